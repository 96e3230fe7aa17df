/*
 * Fills the level screen from the store and carries the chosen level towards gameplay. onCreate
 * sets the volumes, draws the same profile on both panels and opens buttons up to the stored
 * level. selectLevel records the choice in a class-wide number, and a coroutine then hands the
 * scene change to SceneLoader.
 */
#include "flow/levelSelection.h"

#include "flow/SceneLoader.h"
#include "flow/keys.h"
#include "flow/mainmenu.h"
#include "flow/widgets.h"

using namespace bw;

// Class-wide, so the choice does not depend on this component living through the scene change.
int levelSelection::levelNo = 0;

void levelSelection::onCreate() {
  engine().clock.setTimeScale(1);
  // The volumes are static members of mainmenu, so this screen needs no menu object to read them.
  if (GameSound) GameSound->setVolume(mainmenu::musicVolume);
  if (BtnSound) BtnSound->setVolume(mainmenu::soundVolume);
  showProfile(PlayerName, PlayerProfile, coinText);
  showProfile(PlayerName2, PlayerProfile2, coinText2);
  unlock(flow::store().getInt(keys::Level));
  // May be null; GoToGamePlay then makes a loader of its own.
  sceneLoader = object().getComponent<SceneLoader>();
}

// Shows the stored picture but hides no other, so the rest are expected to start hidden.
void levelSelection::showProfile(UiText* name, List<SceneObject*>& pictures, UiText* coins) {
  flow::setText(name, flow::displayName(flow::store().getString(keys::PlayerName)));
  show(pictures.get(flow::store().getInt(keys::PlayerImage)));
  flow::setText(coins, std::to_string(flow::store().getInt(keys::TotalCash)));
}

// Button 0 is open as the scene has it; nothing is ever locked again by code.
void levelSelection::unlock(int a) {
  // Bounded by the stored level and by the list: with 10 buttons, a = 3 opens 1 to 3 and a = 12
  // opens 1 to 9. Zero opens none.
  for (int i = 1; i <= a && i < levelBtn.count(); ++i) {
    SceneObject* button = levelBtn.get(i);
    if (UiButton* b = flow::buttonOf(button)) b->setEnabled(true);
    // The first child is what disappears on unlocking, so the order of a button's children in the
    // scene matters.
    if (button) hide(button->child(0));
  }
}

void levelSelection::selectLevel(int level) {
  show(loadingPanel);
  // Set before the coroutine starts, so the number is in place before any scene change.
  levelNo = level;
  start(GoToGamePlay());
}

Sequence levelSelection::GoToGamePlay() {
  // The pointer is kept, so a later call uses the same loader instead of creating another.
  if (!sceneLoader) sceneLoader = &engine().world.create("SceneLoaderObject").addComponent<SceneLoader>();
  co_await waitGameSeconds(1);
  sceneLoader->LoadSceneAsync(scenes::gameplay);
}

void levelSelection::OffRoadMode() { start(LevelsPanel()); }

// Covers the screen for two waits of 1 with the interstitial between them, then lifts the panel;
// no scene is loaded here.
Sequence levelSelection::LevelsPanel() {
  show(loadingPanel);
  co_await waitGameSeconds(1);
  flow::ads().showAdmobInterstitial();
  co_await waitGameSeconds(1);
  hide(loadingPanel);
}

void levelSelection::GoToMainMenu() { engine().director.loadScene(scenes::mainmenu); }

void levelSelection::Ad() { engine().app.openLink(levelsPromoLink); }

void levelSelection::describe(ClassBuilder<levelSelection>& c) {
  // The equal lengths let one stored picture index serve both profile lists.
  c.field("levelBtn", &levelSelection::levelBtn).minLength(1)
      .field("PlayerProfile", &levelSelection::PlayerProfile).minLength(1)
      .field("PlayerProfile2", &levelSelection::PlayerProfile2).sameLengthAs("PlayerProfile")
      .classWide("levelNo", &levelSelection::levelNo)
      .field("PlayerName", &levelSelection::PlayerName)
      .field("PlayerName2", &levelSelection::PlayerName2)
      .field("coinText", &levelSelection::coinText)
      .field("coinText2", &levelSelection::coinText2)
      .field("loadingPanel", &levelSelection::loadingPanel)
      .field("GameSound", &levelSelection::GameSound)
      .field("BtnSound", &levelSelection::BtnSound)
      .field("instance", &levelSelection::instance).optional()
      .field("sceneLoader", &levelSelection::sceneLoader).optional()
      .field("levelsPromoLink", &levelSelection::levelsPromoLink)
      .op("selectLevel", &levelSelection::selectLevel)
      .op("GoToGamePlay", &levelSelection::GoToGamePlay)
      .op("OffRoadMode", &levelSelection::OffRoadMode)
      .op("LevelsPanel", &levelSelection::LevelsPanel)
      .op("GoToMainMenu", &levelSelection::GoToMainMenu)
      .op("unlock", &levelSelection::unlock)
      .op("Ad", &levelSelection::Ad);
}
