/*
 * Checks what the main menu shows on creation, what its buttons write and what carries over to the
 * next scene. Creation reads profile, coins and control scheme from the store, so stored values
 * are set before the scene loads. The volumes and PlayerControlsIndex are static, and the volumes
 * outlive a scene change but start afresh after relaunch. Operations are called directly where the
 * controller alone matters and clicked through the scene where its bindings matter.
 */
#include "flow/levelSelection.h"
#include "flow/mainmenu.h"
#include "tests/flow_testing.h"

namespace {
using namespace bw;

class MenuTest : public FlowTest {
 protected:
  mainmenu& menu() { return live<mainmenu>(); }
  bool markShown(int scheme) { return menu().ActiveControls.get(scheme)->activeSelf(); }
};

TEST_F(MenuTest, FreshStoreShowsAnEmptyProfileAndStoresTouchButtonsWithoutSaving) {
  load(scenes::mainmenu);
  EXPECT_EQ(menu().PlayerName->text, "");
  EXPECT_TRUE(menu().PlayerProfile.get(0)->activeSelf());
  EXPECT_EQ(menu().coinText->text, "0");
  EXPECT_EQ(store().getInt(keys::PlayerControl), 1);
  EXPECT_TRUE(store().hasKey(keys::PlayerControl));
  EXPECT_TRUE(markShown(1));
  EXPECT_FALSE(markShown(0));
  EXPECT_FALSE(markShown(2));
  // The default scheme 1 is written during creation but left pending, so loading the menu causes
  // no save.
  EXPECT_GT(store().pendingWrites(), 0u);
  EXPECT_FALSE(traced("store save"));
}

TEST_F(MenuTest, StoredProfileAndCoinsAreShown) {
  store().setString(keys::PlayerName, "Ada");
  store().setInt(keys::PlayerImage, 4);
  store().setInt(keys::TotalCash, 12345);
  load(scenes::mainmenu);
  EXPECT_EQ(menu().PlayerName->text, "Ada");
  EXPECT_TRUE(menu().PlayerProfile.get(4)->activeSelf());
  EXPECT_FALSE(menu().PlayerProfile.get(0)->activeSelf());
  EXPECT_EQ(menu().coinText->text, "12345");
}

// The stored scheme's mark, or touch buttons when the scheme has none.
TEST_F(MenuTest, StoredControlSchemeMarks) {
  struct Case {
    int stored;  // -100: key missing
    int mark, written, index;
  };
  // An unknown scheme such as 7 is corrected in the mark and in the store, both becoming 1, while
  // the static index keeps the 7 that was read. The absent key needs its own marker, -100, since
  // -1 is a stored value under test.
  const Case cases[] = {
      {-100, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {7, 1, 1, 7}, {-1, 1, 1, -1}, {3, 1, 1, 3},
  };
  for (const Case& c : cases) {
    relaunch();
    store().openInMemory();
    if (c.stored != -100) store().setInt(keys::PlayerControl, c.stored);
    load(scenes::mainmenu);
    SCOPED_TRACE(c.stored);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(markShown(m), m == c.mark) << m;
    EXPECT_EQ(store().getInt(keys::PlayerControl), c.written);
    EXPECT_EQ(mainmenu::PlayerControlsIndex, c.index);
  }
}

TEST_F(MenuTest, AnEmptyMarkFallsBackToTouchButtons) {
  adManager();
  store().setInt(keys::PlayerControl, 2);
  SceneObject& wheel = makeObject("WheelMark");
  SceneObject& touch = makeObject("TouchMark");
  wheel.setActive(false);
  touch.setActive(false);
  // Scheme 2 is in range but its mark is null, which is handled like an unknown scheme. Both real
  // marks start hidden, so a visible touch mark must come from the controller.
  makeController<mainmenu>("Menu", [&](mainmenu& m) { m.ActiveControls.items = {&wheel, &touch, nullptr}; });
  EXPECT_TRUE(touch.activeSelf());
  EXPECT_FALSE(wheel.activeSelf());
  EXPECT_EQ(store().getInt(keys::PlayerControl), 1);
  EXPECT_EQ(mainmenu::PlayerControlsIndex, 2);
}

TEST_F(MenuTest, SchemeChoicesSaveAtOnceAndLeaveTheMarksToTheScene) {
  struct Case {
    const char* op;
    int stored;
  };
  for (Case c : {Case{"SetControlsToSteering", 0}, Case{"SetControlsToButtons", 1}, Case{"SetControlsToGyro", 2}}) {
    relaunch();
    store().openInMemory();
    load(scenes::mainmenu);
    SCOPED_TRACE(c.op);
    callByName(menu(), c.op);
    EXPECT_EQ(store().getInt(keys::PlayerControl), c.stored);
    EXPECT_EQ(store().pendingWrites(), 0u);
    // Within this visit the mark and the static index stay at 1 even for steering, which stores 0.
    // The second load reads the store again and moves the mark.
    EXPECT_TRUE(markShown(1));
    EXPECT_EQ(mainmenu::PlayerControlsIndex, 1);
    load(scenes::mainmenu);
    EXPECT_TRUE(markShown(c.stored));
  }
}

TEST_F(MenuTest, VolumesReachTheChannelsOfTheNextSceneOnlyAndStartFullAfterARelaunch) {
  load(scenes::mainmenu);
  menu().musicSlider->setValue(0.3f);
  menu().soundSlider->setValue(0.6f);
  EXPECT_FLOAT_EQ(mainmenu::musicVolume, 0.3f);
  EXPECT_FLOAT_EQ(mainmenu::soundVolume, 0.6f);
  // Channels take their volume when a scene is created, so the slider values are heard after the
  // next load and not here.
  EXPECT_FLOAT_EQ(menu().gameSound->volume, 1.0f);
  EXPECT_FLOAT_EQ(menu().ButtonSound->volume, 1.0f);
  menu().goToLevelScene();
  frames(1);
  ASSERT_EQ(engine().director.activeSceneName(), "levelsplay");
  EXPECT_FLOAT_EQ(live<levelSelection>().GameSound->volume, 0.3f);
  EXPECT_FLOAT_EQ(live<levelSelection>().BtnSound->volume, 0.6f);
  load(scenes::mainmenu);
  EXPECT_FLOAT_EQ(menu().gameSound->volume, 0.3f);
  EXPECT_FLOAT_EQ(menu().soundSlider->value, 1.0f);  // sliders show the scene's own values
  relaunch();
  EXPECT_FLOAT_EQ(mainmenu::musicVolume, 1.0f);
  EXPECT_FLOAT_EQ(mainmenu::soundVolume, 1.0f);
  load(scenes::mainmenu);
  EXPECT_FLOAT_EQ(menu().gameSound->volume, 1.0f);
}

TEST_F(MenuTest, DialogsBringAndTakeTheRectangleBanner) {
  load(scenes::mainmenu);
  ASSERT_TRUE(click("/Canvas/Menu/Settings"));
  EXPECT_TRUE(active("/Canvas/SettingsDialog"));
  ASSERT_TRUE(click("/Canvas/SettingsDialog/Done"));
  EXPECT_FALSE(active("/Canvas/SettingsDialog"));
  ASSERT_TRUE(click("/Canvas/Menu/Exit"));
  EXPECT_TRUE(active("/Canvas/ExitDialog"));
  ASSERT_TRUE(click("/Canvas/ExitDialog/No"));
  EXPECT_FALSE(active("/Canvas/ExitDialog"));
  // Compares the banner lines alone and in order, which proves that each dialog shows the banner
  // once and hides it before the next one opens.
  std::vector<std::string> banner;
  for (auto& t : trace)
    if (t == "ads showAdMobRectangleBannerBottomLeft" || t == "ads hideAdmobBottomLeftBanner") banner.push_back(t);
  EXPECT_EQ(banner, (std::vector<std::string>{"ads showAdMobRectangleBannerBottomLeft", "ads hideAdmobBottomLeftBanner",
                                              "ads showAdMobRectangleBannerBottomLeft", "ads hideAdmobBottomLeftBanner"}));
  EXPECT_FALSE(engine().app.quitRequested());
  ASSERT_TRUE(click("/Canvas/Menu/Exit"));
  ASSERT_TRUE(click("/Canvas/ExitDialog/Yes"));
  EXPECT_TRUE(engine().app.quitRequested());
}

TEST_F(MenuTest, LinksOpenTheirOwnSetting) {
  load(scenes::mainmenu);
  struct Case {
    const char* op;
    std::string mainmenu::*link;
  };
  const Case cases[] = {{"PrivacyPolicy", &mainmenu::privacyPolicyLink}, {"RateUs", &mainmenu::rateUsLink},
                        {"MoreGames", &mainmenu::moreGamesLink}, {"Ad", &mainmenu::menuPromoLink}};
  for (const Case& c : cases) {
    const std::string& url = menu().*c.link;
    ASSERT_EQ(url.rfind("https://", 0), 0u) << c.op;
    callByName(menu(), c.op);
    // The trace runs on through the cases, so a count of exactly one also fails when two
    // operations share the same address.
    EXPECT_EQ(count("link " + url), 1u) << c.op;
  }
}

TEST_F(MenuTest, PlayLoadsLevelSelectionAtOnceAndTimeScaleIsReset) {
  engine().clock.setTimeScale(0);
  load(scenes::mainmenu);
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
  menu().goToLevelScene();
  EXPECT_EQ(framesUntil("scene active levelsplay", 5), 1);
  // Play moves on in one frame and without an interstitial, unlike the garage's way to the same
  // scene, which has two pauses of 60 frames.
  EXPECT_FALSE(traced("ads showAdmobInterstitial"));
}

TEST_F(MenuTest, TheSchemeButtonsFormAGroup) {
  load(scenes::mainmenu);
  obj("/Canvas/SettingsDialog")->setActive(true);
  ASSERT_EQ(menu().Buttons.count(), 3);
  ASSERT_TRUE(click("/Canvas/SettingsDialog/Gyro"));
  EXPECT_FALSE(menu().Buttons.get(2)->enabled());
  EXPECT_TRUE(menu().Buttons.get(0)->enabled());
  // A click moves the mark at once through the scene's bindings, while calling the scheme
  // operation alone, as above, leaves it where it was.
  EXPECT_TRUE(markShown(2));
  EXPECT_FALSE(markShown(1));
  EXPECT_FALSE(click("/Canvas/SettingsDialog/Gyro"));
  ASSERT_TRUE(click("/Canvas/SettingsDialog/Steering"));
  EXPECT_TRUE(menu().Buttons.get(2)->enabled());
  EXPECT_EQ(store().getInt(keys::PlayerControl), 0);
}

}  // namespace
