// Every live scene object, in creation order, and the safe point at which
// destroys take effect.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace bw {

class World {
 public:
  // A new root object, live at once.
  SceneObject& create(std::string name, SceneObject* parent = nullptr);
  // Takes an object built off-line (a scene being activated); hooks are not delivered.
  SceneObject& adopt(std::unique_ptr<SceneObject> o);
  // "/A/B/C" among live objects.
  SceneObject* find(std::string_view path) const;
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
  std::vector<SceneObject*> roots() const;

  // Destroys the objects marked for it and their children.
  void destroyPending();
  // Marks every object that does not survive loads.
  void markSceneForDestroy();
  void clear();
  // underSurvivor: the doomed object hangs under one that is not doomed.
  void notePendingDestroy(bool underSurvivor) {
    pendingDestroy_ = true;
    doomedUnderSurvivor_ |= underSurvivor;
    ++generation_;
  }
  // An object or a component came or is going: found components are looked up again.
  void noteChange() { ++generation_; }

  // Finds the one live component of a registered class (nullptr when none);
  // the answer is kept until an object or a component comes or goes.
  Component* findComponent(const ClassInfo& cls) const;
  template <class T> T* findComponent() const {
    for (auto& o : objects_)
      if (!o->pendingDestroy())
        if (auto* c = o->getComponent<T>()) return c;
    return nullptr;
  }

 private:
  void enter(SceneObject& o);
  // hooks: for the pass that delivers them, which reads no component of a quiet object.
  void fetchAhead(size_t i, int step, bool hooks) const;
  static bool quietInClear(const SceneObject& o);
  static void unlist(SceneObject& o);
  std::vector<std::unique_ptr<SceneObject>> objects_;
  bool pendingDestroy_ = false;
  bool doomedUnderSurvivor_ = false;
  uint64_t generation_ = 0;
  mutable uint64_t foundGeneration_ = 0;
  mutable std::vector<std::pair<const ClassInfo*, Component*>> found_;
};

}  // namespace bw
