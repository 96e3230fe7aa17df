/*
 * Checks what the launch scene's components do when they wake: consent leading to the ad manager's
 * start, analytics recording the start, and the graphics level picked from device memory. Each
 * test builds scene objects, attaches the component, lets it run and reads the outcome from the
 * trace, an events file or the engine's settings. The consent and memory tables reset the process
 * state before each case so that nothing started earlier counts. The SDK objects are process-wide,
 * so tests put back the settings they change there.
 */
#include <filesystem>
#include <fstream>

#include "ads/AdsManager.h"
#include "ads/FireBaseCustomScript.h"
#include "ads/RAMChecker.h"
#include "ads/UmpManager.h"
#include "tests/testing.h"

namespace {
using namespace bw;

class StartupTest : public EngineTest {
 protected:
  // The ad SDK's configuration survives a process reset, so a case such as required consent would
  // otherwise leak into the next test.
  void TearDown() override {
    adSdk().configure({});
    EngineTest::TearDown();
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& t : trace) n += t.rfind(prefix, 0) == 0;
    return n;
  }
  // Returns the trace's length when no line matches, so a missing line sorts after every real one.
  size_t indexOf(const std::string& prefix) const {
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].rfind(prefix, 0) == 0) return i;
    return trace.size();
  }
};

TEST_F(StartupTest, ConsentDecidesWhetherTheManagerStarts) {
  struct Case {
    const char* name;
    bool required, online, withManager;
    const char* answer;  // script answer to the form, or null
    bool started;
    const char* errorLine;  // prefix of an expected error line, or null
  } cases[] = {
      {"not required", false, true, true, nullptr, true, nullptr},
      {"accepted", true, true, true, "consent accept", true, nullptr},
      {"refused", true, true, true, "consent refuse", false, nullptr},
      {"never answered", true, true, true, nullptr, false, nullptr},
      {"offline", false, false, true, nullptr, false, "error consent information update failed: "},
      {"no manager", false, true, false, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    // The reset comes first and the case's consent and network settings follow, all before the
    // components are created and can act on them.
    engine().resetProcessState();
    AdSdkConfig cfg;
    cfg.consentRequired = c.required;
    adSdk().configure(cfg);
    engine().app.setInternetReachable(c.online);
    trace.clear();
    if (c.withManager) engine().world.create("Ads").addComponent<AdsManager>();
    engine().world.create("Consent").addComponent<UmpManager>();
    seconds(0.2);
    EXPECT_EQ(count("sdk consent update"), 0) << c.name << ": waits 0.25 s first";
    seconds(1);
    // By now 1.2 s have passed, time enough for the initial wait and for the form to come up, so
    // the answer meets an open form.
    if (c.answer) adSdkCommand(c.answer);
    seconds(1);
    // Compares whole lines, because the prefix count would also take in the "sdk initialized" line
    // that follows a start.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "sdk init"), c.started ? 1 : 0) << c.name;
    if (c.errorLine) {
      EXPECT_EQ(count(c.errorLine), 1) << c.name;
    } else {
      EXPECT_EQ(count("error "), 0) << c.name;
    }
  }
}

TEST_F(StartupTest, ConsentCarriesOnAfterItsSceneHasGone) {
  AdSdkConfig cfg;
  cfg.consentRequired = true;
  adSdk().configure(cfg);
  engine().world.create("Ads").addComponent<AdsManager>();
  SceneObject& consent = engine().world.create("Consent");
  consent.addComponent<UmpManager>();
  seconds(1);
  ASSERT_TRUE(adSdk().consentFormOnScreen());
  // Takes the component away while the form is still open. The answer then arrives with its object
  // gone and must still start the manager, which lives on another object.
  consent.destroy();
  frames(1);
  adSdk().answerConsent(true);
  seconds(0.5);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "sdk init"), 1);
}

TEST_F(StartupTest, ConsentOnTheManagersObjectRunsOncePerProcess) {
  // A later copy of the manager's object (the launch scene loaded again) takes
  // its consent step down with it.
  for (int copy = 0; copy < 2; ++copy) {
    SceneObject& o = engine().world.create("AdsManager");
    // Hidden while both components are attached, so neither wakes before the other is in place.
    o.setActive(false);
    o.addComponent<AdsManager>();
    o.addComponent<UmpManager>();
    o.setActive(true);
    seconds(1);
  }
  EXPECT_EQ(count("sdk consent update "), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "sdk init"), 1);
}

TEST_F(StartupTest, AnalyticsRecordsTheStartOnlyWhenAvailable) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("busway-startup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  struct Case {
    DependencyStatus status;
    bool recorded;
    const char* line;
  } cases[] = {
      {DependencyStatus::Available, true, "log Dependicies Found"},
      {DependencyStatus::UnavailableMissing, false,
       "error Could not resolve all analytics dependencies: UnavailableMissing"},
      {DependencyStatus::UnavailableUpdating, false,
       "error Could not resolve all analytics dependencies: UnavailableUpdating"},
  };
  AnalyticsSdk& sdk = analyticsSdk();
  for (const Case& c : cases) {
    // One file per status, so a start recorded by the first case cannot be read back as the result
    // of a later one.
    const std::string file = (dir / (std::string(dependencyStatusName(c.status)) + ".log")).string();
    sdk.setEventsFile(file);
    sdk.setDependencyStatus(c.status);
    trace.clear();
    engine().world.create("Analytics").addComponent<FireBaseCustomScript>();
    // The order matters: the worker has to finish before the frame runs, or its lines would miss
    // that frame's boundary and the trace check below.
    sdk.waitIdle();
    frames(1);  // worker lines are written at the frame boundary
    EXPECT_TRUE(traced(c.line)) << dependencyStatusName(c.status);
    std::ifstream in(file);
    std::string line;
    // False for a missing file as well as for an empty one, and both count as nothing recorded.
    const bool got = static_cast<bool>(std::getline(in, line));
    EXPECT_EQ(got, c.recorded) << dependencyStatusName(c.status);
    if (got) {
      EXPECT_TRUE(line.ends_with(" Game_Started")) << line;
    }
  }
  sdk.setDependencyStatus(DependencyStatus::Available);
  sdk.setEventsFile(defaultDataDir() + "/events.log");
  std::filesystem::remove_all(dir);
}

// The cases sit on both sides of each limit. A limit belongs to the higher level: 8192 MB gives
// level 4, while 8191 MB gives level 3 with a far clip of 280.
TEST_F(StartupTest, DeviceTierFollowsMemory) {
  struct Case {
    int memory;
    int level;
    float farClip;
  } cases[] = {{8192, 4, 350}, {8191, 3, 280}, {6144, 3, 280}, {6143, 2, 220}, {4096, 2, 220},
               {4095, 1, 150}, {2048, 1, 150}, {2047, 0, 130}, {512, 0, 130}};
  for (const Case& c : cases) {
    engine().resetProcessState();
    engine().app.setDeviceMemoryMB(c.memory);
    trace.clear();
    SceneObject& camObj = engine().world.create("Camera");
    bw::Camera& cam = camObj.addComponent<bw::Camera>();
    // Matches none of the expected distances, so a case passes only if the component wrote the
    // value itself.
    cam.farClipPlane = 1000;
    SceneObject& o = engine().world.create("Tier");
    // For the 6143 and 4096 MB cases the level is already the expected one, so it takes the far
    // clip and expensiveApplied checks to show that the component acted.
    engine().quality.setQualityLevel(2, false);
    // Fields are set before creation, as a scene does: attach to a hidden object.
    o.setActive(false);
    RAMChecker& r = o.addComponent<RAMChecker>();
    r.Camera = &cam;
    o.setActive(true);
    EXPECT_EQ(engine().quality.current(), c.level) << c.memory;
    EXPECT_TRUE(engine().quality.expensiveApplied()) << c.memory;
    EXPECT_EQ(cam.farClipPlane, c.farClip) << c.memory;
    EXPECT_TRUE(traced("log Total RAM: " + std::to_string(c.memory) + " MB")) << c.memory;
  }
}

TEST_F(StartupTest, DeviceTierWithoutACameraStillSetsQuality) {
  engine().app.setDeviceMemoryMB(8192);
  engine().world.create("Tier").addComponent<RAMChecker>();
  EXPECT_EQ(engine().quality.current(), 4);
  EXPECT_EQ(count("error RAMChecker"), 1);
  // If the memory line were missing, its index would be the trace's length and this would fail.
  // The count above makes sure that the error line exists.
  EXPECT_LT(indexOf("log Total RAM: 8192 MB"), indexOf("error RAMChecker"));
}

}  // namespace
