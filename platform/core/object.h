// Scene objects and their components.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/list.h"
#include "platform/core/math.h"
#include "platform/core/pool.h"
#include "platform/core/reflect.h"
#include "platform/core/sequence.h"

namespace bw {

class SceneObject;

// Where a widget sits on screen, in a 1280x720 reference canvas: the anchor and
// pivot are fractions of the parent's rectangle and of the widget's own size.
struct RectLayout {
  bool present = false;
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};  // offset from the anchor, +y up
  Vec2 size{100, 40};
};

// The base of every component. The engine calls the hooks below; a class
// overrides the ones it needs.
//
// - onCreate: once, when the object is first active in the hierarchy: at scene
//   load (in scene-file order, after every object of the scene exists and every
//   field is set), or later when a hidden object is first shown.
// - onEnable / onDisable: whenever the component starts or stops being enabled
//   on an object active in the hierarchy (onEnable follows onCreate).
// - onFrame: once per frame, only while enabled on an object active in the hierarchy.
// - onTriggerEnter: the object's collider entered a trigger volume; delivered
//   also while the component is disabled.
// - onApplicationPause: true when the application goes to the background,
//   false when it returns; delivered to every component.
// - onDestroy: the object is being destroyed (scene unload or an explicit destroy).
class Component {
 public:
  virtual ~Component();
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  // Every class's objects come from the scene pool (the size is the class's own).
  static void* operator new(std::size_t n) { return poolAllocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { poolFree(p, n); }
  static void* operator new(std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
  static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ::operator delete(p, a); }

  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onFrame() {}
  virtual void onTriggerEnter(SceneObject& /*volume*/) {}
  virtual void onApplicationPause(bool /*paused*/) {}
  virtual void onDestroy() {}

  SceneObject& object() const { return *object_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and on an object active in the hierarchy.
  bool activeAndEnabled() const;
  const ClassInfo& classInfo() const { return *info_; }
  bool created() const { return created_; }

  // Sequences owned by this component.
  void start(Sequence s);
  void stopAllSequences();
  // Delayed calls of this component's own operations, by their exact name.
  void invoke(std::string_view operation, double gameSeconds);
  void cancelInvoke(std::string_view operation);
  void cancelInvoke();
  bool isInvoking(std::string_view operation) const;

 private:
  friend class SceneObject;
  friend class World;
  friend struct EngineAccess;
  SceneObject* object_ = nullptr;
  const ClassInfo* info_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool hookEnabled_ = false;  // onEnable delivered and not yet matched by onDisable
  uint64_t order_ = 0;        // creation order, for the per-frame steps
  Sequence::promise_type* sequences_ = nullptr;  // the running sequences it owns, newest first
  uint32_t delayedTable_ = 0;                    // its delayed calls' table, plus one
  uint32_t frameSlot_ = 0;                       // its place in the frame list while listed
  void deliverEnable();
  void deliverDisable();
};

// A pose worked out only when it is read: for objects that follow a simulation
// at every frame but are read only when drawn (wheel models).
class LatePose {
 public:
  struct Pose {
    Vec3 position;  // in the world
    Quat rotation;
    Vec3 parentPosition;  // the parent's world pose it was taken under
    Quat parentRotation;
    Vec3 parentScale{1, 1, 1};
  };
  virtual ~LatePose() = default;
  virtual Pose pose() const = 0;
};

class SceneObject {
 public:
  explicit SceneObject(std::string name);
  ~SceneObject();
  static void* operator new(std::size_t n) { return poolAllocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { poolFree(p, n); }

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return *tag_; }
  void setTag(std::string t);
  // "/Canvas/LoadingPanel"
  std::string path() const;

  // Where a widget sits; objects without one read a layout that is not present.
  const RectLayout& layout() const { return layout_ ? *layout_ : noLayout_; }
  void setLayout(const RectLayout& l);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  SceneObject* parent() const { return parent_; }
  void setParent(SceneObject* p, bool keepWorldPose = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  SceneObject* child(int i) const;
  const SlimVector<SceneObject*>& children() const { return children_; }
  SceneObject* findChild(std::string_view name) const;

  Vec3 localPosition() const {
    settle();
    return localPosition_;
  }
  void setLocalPosition(const Vec3& p) {
    settle();
    localPosition_ = p;
    moved();
  }
  Quat localRotation() const {
    settle();
    return localRotation_;
  }
  void setLocalRotation(const Quat& q) {
    settle();
    localRotation_ = q.normalized();
    moved();
  }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(const Vec3& s) {
    localScale_ = s;
    moved();
  }
  Vec3 localEulerAngles() const { return localRotation().eulerAngles(); }
  void setLocalEulerAngles(const Vec3& deg) {
    settle();
    localRotation_ = Quat::euler(deg);
    moved();
  }
  // World pose, kept from the last read until this object or an ancestor moves.
  Vec3 position() const { return world().position; }
  void setPosition(const Vec3& p);
  Quat rotation() const { return world().rotation; }
  void setRotation(const Quat& q);
  Vec3 lossyScale() const { return world().scale; }
  // Changes whenever the world pose may have changed: a reader that kept the
  // number from its last read of the pose knows whether to read it again.
  uint32_t poseVersion() const { return poseVersion_; }
  // Turns about the object's own up axis.
  void turnAboutUp(float degrees);
  // The object's late pose (made at the first call, of type T at every call)
  // and the call that makes it due: the object counts as moved now and takes
  // the pose at the first read or change of its pose or a descendant's, as
  // setPosition and setRotation would have placed it now.
  template <class T> T& latePose() {
    if (!late_) late_ = std::make_unique<T>();
    return static_cast<T&>(*late_);
  }
  void poseLater() {
    moved();
    lateDue_ = true;
  }

  const SlimVector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T> T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  Component* getComponent(const std::type_info& t) const;
  template <class T> T& addComponent() {
    auto c = std::make_unique<T>();
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  Component& attach(std::unique_ptr<Component> c);

  // Survives scene loads (moves to the root first).
  void keepAcrossLoads();
  bool keptAcrossLoads() const { return persistent_; }
  // Destroyed with its children at the end of the frame.
  void destroy();
  bool pendingDestroy() const { return pendingDestroy_ || (clearing_ && entry_ == Entry::InWorld); }

 private:
  friend struct EngineAccess;
  friend class World;
  friend class Component;
  static const RectLayout noLayout_;
  // For passes over more objects than the cache holds: one some steps ahead,
  // and the first component of a nearer one (whose first line has come by
  // then), are fetched while this one is worked.
  static void fetchAhead(const SceneObject* far, const SceneObject* near) {
    if (far) __builtin_prefetch(far, 1);
    if (near && !near->components_.empty()) __builtin_prefetch(near->components_[0].get(), 1);
  }
  static constexpr size_t kFetchObject = 8, kFetchComponent = 4;
  void refreshActive(bool parentActive, bool deliver);
  void deliverActivation(bool nowActive);
  struct WorldPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
  };
  // Inline, as most reads find the pose kept.
  const WorldPose& world() const { return worldStale_ ? freshWorld() : world_; }
  const WorldPose& freshWorld() const;
  // The world position and rotation as freshWorld works them out, read
  // without the line that keeps them.
  void placeNow(Vec3& position, Quat& rotation) const;
  // The world pose of this object and its descendants is out of date. A stale
  // object's descendants are all stale, so the walk stops at one already stale.
  void moved() {
    if (!worldStale_) markMoved();
  }
  void markMoved();
  void settle() const {
    if (lateDue_) settleLate();
  }
  void settleLate() const;

  // What a destroy or a hide reads, all in the first cache line (every member
  // with a destructor, and the flags); the object is three lines, so a pass
  // over a scene larger than the cache streams little that it does not use.
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true once it lives in the world and every ancestor is active
  bool live_ = false;               // in the world, hooks are delivered
  bool pendingDestroy_ = false;
  bool persistent_ : 1 = false;
  bool finished_ : 1 = false;  // destroy hooks delivered
  // A component has work at a destroy besides leaving the frame list: a class
  // with onDisable or onDestroy, a sequence or a delayed call (kept once set).
  // A clear drops the whole list, so it reads no component of the others.
  bool goingWork_ : 1 = false;
  // A clear dooms every object in the world when it begins without writing to
  // each; those made during it by destroy hooks are not doomed by it.
  enum class Entry : uint8_t { OffWorld, InWorld, MadeDuringClear };
  Entry entry_ = Entry::OffWorld;
  mutable bool worldStale_ = true;
  mutable bool lateDue_ = false;
  SlimVector<std::unique_ptr<Component>> components_;
  SlimVector<SceneObject*> children_;
  std::unique_ptr<LatePose> late_;
  std::unique_ptr<RectLayout> layout_;  // widgets only
  std::string name_;                    // its pointer, which the destructor reads, ends the line
  // What a reparent reads and writes fills the rest of the second line.
  SceneObject* parent_ = nullptr;
  Vec3 localPosition_{};
  uint32_t poseVersion_ = 0;
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  // Tags are few and named by the scenes: one shared copy of each.
  const std::string* tag_ = &noTag_;
  static const std::string noTag_;
  static inline bool clearing_ = false;  // the one world is being cleared
  mutable WorldPose world_;
};

// Show or hide: set an object's own active flag.
inline void show(SceneObject* o) { if (o) o->setActive(true); }
inline void hide(SceneObject* o) { if (o) o->setActive(false); }

}  // namespace bw
