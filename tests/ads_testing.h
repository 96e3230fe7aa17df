// Helpers shared by the ad manager's tests.
#pragma once

// The full-screen kinds by the entry points that load and show them.
struct FullScreenOps {
  const char* load;
  const char* show;
};
inline constexpr FullScreenOps kFullScreenOps[] = {{"loadAdMobInterstital0", "showAdmobInterstitial"},
                                                   {"loadAdmobRewardedInterstitial", "ShowAdmobRewardedInterstitial"},
                                                   {"LoadVideoAD", "ShowAdmobRewardedVideoAd"}};
