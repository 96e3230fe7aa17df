/*
 * Covers the way from level selection to the gameplay load. levelSelection turns stored progress
 * into open route buttons and the stored profile into two panels; choosing a route records the
 * static levelNo, shows the loading panel and hands over to a SceneLoader, which is either found
 * or created. The fixture works with the real scene or with a small hand-built controller that can
 * carry its own loader. The loader is also driven alone to check how it holds back activation.
 */
#include "flow/SceneLoader.h"
#include "flow/levelSelection.h"
#include "tests/flow_testing.h"

namespace {
using namespace bw;

class LevelsTest : public FlowTest {
 protected:
  levelSelection& levels() { return live<levelSelection>(); }
  // Not simply the opposite of locked: a button that is enabled while its lock, child 0, still
  // shows fails both tests, so a half-finished change is caught.
  bool unlocked(int i) {
    SceneObject* b = levels().levelBtn.get(i);
    return b->getComponent<UiButton>()->enabled() && !b->child(0)->activeSelf();
  }
  bool locked(int i) {
    SceneObject* b = levels().levelBtn.get(i);
    return !b->getComponent<UiButton>()->enabled() && b->child(0)->activeSelf();
  }
  // A level-selection controller with n plain level buttons, and a loader of its own when asked.
  levelSelection& bareController(int n, bool ownLoader) {
    adManager();
    std::vector<SceneObject*> buttons;
    for (int i = 0; i < n; ++i) {
      SceneObject& b = makeObject("Level" + std::to_string(i));
      // Starts with button 0 open and the rest locked, the state a fresh store shows in the real
      // scene. The lock has to be the first child, where unlocked and locked look.
      b.addComponent<UiButton>().setEnabled(i == 0);
      SceneObject& lock = makeObject("Lock", &b);
      lock.setActive(i != 0);
      buttons.push_back(&b);
    }
    SceneObject& picture = makeObject("Avatar0");
    SceneObject& picture2 = makeObject("Avatar0b");
    return makeController<levelSelection>("Levels", [&](levelSelection& l) {
      l.levelBtn.items = buttons;
      // One picture per panel is enough while the store has no PlayerImage, as index 0 is used
      // then.
      l.PlayerProfile.items = {&picture};
      l.PlayerProfile2.items = {&picture2};
      if (ownLoader) l.object().addComponent<SceneLoader>();
    });
  }
};

TEST_F(LevelsTest, FreshStoreOpensOnlyTheFirstRouteAndShowsAnEmptyProfile) {
  load(scenes::levelsplay);
  EXPECT_TRUE(unlocked(0));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(locked(i)) << i;
  EXPECT_EQ(levels().PlayerName->text, "");
  EXPECT_EQ(levels().PlayerName2->text, "");
  EXPECT_EQ(levels().coinText->text, "0");
  EXPECT_EQ(levels().coinText2->text, "0");
  EXPECT_TRUE(levels().PlayerProfile.get(0)->activeSelf());
  EXPECT_TRUE(levels().PlayerProfile2.get(0)->activeSelf());
}

TEST_F(LevelsTest, BothPanelsShowTheStoredProfile) {
  store().setString(keys::PlayerName, "Ada");
  store().setInt(keys::PlayerImage, 3);
  store().setInt(keys::TotalCash, 2500);
  load(scenes::levelsplay);
  EXPECT_EQ(levels().PlayerName->text, "Ada");
  EXPECT_EQ(levels().PlayerName2->text, "Ada");
  EXPECT_EQ(levels().coinText->text, "2500");
  EXPECT_EQ(levels().coinText2->text, "2500");
  EXPECT_TRUE(levels().PlayerProfile.get(3)->activeSelf());
  EXPECT_TRUE(levels().PlayerProfile2.get(3)->activeSelf());
}

// Routes open up to the stored progress; nothing else is touched.
TEST_F(LevelsTest, StoredProgressUnlocksRoutes) {
  struct Case {
    int level;
    int lastOpen;
  };
  // Level 2 opens buttons 0 to 2. Levels 5 and 40 exceed the last index, 4, and open all five; -3
  // opens nothing beyond button 0, which stays open.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{5, 4}, Case{40, 4}, Case{-3, 0}}) {
    relaunch();
    store().openInMemory();
    store().setInt(keys::Level, c.level);
    load(scenes::levelsplay);
    SCOPED_TRACE(c.level);
    for (int i = 0; i < 5; ++i) {
      if (i <= c.lastOpen) EXPECT_TRUE(unlocked(i)) << i;
      else EXPECT_TRUE(locked(i)) << i;
    }
  }
}

TEST_F(LevelsTest, ProgressPastTheLastButtonStillFindsTheOwnLoader) {
  store().setInt(keys::Level, 5);
  // Five buttons have indices 0 to 4, so progress 5 points one past the end. The loader on the
  // controller's own object must still be used afterwards, hence no SceneLoaderObject.
  levelSelection& l = bareController(5, true);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(l.levelBtn.get(i)->getComponent<UiButton>()->enabled()) << i;
  for (auto& t : trace) EXPECT_NE(t.rfind("error", 0), 0u) << t;  // no index past the buttons
  l.selectLevel(2);
  EXPECT_EQ(framesUntil("scene load-async gameplay", 120), 60);
  EXPECT_EQ(engine().world.find("/SceneLoaderObject"), nullptr);
}

TEST_F(LevelsTest, ChoosingARouteLoadsTheLevelOneSecondLater) {
  load(scenes::levelsplay);
  EXPECT_FALSE(active("/Canvas/LoadingPanel"));
  levels().selectLevel(3);
  EXPECT_EQ(levelSelection::levelNo, 3);
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
  EXPECT_EQ(framesUntil("scene load-async gameplay", 120), 60);
  EXPECT_EQ(levelSelection::levelNo, 3);
}

TEST_F(LevelsTest, TheRouteButtonsCallSelectLevelWithTheirOwnNumber) {
  store().setInt(keys::Level, 4);
  load(scenes::levelsplay);
  // Leaves the two panels as the mode control does, so that the route button is in view; progress
  // 4 is what enables it.
  obj("/Canvas/ModePanel")->setActive(false);
  obj("/Canvas/LevelsPanel")->setActive(true);
  ASSERT_TRUE(click("/Canvas/LevelsPanel/Routes/Level4"));
  EXPECT_EQ(levelSelection::levelNo, 4);
}

TEST_F(LevelsTest, ASceneWithoutALoaderGetsExactlyOne) {
  load(scenes::levelsplay);
  levels().selectLevel(1);
  SceneObject* made = engine().world.find("/SceneLoaderObject");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->getComponent<SceneLoader>(), nullptr);
  levels().selectLevel(2);  // a second press before the load
  // The object made by the first press has to be found again by the second, or each press would
  // add another loader.
  size_t loaders = 0;
  for (auto& o : engine().world.objects())
    if (o->name() == "SceneLoaderObject") ++loaders;
  EXPECT_EQ(loaders, 1u);
}

TEST_F(LevelsTest, ASceneWithItsOwnLoaderGetsNone) {
  levelSelection& l = bareController(5, true);
  l.selectLevel(0);
  EXPECT_EQ(engine().world.find("/SceneLoaderObject"), nullptr);
}

// Activation waits for a tenth of the load; the loaded scene then takes over.
// (Any scene of the build list serves; the menu is the lightest.)
TEST_F(LevelsTest, ActivationIsHeldUntilATenthOfTheLoad) {
  load(scenes::levelsplay);
  SceneLoader& loader = engine().world.create("Loader").addComponent<SceneLoader>();
  loader.LoadSceneAsync(scenes::mainmenu);
  const AsyncOperation* op = loader.currentLoad();
  ASSERT_NE(op, nullptr);
  EXPECT_FALSE(op->allowSceneActivation);
  frames(1);
  ASSERT_FLOAT_EQ(op->progress(), 0.05f);  // the first reported progress
  frames(1);                               // the loader sees 0.05
  EXPECT_FALSE(op->allowSceneActivation);
  ASSERT_EQ(engine().director.activeSceneName(), "levelsplay");
  // Progress moves on after the loader has looked at it: a tenth is reached here, but the loader
  // acts on it one frame later.
  ASSERT_GE(op->progress(), 0.1f);
  frames(1);  // the loader sees a tenth or more, and the scene switches in the same frame
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
}

TEST_F(LevelsTest, AnUnknownSceneEndsTheLoadAndKeepsTheScene) {
  load(scenes::levelsplay);
  SceneLoader& loader = engine().world.create("Loader").addComponent<SceneLoader>();
  // Shown by hand because the loader is driven without the controller. A failed start leaves the
  // panel up and no sequence running, and the scene stays.
  show(obj("/Canvas/LoadingPanel"));
  loader.LoadSceneAsync("nowhere");
  EXPECT_EQ(loader.currentLoad(), nullptr);
  EXPECT_EQ(engine().sequences.runningFor(&loader), 0u);
  frames(30);
  EXPECT_EQ(engine().director.activeSceneName(), "levelsplay");
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
}

TEST_F(LevelsTest, TheModeControlShowsTheLoadingPanelForTwoSecondsWithAnInterstitialAtOne) {
  load(scenes::levelsplay);
  ASSERT_TRUE(click("/Canvas/ModePanel/CityCard/OffRoad"));
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
  EXPECT_TRUE(active("/Canvas/LevelsPanel"));
  EXPECT_FALSE(active("/Canvas/ModePanel"));
  EXPECT_EQ(framesUntil("ads showAdmobInterstitial", 200), 60);
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
  // 60 frames to the interstitial plus 59 here make 119; the panel goes down on frame 120, which
  // is two seconds at 60 frames a second.
  frames(59);
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
  frames(1);
  EXPECT_FALSE(active("/Canvas/LoadingPanel"));
  EXPECT_EQ(engine().director.activeSceneName(), "levelsplay");
}

TEST_F(LevelsTest, BackAndPromotion) {
  load(scenes::levelsplay);
  levels().Ad();
  EXPECT_TRUE(traced("link " + levels().levelsPromoLink));
  levels().GoToMainMenu();
  // There is no loading pause on this way: the menu is active after one frame.
  EXPECT_EQ(framesUntil("scene active mainmenu", 5), 1);
}

TEST_F(LevelsTest, TimeScaleIsBackToOneOnCreation) {
  engine().clock.setTimeScale(0);
  load(scenes::levelsplay);
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
}

}  // namespace
