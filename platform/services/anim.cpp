#include "platform/services/anim.h"

#include "platform/core/engine.h"

namespace bw {

void AnimationController::onFrame() {
  if (parameter.empty() || getBool(parameter)) phase_ += engine().clock.deltaTime() * speed;
}

void AnimationController::describe(ClassBuilder<AnimationController>& c) {
  c.field("motion", &AnimationController::motion).field("parameter", &AnimationController::parameter)
      .field("speed", &AnimationController::speed);
}

void TimelinePlayer::onEnable() {
  time_ = 0;
  if (SceneObject* target = object().child(0)) {
    if (!started_) start_ = target->localPosition();
    target->setLocalPosition(start_);
  }
  started_ = true;
}

void TimelinePlayer::onFrame() {
  if (time_ >= duration) return;
  time_ = std::min(duration, time_ + engine().clock.deltaTime());
  if (SceneObject* target = object().child(0)) target->setLocalPosition(start_ + offset * (time_ / duration));
}

void TimelinePlayer::describe(ClassBuilder<TimelinePlayer>& c) {
  c.field("duration", &TimelinePlayer::duration).field("offset", &TimelinePlayer::offset);
}

}  // namespace bw
