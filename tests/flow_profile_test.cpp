/*
 * Follows the first-launch profile screen: typing a name, picking and confirming an avatar and a
 * flag, and leaving for the menu. Picks move a marker and write to the store, confirmations save
 * and mark the choice, and finishing stores the name and starts the loading pause. On a later
 * launch the controller reads the stored profile and either shows the screen again or goes on to
 * the menu by itself. The fixture loads the splash scene before each test, so a case with other
 * stored data has to load it again.
 */
#include "flow/splash.h"
#include "flow/mainmenu.h"
#include "tests/flow_testing.h"

namespace {
using namespace bw;

constexpr const char* kAvatars = "/Canvas/ProfilePage/AvatarCard";
constexpr const char* kFlags = "/Canvas/ProfilePage/FlagCard";

class ProfileTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    load(scenes::splash);
    s = &live<splash>();
  }
  // The avatars and flags page, as the name page's Next button opens it.
  void openProfilePage() {
    obj("/Canvas/NamePage")->setActive(false);
    obj("/Canvas/ProfilePage")->setActive(true);
  }
  // Builds a scene path from an index, so avatar(2) is /Canvas/ProfilePage/AvatarCard/Avatar2.
  std::string avatar(int i) { return std::string(kAvatars) + "/Avatar" + std::to_string(i); }
  std::string flag(int i) { return std::string(kFlags) + "/Flag" + std::to_string(i); }
  void confirmAvatarAndFlag(int a, int f) {
    s->PlayerActive(a);
    s->SaveProfileImage();
    s->flagActive(f);
    s->SaveCountryImage();
  }
  // Points into the scene loaded last. Loading splash again brings a new controller, so s must be
  // fetched anew before it is used.
  splash* s = nullptr;
};

TEST_F(ProfileTest, FreshStoreKeepsTheProfileScreenUpWithBothBanners) {
  EXPECT_TRUE(traced("ads showAdMobBannerTopLeft"));
  EXPECT_TRUE(traced("ads showAdMobBannerTopRight"));
  EXPECT_FALSE(active("/Canvas/LoadingPanel"));
  // Twice the 300 frames a returning player waits, so a way on started by mistake would show up.
  frames(600);
  EXPECT_EQ(engine().director.activeSceneName(), "splash");
  EXPECT_FALSE(traced("ads showAdmobInterstitial"));
}

// Who counts as a returning player, and the timing of the way on.
TEST_F(ProfileTest, ReturningPlayerTestAndItsLoadingPause) {
  struct Case {
    const char* name;
    int image, country;  // -2: key missing
    bool returning;
  };
  // A returning player has a non-empty name and no stored index of -1. Absent image and country
  // keys do not count against them: Ada with neither is returning, Ada with image -1 is not.
  const Case cases[] = {
      {"", -2, -2, false}, {"Ada", -2, -2, true}, {"Ada", 3, 5, true},
      {"Ada", -1, 0, false}, {"Ada", 0, -1, false}, {"", 2, 2, false},
  };
  for (const Case& c : cases) {
    relaunch();
    store().openInMemory();
    if (*c.name) store().setString(keys::PlayerName, c.name);
    if (c.image != -2) store().setInt(keys::PlayerImage, c.image);
    if (c.country != -2) store().setInt(keys::CountryImage, c.country);
    load(scenes::splash);
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.image) + " " + std::to_string(c.country));
    EXPECT_EQ(active("/Canvas/LoadingPanel"), c.returning);
    if (!c.returning) {
      frames(320);
      EXPECT_EQ(engine().director.activeSceneName(), "splash");
      continue;
    }
    EXPECT_EQ(framesUntil("ads showAdmobInterstitial", 400), 150);
    // Counted from the interstitial, so the whole pause is 150 + 150 = 300 frames, five seconds at
    // 60 frames a second.
    EXPECT_EQ(framesUntil("scene active mainmenu", 400), 150);
  }
}

TEST_F(ProfileTest, TimeScaleIsBackToOneOnCreation) {
  engine().clock.setTimeScale(0);
  load(scenes::splash);
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
}

TEST_F(ProfileTest, NameChangesAloneTouchNeitherButtonUntilBothChoicesAreConfirmed) {
  s->inputfield->onValueChanged.clear();  // only the controller's own handler listens now
  s->inputfield->setText("Ada");
  EXPECT_FALSE(s->NameBtn->interactable);
  EXPECT_FALSE(s->saveProfileBtn->interactable);
  // With the scene's binding gone, typing has changed no button; this explicit call reads the
  // field and enables NameBtn.
  s->activeButton();
  EXPECT_TRUE(s->NameBtn->interactable);
  EXPECT_FALSE(s->saveProfileBtn->interactable);
}

TEST_F(ProfileTest, TheSceneBindsTheNameFieldToTheNameButton) {
  s->inputfield->setText("Ada");
  EXPECT_TRUE(s->NameBtn->interactable);
  s->inputfield->setText("");
  EXPECT_FALSE(s->NameBtn->interactable);
}

TEST_F(ProfileTest, ConfirmingBothEnablesFinishingAndClearingTheNameOnlyLocksTheNameButton) {
  s->inputfield->onValueChanged.clear();
  s->inputfield->setText("Ada");
  s->PlayerActive(1);
  s->SaveProfileImage();
  EXPECT_FALSE(s->saveProfileBtn->interactable);
  s->flagActive(4);
  s->SaveCountryImage();
  EXPECT_TRUE(s->saveProfileBtn->interactable);
  EXPECT_TRUE(s->NameBtn->interactable);
  s->inputfield->setText("");
  EXPECT_FALSE(s->NameBtn->interactable);
  // Once both choices are confirmed, finishing no longer depends on the name, so emptying the
  // field leaves this button enabled.
  EXPECT_TRUE(s->saveProfileBtn->interactable);
  EXPECT_EQ(store().getInt(keys::PlayerImage), 1);
  EXPECT_EQ(store().getInt(keys::CountryImage), 4);
  EXPECT_EQ(store().pendingWrites(), 0u);
}

TEST_F(ProfileTest, ClickingAFlagWritesTheLastClickedKeyOnly) {
  openProfilePage();
  ASSERT_TRUE(click(flag(3).c_str()));
  // CountryName holds the index of the last clicked flag, not a text. CountryImage follows with
  // SaveCountryImage, unlike an avatar pick, which writes PlayerImage at once.
  EXPECT_EQ(store().getInt(keys::CountryName), 3);
  EXPECT_FALSE(store().hasKey(keys::CountryImage));
  EXPECT_EQ(splash::CountryIndex, 3);
  s->SaveCountryImage();
  EXPECT_EQ(store().getInt(keys::CountryImage), 3);
}

TEST_F(ProfileTest, MarkersSitExactlyOnTheClickedButton) {
  struct Case {
    bool isFlag;
    int index;
  };
  for (Case c : {Case{false, 4}, Case{false, 0}, Case{true, 7}, Case{true, 2}}) {
    SceneObject* marker = c.isFlag ? s->activeFlagImage : s->activeProfileImage;
    // Gives the marker an offset, scale and turn of its own, so that the checks below fail if it
    // is reparented without resetting its local transform.
    marker->setLocalPosition({3, 4, 5});
    marker->setLocalScale({2, 2, 2});
    marker->setLocalEulerAngles({0, 30, 0});
    if (c.isFlag) s->flagActive(c.index);
    else s->PlayerActive(c.index);
    std::string target = c.isFlag ? flag(c.index) : avatar(c.index);
    EXPECT_EQ(marker->parent(), obj(target.c_str())) << target;
    EXPECT_EQ(marker->localPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(marker->localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(marker->localRotation(), Quat::identity());
  }
}

TEST_F(ProfileTest, PickingAnotherAvatarAfterConfirmingOneWaitsForItsConfirmation) {
  confirmAvatarAndFlag(1, 2);
  s->saveProfileBtn->interactable = false;  // to see whether the next steps turn it on again
  s->PlayerActive(2);
  // The pick already replaces the stored avatar, but the confirmation mark stays on avatar 1 and
  // ActiveProfileBtn does not enable finishing until avatar 2 is confirmed too.
  EXPECT_EQ(store().getInt(keys::PlayerImage), 2);
  EXPECT_GT(store().pendingWrites(), 0u);  // written, not saved
  EXPECT_EQ(s->activeProfileImage->parent(), obj(avatar(2).c_str()));
  EXPECT_TRUE(s->PlayerActiveImage.get(1)->activeSelf());
  s->ActiveProfileBtn();
  EXPECT_FALSE(s->saveProfileBtn->interactable);
  s->SaveProfileImage();
  EXPECT_TRUE(s->saveProfileBtn->interactable);
  EXPECT_FALSE(s->PlayerActiveImage.get(1)->activeSelf());
  EXPECT_TRUE(s->PlayerActiveImage.get(2)->activeSelf());
  EXPECT_EQ(store().pendingWrites(), 0u);
}

TEST_F(ProfileTest, ConfirmingWithoutClickingConfirmsTheIndexOfThisProcess) {
  s->SaveProfileImage();
  EXPECT_TRUE(s->PlayerActiveImage.get(0)->activeSelf());
  s->PlayerActive(5);
  // The picked index is static and survives the reload, so the new controller confirms avatar 5
  // without a click. In a new process it begins at 0, as the first check shows.
  load(scenes::splash);  // the scene again, same process
  s = &live<splash>();
  s->SaveProfileImage();
  EXPECT_TRUE(s->PlayerActiveImage.get(5)->activeSelf());
  EXPECT_EQ(store().getInt(keys::PlayerImage), 5);
}

TEST_F(ProfileTest, FinishingStoresTheNameAndLeavesForTheMenuAfterFiveSeconds) {
  s->inputfield->setText("Ada");
  s->GoToMainMenu();
  EXPECT_EQ(store().getString(keys::PlayerName), "Ada");
  EXPECT_EQ(store().pendingWrites(), 0u);
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
  EXPECT_EQ(framesUntil("ads showAdmobInterstitial", 400), 150);
  EXPECT_EQ(framesUntil("scene active mainmenu", 400), 150);
  relaunch();
  load(scenes::splash);
  // The name alone is enough here, since this test picked neither an avatar nor a flag.
  EXPECT_TRUE(active("/Canvas/LoadingPanel"));
}

TEST_F(ProfileTest, FinishingWithAnEmptyNameShowsTheProfileScreenAtTheNextLaunch) {
  s->GoToMainMenu();
  // The key exists but holds an empty text, which the next launch treats like no name.
  EXPECT_TRUE(store().hasKey(keys::PlayerName));
  EXPECT_EQ(store().getString(keys::PlayerName), "");
  frames(300);
  relaunch();
  load(scenes::splash);
  EXPECT_FALSE(active("/Canvas/LoadingPanel"));
}

// Names are outside input: kept exactly in the store, cut only on labels.
TEST_F(ProfileTest, NamesAreStoredAsTypedAndCutOnlyForDisplay) {
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "Zoë 李 ";
  struct Case {
    std::string typed, stored, label;
  };
  // Cut labels keep 18 characters and add an ellipsis, counted in characters and not bytes: the
  // long name keeps three of its six-character groups. Invalid UTF-8 is replaced in the store as
  // well, one U+FFFD for each of the two bad bytes.
  const Case cases[] = {
      {"Ada", "Ada", "Ada"},
      {"O'Brien \"; DROP TABLE kv; --", "O'Brien \"; DROP TABLE kv; --", "O'Brien \"; DROP TA\u2026"},
      {longName, longName, "Zoë 李 Zoë 李 Zoë 李 \u2026"},
      {std::string("Bad\xFF\xFEname"), "Bad\uFFFD\uFFFDname", "Bad\uFFFD\uFFFDname"},
  };
  for (const Case& c : cases) {
    relaunch();
    store().openInMemory();
    load(scenes::splash);
    s = &live<splash>();
    s->inputfield->setText(c.typed);
    s->GoToMainMenu();
    frames(300);
    ASSERT_EQ(engine().director.activeSceneName(), "mainmenu");
    EXPECT_EQ(store().getString(keys::PlayerName), c.stored);
    EXPECT_EQ(live<mainmenu>().PlayerName->text, c.label);
  }
}

TEST_F(ProfileTest, TheGroupDisablesTheButtonClickedLast) {
  openProfilePage();
  UiButton* one = s->Buttons.get(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->click(), UiButton::Click::Done);
  EXPECT_FALSE(one->enabled());
  for (int i = 0; i < s->Buttons.count(); ++i) {
    if (i != 1) {
      EXPECT_TRUE(s->Buttons.get(i)->enabled()) << i;
    }
  }
  // A click on the disabled button is refused and leaves PlayerIndex at 1; clicking button 3
  // enables this one again.
  EXPECT_EQ(one->click(), UiButton::Click::Disabled);
  EXPECT_EQ(splash::PlayerIndex, 1);
  EXPECT_EQ(s->Buttons.get(3)->click(), UiButton::Click::Done);
  EXPECT_TRUE(one->enabled());
  EXPECT_FALSE(s->Buttons.get(3)->enabled());
}

TEST_F(ProfileTest, ExitQuits) {
  s->ExitGame();
  EXPECT_TRUE(engine().app.quitRequested());
}

}  // namespace
