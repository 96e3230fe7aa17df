// What the game can rely on when ads do not come, come late, or come after the
// screen that asked for them has gone: nothing shows over a screen that did
// not ask, and every entry point stays quiet.
#include "ads/AdsManager.h"
#include "ads/UmpManager.h"
#include "tests/ads_testing.h"
#include "tests/testing.h"

namespace {
using namespace bw;
using Slot = AdsManager::Slot;

class ReliabilityTest : public EngineTest {
 protected:
  void TearDown() override {
    adSdk().configure({});
    EngineTest::TearDown();
  }
  // Units for every kind, as the launch scene configures them; full-screen
  // ads can be dismissed after a second.
  AdsManager& manager(AdSdkConfig c = {}) {
    c.displaySeconds = 1;
    adSdk().configure(c);
    AdsManager& m = engine().world.create("Ads").addComponent<AdsManager>();
    m.admobInterstitialIds.items = {"I0", "I1", "I2", "I3", "I4"};
    m.admobRewardedInterstitialID = "R";
    m.admobRewardedVideoID = "V";
    m.appOpenAdID = "O";
    m.showAppOpenAd = true;
    return m;
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& t : trace) n += t.rfind(prefix, 0) == 0;
    return n;
  }
  static int onScreen(std::optional<AdKind> kind = std::nullopt) {
    std::vector<ScreenAd> screen;
    adSdk().onScreen(screen);
    int n = 0;
    for (auto& a : screen) n += !kind || a.kind == *kind;
    return n;
  }
  static int fullScreenHeld(AdsManager& m) {
    int n = m.rewardedInterstitialAD != nullptr;
    n += m.videoAD != nullptr;
    n += m.thisAppOpenAd != nullptr;
    for (int k = 0; k < 5; ++k) n += m.interstitial(k) != nullptr;
    return n;
  }
  void backgroundAndReturn() {
    engine().notifyBackground(true);
    engine().notifyBackground(false);
  }
};

// The level's pause asks for the rectangle and the player resumes before it
// has loaded; the menu hides its dialog banner just as fast.
TEST_F(ReliabilityTest, BannerHiddenWhileItLoadsStaysDownThroughAnAppOpenAd) {
  struct Case {
    const char* show;
    const char* hide;
    Slot slot;
  } cases[] = {
      {"showAdMobRectangleBannerBottomLeft", "hideAdmobBottomLeftBanner", Slot::RectangleBottomLeft},
      {"showAdMobBannerTopLeft", "hideAdmobTopLeftBanner", Slot::TopLeft},
      {"showAdmobAdpativeBannerBottomCustomWidth", "hideAdmobBottomBanner", Slot::CustomWidthAdaptiveBottom},
      {"showAdMobRectangleBannerCenter", "hideAllAdmobBanners", Slot::RectangleCenter},
  };
  for (const Case& c : cases) {
    engine().resetProcessState();
    trace.clear();
    AdsManager& m = manager();
    m.LoadAppOpenAd();
    callByName(m, c.show);
    callByName(m, c.hide);
    seconds(0.6);
    EXPECT_TRUE(m.loaded(c.slot)) << c.show;
    EXPECT_FALSE(m.showing(c.slot)) << c.show;
    EXPECT_EQ(onScreen(AdKind::Banner), 0) << c.show;

    m.ShowAdmobAppOpenAd();
    ASSERT_EQ(onScreen(AdKind::AppOpen), 1) << c.show;
    adSdk().closeFullScreen();
    seconds(1.1);
    EXPECT_EQ(onScreen(), 0) << c.show << ": restored over a screen that hid it";

    // The next request shows the same view, without a load.
    trace.clear();
    callByName(m, c.show);
    EXPECT_EQ(onScreen(AdKind::Banner), 1) << c.show;
    EXPECT_TRUE(m.showing(c.slot)) << c.show;
    EXPECT_EQ(count("sdk load banner"), 0) << c.show;
  }
}

// A request made on one screen whose result arrives on the next: the ad is
// kept for later and nothing covers the new screen.
TEST_F(ReliabilityTest, ResultsArrivingOnTheNextSceneShowNothing) {
  struct Case {
    const char* request;
    int held;  // full-screen ads held once every result is in
  } cases[] = {
      {"showAdmobInterstitial", 5},
      {"ShowAdmobRewardedInterstitial", 1},
      {"ShowAdmobRewardedVideoAd", 1},
      {"ShowAdmobRewardVideoRewardInter", 2},
      {"ShowAdmobAppOpenAd", 1},
  };
  for (const Case& c : cases) {
    engine().resetProcessState();
    trace.clear();
    AdsManager& m = manager();
    callByName(m, c.request);
    EXPECT_EQ(onScreen(), 0) << c.request;
    engine().director.loadScene("levelsplay");
    frames(1);
    ASSERT_EQ(engine().director.activeSceneName(), "levelsplay") << c.request;
    seconds(4);
    EXPECT_EQ(AdsManager::instance, &m) << c.request;
    EXPECT_EQ(fullScreenHeld(m), c.held) << c.request;
    EXPECT_EQ(onScreen(), 0) << c.request;
    EXPECT_FALSE(m.isAdAlreadyShowing) << c.request;
    EXPECT_FALSE(m.isShowingAppOpenAd) << c.request;
  }
}

// No fill, failing loads, no network: the screens' seven entry points and a
// return from the background show nothing, hold nothing and report nothing
// but the app-open load errors.
TEST_F(ReliabilityTest, NothingReadyLeavesEveryEntryPointQuiet) {
  struct Case {
    const char* name;
    double fill;
    bool loadsFail, online;
  } cases[] = {{"no fill", 0, false, true}, {"loads fail", 1, true, true}, {"offline", 1, false, false}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    trace.clear();
    AdSdkConfig cfg;
    cfg.fillRate = c.fill;
    cfg.loadsFail = c.loadsFail;
    engine().app.setInternetReachable(c.online);
    AdsManager& m = manager(cfg);
    m.InitializeAdmob();
    m.showAdMobBannerTopLeft();
    m.showAdMobBannerTopRight();
    seconds(7);
    m.showAdmobInterstitial();
    m.showAdMobRectangleBannerBottomLeft();
    EXPECT_FALSE(m.checkIfAdmobRewardedInterstitialIsLoaded()) << c.name;
    m.ShowAdmobRewardedInterstitial();
    backgroundAndReturn();
    seconds(4);
    m.hideAdmobBottomLeftBanner();
    EXPECT_EQ(onScreen(), 0) << c.name;
    EXPECT_EQ(fullScreenHeld(m), 0) << c.name;
    EXPECT_EQ(count("sdk show"), 0) << c.name;
    EXPECT_FALSE(m.bannerViewTopLeftLoaded || m.bannerViewTopLeftShowing) << c.name;
    EXPECT_FALSE(m.bannerViewRectangleBottomLeftLoaded || m.bannerViewRectangleBottomLeftShowing) << c.name;
    EXPECT_FALSE(m.isAdAlreadyShowing || m.isShowingAppOpenAd) << c.name;
    // The first app-open load and the one the return asked for.
    EXPECT_EQ(count("error app-open ad failed to load: "), 2) << c.name;
    EXPECT_EQ(count("error "), 2) << c.name;
  }
}

// A full-screen close that lands between the return and its check counts as
// the end of the trip: no app-open ad over the screen the player came back to.
TEST_F(ReliabilityTest, CloseBeforeTheResumeCheckSuppressesTheAppOpenAd) {
  for (const FullScreenOps& c : kFullScreenOps) {
    engine().resetProcessState();
    trace.clear();
    AdsManager& m = manager();
    m.LoadAppOpenAd();
    callByName(m, c.load);
    seconds(0.6);
    callByName(m, c.show);
    seconds(1.1);  // past its display time
    backgroundAndReturn();
    adSdk().closeFullScreen();
    frames(3);
    EXPECT_FALSE(m.isAdAlreadyShowing) << c.show;
    EXPECT_FALSE(m.wentToBackground) << c.show;
    seconds(0.5);
    EXPECT_EQ(count("sdk show app-open"), 0) << c.show;
    EXPECT_EQ(onScreen(), 0) << c.show;
  }
}

// Delayed calls count game time: a paused level holds back the staggered
// loads and the app-open check until it resumes.
TEST_F(ReliabilityTest, PausedGameHoldsBackDelayedAdWork) {
  struct Case {
    const char* name;
    bool returnFromBackground;
    const char* held;  // what waits for the resume
    int afterResume;
  } cases[] = {{"first loads", false, "sdk load interstitial", 5}, {"resume check", true, "sdk show app-open", 1}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    trace.clear();
    AdsManager& m = manager();
    if (c.returnFromBackground) {
      m.LoadAppOpenAd();
      seconds(0.6);
    }
    engine().clock.setTimeScale(0);
    if (c.returnFromBackground) backgroundAndReturn();
    else m.InitializeAdmob();
    seconds(4);
    EXPECT_EQ(count(c.held), 0) << c.name;
    engine().clock.setTimeScale(1);
    seconds(3);
    EXPECT_EQ(count(c.held), c.afterResume) << c.name;
  }
}

// Consent cannot be gathered: the first loads never run, yet a screen's
// interstitial request still schedules the five slots, and the next one shows.
TEST_F(ReliabilityTest, ConsentErrorLeavesOnlyTheScreensOwnRequests) {
  engine().app.setInternetReachable(false);
  AdsManager& m = manager();
  engine().world.create("Consent").addComponent<UmpManager>();
  seconds(1);
  ASSERT_EQ(count("error consent information update failed: "), 1);
  engine().app.setInternetReachable(true);
  seconds(7);
  EXPECT_EQ(count("sdk init"), 0);
  EXPECT_EQ(count("sdk load "), 0);
  m.showAdmobInterstitial();
  EXPECT_EQ(onScreen(), 0);
  seconds(3);
  EXPECT_EQ(count("sdk load interstitial"), 5);
  m.showAdmobInterstitial();
  EXPECT_EQ(adSdk().fullScreenOnScreen(), m.interstitialAd0.get());
  EXPECT_FALSE(adSdk().initialized());
}

}  // namespace
