#include "platform/core/framelist.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

void FrameList::add(Component* c) {
  // Hidden and shown again and again between walks: the side list keeps its
  // size. Checked here, not on removal, so that a destroy of thousands just
  // listed leaves holes and renumbers no survivor.
  if (addedHoles_ * 2 > added_.size()) dropAddedHoles();
  Slot s{EngineAccess::order(*c), c};
  if (!added_.empty() && s.order < added_.back().order) addedSorted_ = false;
  EngineAccess::frameSlot(*c) = kInAdded | static_cast<uint32_t>(added_.size());
  added_.push_back(s);
}

void FrameList::remove(Component* c) {
  // The place is checked against the list: one kept from before a clear reads as not listed.
  const uint32_t place = EngineAccess::frameSlot(*c);
  const size_t i = place & ~kInAdded;
  if (place & kInAdded) {
    if (i >= added_.size() || added_[i].c != c) return;
    if (i + 1 == added_.size()) {  // listed and unlisted again before a walk
      added_.pop_back();
    } else {
      added_[i].c = nullptr;
      ++addedHoles_;
    }
  } else if (i < items_.size() && items_[i].c == c) {
    items_[i].c = nullptr;
    ++holes_;
  }
}

// Outside a walk: holes go, the side list is merged in, and the entries that moved learn their place.
void FrameList::settle() {
  if (running_) return;
  size_t from = items_.size();
  if (holes_) {
    auto first = std::find_if(items_.begin(), items_.end(), [](const Slot& s) { return !s.c; });
    from = static_cast<size_t>(first - items_.begin());
    items_.erase(std::remove_if(first, items_.end(), [](const Slot& s) { return !s.c; }), items_.end());
    holes_ = 0;
  }
  if (addedHoles_) std::erase_if(added_, [](const Slot& s) { return !s.c; });
  addedHoles_ = 0;
  if (!added_.empty()) {
    if (!addedSorted_) std::stable_sort(added_.begin(), added_.end(), before);
    auto at = std::upper_bound(items_.begin(), items_.end(), added_.front(), before);
    from = std::min(from, static_cast<size_t>(at - items_.begin()));
    if (at == items_.end()) {
      items_.insert(items_.end(), added_.begin(), added_.end());
    } else {
      merged_.clear();
      std::merge(items_.begin(), items_.end(), added_.begin(), added_.end(), std::back_inserter(merged_), before);
      items_.swap(merged_);
    }
    added_.clear();
  }
  addedSorted_ = true;
  renumber(from);
}

// The side list is never walked, so its holes can go at any time.
void FrameList::dropAddedHoles() {
  std::erase_if(added_, [](const Slot& s) { return !s.c; });
  for (size_t i = 0; i < added_.size(); ++i) EngineAccess::frameSlot(*added_[i].c) = kInAdded | static_cast<uint32_t>(i);
  addedHoles_ = 0;
}

void FrameList::renumber(size_t from) {
  for (size_t i = from; i < items_.size(); ++i) EngineAccess::frameSlot(*items_[i].c) = static_cast<uint32_t>(i);
}

void FrameList::clear() {
  items_.clear();
  added_.clear();
  holes_ = addedHoles_ = 0;
  addedSorted_ = true;
}

}  // namespace bw
