/*
 * Polls the level list each frame and turns the index of the first active entry into a vertical
 * offset on the renderer's own material.
 */
#include "effects/DestinationSign.h"

void DestinationSign::onCreate() {
  rend_ = object().getComponent<bw::RenderComponent>();
  if (!rend_) bw::logError("DestinationSign on " + object().path() + ": no RenderComponent to letter");
}

void DestinationSign::onFrame() {
  if (!rend_ || levels.empty()) return;
  int route = -1;
  for (int i = 0; i < levels.count() && route < 0; ++i) {
    bw::SceneObject* level = levels.items[static_cast<size_t>(i)];
    if (level && level->activeInHierarchy()) route = i;
  }
  // With no level active, the last row set stays.
  if (route < 0 || (route == shown_ && rend_->sharedMaterial() == instance_)) return;
  bw::Material& own = rend_->ownMaterial();
  // Row over row count: route 1 of 4 levels gives 0.25.
  own.offsets["_MainTex"] = {0, static_cast<float>(route) / static_cast<float>(levels.count())};
  instance_ = &own;
  shown_ = route;
}

void DestinationSign::describe(bw::ClassBuilder<DestinationSign>& c) {
  c.field("levels", &DestinationSign::levels);
}
