#include "effects/AnimatedUVs.h"

namespace {
constexpr const char* kMainTex = "_MainTex";
}

void AnimatedUVs::onCreate() {
  rend = object().getComponent<bw::RenderComponent>();
  if (!rend) bw::logError("AnimatedUVs on " + object().path() + ": no RenderComponent to scroll");
}

void AnimatedUVs::onFrame() {
  if (!rend) return;
  const float dt = bw::engine().clock.deltaTime();
  offsety += dt * speedY;
  offsetx += dt * speedx;
  // Once made, the instance is the renderer's first material; anything else
  // there means the material was replaced and the instance is gone.
  if (!offset_ || rend->sharedMaterial() != instance_) {
    bw::Material& own = rend->ownMaterial();
    instance_ = &own;
    offset_ = &own.offsets[kMainTex];
  }
  *offset_ = {offsetx, offsety};
}

void AnimatedUVs::describe(bw::ClassBuilder<AnimatedUVs>& c) {
  c.field("speedY", &AnimatedUVs::speedY)
      .field("speedx", &AnimatedUVs::speedx)
      .field("offsety", &AnimatedUVs::offsety)
      .field("offsetx", &AnimatedUVs::offsetx)
      .field("rend", &AnimatedUVs::rend).optional();
}
