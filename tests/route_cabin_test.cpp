/*
 * Drives the level controller's radio, weather and cabin switches directly and checks the scene
 * objects they change. SetUp fills the controller's fields with named materials, five sets of
 * per-bus parts and the button pairs, all in the switched-off state, and chooses bus 2. Tests then
 * call the controller's methods, by name where a table lists them, and read back materials, active
 * flags, audio state and the render environment. Table tests rebuild the fixture for a row when
 * leftovers of the previous row would spoil it.
 */
#include "route/gameplay.h"
#include "tests/route_fixture.h"

namespace {
using namespace bw;

// The level controller's radio, weather and cabin switches on small
// fixtures; the controller's object stays hidden, so no set-up runs.
class RouteCabinTest : public RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    g = &make("Level", false)->addComponent<gameplay>();
    for (const char* n : {"sky_day", "sky_night", "sky_rain", "sky_fog", "road_day", "road_night", "road_snow",
                          "road_rain", "bridge_day", "bridge_night", "scenery", "scenery_snow", "bridge_base"}) {
      auto m = std::make_unique<Material>();
      m->name = n;
      materials.push_back(std::move(m));
    }
    // The controller holds raw pointers into materials, which therefore has to outlive their use.
    g->daySkybox = mat("sky_day");
    g->nightSkybox = mat("sky_night");
    g->rainSkybox = mat("sky_rain");
    g->fogSkybox = mat("sky_fog");
    g->normalRoadMaterial = mat("road_day");
    g->nightModeRoadMaterial = mat("road_night");
    g->snowRoad = mat("road_snow");
    g->rainRoad = mat("road_rain");
    g->normalBridgeMaterial = mat("bridge_day");
    g->firstLevelBridgeMaterial = mat("bridge_night");
    // Two entries per set, so the weather table can tell that the whole scenery list was swapped,
    // not just its first slot.
    g->NormalMaterial.items = {mat("scenery"), mat("scenery")};
    g->SnowMaterial.items = {mat("scenery_snow"), mat("scenery_snow")};
    for (int i = 0; i < 3; ++i) g->road.items.push_back(with<RenderComponent>("Road" + std::to_string(i)));
    g->bridge = with<RenderComponent>("Bridge");
    // Five slots with the same base material make any replaced slot stand out. The weather changes
    // are expected to touch slot 3 and leave slot 2.
    g->bridge->materials.assign(5, mat("bridge_base"));
    g->environment = with<RenderComponent>("Scenery");
    g->SnowRain = make("Snow", false);
    // One entry per bus in each list, all off, so an effect on the wrong bus shows up.
    for (int i = 0; i < 5; ++i) {
      g->HeadLights.items.push_back(make("Lights" + std::to_string(i), false));
      g->RainParticle.items.push_back(make("Rain" + std::to_string(i), false));
      g->AC.items.push_back(make("AC" + std::to_string(i), false));
      auto* wiper = with<AnimationController>("Wiper" + std::to_string(i));
      // Wipers are switched through the component's enabled flag, while lights, rain and air
      // conditioning use the object's active flag.
      wiper->setEnabled(false);
      g->Wippers.items.push_back(wiper);
    }
    g->HLOnBtn = make("HLOn");
    g->HLOffBtn = make("HLOff", false);
    g->WipperOnBtn = make("WipperOn");
    g->WipperOffBtn = make("WipperOff", false);
    g->ACOnBtn = make("ACOn");
    g->ACOffBtn = make("ACOff", false);
    g->PlaySongBtn = make("PlaySong");
    g->PauseSongBtn = make("PauseSong", false);
    // The index is static and outlives a fixture, so it is set afresh here. Entry 2 of each
    // per-bus list is the one expected to react.
    VehicleSelection::_index = 2;
  }
  // Gives null for an unknown name, so pass only names listed in SetUp. When SetUp runs again
  // inside a test, a second set is appended and the first match is still returned; the unique_ptr
  // elements keep addresses stable as the vector grows.
  const Material* mat(const std::string& n) const {
    for (auto& m : materials)
      if (m->name == n) return m.get();
    return nullptr;
  }
  // Songs and their markers are parallel lists: entry i of one belongs to entry i of the other.
  // Markers start hidden.
  void songs(int n) {
    for (int i = 0; i < n; ++i) {
      g->Songs.items.push_back(with<AudioChannel>("Song" + std::to_string(i)));
      g->ActiveSongImage.items.push_back(make("SongMark" + std::to_string(i), false));
    }
  }
  // An empty road list also counts as a match.
  bool roadIs(const char* n) const {
    for (auto* r : g->road)
      if (r->sharedMaterial() != mat(n)) return false;
    return true;
  }
  std::vector<std::unique_ptr<Material>> materials;
  gameplay* g = nullptr;
};

// ---- radio ----

TEST_F(RouteCabinTest, NextAndPreviousWrapAround) {
  struct Case {
    int n, start;
    const char* op;
    int selected;
  };
  // With five songs, next from 4 gives 0 and previous from 0 gives 4; the other two rows step
  // without wrapping.
  for (Case c : {Case{5, 4, "NextSong", 0}, Case{5, 0, "PreviousSong", 4},
                 Case{5, 2, "NextSong", 3}, Case{5, 2, "PreviousSong", 1}}) {
    SCOPED_TRACE(c.start);
    // Each row needs a fresh world, because songs() appends to the lists and the row before left
    // audio and markers changed.
    TearDown();
    SetUp();
    songs(c.n);
    g->CurrentSongIndex = c.start;
    g->PlaySong();
    // The marker is set by hand so that the step has an old one to clear.
    g->ActiveSongImage.get(c.start)->setActive(true);
    callByName(*g, c.op);
    EXPECT_EQ(g->CurrentSongIndex, c.selected);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(g->Songs.get(i)->isPlaying(), i == c.selected) << i;
      EXPECT_EQ(g->ActiveSongImage.get(i)->activeSelf(), i == c.selected) << i;
    }
    // The song that was left is paused, not stopped, which is what lets it resume later.
    EXPECT_EQ(g->Songs.get(c.start)->state(), AudioChannel::State::Paused);
    EXPECT_TRUE(g->PauseSongBtn->activeSelf());
    EXPECT_FALSE(g->PlaySongBtn->activeSelf());
  }
}

TEST_F(RouteCabinTest, SongsResumeWherePaused) {
  songs(3);
  g->SongsSelection(1);
  // 60 frames advance a playing song by 1.0 s, so the 30 frames given to song 2 make 0.5 s.
  frames(60);
  g->SongsSelection(2);  // song 1 paused by the change
  frames(30);
  g->SongsSelection(1);
  EXPECT_NEAR(g->Songs.get(1)->position(), 1.0, 1e-6);
  EXPECT_NEAR(g->Songs.get(2)->position(), 0.5, 1e-6);
  frames(30);
  g->SongsSelection(1);  // the same song again goes on where it was
  EXPECT_NEAR(g->Songs.get(1)->position(), 1.5, 1e-6);
  EXPECT_TRUE(g->ActiveSongImage.get(1)->activeSelf());
  g->StopSong();
  EXPECT_EQ(g->Songs.get(1)->state(), AudioChannel::State::Paused);
  EXPECT_TRUE(g->PlaySongBtn->activeSelf());
  EXPECT_FALSE(g->PauseSongBtn->activeSelf());
  EXPECT_TRUE(g->ActiveSongImage.get(1)->activeSelf());  // the marker stays
  // These 30 frames pass while the song is paused, so its position must still be 1.5 s afterwards.
  frames(30);
  g->PlaySong();
  EXPECT_TRUE(g->Songs.get(1)->isPlaying());
  EXPECT_NEAR(g->Songs.get(1)->position(), 1.5, 1e-6);
  EXPECT_TRUE(g->PauseSongBtn->activeSelf());
  EXPECT_FALSE(g->PlaySongBtn->activeSelf());
}

TEST_F(RouteCabinTest, OneSongStepsResumeIt) {
  songs(1);
  g->PlaySong();
  frames(60);
  // With a single song both steps wrap back to index 0. The position of 1.0 s from the 60 frames
  // shows that neither restarted it.
  g->NextSong();
  EXPECT_EQ(g->CurrentSongIndex, 0);
  g->PreviousSong();
  EXPECT_EQ(g->CurrentSongIndex, 0);
  EXPECT_TRUE(g->Songs.get(0)->isPlaying());
  EXPECT_NEAR(g->Songs.get(0)->position(), 1.0, 1e-6);
}

TEST_F(RouteCabinTest, SelectingOutsideTheListKeepsTheRadioAsItIs) {
  songs(2);
  g->PlaySong();
  // 2 equals the song count and is the first index past the end; 7 is further out and -1 lies
  // below the range. The trace is cleared each time, so exactly one error per call is counted.
  for (int bad : {7, 2, -1}) {
    SCOPED_TRACE(bad);
    trace.clear();
    g->SongsSelection(bad);
    EXPECT_EQ(g->CurrentSongIndex, 0);
    EXPECT_TRUE(g->Songs.get(0)->isPlaying());
    EXPECT_EQ(traced("error").size(), 1u);
  }
  g->NextSong();
  EXPECT_EQ(g->CurrentSongIndex, 1);
  EXPECT_TRUE(g->Songs.get(1)->isPlaying());
}

// ---- weather ----

TEST_F(RouteCabinTest, WeatherTable) {
  // A row applies two weather changes in turn and lists the state after the second, which reveals
  // what a change resets and what it leaves behind. bridge3 is the material in bridge slot 3.
  struct Case {
    const char* name;
    std::vector<const char*> ops;
    const char* sky;
    bool fog;
    const char* road;
    const char* bridge3;
    const char* scenery;
    bool lights, rain, snow;
  };
  // Some effects carry over. Rain after night keeps the night material on the bridge, and night
  // after snow keeps the snow object active although road and scenery change back. Rain and snow
  // leave slot 3 alone, so it still has its base material.
  const std::vector<Case> cases = {
      {"night then day", {"changeSkyBoxToNight", "changeSkyBoxToDay"}, "sky_day", false, "road_day",
       "bridge_day", "scenery", false, false, false},
      {"night then rain", {"changeSkyBoxToNight", "changeSkyBoxToRain"}, "sky_rain", false,
       "road_rain", "bridge_night", "scenery", true, true, false},
      {"rain then snow", {"changeSkyBoxToRain", "changeSkyBoxToSnow"}, "sky_fog", false,
       "road_snow", "bridge_base", "scenery_snow", false, false, true},
      {"rain then day", {"changeSkyBoxToRain", "changeSkyBoxToDay"}, "sky_day", false, "road_day",
       "bridge_day", "scenery", false, false, false},
      {"snow then night", {"changeSkyBoxToSnow", "changeSkyBoxToNight"}, "sky_night", true,
       "road_night", "bridge_night", "scenery", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (auto op : c.ops) callByName(*g, op);
    const RenderEnvironment& env = engine().environment;
    EXPECT_EQ(env.skybox, mat(c.sky));
    EXPECT_EQ(env.fog, c.fog);
    EXPECT_TRUE(roadIs(c.road));
    ASSERT_EQ(g->bridge->materialList().size(), 5u);
    EXPECT_EQ(g->bridge->materialList()[3], mat(c.bridge3));
    EXPECT_EQ(g->bridge->materialList()[2], mat("bridge_base"));
    EXPECT_EQ(g->environment->materialList(), (std::vector<const Material*>{mat(c.scenery), mat(c.scenery)}));
    EXPECT_EQ(g->HeadLights.get(2)->activeSelf(), c.lights);
    EXPECT_EQ(g->HLOnBtn->activeSelf(), !c.lights);
    EXPECT_EQ(g->HLOffBtn->activeSelf(), c.lights);
    EXPECT_EQ(g->RainParticle.get(2)->activeSelf(), c.rain);
    EXPECT_EQ(g->SnowRain->activeSelf(), c.snow);
    // Lights and rain belong to one bus each, so the four buses not chosen must stay dark and dry.
    for (int b : {0, 1, 3, 4}) EXPECT_FALSE(g->HeadLights.get(b)->activeSelf() || g->RainParticle.get(b)->activeSelf());
  }
}

TEST_F(RouteCabinTest, NightFogAndTheOthersOnlySwitchItOff) {
  RenderEnvironment& env = engine().environment;
  // Mode and colour start at values other than the expected ones, so the checks prove that the
  // night change writes them.
  env.fogMode = FogMode::Exponential;
  env.fogColor = {1, 1, 1, 1};
  g->changeSkyBoxToNight();
  EXPECT_TRUE(env.fog);
  EXPECT_EQ(env.fogMode, FogMode::Linear);
  EXPECT_EQ(env.fogStartDistance, 10);
  EXPECT_EQ(env.fogEndDistance, 100);
  EXPECT_EQ(env.fogColor, (Color{0, 0, 0, 0}));
  // 7 differs from the 10 that night sets, so a later weather change that rewrote the distance
  // would be noticed.
  env.fogStartDistance = 7;
  for (auto op : {"changeSkyBoxToDay", "changeSkyBoxToSnow", "changeSkyBoxToRain"}) {
    // Switched on again each round, since the previous change turned it off.
    env.fog = true;
    callByName(*g, op);
    EXPECT_FALSE(env.fog);
    EXPECT_EQ(env.fogStartDistance, 7);
    EXPECT_EQ(env.fogEndDistance, 100);
  }
}

TEST_F(RouteCabinTest, EmptyRoadListAndShortBridgeLeaveTheRestRunning) {
  g->road.items.clear();
  // Two slots mean there is no slot 3 to replace: the bridge keeps its list. The empty road list
  // and the short bridge together report one error, and scenery and headlights are still handled.
  g->bridge->materials.assign(2, mat("bridge_base"));
  g->changeSkyBoxToNight();
  EXPECT_EQ(engine().environment.skybox, mat("sky_night"));
  EXPECT_EQ(g->bridge->materialList(), (std::vector<const Material*>{mat("bridge_base"), mat("bridge_base")}));
  EXPECT_EQ(traced("error").size(), 1u);
  EXPECT_EQ(g->environment->materialList().size(), 2u);
  EXPECT_TRUE(g->HeadLights.get(2)->activeSelf());
}

// ---- cabin switches ----

TEST_F(RouteCabinTest, SwitchesActOnTheChosenBusAndSwapTheirButtons) {
  // state is a function, not a value, because it has to be read again after each call.
  struct Case {
    const char* name;
    const char* on;
    const char* off;
    std::function<bool()> state;
    SceneObject* onBtn;
    SceneObject* offBtn;
  };
  const std::vector<Case> cases = {
      {"headlights", "HeadLightsOn", "HeadLightsOff", [&] { return g->HeadLights.get(2)->activeSelf(); },
       g->HLOnBtn, g->HLOffBtn},
      {"wipers", "WipperOn", "WipperOff", [&] { return g->Wippers.get(2)->enabled(); },
       g->WipperOnBtn, g->WipperOffBtn},
      {"air conditioning", "AcOn", "AcOff", [&] { return g->AC.get(2)->activeSelf(); }, g->ACOnBtn,
       g->ACOffBtn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Switching on twice must give the same result as once; a toggle would fail the second round.
    for (int repeat = 0; repeat < 2; ++repeat) {
      callByName(*g, c.on);
      EXPECT_TRUE(c.state());
      EXPECT_FALSE(c.onBtn->activeSelf());
      EXPECT_TRUE(c.offBtn->activeSelf());
    }
    callByName(*g, c.off);
    EXPECT_FALSE(c.state());
    EXPECT_TRUE(c.onBtn->activeSelf());
    EXPECT_FALSE(c.offBtn->activeSelf());
  }
  for (int b : {0, 1, 3, 4}) EXPECT_FALSE(g->Wippers.get(b)->enabled());
}

TEST_F(RouteCabinTest, WipersRunOnlyWhileOn) {
  AnimationController* wiper = g->Wippers.get(2);
  g->WipperOn();
  frames(30);
  const float ran = wiper->phase();
  EXPECT_GT(ran, 0);
  g->WipperOff();
  frames(30);
  // An exact comparison fits here: a disabled controller must not advance its phase at all over
  // the 30 frames.
  EXPECT_EQ(wiper->phase(), ran);
  EXPECT_TRUE(g->WipperOnBtn->activeSelf());
}

}  // namespace
