/*
 * Keeps the scene tree, the components' hooks and the cached world poses consistent with each
 * other. A change of activity runs from setActive or setParent down through refreshActive to
 * deliverActivation, and hookEnabled_ pairs each onEnable with one onDisable. Position and
 * rotation writes first take any late pose that is due, then mark the subtree stale; the next read
 * works the pose out again from the parent's. Hooks may change the tree while it is walked, so the
 * walks go by index and test the flags again after a hook. destroy only marks objects and tells
 * the world.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <set>

#include "platform/core/engine.h"

namespace bw {

Component::~Component() {
  // Never left to a freed owner: a component destroyed outside the world's destroy.
  if (sequences_) engine().sequences.stopAll(this);
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // The wish is recorded even when no hook may run yet; deliverActivation or attach reads enabled_
  // once the object is active.
  if (!object_ || !object_->activeInHierarchy() || !created_) return;
  if (on && !hookEnabled_) deliverEnable();
  else if (!on && hookEnabled_) deliverDisable();
}

void Component::deliverEnable() {
  // Flag and frame list are set before the hook, so an onEnable that disables its own component is
  // matched by an onDisable. deliverDisable keeps the same order for the opposite case.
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

void Component::start(Sequence s) {
  if (object_) object_->goingWork_ = true;
  engine().sequences.start(this, std::move(s));
}
void Component::stopAllSequences() { engine().sequences.stopAll(this); }
void Component::invoke(std::string_view op, double seconds) {
  if (object_) object_->goingWork_ = true;
  // The due time is absolute: 2.5 seconds asked for at clock time 10 falls due at 12.5.
  engine().delayed.schedule(this, op, engine().clock.time() + seconds);
}
void Component::cancelInvoke(std::string_view op) { engine().delayed.cancel(this, op); }
void Component::cancelInvoke() { engine().delayed.cancelAll(this); }
bool Component::isInvoking(std::string_view op) const { return engine().delayed.pending(this, op); }

static_assert(sizeof(SceneObject) <= 192, "a scene object is three cache lines");
const std::string SceneObject::noTag_;
const RectLayout SceneObject::noLayout_;

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

void SceneObject::setTag(std::string t) {
  if (t.empty()) {
    tag_ = &noTag_;
    return;
  }
  // Scenes may be built on a loading thread.
  static std::mutex mu;
  static auto* tags = new std::set<std::string, std::less<>>;  // kept to the end, like the objects
  std::lock_guard lock(mu);
  // Set nodes do not move when others are inserted, so the pointer stays valid, and a tag already
  // present yields the existing copy.
  tag_ = &*tags->insert(std::move(t)).first;
}

void SceneObject::setLayout(const RectLayout& l) {
  // A layout that is not present overwrites an existing one but never allocates one.
  if (layout_) *layout_ = l;
  else if (l.present) layout_ = std::make_unique<RectLayout>(l);
}

std::string SceneObject::path() const {
  std::string p = parent_ ? parent_->path() : std::string();
  return p + "/" + name_;
}

void SceneObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  // Outside the world only the flag changes, and no hook runs.
  if (live_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
}

// Settles this object before its children, so a parent's hooks run before theirs. Each object
// compares its own old and new state: when a parent is shown, a child whose own flag is off stays
// inactive and gets no hook. With deliver false only the flags are updated.
void SceneObject::refreshActive(bool parentActive, bool deliver) {
  bool now = live_ && activeSelf_ && parentActive;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    if (deliver) deliverActivation(now);
  }
  // Hooks above may have changed this object's own flag; children follow the current state.
  for (size_t i = 0; i < children_.size(); ++i) {
    const size_t n = children_.size();
    fetchAhead(i + kFetchObject < n ? children_[i + kFetchObject] : nullptr,
               i + kFetchComponent < n ? children_[i + kFetchComponent] : nullptr);
    children_[i]->refreshActive(activeInHierarchy_, deliver);
  }
}

void SceneObject::deliverActivation(bool nowActive) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (nowActive) {
      if (!activeInHierarchy_) return;  // an earlier hook hid the object again
      if (!c.created_) {
        // Set before the hook: an onCreate that hides and shows its object comes back here and
        // must not be created twice.
        c.created_ = true;
        c.onCreate();
      }
      // onCreate may have disabled or enabled the component or hidden the object, so all three
      // conditions are read afresh.
      if (c.enabled_ && !c.hookEnabled_ && activeInHierarchy_) c.deliverEnable();
    } else {
      if (c.hookEnabled_) c.deliverDisable();
      // Routines of a hidden object end with it; delayed calls stay pending.
      engine().sequences.stopAll(&c);
    }
  }
}

namespace {
// Where a local position lies in the world under a parent's world pose.
Vec3 placedUnder(const Vec3& parentPosition, const Quat& parentRotation, const Vec3& parentScale, const Vec3& local) {
  // Scale, then rotate, then shift: under an unrotated parent at {10, 0, 0} with scale 2, local
  // {1, 0, 0} lies at {12, 0, 0}.
  return parentPosition + parentRotation * scale(parentScale, local);
}
}  // namespace

void SceneObject::placeNow(Vec3& position, Quat& rotation) const {
  settle();
  if (!parent_) {
    position = localPosition_;
    rotation = localRotation_;
    return;
  }
  const WorldPose& p = parent_->world();
  position = placedUnder(p.position, p.rotation, p.scale, localPosition_);
  rotation = p.rotation * localRotation_;
}

void SceneObject::setParent(SceneObject* p, bool keepWorldPose) {
  if (p == parent_) return;
  for (SceneObject* a = p; a; a = a->parent_) assert(a != this && "an object cannot become its own descendant");
  Vec3 wp;
  Quat wr;
  // Read while the old parent is still linked; afterwards the same local values would describe
  // another place.
  placeNow(wp, wr);
  if (parent_) {
    // Searched from the end, so that emptying a parent from its last child costs what it moves.
    auto& siblings = parent_->children_;
    SceneObject** at = siblings.end();
    // The search has no bound: it relies on every object with a parent being in that parent's
    // list, so parent_ and children_ must change together.
    while (*--at != this) {}
    // A parent emptied from the end moves this sibling a few calls from now: fetched while this one is worked.
    if (static_cast<size_t>(at - siblings.begin()) >= kFetchObject) {
      SceneObject* next = at[-static_cast<std::ptrdiff_t>(kFetchObject)];
      __builtin_prefetch(next, 0);
      __builtin_prefetch(reinterpret_cast<const char*>(next) + 64, 1);
    }
    siblings.erase(at);
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  moved();
  if (keepWorldPose) {
    // Only position and rotation are kept. The local scale stays as it is, so the world scale
    // follows the new parent.
    setPosition(wp);
    setRotation(wr);
  }
  // Runs after relinking and placing, so the hooks see the object in its final place.
  if (live_) refreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
  // Under a doomed parent it goes with it, as its other children do; a doomed
  // object under a surviving one must be unlinked from it before it is freed.
  if (p && p->pendingDestroy()) destroy();
  else if (pendingDestroy() && p) engine().world.notePendingDestroy(true);
}

SceneObject* SceneObject::child(int i) const {
  return i >= 0 && static_cast<size_t>(i) < children_.size() ? children_[static_cast<size_t>(i)] : nullptr;
}

// Looks at direct children only; among equal names the first wins.
SceneObject* SceneObject::findChild(std::string_view n) const {
  for (auto* c : children_)
    if (c->name_ == n) return c;
  return nullptr;
}

// Climbs through parent_->world(), which recomputes only stale ancestors. Afterwards none of them
// is stale, and moved() relies on this when it stops at an object already stale.
const SceneObject::WorldPose& SceneObject::freshWorld() const {
  settle();
  if (!parent_) {
    world_ = {localPosition_, localRotation_, localScale_};
  } else {
    const WorldPose& p = parent_->world();
    world_.position = placedUnder(p.position, p.rotation, p.scale, localPosition_);
    world_.rotation = p.rotation * localRotation_;
    world_.scale = scale(p.scale, localScale_);
  }
  worldStale_ = false;
  return world_;
}

void SceneObject::markMoved() {
  worldStale_ = true;
  // Grows only when a fresh pose goes stale, so several moves between two reads count once. A
  // reader still notices, as its read made the pose fresh.
  ++poseVersion_;
  for (SceneObject* c : children_) c->moved();
}

namespace {
// Undoes placedUnder in reverse order: {12, 0, 0} under a parent at {10, 0, 0} with scale 2 gives
// {1, 0, 0}. On an axis the parent scales to zero no local value can be recovered, and 0 is used.
Vec3 localPositionUnder(const Vec3& parentPosition, const Quat& parentRotation, const Vec3& parentScale, const Vec3& p) {
  Vec3 l = parentRotation.inverse() * (p - parentPosition);
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(l.x, parentScale.x), div(l.y, parentScale.y), div(l.z, parentScale.z)};
}
Quat localRotationUnder(const Quat& parentRotation, const Quat& q) { return (parentRotation.inverse() * q).normalized(); }
}  // namespace

void SceneObject::setPosition(const Vec3& p) {
  if (!parent_) {
    setLocalPosition(p);
    return;
  }
  const WorldPose& w = parent_->world();
  setLocalPosition(localPositionUnder(w.position, w.rotation, w.scale, p));
}

void SceneObject::setRotation(const Quat& q) {
  // A late pose that is due carries a position as well; taking it now keeps that position and
  // stops it from overwriting the new rotation later.
  settle();
  localRotation_ = parent_ ? localRotationUnder(parent_->rotation(), q) : q.normalized();
  moved();
}

// Due only after poseLater, which marked the object moved; that stays so
// until world() has run, which settles first.
void SceneObject::settleLate() const {
  lateDue_ = false;
  const LatePose::Pose p = late_->pose();
  // Const reads end up here, but the local fields are not mutable.
  auto& self = const_cast<SceneObject&>(*this);
  self.localPosition_ = localPositionUnder(p.parentPosition, p.parentRotation, p.parentScale, p.position);
  self.localRotation_ = localRotationUnder(p.parentRotation, p.rotation);
}

void SceneObject::turnAboutUp(float degrees) {
  settle();
  // Multiplied on the right, the turn is about the object's own axis and not its parent's.
  // Normalising keeps rounding from building up over many small turns.
  localRotation_ = (localRotation_ * Quat::angleAxis(degrees, {0, 1, 0})).normalized();
  moved();
}

Component* SceneObject::getComponent(const std::type_info& t) const {
  for (auto& c : components_)
    if (typeid(*c) == t) return c.get();
  return nullptr;
}

// Takes ownership and finishes the component's setup before any hook runs. On an object already
// active, onCreate and onEnable run before this returns; otherwise deliverActivation runs them
// when the object is first shown.
Component& SceneObject::attach(std::unique_ptr<Component> c) {
  static uint64_t nextOrder = 0;
  c->object_ = this;
  c->order_ = ++nextOrder;
  if (!c->info_) c->info_ = Registry::get().find(std::type_index(typeid(*c)));
  assert(c->info_ && "component class is not registered");
  for (auto& f : c->info_->fields)
    if (f.type->kind == Kind::List && !f.classWide()) f.type->name(f.address(c.get()), c->info_->name.c_str(), f.name.c_str());
  if (c->info_->takesGoingHooks) goingWork_ = true;
  Component& ref = *c;
  components_.push_back(std::move(c));
  engine().world.noteChange();
  if (live_ && activeInHierarchy_) {
    ref.created_ = true;
    ref.onCreate();
    if (ref.enabled_ && !ref.hookEnabled_ && activeInHierarchy_) ref.deliverEnable();
  }
  return ref;
}

void SceneObject::keepAcrossLoads() {
  // The world pose is kept, so leaving the parent does not shift the object.
  if (parent_) setParent(nullptr, true);
  persistent_ = true;
}

void SceneObject::destroy() {
  if (pendingDestroy()) return;
  // Marked before the children are visited, so each of them finds its parent doomed and passes
  // false to the world. Only the top of the doomed subtree, when it hangs from a surviving parent,
  // passes true.
  pendingDestroy_ = true;
  for (auto* c : children_) c->destroy();
  engine().world.notePendingDestroy(parent_ && !parent_->pendingDestroy());
}

}  // namespace bw
