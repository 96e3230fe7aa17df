#include "platform/core/world.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

SceneObject& World::create(std::string name, SceneObject* parent) {
  auto o = std::make_unique<SceneObject>(std::move(name));
  SceneObject& ref = *o;
  enter(ref);
  objects_.push_back(std::move(o));
  ++generation_;
  EngineAccess::goLive(ref, parent);
  return ref;
}

SceneObject& World::adopt(std::unique_ptr<SceneObject> o) {
  SceneObject& ref = *o;
  enter(ref);
  objects_.push_back(std::move(o));
  ++generation_;
  return ref;
}

std::vector<SceneObject*> World::roots() const {
  std::vector<SceneObject*> r;
  for (auto& o : objects_)
    if (!o->parent()) r.push_back(o.get());
  return r;
}

SceneObject* World::find(std::string_view path) const {
  if (path.empty() || path.front() != '/') return nullptr;
  path.remove_prefix(1);
  SceneObject* cur = nullptr;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    SceneObject* next = nullptr;
    if (!cur) {
      for (auto& o : objects_)
        if (!o->parent() && o->name() == part && !o->pendingDestroy()) { next = o.get(); break; }
    } else {
      next = cur->findChild(part);
    }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return cur;
}

Component* World::findComponent(const ClassInfo& cls) const {
  if (foundGeneration_ != generation_) {
    found_.clear();
    foundGeneration_ = generation_;
  }
  for (auto& [k, c] : found_)
    if (k == &cls) return c;
  Component* hit = nullptr;
  for (auto& o : objects_) {
    if (o->pendingDestroy()) continue;
    for (auto& c : o->components())
      if (&c->classInfo() == &cls) {
        hit = c.get();
        break;
      }
    if (hit) break;
  }
  found_.push_back({&cls, hit});
  return hit;
}

void World::markSceneForDestroy() {
  for (auto& o : objects_)
    if (!o->parent() && !o->keptAcrossLoads()) o->destroy();
}

void World::destroyPending() {
  while (pendingDestroy_) {
    pendingDestroy_ = false;
    // Hooks first, for every doomed object, so that none sees a half-freed neighbour.
    for (size_t i = 0; i < objects_.size(); ++i) {
      fetchAhead(i, +1, true);
      SceneObject& o = *objects_[i];
      if (!o.pendingDestroy() || EngineAccess::finished(o)) continue;
      if (quietInClear(o)) o.finished_ = true;  // its components would only leave the dropped list
      else EngineAccess::finish(o);
    }
    // One pass over each surviving parent's children, however many of them go;
    // none when every doomed object hangs under a doomed one or none (a scene
    // load, a clear).
    if (doomedUnderSurvivor_) {
      doomedUnderSurvivor_ = false;
      for (auto& o : objects_) {
        if (!o->pendingDestroy()) continue;
        SceneObject* p = o->parent();
        if (p && !p->pendingDestroy()) EngineAccess::dropDoomedChildren(*p);
      }
    }
    ++generation_;
    // Freed from the last, as the hooks left the cache holding the last ones;
    // then the gaps close without reading an object again.
    const bool listed = engine().frames.size() != 0;  // none after most clears
    for (size_t i = objects_.size(); i-- > 0;) {
      fetchAhead(i, -1, false);
      if (!objects_[i]->finished_) continue;
      if (listed) unlist(*objects_[i]);
      objects_[i].reset();
    }
    std::erase(objects_, nullptr);
  }
}

// Listed still: dropped with the list by a clear, or enabled again by a hook
// after its object's hooks had run. Never left listed once freed.
void World::unlist(SceneObject& o) {
  for (auto& c : o.components_)
    if (c->hookEnabled_ && c->info_->takesFrameSteps) engine().frames.remove(c.get());
}

bool World::quietInClear(const SceneObject& o) {
  return SceneObject::clearing_ && o.entry_ == SceneObject::Entry::InWorld && !o.goingWork_;
}

void World::fetchAhead(size_t i, int step, bool hooks) const {
  const size_t n = objects_.size();
  const size_t o = i + static_cast<size_t>(step) * SceneObject::kFetchObject;
  const size_t c = i + static_cast<size_t>(step) * SceneObject::kFetchComponent;
  const SceneObject* near = c < n ? objects_[c].get() : nullptr;
  if (near && hooks && quietInClear(*near)) near = nullptr;
  SceneObject::fetchAhead(o < n ? objects_[o].get() : nullptr, near);
}

void World::clear() {
  // Every object goes: one flag marks them all, not a pass over each. Every
  // listed component is among them, so the list goes at once.
  SceneObject::clearing_ = true;
  engine().frames.clear();
  notePendingDestroy(false);
  destroyPending();
  SceneObject::clearing_ = false;
  for (auto& o : objects_) o->entry_ = SceneObject::Entry::InWorld;  // made by its hooks, they stay
}

void World::enter(SceneObject& o) {
  o.entry_ = SceneObject::clearing_ ? SceneObject::Entry::MadeDuringClear : SceneObject::Entry::InWorld;
}

}  // namespace bw
