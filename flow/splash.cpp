/*
 * Runs the profile screen and moves on to the menu by itself when a complete profile is already
 * stored. Clicking a flag or picture sets a class-wide index and moves a marker; the save methods
 * confirm that index by showing its image and storing it. ActiveProfileBtn enables buttons only
 * once both images are shown. Leaving stores the name and loads the menu through a timed
 * coroutine.
 */
#include "flow/splash.h"

#include "flow/keys.h"
#include "flow/widgets.h"

using namespace bw;

// The entries last clicked, which need not be confirmed yet; both start at 0.
int splash::PlayerIndex = 0;
int splash::CountryIndex = 0;

namespace {
// Puts a selection marker exactly onto the button it marks.
void moveMarkerOnto(SceneObject* marker, UiButton* button) {
  if (!marker || !button) return;
  // The parent is changed first because the position, rotation and scale set below are relative to
  // it.
  marker->setParent(&button->object(), false);
  marker->setLocalPosition({0, 0, 0});
  marker->setLocalRotation(Quat::identity());
  marker->setLocalScale({1, 1, 1});
}

// Only the confirmed entry's image stays shown.
void confirmOnly(List<SceneObject*>& images, int index) {
  // All are hidden before one is shown; the other order would hide the chosen image too.
  for (SceneObject* o : images) hide(o);
  show(images.get(index));
}

// A missing entry counts as not shown, so ActiveProfileBtn enables nothing for it.
bool shownSelf(SceneObject* o) { return o && o->activeSelf(); }
}  // namespace

void splash::onCreate() {
  flow::ads().showAdMobBannerTopLeft();
  flow::ads().showAdMobBannerTopRight();
  engine().clock.setTimeScale(1);
  flow::listenToGroup(Buttons, this, &splash::OnButtonClicked);
  std::string name = flow::store().getString(keys::PlayerName);
  int image = flow::store().getInt(keys::PlayerImage);
  int country = flow::store().getInt(keys::CountryImage);
  // All three parts are needed: -1 in either index or an empty name keeps the player on this
  // screen.
  if (country != -1 && image != -1 && !name.empty()) {
    show(loadingPanel);
    start(LoadMainMenu());
  }
  // Typing repeats the full check, since the name may come before or after the images are
  // confirmed. The listener captures this component, so it must not be called once the component
  // is gone.
  if (inputfield) inputfield->addListener([this](const std::string& text) { onNameChanged(text); });
}

void splash::OnButtonClicked(UiButton* clickedButton) { flow::enableAllBut(Buttons, clickedButton); }

// Takes 5 game seconds in all, with the interstitial asked for halfway. Both the stored-profile
// route and ToMainMenu end here.
Sequence splash::LoadMainMenu() {
  show(loadingPanel);
  co_await waitGameSeconds(2.5);
  flow::ads().showAdmobInterstitial();
  co_await waitGameSeconds(2.5);
  engine().director.loadScene(scenes::mainmenu);
}

void splash::GoToMainMenu() { start(ToMainMenu()); }

Sequence splash::ToMainMenu() {
  // The name is taken from the field on leaving, not while typing; with no input field an empty
  // name is stored.
  flow::store().setString(keys::PlayerName, inputfield ? inputfield->text : std::string());
  // Saved before the wait, so quitting during the loading panel does not lose the name.
  flow::store().save();
  co_await LoadMainMenu();
}

bool splash::hasName() const { return inputfield && !inputfield->text.empty(); }

void splash::activeButton() {
  // Set in both directions, so a run with an empty field disables the button again.
  if (NameBtn) NameBtn->interactable = hasName();
}

void splash::flagActive(int index) {
  CountryIndex = index;
  // A click goes under CountryName only. onCreate tests CountryImage, which SaveCountryImage
  // writes, so a flag that was merely clicked does not count as confirmed.
  flow::store().setInt(keys::CountryName, index);
  moveMarkerOnto(activeFlagImage, flagButtons.get(index));
}

void splash::PlayerActive(int index) {
  PlayerIndex = index;
  flow::store().setInt(keys::PlayerImage, index);
  moveMarkerOnto(activeProfileImage, PlayerImages.get(index));
}

void splash::SaveProfileImage() {
  // The image must be shown before ActiveProfileBtn runs, because that method takes a shown image
  // as the sign of confirmation.
  confirmOnly(PlayerActiveImage, PlayerIndex);
  flow::store().setInt(keys::PlayerImage, PlayerIndex);
  flow::store().save();
  ActiveProfileBtn();
}

void splash::SaveCountryImage() {
  confirmOnly(ActiveCountryImage, CountryIndex);
  flow::store().setInt(keys::CountryImage, CountryIndex);
  flow::store().save();
  ActiveProfileBtn();
}

void splash::ActiveProfileBtn() {
  // Looks at the entries clicked last: if picture 2 was confirmed and 4 is then clicked, entry 4
  // is still hidden, so the method returns and leaves the buttons as they were.
  if (!shownSelf(PlayerActiveImage.get(PlayerIndex)) || !shownSelf(ActiveCountryImage.get(CountryIndex))) return;
  // Needs no name, unlike NameBtn, which activeButton sets by the text in the field.
  if (saveProfileBtn) saveProfileBtn->interactable = true;
  activeButton();
}

void splash::onNameChanged(const std::string& /*text*/) { ActiveProfileBtn(); }

void splash::ExitGame() { engine().app.quit(); }

void splash::describe(ClassBuilder<splash>& c) {
  // Each image list is as long as its button list because one index addresses both.
  c.field("activeFlagImage", &splash::activeFlagImage)
      .field("activeProfileImage", &splash::activeProfileImage)
      .field("loadingPanel", &splash::loadingPanel)
      .field("inputfield", &splash::inputfield)
      .field("flagButtons", &splash::flagButtons).minLength(1)
      .field("PlayerImages", &splash::PlayerImages).minLength(1)
      .field("AllBtns", &splash::AllBtns)
      .field("NameBtn", &splash::NameBtn)
      .field("saveProfileBtn", &splash::saveProfileBtn)
      .classWide("PlayerIndex", &splash::PlayerIndex)
      .classWide("CountryIndex", &splash::CountryIndex)
      .field("PlayerActiveImage", &splash::PlayerActiveImage).sameLengthAs("PlayerImages")
      .field("ActiveCountryImage", &splash::ActiveCountryImage).sameLengthAs("flagButtons")
      .field("BtnSound", &splash::BtnSound)
      .field("Buttons", &splash::Buttons)
      .op("OnButtonClicked", &splash::OnButtonClicked)
      .op("LoadMainMenu", &splash::LoadMainMenu)
      .op("GoToMainMenu", &splash::GoToMainMenu)
      .op("ToMainMenu", &splash::ToMainMenu)
      .op("activeButton", &splash::activeButton)
      .op("flagActive", &splash::flagActive)
      .op("PlayerActive", &splash::PlayerActive)
      .op("SaveProfileImage", &splash::SaveProfileImage)
      .op("SaveCountryImage", &splash::SaveCountryImage)
      .op("ActiveProfileBtn", &splash::ActiveProfileBtn)
      .op("ExitGame", &splash::ExitGame);
}
