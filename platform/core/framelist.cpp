#include "platform/core/framelist.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

void FrameList::add(Component* c) {
  Slot s{EngineAccess::order(*c), c};
  if (!added_.empty() && s.order < added_.back().order) addedSorted_ = false;
  added_.push_back(s);
}

// Leaves a hole where c is listed; false when it is not in v (sorted by order).
bool FrameList::take(std::vector<Slot>& v, Component* c) {
  Slot key{EngineAccess::order(*c), c};
  auto it = std::lower_bound(v.begin(), v.end(), key, before);
  for (; it != v.end() && it->order == key.order; ++it)
    if (it->c == c) {
      it->c = nullptr;
      return true;
    }
  return false;
}

void FrameList::remove(Component* c) {
  if (take(items_, c)) {
    ++holes_;
    return;
  }
  if (added_.empty()) return;
  if (added_.back().c == c) {  // listed and unlisted again before a walk
    added_.pop_back();
    return;
  }
  if (!running_) {
    settle();
    if (take(items_, c)) ++holes_;
    return;
  }
  // Listed during this walk: only those are in the side list.
  if (!addedSorted_) {
    std::stable_sort(added_.begin(), added_.end(), before);
    addedSorted_ = true;
  }
  if (take(added_, c)) ++addedHoles_;
}

// Outside a walk: holes go, the side list is merged in.
void FrameList::settle() {
  if (running_) return;
  if (holes_) {
    std::erase_if(items_, [](const Slot& s) { return !s.c; });
    holes_ = 0;
  }
  if (added_.empty()) return;
  if (addedHoles_) std::erase_if(added_, [](const Slot& s) { return !s.c; });
  if (!addedSorted_) std::stable_sort(added_.begin(), added_.end(), before);
  if (items_.empty() || added_.empty() || items_.back().order < added_.front().order) {
    items_.insert(items_.end(), added_.begin(), added_.end());
  } else {
    merged_.clear();
    std::merge(items_.begin(), items_.end(), added_.begin(), added_.end(), std::back_inserter(merged_), before);
    items_.swap(merged_);
  }
  added_.clear();
  addedHoles_ = 0;
  addedSorted_ = true;
}

void FrameList::clear() {
  items_.clear();
  added_.clear();
  holes_ = addedHoles_ = 0;
  addedSorted_ = true;
}

}  // namespace bw
