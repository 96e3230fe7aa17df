/*
 * Implements the tree of scene objects and the life cycle of their components. A change of active
 * flag, parent or enabled flag ends in deliverActivation(), deliverEnable() or deliverDisable(),
 * which call the hooks and keep the frame-step list in step. An object is active only when it is
 * live and its own flag and its parent's state agree. Poses are stored relative to the parent, and
 * world values are worked out by walking up the tree.
 */
#include "platform/object.h"

#include <cassert>

#include "platform/engine.h"

namespace bw {

Component::~Component() {
  // Never left to a freed owner: a component destroyed outside the world's destroy.
  if (sequences_) engine().sequences.stopAll(this);
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Until the object is active and onCreate has run, only the flag changes; deliverActivation()
  // reads it later. hookEnabled_ tells which hook was delivered last, so enable and disable
  // alternate.
  if (!object_ || !object_->activeInHierarchy() || !created_) return;
  if (on && !hookEnabled_) deliverEnable();
  else if (!on && hookEnabled_) deliverDisable();
}

void Component::deliverEnable() {
  // Set before the hook runs, so an onEnable that disables its own component still gets a matching
  // onDisable.
  hookEnabled_ = true;
  if (info_->takesFrameSteps) engine().frames.add(this);
  onEnable();
}

void Component::deliverDisable() {
  hookEnabled_ = false;
  if (info_->takesFrameSteps) engine().frames.remove(this);
  onDisable();
}

bool Component::activeAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

void Component::start(Sequence s) { engine().sequences.start(this, std::move(s)); }
void Component::stopAllSequences() { engine().sequences.stopAll(this); }
void Component::invoke(std::string_view op, double seconds) {
  engine().delayed.schedule(this, op, engine().clock.time() + seconds);
}
void Component::cancelInvoke(std::string_view op) { engine().delayed.cancel(this, op); }
void Component::cancelInvoke() { engine().delayed.cancelAll(this); }
bool Component::isInvoking(std::string_view op) const { return engine().delayed.pending(this, op); }

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

std::string SceneObject::path() const {
  std::string p = parent_ ? parent_->path() : std::string();
  return p + "/" + name_;
}

void SceneObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  if (live_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
}

// Recomputes the active state from the top down. Under a hidden parent, a child with its own flag
// on stays inactive, and showing the parent activates it without touching that flag.
void SceneObject::refreshActive(bool parentActive, bool deliver) {
  bool now = live_ && activeSelf_ && parentActive;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    if (deliver) deliverActivation(now);
  }
  // Hooks above may have changed this object's own flag; children follow the current state.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->refreshActive(activeInHierarchy_, deliver);
}

void SceneObject::deliverActivation(bool nowActive) {
  // Indexed because a hook may attach components and reallocate the vector; the reference stays
  // good since each component has its own allocation.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (nowActive) {
      if (!activeInHierarchy_) return;  // an earlier hook hid the object again
      if (!c.created_) {
        c.created_ = true;
        c.onCreate();
      }
      // Checked again because onCreate may have disabled the component or hidden the object.
      if (c.enabled_ && !c.hookEnabled_ && activeInHierarchy_) c.deliverEnable();
    } else {
      if (c.hookEnabled_) c.deliverDisable();
      // Routines of a hidden object end with it; delayed calls stay pending.
      engine().sequences.stopAll(&c);
    }
  }
}

void SceneObject::setParent(SceneObject* p, bool keepWorldPose) {
  if (p == parent_) return;
  for (SceneObject* a = p; a; a = a->parent_) assert(a != this && "an object cannot become its own descendant");
  // The world pose must be read before the parent changes. Only position and rotation are
  // restored; the local scale stays, so the world scale may change.
  Vec3 wp = position();
  Quat wr = rotation();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = p;
  if (p) p->children_.push_back(this);
  if (keepWorldPose) {
    setPosition(wp);
    setRotation(wr);
  }
  if (live_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
}

SceneObject* SceneObject::child(int i) const {
  return i >= 0 && static_cast<size_t>(i) < children_.size() ? children_[static_cast<size_t>(i)] : nullptr;
}

SceneObject* SceneObject::findChild(std::string_view n) const {
  for (auto* c : children_)
    if (c->name_ == n) return c;
  return nullptr;
}

Vec3 SceneObject::position() const {
  if (!parent_) return localPosition_;
  // With an unrotated parent at x = 10 and scale 2, a local x of 3 gives 10 + 2 * 3 = 16.
  return parent_->position() + parent_->rotation() * scale(parent_->lossyScale(), localPosition_);
}

void SceneObject::setPosition(const Vec3& p) {
  if (!parent_) {
    localPosition_ = p;
    return;
  }
  Vec3 l = parent_->rotation().inverse() * (p - parent_->position());
  Vec3 s = parent_->lossyScale();
  // Undoes position(): world x 16 gives (16 - 10) / 2 = 3. An axis of zero scale cannot be undone
  // and gets 0.
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  localPosition_ = {div(l.x, s.x), div(l.y, s.y), div(l.z, s.z)};
}

Quat SceneObject::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void SceneObject::setRotation(const Quat& q) {
  localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
}

Vec3 SceneObject::lossyScale() const { return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_; }

void SceneObject::turnAboutUp(float degrees) {
  // Multiplying on the right turns about the object's own up axis, not the parent's.
  localRotation_ = (localRotation_ * Quat::angleAxis(degrees, {0, 1, 0})).normalized();
}

Component* SceneObject::getComponent(const std::type_info& t) const {
  // Matches the exact class: a component derived from the requested type is not found.
  for (auto& c : components_)
    if (typeid(*c) == t) return c.get();
  return nullptr;
}

Component& SceneObject::attach(std::unique_ptr<Component> c) {
  static uint64_t nextOrder = 0;
  c->object_ = this;
  c->order_ = ++nextOrder;
  if (!c->info_) c->info_ = Registry::get().find(std::type_index(typeid(*c)));
  assert(c->info_ && "component class is not registered");
  for (auto& f : c->info_->fields)
    if (f.type->kind == Kind::List && !f.classWide()) f.type->name(f.address(c.get()), c->info_->name.c_str(), f.name.c_str());
  Component& ref = *c;
  components_.push_back(std::move(c));
  // On an active object the hooks run before attach() returns; otherwise they wait for
  // deliverActivation().
  if (live_ && activeInHierarchy_) {
    ref.created_ = true;
    ref.onCreate();
    if (ref.enabled_ && !ref.hookEnabled_ && activeInHierarchy_) ref.deliverEnable();
  }
  return ref;
}

void SceneObject::keepAcrossLoads() {
  if (parent_) setParent(nullptr, true);
  persistent_ = true;
}

void SceneObject::destroy() {
  if (pendingDestroy_) return;
  // Marks the whole subtree and tells the world; nothing is freed here, so pointers stay valid on
  // return. The flag makes a repeated call harmless.
  pendingDestroy_ = true;
  for (auto* c : children_) c->destroy();
  engine().world.notePendingDestroy();
}

}  // namespace bw
