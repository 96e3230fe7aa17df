// The level controller: sets the chosen level up for the chosen bus and
// answers the level's on-screen controls (pause and the level changes, the
// control scheme, cutscene and engine start, cabin and weather, radio).
#pragma once
#include "platform/core/engine.h"

class Player;

class gameplay : public bw::Component {
 public:
  // Lists by level hold one entry per level, lists by bus one per bus.
  bw::List<bw::SceneObject*> playerPostions;  // by level: the bus's start pose
  bw::List<bw::SceneObject*> players;         // by bus: the drivable buses
  bw::List<bw::SceneObject*> levels;          // by level
  bw::List<bw::RenderComponent*> road;        // every road piece the weather repaints
  bw::List<bw::SceneObject*> cutScenes;       // by level
  bw::List<bw::SceneObject*> arrows;          // by level
  bw::List<bw::SceneObject*> ActiveSongImage;  // by song, in the order of Songs
  bw::List<bw::SceneObject*> ActiveControls;   // by stored control index 0..2
  bw::List<bw::SceneObject*> AfterSceneAssets;  // by level
  bw::List<bw::SceneObject*> HeadLights;        // by bus
  bw::List<bw::AnimationController*> Wippers;   // by bus
  bw::List<bw::SceneObject*> AC;                // by bus
  bw::List<bw::SceneObject*> RainParticle;      // by bus
  bw::SceneObject* playerCamera = nullptr;
  bw::RenderComponent* bridge = nullptr;  // its fourth material follows day and night
  bw::SceneObject* seatBeltPanel = nullptr;
  bw::SceneObject* blackPanel = nullptr;
  bw::RenderComponent* environment = nullptr;  // the scenery
  bw::SceneObject* PlaySongBtn = nullptr;
  bw::SceneObject* PauseSongBtn = nullptr;
  bw::SceneObject* StartBtn = nullptr;
  bw::SceneObject* SkipBtn = nullptr;
  bw::SceneObject* SnowRain = nullptr;
  bw::SceneObject* HLOnBtn = nullptr;
  bw::SceneObject* HLOffBtn = nullptr;
  bw::SceneObject* WipperOnBtn = nullptr;
  bw::SceneObject* WipperOffBtn = nullptr;
  bw::SceneObject* ACOnBtn = nullptr;
  bw::SceneObject* ACOffBtn = nullptr;
  bw::SceneObject* nextLevelBtn = nullptr;
  const bw::Material* nightSkybox = nullptr;
  const bw::Material* rainSkybox = nullptr;
  const bw::Material* daySkybox = nullptr;
  const bw::Material* fogSkybox = nullptr;
  const bw::Material* nightModeRoadMaterial = nullptr;
  const bw::Material* normalRoadMaterial = nullptr;
  const bw::Material* snowRoad = nullptr;
  const bw::Material* rainRoad = nullptr;
  const bw::Material* firstLevelBridgeMaterial = nullptr;
  const bw::Material* normalBridgeMaterial = nullptr;
  bw::List<const bw::Material*> SnowMaterial;    // the whole scenery list for snow
  bw::List<const bw::Material*> NormalMaterial;  // and for every other weather
  bw::List<float> Duration;                      // by level: cutscene seconds
  bw::AudioChannel* startEngineSound = nullptr;
  bw::AudioChannel* SeatBeltSound = nullptr;
  bw::List<bw::AudioChannel*> Songs;
  int CurrentSongIndex = 0;
  Player* Instance = nullptr;
  bw::List<bw::UiText*> instructions;  // by level
  bw::UiText* LevelText = nullptr;
  bw::UiSlider* soundSlider = nullptr;
  bw::List<bw::UiButton*> Buttons;

  void onCreate() override;
  void onDestroy() override;
  void guideRoute(bw::SceneObject* chosen);

  void OnButtonClicked(bw::UiButton* clickedButton);
  void ControlsFunction();
  void controlsChange();
  void SetControlsToSteering();
  void SetControlsToButtons();
  void SetControlsToGyro();
  void pauseGame();
  void resumeGame();
  void restartLevel();
  void nextLevel();
  void goToMainMenu();

  bw::Sequence AllCutSceen();
  void SkipCutScene();
  void StartEngine();
  bw::Sequence StartingEngineSound();
  void seatBeltAnimation();
  bw::Sequence SeatBelt();
  void busEngineSoundsOn();
  void busEngineSoundsOff();

  void changeSkyBoxToDay();
  void changeSkyBoxToNight();
  void changeSkyBoxToSnow();
  void changeSkyBoxToRain();
  void HeadLightsOn();
  void HeadLightsOff();
  void WipperOn();
  void WipperOff();
  void AcOn();
  void AcOff();

  void SongsSelection(int index);
  void NextSong();
  void PreviousSong();
  void StopSong();
  void PlaySong();

  static void describe(bw::ClassBuilder<gameplay>& c);

 private:
  void takeDrivenBus();
  void showAfterCutscene();
  void selectScheme(int storedIndex);
  void storeScheme(int storedIndex);
  void hideBanner();
  void setEngineSounds(float volume);
  void setRoad(const bw::Material* m);
  void setBridgeEntry(const bw::Material* m);
  void setScenery(const bw::List<const bw::Material*>& list);
  void leaveSong();
  void playSelected();
};
