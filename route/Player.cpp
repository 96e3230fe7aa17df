/*
 * Turns the trigger volumes the bus enters into a level's events: turn prompts, station stops,
 * roadside scenes, failure and completion. Short reactions happen in the trigger handler; longer
 * ones are coroutines that wait in frames or game seconds, so several can run at once. They share
 * the bus's drag, the driving controls, the cameras and the songs, and one that returns the bus to
 * the player has to restore what it changed. level() picks the stop and the walkers, bus() the
 * door, its camera and the walking path.
 */
#include "route/Player.h"

#include <algorithm>
#include <climits>

#include "ads/AdsManager.h"
#include "flow/keys.h"
#include "packages/vehicle/driving.h"
#include "route/GlideStep.h"
#include "route/Mover.h"
#include "route/gameplay.h"
#include "route/links.h"

namespace {

using route::bus;
using route::level;


// Drag while the player drives. The sequences that raise it for a stop or a scene come back to
// this value before the player drives on.
constexpr float kDrivingDrag = 0.01f;
constexpr float kStationDrag = 10;
constexpr float kSceneDrag = 4;
constexpr float kLionDrag = 1;

// Tickets booked and left after the pick-up of levels 1 to 4 (28 seats).
struct Tickets {
  const char* booked;
  const char* left;
};
// Indexed directly by level, so entry 0 is a filler that setTickets() never reads. Each pair adds
// up to the seat count: level 2 has 20 booked and 08 left.
constexpr Tickets kTickets[] = {{"", ""}, {"12", "16"}, {"20", "08"}, {"10", "18"}, {"25", "03"}};

}  // namespace

// ---- trigger dispatch: every test runs, a volume carries one tag ----

void Player::onTriggerEnter(bw::SceneObject& volume) {
  const std::string& tag = volume.tag();
  if (tag == "TurnRight") start(RightDirection());
  if (tag == "TurnLeft") start(LeftDirection());
  if (tag == "GoStraight") start(StraightDirection());
  if (tag == "Water") showFailure();
  if (tag == "Barrier" && barrier) barrier->setBool("barrier", true);
  // The drag goes up at the trigger itself, to brake the bus for the glide; handBack() lowers it
  // when boarding is over.
  if (tag == "Pick") {
    setDrag(kStationDrag);
    start(PickPessangers());
  }
  if (tag == "Drop") {
    setDrag(kStationDrag);
    start(DropPassengers());
  }
  if (tag == "ElephantScene") start(ElephantScene());
  if (tag == "checkpoint" && barrier2) {
    if (auto* anim = barrier2->getComponent<bw::AnimationController>()) anim->setEnabled(true);
    else bw::logError(barrier2->name() + ": no animation controller for the checkpoint");
  }
  if (tag == "CowScene") start(CowScene());
  if (tag == "FishingScene") start(FishingScene());
  // Mover() here is the member sequence, not the component class. The component's own trigger
  // handler picks the target from the same two tags; this sequence switches its glide on and off.
  if (tag == "PickMover" || tag == "DropMover") start(Mover());
  if (tag == "ShipSound" && siphorn) siphorn->play();
  if (tag == "LionScene") start(LionScene());
  // The highest slot used in SmallScene, which is why describe() asks for at least seven entries.
  if (tag == "StoneScene") enableTimeline(6);
}

// ---- turn prompts ----

bw::Sequence Player::RightDirection() { return TurnPrompt(TurnRight, RightArrow); }
bw::Sequence Player::LeftDirection() { return TurnPrompt(TurnLeft, LeftArrow); }
bw::Sequence Player::StraightDirection() { return TurnPrompt(GoStraight, StraightArrow); }

// Voice and arrow are each optional. The arrow stays up for 3 game seconds however long the voice
// lasts.
bw::Sequence Player::TurnPrompt(bw::AudioChannel* voice, bw::SceneObject* arrow) {
  if (voice) voice->play();
  bw::show(arrow);
  co_await bw::waitGameSeconds(3);
  bw::hide(arrow);
}

void Player::stopSongs() {
  // Pauses just the channels that are playing. Sequences that call this and then let the player
  // drive on call resumeRadio() afterwards.
  for (bw::AudioChannel* s : Songs)
    if (s && s->isPlaying()) s->pause();
}

// ---- stations ----

bool Player::parkedAt(const bw::SceneObject& pose) const {
  // Within 0.1 units and 0.1 degrees. Since glideAngle() gives 0 below about 0.16 degrees, the
  // rotation test in effect passes up to that angle.
  return bw::distance(object().position(), pose.position()) <= 0.1f &&
         glideAngle(object().rotation(), pose.rotation()) <= 0.1f;
}

// Parked is tested before each step, so a bus already parked goes on at once.
bool Player::parkStep(bw::SceneObject* pose) {
  // A missing pose counts as parked; otherwise the loops that wait on this would never end. False
  // means a step was made and the caller should wait a frame and ask again.
  if (!pose || parkedAt(*pose)) return true;
  GlideStep(object(), pose->position(), pose->rotation(), moveSpeed, speed);
  return false;
}

// The driving camera gives way to the bus's door view.
void Player::doorView() {
  // Undone by handBack(). Both look the camera up by bus(), so the bus must not change in between.
  bw::hide(Rccam);
  bw::show(BusCam.get(bus()));
}

void Player::handBack() {
  bw::show(Rccam);
  bw::hide(BusCam.get(bus()));
  setDrag(kDrivingDrag);
  bw::show(Controls);
}

bw::List<bw::SceneObject*>* Player::pickUpWalkers(int lvl) {
  // The array is local, but the pointers in it lead to Player's own lists, so the result outlives
  // the call. A level outside 0 to 4 gives null, which callers must test.
  bw::List<bw::SceneObject*>* lists[] = {&PickingChars, &PickingChars2, &PickingChars3, &PickingChars4,
                                         &PickingChars5};
  return lvl >= 0 && lvl < 5 ? lists[lvl] : nullptr;
}

// Walkers who board at the start of a level, kept apart from those waiting at its pick-up stop.
bw::List<bw::SceneObject*>* Player::startWalkers(int lvl) {
  bw::List<bw::SceneObject*>* lists[] = {&PickingChars6, &PickingChars7, &PickingChars8, &PickingChars9,
                                         &PickingChars10};
  return lvl >= 0 && lvl < 5 ? lists[lvl] : nullptr;
}

// Chosen by bus, not by level: these are the seats filled at the start and emptied again at the
// drop.
bw::List<bw::SceneObject*>* Player::startSeats(int b) {
  bw::List<bw::SceneObject*>* lists[] = {&SittingChar2, &SittingChar3, &SittingChar4, &SittingChar5, &SittingChar6};
  return b >= 0 && b < 5 ? lists[b] : nullptr;
}

// The follower walks the path by itself; the walker is hidden at its seat.
void Player::startWalking(bw::SceneObject* walker, bw::WaypointPath* path) {
  if (!walker) return;
  if (auto* follower = walker->getComponent<bw::PathFollower>()) {
    // The path goes in before the follower is enabled, so its first step is already on the right
    // one.
    follower->setPath(path);
    follower->setEnabled(true);
  } else {
    bw::logError(walker->name() + ": no path follower to walk to the bus");
  }
  if (auto* anim = walker->getComponent<bw::AnimationController>()) anim->setBool("walk", true);
  else bw::logError(walker->name() + ": no animation controller to walk with");
}

void Player::setDoor(bool open) {
  if (bw::AnimationController* door = BusDoor.get(bus())) door->setBool("open", open);
  // Plays for opening and closing alike, even when the bus has no door animation.
  if (DoorSound) DoorSound->play();
}

void Player::guideTo(bw::SceneObject* stop) {
  bw::RouteGuide& g = bw::routeGuide();
  // Null clears the flag but leaves the old position in nextStop, so readers must test hasNextStop
  // first.
  g.hasNextStop = stop != nullptr;
  if (stop) g.nextStop = stop->position();
}

// The member hides the free function of the same name, so the route:: prefix is needed to avoid
// endless recursion.
void Player::setDrag(float drag) { route::setDrag(object(), drag); }

void Player::setTickets(int lvl) {
  // Guards the table index; on other levels the texts stay as they were.
  if (lvl < 1 || lvl > 4) return;
  if (TicketBooked) TicketBooked->text = kTickets[lvl].booked;
  if (TicketLeft) TicketLeft->text = kTickets[lvl].left;
}

void Player::resumeRadio() {
  if (PlayCurrentSong) PlayCurrentSong->PlaySong();
  else bw::logError("Player.PlayCurrentSong: no level controller to resume the radio");
}

// The driving camera gives way to the door view, then the door opens.
bw::Sequence Player::openDoor() {
  // Takes 6.5 game seconds in all: 3.5 on the door view, then 3 for the door to swing before
  // anyone moves.
  doorView();
  co_await bw::waitGameSeconds(3.5);

  setDoor(true);
  co_await bw::waitGameSeconds(3);
}

// One walker sets off each second; then, every 2 seconds, one vanishes and
// its seat fills (no seat list: nobody is shown seated).
bw::Sequence Player::board(bw::List<bw::SceneObject*>& walkers, bw::List<bw::SceneObject*>* seats) {
  // With three walkers, they set off at 0, 1 and 2 s, this loop ends at 3 s, and they vanish at 5,
  // 7 and 9 s. An empty list returns at once. Both lists are held across the waits, so they must
  // outlive the sequence; callers pass Player's own fields.
  for (int i = 0; i < walkers.count(); ++i) {
    startWalking(walkers.get(i), pickWaypoints.get(bus()));
    co_await bw::waitGameSeconds(1);
  }
  for (int i = 0; i < walkers.count(); ++i) {
    co_await bw::waitGameSeconds(2);
    bw::hide(walkers.get(i));
    if (seats) bw::show(seats->get(i));
  }
}

bw::Sequence Player::PickPessangers() {
  // Controls go first, so the player cannot steer against the glide that follows.
  bw::hide(Controls);
  while (!parkStep(PickPos.get(level()))) co_await bw::waitFrame();

  bw::hide(pParking.get(level()));
  stopSongs();
  co_await bw::waitGameSeconds(2);

  co_await openDoor();

  if (bw::List<bw::SceneObject*>* walkers = pickUpWalkers(level())) {
    // Pick-up passengers fill SittingChar on every bus, unlike the starting passengers, whose
    // seats depend on the bus.
    co_await board(*walkers, &SittingChar);
    co_await bw::waitGameSeconds(2);
    setDoor(false);
    // Level 0 ends at its pick-up, so it has no drop stop to guide to. LevelComplete() is started,
    // not awaited: its own wait runs alongside the one below, and handBack() still follows.
    guideTo(level() == 0 ? nullptr : DropPos.get(level()));
    if (level() == 0) {
      start(LevelComplete());
    } else {
      resumeRadio();
      setTickets(level());
    }
  }
  co_await bw::waitGameSeconds(4);

  handBack();
}

bw::Sequence Player::firstPassengersPicking() {
  co_await bw::waitGameSeconds(1);

  co_await openDoor();

  // A level without starting walkers skips boarding, but the door still closes and the player
  // still gets the bus back.
  if (bw::List<bw::SceneObject*>* walkers = startWalkers(level())) co_await board(*walkers, startSeats(bus()));

  setDoor(false);
  co_await bw::waitGameSeconds(4);

  handBack();
}

bw::Sequence Player::DropPassengers() {
  bw::hide(Controls);
  // Hidden before the glide here, while the pick-up hides its marker once parked.
  bw::hide(Dparking.get(level()));
  while (!parkStep(DropPos.get(level()))) co_await bw::waitFrame();

  stopSongs();
  co_await bw::waitGameSeconds(2);

  co_await openDoor();

  // Those who step out are the ones who boarded this bus at the start, so
  // their seats empty, whichever bus it is.
  bw::List<bw::SceneObject*>* seats = startSeats(bus());
  // One passenger a second: the standing figure appears as the seat with the same index empties.
  for (int i = 0; i < DropChar.count(); ++i) {
    bw::show(DropChar.get(i));
    if (seats) bw::hide(seats->get(i));
    co_await bw::waitGameSeconds(1);
  }
  co_await bw::waitGameSeconds(4);

  setDoor(false);
  guideTo(nullptr);
  // No handBack() on this path: the level is over, so the controls stay hidden, the drag high and
  // the door view on.
  start(LevelComplete());
}

// ---- roadside scenes and the level's end ----

void Player::enableTimeline(int slot) {
  // An empty slot is skipped silently, while a scene object without a timeline is logged.
  bw::SceneObject* scene = SmallScene.get(slot);
  if (!scene) return;
  if (auto* timeline = scene->getComponent<bw::TimelinePlayer>()) timeline->setEnabled(true);
  else bw::logError(scene->name() + ": no timeline to play");
}

bw::Sequence Player::ElephantScene() {
  stopSongs();
  // Drag rises 2 seconds before the controls go, so the bus is already slowing when the player
  // loses them. They come back 14 seconds after the trigger.
  setDrag(kSceneDrag);
  co_await bw::waitGameSeconds(2);
  bw::hide(Controls);
  co_await bw::waitGameSeconds(2);
  bw::show(SmallScene.get(0));
  if (ElephantSound) ElephantSound->play();
  co_await bw::waitGameSeconds(10);
  bw::show(Controls);
  bw::hide(SmallSceneCamera.get(0));
  setDrag(kDrivingDrag);
  resumeRadio();
}

bw::Sequence Player::CowScene() {
  stopSongs();
  setDrag(kSceneDrag);
  co_await bw::waitGameSeconds(2);
  bw::hide(Controls);
  co_await bw::waitGameSeconds(1);
  // This scene runs from its timeline, with its camera switched on and off here. Controls return
  // 11 seconds after the trigger.
  enableTimeline(2);
  bw::show(SmallSceneCamera.get(2));
  co_await bw::waitGameSeconds(8);
  bw::hide(SmallSceneCamera.get(2));
  bw::show(Controls);
  setDrag(kDrivingDrag);
  resumeRadio();
}

bw::Sequence Player::FishingScene() {
  // The songs play on through this scene, so there is no resumeRadio() at its end. Controls return
  // after 15 seconds.
  setDrag(kSceneDrag);
  co_await bw::waitGameSeconds(2);
  bw::hide(Controls);
  co_await bw::waitGameSeconds(2);
  bw::show(SmallSceneCamera.get(3));
  co_await bw::waitGameSeconds(11);
  bw::hide(SmallSceneCamera.get(3));
  bw::show(Controls);
  setDrag(kDrivingDrag);
}

bw::Sequence Player::LionScene() {
  // The player keeps the controls here; the milder drag just slows the bus for 5 seconds while the
  // scene plays.
  enableTimeline(5);
  setDrag(kLionDrag);
  co_await bw::waitGameSeconds(5);
  setDrag(kDrivingDrag);
}

bw::Sequence Player::LevelComplete() {
  co_await bw::waitGameSeconds(4);
  bw::show(CompletePanel);
  // Silences the game behind the panel; nothing in this sequence turns the volume back up.
  bw::MasterVolume::set(0);
  bw::KeyValueStore& store = bw::engine().store;
  const int cash = store.getInt(keys::TotalCash);
  // The limit is tested before adding, because signed overflow is undefined: 2147483000 becomes
  // INT_MAX, while 500 becomes 1500. The level stored next only rises: with 3 stored, finishing
  // level 0 keeps 3 and finishing level 3 gives 4.
  store.setInt(keys::TotalCash, cash > INT_MAX - 1000 ? INT_MAX : cash + 1000);
  // Replaying an earlier level must not lock the levels already unlocked.
  store.setInt(keys::Level, std::max(store.getInt(keys::Level), level() + 1));
  if (AdsManager* a = route::ads()) {
    a->showAdmobInterstitial();
    a->showAdMobRectangleBannerBottomLeft();
  }
}

void Player::showFailure() {
  // Takes effect at once, with no wait, and leaves cash, stored level and volume alone.
  bw::show(FailedScreen);
  if (AdsManager* a = route::ads()) {
    a->showAdmobInterstitial();
    a->showAdMobRectangleBannerBottomLeft();
  }
}

// ---- the approach glide ----

bw::Sequence Player::Mover() {
  // The :: is needed because inside Player the plain name means this method.
  auto* mover = object().getComponent<::Mover>();
  if (!mover) {
    bw::logError(object().name() + ": no mover for the station approach");
    co_return;
  }
  mover->setEnabled(true);
  // A fixed time, not an arrival test: a bus that arrives early is held on the target until the
  // component goes off.
  co_await bw::waitGameSeconds(10);
  mover->setEnabled(false);
}

// ---- description ----

void Player::describe(bw::ClassBuilder<Player>& c) {
  // Lists indexed by level() or bus() ask for five entries; the scene lists ask for one more than
  // the highest slot used above.
  constexpr size_t kLevels = 5, kBuses = 5;
  c.field("PickPos", &Player::PickPos).minLength(kLevels)
      .field("DropPos", &Player::DropPos).minLength(kLevels)
      .field("MidPos", &Player::MidPos).optional()
      .field("pParking", &Player::pParking).minLength(kLevels)
      .field("Dparking", &Player::Dparking).minLength(kLevels)
      .field("PickingChars", &Player::PickingChars)
      .field("PickingChars2", &Player::PickingChars2)
      .field("PickingChars3", &Player::PickingChars3)
      .field("PickingChars4", &Player::PickingChars4)
      .field("PickingChars5", &Player::PickingChars5)
      .field("PickingChars6", &Player::PickingChars6)
      .field("PickingChars7", &Player::PickingChars7)
      .field("PickingChars8", &Player::PickingChars8)
      .field("PickingChars9", &Player::PickingChars9)
      .field("PickingChars10", &Player::PickingChars10)
      .field("DropChar", &Player::DropChar)
      .field("SmallScene", &Player::SmallScene).minLength(7)
      .field("SmallSceneCamera", &Player::SmallSceneCamera).minLength(4)
      .field("SittingChar", &Player::SittingChar)
      .field("SittingChar2", &Player::SittingChar2)
      .field("SittingChar3", &Player::SittingChar3)
      .field("SittingChar4", &Player::SittingChar4)
      .field("SittingChar5", &Player::SittingChar5)
      .field("SittingChar6", &Player::SittingChar6)
      .field("pickWaypoints", &Player::pickWaypoints).minLength(kBuses)
      .field("BusCam", &Player::BusCam).minLength(kBuses)
      .field("Controls", &Player::Controls)
      .field("Rccam", &Player::Rccam)
      .field("CompletePanel", &Player::CompletePanel)
      .field("skipBtn", &Player::skipBtn).optional()
      .field("FailedScreen", &Player::FailedScreen)
      .field("RightArrow", &Player::RightArrow)
      .field("LeftArrow", &Player::LeftArrow)
      .field("StraightArrow", &Player::StraightArrow)
      .field("barrier2", &Player::barrier2)
      .field("BusDoor", &Player::BusDoor).minLength(kBuses)
      .field("barrier", &Player::barrier)
      .field("DriverDoor", &Player::DriverDoor).optional()
      .field("DoorSound", &Player::DoorSound)
      .field("ElephantSound", &Player::ElephantSound)
      .field("song", &Player::song).optional()
      .field("siphorn", &Player::siphorn)
      .field("TurnRight", &Player::TurnRight)
      .field("TurnLeft", &Player::TurnLeft)
      .field("GoStraight", &Player::GoStraight)
      .field("Songs", &Player::Songs)
      .field("PlayCurrentSong", &Player::PlayCurrentSong)
      .field("TicketBooked", &Player::TicketBooked)
      .field("TicketLeft", &Player::TicketLeft)
      .field("speed", &Player::speed)
      .field("moveSpeed", &Player::moveSpeed);
  // Each op's name is a string separate from the method, so renaming a method does not rename its
  // op.
  c.op("RightDirection", &Player::RightDirection)
      .op("LeftDirection", &Player::LeftDirection)
      .op("StraightDirection", &Player::StraightDirection)
      .op("stopSongs", &Player::stopSongs)
      .op("PickPessangers", &Player::PickPessangers)
      .op("DropPassengers", &Player::DropPassengers)
      .op("firstPassengersPicking", &Player::firstPassengersPicking)
      .op("ElephantScene", &Player::ElephantScene)
      .op("CowScene", &Player::CowScene)
      .op("FishingScene", &Player::FishingScene)
      .op("LionScene", &Player::LionScene)
      .op("LevelComplete", &Player::LevelComplete)
      .op("Mover", &Player::Mover);
}
