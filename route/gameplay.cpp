/*
 * Runs a level from its opening cutscene to the drive. Set-up places the chosen bus, draws its
 * route on the map and starts the cutscene. When that ends or is skipped, the camera and the start
 * button appear, and starting the engine leads to the first boarding and the radio. The rest
 * answers the screen's buttons: pause and level changes, control schemes, weather, cabin switches
 * and songs. Most steps look up their object by the current level, bus or song index, so those
 * lists must keep matching orders.
 */
#include "route/gameplay.h"

#include <string>

#include "ads/AdsManager.h"
#include "effects/CameraShake.h"
#include "flow/keys.h"
#include "flow/levelSelection.h"
#include "flow/mainmenu.h"
#include "packages/vehicle/autopilot.h"
#include "packages/vehicle/driving.h"
#include "route/Player.h"
#include "route/links.h"

namespace {

using route::bus;
using route::level;

// The stored control index as the driving package's scheme.
bw::ControlMode modeFor(int storedIndex) {
  // These numbers are the stored form of the scheme and also index ActiveControls, so the order
  // must stay the same in both. Anything other than 0 and 1 falls through to Gyro, so 2 needs no
  // test of its own.
  if (storedIndex == 0) return bw::ControlMode::SteeringWheel;
  if (storedIndex == 1) return bw::ControlMode::TouchButtons;
  return bw::ControlMode::Gyro;
}

}  // namespace

// ---- set-up and level control ----

void gameplay::onCreate() {
  bw::Engine& e = bw::engine();
  // pauseGame sets the scale to 0, and nextLevel reloads the scene without restoring it, so a
  // level has to set the clock running for itself.
  e.clock.setTimeScale(1);
  if (soundSlider) soundSlider->setValue(mainmenu::soundVolume);
  e.clock.setTargetFrameRate(0);
  for (bw::UiButton* b : Buttons)
    if (b) b->addListener([this, b] { OnButtonClicked(b); });
  e.clock.setSleepTimeout(bw::GameClock::kNeverSleep);

  // Must come before the rest of the set-up: guideRoute uses Instance and the cutscene hides
  // playerCamera, and both have to belong to the chosen bus by then.
  takeDrivenBus();
  if (bw::SceneObject* chosen = players.get(bus())) {
    bw::show(chosen);
    // Without a start pose for this level, the bus is still shown and stays where the scene put
    // it.
    if (bw::SceneObject* start = playerPostions.get(level())) {
      chosen->setPosition(start->position());
      chosen->setRotation(start->rotation());
    }
  }
  guideRoute(players.get(bus()));
  bw::show(levels.get(level()));
  bw::show(cutScenes.get(level()));
  bw::hide(playerCamera);
  if (bw::UiText* label = instructions.get(level())) bw::show(&label->object());
  // Levels count from 0 inside the code and from 1 on screen, so level 0 reads "1".
  if (LevelText) LevelText->text = std::to_string(level() + 1);
  ControlsFunction();
  start(AllCutSceen());
  // Index 4 is the last of the five levels that describe asks for. nextLevel takes its limit from
  // the length of the levels list instead, so both places matter when the number of levels
  // changes.
  if (level() == 4) bw::hide(nextLevelBtn);
}

// The guide lives outside this object, so the route line would otherwise outlast the level.
void gameplay::onDestroy() { bw::routeGuide() = {}; }

// The driver's map shows the level's route (the one the bus's autopilot
// follows) and the first station.
void gameplay::guideRoute(bw::SceneObject* chosen) {
  bw::RouteGuide& guide = bw::routeGuide();
  // Clearing comes first because the loop below appends: without it, the points would follow any
  // already there. A bus with no autopilot or no route for this level thus ends up with an empty
  // line.
  guide = {};
  auto* pilot = chosen ? chosen->getComponent<bw::Autopilot>() : nullptr;
  if (const bw::WaypointPath* path = pilot && pilot->route ? pilot->route->route(level()) : nullptr)
    for (int i = 0; i < path->count(); ++i) guide.line.push_back(path->point(i));
  // Done even when no route was found, so the station is still pointed out. It has to follow the
  // clearing above.
  if (Instance) Instance->guideTo(Instance->PickPos.get(level()));
}

// Whichever bus is chosen, the level's "player" is that bus: its route logic
// boards the first passengers and takes their drag, its chase camera gives way
// to the cutscene and shakes at the engine start.
void gameplay::takeDrivenBus() {
  Instance = route::onDrivenBus(Instance);
  playerCamera = route::onDrivenBus(playerCamera);
  CameraShake::instance = route::onDrivenBus(CameraShake::instance);
}

void gameplay::OnButtonClicked(bw::UiButton* clickedButton) {
  // Enabling the whole group first and then disabling the clicked button leaves that one as the
  // group's only disabled button, which marks the current choice. A null argument leaves the group
  // enabled.
  for (bw::UiButton* b : Buttons)
    if (b) b->setEnabled(true);
  if (clickedButton) clickedButton->setEnabled(false);
}

void gameplay::ControlsFunction() {
  const int index = bw::engine().store.getInt(keys::PlayerControl);
  bw::logInfo("Controls Index " + std::to_string(index));
  // Only shows the mark of the stored scheme; selectScheme is the one that also switches the other
  // marks off.
  bw::show(ActiveControls.get(index));
  bw::DrivingPackage::SetControlMode(modeFor(index));
}

// Goes by the scheme the driver has now, not by the stored one.
void gameplay::controlsChange() {
  // Steps round the schemes in stored order: wheel 0 to buttons 1, buttons to gyro 2, gyro back to
  // 0. In any other mode the press changes nothing.
  switch (bw::DrivingPackage::CurrentControlMode()) {
    case bw::ControlMode::TouchButtons: selectScheme(2); break;
    case bw::ControlMode::Gyro: selectScheme(0); break;
    case bw::ControlMode::SteeringWheel: selectScheme(1); break;
    default: break;
  }
}

// Keeps the mode, the stored index and the marks in step. For index 2, marks 0 and 1 go off and
// mark 2 comes on. The loop's 3 matches kSchemes in describe.
void gameplay::selectScheme(int storedIndex) {
  bw::DrivingPackage::SetControlMode(modeFor(storedIndex));
  bw::engine().store.setInt(keys::PlayerControl, storedIndex);
  for (int i = 0; i < 3; ++i)
    if (bw::SceneObject* mark = ActiveControls.get(i)) mark->setActive(i == storedIndex);
}

// Unlike selectScheme, this leaves the marks alone and saves the store at once.
void gameplay::storeScheme(int storedIndex) {
  bw::engine().store.setInt(keys::PlayerControl, storedIndex);
  bw::DrivingPackage::SetControlMode(modeFor(storedIndex));
  bw::engine().store.save();
}

void gameplay::SetControlsToSteering() { storeScheme(0); }
void gameplay::SetControlsToButtons() { storeScheme(1); }
void gameplay::SetControlsToGyro() { storeScheme(2); }

void gameplay::hideBanner() {
  // The ads manager can be absent, so each use of it is guarded. This undoes the banner that
  // pauseGame shows, which is why every way out of the pause calls it.
  if (AdsManager* a = route::ads()) a->hideAdmobBottomLeftBanner();
}

void gameplay::pauseGame() {
  if (AdsManager* a = route::ads()) {
    a->showAdmobInterstitial();
    a->showAdMobRectangleBannerBottomLeft();
  }
  // Both settings hold for the whole engine, not just this scene. Resuming, restarting, going on
  // to the next level and leaving for the menu therefore each set the volume back to 1.
  bw::engine().clock.setTimeScale(0);
  bw::MasterVolume::set(0);
}

void gameplay::resumeGame() {
  hideBanner();
  bw::engine().clock.setTimeScale(1);
  bw::MasterVolume::set(1);
}

void gameplay::restartLevel() {
  hideBanner();
  bw::engine().clock.setTimeScale(1);
  bw::MasterVolume::set(1);
  // The level number is left as it is, so the reloaded scene sets up the same level again.
  bw::engine().director.loadScene(bw::engine().director.activeSceneBuildIndex());
}

void gameplay::nextLevel() {
  hideBanner();
  bw::SceneDirector& director = bw::engine().director;
  // With five levels, level 4 meets 4 >= 4 and goes to the launch scene, while level 3 goes on to
  // set level 4.
  if (level() >= levels.count() - 1) {
    director.loadScene(scenes::launchIndex);
    // The complete screen of the last level silenced everything; the launch
    // scene never turns the sound back on by itself.
    bw::MasterVolume::set(1);
    return;
  }
  // One scene serves the levels, so this number is what makes the reload bring up the next one
  // instead of repeating the current one.
  levelSelection::levelNo = level() + 1;
  director.loadScene(director.activeSceneBuildIndex());
  bw::MasterVolume::set(1);
}

void gameplay::goToMainMenu() {
  hideBanner();
  bw::engine().director.loadScene(scenes::splash);
  bw::MasterVolume::set(1);
}

// ---- cutscene, seat belt and engine start ----

bw::Sequence gameplay::AllCutSceen() {
  // onCreate has already done these two steps, but describe also offers this sequence as an
  // operation of its own, so it sets its own starting state.
  bw::hide(playerCamera);
  bw::show(cutScenes.get(level()));
  // A level with no duration entry waits 0 seconds, so its cutscene gives way to the drive at
  // once.
  const float* length = Duration.at(level());
  co_await bw::waitGameSeconds(length ? *length : 0.0);
  showAfterCutscene();
  bw::engine().clock.setTimeScale(1);
  bw::hide(SkipBtn);
}

void gameplay::SkipCutScene() {
  // Ends the waiting AllCutSceen. Left running, it would call showAfterCutscene a second time when
  // its wait ran out and bring the start button back, perhaps after the engine had been started.
  // It stops this controller's other sequences too.
  stopAllSequences();
  showAfterCutscene();
  bw::hide(SkipBtn);
  if (AdsManager* a = route::ads()) a->showAdmobInterstitial();
}

void gameplay::showAfterCutscene() {
  // Shared by both ends of the cutscene, played out or skipped. Each caller hides the skip button
  // itself.
  bw::hide(cutScenes.get(level()));
  bw::show(arrows.get(level()));
  bw::show(AfterSceneAssets.get(level()));
  bw::show(StartBtn);
  bw::show(playerCamera);
  bw::hide(blackPanel);
}

void gameplay::StartEngine() { start(StartingEngineSound()); }

bw::Sequence gameplay::StartingEngineSound() {
  if (startEngineSound) startEngineSound->play();
  // Hidden before the first wait, so the button cannot be pressed again while the engine is
  // starting.
  bw::hide(StartBtn);
  route::shakeCamera(0.5f, 0.1f);
  co_await bw::waitGameSeconds(1);
  busEngineSoundsOn();
  // Owned by this controller, so stopping this controller's sequences ends it too.
  if (Instance) start(Instance->firstPassengersPicking());
  else bw::logError("gameplay.Instance: no route logic to board the first passengers");
  // The boarding above is started, not awaited, so the radio and the wait below run alongside it.
  // The seat belt sound therefore comes about 31 game seconds after the start button, 1 plus 30,
  // however long the boarding takes.
  PlaySong();
  co_await bw::waitGameSeconds(30);
  if (SeatBeltSound) SeatBeltSound->play();
}

void gameplay::seatBeltAnimation() { start(SeatBelt()); }

bw::Sequence gameplay::SeatBelt() {
  // The panel stays for 1.4 game seconds, and the reminder sound stops only once it has gone.
  bw::show(seatBeltPanel);
  co_await bw::waitGameSeconds(1.4);
  bw::hide(seatBeltPanel);
  if (SeatBeltSound) SeatBeltSound->stop();
}

void gameplay::busEngineSoundsOn() { setEngineSounds(1); }
void gameplay::busEngineSoundsOff() { setEngineSounds(0); }

// Called with 1 for on and 0 for off. Idle, maximum and minimum get the same value, so no range is
// left between them and 0 silences the engine at any speed.
void gameplay::setEngineSounds(float volume) {
  bw::SceneObject* chosen = players.get(bus());
  if (!chosen) return;
  auto* vehicle = chosen->getComponent<bw::VehicleController>();
  if (!vehicle) {
    bw::logError(chosen->name() + ": no vehicle controller for the engine sounds");
    return;
  }
  vehicle->idleEngineSoundVolume = volume;
  vehicle->maxEngineSoundVolume = volume;
  vehicle->minEngineSoundVolume = volume;
}

// ---- weather ----

void gameplay::setRoad(const bw::Material* m) {
  for (bw::RenderComponent* piece : road)
    if (piece) piece->setMaterial(m);
}

void gameplay::setBridgeEntry(const bw::Material* m) {
  if (!bridge) return;
  // Works on a copy and hands the whole list back, so the other slots keep their materials. The
  // slot changed is index 3, the fourth, hence the check for at least 4 entries.
  std::vector<const bw::Material*> list = bridge->materialList();
  if (list.size() < 4) {
    bw::logError("gameplay.bridge: needs at least 4 materials, has " + std::to_string(list.size()));
    return;
  }
  list[3] = m;
  bridge->setMaterialList(std::move(list));
}

void gameplay::setScenery(const bw::List<const bw::Material*>& list) {
  // Replaces the whole material list, so the given list must follow the slot order of the
  // environment's renderer.
  if (environment) environment->setMaterialList(list.items);
}

void gameplay::changeSkyBoxToDay() {
  bw::RenderEnvironment& env = bw::engine().environment;
  env.skybox = daySkybox;
  setRoad(normalRoadMaterial);
  setBridgeEntry(normalBridgeMaterial);
  setScenery(NormalMaterial);
  env.fog = false;
  // Turns off the lights that changeSkyBoxToNight switched on and swaps the cabin buttons back
  // with them.
  HeadLightsOff();
  bw::hide(RainParticle.get(bus()));
}

void gameplay::changeSkyBoxToNight() {
  bw::RenderEnvironment& env = bw::engine().environment;
  env.skybox = nightSkybox;
  env.fog = true;
  // Linear fog thickens evenly between the two distances: nothing is hidden up to 10 units, about
  // half at 55, and everything beyond 100 fades into the black fog colour.
  env.fogMode = bw::FogMode::Linear;
  env.fogStartDistance = 10;
  env.fogEndDistance = 100;
  env.fogColor = {0, 0, 0, 0};
  setBridgeEntry(firstLevelBridgeMaterial);
  setRoad(nightModeRoadMaterial);
  setScenery(NormalMaterial);
  HeadLightsOn();
  bw::hide(RainParticle.get(bus()));
}

void gameplay::changeSkyBoxToSnow() {
  // Snow, like rain, leaves the bridge entry and the headlights as the previous weather set them.
  bw::RenderEnvironment& env = bw::engine().environment;
  bw::show(SnowRain);
  env.skybox = fogSkybox;
  setRoad(snowRoad);
  setScenery(SnowMaterial);
  env.fog = false;
  bw::hide(RainParticle.get(bus()));
}

void gameplay::changeSkyBoxToRain() {
  bw::RenderEnvironment& env = bw::engine().environment;
  env.skybox = rainSkybox;
  setRoad(rainRoad);
  env.fog = false;
  setScenery(NormalMaterial);
  // The rain belongs to the chosen bus, which is why the other three weathers hide it by the same
  // bus index.
  bw::show(RainParticle.get(bus()));
}

// ---- cabin switches: the bus's object, then the on button, then the off button ----

void gameplay::HeadLightsOn() {
  // The button left visible is the one for the opposite action, so the pair also tells the driver
  // the current state. The weather methods switch the lights through here to keep that true.
  bw::show(HeadLights.get(bus()));
  bw::hide(HLOnBtn);
  bw::show(HLOffBtn);
}

void gameplay::HeadLightsOff() {
  bw::hide(HeadLights.get(bus()));
  bw::show(HLOnBtn);
  bw::hide(HLOffBtn);
}

void gameplay::WipperOn() {
  // The wiper is an animation that is enabled or disabled, where the lights and the air
  // conditioning are objects that are shown or hidden.
  if (bw::AnimationController* wiper = Wippers.get(bus())) wiper->setEnabled(true);
  bw::hide(WipperOnBtn);
  bw::show(WipperOffBtn);
}

void gameplay::WipperOff() {
  if (bw::AnimationController* wiper = Wippers.get(bus())) wiper->setEnabled(false);
  bw::show(WipperOnBtn);
  bw::hide(WipperOffBtn);
}

void gameplay::AcOn() {
  bw::show(AC.get(bus()));
  bw::hide(ACOnBtn);
  bw::show(ACOffBtn);
}

void gameplay::AcOff() {
  bw::hide(AC.get(bus()));
  bw::show(ACOnBtn);
  bw::hide(ACOffBtn);
}

// ---- radio ----

// Every song keeps its own channel, so a paused song resumes where it was.
void gameplay::leaveSong() {
  // Must run before CurrentSongIndex changes, as it pauses the channel and hides the image of the
  // old song. The buttons already take their playing state here because playSelected follows in
  // each caller.
  bw::hide(PlaySongBtn);
  bw::show(PauseSongBtn);
  if (bw::AudioChannel* s = Songs.get(CurrentSongIndex)) s->pause();
  bw::hide(ActiveSongImage.get(CurrentSongIndex));
}

void gameplay::playSelected() {
  if (bw::AudioChannel* s = Songs.get(CurrentSongIndex)) s->play();
  bw::show(ActiveSongImage.get(CurrentSongIndex));
}

// With 6 songs, indexes 0 to 5 are accepted and 6 is logged and ignored. Choosing the current song
// again pauses and replays its channel, so the radio also starts again if it was paused.
void gameplay::SongsSelection(int index) {
  // A control bound to a song the list does not have keeps the radio as it is,
  // so the selected index always names a song for the steps through the list.
  if (index < 0 || index >= Songs.count()) {
    bw::logError("gameplay.SongsSelection: no song " + std::to_string(index) + " among " +
                 std::to_string(Songs.count()));
    return;
  }
  leaveSong();
  CurrentSongIndex = index;
  playSelected();
}

void gameplay::NextSong() {
  leaveSong();
  CurrentSongIndex += 1;
  // Wraps past the end: with 6 songs, 5 becomes 6 and then 0.
  if (CurrentSongIndex >= Songs.count()) CurrentSongIndex = 0;
  playSelected();
}

void gameplay::PreviousSong() {
  leaveSong();
  CurrentSongIndex -= 1;
  // Wraps the other way: with 6 songs, 0 becomes -1 and then 5. This needs at least one song,
  // which describe asks for; an empty list would leave the index at -1.
  if (CurrentSongIndex < 0) CurrentSongIndex = Songs.count() - 1;
  playSelected();
}

void gameplay::StopSong() {
  // Pauses and keeps the index, so PlaySong carries on with the same song. The song's image stays
  // up meanwhile.
  if (bw::AudioChannel* s = Songs.get(CurrentSongIndex)) s->pause();
  bw::hide(PauseSongBtn);
  bw::show(PlaySongBtn);
}

void gameplay::PlaySong() {
  // Serves both the play button and the engine start, where it begins with whichever song
  // CurrentSongIndex is set to.
  if (bw::AudioChannel* s = Songs.get(CurrentSongIndex)) s->play();
  bw::show(PauseSongBtn);
  bw::hide(PlaySongBtn);
}

// ---- description ----

void gameplay::describe(bw::ClassBuilder<gameplay>& c) {
  // These are the smallest lengths for the lists looked up by level, bus or control scheme. A new
  // level or bus needs an entry in each list of its kind as well as a larger number here.
  constexpr size_t kLevels = 5, kBuses = 5, kSchemes = 3;
  // ActiveSongImage is tied to the length of Songs, not to a number, because CurrentSongIndex
  // looks up both.
  c.field("playerPostions", &gameplay::playerPostions).minLength(kLevels)
      .field("players", &gameplay::players).minLength(kBuses)
      .field("levels", &gameplay::levels).minLength(kLevels)
      .field("road", &gameplay::road)
      .field("cutScenes", &gameplay::cutScenes).minLength(kLevels)
      .field("arrows", &gameplay::arrows).minLength(kLevels)
      .field("ActiveSongImage", &gameplay::ActiveSongImage).sameLengthAs("Songs")
      .field("ActiveControls", &gameplay::ActiveControls).minLength(kSchemes)
      .field("AfterSceneAssets", &gameplay::AfterSceneAssets).minLength(kLevels)
      .field("HeadLights", &gameplay::HeadLights).minLength(kBuses)
      .field("Wippers", &gameplay::Wippers).minLength(kBuses)
      .field("AC", &gameplay::AC).minLength(kBuses)
      .field("RainParticle", &gameplay::RainParticle).minLength(kBuses)
      .field("playerCamera", &gameplay::playerCamera)
      .field("bridge", &gameplay::bridge)
      .field("seatBeltPanel", &gameplay::seatBeltPanel)
      .field("blackPanel", &gameplay::blackPanel)
      .field("environment", &gameplay::environment)
      .field("PlaySongBtn", &gameplay::PlaySongBtn)
      .field("PauseSongBtn", &gameplay::PauseSongBtn)
      .field("StartBtn", &gameplay::StartBtn)
      .field("SkipBtn", &gameplay::SkipBtn)
      .field("SnowRain", &gameplay::SnowRain)
      .field("HLOnBtn", &gameplay::HLOnBtn)
      .field("HLOffBtn", &gameplay::HLOffBtn)
      .field("WipperOnBtn", &gameplay::WipperOnBtn)
      .field("WipperOffBtn", &gameplay::WipperOffBtn)
      .field("ACOnBtn", &gameplay::ACOnBtn)
      .field("ACOffBtn", &gameplay::ACOffBtn)
      .field("nextLevelBtn", &gameplay::nextLevelBtn)
      .field("nightSkybox", &gameplay::nightSkybox)
      .field("rainSkybox", &gameplay::rainSkybox)
      .field("daySkybox", &gameplay::daySkybox)
      .field("fogSkybox", &gameplay::fogSkybox)
      .field("nightModeRoadMaterial", &gameplay::nightModeRoadMaterial)
      .field("normalRoadMaterial", &gameplay::normalRoadMaterial)
      .field("snowRoad", &gameplay::snowRoad)
      .field("rainRoad", &gameplay::rainRoad)
      .field("firstLevelBridgeMaterial", &gameplay::firstLevelBridgeMaterial)
      .field("normalBridgeMaterial", &gameplay::normalBridgeMaterial)
      .field("SnowMaterial", &gameplay::SnowMaterial).minLength(1)
      .field("NormalMaterial", &gameplay::NormalMaterial).minLength(1)
      .field("Duration", &gameplay::Duration).minLength(kLevels)
      .field("startEngineSound", &gameplay::startEngineSound)
      .field("SeatBeltSound", &gameplay::SeatBeltSound)
      .field("Songs", &gameplay::Songs).minLength(1)
      .field("CurrentSongIndex", &gameplay::CurrentSongIndex)
      .field("Instance", &gameplay::Instance)
      .field("instructions", &gameplay::instructions).minLength(kLevels)
      .field("LevelText", &gameplay::LevelText)
      .field("soundSlider", &gameplay::soundSlider)
      .field("Buttons", &gameplay::Buttons);
  // The operations are registered under text names that the compiler does not check against the
  // methods, so renaming a method does not change the name it is known by here.
  c.op("OnButtonClicked", &gameplay::OnButtonClicked)
      .op("ControlsFunction", &gameplay::ControlsFunction)
      .op("controlsChange", &gameplay::controlsChange)
      .op("SetControlsToSteering", &gameplay::SetControlsToSteering)
      .op("SetControlsToButtons", &gameplay::SetControlsToButtons)
      .op("SetControlsToGyro", &gameplay::SetControlsToGyro)
      .op("pauseGame", &gameplay::pauseGame)
      .op("resumeGame", &gameplay::resumeGame)
      .op("restartLevel", &gameplay::restartLevel)
      .op("nextLevel", &gameplay::nextLevel)
      .op("goToMainMenu", &gameplay::goToMainMenu)
      .op("AllCutSceen", &gameplay::AllCutSceen)
      .op("SkipCutScene", &gameplay::SkipCutScene)
      .op("StartEngine", &gameplay::StartEngine)
      .op("StartingEngineSound", &gameplay::StartingEngineSound)
      .op("seatBeltAnimation", &gameplay::seatBeltAnimation)
      .op("SeatBelt", &gameplay::SeatBelt)
      .op("busEngineSoundsOn", &gameplay::busEngineSoundsOn)
      .op("busEngineSoundsOff", &gameplay::busEngineSoundsOff)
      .op("changeSkyBoxToDay", &gameplay::changeSkyBoxToDay)
      .op("changeSkyBoxToNight", &gameplay::changeSkyBoxToNight)
      .op("changeSkyBoxToSnow", &gameplay::changeSkyBoxToSnow)
      .op("changeSkyBoxToRain", &gameplay::changeSkyBoxToRain)
      .op("HeadLightsOn", &gameplay::HeadLightsOn)
      .op("HeadLightsOff", &gameplay::HeadLightsOff)
      .op("WipperOn", &gameplay::WipperOn)
      .op("WipperOff", &gameplay::WipperOff)
      .op("AcOn", &gameplay::AcOn)
      .op("AcOff", &gameplay::AcOff)
      .op("SongsSelection", &gameplay::SongsSelection)
      .op("NextSong", &gameplay::NextSong)
      .op("PreviousSong", &gameplay::PreviousSong)
      .op("StopSong", &gameplay::StopSong)
      .op("PlaySong", &gameplay::PlaySong);
}
