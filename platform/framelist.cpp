/*
 * Keeps components sorted by their creation order. During run(), add() queues and remove() blanks
 * an entry, so the walk's indices hold; settle() then applies both.
 */
#include "platform/framelist.h"

#include <algorithm>

#include "platform/engine.h"

namespace bw {

namespace {
bool before(const Component* a, const Component* b) { return EngineAccess::order(*a) < EngineAccess::order(*b); }
}  // namespace

void FrameList::insert(Component* c) {
  items_.insert(std::lower_bound(items_.begin(), items_.end(), c, before), c);
}

void FrameList::add(Component* c) {
  if (running_) pending_.push_back(c);
  else insert(c);
}

void FrameList::remove(Component* c) {
  if (auto p = std::find(pending_.begin(), pending_.end(), c); p != pending_.end()) {
    pending_.erase(p);
    // A component still queued has no entry in items_, so nothing more is needed.
    return;
  }
  auto it = std::lower_bound(items_.begin(), items_.end(), c, before);
  if (it == items_.end() || *it != c) return;
  if (running_) {
    *it = nullptr;  // the walk goes on over the same indices
    holes_ = true;
  } else {
    items_.erase(it);
  }
}

void FrameList::settle() {
  if (holes_) {
    std::erase(items_, nullptr);
    holes_ = false;
  }
  // Inserted after the holes are gone, as the ordered search reads the entries it meets.
  for (Component* c : pending_) insert(c);
  pending_.clear();
}

}  // namespace bw
