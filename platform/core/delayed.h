// Delayed calls: a component's own operation, named by its exact text, called
// after N seconds of game time.
//
// Calls run in order of due time, then of scheduling; each owner's calls are
// also grouped by name, so cancelling costs what it removes and running K due
// calls at most K log N.
#pragma once
#include <cstdint>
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
  // One owner's pending calls of one name.
  struct Group {
    std::string op;
    std::vector<uint32_t> slots;
  };
  // Every name an owner has scheduled; the owner holds the index of its table.
  struct Table {
    Component* owner = nullptr;  // null: a free table
    std::vector<Group> groups;
  };
  struct Entry {
    Component* owner = nullptr;  // null: a free slot
    uint32_t table = 0;
    uint32_t group = 0;        // index in the table's groups
    uint32_t place = 0;        // index in that group's slots
    uint64_t order = 0;
  };
  struct Queued {
    double due;
    uint64_t order;
    uint32_t slot;
  };
  static bool later(const Queued& a, const Queued& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }
  bool current(const Queued& q) const {
    return q.slot < entries_.size() && entries_[q.slot].owner && entries_[q.slot].order == q.order;
  }
  void enqueue(const Queued& q);
  bool next(double gameTime, Queued& q);
  Table* tableOf(const Component* owner);
  Group* find(const Component* owner, std::string_view op);
  void release(uint32_t slot);
  void dropStale();

  std::vector<Entry> entries_;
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
  std::string calling_;
  size_t live_ = 0;
  uint64_t nextOrder_ = 0;
};

}  // namespace bw
