#include "tests/testing.h"

namespace {
using namespace bw;

class DirectorTest : public EngineTest {};

TEST_F(DirectorTest, NamesIgnoreLetterCaseAndLoadsWaitForTheSafePoint) {
  ASSERT_TRUE(engine().director.loadNow(0));
  EXPECT_EQ(engine().director.activeSceneBuildIndex(), 0);
  EXPECT_EQ(engine().director.buildIndexOf("MainMenu"), engine().director.buildIndexOf("mainmenu"));
  engine().director.loadScene("MainMenu");
  EXPECT_EQ(engine().director.activeSceneName(), "splash") << "the operation that asked goes on in the old scene";
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
  EXPECT_TRUE(traced("scene load MainMenu"));
  EXPECT_TRUE(traced("scene active mainmenu"));
  engine().director.loadScene("nowhere");
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
  EXPECT_TRUE(traced("error no scene named \"nowhere\" in the build list"));
}

TEST_F(DirectorTest, AsyncLoadReportsProgressAndWaitsForActivation) {
  ASSERT_TRUE(engine().director.loadNow(0));
  auto op = engine().director.loadSceneAsync("levelsplay");
  ASSERT_TRUE(op);
  op->allowSceneActivation = false;
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    frames(1);
    seen.push_back(op->progress());
  }
  EXPECT_EQ(seen.front(), 0.05f) << "the first stage shows a little progress only";
  EXPECT_EQ(seen.back(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine().director.activeSceneName(), "splash");
  op->allowSceneActivation = true;
  frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(engine().director.activeSceneName(), "levelsplay");
  EXPECT_FALSE(engine().director.loadSceneAsync("nowhere"));
}

// A build without threads (the browser's) reads and builds the scene when the
// load is asked for; the game sees the same stages in the same frames.
TEST_F(DirectorTest, AsyncLoadWithoutAWorkerThreadShowsTheSameStages) {
  std::vector<std::string> runs[2];
  for (bool thread : {true, false}) {
    engine().director.setWorkerThread(thread);
    ASSERT_TRUE(engine().director.loadNow(0));
    trace.clear();
    auto op = engine().director.loadSceneAsync("levelsplay");
    ASSERT_TRUE(op);
    op->allowSceneActivation = false;
    std::vector<std::string>& seen = runs[thread ? 0 : 1];
    for (int i = 0; i < 5; ++i) {
      frames(1);
      seen.push_back(std::to_string(op->progress()));
    }
    op->allowSceneActivation = true;
    frames(1);
    seen.push_back(op->isDone() ? "done" : "pending");
    for (auto& t : trace)
      if (t.rfind("scene ", 0) == 0) seen.push_back(t);
  }
  engine().director.setWorkerThread(kHaveThreads);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), "done"), runs[1].end());
}

TEST_F(DirectorTest, ClassWideValuesAndClockComeBackOnAFreshProcessState) {
  engine().clock.setTimeScale(0);
  engine().masterVolume = 0;
  ASSERT_TRUE(engine().director.loadNow(0));
  engine().resetProcessState();
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
  EXPECT_EQ(engine().masterVolume, 1.0f);
  EXPECT_TRUE(engine().world.objects().empty());
  EXPECT_EQ(engine().director.activeSceneBuildIndex(), -1);
}

TEST_F(DirectorTest, TimeScaleAndMasterVolumeOutliveSceneLoads) {
  // Scenes without controllers: the game's own set the time scale back to 1.
  ASSERT_TRUE(engine().init(BUSWAY_TEST_DATA "/content"));
  ASSERT_TRUE(engine().director.loadNow(1));
  engine().clock.setTimeScale(0);
  MasterVolume::set(0.25f);
  ASSERT_TRUE(engine().director.loadNow(1));
  EXPECT_EQ(engine().clock.timeScale(), 0.0f);
  EXPECT_EQ(MasterVolume::get(), 0.25f);
  frames(3);
  EXPECT_EQ(engine().clock.deltaTime(), 0.0f);
}

}  // namespace
