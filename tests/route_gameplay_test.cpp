/*
 * Tests the level controller on a scene built in code, from set-up and control schemes through
 * pause and level changes to cutscene, engine start and seat belt. Showing the inactive object
 * that carries the controller runs its set-up, so a test that needs another level or bus there
 * writes these static values before create(). Results are read from the scene objects, the store,
 * the global clock and volume, and the trace of calls. Timed steps run through a Timeline and are
 * compared as frame numbers, 60 to the second.
 */
#include "effects/CameraShake.h"
#include "flow/mainmenu.h"
#include "route/GlideStep.h"
#include "route/Player.h"
#include "route/gameplay.h"
#include "tests/route_fixture.h"

namespace {
using namespace bw;

// A level scene with five levels, five buses and three scheme marks; the
// controller is created when its object is shown.
class RouteGameplayTest : public RouteTest {
 protected:
  // The base set-up comes first: it registers the classes and resets the chosen level and bus to
  // 0. The level object is made hidden, which holds the controller back until its lists are
  // filled.
  void SetUp() override {
    RouteTest::SetUp();
    holder = make("Level", false);
    g = &holder->addComponent<gameplay>();
    for (int i = 0; i < 5; ++i) {
      SceneObject* start = make("Start" + std::to_string(i));
      // The start poses differ in place and yaw, so a wrong index shows: start 2 is at x 20 with a
      // yaw of 60 degrees.
      start->setPosition({10.0f * i, 0, 3});
      start->setRotation(Quat::euler({0, 30.0f * i, 0}));
      g->playerPostions.items.push_back(start);
      g->players.items.push_back(make("Bus" + std::to_string(i), false));
      g->levels.items.push_back(make("LevelObjects" + std::to_string(i), false));
      g->cutScenes.items.push_back(make("Cut" + std::to_string(i), false));
      g->arrows.items.push_back(make("Arrows" + std::to_string(i), false));
      g->AfterSceneAssets.items.push_back(make("After" + std::to_string(i), false));
      g->instructions.items.push_back(with<UiText>("Instruction" + std::to_string(i), false));
      // The cutscene of level i lasts 2 + i seconds: 2 s at level 0 and 3 s at level 1.
      g->Duration.items.push_back(2.0f + i);
      g->HeadLights.items.push_back(make("Lights" + std::to_string(i), false));
      g->AC.items.push_back(make("AC" + std::to_string(i), false));
      g->RainParticle.items.push_back(make("Rain" + std::to_string(i), false));
      auto* wiper = with<AnimationController>("Wiper" + std::to_string(i));
      wiper->setEnabled(false);
      g->Wippers.items.push_back(wiper);
    }
    for (int i = 0; i < 3; ++i) g->ActiveControls.items.push_back(make("Mark" + std::to_string(i), false));
    g->playerCamera = make("Camera");
    g->blackPanel = make("Black");
    g->StartBtn = make("Start", false);
    g->SkipBtn = make("Skip");
    g->seatBeltPanel = make("SeatBeltPanel", false);
    g->nextLevelBtn = make("Next");
    g->LevelText = with<UiText>("LevelText");
    g->LevelText->text = "?";
    g->soundSlider = with<UiSlider>("Slider");
    g->startEngineSound = sound("EngineStart");
    // Without the half-second clip of the engine start, since the seat belt test needs this
    // channel to play for longer than that.
    g->SeatBeltSound = with<AudioChannel>("SeatBelt");
    g->PlaySongBtn = make("PlaySong");
    g->PauseSongBtn = make("PauseSong", false);
    for (int i = 0; i < 3; ++i) {
      g->Songs.items.push_back(with<AudioChannel>("Song" + std::to_string(i)));
      g->ActiveSongImage.items.push_back(make("SongMark" + std::to_string(i), false));
    }
  }
  void create() { holder->setActive(true); }

  SceneObject* holder = nullptr;
  gameplay* g = nullptr;
};

// ---- set-up ----

struct SetUpCase {
  // text is the level index plus one, and nextShown is false for index 4, the last of the five
  // levels.
  int level, bus;
  const char* text;
  bool nextShown;
};

// Level and bus differ in two of the cases, so mixed-up indices fail: level 2 with bus 3 puts Bus3
// at Start2, at (20, 0, 3) with a yaw of 60 degrees.
TEST_F(RouteGameplayTest, SetUpPlacesTheChosenBusAndShowsTheLevel) {
  for (SetUpCase c : {SetUpCase{0, 0, "1", true}, SetUpCase{2, 3, "3", true}, SetUpCase{4, 1, "5", false}}) {
    SCOPED_TRACE(c.level);
    levelSelection::levelNo = c.level;
    VehicleSelection::_index = c.bus;
    mainmenu::soundVolume = 0.25f;
    engine().clock.setTimeScale(0);
    // The cases share these scene objects, so what the last case showed or hid is put back before
    // the next controller starts.
    for (auto* o : g->players) o->setActive(false);
    for (auto* o : g->levels) o->setActive(false);
    for (auto* o : g->cutScenes) o->setActive(false);
    g->playerCamera->setActive(true);
    g->nextLevelBtn->setActive(true);
    // A fresh controller for each case.
    SceneObject* fresh = make("Level" + std::to_string(c.level), false);
    // The new controller gets just the references listed here. Its lists name the same objects as
    // those of g, which is why the results can be read through g.
    auto& h = fresh->addComponent<gameplay>();
    h.playerPostions = g->playerPostions;
    h.players = g->players;
    h.levels = g->levels;
    h.cutScenes = g->cutScenes;
    h.instructions = g->instructions;
    h.ActiveControls = g->ActiveControls;
    h.Duration = g->Duration;
    h.playerCamera = g->playerCamera;
    h.nextLevelBtn = g->nextLevelBtn;
    h.LevelText = g->LevelText;
    h.soundSlider = g->soundSlider;
    fresh->setActive(true);

    EXPECT_EQ(engine().clock.timeScale(), 1);
    EXPECT_FLOAT_EQ(g->soundSlider->value, 0.25f);
    EXPECT_EQ(engine().clock.targetFrameRate(), 0);
    EXPECT_EQ(engine().clock.sleepTimeout(), -1);
    for (int b = 0; b < 5; ++b) EXPECT_EQ(g->players.get(b)->activeSelf(), b == c.bus);
    SceneObject* bus = g->players.get(c.bus);
    SceneObject* start = g->playerPostions.get(c.level);
    EXPECT_EQ(bus->position(), start->position());
    EXPECT_NEAR(glideAngle(bus->rotation(), start->rotation()), 0, 1e-3);
    for (int l = 0; l < 5; ++l) {
      EXPECT_EQ(g->levels.get(l)->activeSelf(), l == c.level);
      EXPECT_EQ(g->cutScenes.get(l)->activeSelf(), l == c.level);
      EXPECT_EQ(g->instructions.get(l)->object().activeSelf(), l == c.level);
    }
    EXPECT_FALSE(g->playerCamera->activeSelf());
    EXPECT_EQ(g->LevelText->text, c.text);
    EXPECT_EQ(g->nextLevelBtn->activeSelf(), c.nextShown);
    EXPECT_EQ(engine().sequences.runningFor(&h), 1u);  // the cutscene
    fresh->destroy();
    frames(1);
    // The resets at the top of the loop leave out the instructions; without this, level 0's text
    // would still be shown in the case for level 2.
    for (auto* o : g->instructions) o->object().setActive(false);
  }
}

// ---- control scheme ----

TEST_F(RouteGameplayTest, StoredControlIndexSelectsTheScheme) {
  // A missing key must act as index 0, the steering wheel, down to the logged number.
  struct Case {
    int stored;  // -1: no key
    ControlMode mode;
    int mark;
  };
  for (Case c : {Case{-1, ControlMode::SteeringWheel, 0}, Case{0, ControlMode::SteeringWheel, 0},
                 Case{1, ControlMode::TouchButtons, 1}, Case{2, ControlMode::Gyro, 2}}) {
    SCOPED_TRACE(c.stored);
    engine().store.openInMemory();
    if (c.stored >= 0) engine().store.setInt("PlayerControl", c.stored);
    DrivingPackage::SetControlMode(ControlMode::Keyboard);
    for (auto* m : g->ActiveControls) m->setActive(false);
    trace.clear();
    g->ControlsFunction();
    EXPECT_EQ(DrivingPackage::CurrentControlMode(), c.mode);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->ActiveControls.get(i)->activeSelf(), i == c.mark);
    EXPECT_EQ(count("log Controls Index " + std::to_string(c.stored < 0 ? 0 : c.stored)), 1);
  }
}

// The next scheme follows from the mode in force: buttons to gyro, gyro to wheel, wheel to
// buttons. The stored number is also the index of the mark shown.
TEST_F(RouteGameplayTest, ControlsChangeCyclesButtonsGyroWheelByTheCurrentMode) {
  struct Step {
    ControlMode mode;
    int stored;
    int mark;
  };
  DrivingPackage::SetControlMode(ControlMode::TouchButtons);
  engine().store.setInt("PlayerControl", 1);
  // Leaves no write pending, so those counted after the loop come from controlsChange().
  engine().store.save();
  for (Step s : {Step{ControlMode::Gyro, 2, 2}, Step{ControlMode::SteeringWheel, 0, 0},
                 Step{ControlMode::TouchButtons, 1, 1}}) {
    g->controlsChange();
    EXPECT_EQ(DrivingPackage::CurrentControlMode(), s.mode);
    EXPECT_EQ(engine().store.getInt("PlayerControl"), s.stored);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->ActiveControls.get(i)->activeSelf(), i == s.mark);
  }
  EXPECT_GT(engine().store.pendingWrites(), 0u);  // written, not saved

  // Another mode changes nothing.
  engine().store.save();
  DrivingPackage::SetControlMode(ControlMode::Keyboard);
  g->controlsChange();
  EXPECT_EQ(DrivingPackage::CurrentControlMode(), ControlMode::Keyboard);
  EXPECT_EQ(engine().store.pendingWrites(), 0u);
  EXPECT_TRUE(g->ActiveControls.get(1)->activeSelf());
}

// Unlike controlsChange(), these operations save at once, so no write is pending, and they don't
// touch the marks: mark 1 stays the shown one even when gyro, stored as 2, is chosen.
TEST_F(RouteGameplayTest, SetControlsToStoresSavesAndLeavesTheMarks) {
  struct Case {
    const char* op;
    int stored;
    ControlMode mode;
  };
  g->ActiveControls.get(1)->setActive(true);
  for (Case c : {Case{"SetControlsToGyro", 2, ControlMode::Gyro},
                 Case{"SetControlsToSteering", 0, ControlMode::SteeringWheel},
                 Case{"SetControlsToButtons", 1, ControlMode::TouchButtons}}) {
    callByName(*g, c.op);
    EXPECT_EQ(engine().store.getInt("PlayerControl"), c.stored);
    EXPECT_EQ(DrivingPackage::CurrentControlMode(), c.mode);
    EXPECT_EQ(engine().store.pendingWrites(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->ActiveControls.get(i)->activeSelf(), i == 1);
  }
}

TEST_F(RouteGameplayTest, ClickedButtonOfTheGroupIsTheOneDisabled) {
  for (int i = 0; i < 3; ++i) g->Buttons.items.push_back(with<UiButton>("Button" + std::to_string(i)));
  create();
  auto enabled = [&] {
    std::vector<bool> v;
    for (auto* b : g->Buttons) v.push_back(b->enabled());
    return v;
  };
  // An accepted click disables its own button and enables the others. The second click on button 2
  // is refused, and the click on button 0 then frees it again.
  EXPECT_EQ(g->Buttons.get(2)->click(), UiButton::Click::Done);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(g->Buttons.get(2)->click(), UiButton::Click::Disabled);
  EXPECT_EQ(g->Buttons.get(0)->click(), UiButton::Click::Done);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
}

// ---- pause and the level changes ----

TEST_F(RouteGameplayTest, PauseAndResume) {
  // Level 0 has a cutscene of 2 s. Five seconds at time scale 0 don't end it, and the full 2 s
  // remain after the resume, since the pause came before the first frame.
  create();
  trace.clear();
  g->pauseGame();
  EXPECT_EQ(engine().clock.timeScale(), 0);
  EXPECT_EQ(MasterVolume::get(), 0);
  EXPECT_EQ(traced("ads"), (std::vector<std::string>{"ads showAdmobInterstitial", "ads showAdMobRectangleBannerBottomLeft"}));
  // The cutscene's wait stands still while paused.
  seconds(5);
  EXPECT_FALSE(g->StartBtn->activeSelf());
  trace.clear();
  g->resumeGame();
  EXPECT_EQ(engine().clock.timeScale(), 1);
  EXPECT_EQ(MasterVolume::get(), 1);
  EXPECT_EQ(traced("ads"), std::vector<std::string>{"ads hideAdmobBottomLeftBanner"});
  seconds(2);
  EXPECT_TRUE(g->StartBtn->activeSelf());
}

// Builds the trace line expected for a reload of the current scene: its name when it has a build
// index, otherwise the negative index itself, as in "scene load -1".
std::string reloadLine() {
  int i = engine().director.activeSceneBuildIndex();
  return "scene load " + (i >= 0 ? engine().director.activeSceneName() : std::to_string(i));
}

// Each case starts paused, with time scale and volume at 0. The operations hide the banner and
// restore the volume, but the restart alone sets the time scale back to 1; the others leave it at
// 0. From level 4, nextLevel keeps the index and loads splash.
TEST_F(RouteGameplayTest, LevelChanges) {
  struct Case {
    const char* name;
    const char* op;
    int levelBefore;
    int levelAfter;
    std::string load;
    float timeScaleAfter;
  };
  const std::vector<Case> cases = {
      {"restart", "restartLevel", 2, 2, reloadLine(), 1},
      {"next from 2", "nextLevel", 2, 3, reloadLine(), 0},
      {"next from the last", "nextLevel", 4, 4, "scene load splash", 0},
      {"menu", "goToMainMenu", 1, 1, "scene load splash", 0},
  };
  create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    levelSelection::levelNo = c.levelBefore;
    g->pauseGame();
    trace.clear();
    callByName(*g, c.op);
    EXPECT_EQ(levelSelection::levelNo, c.levelAfter);
    EXPECT_EQ(traced("scene"), std::vector<std::string>{c.load});
    EXPECT_EQ(count("ads hideAdmobBottomLeftBanner"), 1);
    EXPECT_EQ(MasterVolume::get(), 1);
    EXPECT_EQ(engine().clock.timeScale(), c.timeScaleAfter);
  }
}

// ---- cutscene, engine start, seat belt ----

TEST_F(RouteGameplayTest, CutsceneEndsAfterItsDuration) {
  levelSelection::levelNo = 1;  // 3 seconds
  create();
  Timeline t;
  // The parts of the change must hold in the same frame, number 180 for 3 s. The run goes on to
  // 240, so a late change is still reported by its frame.
  t.watch("ready", [&] {
    return g->StartBtn->activeSelf() && g->playerCamera->activeSelf() && g->arrows.get(1)->activeSelf() &&
           g->AfterSceneAssets.get(1)->activeSelf() && !g->cutScenes.get(1)->activeSelf() &&
           !g->blackPanel->activeSelf() && !g->SkipBtn->activeSelf();
  });
  t.run([&] { frames(1); }, frameAt(4));
  EXPECT_EQ(t.frameOf("ready"), frameAt(3));
  EXPECT_FALSE(g->arrows.get(0)->activeSelf());
  // An ending by time asks for no interstitial; a skip does.
  EXPECT_EQ(count("ads showAdmobInterstitial"), 0);
}

// Skips halfway through the 2 s. The time scale is 0 beforehand to show that the skip doesn't
// write it, and no sequence may remain, or the cutscene's own end would still follow.
TEST_F(RouteGameplayTest, SkipShowsTheSameAtOnceWithAnInterstitialAndKeepsTheTimeScale) {
  create();
  seconds(1);
  engine().clock.setTimeScale(0);
  trace.clear();
  g->SkipCutScene();
  EXPECT_TRUE(g->StartBtn->activeSelf());
  EXPECT_TRUE(g->playerCamera->activeSelf());
  EXPECT_TRUE(g->arrows.get(0)->activeSelf());
  EXPECT_TRUE(g->AfterSceneAssets.get(0)->activeSelf());
  EXPECT_FALSE(g->cutScenes.get(0)->activeSelf());
  EXPECT_FALSE(g->blackPanel->activeSelf());
  EXPECT_FALSE(g->SkipBtn->activeSelf());
  EXPECT_EQ(traced("ads"), std::vector<std::string>{"ads showAdmobInterstitial"});
  EXPECT_EQ(engine().clock.timeScale(), 0);
  EXPECT_EQ(engine().sequences.runningFor(g), 0u);
}

// The engine volumes belong to the vehicle at the chosen index in players, the boarding to the
// Player in Instance. Here these are two separate objects, so both routes are tested apart.
TEST_F(RouteGameplayTest, EngineStartThenEngineSoundsBoardingAndRadioAfterOneSecond) {
  VehicleSelection::_index = 2;
  auto* vehicle = &g->players.get(2)->addComponent<VehicleController>();
  SceneObject* busObject = make("RouteBus");
  auto& body = busObject->addComponent<PhysicsBody>();
  body.isKinematic = true;
  auto* player = &busObject->addComponent<Player>();
  player->Rccam = make("Rccam");
  g->Instance = player;
  g->CurrentSongIndex = 1;
  SceneObject* camera = make("ShakenCamera");
  camera->setLocalPosition({1, 2, 3});
  auto* shake = &camera->addComponent<CameraShake>();
  create();
  g->SkipCutScene();
  g->StartEngine();
  EXPECT_TRUE(shake->isShaking);
  EXPECT_FLOAT_EQ(shake->shakeDuration, 0.5f);
  EXPECT_FLOAT_EQ(shake->shakeMagnitude, 0.1f);
  EXPECT_FALSE(g->StartBtn->activeSelf());
  EXPECT_TRUE(g->startEngineSound->isPlaying());
  EXPECT_EQ(vehicle->idleEngineSoundVolume, 0);

  // Frame 0 is the engine start. The engine sounds and the radio come at frame 60, the boarding's
  // camera change at 120 and the seat belt sound at 1860.
  Timeline t;
  t.watch("engine sounds", [&] {
    return vehicle->idleEngineSoundVolume == 1 && vehicle->maxEngineSoundVolume == 1 &&
           vehicle->minEngineSoundVolume == 1;
  });
  t.watch("radio", [&] { return g->Songs.get(1)->isPlaying() && g->PauseSongBtn->activeSelf(); });
  t.watch("boarding", [&] { return !player->Rccam->activeSelf(); });
  t.watch("seat belt sound", [&] { return g->SeatBeltSound->isPlaying(); });
  t.run([&] { frames(1); }, frameAt(32));
  EXPECT_EQ(t.frameOf("engine sounds"), frameAt(1));
  EXPECT_EQ(t.frameOf("radio"), frameAt(1));
  EXPECT_EQ(t.frameOf("boarding"), frameAt(2));  // its own 1-second wait
  EXPECT_EQ(t.frameOf("seat belt sound"), frameAt(31));
  EXPECT_EQ(engine().sequences.runningFor(player), 0u);

  g->busEngineSoundsOff();
  EXPECT_EQ(vehicle->idleEngineSoundVolume + vehicle->maxEngineSoundVolume + vehicle->minEngineSoundVolume, 0);
}

// One second in, the boarding has begun and waits its own second. Stopping the level controller's
// sequences must end it there: at 4 s the camera, due to be hidden at 2 s, is still shown.
TEST_F(RouteGameplayTest, FirstBoardingBelongsToTheLevelController) {
  SceneObject* busObject = make("RouteBus");
  busObject->addComponent<PhysicsBody>().isKinematic = true;
  auto* player = &busObject->addComponent<Player>();
  player->Rccam = make("Rccam");
  g->Instance = player;
  create();
  g->SkipCutScene();
  g->StartEngine();
  seconds(1);
  EXPECT_EQ(engine().sequences.runningFor(g), 2u);
  g->stopAllSequences();
  seconds(3);
  EXPECT_TRUE(player->Rccam->activeSelf());  // the boarding never reached its camera step
}

TEST_F(RouteGameplayTest, SeatBeltPanelAndSound) {
  g->Instance = nullptr;
  create();
  g->SkipCutScene();
  g->StartEngine();
  g->seatBeltAnimation();  // before the sound: it does not prevent it
  EXPECT_TRUE(g->seatBeltPanel->activeSelf());
  Timeline t;
  t.watch("panel gone", [&] { return !g->seatBeltPanel->activeSelf(); });
  t.watch("sound", [&] { return g->SeatBeltSound->isPlaying(); });
  t.run([&] { frames(1); }, frameAt(31));
  EXPECT_EQ(t.frameOf("panel gone"), frameAt(1.4));
  EXPECT_EQ(t.frameOf("sound"), frameAt(31));
  // The sound plays by now, and the end of the panel's time stops it: 1.3 s and 0.1 s make 78 + 6
  // = 84 frames, the same 1.4 s as above.
  g->seatBeltAnimation();
  seconds(1.3);
  EXPECT_TRUE(g->SeatBeltSound->isPlaying());
  seconds(0.1);
  EXPECT_FALSE(g->SeatBeltSound->isPlaying());
  EXPECT_EQ(g->SeatBeltSound->state(), AudioChannel::State::Stopped);
}

}  // namespace
