#include "platform/core/delayed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"

namespace bw {

DelayedCalls::DelayedCalls() {
  entries_.reserve(256);
  queue_.reserve(256);
}

namespace {
// A freed index if there is one, else a new element at the end.
template <class T>
uint32_t takeSlot(std::vector<T>& items, std::vector<uint32_t>& freed) {
  if (freed.empty()) {
    items.emplace_back();
    return static_cast<uint32_t>(items.size() - 1);
  }
  uint32_t i = freed.back();
  freed.pop_back();
  return i;
}
}  // namespace

void DelayedCalls::schedule(Component* owner, std::string_view op, double due) {
  uint32_t t;
  if (Table* found = tableOf(owner)) {
    t = static_cast<uint32_t>(found - tables_.data());
  } else {
    t = takeSlot(tables_, freeTables_);
    tables_[t].owner = owner;
    EngineAccess::delayedTable(*owner) = t + 1;
  }
  std::vector<Group>& groups = tables_[t].groups;
  auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.op == op; });
  if (g == groups.end()) g = groups.insert(groups.end(), Group{std::string(op), {}});
  uint32_t slot = takeSlot(entries_, free_);
  Entry& e = entries_[slot];
  e = {owner, t, static_cast<uint32_t>(g - groups.begin()), static_cast<uint32_t>(g->slots.size()), nextOrder_++};
  g->slots.push_back(slot);
  // A due time that is not a number is due at once, as it always was.
  enqueue({std::isnan(due) ? -std::numeric_limits<double>::infinity() : due, e.order, slot});
  ++live_;
}

void DelayedCalls::enqueue(const Queued& q) {
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  if (queue_.empty() || !later(queue_.back(), q)) {
    queue_.push_back(q);
  } else {
    heap_.push_back(q);
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
}

// The owner's table, checked against the owner so that a stale index (after a clear) reads as none.
DelayedCalls::Table* DelayedCalls::tableOf(const Component* owner) {
  uint32_t t = EngineAccess::delayedTable(*owner);
  if (t == 0 || t > tables_.size() || tables_[t - 1].owner != owner) return nullptr;
  return &tables_[t - 1];
}

DelayedCalls::Group* DelayedCalls::find(const Component* owner, std::string_view op) {
  Table* t = tableOf(owner);
  if (!t) return nullptr;
  for (Group& g : t->groups)
    if (g.op == op) return &g;
  return nullptr;
}

// Frees a slot and takes it out of its group; its queued entry goes stale.
void DelayedCalls::release(uint32_t slot) {
  Entry& e = entries_[slot];
  std::vector<uint32_t>& slots = tables_[e.table].groups[e.group].slots;
  uint32_t moved = slots.back();
  slots[e.place] = moved;
  entries_[moved].place = e.place;
  slots.pop_back();
  e.owner = nullptr;
  free_.push_back(slot);
  if (--live_ == 0) {
    // Nothing pending: slots and queues start afresh, so later calls lie together in memory.
    entries_.clear();
    free_.clear();
    queue_.clear();
    head_ = 0;
    heap_.clear();
    deferred_.clear();
  }
}

void DelayedCalls::cancel(Component* owner, std::string_view op) {
  Group* g = find(owner, op);
  if (!g) return;
  while (!g->slots.empty()) release(g->slots.back());
  dropStale();
}

void DelayedCalls::cancelAll(Component* owner) {
  Table* t = tableOf(owner);
  if (!t) return;
  for (Group& g : t->groups)
    while (!g.slots.empty()) release(g.slots.back());
  t->owner = nullptr;
  t->groups.clear();
  freeTables_.push_back(static_cast<uint32_t>(t - tables_.data()));
  EngineAccess::delayedTable(*owner) = 0;
  dropStale();
}

// Cancelled calls stay queued until they surface; the queues are rebuilt once they outnumber the live ones.
void DelayedCalls::dropStale() {
  size_t queued = queue_.size() - head_ + heap_.size();
  if (queued < 64 || queued < 2 * live_) return;
  auto stale = [this](const Queued& q) { return !current(q); };
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
  std::erase_if(queue_, stale);
  std::erase_if(heap_, stale);
  std::make_heap(heap_.begin(), heap_.end(), later);
}

bool DelayedCalls::pending(const Component* owner, std::string_view op) const {
  const Group* g = const_cast<DelayedCalls*>(this)->find(owner, op);
  return g && !g->slots.empty();
}

// Takes the earliest queued call due by gameTime, stale or not.
bool DelayedCalls::next(double gameTime, Queued& q) {
  const double limit = gameTime + 1e-9;
  bool fromQueue = head_ < queue_.size() && queue_[head_].due <= limit;
  bool fromHeap = !heap_.empty() && heap_.front().due <= limit;
  if (fromQueue && fromHeap) fromQueue = later(heap_.front(), queue_[head_]);
  if (fromQueue) {
    q = queue_[head_++];
    return true;
  }
  if (!fromHeap) return false;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  q = heap_.back();
  heap_.pop_back();
  return true;
}

void DelayedCalls::runDue(double gameTime) {
  const uint64_t limit = nextOrder_;
  Queued q;
  while (next(gameTime, q)) {
    if (!current(q)) continue;
    // Calls scheduled by a call wait at least until the next frame.
    if (q.order >= limit) {
      deferred_.push_back(q);
      continue;
    }
    Entry& e = entries_[q.slot];
    Component* owner = e.owner;
    calling_ = tables_[e.table].groups[e.group].op;  // the call may cancel, and free, its group
    release(q.slot);
    callByName(*owner, calling_);
  }
  for (const Queued& d : deferred_) enqueue(d);
  deferred_.clear();
  if (head_ > 1024 && head_ * 2 > queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void DelayedCalls::clear() {
  entries_.clear();
  free_.clear();
  queue_.clear();
  head_ = 0;
  heap_.clear();
  deferred_.clear();
  tables_.clear();
  freeTables_.clear();
  live_ = 0;
}

}  // namespace bw
