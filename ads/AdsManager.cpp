#include "ads/AdsManager.h"

AdsManager* AdsManager::instance = nullptr;

void AdsManager::onCreate() {
  if (instance && instance != this) {
    object().destroy();
    return;
  }
  instance = this;
  object().keepAcrossLoads();
}

// Nothing is ever ready yet: each entry point returns at once and shows nothing.
void AdsManager::showAdmobInterstitial() { bw::trace("ads", "showAdmobInterstitial"); }
void AdsManager::showAdMobRectangleBannerBottomLeft() { bw::trace("ads", "showAdMobRectangleBannerBottomLeft"); }
void AdsManager::hideAdmobBottomLeftBanner() { bw::trace("ads", "hideAdmobBottomLeftBanner"); }
void AdsManager::showAdMobBannerTopLeft() { bw::trace("ads", "showAdMobBannerTopLeft"); }
void AdsManager::showAdMobBannerTopRight() { bw::trace("ads", "showAdMobBannerTopRight"); }
bool AdsManager::checkIfAdmobRewardedInterstitialIsLoaded() {
  bw::trace("ads", "checkIfAdmobRewardedInterstitialIsLoaded");
  return false;
}
void AdsManager::ShowAdmobRewardedInterstitial() { bw::trace("ads", "ShowAdmobRewardedInterstitial"); }

void AdsManager::describe(bw::ClassBuilder<AdsManager>& c) {
  c.classWide("instance", &AdsManager::instance)
      .op("showAdmobInterstitial", &AdsManager::showAdmobInterstitial)
      .op("showAdMobRectangleBannerBottomLeft", &AdsManager::showAdMobRectangleBannerBottomLeft)
      .op("hideAdmobBottomLeftBanner", &AdsManager::hideAdmobBottomLeftBanner)
      .op("showAdMobBannerTopLeft", &AdsManager::showAdMobBannerTopLeft)
      .op("showAdMobBannerTopRight", &AdsManager::showAdMobBannerTopRight)
      .op("checkIfAdmobRewardedInterstitialIsLoaded", &AdsManager::checkIfAdmobRewardedInterstitialIsLoaded)
      .op("ShowAdmobRewardedInterstitial", &AdsManager::ShowAdmobRewardedInterstitial);
}
