/*
 * Tests how the director loads scenes: at once with loadNow(), at the next frame with loadScene(),
 * or in stages over several frames with loadSceneAsync(). They work on the one shared engine(),
 * advance it with frames() and read the outcome from the active scene, the operation's progress
 * and the trace. Further tests check what a load keeps and what a process reset clears, and that a
 * repeated load notices edited files. Because the engine is shared, a test that changes the worker
 * setting or the content folder sets it back at its end.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/services/render.h"
#include "tests/testing.h"

namespace {
using namespace bw;

class DirectorTest : public EngineTest {};

TEST_F(DirectorTest, NamesIgnoreLetterCaseAndLoadsWaitForTheSafePoint) {
  // Build index 0 is the splash scene, which the checks below find still active until a frame has
  // run.
  ASSERT_TRUE(engine().director.loadNow(0));
  EXPECT_EQ(engine().director.activeSceneBuildIndex(), 0);
  EXPECT_EQ(engine().director.buildIndexOf("MainMenu"), engine().director.buildIndexOf("mainmenu"));
  engine().director.loadScene("MainMenu");
  EXPECT_EQ(engine().director.activeSceneName(), "splash") << "the operation that asked goes on in the old scene";
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
  // The load line repeats the name as it was asked for, the active line gives the scene's own
  // spelling.
  EXPECT_TRUE(traced("scene load MainMenu"));
  EXPECT_TRUE(traced("scene active mainmenu"));
  // An unknown name is not fatal: the current scene stays active and the trace gets an error.
  engine().director.loadScene("nowhere");
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
  EXPECT_TRUE(traced("error no scene named \"nowhere\" in the build list"));
}

TEST_F(DirectorTest, AsyncLoadReportsProgressAndWaitsForActivation) {
  ASSERT_TRUE(engine().director.loadNow(0));
  auto op = engine().director.loadSceneAsync("levelsplay");
  ASSERT_TRUE(op);
  // Cleared before the first frame runs, so the load stops at 0.9 and the old scene stays active
  // however many frames pass.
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
  // An unknown name gives no operation at all, so callers have to test the result before using it.
  EXPECT_FALSE(engine().director.loadSceneAsync("nowhere"));
}

// A build without threads (the browser's) reads and builds the scene when the
// load is asked for; the game sees the same stages in the same frames.
TEST_F(DirectorTest, AsyncLoadWithoutAWorkerThreadShowsTheSameStages) {
  std::vector<std::string> runs[2];
  for (bool thread : {true, false}) {
    engine().director.setWorkerThread(thread);
    ASSERT_TRUE(engine().director.loadNow(0));
    // Without this the second run would also collect the first run's scene lines and the two lists
    // would differ.
    trace.clear();
    auto op = engine().director.loadSceneAsync("levelsplay");
    ASSERT_TRUE(op);
    op->allowSceneActivation = false;
    std::vector<std::string>& seen = runs[thread ? 0 : 1];
    for (int i = 0; i < 5; ++i) {
      frames(1);
      // Progress is kept as text so that numbers, the final state and trace lines fit in one list,
      // compared entry by entry.
      seen.push_back(std::to_string(op->progress()));
    }
    op->allowSceneActivation = true;
    frames(1);
    seen.push_back(op->isDone() ? "done" : "pending");
    for (auto& t : trace)
      if (t.rfind("scene ", 0) == 0) seen.push_back(t);
  }
  // Back to what the platform supports, as the setting stays with the shared engine.
  engine().director.setWorkerThread(kHaveThreads);
  EXPECT_EQ(runs[0], runs[1]);
  // Two runs that both ended as "pending" would also be equal, so one of them must be seen to
  // finish.
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), "done"), runs[1].end());
}

TEST_F(DirectorTest, ClassWideValuesAndClockComeBackOnAFreshProcessState) {
  // Both values are moved off their default of 1 and a scene is loaded, so that the reset has
  // something to undo.
  engine().clock.setTimeScale(0);
  engine().masterVolume = 0;
  ASSERT_TRUE(engine().director.loadNow(0));
  engine().resetProcessState();
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
  EXPECT_EQ(engine().masterVolume, 1.0f);
  EXPECT_TRUE(engine().world.objects().empty());
  // -1 stands for no active scene.
  EXPECT_EQ(engine().director.activeSceneBuildIndex(), -1);
}

TEST_F(DirectorTest, TimeScaleAndMasterVolumeOutliveSceneLoads) {
  // Scenes without controllers: the game's own set the time scale back to 1.
  ASSERT_TRUE(engine().init(BUSWAY_TEST_DATA "/content"));
  ASSERT_TRUE(engine().director.loadNow(1));
  engine().clock.setTimeScale(0);
  MasterVolume::set(0.25f);
  // Loading the active scene again is a real load, and neither value may fall back to 1.
  ASSERT_TRUE(engine().director.loadNow(1));
  EXPECT_EQ(engine().clock.timeScale(), 0.0f);
  EXPECT_EQ(MasterVolume::get(), 0.25f);
  frames(3);
  // With a time scale of 0 the frames still run, but game time does not advance.
  EXPECT_EQ(engine().clock.deltaTime(), 0.0f);
}

// A scene loaded again is built from what it was built from last time only
// while its file, each template it uses and the asset tables are unchanged.
TEST_F(DirectorTest, ASceneLoadedAgainFollowsEditsToItsFileItsTemplatesAndTheAssets) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("busway-director-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "prefabs");
  // The temporary stream is closed when the statement ends, so the whole text is on disk before
  // the next load reads it.
  auto write = [&](const std::string& rel, const std::string& text) { std::ofstream(dir / rel, std::ios::trunc) << text; };
  write("assets.json", R"({"materials": {"paint": {"color": [1, 0, 0]}}})");
  write("scenes.json", R"({"scenes": ["s"]})");
  write("scenes/s.json", R"({"objects": [{"prefab": "p", "name": "A"}]})");
  write("prefabs/p.json", R"({"object": {"name": "P", "components": [{"type": "RenderComponent", "materials": ["paint"]}],
                               "children": [{"name": "Inner"}]}})");
  ASSERT_TRUE(engine().init(dir.string()));
  // Gives null if the object or its renderer is missing, so a scene built wrongly fails a check
  // instead of crashing the test.
  auto paintOfA = [] {
    SceneObject* a = engine().world.find("/A");
    auto* r = a ? a->getComponent<RenderComponent>() : nullptr;
    return r ? r->sharedMaterial() : nullptr;
  };
  ASSERT_TRUE(engine().director.loadNow(0));
  EXPECT_NE(engine().world.find("/A/Inner"), nullptr);
  // Nothing has changed since the last load, so this one may reuse what was read before and must
  // still build the same tree.
  ASSERT_TRUE(engine().director.loadNow(0));
  EXPECT_NE(engine().world.find("/A/Inner"), nullptr);

  // Only the template changes, not the scene file that names it: a check of the scene file alone
  // would bring Inner back.
  write("prefabs/p.json", R"({"object": {"name": "P", "children": [{"name": "Changed"}]}})");
  ASSERT_TRUE(engine().director.loadNow(0));
  EXPECT_EQ(engine().world.find("/A/Inner"), nullptr);
  EXPECT_NE(engine().world.find("/A/Changed"), nullptr);

  write("scenes/s.json", R"({"objects": [{"prefab": "p", "name": "B"}]})");
  // Now only the scene file differs, and the staged load has to notice it just as loadNow() does.
  // Activation is left allowed, so the loop ends by itself.
  auto op = engine().director.loadSceneAsync("s");
  ASSERT_TRUE(op);
  while (!op->isDone()) frames(1);
  EXPECT_EQ(engine().world.find("/A"), nullptr);
  EXPECT_NE(engine().world.find("/B/Changed"), nullptr);

  // The same files, read again into new tables: the scene takes the new tables' assets.
  write("scenes/s.json", R"({"objects": [{"prefab": "p", "name": "A"}]})");
  // Brings back the renderer that the earlier edit of the template dropped, since paintOfA() needs
  // it.
  write("prefabs/p.json", R"({"object": {"name": "P", "components": [{"type": "RenderComponent", "materials": ["paint"]}]}})");
  ASSERT_TRUE(engine().director.loadNow(0));
  ASSERT_NE(paintOfA(), nullptr);
  ASSERT_TRUE(engine().init(dir.string()));
  ASSERT_TRUE(engine().director.loadNow(0));
  // Compares addresses, not colours: a scene reused with the earlier tables' material would look
  // the same but point at the wrong object.
  EXPECT_EQ(paintOfA(), engine().assets.get<Material>("material", "paint"));
  // The scene's objects go before the tables their material comes from are replaced, and the
  // engine returns to the real content before the folder is deleted.
  engine().world.markSceneForDestroy();
  engine().world.destroyPending();
  ASSERT_TRUE(engine().init(BUSWAY_CONTENT_DIR));
  fs::remove_all(dir);
}

}  // namespace
