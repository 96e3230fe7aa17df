// The bus's route logic: reacts to the route's trigger volumes with turn
// prompts, barriers, station boarding and alighting, roadside scenes, the
// approach glide and the level's end.
#pragma once
#include "platform/core/engine.h"
#include "packages/paths/path.h"

class gameplay;

class Player : public bw::Component {
 public:
  // The station the driver's map and distance point to (none: null).
  void guideTo(bw::SceneObject* stop);
  bw::List<bw::SceneObject*> PickPos;  // by level: parked pose at the pick-up station
  bw::List<bw::SceneObject*> DropPos;  // by level: parked pose at the drop-off station
  bw::List<bw::SceneObject*> MidPos;
  bw::List<bw::SceneObject*> pParking;  // by level
  bw::List<bw::SceneObject*> Dparking;  // by level
  // Pick-up walkers of levels 0 to 4.
  bw::List<bw::SceneObject*> PickingChars;
  bw::List<bw::SceneObject*> PickingChars2;
  bw::List<bw::SceneObject*> PickingChars3;
  bw::List<bw::SceneObject*> PickingChars4;
  bw::List<bw::SceneObject*> PickingChars5;
  // Start-of-level walkers of levels 0 to 4.
  bw::List<bw::SceneObject*> PickingChars6;
  bw::List<bw::SceneObject*> PickingChars7;
  bw::List<bw::SceneObject*> PickingChars8;
  bw::List<bw::SceneObject*> PickingChars9;
  bw::List<bw::SceneObject*> PickingChars10;
  bw::List<bw::SceneObject*> DropChar;
  bw::List<bw::SceneObject*> SmallScene;        // roadside scene slots
  bw::List<bw::SceneObject*> SmallSceneCamera;  // roadside camera slots
  bw::List<bw::SceneObject*> SittingChar;       // seats of the pick-up station
  // Seats of the start-of-level boarding of buses 0 to 4.
  bw::List<bw::SceneObject*> SittingChar2;
  bw::List<bw::SceneObject*> SittingChar3;
  bw::List<bw::SceneObject*> SittingChar4;
  bw::List<bw::SceneObject*> SittingChar5;
  bw::List<bw::SceneObject*> SittingChar6;
  bw::List<bw::WaypointPath*> pickWaypoints;  // by bus: the walk to its door
  bw::List<bw::SceneObject*> BusCam;          // by bus: door-view camera
  bw::SceneObject* Controls = nullptr;
  bw::SceneObject* Rccam = nullptr;
  bw::SceneObject* CompletePanel = nullptr;
  bw::SceneObject* skipBtn = nullptr;
  bw::SceneObject* FailedScreen = nullptr;
  bw::SceneObject* RightArrow = nullptr;
  bw::SceneObject* LeftArrow = nullptr;
  bw::SceneObject* StraightArrow = nullptr;
  bw::SceneObject* barrier2 = nullptr;
  bw::List<bw::AnimationController*> BusDoor;  // by bus
  bw::AnimationController* barrier = nullptr;
  bw::AnimationController* DriverDoor = nullptr;
  bw::AudioChannel* DoorSound = nullptr;
  bw::AudioChannel* ElephantSound = nullptr;
  bw::AudioChannel* song = nullptr;
  bw::AudioChannel* siphorn = nullptr;
  bw::AudioChannel* TurnRight = nullptr;
  bw::AudioChannel* TurnLeft = nullptr;
  bw::AudioChannel* GoStraight = nullptr;
  bw::List<bw::AudioChannel*> Songs;  // the radio's channels
  gameplay* PlayCurrentSong = nullptr;
  bw::UiText* TicketBooked = nullptr;
  bw::UiText* TicketLeft = nullptr;
  float speed = 10;      // degrees per second of the parking glide
  float moveSpeed = 10;  // units per second of the parking glide

  void onTriggerEnter(bw::SceneObject& volume) override;

  bw::Sequence RightDirection();
  bw::Sequence LeftDirection();
  bw::Sequence StraightDirection();
  void stopSongs();

  bw::Sequence PickPessangers();
  bw::Sequence DropPassengers();
  bw::Sequence firstPassengersPicking();

  bw::Sequence ElephantScene();
  bw::Sequence CowScene();
  bw::Sequence FishingScene();
  bw::Sequence LionScene();
  bw::Sequence LevelComplete();

  bw::Sequence Mover();

  static void describe(bw::ClassBuilder<Player>& c);

 private:
  bw::Sequence TurnPrompt(bw::AudioChannel* voice, bw::SceneObject* arrow);
  bool parkedAt(const bw::SceneObject& pose) const;
  bool parkStep(bw::SceneObject* pose);
  void doorView();
  bw::Sequence openDoor();
  bw::Sequence board(bw::List<bw::SceneObject*>& walkers, bw::List<bw::SceneObject*>* seats);
  void handBack();
  bw::List<bw::SceneObject*>* pickUpWalkers(int level);
  bw::List<bw::SceneObject*>* startWalkers(int level);
  bw::List<bw::SceneObject*>* startSeats(int bus);
  void startWalking(bw::SceneObject* walker, bw::WaypointPath* path);
  void setDoor(bool open);
  void setDrag(float drag);
  void setTickets(int level);
  void resumeRadio();
  void enableTimeline(int slot);
  void showFailure();
};
