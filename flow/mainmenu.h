// The main menu: profile, coins, control scheme, settings and outbound links.
#pragma once
#include <string>

#include "platform/core/engine.h"

// Volumes and control scheme are class-wide, so another screen can use them without a menu object,
// as levelSelection does for its volumes.
class mainmenu : public bw::Component {
 public:
  bw::UiText* PlayerName = nullptr;
  bw::UiText* coinText = nullptr;
  bw::List<bw::SceneObject*> PlayerProfile;
  // Indexed by scheme: 0 wheel, 1 buttons, 2 gyro. Entry 1 doubles as the fallback mark.
  bw::List<bw::SceneObject*> ActiveControls;
  bw::UiSlider* soundSlider = nullptr;
  bw::UiSlider* musicSlider = nullptr;
  static float soundVolume;
  static float musicVolume;
  bw::AudioChannel* gameSound = nullptr;
  bw::AudioChannel* ButtonSound = nullptr;
  // Read from the store when the menu is created; 1 until then.
  static int PlayerControlsIndex;
  bw::List<bw::UiButton*> Buttons;
  std::string privacyPolicyLink;
  std::string rateUsLink;
  std::string moreGamesLink;
  std::string menuPromoLink;

  void onCreate() override;

  void OnButtonClicked(bw::UiButton* clickedButton);
  void GameSound();
  void BtnSound();
  void goToLevelScene();
  void ExitGame();
  void ExitBtn();
  void No();
  void Setting();
  void Save();
  void PrivacyPolicy();
  void RateUs();
  void MoreGames();
  void Ad();
  void SetControlsToSteering();
  void SetControlsToButtons();
  void SetControlsToGyro();

  static void describe(bw::ClassBuilder<mainmenu>& c);

 private:
  // Writes as well as reads: the scheme whose mark is shown is stored again.
  void showStoredControls();
  static void storeControls(int scheme);
};
