// Delayed calls: a component's own operation, named by its exact text, called
// after N seconds of game time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Component;

class DelayedCalls {
 public:
  DelayedCalls() { entries_.reserve(256); }
  void schedule(Component* owner, std::string_view op, double due);
  void cancel(Component* owner, std::string_view op);
  void cancelAll(Component* owner);
  bool pending(const Component* owner, std::string_view op) const;
  size_t size() const { return entries_.size(); }
  // Calls every due entry scheduled before this phase, earliest first.
  void runDue(double gameTime);
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Component* owner;
    std::string op;
    double due;
    uint64_t order;
  };
  std::vector<Entry> entries_;
  uint64_t nextOrder_ = 0;
};

}  // namespace bw
