/*
 * Builds the menu from stored values and answers its buttons. onCreate applies the class-wide
 * volumes, fills in the profile and coins, and settles the control scheme. The slider handlers
 * write to the class-wide volumes, while the scheme setters write to the store. The other handlers
 * load a scene, open a link, quit, or show and hide a banner.
 */
#include "flow/mainmenu.h"

#include "flow/keys.h"
#include "flow/widgets.h"

using namespace bw;

// Both volumes start at 1 in each run. The slider handlers change only these variables and not the
// store, so a setting lasts as long as the program does.
float mainmenu::soundVolume = 1;
float mainmenu::musicVolume = 1;
int mainmenu::PlayerControlsIndex = 1;

namespace {
constexpr int kTouchButtons = 1;  // the scheme a new player starts with
}

void mainmenu::onCreate() {
  engine().clock.setTimeScale(1);
  // Hooks the whole group to one handler, which receives the button that was clicked.
  flow::listenToGroup(Buttons, this, &mainmenu::OnButtonClicked);
  if (gameSound) gameSound->setVolume(musicVolume);
  if (ButtonSound) ButtonSound->setVolume(soundVolume);
  flow::setText(PlayerName, flow::displayName(flow::store().getString(keys::PlayerName)));
  show(PlayerProfile.get(flow::store().getInt(keys::PlayerImage)));
  flow::setText(coinText, std::to_string(flow::store().getInt(keys::TotalCash)));
  showStoredControls();
}

// A stored scheme without a mark of its own falls back to touch buttons.
void mainmenu::showStoredControls() {
  // Asks for the key itself because 0 is a real scheme, the wheel, and so could not stand for a
  // missing value.
  if (flow::store().hasKey(keys::PlayerControl)) {
    PlayerControlsIndex = flow::store().getInt(keys::PlayerControl);
  } else {
    PlayerControlsIndex = kTouchButtons;
    // A new player's default is written down at once, so later readers of the key find a value.
    flow::store().setInt(keys::PlayerControl, kTouchButtons);
  }
  int c = PlayerControlsIndex;
  // The index must lie inside the list and its entry must not be null. With two marks, a stored 2
  // fails the count test, so mark 1 is shown and 1 is stored instead.
  if (c >= 0 && c < ActiveControls.count() && ActiveControls.items[static_cast<size_t>(c)]) {
    show(ActiveControls.get(c));
    flow::store().setInt(keys::PlayerControl, c);
  } else {
    show(ActiveControls.get(kTouchButtons));
    flow::store().setInt(keys::PlayerControl, kTouchButtons);
  }
}

void mainmenu::OnButtonClicked(UiButton* clickedButton) { flow::enableAllBut(Buttons, clickedButton); }

// The new volumes reach the channels when a menu scene is next created.
void mainmenu::GameSound() {
  // Without a slider the volume keeps its last value.
  if (musicSlider) musicVolume = musicSlider->value;
}
void mainmenu::BtnSound() {
  // Works like GameSound, but for the volume that onCreate gives to ButtonSound.
  if (soundSlider) soundVolume = soundSlider->value;
}

void mainmenu::goToLevelScene() { engine().director.loadScene(scenes::levelsplay); }
void mainmenu::ExitGame() { engine().app.quit(); }

// The dialogs themselves are switched by the scene; these only bring the banner.
void mainmenu::ExitBtn() { flow::ads().showAdMobRectangleBannerBottomLeft(); }
// Counterpart of ExitBtn: takes away the banner that was brought up with the dialog.
void mainmenu::No() { flow::ads().hideAdmobBottomLeftBanner(); }
void mainmenu::Setting() { flow::ads().showAdMobRectangleBannerBottomLeft(); }
// Writes nothing itself: the scheme setters save on their own, and the slider handlers have
// already updated the volumes.
void mainmenu::Save() { flow::ads().hideAdmobBottomLeftBanner(); }

void mainmenu::PrivacyPolicy() { engine().app.openLink(privacyPolicyLink); }
void mainmenu::RateUs() { engine().app.openLink(rateUsLink); }
void mainmenu::MoreGames() { engine().app.openLink(moreGamesLink); }
void mainmenu::Ad() { engine().app.openLink(menuPromoLink); }

// Saves at once, so the choice does not depend on some later write. The marks and
// PlayerControlsIndex are settled from the store when showStoredControls runs, not here.
void mainmenu::storeControls(int scheme) {
  flow::store().setInt(keys::PlayerControl, scheme);
  flow::store().save();
}
// The numbers are the stored scheme values listed beside the PlayerControl key, so changing one
// would give existing saves another meaning.
void mainmenu::SetControlsToSteering() { storeControls(0); }
void mainmenu::SetControlsToButtons() { storeControls(1); }
void mainmenu::SetControlsToGyro() { storeControls(2); }

void mainmenu::describe(ClassBuilder<mainmenu>& c) {
  // ActiveControls may be left out, but a filled list needs at least two entries because the
  // fallback shows entry 1.
  c.field("PlayerName", &mainmenu::PlayerName)
      .field("coinText", &mainmenu::coinText)
      .field("PlayerProfile", &mainmenu::PlayerProfile).minLength(1)
      .field("ActiveControls", &mainmenu::ActiveControls).optional().minLength(2)
      .field("soundSlider", &mainmenu::soundSlider)
      .field("musicSlider", &mainmenu::musicSlider)
      .classWide("soundVolume", &mainmenu::soundVolume)
      .classWide("musicVolume", &mainmenu::musicVolume)
      .field("gameSound", &mainmenu::gameSound)
      .field("ButtonSound", &mainmenu::ButtonSound)
      .classWide("PlayerControlsIndex", &mainmenu::PlayerControlsIndex)
      .field("Buttons", &mainmenu::Buttons)
      .field("privacyPolicyLink", &mainmenu::privacyPolicyLink)
      .field("rateUsLink", &mainmenu::rateUsLink)
      .field("moreGamesLink", &mainmenu::moreGamesLink)
      .field("menuPromoLink", &mainmenu::menuPromoLink)
      .op("OnButtonClicked", &mainmenu::OnButtonClicked)
      .op("GameSound", &mainmenu::GameSound)
      .op("BtnSound", &mainmenu::BtnSound)
      .op("goToLevelScene", &mainmenu::goToLevelScene)
      .op("ExitGame", &mainmenu::ExitGame)
      .op("ExitBtn", &mainmenu::ExitBtn)
      .op("No", &mainmenu::No)
      .op("Setting", &mainmenu::Setting)
      .op("Save", &mainmenu::Save)
      .op("PrivacyPolicy", &mainmenu::PrivacyPolicy)
      .op("RateUs", &mainmenu::RateUs)
      .op("MoreGames", &mainmenu::MoreGames)
      .op("Ad", &mainmenu::Ad)
      .op("SetControlsToSteering", &mainmenu::SetControlsToSteering)
      .op("SetControlsToButtons", &mainmenu::SetControlsToButtons)
      .op("SetControlsToGyro", &mainmenu::SetControlsToGyro);
}
