/*
 * Holds calls by owner and operation name until game time reaches them. runDue() picks, removes
 * and makes one call at a time, and searches afresh after each, because a call may schedule or
 * cancel others.
 */
#include "platform/delayed.h"

#include <algorithm>

#include "platform/engine.h"

namespace bw {

void DelayedCalls::schedule(Component* owner, std::string_view op, double due) {
  entries_.push_back({owner, std::string(op), due, nextOrder_++});
}

void DelayedCalls::cancel(Component* owner, std::string_view op) {
  std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner && e.op == op; });
}

void DelayedCalls::cancelAll(Component* owner) {
  std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner; });
}

bool DelayedCalls::pending(const Component* owner, std::string_view op) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.owner == owner && e.op == op; });
}

void DelayedCalls::runDue(double gameTime) {
  // With nextOrder_ at 5, entries 0 to 4 may run now; one scheduled by a call gets 5 or more and
  // stays, even if already due.
  const uint64_t limit = nextOrder_;
  for (;;) {
    // The earliest due entry scheduled before this phase; calls scheduled by a
    // call wait at least until the next frame.
    size_t best = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.order >= limit || e.due > gameTime + 1e-9) continue;
      if (best == entries_.size() || e.due < entries_[best].due ||
          (e.due == entries_[best].due && e.order < entries_[best].order))
        best = i;
    }
    if (best == entries_.size()) return;
    // Owner and name are taken out and the entry erased before the call, which may itself change
    // entries_.
    Component* owner = entries_[best].owner;
    std::string op = std::move(entries_[best].op);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(best));
    callByName(*owner, op);
  }
}

}  // namespace bw
