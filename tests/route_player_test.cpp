/*
 * Tests the route logic of a bus: how a trigger volume's tag starts a prompt, a station stop, a
 * roadside scene or the approach mover, and at which frame the later steps follow. A test enters a
 * volume or starts a sequence directly, then a Timeline runs frames, 60 to the second, and records
 * when a condition first held. The chosen level and bus are static values that pick the lists,
 * door and camera in use, so they are set before the entry. Player and Mover act on the same bus
 * and body, Player and the radio on the same song.
 */
#include <climits>

#include "route/GlideStep.h"
#include "route/Mover.h"
#include "route/Player.h"
#include "route/gameplay.h"
#include "tests/route_fixture.h"

namespace {
using namespace bw;

// A bus with its route logic, body and mover; station poses at the bus's own
// pose unless a test moves them; one radio song playing.
class RoutePlayerTest : public RouteTest {
 protected:
  // The parts are wired so that a reaction shows at once: a song already plays, the mover is
  // disabled, and the arrows, panels and station cameras are hidden.
  void SetUp() override {
    RouteTest::SetUp();
    bus = make("Bus");
    body = &bus->addComponent<PhysicsBody>();
    body->isKinematic = true;
    // The route logic sets drags of 10, 8, 4, 1 and 0.01 in these tests, so 0.5 means that nothing
    // has touched the body yet.
    body->drag = 0.5f;
    p = &bus->addComponent<Player>();
    mover = &bus->addComponent<Mover>();
    mover->setEnabled(false);
    radio = make("Radio", false);
    g = &radio->addComponent<gameplay>();  // never shown: no set-up, only its radio
    song = with<AudioChannel>("Song");
    // The same channel stands in both lists, so one song shows what the player and the radio do to
    // it.
    g->Songs.items.push_back(song);
    p->Songs.items.push_back(song);
    p->PlayCurrentSong = g;
    song->play();
    // Five of each, for level and bus indices 0 to 4; a test that uses bus 5 adds its own door and
    // camera.
    for (int i = 0; i < 5; ++i) {
      std::string n = std::to_string(i);
      p->PickPos.items.push_back(make("PickPos" + n));
      p->DropPos.items.push_back(make("DropPos" + n));
      p->pParking.items.push_back(make("PickParking" + n));
      p->Dparking.items.push_back(make("DropParking" + n));
      p->BusCam.items.push_back(make("BusCam" + n, false));
      p->BusDoor.items.push_back(with<AnimationController>("Door" + n));
      p->pickWaypoints.items.push_back(with<WaypointPath>("Path" + n));
      mover->PickTarget.items.push_back(make("PickTarget" + n));
      mover->DropTarget.items.push_back(make("DropTarget" + n));
    }
    for (int i = 0; i < 7; ++i) {
      SceneObject* scene = make("Scene" + std::to_string(i), false);
      // Object and timeline both start switched off, because some scenes are checked by the object
      // being shown and others by the timeline being enabled.
      scene->addComponent<TimelinePlayer>().setEnabled(false);
      p->SmallScene.items.push_back(scene);
    }
    for (int i = 0; i < 4; ++i) p->SmallSceneCamera.items.push_back(make("SceneCam" + std::to_string(i), false));
    p->Controls = make("Controls");
    p->Rccam = make("Rccam");
    p->CompletePanel = make("Complete", false);
    p->FailedScreen = make("Failed", false);
    p->RightArrow = make("Right", false);
    p->LeftArrow = make("Left", false);
    p->StraightArrow = make("Straight", false);
    p->barrier2 = make("Barrier2");
    p->barrier2->addComponent<AnimationController>().setEnabled(false);
    p->barrier = with<AnimationController>("Barrier");
    // Channels made by sound() leave a trace line when played, which the counts of door and prompt
    // sounds rely on.
    p->DoorSound = sound("DoorSound");
    p->ElephantSound = sound("Elephant");
    p->siphorn = sound("Horn");
    p->TurnRight = sound("TurnRight");
    p->TurnLeft = sound("TurnLeft");
    p->GoStraight = sound("GoStraight");
    p->TicketBooked = with<UiText>("Booked");
    p->TicketLeft = with<UiText>("Left");
    // A marker text: where it still stands at the end, no ticket count was written.
    p->TicketBooked->text = "scene";
    p->TicketLeft->text = "scene";
  }

  // n walkers each carrying a disabled follower and a walk animation.
  void walkers(List<SceneObject*>& list, const std::string& name, int n) {
    // The walkers start visible but standing, so walking() is false until a boarding sends them
    // off.
    for (int i = 0; i < n; ++i) {
      SceneObject* w = make(name + std::to_string(i));
      w->addComponent<PathFollower>().setEnabled(false);
      w->addComponent<AnimationController>();
      list.items.push_back(w);
    }
  }
  // Seats are passengers already in place, hidden until a boarding swaps a walker for one of them.
  void seats(List<SceneObject*>& list, const std::string& name, int n) {
    for (auto* o : makeMany(name, n, false)) list.items.push_back(o);
  }
  // Both halves must hold: a follower that moves without the walk animation doesn't count as
  // walking.
  bool walking(SceneObject* w) const {
    return w->getComponent<PathFollower>()->enabled() && w->getComponent<AnimationController>()->getBool("walk");
  }
  AnimationController* door(int b) { return p->BusDoor.get(b); }
  // Counts plays rather than asking whether the sound is on, so a full stop with one opening and
  // one closing gives 2.
  int doorSounds() const { return count("audio play DoorSound"); }

  // Pointers to objects that the world creates. SetUp() assigns them afresh, so a test that
  // rebuilds the scene midway must not keep copies of the old ones.
  SceneObject* bus = nullptr;
  PhysicsBody* body = nullptr;
  Player* p = nullptr;
  Mover* mover = nullptr;
  SceneObject* radio = nullptr;
  gameplay* g = nullptr;
  AudioChannel* song = nullptr;
};

// ---- tag dispatch ----

TEST_F(RoutePlayerTest, EachTagStartsItsReaction) {
  struct Case {
    const char* tag;
    std::function<bool()> started;
  };
  // The conditions are checked with no frame in between, so they cover what the trigger call
  // itself does. Pick and Drop hide their parking at once because the station poses equal the
  // bus's own pose. The lambdas read the fixture's members when they are called, and so see the
  // scene rebuilt for their case, not the one that stood when the table was made.
  const std::vector<Case> cases = {
      {"TurnRight", [&] { return p->RightArrow->activeSelf() && p->TurnRight->isPlaying(); }},
      {"TurnLeft", [&] { return p->LeftArrow->activeSelf() && p->TurnLeft->isPlaying(); }},
      {"GoStraight", [&] { return p->StraightArrow->activeSelf() && p->GoStraight->isPlaying(); }},
      {"Water", [&] { return p->FailedScreen->activeSelf() && count("ads showAdmobInterstitial") == 1; }},
      {"Barrier", [&] { return p->barrier->getBool("barrier"); }},
      {"Pick", [&] { return body->drag == 10 && !p->pParking.get(0)->activeSelf(); }},
      {"Drop", [&] { return body->drag == 10 && !p->Dparking.get(0)->activeSelf(); }},
      {"ElephantScene", [&] { return body->drag == 4 && !song->isPlaying(); }},
      {"checkpoint", [&] { return p->barrier2->getComponent<AnimationController>()->enabled(); }},
      {"CowScene", [&] { return body->drag == 4 && !song->isPlaying(); }},
      {"FishingScene", [&] { return body->drag == 4 && song->isPlaying(); }},
      {"PickMover", [&] { return mover->enabled() && mover->PickMover; }},
      {"DropMover", [&] { return mover->enabled() && mover->DropMover; }},
      {"ShipSound", [&] { return p->siphorn->isPlaying(); }},
      {"LionScene", [&] { return body->drag == 1 && p->SmallScene.get(5)->getComponent<TimelinePlayer>()->enabled(); }},
      {"StoneScene", [&] { return p->SmallScene.get(6)->getComponent<TimelinePlayer>()->enabled(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Rebuilds the whole scene, so that the drag, song or running sequences of one tag don't leak
    // into the next case.
    TearDown();
    SetUp();
    enter(*bus, c.tag);
    EXPECT_TRUE(c.started());
  }
}

TEST_F(RoutePlayerTest, OtherTagsCauseNothing) {
  auto snapshot = [&] {
    // Flattens the state to numbers so that one comparison covers it. The counts of running
    // sequences and trace lines catch effects that no object shows yet.
    std::vector<float> s{body->drag, float(song->isPlaying()), float(p->barrier->getBool("barrier")),
                         float(mover->enabled()), float(mover->PickMover), float(mover->DropMover),
                         float(p->barrier2->getComponent<AnimationController>()->enabled()),
                         float(engine().sequences.runningFor(p)), float(trace.size())};
    for (auto* o : {p->Controls, p->Rccam, p->FailedScreen, p->RightArrow, p->LeftArrow, p->StraightArrow,
                    p->pParking.get(0), p->Dparking.get(0)})
      s.push_back(o->activeSelf());
    // Two flags in one number: 1 is a shown object, 2 an enabled timeline, 3 both.
    for (auto* o : p->SmallScene) s.push_back(o->activeSelf() + 2 * o->getComponent<TimelinePlayer>()->enabled());
    return s;
  };
  // Near misses of real tags, by letter case, a trailing space or an extra letter, show that the
  // match must be exact.
  for (const char* tag : {"", "barrier", "turnright", "Checkpoint", "Pick ", "Untagged", "StoneScenes"}) {
    SCOPED_TRACE(tag);
    trace.clear();
    auto before = snapshot();
    enter(*bus, tag);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(RoutePlayerTest, TurnPromptTwiceWithinThreeSecondsHidesAfterTheFirst) {
  // A prompt hides its arrow 3 s after its entry, and a new entry doesn't extend an older timer.
  // The Timeline begins 1 s after the first entry, so the right arrow goes at 2 s on that first
  // timer, and the left one, just entered, at 3 s.
  enter(*bus, "TurnRight");
  seconds(1);
  enter(*bus, "TurnRight");
  enter(*bus, "TurnLeft");
  Timeline t;
  t.watch("right hidden", [&] { return !p->RightArrow->activeSelf(); });
  t.watch("left hidden", [&] { return !p->LeftArrow->activeSelf(); });
  t.run([&] { frames(1); }, frameAt(3));
  EXPECT_EQ(t.frameOf("right hidden"), frameAt(2));
  EXPECT_EQ(t.frameOf("left hidden"), frameAt(3));
  EXPECT_EQ(count("audio play TurnRight"), 2);
  // The younger prompt's timer ends later and hides the arrow again.
  EXPECT_FALSE(p->RightArrow->activeSelf());
  EXPECT_EQ(engine().sequences.runningFor(p), 0u);
}

TEST_F(RoutePlayerTest, WaterAgainAsksForAnotherAdAndStopsNothing) {
  // The cow scene lasts 11 s and is under way when the bus fails. Failing must not stop the clock,
  // mute the sound or end that sequence, so the controls are back once the 11 s have passed.
  enter(*bus, "CowScene");
  enter(*bus, "Water");
  enter(*bus, "Water");
  EXPECT_TRUE(p->FailedScreen->activeSelf());
  EXPECT_EQ(traced("ads"), (std::vector<std::string>{"ads showAdmobInterstitial", "ads showAdMobRectangleBannerBottomLeft",
                                                     "ads showAdmobInterstitial", "ads showAdMobRectangleBannerBottomLeft"}));
  EXPECT_EQ(engine().clock.timeScale(), 1);
  EXPECT_EQ(MasterVolume::get(), 1);
  seconds(11);
  EXPECT_TRUE(p->Controls->activeSelf());  // the scene went on to its end
}

TEST_F(RoutePlayerTest, StopSongsPausesOnlyPlayingChannels) {
  // A channel that isn't playing must stay Stopped rather than turn Paused. The second call finds
  // nothing playing and so leaves no audio line in the trace.
  auto* quiet = with<AudioChannel>("Quiet");
  p->Songs.items.push_back(quiet);
  p->stopSongs();
  EXPECT_EQ(song->state(), AudioChannel::State::Paused);
  EXPECT_EQ(quiet->state(), AudioChannel::State::Stopped);
  trace.clear();
  p->stopSongs();
  EXPECT_TRUE(traced("audio").empty());
}

// ---- boarding and alighting, to the frame ----

class RouteStationTimeline : public RoutePlayerTest, public ::testing::WithParamInterface<int> {};

// Walks start one second apart from 8.5 s, the seats then fill two seconds apart, and the door
// closes 2 s after the last. For n = 3 the walks are at 8.5, 9.5 and 10.5 s, the seats at 13.5,
// 15.5 and 17.5 s, the door at 19.5 s and the return of the bus at 23.5 s. For n = 0 the door
// closes at 10.5 s.
TEST_P(RouteStationTimeline, PickUp) {
  const int n = GetParam();
  // Level 1 picks the walkers and the parking, bus 3 the door, the camera and the walking path.
  // Unequal indices make a mix-up of the two fail.
  levelSelection::levelNo = 1;
  VehicleSelection::_index = 3;
  walkers(p->PickingChars2, "Walker", n);
  seats(p->SittingChar, "Seat", n);
  enter(*bus, "Pick");  // already parked: the glide is skipped
  Timeline t;
  t.watch("controls hidden", [&] { return !p->Controls->activeSelf(); });
  t.watch("parking hidden", [&] { return !p->pParking.get(1)->activeSelf() && !song->isPlaying(); });
  t.watch("door camera", [&] { return p->BusCam.get(3)->activeSelf() && !p->Rccam->activeSelf(); });
  t.watch("door opens", [&] { return door(3)->getBool("open"); });
  for (int i = 0; i < n; ++i) {
    // i is captured by value, since the condition runs after the loop variable is gone; the rest
    // is captured by reference to read the current state.
    t.watch("walk " + std::to_string(i), [&, i] { return walking(p->PickingChars2.get(i)); });
    t.watch("seat " + std::to_string(i), [&, i] {
      return p->SittingChar.get(i)->activeSelf() && !p->PickingChars2.get(i)->activeSelf();
    });
  }
  // The door is closed at frame 0 too, so closing counts only after the opening was seen. The
  // radio and the return of the bus are guarded in the same way.
  t.watch("door closes", [&] { return t.seen("door opens") && !door(3)->getBool("open"); });
  t.watch("tickets", [&] { return p->TicketBooked->text == "12" && p->TicketLeft->text == "16"; });
  t.watch("radio", [&] { return song->isPlaying() && t.seen("parking hidden"); });
  t.watch("back", [&] {
    return t.seen("door camera") && p->Rccam->activeSelf() && !p->BusCam.get(3)->activeSelf() &&
           p->Controls->activeSelf() && body->drag == 0.01f;
  });
  t.run([&] { frames(1); }, frameAt(15 + 3 * n));

  EXPECT_EQ(t.frameOf("controls hidden"), 0);
  EXPECT_EQ(t.frameOf("parking hidden"), 0);
  EXPECT_EQ(t.frameOf("door camera"), frameAt(2));
  EXPECT_EQ(t.frameOf("door opens"), frameAt(5.5));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(t.frameOf("walk " + std::to_string(i)), frameAt(8.5 + i)) << i;
    EXPECT_EQ(t.frameOf("seat " + std::to_string(i)), frameAt(8.5 + n + 2 * (i + 1))) << i;
    EXPECT_EQ(p->PickingChars2.get(i)->getComponent<PathFollower>()->path, p->pickWaypoints.get(3));
  }
  EXPECT_EQ(t.frameOf("door closes"), frameAt(10.5 + 3 * n));
  EXPECT_EQ(t.frameOf("tickets"), frameAt(10.5 + 3 * n));
  EXPECT_EQ(t.frameOf("radio"), frameAt(10.5 + 3 * n));
  EXPECT_EQ(t.frameOf("back"), frameAt(14.5 + 3 * n));
  EXPECT_EQ(doorSounds(), 2);
  EXPECT_FALSE(p->CompletePanel->activeSelf());
  EXPECT_EQ(engine().sequences.runningFor(p), 0u);
}

TEST_P(RouteStationTimeline, FirstBoardingSeatsIntoTheBusOwnList) {
  const int n = GetParam();
  levelSelection::levelNo = 3;
  VehicleSelection::_index = 2;
  walkers(p->PickingChars9, "Walker", n);
  // Buses 0, 1 and 2 own the first three lists, so bus 2 must fill SittingChar4, entry 2. The last
  // entry, SittingChar, is the list that a pick-up on the road fills, and it must stay hidden
  // here.
  List<SceneObject*>* lists[] = {&p->SittingChar2, &p->SittingChar3, &p->SittingChar4, &p->SittingChar5,
                                 &p->SittingChar6, &p->SittingChar};
  for (int k = 0; k < 6; ++k) seats(*lists[k], "Seat" + std::to_string(k) + "_", n);
  // Hidden beforehand, since the sequence is expected to show the controls at its end and controls
  // left on would prove nothing.
  p->Controls->setActive(false);
  p->start(p->firstPassengersPicking());
  Timeline t;
  t.watch("door camera", [&] { return p->BusCam.get(2)->activeSelf() && !p->Rccam->activeSelf(); });
  t.watch("door opens", [&] { return door(2)->getBool("open"); });
  for (int i = 0; i < n; ++i) {
    t.watch("walk " + std::to_string(i), [&, i] { return walking(p->PickingChars9.get(i)); });
    t.watch("seat " + std::to_string(i), [&, i] {
      return p->SittingChar4.get(i)->activeSelf() && !p->PickingChars9.get(i)->activeSelf();
    });
  }
  t.watch("door closes", [&] { return t.seen("door opens") && !door(2)->getBool("open"); });
  t.watch("back", [&] {
    return t.seen("door camera") && p->Rccam->activeSelf() && !p->BusCam.get(2)->activeSelf() &&
           p->Controls->activeSelf() && body->drag == 0.01f;
  });
  t.run([&] { frames(1); }, frameAt(12 + 3 * n));

  // There is no parking here, so the steps up to the seating come 1 s earlier than in a pick-up,
  // and the door closes in the very frame of the last seating. For n = 3 that is 16.5 s, with the
  // bus handed back at 20.5 s.
  EXPECT_EQ(t.frameOf("door camera"), frameAt(1));
  EXPECT_EQ(t.frameOf("door opens"), frameAt(4.5));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(t.frameOf("walk " + std::to_string(i)), frameAt(7.5 + i)) << i;
    EXPECT_EQ(t.frameOf("seat " + std::to_string(i)), frameAt(7.5 + n + 2 * (i + 1))) << i;
  }
  EXPECT_EQ(t.frameOf("door closes"), frameAt(7.5 + 3 * n));
  EXPECT_EQ(t.frameOf("back"), frameAt(11.5 + 3 * n));
  for (int k = 0; k < 6; ++k) {
    if (k == 2) continue;
    for (auto* seat : *lists[k]) {
      EXPECT_FALSE(seat->activeSelf()) << k;
    }
  }
  EXPECT_EQ(p->TicketBooked->text, "scene");
  EXPECT_TRUE(song->isPlaying());  // the start of the level leaves the radio alone
}

TEST_P(RouteStationTimeline, DropOffEndsTheLevel) {
  const int n = GetParam();
  levelSelection::levelNo = 2;
  VehicleSelection::_index = 0;
  seats(p->DropChar, "Outside", n);
  seats(p->SittingChar2, "Seated", n);
  // The seated start out shown because getting out is a swap: a figure outside appears in the
  // frame in which the seat of the same index empties.
  for (auto* s : p->SittingChar2) s->setActive(true);
  enter(*bus, "Drop");
  Timeline t;
  t.watch("door camera", [&] { return p->BusCam.get(0)->activeSelf() && !p->Rccam->activeSelf(); });
  t.watch("door opens", [&] { return door(0)->getBool("open"); });
  for (int i = 0; i < n; ++i)
    t.watch("out " + std::to_string(i), [&, i] {
      return p->DropChar.get(i)->activeSelf() && !p->SittingChar2.get(i)->activeSelf();
    });
  t.watch("door closes", [&] { return t.seen("door opens") && !door(0)->getBool("open"); });
  t.watch("complete", [&] { return p->CompletePanel->activeSelf(); });
  t.run([&] { frames(1); }, frameAt(18 + n));

  EXPECT_FALSE(p->Dparking.get(2)->activeSelf());
  // For n = 3 the passengers leave at 8.5, 9.5 and 10.5 s, the door closes at 15.5 s and the panel
  // follows 4 s later, at 19.5 s.
  EXPECT_EQ(t.frameOf("door camera"), frameAt(2));
  EXPECT_EQ(t.frameOf("door opens"), frameAt(5.5));
  for (int i = 0; i < n; ++i) EXPECT_EQ(t.frameOf("out " + std::to_string(i)), frameAt(8.5 + i)) << i;
  EXPECT_EQ(t.frameOf("door closes"), frameAt(12.5 + n));
  EXPECT_EQ(t.frameOf("complete"), frameAt(16.5 + n));
  // The level is over: door camera on, driving camera and controls off, still braked.
  EXPECT_TRUE(p->BusCam.get(0)->activeSelf());
  EXPECT_FALSE(p->Rccam->activeSelf());
  EXPECT_FALSE(p->Controls->activeSelf());
  EXPECT_EQ(body->drag, 10);
}

// No, one and several passengers: 0 shows which waits remain around an empty list, 3 that the
// spacing adds up.
INSTANTIATE_TEST_SUITE_P(Route, RouteStationTimeline, ::testing::Values(0, 1, 3));

TEST_F(RoutePlayerTest, PickUpAtLevelZeroCompletesAsTheDoorCloses) {
  // Level 0 takes its walkers from PickingChars. With two of them the door closes at 10.5 + 3 x 2
  // = 16.5 s. The completion then runs alongside the return of the bus, and both are done 4 s
  // later.
  walkers(p->PickingChars, "Walker", 2);
  seats(p->SittingChar, "Seat", 2);
  enter(*bus, "Pick");
  Timeline t;
  t.watch("door closes", [&] { return t.seen("door opens") && !door(0)->getBool("open"); });
  t.watch("door opens", [&] { return door(0)->getBool("open"); });
  t.watch("complete", [&] { return p->CompletePanel->activeSelf(); });
  t.watch("back", [&] { return t.seen("door opens") && p->Rccam->activeSelf() && p->Controls->activeSelf(); });
  t.run([&] { frames(1); }, frameAt(22));
  EXPECT_EQ(t.frameOf("door closes"), frameAt(16.5));
  EXPECT_EQ(t.frameOf("complete"), frameAt(20.5));
  EXPECT_EQ(t.frameOf("back"), frameAt(20.5));
  EXPECT_EQ(p->TicketBooked->text, "scene");
  EXPECT_FALSE(song->isPlaying());  // no radio at level 0
}

TEST_F(RoutePlayerTest, TicketCountsByLevel) {
  struct Case {
    int level;
    const char* booked;
    const char* left;
  };
  // Booked and left add up to 28 at each level. They are compared as texts, so the leading zero of
  // 08 and 03 counts.
  for (Case c : {Case{1, "12", "16"}, Case{2, "20", "08"}, Case{3, "10", "18"}, Case{4, "25", "03"}}) {
    SCOPED_TRACE(c.level);
    levelSelection::levelNo = c.level;
    p->TicketBooked->text = p->TicketLeft->text = "scene";
    enter(*bus, "Pick");  // no walkers
    // Without walkers the door closes at 10.5 s, and the tickets are written then. The 4 s after
    // the checks let this stop end before the next level's entry.
    seconds(10.5);
    EXPECT_EQ(p->TicketBooked->text, c.booked);
    EXPECT_EQ(p->TicketLeft->text, c.left);
    seconds(4);
  }
}

TEST_F(RoutePlayerTest, ParkingGlideWaitsForThePoseAndStandsStillWhilePaused) {
  SceneObject* pose = p->PickPos.get(0);
  pose->setPosition({0, 0, 5});
  pose->setRotation(Quat::euler({0, 2, 0}));
  p->moveSpeed = 6;  // 0.1 per frame
  p->speed = 6;
  // Gives the clock a real frame length, because the glide takes its first step within the trigger
  // call.
  frames(1);
  enter(*bus, "Pick");
  EXPECT_TRUE(p->pParking.get(0)->activeSelf());
  seconds(0.5);
  const Vec3 mid = bus->position();
  // One step on entry and 30 more in half a second: 31 x 0.1 = 3.1.
  EXPECT_NEAR(mid.z, 3.1f, 1e-3);
  // At time scale 0 a step has no length, so 3 s of frames neither move the bus nor let it count
  // as parked.
  engine().clock.setTimeScale(0);
  seconds(3);
  EXPECT_EQ(bus->position(), mid);
  EXPECT_TRUE(p->pParking.get(0)->activeSelf());
  engine().clock.setTimeScale(1);
  Timeline t;
  t.watch("parked", [&] { return !p->pParking.get(0)->activeSelf(); });
  t.watch("door camera", [&] { return p->BusCam.get(0)->activeSelf(); });
  t.run([&] { frames(1); }, frameAt(5));
  ASSERT_TRUE(t.seen("parked"));
  // 1.9 units left at 0.1 per frame; within 0.1 of the pose counts as parked.
  EXPECT_NEAR(t.frameOf("parked"), 19, 1);
  // The 2 s before the door camera count from the parking, not from the entry, however long the
  // glide took.
  EXPECT_EQ(t.frameOf("door camera") - t.frameOf("parked"), frameAt(2));
  EXPECT_LE(distance(bus->position(), pose->position()), 0.1f);
}

TEST_F(RoutePlayerTest, BusIndexOutsideTheSeatListsSeatsNobody) {
  VehicleSelection::_index = 5;
  // The fixture's doors and cameras end at index 4. A sixth of each lets the sequence run on to
  // the seating, where no seat list belongs to bus 5.
  p->BusDoor.items.push_back(with<AnimationController>("Door5"));
  p->BusCam.items.push_back(make("BusCam5", false));
  walkers(p->PickingChars6, "Walker", 2);
  seats(p->SittingChar2, "Seat", 2);
  p->start(p->firstPassengersPicking());
  // Two walkers are due to be seated at 11.5 and 13.5 s, so by 14 s both are hidden although no
  // seat was shown for them.
  seconds(14);
  for (auto* w : p->PickingChars6) EXPECT_FALSE(w->activeSelf());
  for (auto* s : p->SittingChar2) EXPECT_FALSE(s->activeSelf());
  EXPECT_TRUE(p->Controls->activeSelf());
}

TEST_F(RoutePlayerTest, DropOffEmptiesTheSeatsOfTheChosenBus) {
  VehicleSelection::_index = 1;
  seats(p->DropChar, "Outside", 2);
  seats(p->SittingChar2, "SeatBus0_", 2);
  seats(p->SittingChar3, "SeatBus1_", 2);
  // The seats of both buses start shown, so that emptying the wrong list is caught. The second
  // passenger leaves at 9.5 s, well before the check at 11 s.
  for (auto* s : p->SittingChar2) s->setActive(true);
  for (auto* s : p->SittingChar3) s->setActive(true);
  enter(*bus, "Drop");
  seconds(11);
  for (auto* s : p->SittingChar3) EXPECT_FALSE(s->activeSelf());
  for (auto* s : p->SittingChar2) EXPECT_TRUE(s->activeSelf());
  for (auto* s : p->DropChar) EXPECT_TRUE(s->activeSelf());
}

// ---- roadside scenes ----

TEST_F(RoutePlayerTest, RoadsideScenesTimings) {
  struct Event {
    const char* name;
    double at;  // seconds; < 0: never
  };
  struct Case {
    const char* tag;
    std::vector<Event> events;
  };
  // The same conditions are watched for each tag, so a case can also state what must not happen.
  auto timeline = [&](Timeline& t) {
    t.watch("controls hidden", [&] { return !p->Controls->activeSelf(); });
    t.watch("braked", [&] { return body->drag == 4; });
    t.watch("radio paused", [&] { return !song->isPlaying(); });
    t.watch("elephant", [&] { return p->SmallScene.get(0)->activeSelf() && p->ElephantSound->isPlaying(); });
    t.watch("cow", [&] {
      return p->SmallScene.get(2)->getComponent<TimelinePlayer>()->enabled() && p->SmallSceneCamera.get(2)->activeSelf();
    });
    t.watch("fishing", [&] { return p->SmallSceneCamera.get(3)->activeSelf(); });
    t.watch("lion", [&] { return p->SmallScene.get(5)->getComponent<TimelinePlayer>()->enabled() && body->drag == 1; });
    t.watch("done", [&] {
      // The controls are shown at frame 0 too, so the end counts only after they were hidden or,
      // for the lion scene, which leaves them on, after that scene was seen.
      return t.seen("controls hidden") + t.seen("lion") > 0 && p->Controls->activeSelf() && body->drag == 0.01f &&
             !p->SmallSceneCamera.get(2)->activeSelf() && !p->SmallSceneCamera.get(3)->activeSelf();
    });
    t.watch("radio back", [&] { return t.seen("radio paused") && song->isPlaying(); });
  };
  const std::vector<Case> cases = {
      {"ElephantScene", {{"braked", 0}, {"radio paused", 0}, {"controls hidden", 2}, {"elephant", 4}, {"done", 14},
                         {"radio back", 14}, {"cow", -1}, {"fishing", -1}, {"lion", -1}}},
      {"CowScene", {{"braked", 0}, {"radio paused", 0}, {"controls hidden", 2}, {"cow", 3}, {"done", 11},
                    {"radio back", 11}, {"elephant", -1}, {"fishing", -1}, {"lion", -1}}},
      {"FishingScene", {{"braked", 0}, {"radio paused", -1}, {"controls hidden", 2}, {"fishing", 4}, {"done", 15},
                        {"elephant", -1}, {"cow", -1}, {"lion", -1}}},
      {"LionScene", {{"lion", 0}, {"done", 5}, {"controls hidden", -1}, {"radio paused", -1}, {"braked", -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    TearDown();
    SetUp();
    // Shown first because the elephant scene is expected to turn this camera off, while the other
    // scenes must leave it alone.
    p->SmallSceneCamera.get(0)->setActive(true);
    enter(*bus, c.tag);
    Timeline t;
    timeline(t);
    t.run([&] { frames(1); }, frameAt(16));
    // A name that nobody watches gives -2, so a misspelt event fails even where -1, for never, is
    // expected.
    for (const Event& e : c.events) EXPECT_EQ(t.frameOf(e.name), e.at < 0 ? -1 : frameAt(e.at)) << e.name;
    EXPECT_EQ(p->SmallSceneCamera.get(0)->activeSelf(), std::string(c.tag) != "ElephantScene");
  }
}

TEST_F(RoutePlayerTest, SecondSceneEntryRestoresControlsWhenTheFirstEnds) {
  // A fishing scene lasts 15 s. The second starts at 5 s, so at 15 s the first ends and gives back
  // controls, camera and drag, while the second runs on until 20 s.
  enter(*bus, "FishingScene");
  seconds(5);
  enter(*bus, "FishingScene");
  seconds(10);
  // The first run has ended and handed the bus back while the second still runs.
  EXPECT_TRUE(p->Controls->activeSelf());
  EXPECT_EQ(body->drag, 0.01f);
  EXPECT_FALSE(p->SmallSceneCamera.get(3)->activeSelf());
  EXPECT_EQ(engine().sequences.runningFor(p), 1u);
  seconds(5);
  EXPECT_EQ(engine().sequences.runningFor(p), 0u);
}

// ---- the level's end ----

TEST_F(RoutePlayerTest, LevelCompletePaysAndUnlocks) {
  struct Case {
    int level;
    int cashBefore;  // -1: no key
    int levelBefore;
    int cashAfter;
    int levelAfter;
  };
  // A completion adds 1000 to the stored cash, a missing key counting as 0, and stores the level
  // index plus one unless the progress is already higher. At INT_MAX - 10 the plain sum would
  // overflow an int, hence the cap.
  for (Case c : {Case{0, -1, 0, 1000, 1}, Case{2, 500, 2, 1500, 3}, Case{4, 0, 4, 1000, 5},
                 // Replaying an earlier level keeps the progress.
                 Case{0, 100, 3, 1100, 3},
                 // A purse at the top of the range stays there.
                 Case{1, INT_MAX - 10, 1, INT_MAX, 2}}) {
    SCOPED_TRACE(c.level);
    engine().store.openInMemory();
    if (c.cashBefore >= 0) engine().store.setInt("TotalCash", c.cashBefore);
    engine().store.setInt("Level", c.levelBefore);
    levelSelection::levelNo = c.level;
    // A completion mutes the sound and shows the panel, so both are set back before the next case
    // can test them.
    MasterVolume::set(1);
    p->CompletePanel->setActive(false);
    trace.clear();
    p->start(p->LevelComplete());
    seconds(4);
    EXPECT_TRUE(p->CompletePanel->activeSelf());
    EXPECT_EQ(MasterVolume::get(), 0);
    EXPECT_EQ(engine().store.getInt("TotalCash"), c.cashAfter);
    EXPECT_EQ(engine().store.getInt("Level"), c.levelAfter);
    EXPECT_EQ(traced("ads"), (std::vector<std::string>{"ads showAdmobInterstitial", "ads showAdMobRectangleBannerBottomLeft"}));
    EXPECT_EQ(traced("store"), std::vector<std::string>{});  // written, not saved
  }
}

TEST_F(RoutePlayerTest, LevelCompleteWaitsFourSeconds) {
  p->start(p->LevelComplete());
  Timeline t;
  t.watch("panel", [&] { return p->CompletePanel->activeSelf(); });
  t.run([&] { frames(1); }, frameAt(5));
  EXPECT_EQ(t.frameOf("panel"), frameAt(4));
}

TEST_F(RoutePlayerTest, LevelCompleteTwicePaysTwice) {
  // The two runs know nothing of each other: both pay, which makes 2 x 1000, and both ask for an
  // interstitial.
  p->start(p->LevelComplete());
  p->start(p->LevelComplete());
  seconds(4);
  EXPECT_EQ(engine().store.getInt("TotalCash"), 2000);
  EXPECT_EQ(count("ads showAdmobInterstitial"), 2);
}

// ---- the approach mover ----

TEST_F(RoutePlayerTest, MoverGlidesTowardTheLastApproachTarget) {
  levelSelection::levelNo = 1;
  mover->moveSpeed = 6;  // 0.1 per frame
  mover->speed = 90;
  mover->PickTarget.get(1)->setPosition({0, 0, 100});
  mover->DropTarget.get(1)->setPosition({100, 0, 0});
  mover->DropTarget.get(1)->setRotation(Quat::euler({0, 90, 0}));
  enter(*bus, "PickMover");
  EXPECT_TRUE(mover->enabled());
  EXPECT_EQ(body->drag, 8);
  EXPECT_EQ(bus->position(), Vec3{});  // the first glide is in the next frame
  seconds(1);
  // 60 frames of 0.1 along z. The drop target on the x axis has no pull yet, so x stays at 0.
  EXPECT_NEAR(bus->position().z, 6, 1e-3);
  EXPECT_NEAR(bus->position().x, 0, 1e-4);
  // Set back so that the 8 checked after the second entry must come from that entry.
  body->drag = 0.5f;
  enter(*bus, "DropMover");  // a second volume within the window
  EXPECT_FALSE(mover->PickMover);
  EXPECT_TRUE(mover->DropMover);
  EXPECT_EQ(body->drag, 8);
  // From about (0, 0, 6) toward (100, 0, 0), x must grow and z shrink as soon as the target
  // changes.
  const Vec3 switched = bus->position();
  frames(1);
  EXPECT_GT(bus->position().x, switched.x);
  EXPECT_LT(bus->position().z, switched.z);
  // The first window ends 10 seconds after the first entry and cuts the second short.
  seconds(9);
  EXPECT_FALSE(mover->enabled());
  EXPECT_TRUE(mover->DropMover);
  const Vec3 stopped = bus->position();
  seconds(2);
  EXPECT_EQ(bus->position(), stopped);
  EXPECT_FALSE(mover->enabled());  // the second sequence disabled it again at its end
}

TEST_F(RoutePlayerTest, MoverTakesItsTargetWhileDisabledAndHoldsOnArrival) {
  // At 600 / 60 = 10 units a frame, the target 3 units away is reached in the first step. The
  // remaining frames show that the bus then holds its place.
  mover->moveSpeed = 600;
  mover->speed = 600;
  mover->PickTarget.get(0)->setPosition({0, 0, 3});
  mover->PickTarget.get(0)->setRotation(Quat::euler({0, 45, 0}));
  mover->onTriggerEnter(*make("Volume"));  // untagged: nothing
  EXPECT_FALSE(mover->PickMover || mover->DropMover);
  EXPECT_EQ(body->drag, 0.5f);
  SceneObject* volume = make("PickVolume");
  volume->setTag("PickMover");
  // Called on the mover alone, so Player doesn't see this entry: the target is chosen, but the
  // mover stays disabled until the test enables it.
  mover->onTriggerEnter(*volume);
  EXPECT_TRUE(mover->PickMover);
  EXPECT_FALSE(mover->enabled());
  frames(5);
  EXPECT_EQ(bus->position(), Vec3{});  // disabled: no glide
  mover->setEnabled(true);
  frames(60);
  // Arrival takes over the target's pose exactly, so position and angle are compared without a
  // tolerance.
  EXPECT_EQ(bus->position(), mover->PickTarget.get(0)->position());
  EXPECT_EQ(glideAngle(bus->rotation(), mover->PickTarget.get(0)->rotation()), 0);
}

}  // namespace
