/*
 * Drives the simulated ad SDK through loading, showing, closing, consent and its script commands,
 * and checks callbacks, on-screen state and trace lines. Most tests use a private instance that
 * moves only when the fixture advances it, so a result can be pinned to a frame. Requests queue
 * their results and a later advance delivers them, which is why tests wait after asking and before
 * checking. Tests of the frame loop, script commands and process reset use the process-wide
 * instance instead, which engine frames drive, and they configure it themselves.
 */
#include "packages/sdk/adsdk.h"

#include "tests/testing.h"

namespace {
using namespace bw;

// Shared by the loads here and repeated in the expected trace lines.
const std::string kUnit = "house/unit-1";

// A private SDK on the fresh engine, driven by hand in frames of 1/60 s.
class AdSdkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Made after the engine is set up, because the SDK writes to the engine's trace and reads its
    // network state. A new instance for each test means no pending work or scripted failure
    // carries over.
    sdk = std::make_unique<AdSdk>();
  }
  void configure(AdSdkConfig c) { sdk->configure(c); }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) sdk->advance(1.0 / 60);
  }
  // Rounds to the nearest frame, so 0.05 s is 3 frames and 1.1 s is 66.
  void seconds(double s) { tick(static_cast<int>(std::lround(s * 60))); }

  // Loads one ad of kind k and reports "ok" or the error code's number.
  std::string loadOutcome(AdKind k) {
    // Stays "pending" if no callback comes, which keeps a lost result apart from a reported error.
    // "empty" means that the callback came with neither an ad nor an error.
    std::string outcome = "pending";
    auto record = [&outcome](const auto& ad, const std::optional<AdError>& e) {
      outcome = ad && !e ? "ok" : e ? std::to_string(static_cast<int>(e->code)) : "empty";
    };
    AdRequest r = sdk->createRequest();
    switch (k) {
      case AdKind::Interstitial: sdk->loadInterstitial(kUnit, r, record); break;
      case AdKind::RewardedInterstitial: sdk->loadRewardedInterstitial(kUnit, r, record); break;
      case AdKind::RewardedVideo: sdk->loadRewarded(kUnit, r, record); break;
      case AdKind::AppOpen: sdk->loadAppOpen(kUnit, r, record); break;
      // A banner reports through handlers on its view, not through a load callback. The view is
      // local to this case, so the wait happens here, before it goes out of scope, and not at the
      // shared wait below.
      case AdKind::Banner: {
        auto v = sdk->createBanner(kUnit, BannerSize::standard(), AdPosition::Top);
        v->onLoaded = [&outcome] { outcome = "ok"; };
        v->onLoadFailed = [&outcome](const AdError& e) { outcome = std::to_string(static_cast<int>(e.code)); };
        v->load(r);
        seconds(sdk->config().loadLatency + 0.05);
        return outcome;
      }
    }
    // Three frames more than the latency, so rounding cannot leave the result undelivered. The
    // wait must come before the return because the callback writes to a local by reference.
    seconds(sdk->config().loadLatency + 0.05);
    return outcome;
  }

  // Returns null when the load fails, since the callback's error is ignored. Callers that script a
  // failure or lower the fill rate should use loadOutcome to see the reason.
  std::shared_ptr<InterstitialAd> loadedInterstitial() {
    std::shared_ptr<InterstitialAd> got;
    sdk->loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError>) { got = ad; });
    seconds(sdk->config().loadLatency + 0.05);
    return got;
  }
  // The same for the other full-screen kinds. The ad type has to be named because it cannot be
  // deduced from the load method, as in loaded<RewardedAd>(&AdSdk::loadRewarded).
  template <class Ad, class Load> std::shared_ptr<Ad> loaded(Load load) {
    std::shared_ptr<Ad> got;
    (sdk.get()->*load)(kUnit, AdRequest{}, [&](std::shared_ptr<Ad> ad, std::optional<AdError>) { got = ad; });
    seconds(sdk->config().loadLatency + 0.05);
    return got;
  }
  // Drops other trace lines and cuts the four characters of "sdk " from the rest, so expected
  // lists hold the SDK's own lines in order.
  std::vector<std::string> sdkLines() const {
    std::vector<std::string> out;
    for (auto& t : trace)
      if (t.rfind("sdk ", 0) == 0) out.push_back(t.substr(4));
    return out;
  }

  // Owned here so that a test can destroy it early and see how handles behave without it.
  std::unique_ptr<AdSdk> sdk;
};

const AdKind kAllKinds[] = {AdKind::Banner, AdKind::Interstitial, AdKind::RewardedInterstitial,
                            AdKind::RewardedVideo, AdKind::AppOpen};

TEST_F(AdSdkTest, LoadOutcomeFollowsFillNetworkAndUnit) {
  struct Case {
    const char* name;
    double fill;
    bool loadsFail;
    bool online;
    std::string expect;
  } cases[] = {
      {"fill 1", 1, false, true, "ok"},
      {"fill 0", 0, false, true, std::to_string(static_cast<int>(AdErrorCode::NoFill))},
      {"loads fail", 1, true, true, std::to_string(static_cast<int>(AdErrorCode::Network))},
      {"offline", 1, false, false, std::to_string(static_cast<int>(AdErrorCode::Network))},
  };
  for (const Case& c : cases)
    for (AdKind k : kAllKinds) {
      AdSdkConfig cfg;
      cfg.fillRate = c.fill;
      cfg.loadsFail = c.loadsFail;
      configure(cfg);
      // The network state belongs to the engine, not to the SDK's configuration, so it is set
      // apart from configure and needs setting in every case.
      engine().app.setInternetReachable(c.online);
      EXPECT_EQ(loadOutcome(k), c.expect) << c.name << " " << adKindName(k);
    }
}

// Configuring again with the same seed must restart the sequence of decisions: the first two runs
// share one SDK and still have to match.
TEST_F(AdSdkTest, FillDecisionsRepeatForTheSameSeed) {
  auto run = [&](uint64_t seed) {
    AdSdkConfig cfg;
    cfg.seed = seed;
    cfg.fillRate = 0.5;
    configure(cfg);
    std::string s;
    // Odd loads are interstitials and even ones banners, so the 40 decisions also cover a mix of
    // kinds. Each becomes '1' for a filled load and '0' for any other outcome.
    for (int i = 0; i < 40; ++i) s += loadOutcome(i % 2 ? AdKind::Interstitial : AdKind::Banner) == "ok" ? '1' : '0';
    return s;
  };
  const std::string a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Half fill: neither all nor nothing comes back.
  EXPECT_NE(a.find('1'), std::string::npos);
  EXPECT_NE(a.find('0'), std::string::npos);
}

TEST_F(AdSdkTest, ScriptedFailureHitsOnlyTheNextLoadOfItsKind) {
  const std::string scripted = std::to_string(static_cast<int>(AdErrorCode::Scripted));
  for (AdKind k : kAllKinds) {
    configure({});
    // The script waits for its own kind: the four other kinds load normally first, then this kind
    // fails once, and its following load succeeds.
    sdk->failNextLoad(k);
    for (AdKind other : kAllKinds) {
      if (other == k) continue;
      EXPECT_EQ(loadOutcome(other), "ok") << adKindName(k) << " then " << adKindName(other);
    }
    EXPECT_EQ(loadOutcome(k), scripted) << adKindName(k);
    EXPECT_EQ(loadOutcome(k), "ok") << adKindName(k);
  }
}

TEST_F(AdSdkTest, ScriptedFailureDoesNotShiftLaterFillDecisions) {
  auto run = [&](bool scripted) {
    AdSdkConfig cfg;
    cfg.fillRate = 0.5;
    configure(cfg);
    if (scripted) sdk->failNextLoad(AdKind::Interstitial);
    std::string s;
    for (int i = 0; i < 20; ++i) s += loadOutcome(AdKind::Interstitial) == "ok" ? '1' : '0';
    // The first load is left out because the script forces its result. The other 19 must match the
    // unscripted run, so a scripted failure still has to use up its fill decision. Otherwise the
    // second load would get the first one's decision and the whole string would shift by one.
    return s.substr(1);
  };
  EXPECT_EQ(run(false), run(true));
}

TEST_F(AdSdkTest, EmptyUnitIsAnInvalidRequest) {
  std::optional<AdError> err;
  sdk->loadInterstitial("", {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError> e) { err = e; });
  seconds(1);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, AdErrorCode::InvalidRequest);
}

// At 60 frames a second, 0.5 s is 30 frames: nothing may arrive by frame 29, and both results must
// be in by frame 31. The spare frame absorbs rounding. With zero latency, only delivery inside the
// call itself is ruled out.
TEST_F(AdSdkTest, ResultsArriveAfterTheirLatencyAndNeverInsideTheCall) {
  struct Case {
    double latency;
    int framesBefore;  // frames after which the result must not have arrived
  } cases[] = {{0, 0}, {0.5, 29}, {2, 119}};
  for (const Case& c : cases) {
    AdSdkConfig cfg;
    cfg.loadLatency = c.latency;
    // Initialization waits for the service latency and the ad for the load latency. Setting both
    // alike lets one frame count check the two.
    cfg.serviceLatency = c.latency;
    configure(cfg);
    int loads = 0, inits = 0;
    sdk->loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) { ++loads; });
    sdk->initialize([&] { ++inits; });
    EXPECT_EQ(loads + inits, 0) << "inside the call, latency " << c.latency;
    tick(c.framesBefore);
    EXPECT_EQ(loads + inits, 0) << "latency " << c.latency;
    tick(2);
    EXPECT_EQ(loads, 1) << "latency " << c.latency;
    EXPECT_EQ(inits, 1) << "latency " << c.latency;
    EXPECT_TRUE(sdk->initialized());
  }
}

TEST_F(AdSdkTest, LatencyCountsRealTimeNotGameTime) {
  engine().clock.setTimeScale(0);
  // The process-wide SDK, because this test is about the engine's frame loop advancing it. The
  // fixture's own SDK would move only through tick.
  AdSdk& process = adSdk();
  process.configure({});
  bool done = false;
  process.loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) {
    done = true;
    // Delivered from the frame loop, on the main thread.
    EXPECT_EQ(engine().clock.timeScale(), 0);
  });
  // 40 frames are two thirds of a second of real time, while game time stands still at scale 0.
  frames(40);
  EXPECT_TRUE(done);
}

TEST_F(AdSdkTest, WorkCausedByACallbackWaitsForTheNextFrame) {
  AdSdkConfig cfg;
  cfg.loadLatency = 0;
  configure(cfg);
  std::vector<std::string> order;
  sdk->loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) {
    order.push_back("first");
    // Even with no latency, a load asked for inside a callback must not be delivered in the same
    // advance. If it were, a callback that always reloads could keep a single frame busy forever.
    sdk->loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) {
      order.push_back("second");
    });
  });
  tick();
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  tick();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AdSdkTest, FullScreenShowsOnceThenClosesAfterItsDisplayTime) {
  AdSdkConfig cfg;
  cfg.displaySeconds = 2;
  configure(cfg);
  auto ad = loadedInterstitial();
  ASSERT_TRUE(ad);
  // Handlers append here in the order they fire, so the final comparison checks order as well as
  // count.
  std::vector<std::string> events;
  ad->onImpression = [&] { events.push_back("impression"); };
  ad->onClosed = [&] { events.push_back("closed"); };
  ASSERT_TRUE(ad->canShow());
  ad->show();
  // Showing takes effect at once, so the ad is on screen and used up, but its impression is
  // reported only by the next advance.
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(ad->canShow());
  EXPECT_EQ(sdk->fullScreenOnScreen(), ad.get());
  tick();
  EXPECT_EQ(events, std::vector<std::string>{"impression"});
  // A dismissal asked for early waits for the display time.
  sdk->closeFullScreen();
  seconds(1);
  EXPECT_EQ(sdk->fullScreenOnScreen(), ad.get());
  // Brings the total to 127 frames, past the 120 of the two-second display time. The early
  // dismissal was remembered, so no second request is needed.
  seconds(1.1);
  EXPECT_EQ(sdk->fullScreenOnScreen(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"impression", "closed"}));
}

// The later of the two times decides: an auto-close at 3 s holds with a display time of 1 s, but
// an auto-close at 1 s has to wait for a display time of 4 s.
TEST_F(AdSdkTest, AutoCloseDismissesWithoutACommand) {
  struct Case {
    double display, autoClose, closedBy;
  } cases[] = {{1, 3, 3}, {4, 1, 4}};
  for (const Case& c : cases) {
    AdSdkConfig cfg;
    cfg.displaySeconds = c.display;
    cfg.autoCloseSeconds = c.autoClose;
    configure(cfg);
    auto ad = loadedInterstitial();
    bool closed = false;
    ad->onClosed = [&] { closed = true; };
    ad->show();
    // Checks 6 frames before and 6 after the expected close, so for 3 s at frames 174 and 186
    // around frame 180.
    seconds(c.closedBy - 0.1);
    EXPECT_FALSE(closed) << c.display << "/" << c.autoClose;
    seconds(0.2);
    EXPECT_TRUE(closed) << c.display << "/" << c.autoClose;
  }
}

TEST_F(AdSdkTest, RewardedKindsRewardBeforeTheyClose) {
  AdSdkConfig cfg;
  cfg.displaySeconds = 0.5;
  cfg.autoCloseSeconds = 0.5;
  configure(cfg);
  std::vector<std::string> events;
  auto video = loaded<RewardedAd>(&AdSdk::loadRewarded);
  auto inter = loaded<RewardedInterstitialAd>(&AdSdk::loadRewardedInterstitial);
  ASSERT_TRUE(video && inter);
  video->onClosed = [&] { events.push_back("video closed"); };
  inter->onClosed = [&] { events.push_back("inter closed"); };
  video->show([&](const Reward& r) { events.push_back("video reward " + std::to_string(r.amount > 0)); });
  // The video must be gone before the next show, since a second full-screen ad is refused while
  // one is up.
  seconds(1);
  inter->show([&](const Reward&) { events.push_back("inter reward"); });
  seconds(1);
  EXPECT_EQ(events, (std::vector<std::string>{"video reward 1", "video closed", "inter reward", "inter closed"}));
}

// All three ads are loaded before the first show, so the refusals can come only from the screen
// being taken. The app-open ad gets a Busy error through its handler and no impression.
TEST_F(AdSdkTest, ShowIsRefusedWhileAnotherAdIsUpAndAppOpenHearsWhy) {
  configure({});
  auto first = loadedInterstitial();
  auto open = loaded<AppOpenAd>(&AdSdk::loadAppOpen);
  auto second = loadedInterstitial();
  std::optional<AdError> failed;
  bool openImpression = false;
  open->onFailedToShow = [&](const AdError& e) { failed = e; };
  open->onImpression = [&] { openImpression = true; };
  first->show();
  open->show();
  second->show();
  tick();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, AdErrorCode::Busy);
  EXPECT_FALSE(openImpression);
  EXPECT_EQ(sdk->fullScreenOnScreen(), first.get());
  // The refused interstitial keeps its ad for later.
  EXPECT_TRUE(second->canShow());
}

TEST_F(AdSdkTest, ScriptedShowFailureReachesTheAppOpenAd) {
  configure({});
  auto open = loaded<AppOpenAd>(&AdSdk::loadAppOpen);
  std::optional<AdError> failed;
  open->onFailedToShow = [&](const AdError& e) { failed = e; };
  // Applies to showing only. The ad loaded normally above, and the failure shows up when it is put
  // on screen.
  sdk->failNextShow(AdKind::AppOpen);
  open->show();
  EXPECT_FALSE(failed);  // delivered later, not inside show
  tick();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, AdErrorCode::Scripted);
  EXPECT_EQ(sdk->fullScreenOnScreen(), nullptr);
}

// Once shown, the ad has to be kept by the SDK itself: the test gives up its last reference, with
// or without destroying the ad first, and the close must still arrive exactly once.
TEST_F(AdSdkTest, AnAdOnScreenStillReportsItsCloseAfterItsHolderLetsGo) {
  struct Case {
    const char* name;
    bool destroy;
  } cases[] = {{"destroyed", true}, {"dropped", false}};
  for (const Case& c : cases) {
    AdSdkConfig cfg;
    cfg.displaySeconds = 1;
    cfg.autoCloseSeconds = 1;
    configure(cfg);
    auto ad = loadedInterstitial();
    int closed = 0;
    ad->onClosed = [&] { ++closed; };
    ad->show();
    tick();
    if (c.destroy) ad->destroy();
    ad.reset();
    seconds(1.1);
    EXPECT_EQ(closed, 1) << c.name;
  }
}

TEST_F(AdSdkTest, BannerShowsOnceLoadedAndFollowsHideShowDestroy) {
  configure({});
  auto v = sdk->createBanner(kUnit, BannerSize::mediumRectangle(), AdPosition::BottomLeft);
  std::vector<ScreenAd> screen;
  v->load(sdk->createRequest());
  sdk->onScreen(screen);
  EXPECT_TRUE(screen.empty());
  seconds(0.6);
  sdk->onScreen(screen);
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(screen[0].size, BannerSize::mediumRectangle());
  EXPECT_EQ(screen[0].position, AdPosition::BottomLeft);
  EXPECT_FALSE(screen[0].creative->empty());
  v->hide();
  // The vector still holds the banner from the previous query, so finding it empty also shows that
  // onScreen replaces the contents and does not add to them.
  sdk->onScreen(screen);
  EXPECT_TRUE(screen.empty());
  // Brings the loaded banner back at once, with no new load and no frame in between.
  v->show();
  EXPECT_TRUE(v->onScreen());
  v->destroy();
  sdk->onScreen(screen);
  EXPECT_TRUE(screen.empty());
}

TEST_F(AdSdkTest, HiddenBannerStaysHiddenWhenItsLoadCompletes) {
  configure({});
  auto v = sdk->createBanner(kUnit, BannerSize::standard(), AdPosition::Top);
  v->load({});
  // Hiding is remembered while the load runs: the banner ends up loaded, but its arrival does not
  // put it on screen.
  v->hide();
  seconds(1);
  EXPECT_TRUE(v->isLoaded());
  EXPECT_FALSE(v->onScreen());
}

TEST_F(AdSdkTest, BannerResultsOfDestroyedOrSupersededLoadsAreDropped) {
  configure({});
  auto v = sdk->createBanner(kUnit, BannerSize::standard(), AdPosition::Top);
  int loadedEvents = 0;
  v->onLoaded = [&] { ++loadedEvents; };
  v->load({});
  seconds(0.2);
  // Asked for before the first result is due, so the first result must be dropped and only one
  // loaded event counted.
  v->load({});  // supersedes the first
  seconds(1);
  EXPECT_EQ(loadedEvents, 1);
  v->load({});
  // Destroying drops the pending result and also clears the loaded state left by the earlier load,
  // so isLoaded is false at the end.
  v->destroy();
  seconds(1);
  EXPECT_EQ(loadedEvents, 1);
  EXPECT_FALSE(v->isLoaded());
}

TEST_F(AdSdkTest, HandlesOutlivingTheirSdkGoQuiet) {
  auto v = sdk->createBanner(kUnit, BannerSize::standard(), AdPosition::Top);
  auto ad = loadedInterstitial();
  // The banner and the interstitial are still held here. Their calls must notice that the SDK has
  // gone and do nothing with it, while destroy still marks the ad as destroyed.
  sdk.reset();
  v->load({});
  v->show();
  ad->show();
  ad->destroy();
  EXPECT_TRUE(ad->isDestroyed());
  EXPECT_FALSE(v->isLoaded());
}

TEST_F(AdSdkTest, ConsentFlows) {
  struct Case {
    const char* name;
    bool required, online;
    std::optional<bool> answer;  // the player's answer, if any
    bool answerEarly;            // given before the form shows
    bool updateError, formShown, formDone, canRequest;
  } cases[] = {
      {"not required", false, true, std::nullopt, false, false, false, true, true},
      {"required, accepted", true, true, true, false, false, true, true, true},
      {"required, refused", true, true, false, false, false, true, true, false},
      {"required, accepted early", true, true, true, true, false, true, true, true},
      {"required, no answer", true, true, std::nullopt, false, false, true, false, false},
      {"offline", false, false, std::nullopt, false, true, false, false, false},
  };
  // One SDK runs all the cases in turn, so consent must not carry over: "refused" expects no
  // permission right after "accepted" had it, and the form left open by "no answer" must be gone
  // in the offline case.
  for (const Case& c : cases) {
    AdSdkConfig cfg;
    cfg.consentRequired = c.required;
    configure(cfg);
    engine().app.setInternetReachable(c.online);
    std::optional<AdError> updateErr, formErr;
    bool updated = false, formDone = false, formShown = false;
    if (c.answer && c.answerEarly) sdk->answerConsent(*c.answer);
    sdk->requestConsentInfoUpdate({}, [&](std::optional<AdError> e) {
      updated = true;
      updateErr = e;
      // A failed update never asks for the form, which is why the offline case expects formDone to
      // stay false.
      if (e) return;
      sdk->loadAndShowConsentFormIfRequired([&](std::optional<AdError> fe) {
        formDone = true;
        formErr = fe;
      });
    });
    for (int i = 0; i < 60; ++i) {
      tick();
      // Latched while polling, so the form counts as shown even if it is up for just some of these
      // 60 frames.
      formShown = formShown || sdk->consentFormOnScreen();
    }
    if (c.answer && !c.answerEarly) sdk->answerConsent(*c.answer);
    seconds(1);
    EXPECT_TRUE(updated) << c.name;
    EXPECT_EQ(updateErr.has_value(), c.updateError) << c.name;
    // An answer given early settles the question before the form can appear. Its row has formShown
    // true, so the mask turns the expected value into false.
    EXPECT_EQ(formShown, c.formShown && !c.answerEarly) << c.name;
    EXPECT_EQ(formDone, c.formDone) << c.name;
    EXPECT_FALSE(formErr) << c.name;
    EXPECT_EQ(sdk->canRequestAds(), c.canRequest) << c.name;
  }
}

TEST_F(AdSdkTest, ConsentFormWithoutAnUpdateFails) {
  std::optional<AdError> err;
  bool done = false;
  // Without an update first, the form step still calls back, with an error, and grants nothing. A
  // caller waiting on it is not left hanging.
  sdk->loadAndShowConsentFormIfRequired([&](std::optional<AdError> e) {
    done = true;
    err = e;
  });
  seconds(1);
  EXPECT_TRUE(done);
  EXPECT_TRUE(err);
  EXPECT_FALSE(sdk->canRequestAds());
}

TEST_F(AdSdkTest, TraceHasOneLinePerRequestAndEvent) {
  AdSdkConfig cfg;
  cfg.displaySeconds = 0.1;
  cfg.autoCloseSeconds = 0.1;
  configure(cfg);
  // A null callback is accepted, and "initialized" is still traced.
  sdk->initialize(nullptr);
  auto v = sdk->createBanner(kUnit, BannerSize::adaptive(500), AdPosition::TopRight);
  v->load({});
  seconds(1);
  v->hide();
  v->destroy();
  auto ad = loadedInterstitial();
  ad->show();
  seconds(0.5);
  ad->destroy();
  sdk->failNextLoad(AdKind::AppOpen);
  // The returned null is ignored, since only the failure's trace line matters here.
  loaded<AppOpenAd>(&AdSdk::loadAppOpen);
  EXPECT_EQ(sdkLines(), (std::vector<std::string>{
                            "init",
                            "load banner adaptive-500 top-right " + kUnit,
                            "initialized",
                            "loaded banner adaptive-500 top-right",
                            "hide banner adaptive-500 top-right",
                            "destroy banner adaptive-500 top-right",
                            "load interstitial " + kUnit,
                            "loaded interstitial",
                            "show interstitial",
                            "impression interstitial",
                            "closed interstitial",
                            "destroy interstitial",
                            "load app-open " + kUnit,
                            "load-failed app-open scripted failure",
                        }));
}

TEST_F(AdSdkTest, RequestExtrasAppearInTheLoadLine) {
  auto v = sdk->createBanner(kUnit, BannerSize::smart(), AdPosition::Bottom);
  AdRequest r;
  r.extras["collapsible"] = "bottom";
  v->load(r);
  // Checked without advancing, because the load line is written during the call. Extras follow the
  // unit as key=value.
  EXPECT_EQ(sdkLines(), std::vector<std::string>{"load banner smart bottom " + kUnit + " collapsible=bottom"});
  EXPECT_EQ(v->lastRequest().extras.at("collapsible"), "bottom");
}

// Origin at the top left, y growing downwards, on a 1280 by 720 screen. A top-right standard
// banner starts at 1280 - 320 = 960, and a centred rectangle at (1280 - 300) / 2 = 490 and (720 -
// 250) / 2 = 235. Adaptive height depends on width: 500 wide is 75 tall, so its top is at 720 - 75
// = 645.
TEST_F(AdSdkTest, BannerPlacementOnScreen) {
  struct Case {
    BannerSize size;
    AdPosition pos;
    ScreenRect expect;
  } cases[] = {
      {BannerSize::standard(), AdPosition::TopLeft, {0, 0, 320, 50}},
      {BannerSize::standard(), AdPosition::TopRight, {960, 0, 320, 50}},
      {BannerSize::mediumRectangle(), AdPosition::BottomLeft, {0, 470, 300, 250}},
      {BannerSize::mediumRectangle(), AdPosition::Center, {490, 235, 300, 250}},
      {BannerSize::adaptive(BannerSize::kFullWidth), AdPosition::Bottom, {0, 630, 1280, 90}},
      {BannerSize::adaptive(500), AdPosition::BottomRight, {780, 645, 500, 75}},
      {BannerSize::smart(), AdPosition::Top, {0, 0, 1280, 50}},
  };
  for (const Case& c : cases) {
    ScreenRect r = bannerRect(c.size, c.pos, 1280, 720);
    EXPECT_EQ(r.x, c.expect.x) << c.size.name() << " " << adPositionName(c.pos);
    EXPECT_EQ(r.y, c.expect.y) << c.size.name() << " " << adPositionName(c.pos);
    EXPECT_EQ(r.w, c.expect.w) << c.size.name() << " " << adPositionName(c.pos);
    EXPECT_EQ(r.h, c.expect.h) << c.size.name() << " " << adPositionName(c.pos);
  }
}

TEST_F(AdSdkTest, ScriptCommandsAndModes) {
  AdSdk& s = adSdk();
  s.configure({});
  struct Case {
    const char* line;
    bool ours;
    bool error;
  } cases[] = {
      {"ad fail interstitial", true, false}, {"ad fail-show app-open", true, false},
      {"consent accept", true, false},       {"consent maybe", true, true},
      {"ad fail bogus", true, true},         {"ad close", true, true},  // nothing on screen
      {"wait 1", false, false},              {"advert close", false, false},
  };
  for (const Case& c : cases) {
    // Cleared for each line so that an error logged by one command is not blamed on the next.
    trace.clear();
    // Without a string for the reason, the result says only whether the line belongs to the ad
    // SDK. A malformed ad command is still claimed, with true, and its error goes to the trace.
    EXPECT_EQ(adSdkCommand(c.line), c.ours) << c.line;
    bool errorLogged = false;
    for (auto& t : trace) errorLogged = errorLogged || t.rfind("error ", 0) == 0;
    EXPECT_EQ(errorLogged, c.error) << c.line;
  }
  // With a string for the reason, the result tells whether the command worked, and the text for a
  // bad one names the accepted form.
  std::string why;
  EXPECT_FALSE(adSdkCommand("ad fail nothing", &why));
  EXPECT_NE(why.find("ad fail KIND"), std::string::npos) << why;
  EXPECT_TRUE(adSdkCommand("consent refuse", &why));
  // "ad fail interstitial" took: the next interstitial load fails.
  std::optional<AdError> err;
  s.loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError> e) { err = e; });
  frames(60);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, AdErrorCode::Scripted);

  // Modes edit the process-wide configuration in place, and "fill" has to undo both of the others:
  // fill rate back to 1 and loadsFail off.
  EXPECT_TRUE(applyAdsMode("empty"));
  EXPECT_EQ(s.config().fillRate, 0);
  EXPECT_TRUE(applyAdsMode("fail"));
  EXPECT_TRUE(s.config().loadsFail);
  EXPECT_TRUE(applyAdsMode("fill"));
  EXPECT_EQ(s.config().fillRate, 1);
  EXPECT_FALSE(s.config().loadsFail);
  EXPECT_FALSE(applyAdsMode("sometimes"));
  EXPECT_TRUE(applyConsentMode("required"));
  EXPECT_TRUE(s.config().consentRequired);
  EXPECT_TRUE(applyConsentMode("given"));
  EXPECT_FALSE(s.config().consentRequired);
  EXPECT_FALSE(applyConsentMode("maybe"));
  s.configure({});
}

TEST_F(AdSdkTest, ProcessResetKeepsTheConfigurationAndDropsPendingWork) {
  AdSdk& s = adSdk();
  AdSdkConfig cfg;
  // Even a load without fill would call back with an error, so silence after the reset means that
  // the pending result itself was dropped.
  cfg.fillRate = 0;
  s.configure(cfg);
  bool called = false;
  s.loadInterstitial(kUnit, {}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) { called = true; });
  engine().resetProcessState();
  frames(60);
  EXPECT_FALSE(called);
  EXPECT_EQ(s.config().fillRate, 0);
  s.configure({});
}

TEST_F(AdSdkTest, IdleTicksDeliverNothing) {
  configure({});
  int calls = 0;
  sdk->initialize([&] { ++calls; });
  seconds(1);
  // The queue must be empty once the result is in. The five further seconds then show that a
  // delivered callback is not repeated.
  EXPECT_EQ(sdk->pendingDeliveries(), 0u);
  seconds(5);
  EXPECT_EQ(calls, 1);
}

}  // namespace
