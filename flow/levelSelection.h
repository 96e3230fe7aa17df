// Level selection: profile and coins on both panels, level buttons unlocked up
// to the stored progress, and the way into the level.
#pragma once
#include <string>

#include "platform/core/engine.h"

class mainmenu;
class SceneLoader;

class levelSelection : public bw::Component {
 public:
  bw::List<bw::SceneObject*> levelBtn;
  bw::List<bw::SceneObject*> PlayerProfile;
  bw::List<bw::SceneObject*> PlayerProfile2;
  static int levelNo;
  bw::UiText* PlayerName = nullptr;
  bw::UiText* PlayerName2 = nullptr;
  bw::UiText* coinText = nullptr;
  bw::UiText* coinText2 = nullptr;
  bw::SceneObject* loadingPanel = nullptr;
  bw::AudioChannel* GameSound = nullptr;
  bw::AudioChannel* BtnSound = nullptr;
  mainmenu* instance = nullptr;
  std::string levelsPromoLink;

  void onCreate() override;

  void selectLevel(int level);
  bw::Sequence GoToGamePlay();
  void OffRoadMode();
  bw::Sequence LevelsPanel();
  void GoToMainMenu();
  void Ad();

  static void describe(bw::ClassBuilder<levelSelection>& c);

 private:
  void unlock(int a);
  void showProfile(bw::UiText* name, bw::List<bw::SceneObject*>& pictures, bw::UiText* coins);
  SceneLoader* sceneLoader = nullptr;
};
