// The one ad manager; it lives on an object that survives scene loads and
// screens reach it through AdsManager::instance.
#pragma once
#include "platform/engine.h"

class AdsManager : public bw::Component {
 public:
  static AdsManager* instance;

  void onCreate() override;

  void showAdmobInterstitial();
  void showAdMobRectangleBannerBottomLeft();
  void hideAdmobBottomLeftBanner();
  void showAdMobBannerTopLeft();
  void showAdMobBannerTopRight();
  bool checkIfAdmobRewardedInterstitialIsLoaded();
  void ShowAdmobRewardedInterstitial();

  static void describe(bw::ClassBuilder<AdsManager>& c);
};
