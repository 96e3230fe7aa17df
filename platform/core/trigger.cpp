#include "platform/core/trigger.h"

#include "platform/core/engine.h"

namespace bw {

void deliverTriggerEnter(SceneObject& body, SceneObject& volume) {
  // By index: handlers may attach components, which grows the list.
  for (size_t i = 0; i < body.components().size(); ++i) body.components()[i]->onTriggerEnter(volume);
}

SceneObject* findActiveWithTag(std::string_view tag) {
  for (auto& o : engine().world.objects())
    if (o->tag() == tag && o->activeInHierarchy() && !o->pendingDestroy()) return o.get();
  return nullptr;
}

}  // namespace bw
