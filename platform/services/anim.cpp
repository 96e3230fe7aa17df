/*
 * Moves two components on by the clock's frame delta: a phase gated by a boolean, and a straight
 * slide of the object's first child. Controllers enter a shared list when enabled and leave it
 * when disabled or destroyed; shown() exposes that list.
 */
#include "platform/services/anim.h"

#include "platform/core/engine.h"

namespace bw {

void AnimationController::onFrame() {
  // A parameter that was never set reads false, so the phase holds its value.
  if (parameter.empty() || getBool(parameter)) phase_ += engine().clock.deltaTime() * speed;
}

namespace {
// Never freed: controllers going at exit still leave the list.
std::vector<AnimationController*>& moving() {
  static auto* v = new std::vector<AnimationController*>;
  return *v;
}
}  // namespace

const std::vector<AnimationController*>& AnimationController::shown() { return moving(); }
void AnimationController::onEnable() { enlist(moving(), this, place_); }
void AnimationController::onDisable() { unlist(moving(), place_, &AnimationController::place_); }
AnimationController::~AnimationController() { unlist(moving(), place_, &AnimationController::place_); }

void AnimationController::describe(ClassBuilder<AnimationController>& c) {
  c.field("motion", &AnimationController::motion).field("parameter", &AnimationController::parameter)
      .field("speed", &AnimationController::speed);
}

void TimelinePlayer::onEnable() {
  time_ = 0;
  if (SceneObject* target = object().child(0)) {
    // Taken once: a replay must not start from where the last one ended.
    if (!started_) start_ = target->localPosition();
    target->setLocalPosition(start_);
  }
  started_ = true;
}

void TimelinePlayer::onFrame() {
  if (time_ >= duration) return;
  // With duration 5, 4.99 + 0.02 becomes 5, so the slide ends exactly at the full offset.
  time_ = std::min(duration, time_ + engine().clock.deltaTime());
  if (SceneObject* target = object().child(0)) target->setLocalPosition(start_ + offset * (time_ / duration));
}

void TimelinePlayer::describe(ClassBuilder<TimelinePlayer>& c) {
  c.field("duration", &TimelinePlayer::duration).field("offset", &TimelinePlayer::offset);
}

}  // namespace bw
