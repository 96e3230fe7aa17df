/*
 * Tests the analytics SDK's asynchronous dependency check and its append-only event log. The
 * fixture gives a test an SDK object of its own, writing to a temporary folder; there a check and
 * its continuations run on a worker thread, and waitIdle() is what makes their results ready to
 * assert. The last two tests use the process-wide analyticsSdk() instead, which the engine's
 * frames drive once settling is switched on: results are then held back and handed over at a frame
 * boundary. Settings made on that shared object outlast a test, so those tests put the settling
 * and the check time back at their end.
 */
#include "packages/sdk/analytics.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "tests/testing.h"

namespace {
using namespace bw;

class AnalyticsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Process id and test name together keep test runs going on at the same time out of each
    // other's files; remove_all then clears what an aborted run with the same id may have left.
    dir = std::filesystem::temp_directory_path() /
          ("busway-analytics-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    sdk = std::make_unique<AnalyticsSdk>();
    // Neither the folder nor its "data" subfolder exists yet, so the tests that read events back
    // also rely on the SDK creating the parents of its file.
    sdk->setEventsFile((dir / "data" / "events.log").string());
  }
  void TearDown() override {
    // The SDK is destroyed before the folder it writes to is removed.
    sdk.reset();
    std::filesystem::remove_all(dir);
    EngineTest::TearDown();
  }
  std::vector<std::string> lines() const {
    // A file that was never written fails to open and gives an empty list, which the callers' size
    // checks catch.
    std::ifstream in(sdk->eventsFile());
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::filesystem::path dir;
  std::unique_ptr<AnalyticsSdk> sdk;
};

TEST_F(AnalyticsTest, CheckCompletesOnAWorkerWithTheConfiguredStatus) {
  const DependencyStatus statuses[] = {DependencyStatus::Available, DependencyStatus::UnavailableMissing,
                                       DependencyStatus::UnavailableUpdaterequired, DependencyStatus::UnavailableOther};
  for (DependencyStatus s : statuses) {
    sdk->setDependencyStatus(s);
    sdk->setCheckSeconds(0.02);
    // Atomics, because the continuation writes them on another thread; -1 matches no status, so a
    // continuation that never ran cannot pass as a result.
    std::atomic<bool> ran{false}, onWorker{false};
    std::atomic<int> seen{-1};
    const auto caller = std::this_thread::get_id();
    DependencyTask task = sdk->checkAndFixDependenciesAsync();
    task.continueWith([&](const DependencyTask& t) {
      seen = static_cast<int>(t.result());
      onWorker = std::this_thread::get_id() != caller;
      ran = true;
    });
    // Must cover the continuation as well as the check: the lambda holds references to this
    // iteration's locals.
    sdk->waitIdle();
    EXPECT_TRUE(ran) << dependencyStatusName(s);
    EXPECT_TRUE(onWorker) << dependencyStatusName(s);
    EXPECT_EQ(seen, static_cast<int>(s)) << dependencyStatusName(s);
    EXPECT_TRUE(task.isCompleted());
  }
}

TEST_F(AnalyticsTest, CheckReturnsBeforeItCompletes) {
  // Long enough that the first expectation is reached while the check is still running.
  sdk->setCheckSeconds(0.2);
  DependencyTask task = sdk->checkAndFixDependenciesAsync();
  EXPECT_FALSE(task.isCompleted());
  sdk->waitIdle();
  EXPECT_TRUE(task.isCompleted());
}

TEST_F(AnalyticsTest, ContinuationAttachedAfterCompletionStillRunsOnAWorker) {
  DependencyTask task = sdk->checkAndFixDependenciesAsync();
  sdk->waitIdle();
  ASSERT_TRUE(task.isCompleted());
  std::atomic<bool> onWorker{false}, ran{false};
  const auto caller = std::this_thread::get_id();
  task.continueWith([&](const DependencyTask&) {
    onWorker = std::this_thread::get_id() != caller;
    ran = true;
  });
  // The first wait finished the check only; the late continuation is new work and needs a wait of
  // its own.
  sdk->waitIdle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(onWorker);
}

TEST_F(AnalyticsTest, StatusNamesRoundTrip) {
  // Relies on the statuses being numbered without gaps from 0 with UnavailableOther last; one
  // added after it would not be covered here.
  for (int i = 0; i <= static_cast<int>(DependencyStatus::UnavailableOther); ++i) {
    auto s = static_cast<DependencyStatus>(i);
    EXPECT_EQ(dependencyStatusFromName(dependencyStatusName(s)), s);
  }
  EXPECT_EQ(dependencyStatusName(DependencyStatus::Available), "Available");
  // Looking up a status is case-sensitive, and an unknown name gives an empty result.
  EXPECT_FALSE(dependencyStatusFromName("available"));
}

TEST_F(AnalyticsTest, EventsAppendToTheFileInOrder) {
  sdk->logEvent("Game_Started");
  sdk->logEvent("Level_Done");
  // A second SDK on the same file appends, it does not start afresh.
  AnalyticsSdk again;
  again.setEventsFile(sdk->eventsFile());
  again.logEvent("Game_Started");
  auto l = lines();
  ASSERT_EQ(l.size(), 3u);
  const char* names[] = {" Game_Started", " Level_Done", " Game_Started"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(l[i].ends_with(names[i])) << l[i];
    // The stamp takes 20 characters and the space belongs to the name here, so the first line is
    // 20 + 13 = 33 long.
    EXPECT_EQ(l[i].size(), 20 + std::string_view(names[i]).size()) << "time stamp, then the name: " << l[i];
  }
  // The count belongs to the SDK object, not to the file: the third line was written by the other
  // one.
  EXPECT_EQ(sdk->eventsRecorded(), 2u);
  EXPECT_TRUE(traced("sdk analytics event Game_Started"));
}

TEST_F(AnalyticsTest, EventsFromManyThreadsAreWholeLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this] {
      // 8 threads of 50 events make 400 lines; writes that ran into each other would change the
      // count or spoil a line's end.
      for (int i = 0; i < 50; ++i) sdk->logEvent("Tick_Event");
    });
  for (auto& t : threads) t.join();
  auto l = lines();
  ASSERT_EQ(l.size(), 400u);
  for (auto& line : l) ASSERT_TRUE(line.ends_with(" Tick_Event")) << line;
  EXPECT_EQ(sdk->eventsRecorded(), 400u);
}

TEST_F(AnalyticsTest, UnwritableEventsFileLogsAnErrorAndRecordsNothing) {
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, leaving a plain file where the events
  // path needs a folder.
  std::ofstream(dir / "blocker") << "a file, not a directory";
  sdk->setEventsFile((dir / "blocker" / "events.log").string());
  sdk->logEvent("Game_Started");
  EXPECT_EQ(sdk->eventsRecorded(), 0u);
  bool error = false;
  for (auto& t : trace) error = error || t.rfind("error analytics: cannot append", 0) == 0;
  EXPECT_TRUE(error);
}

TEST_F(AnalyticsTest, SettlingEachFrameLandsWorkerLinesInAFixedFrame) {
  AnalyticsSdk& process = analyticsSdk();
  process.setSettleEachFrame(true);
  process.setCheckSeconds(0.05);
  process.setEventsFile((dir / "process.log").string());
  process.checkAndFixDependenciesAsync().continueWith([](const DependencyTask&) { logInfo("check done"); });
  frames(1);  // the ticker waits for the worker; its lines are queued
  EXPECT_FALSE(traced("log check done"));
  frames(1);  // and written at the next frame boundary
  EXPECT_TRUE(traced("log check done"));
  process.setSettleEachFrame(false);
  process.setCheckSeconds(0);
}

// Whether the stand-in's work is instant or slow, and whether anyone waits for
// it, its lines land two frames after the call: no thread decides the frame.
TEST_F(AnalyticsTest, FrameModeDeliversAtAFixedFrameHoweverLongTheWorkTakes) {
  AnalyticsSdk& process = analyticsSdk();
  process.setSettleEachFrame(true);
  process.setEventsFile((dir / "process.log").string());
  struct Case { double seconds; bool waitFirst; } cases[] = {{0, true}, {0, false}, {0.03, false}};
  for (const Case& c : cases) {
    process.setCheckSeconds(c.seconds);
    // Runs a frame under the new setting before the trace is cleared and the start frame taken, so
    // nothing from the case before counts.
    frames(1);
    trace.clear();
    const auto start = engine().clock.frame();
    const auto caller = std::this_thread::get_id();
    // A plain bool will do: in this mode the continuation runs on the thread that calls frames(),
    // which is what is checked.
    bool onMain = false;
    DependencyTask task = process.checkAndFixDependenciesAsync();
    task.continueWith([&](const DependencyTask&) {
      onMain = std::this_thread::get_id() == caller;
      logInfo("check done at " + std::to_string(engine().clock.frame() - start));
    });
    // Even with the work already finished here, the task must not count as completed until the
    // second frame.
    if (c.waitFirst) process.waitIdle();
    frames(1);
    EXPECT_FALSE(task.isCompleted()) << c.seconds;
    frames(1);
    EXPECT_TRUE(task.isCompleted()) << c.seconds;
    EXPECT_TRUE(traced("log check done at 2")) << c.seconds;
    EXPECT_TRUE(onMain) << c.seconds;
  }
  process.setSettleEachFrame(false);
  process.setCheckSeconds(0);
}

}  // namespace
