// The one ad manager. It lives on an object that survives scene loads and
// screens reach it through AdsManager::instance. Banners sit in fixed slots
// (a size at a screen position); full-screen ads in five interstitial slots,
// one rewarded interstitial, one rewarded video and one app-open ad.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "packages/sdk/adsdk.h"
#include "platform/core/engine.h"

// The 26 banner slots, in field order.
#define BUSWAY_BANNER_SLOTS(X)                                                                                  \
  X(Top) X(Bottom) X(TopLeft) X(TopRight) X(BottomLeft) X(BottomRight) X(Center) X(RectangleTop)               \
  X(RectangleBottom) X(RectangleTopLeft) X(RectangleTopRight) X(RectangleBottomLeft) X(RectangleBottomRight)   \
  X(RectangleCenter) X(FullAdaptiveCentre) X(FullAdaptiveTop) X(FullAdaptiveBottom) X(CustomWidthAdaptiveCentre) \
  X(CustomWidthAdaptiveTop) X(CustomWidthAdaptiveTopLeft) X(CustomWidthAdaptiveTopRight)                      \
  X(CustomWidthAdaptiveBottom) X(CustomWidthAdaptiveBottomLeft) X(CustomWidthAdaptiveBottomRight) X(SmartTop)  \
  X(SmartBottom)

// Screens call the public show, hide and check methods; the private ones load ads and react to the
// SDK. A show method returns no result, so a screen that needs to know beforehand uses one of the
// check methods.
class AdsManager : public bw::Component {
 public:
  // The enumerators count up from 0 and index the field table in AdsManager.cpp, so they must not
  // be given values of their own.
  enum class Slot {
#define BUSWAY_SLOT_ENUM(S) S,
    BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_ENUM)
#undef BUSWAY_SLOT_ENUM
  };
  // Must equal the length of the slot list; a static_assert in AdsManager.cpp compares it with the
  // field table.
  static constexpr int kSlots = 26;

  // The kTest units are used when ShowTestAds is on, and all but kTestAppOpen also stand in for
  // blank configured ids.
  static constexpr const char* kTestBanner = "ca-app-pub-3940256099942544/6300978111";
  static constexpr const char* kTestInterstitial = "ca-app-pub-3940256099942544/1033173712";
  static constexpr const char* kTestRewardedInterstitial = "ca-app-pub-3940256099942544/5354046379";
  static constexpr const char* kTestRewardedVideo = "ca-app-pub-3940256099942544/5224354917";
  // Replaces a blank appOpenAdID, whereas kTestAppOpen is used only under ShowTestAds.
  static constexpr const char* kFallbackAppOpen = "ca-app-pub-3940256099942544/3419835294";
  static constexpr const char* kTestAppOpen = "ca-app-pub-3940256099942544/9257395921";

  // ---- fields, in their fixed order
  static AdsManager* instance;

// Expands to three runs of fields: all views, then all loaded flags, then all showing flags. For
// Top these are bannerViewTop, bannerViewTopLoaded and bannerViewTopShowing.
#define BUSWAY_SLOT_VIEW(S) std::shared_ptr<bw::BannerView> bannerView##S;
  BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_VIEW)
#undef BUSWAY_SLOT_VIEW
#define BUSWAY_SLOT_LOADED(S) bool bannerView##S##Loaded = false;
  BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_LOADED)
#undef BUSWAY_SLOT_LOADED
#define BUSWAY_SLOT_SHOWING(S) bool bannerView##S##Showing = false;
  BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_SHOWING)
#undef BUSWAY_SLOT_SHOWING

  std::shared_ptr<bw::InterstitialAd> interstitialAd0;
  std::shared_ptr<bw::InterstitialAd> interstitialAd1;
  std::shared_ptr<bw::InterstitialAd> interstitialAd2;
  std::shared_ptr<bw::InterstitialAd> interstitialAd3;
  std::shared_ptr<bw::InterstitialAd> interstitialAd4;
  // As with the other full-screen handles, null means no ad is held: not requested yet, still
  // loading, or failed.
  std::shared_ptr<bw::RewardedInterstitialAd> rewardedInterstitialAD;
  std::shared_ptr<bw::RewardedAd> videoAD;
  std::shared_ptr<bw::AppOpenAd> thisAppOpenAd;
  int screenOrientation = 0;  // set by the scene; nothing reads it
  // Controls the automatic use only: the load at start-up and the show on return from the
  // background. ShowAdmobAppOpenAd does not consult it.
  bool showAppOpenAd = false;
  // Turns the memory test in gateClosed on; while false, no device is refused.
  bool StopShowingAdsOnLowEndDevices = false;
  // Shared by all banner slots and handed out in turn, so an entry does not belong to a particular
  // slot.
  bw::List<std::string> admobBannerIds;
  // Matched by position: entry k feeds interstitial slot k, and entries past the fifth are not
  // used.
  bw::List<std::string> admobInterstitialIds;
  std::string admobRewardedInterstitialID;
  std::string admobRewardedVideoID;
  std::string appOpenAdID;
  // Read at each load, so a change affects later requests but not ads already held.
  bool ShowTestAds = false;
  int minRamSize = 0;
  // True while an interstitial or rewarded ad is on screen; app-open ads use isShowingAppOpenAd
  // instead.
  bool isAdAlreadyShowing = false;
  // In megabytes, the same unit as minRamSize, since gateClosed compares the two directly.
  float deviceRam = 0;
  // Set on pause and cleared when a full-screen ad closes, not by the return to the app itself.
  bool wentToBackground = false;
  // Index of the next entry in admobBannerIds.
  int bannerInc = 0;
  bool isShowingAppOpenAd = false;

  // ---- engine hooks
  void onCreate() override;
  void onDestroy() override;
  void onApplicationPause(bool paused) override;

  // ---- start-up
  void InitializeAdmob();

  // ---- banners
  void showAdMobBannerTop();
  void showAdMobBannerBottom();
  void showAdMobBannerTopLeft();
  void showAdMobBannerTopRight();
  void showAdMobBannerBottomLeft();
  void showAdMobBannerBottomRight();
  void showAdMobBannerCenter();
  void showAdMobRectangleBannerTop();
  void showAdMobRectangleBannerBottom();
  void showAdMobRectangleBannerTopLeft();
  void showAdMobRectangleBannerTopRight();
  void showAdMobRectangleBannerBottomLeft();
  void showAdMobRectangleBannerBottomRight();
  void showAdMobRectangleBannerCenter();
  void showAdmobAdpativeBannerTop();
  void showAdmobAdpativeBannerBottom();
  void showAdmobAdpativeBannerCenter();
  void showAdmobAdpativeBannerTopCustomWidth();
  void showAdmobAdpativeBannerTopLeftCustomWidth();
  void showAdmobAdpativeBannerTopRightCustomWidth();
  void showAdmobAdpativeBannerBottomLeftCustomWidth();
  void showAdmobAdpativeBannerBottomRightCustomWidth();
  void showAdmobAdpativeBannerBottomCustomWidth();
  void showAdmobSmartBannerTop();
  void showAdmobSmartBannerBottom();

  // Each hides all sizes at one position and keeps the views, so showing a loaded banner again
  // needs no new request.
  void hideAdmobTopBanner();
  void hideAdmobBottomBanner();
  void hideAdmobTopLeftBanner();
  void hideAdmobTopRightBanner();
  void hideAdmobBottomLeftBanner();
  void hideAdmobBottomRightBanner();
  void hideAdmobCenterBanner();
  void hideAllAdmobBanners();

  // ---- full-screen ads
  void showAdmobInterstitial();
  bool checkIfAdmobRewardedInterstitialIsLoaded();
  void ShowAdmobRewardedInterstitial();
  // May start a reload when the held ad has gone stale, so it is more than a query.
  bool CheckIfAdmobRewardedVideoIsReady();
  void ShowAdmobRewardedVideoAd();
  // Answers for the video and the rewarded interstitial together; pair it with
  // ShowAdmobRewardVideoRewardInter, which makes the same choice.
  bool CheckIfAdmobRewardVideoRewardInterIsLoaded();
  void ShowAdmobRewardVideoRewardInter();
  void LoadAppOpenAd();
  void ShowAdmobAppOpenAd();

  // The slot's three fields, by slot.
  std::shared_ptr<bw::BannerView>& view(Slot s);
  bool& loaded(Slot s);
  bool& showing(Slot s);
  bool gateClosed() const;
  std::shared_ptr<bw::InterstitialAd>& interstitial(int k);

  static void describe(bw::ClassBuilder<AdsManager>& c);

 private:
  void checkForAdIds();
  void OnInitializationComp();
  void tryToLoadAllInterstitials();
  bw::AdRequest CreateAdRequest() const;
  void DelayInAppOpen();
  bool IsAdAvailable() const;

  void showBanner(Slot s, bw::BannerSize size, bw::AdPosition position);
  std::shared_ptr<bw::BannerView> showAdmobBanner(std::shared_ptr<bw::BannerView> v, bw::BannerSize size,
                                                  bw::AdPosition position);
  std::shared_ptr<bw::BannerView> ShowAdmobBannerCollapsible(std::shared_ptr<bw::BannerView> v, bw::BannerSize size,
                                                             bw::AdPosition position);
  std::shared_ptr<bw::BannerView> createBannerView(std::shared_ptr<bw::BannerView> v, bw::BannerSize size,
                                                   bw::AdPosition position, const bw::AdRequest& request);
  std::string nextBannerUnit();
  void ListenToAdEvents(const std::shared_ptr<bw::BannerView>& v);
  void changeBannerBools(const bw::BannerView* v, bool state);
  void hideSlots(std::initializer_list<Slot> slots);
  void hideBottomLeft();
  // A temporary hide: the showing flags are kept for ShowBannersForAppOpenAd, unlike hideSlots,
  // which clears them.
  void HideBannersForAppOpenAd();
  void ShowBannersForAppOpenAd();

  bool showAdmobInter0();
  bool showAdmobInter1();
  bool showAdmobInter2();
  bool showAdmobInter3();
  bool showAdmobInter4();
  void loadAdMobInterstital0();
  void loadAdMobInterstital1();
  void loadAdMobInterstital2();
  void loadAdMobInterstital3();
  void loadAdMobInterstital4();
  void loadInterstitialAdCustom0(const std::string& adUnit);
  void loadInterstitialAdCustom1(const std::string& adUnit);
  void loadInterstitialAdCustom2(const std::string& adUnit);
  void loadInterstitialAdCustom3(const std::string& adUnit);
  void loadInterstitialAdCustom4(const std::string& adUnit);
  void RegisterInterEvents0(const std::shared_ptr<bw::InterstitialAd>& ad);
  void RegisterInterEvents1(const std::shared_ptr<bw::InterstitialAd>& ad);
  void RegisterInterEvents2(const std::shared_ptr<bw::InterstitialAd>& ad);
  void RegisterInterEvents3(const std::shared_ptr<bw::InterstitialAd>& ad);
  void RegisterInterEvents4(const std::shared_ptr<bw::InterstitialAd>& ad);
  bool showInterSlot(int k);
  void loadInterSlot(int k);
  void loadInterSlotFrom(int k, const std::string& adUnit);
  void registerInterSlot(int k, const std::shared_ptr<bw::InterstitialAd>& ad);

  void loadAdmobRewardedInterstitial();
  void RegisterRewardedInterEventHandlers(const std::shared_ptr<bw::RewardedInterstitialAd>& ad);
  bool rewardedInterstitialReady();
  void showRewardedInterstitial();
  void LoadVideoAD();
  void RegisterRewardedVideoEventHandlers(const std::shared_ptr<bw::RewardedAd>& ad);
  void RegisterAppOpenEventHandlers(const std::shared_ptr<bw::AppOpenAd>& ad);

  // These member templates are defined in AdsManager.cpp, so only code in that file can
  // instantiate them.
  template <class Ad, class F> void loadInto(std::shared_ptr<Ad>& slot, const std::string& unit, F onStored);
  void watchShow(bw::FullScreenAd& ad, std::function<void()> reload);

  // SDK results may arrive after this manager is gone; they check this first.
  template <class F> auto whileAlive(F f);
  // Only its existence matters; the stored bool is not read. It must not be shared with an object
  // that outlives the manager, or late SDK results would still run.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
