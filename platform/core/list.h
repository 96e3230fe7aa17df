// Arrays that the scene fills. Indexing goes through at(), which logs one error
// line naming the controller, the field and the index when the scene's data
// does not cover it, and returns null so that the caller skips that step.
#pragma once
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace bw {

template <class T> class List {
 public:
  std::vector<T> items;

  List() = default;
  List(std::initializer_list<T> v) : items(v) {}

  size_t size() const { return items.size(); }
  int count() const { return static_cast<int>(items.size()); }
  bool empty() const { return items.empty(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

  T* at(int i) {
    if (i >= 0 && static_cast<size_t>(i) < items.size()) return &items[static_cast<size_t>(i)];
    logError(std::string(cls_) + "." + field_ + "[" + std::to_string(i) + "]: index outside the array of " +
             std::to_string(items.size()));
    return nullptr;
  }
  // For lists of references: the entry, or null (logged) when out of range.
  T get(int i) {
    T* p = at(i);
    return p ? *p : T{};
  }

  void setNames(const char* cls, const char* field) { cls_ = cls; field_ = field; }

 private:
  const char* cls_ = "?";
  const char* field_ = "?";
};

}  // namespace bw
