// Delayed calls: a component's own operation, named by its exact text, called
// after N seconds of game time.
//
// Calls run in order of due time, then of scheduling; each owner's calls are
// also grouped by name, so cancelling costs what it removes and running K due
// calls at most K log N.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Component;

class DelayedCalls {
 public:
  DelayedCalls();
  void schedule(Component* owner, std::string_view op, double due);
  void cancel(Component* owner, std::string_view op);
  void cancelAll(Component* owner);
  bool pending(const Component* owner, std::string_view op) const;
  size_t size() const { return live_; }
  // Calls every due entry scheduled before this phase, earliest first.
  void runDue(double gameTime);
  void clear();

 private:
  static constexpr uint32_t kNone = ~0u;
  // One owner's pending calls of one name, linked through their entries.
  struct Group {
    const std::string* op = nullptr;  // one shared copy of each name
    uint32_t first = kNone;
  };
  // Every name an owner has scheduled; the owner holds the index of its table.
  // Most owners schedule one name: it lives in the table, so cancelling reads no other block.
  struct Table {
    Component* owner = nullptr;  // null: a free table
    Group one;
    std::vector<Group> more;  // its groups from the second, kept when the table is freed
    uint32_t groups = 0;
    Group& group(uint32_t i) { return i == 0 ? one : more[i - 1]; }
  };
  struct Entry {
    Component* owner = nullptr;  // null: a free slot
    uint32_t table = 0;
    uint32_t group = 0;  // index in the table's groups
    uint32_t prev = kNone, next = kNone;
  };
  struct Queued {
    double due;
    uint64_t order;
    uint32_t slot;
  };
  static bool later(const Queued& a, const Queued& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }
  // Each slot's order in a side array of its own, so that dropping the
  // cancelled calls from the queues reads 8 bytes a call.
  static constexpr uint64_t kFree = ~uint64_t{0};
  bool current(const Queued& q) const { return q.slot < orders_.size() && orders_[q.slot] == q.order; }
  void enqueue(const Queued& q);
  bool next(double gameTime, Queued& q);
  Table* tableOf(const Component* owner);
  Group* find(const Component* owner, std::string_view op);
  const std::string* name(std::string_view op);
  void release(uint32_t slot);
  void releaseGroup(Group& g);
  void dropStale();

  std::vector<Entry> entries_;
  std::vector<uint64_t> orders_;  // kFree: a free slot
  std::vector<uint32_t> free_;
  // Calls wait in due order: those scheduled no earlier than the last queued
  // one (the usual case) in a plain queue read from its head, the rest in a
  // heap. Either may hold calls cancelled since; they are skipped when they surface.
  std::vector<Queued> queue_;
  size_t head_ = 0;
  std::vector<Queued> heap_;
  std::vector<Queued> deferred_;  // scheduled during a phase, queued again after it
  std::vector<Table> tables_;
  std::vector<uint32_t> freeTables_;
  std::set<std::string, std::less<>> names_;  // every name ever scheduled: few, named by the code and scenes
  size_t live_ = 0;
  uint64_t nextOrder_ = 0;
};

}  // namespace bw
