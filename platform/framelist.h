// The components whose per-frame step runs: enabled, on objects active in the
// hierarchy. Kept in creation order, so the frame loop visits only these and
// never walks hidden objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bw {

class Component;

class FrameList {
 public:
  FrameList() {
    items_.reserve(4096);
    pending_.reserve(256);
  }
  void add(Component* c);
  void remove(Component* c);
  // Calls fn for each listed component. Components listed during the walk
  // wait for the next frame; those unlisted during it are skipped at once.
  template <class F> void run(F&& fn) {
    running_ = true;
    for (size_t i = 0; i < items_.size(); ++i)
      if (Component* c = items_[i]) fn(*c);
    running_ = false;
    settle();
  }
  size_t size() const { return items_.size(); }
  void clear() {
    items_.clear();
    pending_.clear();
  }

 private:
  void insert(Component* c);
  void settle();
  std::vector<Component*> items_;
  std::vector<Component*> pending_;
  bool running_ = false;
  bool holes_ = false;
};

}  // namespace bw
