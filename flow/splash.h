// The first scene: profile set-up for a new player, a short loading pause for
// a returning one.
#pragma once
#include <string>

#include "platform/core/engine.h"

// Declares a component that holds a screen's scene objects, buttons and text field in public
// fields, next to the methods that act on them: OnButtonClicked takes the clicked button,
// flagActive and PlayerActive take an index. PlayerIndex and CountryIndex are static, so all
// instances share them and they outlast any one component, while every other field belongs to a
// single instance.
class splash : public bw::Component {
 public:
  bw::SceneObject* activeFlagImage = nullptr;
  bw::SceneObject* activeProfileImage = nullptr;
  bw::SceneObject* loadingPanel = nullptr;
  bw::UiInputField* inputfield = nullptr;
  bw::List<bw::UiButton*> flagButtons;
  bw::List<bw::UiButton*> PlayerImages;
  bw::List<bw::UiButton*> AllBtns;
  bw::UiButton* NameBtn = nullptr;
  bw::UiButton* saveProfileBtn = nullptr;
  static int PlayerIndex;
  static int CountryIndex;
  bw::List<bw::SceneObject*> PlayerActiveImage;
  bw::List<bw::SceneObject*> ActiveCountryImage;
  bw::AudioChannel* BtnSound = nullptr;
  bw::List<bw::UiButton*> Buttons;

  void onCreate() override;

  void OnButtonClicked(bw::UiButton* clickedButton);
  bw::Sequence LoadMainMenu();
  void GoToMainMenu();
  bw::Sequence ToMainMenu();
  void activeButton();
  void flagActive(int index);
  void PlayerActive(int index);
  void SaveProfileImage();
  void SaveCountryImage();
  void ActiveProfileBtn();
  void ExitGame();

  static void describe(bw::ClassBuilder<splash>& c);

 private:
  void onNameChanged(const std::string& text);
  bool hasName() const;
};
