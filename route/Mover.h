// Glides the bus toward the level's approach target while the route logic
// has it switched on; the last approach volume entered picks the target.
#pragma once
#include "platform/core/engine.h"

class Mover : public bw::Component {
 public:
  bool PickMover = false;
  bool DropMover = false;
  bw::List<bw::SceneObject*> PickTarget;  // by level
  bw::List<bw::SceneObject*> DropTarget;  // by level
  float speed = 0;      // degrees per second
  float moveSpeed = 0;  // units per second

  void onTriggerEnter(bw::SceneObject& volume) override;
  void onFrame() override;

  static void describe(bw::ClassBuilder<Mover>& c);

 private:
  void glideToward(bw::List<bw::SceneObject*>& targets);
};
