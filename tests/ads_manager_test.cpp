/*
 * Tests of the ad manager against the simulated ad network, run frame by frame. A test creates a
 * manager, sets its unit ids, calls an operation, advances frames past the load latency and then
 * reads the manager's slots and flags, what the network has on screen, and the trace lines. The
 * order matters: ids must be set before the operation that loads them, and a load result can be
 * read only after enough frames have run. Tests that loop over cases reset the process state
 * first, because the manager is a single instance that survives loads.
 */
#include "ads/AdsManager.h"

#include "tests/ads_testing.h"
#include "tests/testing.h"

namespace {
using namespace bw;
using Slot = AdsManager::Slot;

// A fresh manager on a fresh engine, with the process's ad network answering
// every load after 0.5 s of real time.
class AdsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AdSdkConfig c;
    c.displaySeconds = 1;
    adSdk().configure(c);
  }
  // The ad network belongs to the process, not to the fixture, so settings made by one test would
  // carry over to the next unless the defaults are put back here.
  void TearDown() override {
    adSdk().configure({});
    EngineTest::TearDown();
  }
  // Memory is set before the component is added because the manager reads it at creation. The
  // low-end switch is set only afterwards and still counts: 2047 MB with the switch on gives a
  // closed gate.
  AdsManager& make(int memoryMB = 4096, bool lowEndSwitch = false) {
    engine().app.setDeviceMemoryMB(memoryMB);
    auto& o = engine().world.create("Ads");
    AdsManager& m = o.addComponent<AdsManager>();
    m.StopShowingAdsOnLowEndDevices = lowEndSwitch;
    return m;
  }
  // Runs an operation by its name, which lets the tables below list operations as strings.
  void call(AdsManager& m, const char* op) { callByName(m, op); }
  // The tests count 60 frames to a second. The usual 0.6 becomes 36 frames, just beyond the 30
  // that a 0.5 s load takes.
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
  // Searching backwards from position 0 can match only at the start of the line, so this counts
  // lines that begin with the prefix. A trailing space matters: "sdk load " does not count "sdk
  // loaded" lines.
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& t : trace) n += t.rfind(prefix, 0) == 0;
    return n;
  }
  // The load requests in the order they were made, without the nine characters of "sdk load ":
  // "sdk load app-open O" becomes "app-open O".
  std::vector<std::string> loads() const {
    std::vector<std::string> out;
    for (auto& t : trace)
      if (t.rfind("sdk load ", 0) == 0) out.push_back(t.substr(9));
    return out;
  }
};

// ---- creation, gate, identifiers

TEST_F(AdsTest, SecondManagerDestroysItselfAndLeavesTheFirstAlone) {
  AdsManager& first = make();
  // These two values differ from a fresh manager's, so a second creation that reset the first
  // one's state would show up below.
  first.bannerInc = 3;
  first.wentToBackground = true;
  AdsManager& second = make();
  // One frame lets the second object's removal finish before the world's objects are counted.
  frames(1);
  EXPECT_EQ(AdsManager::instance, &first);
  EXPECT_EQ(first.bannerInc, 3);
  EXPECT_TRUE(first.wentToBackground);
  EXPECT_TRUE(first.object().keptAcrossLoads());
  int managers = 0;
  for (auto& o : engine().world.objects()) managers += o->getComponent<AdsManager>() != nullptr;
  EXPECT_EQ(managers, 1);
  (void)second;
}

// The limit is strict and applies only with the switch on: 2047 MB closes the gate and 2048 MB
// leaves it open, while 1024 MB with the switch off is open too.
TEST_F(AdsTest, CreationReadsMemoryAndFixesTheGate) {
  struct Case {
    int memory;
    bool lowEndSwitch;
    bool closed;
  } cases[] = {{2047, true, true}, {2048, true, false}, {1024, false, false}, {8192, true, false}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    AdsManager& m = make(c.memory, c.lowEndSwitch);
    EXPECT_EQ(m.minRamSize, 2048);
    EXPECT_EQ(m.deviceRam, static_cast<float>(c.memory));
    EXPECT_EQ(m.gateClosed(), c.closed) << c.memory << " " << c.lowEndSwitch;
  }
}

TEST_F(AdsTest, ClosedGateStopsEveryShowAndLoadButNotTheHides) {
  AdsManager& m = make(2047, true);
  m.bannerViewRectangleBottomLeftShowing = true;  // as if shown before
  const char* gated[] = {"InitializeAdmob", "showAdMobBannerTopLeft", "showAdmobSmartBannerBottom",
                         "showAdmobInterstitial", "loadAdMobInterstital0", "loadAdmobRewardedInterstitial",
                         "ShowAdmobRewardedInterstitial", "LoadVideoAD", "ShowAdmobRewardedVideoAd",
                         "ShowAdmobRewardVideoRewardInter", "LoadAppOpenAd", "ShowAdmobAppOpenAd"};
  for (const char* op : gated) call(m, op);
  for (const char* q : {"checkIfAdmobRewardedInterstitialIsLoaded", "CheckIfAdmobRewardedVideoIsReady",
                        "CheckIfAdmobRewardVideoRewardInterIsLoaded"})
    EXPECT_EQ(toText(callByName(m, q)), "false") << q;
  // Eight seconds outlasts the start-up schedule, whose last load comes 6 s after initialisation,
  // so a load that was merely postponed would be caught as well. The empty delayed list then shows
  // that no timer was left behind.
  seconds(8);
  EXPECT_EQ(count("sdk "), 0);
  EXPECT_EQ(engine().delayed.size(), 0u);
  m.hideAdmobBottomLeftBanner();
  EXPECT_FALSE(m.bannerViewRectangleBottomLeftShowing);
}

// Filling works entry by entry and never changes a list's length: {"I0", "", "I2"} gets a test
// unit in the middle only, and an empty list stays empty. The rewarded interstitial id is not set
// here, so its initial value must count as empty.
TEST_F(AdsTest, CheckForAdIdsFillsOnlyEmptyFields) {
  struct Case {
    std::vector<std::string> banners, inters;
    std::vector<std::string> bannersAfter, intersAfter;
  } cases[] = {
      {{}, {}, {}, {}},
      {{"", "B", ""}, {"I0", "", "I2"}, {AdsManager::kTestBanner, "B", ""}, {"I0", AdsManager::kTestInterstitial, "I2"}},
      {{"A"}, {""}, {"A"}, {AdsManager::kTestInterstitial}},
  };
  for (const Case& c : cases) {
    engine().resetProcessState();
    adSdk().configure({});
    AdsManager& m = make();
    m.admobBannerIds.items = c.banners;
    m.admobInterstitialIds.items = c.inters;
    m.appOpenAdID = "";
    m.admobRewardedVideoID = "V";
    // The fields are compared with no frame in between, so the ids have to be filled within this
    // call, before the network reports that it is initialized.
    m.InitializeAdmob();
    EXPECT_EQ(m.admobBannerIds.items, c.bannersAfter);
    EXPECT_EQ(m.admobInterstitialIds.items, c.intersAfter);
    EXPECT_EQ(m.admobRewardedInterstitialID, AdsManager::kTestRewardedInterstitial);
    EXPECT_EQ(m.admobRewardedVideoID, "V");
    EXPECT_EQ(m.appOpenAdID, AdsManager::kFallbackAppOpen);
  }
}

TEST_F(AdsTest, FirstLoadsAreStaggeredAfterInitialisation) {
  AdsManager& m = make();
  m.admobInterstitialIds.items = {"I0", "I1", "I2", "I3", "I4"};
  m.admobRewardedVideoID = "V";
  m.admobRewardedInterstitialID = "R";
  m.appOpenAdID = "O";
  m.showAppOpenAd = true;
  std::vector<std::pair<int, std::string>> seen;
  // Records the frame number of each load request along with its text, since the trace is used
  // elsewhere only for the order of events and this test is about their timing.
  setTraceSink([&](std::string_view k, std::string_view d) {
    if (k == "sdk" && d.rfind("load ", 0) == 0) seen.emplace_back(engine().clock.frame(), std::string(d.substr(5)));
    if (k == "sdk" && d == "initialized") seen.emplace_back(engine().clock.frame(), "initialized");
  });
  m.InitializeAdmob();
  seconds(7);
  // One "initialized" entry plus the eight loads expected below; an extra load anywhere in the
  // seven seconds fails here.
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].second, "initialized");
  // Offsets are frames after initialisation. The interstitial slots follow one another every 30
  // frames (0.5 s), the rewarded video comes at 300 (5 s) and the rewarded interstitial at 360 (6
  // s). One frame either way is allowed for rounding.
  const int t0 = seen[0].first;
  const std::pair<int, std::string> expect[] = {
      {0, "app-open O"},           {30, "interstitial I0"}, {60, "interstitial I1"},
      {90, "interstitial I2"},     {120, "interstitial I3"}, {150, "interstitial I4"},
      {300, "rewarded-video V"},   {360, "rewarded-interstitial R"}};
  for (size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(seen[i + 1].second, expect[i].second);
    EXPECT_NEAR(seen[i + 1].first - t0, expect[i].first, 1) << expect[i].second;
  }
}

TEST_F(AdsTest, TestModeUsesThePublishedUnitsAndLeavesFieldsAlone) {
  AdsManager& m = make();
  m.ShowTestAds = true;
  m.admobInterstitialIds.items = {"I0"};
  m.admobBannerIds.items = {"A"};
  m.admobRewardedVideoID = "V";
  m.admobRewardedInterstitialID = "R";
  m.appOpenAdID = "O";
  m.showAppOpenAd = true;
  m.InitializeAdmob();
  m.showAdMobBannerTopLeft();
  seconds(7);
  const std::vector<std::string> l = loads();
  auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has("app-open " + std::string(AdsManager::kTestAppOpen)));
  EXPECT_TRUE(has("rewarded-video " + std::string(AdsManager::kTestRewardedVideo)));
  EXPECT_TRUE(has("rewarded-interstitial " + std::string(AdsManager::kTestRewardedInterstitial)));
  EXPECT_TRUE(has("banner standard top-left " + std::string(AdsManager::kTestBanner)));
  // All five slots load in test mode, even with one configured unit.
  EXPECT_EQ(std::count(l.begin(), l.end(), "interstitial " + std::string(AdsManager::kTestInterstitial)), 5);
  // A banner was created, yet the rotation index has not moved: the test unit is used without
  // taking a turn from the configured list.
  EXPECT_EQ(m.bannerInc, 0);
  EXPECT_EQ(m.appOpenAdID, "O");
}

// ---- banners

struct Placement {
  const char* op;
  Slot slot;
  BannerSize size;
  AdPosition position;
};
// One row per show operation, with the slot it must fill and the size and position it must ask
// for. The strings are the names used for the call, so their spelling has to match the operations
// exactly, "Adpative" included. The hide tests walk the same table, so a new row also needs its
// slot in the matching hide case.
const Placement kPlacements[] = {
    {"showAdMobBannerTop", Slot::Top, BannerSize::standard(), AdPosition::Top},
    {"showAdMobBannerBottom", Slot::Bottom, BannerSize::standard(), AdPosition::Bottom},
    {"showAdMobBannerTopLeft", Slot::TopLeft, BannerSize::standard(), AdPosition::TopLeft},
    {"showAdMobBannerTopRight", Slot::TopRight, BannerSize::standard(), AdPosition::TopRight},
    {"showAdMobBannerBottomLeft", Slot::BottomLeft, BannerSize::standard(), AdPosition::BottomLeft},
    {"showAdMobBannerBottomRight", Slot::BottomRight, BannerSize::standard(), AdPosition::BottomRight},
    {"showAdMobBannerCenter", Slot::Center, BannerSize::standard(), AdPosition::Center},
    {"showAdMobRectangleBannerTop", Slot::RectangleTop, BannerSize::mediumRectangle(), AdPosition::Top},
    {"showAdMobRectangleBannerBottom", Slot::RectangleBottom, BannerSize::mediumRectangle(), AdPosition::Bottom},
    {"showAdMobRectangleBannerTopLeft", Slot::RectangleTopLeft, BannerSize::mediumRectangle(), AdPosition::TopLeft},
    {"showAdMobRectangleBannerTopRight", Slot::RectangleTopRight, BannerSize::mediumRectangle(), AdPosition::TopRight},
    {"showAdMobRectangleBannerBottomLeft", Slot::RectangleBottomLeft, BannerSize::mediumRectangle(),
     AdPosition::BottomLeft},
    {"showAdMobRectangleBannerBottomRight", Slot::RectangleBottomRight, BannerSize::mediumRectangle(),
     AdPosition::BottomRight},
    {"showAdMobRectangleBannerCenter", Slot::RectangleCenter, BannerSize::mediumRectangle(), AdPosition::Center},
    {"showAdmobAdpativeBannerTop", Slot::FullAdaptiveTop, BannerSize::adaptive(BannerSize::kFullWidth),
     AdPosition::Top},
    {"showAdmobAdpativeBannerBottom", Slot::FullAdaptiveBottom, BannerSize::adaptive(BannerSize::kFullWidth),
     AdPosition::Bottom},
    {"showAdmobAdpativeBannerCenter", Slot::FullAdaptiveCentre, BannerSize::adaptive(BannerSize::kFullWidth),
     AdPosition::Center},
    {"showAdmobAdpativeBannerTopCustomWidth", Slot::CustomWidthAdaptiveTop, BannerSize::adaptive(500),
     AdPosition::Top},
    {"showAdmobAdpativeBannerTopLeftCustomWidth", Slot::CustomWidthAdaptiveTopLeft, BannerSize::adaptive(500),
     AdPosition::TopLeft},
    {"showAdmobAdpativeBannerTopRightCustomWidth", Slot::CustomWidthAdaptiveTopRight, BannerSize::adaptive(500),
     AdPosition::TopRight},
    {"showAdmobAdpativeBannerBottomLeftCustomWidth", Slot::CustomWidthAdaptiveBottomLeft, BannerSize::adaptive(500),
     AdPosition::BottomLeft},
    {"showAdmobAdpativeBannerBottomRightCustomWidth", Slot::CustomWidthAdaptiveBottomRight,
     BannerSize::adaptive(500), AdPosition::BottomRight},
    {"showAdmobAdpativeBannerBottomCustomWidth", Slot::CustomWidthAdaptiveBottom, BannerSize::adaptive(500),
     AdPosition::Bottom},
    {"showAdmobSmartBannerTop", Slot::SmartTop, BannerSize::smart(), AdPosition::Top},
    {"showAdmobSmartBannerBottom", Slot::SmartBottom, BannerSize::smart(), AdPosition::Bottom},
};

// The view exists as soon as the operation returns, but loaded and showing turn true only when the
// result arrives half a second later. One manager is kept for the whole table, so the slots fill
// side by side.
TEST_F(AdsTest, EveryPlacementLoadsItsSizeAtItsPositionIntoItsSlot) {
  AdsManager& m = make();
  for (const Placement& p : kPlacements) {
    call(m, p.op);
    auto v = m.view(p.slot);
    ASSERT_TRUE(v) << p.op;
    EXPECT_EQ(v->size(), p.size) << p.op;
    EXPECT_EQ(v->position(), p.position) << p.op;
    EXPECT_FALSE(m.showing(p.slot)) << p.op << ": the load result sets it";
    seconds(0.6);
    EXPECT_TRUE(m.loaded(p.slot)) << p.op;
    EXPECT_TRUE(m.showing(p.slot)) << p.op;
    EXPECT_TRUE(v->onScreen()) << p.op;
  }
  // No placement touches the one slot without a show operation.
  EXPECT_FALSE(m.view(Slot::CustomWidthAdaptiveCentre));
}

// Each case puts every placement on screen, hides one position and then checks the whole table, so
// a hide that misses a slot and one that reaches too far both fail. The loaded flag must survive
// the hide, because the next show relies on it to bring the banner back without a request.
TEST_F(AdsTest, HideOperationsClearTheirPositionOnly) {
  struct Case {
    const char* op;
    std::vector<Slot> hidden;
  } cases[] = {
      {"hideAdmobTopBanner", {Slot::Top, Slot::RectangleTop, Slot::FullAdaptiveTop, Slot::CustomWidthAdaptiveTop,
                              Slot::SmartTop}},
      {"hideAdmobBottomBanner", {Slot::Bottom, Slot::RectangleBottom, Slot::FullAdaptiveBottom,
                                 Slot::CustomWidthAdaptiveBottom, Slot::SmartBottom}},
      {"hideAdmobTopLeftBanner", {Slot::TopLeft, Slot::RectangleTopLeft, Slot::CustomWidthAdaptiveTopLeft}},
      {"hideAdmobTopRightBanner", {Slot::TopRight, Slot::RectangleTopRight, Slot::CustomWidthAdaptiveTopRight}},
      {"hideAdmobBottomLeftBanner", {Slot::BottomLeft, Slot::RectangleBottomLeft, Slot::CustomWidthAdaptiveBottomLeft}},
      {"hideAdmobBottomRightBanner", {Slot::BottomRight, Slot::RectangleBottomRight,
                                      Slot::CustomWidthAdaptiveBottomRight}},
      {"hideAdmobCenterBanner", {Slot::Center, Slot::RectangleCenter, Slot::FullAdaptiveCentre}},
  };
  for (const Case& c : cases) {
    // A new manager for each case; otherwise slots hidden by the previous case would already be
    // off screen.
    engine().resetProcessState();
    adSdk().configure({});
    AdsManager& m = make();
    for (const Placement& p : kPlacements) call(m, p.op);
    seconds(0.6);
    call(m, c.op);
    for (const Placement& p : kPlacements) {
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), p.slot) != c.hidden.end();
      EXPECT_EQ(m.showing(p.slot), !hidden) << c.op << " " << p.op;
      EXPECT_EQ(m.view(p.slot)->onScreen(), !hidden) << c.op << " " << p.op;
      EXPECT_TRUE(m.loaded(p.slot)) << c.op << " " << p.op;
    }
  }
}

TEST_F(AdsTest, HideAllClearsEverySlot) {
  AdsManager& m = make();
  for (const Placement& p : kPlacements) call(m, p.op);
  seconds(0.6);
  m.hideAllAdmobBanners();
  // The network's own list of visible ads is checked apart from the manager's flags, since either
  // could be cleared without the other.
  std::vector<ScreenAd> screen;
  adSdk().onScreen(screen);
  EXPECT_TRUE(screen.empty());
  for (const Placement& p : kPlacements) EXPECT_FALSE(m.showing(p.slot)) << p.op;
}

// An empty entry still takes its turn, with the test unit standing in: {"A", "", "C"} gives A, the
// test unit, C, and then wraps to A. An empty list gives the test unit every time.
TEST_F(AdsTest, BannerUnitsRotateThroughTheList) {
  const std::string T = AdsManager::kTestBanner;
  struct Case {
    std::vector<std::string> ids;
    std::vector<std::string> units;  // of four successive creations
  } cases[] = {
      {{"A", "B"}, {"A", "B", "A", "B"}},
      {{"A", "", "C"}, {"A", T, "C", "A"}},
      {{}, {T, T, T, T}},
  };
  const char* ops[] = {"showAdMobBannerTopLeft", "showAdMobBannerTopRight", "showAdMobBannerBottom",
                       "showAdMobRectangleBannerBottomLeft"};
  for (const Case& c : cases) {
    engine().resetProcessState();
    AdsManager& m = make();
    m.admobBannerIds.items = c.ids;
    std::vector<std::string> units;
    for (const char* op : ops) {
      // Clearing the trace before each call means that exactly one load line must follow it.
      trace.clear();
      call(m, op);
      auto l = loads();
      ASSERT_EQ(l.size(), 1u) << op;
      // The unit is the last word of the line, so "banner standard top-left A" yields "A".
      units.push_back(l[0].substr(l[0].rfind(' ') + 1));
    }
    EXPECT_EQ(units, c.units);
    // The index must already be wrapped after the last creation, ready to use for the next one.
    // For an empty list the bound becomes 1, so only 0 passes.
    EXPECT_LT(m.bannerInc, std::max<int>(1, static_cast<int>(c.ids.size())));
  }
}

TEST_F(AdsTest, HiddenBannerComesBackWithoutANewLoad) {
  AdsManager& m = make();
  m.admobBannerIds.items = {"A", "B"};
  m.showAdMobRectangleBannerBottomLeft();
  seconds(0.6);
  auto first = m.bannerViewRectangleBottomLeft;
  m.hideAdmobBottomLeftBanner();
  EXPECT_FALSE(first->onScreen());
  const int loadsBefore = count("sdk load ");
  // The first of these calls brings back a hidden banner and the second meets one already visible.
  // Neither may request a load, advance the rotation or put up a second copy, so the index stays
  // at the 1 left by the original creation.
  m.showAdMobRectangleBannerBottomLeft();
  m.showAdMobRectangleBannerBottomLeft();
  EXPECT_EQ(m.bannerViewRectangleBottomLeft, first);
  EXPECT_TRUE(first->onScreen());
  EXPECT_TRUE(m.bannerViewRectangleBottomLeftShowing);
  EXPECT_EQ(count("sdk load "), loadsBefore);
  EXPECT_EQ(m.bannerInc, 1);
  std::vector<ScreenAd> screen;
  adSdk().onScreen(screen);
  EXPECT_EQ(screen.size(), 1u);
}

TEST_F(AdsTest, FailedBannerIsReplacedByTheNextShow) {
  AdsManager& m = make();
  m.admobBannerIds.items = {"A", "B"};
  adSdk().failNextLoad(AdKind::Banner);
  m.showAdMobRectangleBannerBottomLeft();
  seconds(0.6);
  // Kept so that the old view can still be asked whether it was destroyed once the slot holds its
  // replacement.
  auto failed = m.bannerViewRectangleBottomLeft;
  EXPECT_FALSE(m.bannerViewRectangleBottomLeftLoaded);
  EXPECT_FALSE(m.bannerViewRectangleBottomLeftShowing);
  // The failed view is not tried again: the show destroys it and creates another. The failed
  // attempt used up its turn in the rotation, which is why the new view has unit B and not A.
  m.showAdMobRectangleBannerBottomLeft();
  EXPECT_TRUE(failed->isDestroyed());
  EXPECT_NE(m.bannerViewRectangleBottomLeft, failed);
  EXPECT_EQ(m.bannerViewRectangleBottomLeft->unit(), "B");
  seconds(0.6);
  EXPECT_TRUE(m.bannerViewRectangleBottomLeftShowing);
}

TEST_F(AdsTest, ShowingTwiceBeforeTheLoadReplacesTheFirstView) {
  AdsManager& m = make();
  m.admobBannerIds.items = {"A", "B"};
  m.showAdMobBannerTopLeft();
  auto first = m.bannerViewTopLeft;
  // No frame has run, so the first view is still loading. A view that is not loaded is replaced
  // rather than waited for, and only B may end up on screen.
  m.showAdMobBannerTopLeft();
  EXPECT_TRUE(first->isDestroyed());
  EXPECT_EQ(m.bannerViewTopLeft->unit(), "B");
  seconds(0.6);
  // The first view's result is not reported, and it never reached a slot.
  EXPECT_TRUE(m.bannerViewTopLeftLoaded);
  std::vector<ScreenAd> screen;
  adSdk().onScreen(screen);
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(*screen[0].unit, "B");
}

TEST_F(AdsTest, ScreenEntryPointsTraceTheirCalls) {
  AdsManager& m = make();
  const char* ops[] = {"showAdmobInterstitial", "showAdMobRectangleBannerBottomLeft", "hideAdmobBottomLeftBanner",
                       "showAdMobBannerTopLeft", "showAdMobBannerTopRight",
                       "checkIfAdmobRewardedInterstitialIsLoaded", "ShowAdmobRewardedInterstitial"};
  for (const char* op : ops) {
    trace.clear();
    call(m, op);
    // Exactly one line, so an operation that works through others must not make them add their own
    // trace.
    EXPECT_EQ(count("ads "), 1) << op;
    EXPECT_TRUE(traced(std::string("ads ") + op)) << op;
  }
  trace.clear();
  // These two operations write no trace line of their own, and hiding everything must not produce
  // one for each position either.
  m.hideAllAdmobBanners();
  m.showAdMobBannerTop();
  EXPECT_EQ(count("ads "), 0);
}

// ---- interstitials

// Loads the five slots now, failing those not listed as ready.
void fillSlots(AdsTest& t, AdsManager& m, std::initializer_list<int> ready) {
  m.admobInterstitialIds.items = {"I0", "I1", "I2", "I3", "I4"};
  for (int k = 0; k < 5; ++k) {
    // The failure applies to the next request only, so it has to be set right before the call it
    // is meant for. Results arrive later, so the caller must run about 0.6 s of frames before it
    // reads the slots.
    if (std::find(ready.begin(), ready.end(), k) == ready.end()) adSdk().failNextLoad(AdKind::Interstitial);
    callByName(m, "loadAdMobInterstital" + std::to_string(k));
  }
  (void)t;
}

// The lowest index wins whatever else is ready: with slots 1 and 3 filled, slot 1 is shown.
// Comparing the ad's address with the slot's proves which one it was.
TEST_F(AdsTest, InterstitialShowsTheLowestReadySlot) {
  struct Case {
    std::initializer_list<int> ready;
    int shown;
  } cases[] = {{{0, 1, 2, 3, 4}, 0}, {{1, 3}, 1}, {{2, 4}, 2}, {{3}, 3}, {{4}, 4}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    adSdk().configure({});
    AdsManager& m = make();
    fillSlots(*this, m, c.ready);
    seconds(0.6);
    m.showAdmobInterstitial();
    const FullScreenAd* up = adSdk().fullScreenOnScreen();
    ASSERT_TRUE(up);
    EXPECT_EQ(up, m.interstitial(c.shown).get()) << c.shown;
  }
}

TEST_F(AdsTest, ShownInterstitialReloadsEverySlotEvenReadyOnes) {
  AdsManager& m = make();
  fillSlots(*this, m, {0, 2});
  seconds(0.6);
  ASSERT_TRUE(m.interstitialAd0 && m.interstitialAd2);
  EXPECT_FALSE(m.interstitialAd1);
  // Both ads are held here because the reload replaces what the slots contain.
  auto shown = m.interstitialAd0, two = m.interstitialAd2;
  m.showAdmobInterstitial();
  EXPECT_EQ(adSdk().fullScreenOnScreen(), shown.get());
  // The show schedules the slots' loads 0.5 s apart, so slot 2 is due at 1.5 s, or frame 90. At
  // frame 85 its unused ad is still intact; by frame 95 it has been destroyed and requested again,
  // although it was ready all along.
  frames(85);
  EXPECT_FALSE(two->isDestroyed());
  trace.clear();
  frames(10);  // 1.5 s after the show
  EXPECT_TRUE(two->isDestroyed());
  EXPECT_TRUE(traced("sdk load interstitial I2"));
}

TEST_F(AdsTest, InterstitialWithNothingReadySchedulesTheLoadsAgainOnEveryCall) {
  AdSdkConfig slow;
  // With a latency of 2 s, slot 0 is requested at 0.5 s and ready only at 2.5 s, so the second
  // call at 1 s still finds nothing to show.
  slow.loadLatency = 2;
  adSdk().configure(slow);
  AdsManager& m = make();
  m.admobInterstitialIds.items = {"I0", "I1", "I2", "I3", "I4"};
  m.showAdmobInterstitial();
  EXPECT_EQ(adSdk().fullScreenOnScreen(), nullptr);
  seconds(1);
  m.showAdmobInterstitial();  // slot 0 is still loading: nothing to show
  // The second call's last load is due 2.5 s after it, so 2.6 s covers both rounds: two calls
  // times five slots makes ten requests. The second round does not cancel or merge with the first.
  seconds(2.6);
  EXPECT_EQ(count("sdk load interstitial"), 10);
  EXPECT_EQ(count("sdk show"), 0);
}

TEST_F(AdsTest, SlotsBeyondTheConfiguredUnitsStayEmpty) {
  AdsManager& m = make();
  m.admobInterstitialIds.items = {"I0", "I1"};
  m.showAdmobInterstitial();
  seconds(4);
  EXPECT_EQ(loads(), (std::vector<std::string>{"interstitial I0", "interstitial I1"}));
  EXPECT_TRUE(m.interstitialAd1);
  EXPECT_FALSE(m.interstitialAd2);
}

// Runs the same checks for each full-screen kind in the shared table of load and show operations.
TEST_F(AdsTest, FullScreenFlagsFollowImpressionAndClose) {
  for (const FullScreenOps& c : kFullScreenOps) {
    engine().resetProcessState();
    AdsManager& m = make();
    m.admobInterstitialIds.items = {"I0"};
    m.admobRewardedInterstitialID = "R";
    m.admobRewardedVideoID = "V";
    call(m, c.load);
    seconds(0.6);
    // Set by hand so that the check after closing proves the flag was cleared and had not simply
    // stayed false.
    m.wentToBackground = true;
    trace.clear();
    call(m, c.show);
    ASSERT_TRUE(adSdk().fullScreenOnScreen()) << c.show;
    // The showing flag follows the network's impression report, which needs a frame to arrive
    // after the show call.
    frames(1);
    EXPECT_TRUE(m.isAdAlreadyShowing) << c.show;
    adSdk().closeFullScreen();
    seconds(1.1);
    EXPECT_FALSE(m.isAdAlreadyShowing) << c.show;
    EXPECT_FALSE(m.wentToBackground) << c.show;
    // The closed slot is requested again at once.
    EXPECT_GE(count("sdk load "), 1) << c.show;
  }
}

TEST_F(AdsTest, RewardedInterstitialQueryStartsNoLoadAndShowLoadsWhenEmpty) {
  AdsManager& m = make();
  m.admobRewardedInterstitialID = "R";
  // Asking is free of side effects: an empty slot answers false and a second later nothing has
  // been requested.
  EXPECT_FALSE(m.checkIfAdmobRewardedInterstitialIsLoaded());
  seconds(1);
  EXPECT_EQ(count("sdk load "), 0);
  // With nothing held, the show call turns into a load request and the user sees no ad. A later
  // call shows it, after which the query is false again because the ad is spent.
  m.ShowAdmobRewardedInterstitial();
  EXPECT_EQ(loads(), std::vector<std::string>{"rewarded-interstitial R"});
  EXPECT_EQ(adSdk().fullScreenOnScreen(), nullptr);
  seconds(0.6);
  EXPECT_TRUE(m.checkIfAdmobRewardedInterstitialIsLoaded());
  m.ShowAdmobRewardedInterstitial();
  EXPECT_EQ(adSdk().fullScreenOnScreen(), m.rewardedInterstitialAD.get());
  EXPECT_FALSE(m.checkIfAdmobRewardedInterstitialIsLoaded());
}

TEST_F(AdsTest, RewardedVideoReadinessLoadsOnlyForASpentAd) {
  AdsManager& m = make();
  m.admobRewardedVideoID = "V";
  // An empty slot only answers false. The same query behaves differently at the end of this test,
  // where the slot holds a spent ad: it still answers false but also requests a replacement.
  EXPECT_FALSE(m.CheckIfAdmobRewardedVideoIsReady());
  EXPECT_EQ(count("sdk load "), 0);
  call(m, "LoadVideoAD");
  seconds(0.6);
  EXPECT_TRUE(m.CheckIfAdmobRewardedVideoIsReady());
  m.ShowAdmobRewardedVideoAd();  // spent: held but cannot show again
  trace.clear();
  EXPECT_FALSE(m.CheckIfAdmobRewardedVideoIsReady());
  EXPECT_EQ(loads(), std::vector<std::string>{"rewarded-video V"});
}

TEST_F(AdsTest, RewardVideoOrInterWithNeitherReadyLoadsVideoThenInterASecondLater) {
  AdsManager& m = make();
  m.admobRewardedVideoID = "V";
  m.admobRewardedInterstitialID = "R";
  EXPECT_FALSE(m.CheckIfAdmobRewardVideoRewardInterIsLoaded());
  m.ShowAdmobRewardVideoRewardInter();
  EXPECT_EQ(loads(), std::vector<std::string>{"rewarded-video V"});
  // The video is requested at once and the rewarded interstitial one second, or 60 frames, later.
  // Checking at frames 58 and 62 brackets that moment with two frames to spare on each side.
  frames(58);
  EXPECT_EQ(count("sdk load rewarded-interstitial"), 0);
  frames(4);
  EXPECT_EQ(count("sdk load rewarded-interstitial R"), 1);
  // The rewarded interstitial was requested at about 1 s and takes 0.5 s to load, so at about 2 s
  // both ads are held and the order of preference can be tested.
  seconds(1);
  EXPECT_TRUE(m.CheckIfAdmobRewardVideoRewardInterIsLoaded());
  // Video first when both are ready.
  m.ShowAdmobRewardVideoRewardInter();
  EXPECT_EQ(adSdk().fullScreenOnScreen(), m.videoAD.get());
}

// ---- app-open and the background cycle

class AppOpenTest : public AdsTest {
 protected:
  // Calls the app-open load directly instead of initialising everything, so no staggered loads are
  // pending to disturb the trace or the delayed list.
  AdsManager& ready() {
    AdsManager& m = make();
    m.appOpenAdID = "O";
    m.showAppOpenAd = true;
    m.LoadAppOpenAd();
    seconds(0.6);
    return m;
  }
  // No frame passes between leaving and returning, so the frame counts in the tests below start at
  // the return.
  void backgroundAndReturn() {
    engine().notifyBackground(true);
    engine().notifyBackground(false);
  }
};

TEST_F(AppOpenTest, ReturnShowsItAfterTheDelayWithBannersHiddenAndRestored) {
  AdsManager& m = ready();
  m.showAdMobBannerTopLeft();
  m.showAdMobBannerTopRight();
  seconds(0.6);
  m.hideAdmobTopRightBanner();
  backgroundAndReturn();
  // The delay ends between these two checks: nothing is up after 8 frames, and the ad is up after
  // 10.
  frames(8);
  EXPECT_EQ(adSdk().fullScreenOnScreen(), nullptr);
  frames(2);
  ASSERT_EQ(adSdk().fullScreenOnScreen(), m.thisAppOpenAd.get());
  frames(1);
  EXPECT_TRUE(m.isShowingAppOpenAd);
  // The view is off screen but its showing flag stays true. That flag is how the manager knows
  // what to restore on closing: the top-right banner, hidden earlier by its own operation, has it
  // cleared and so stays hidden.
  EXPECT_FALSE(m.bannerViewTopLeft->onScreen());
  EXPECT_TRUE(m.bannerViewTopLeftShowing);
  trace.clear();
  adSdk().closeFullScreen();
  seconds(1.1);
  EXPECT_FALSE(m.isShowingAppOpenAd);
  EXPECT_FALSE(m.wentToBackground);
  EXPECT_TRUE(m.bannerViewTopLeft->onScreen());
  EXPECT_FALSE(m.bannerViewTopRight->onScreen());  // hidden by a screen before: stays hidden
  EXPECT_TRUE(traced("sdk load app-open O"));
  EXPECT_FALSE(traced("sdk destroy app-open"));  // the spent ad is dropped, not destroyed
}

TEST_F(AppOpenTest, ResumesWithinTheDelayRunOneCheck) {
  AdsManager& m = ready();
  backgroundAndReturn();
  frames(5);
  // The second return replaces the pending check and starts the delay again. At 5 + 8 = 13 frames
  // after the first return nothing is up, although the first check would have run by frame 10; at
  // 15 the ad shows.
  backgroundAndReturn();
  EXPECT_EQ(engine().delayed.size(), 1u);
  frames(8);
  EXPECT_EQ(adSdk().fullScreenOnScreen(), nullptr);
  frames(2);
  EXPECT_EQ(adSdk().fullScreenOnScreen(), m.thisAppOpenAd.get());
}

TEST_F(AppOpenTest, NoAppOpenWhenSwitchedOffOrAnotherAdIsUp) {
  struct Case {
    const char* name;
    bool switchOn;
    bool interstitialUp;
  } cases[] = {{"switched off", false, false}, {"interstitial up", true, true}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    AdsManager& m = ready();
    // The switch is turned off after the ad has loaded, so a ready ad is held and the return
    // itself must refuse it.
    m.showAppOpenAd = c.switchOn;
    if (c.interstitialUp) {
      m.admobInterstitialIds.items = {"I0"};
      callByName(m, "loadAdMobInterstital0");
      seconds(0.6);
      m.showAdmobInterstitial();
      // Lets the impression report arrive, so that the manager knows another ad is up before the
      // app goes to the background.
      frames(1);
    }
    trace.clear();
    backgroundAndReturn();
    seconds(0.5);
    EXPECT_EQ(count("sdk show app-open"), 0) << c.name;
  }
}

TEST_F(AppOpenTest, OffAtInitialisationMeansNoAppOpenLoad) {
  AdsManager& m = make();
  m.showAppOpenAd = false;
  m.InitializeAdmob();
  seconds(7);
  EXPECT_EQ(count("sdk load app-open"), 0);
}

TEST_F(AppOpenTest, ShowWithNothingHeldLoadsAndTheNextReturnShows) {
  AdsManager& m = make();
  m.appOpenAdID = "O";
  m.showAppOpenAd = true;
  m.ShowAdmobAppOpenAd();
  EXPECT_EQ(loads(), std::vector<std::string>{"app-open O"});
  EXPECT_EQ(adSdk().fullScreenOnScreen(), nullptr);
  // The load does not trigger the show that was asked for earlier; the ad is held until the return
  // from the background below.
  seconds(0.6);
  backgroundAndReturn();
  seconds(0.2);
  EXPECT_EQ(adSdk().fullScreenOnScreen(), m.thisAppOpenAd.get());
}

TEST_F(AppOpenTest, FailureToShowRestoresBannersAndEmptiesTheSlot) {
  AdsManager& m = ready();
  m.showAdMobBannerTopLeft();
  seconds(0.6);
  adSdk().failNextShow(AdKind::AppOpen);
  trace.clear();
  m.ShowAdmobAppOpenAd();
  // Banners go down when the show is requested, before its outcome is known. The failure arrives a
  // frame later and has to undo this, or the screen would be left without its banners.
  EXPECT_FALSE(m.bannerViewTopLeft->onScreen());
  frames(1);
  EXPECT_FALSE(m.thisAppOpenAd);
  EXPECT_FALSE(m.isShowingAppOpenAd);
  EXPECT_TRUE(m.bannerViewTopLeft->onScreen());
  seconds(1);
  EXPECT_EQ(count("sdk load "), 0);  // no reload after a failure
}

TEST_F(AppOpenTest, LoadErrorIsLogged) {
  AdsManager& m = make();
  m.appOpenAdID = "O";
  adSdk().failNextLoad(AdKind::AppOpen);
  m.LoadAppOpenAd();
  seconds(0.6);
  EXPECT_FALSE(m.thisAppOpenAd);
  // Matches the line up to the colon only, leaving the network's own error text open.
  EXPECT_EQ(count("error app-open ad failed to load: "), 1);
}

TEST_F(AdsTest, ResultsArrivingAfterTheManagerIsGoneAreDropped) {
  AdsManager& m = make();
  m.admobInterstitialIds.items = {"I0"};
  callByName(m, "loadAdMobInterstital0");
  m.showAdMobBannerTop();
  // Destroyed while an interstitial and a banner are both still loading, so their results come in
  // with no manager to receive them.
  m.object().destroy();
  frames(1);
  EXPECT_EQ(AdsManager::instance, nullptr);
  seconds(1);  // must not touch the destroyed manager
  // The network did finish the interstitial load, which shows that a result really arrived and was
  // dropped. The banner must not appear on screen either.
  EXPECT_EQ(count("sdk loaded interstitial"), 1);
  std::vector<ScreenAd> screen;
  adSdk().onScreen(screen);
  EXPECT_TRUE(screen.empty());
}

}  // namespace
