#include "platform/core/delayed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"

namespace bw {

DelayedCalls::DelayedCalls() {
  entries_.reserve(256);
  orders_.reserve(256);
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

const std::string* DelayedCalls::name(std::string_view op) {
  auto it = names_.find(op);
  if (it == names_.end()) it = names_.emplace(op).first;
  return &*it;
}

void DelayedCalls::schedule(Component* owner, std::string_view op, double due) {
  uint32_t t;
  if (Table* found = tableOf(owner)) {
    t = static_cast<uint32_t>(found - tables_.data());
  } else {
    t = takeSlot(tables_, freeTables_);
    tables_[t].owner = owner;
    EngineAccess::delayedTable(*owner) = t + 1;
  }
  Table& table = tables_[t];
  uint32_t gi = 0;
  while (gi < table.groups && *table.group(gi).op != op) ++gi;
  if (gi == table.groups) {
    if (gi > table.more.size()) table.more.emplace_back();
    table.group(gi) = {name(op), kNone};
    ++table.groups;
  }
  Group& g = table.group(gi);
  uint32_t slot = takeSlot(entries_, free_);
  if (slot == orders_.size()) orders_.push_back(kFree);
  entries_[slot] = {owner, t, gi, kNone, g.first};
  if (g.first != kNone) entries_[g.first].prev = slot;
  g.first = slot;
  const uint64_t order = nextOrder_++;
  orders_[slot] = order;
  // A due time that is not a number is due at once, as it always was.
  enqueue({std::isnan(due) ? -std::numeric_limits<double>::infinity() : due, order, slot});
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
  for (uint32_t i = 0; i < t->groups; ++i)
    if (*t->group(i).op == op) return &t->group(i);
  return nullptr;
}

// Frees a slot and takes it out of its group; its queued entry goes stale.
void DelayedCalls::release(uint32_t slot) {
  Entry& e = entries_[slot];
  if (e.prev != kNone) entries_[e.prev].next = e.next;
  else tables_[e.table].group(e.group).first = e.next;
  if (e.next != kNone) entries_[e.next].prev = e.prev;
  e.owner = nullptr;
  orders_[slot] = kFree;
  free_.push_back(slot);
  if (--live_ == 0) {
    // Nothing pending: slots and queues start afresh, so later calls lie together in memory.
    entries_.clear();
    orders_.clear();
    free_.clear();
    queue_.clear();
    head_ = 0;
    heap_.clear();
    deferred_.clear();
  }
}

void DelayedCalls::releaseGroup(Group& g) {
  while (g.first != kNone) release(g.first);
}

void DelayedCalls::cancel(Component* owner, std::string_view op) {
  Group* g = find(owner, op);
  if (!g) return;
  releaseGroup(*g);
  dropStale();
}

void DelayedCalls::cancelAll(Component* owner) {
  Table* t = tableOf(owner);
  if (!t) return;
  for (uint32_t i = 0; i < t->groups; ++i) releaseGroup(t->group(i));
  t->owner = nullptr;
  t->groups = 0;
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
  return g && g->first != kNone;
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
    const Entry& e = entries_[q.slot];
    Component* owner = e.owner;
    const std::string* op = tables_[e.table].group(e.group).op;  // outlives the group, which the call may cancel
    release(q.slot);
    callByName(*owner, *op);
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
  orders_.clear();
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
