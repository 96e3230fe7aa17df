// The components whose per-frame step runs: enabled, on objects active in the
// hierarchy. Kept in creation order, so the frame loop visits only these and
// never walks hidden objects.
//
// Each listed component knows its place, so removal leaves a hole at once;
// new entries wait in a side list and are merged in one pass before the next
// walk. So hiding or showing N components costs N, not N squared.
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
    added_.reserve(256);
    merged_.reserve(4096);
  }
  void add(Component* c);
  void remove(Component* c);
  // Calls fn for each listed component. Components listed during the walk
  // wait for the next frame; those unlisted during it are skipped at once.
  template <class F> void run(F&& fn) {
    settle();
    running_ = true;
    for (size_t i = 0; i < items_.size(); ++i)
      if (Component* c = items_[i].c) fn(*c);
    running_ = false;
    settle();
  }
  size_t size() const { return items_.size() - holes_ + added_.size() - addedHoles_; }
  void clear();

 private:
  struct Slot {
    uint64_t order;
    Component* c;  // null: removed
  };
  static bool before(const Slot& a, const Slot& b) { return a.order < b.order; }
  static constexpr uint32_t kInAdded = 1u << 31;  // the place is in the side list
  void settle();
  void dropAddedHoles();
  void renumber(size_t from);
  std::vector<Slot> items_;   // sorted by creation order
  std::vector<Slot> added_;   // not yet merged; sorted while addedSorted_
  std::vector<Slot> merged_;  // scratch of the merge
  size_t holes_ = 0, addedHoles_ = 0;
  bool addedSorted_ = true;
  bool running_ = false;
};

}  // namespace bw
