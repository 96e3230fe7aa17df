// The class registry describes the classes at the first lookup: once, not
// before, and every thread that looks meanwhile sees the whole set.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/reflect.h"

namespace {

// Every N makes a distinct type, so each described class has its own typeid. Tag<-1> lies outside
// the filled range and clashes with none of them.
template <int N> struct Tag {};

// fillTarget takes no argument and reaches its registry through this pointer, so a test sets it
// before the first lookup.
bw::Registry* target = nullptr;
std::atomic<int> fills{0};

template <int... N> void addAll(std::integer_sequence<int, N...>) {
  (target->add("Class" + std::to_string(N), typeid(Tag<N>)), ...);
}

constexpr int kClasses = 200;

void fillTarget() {
  ++fills;
  addAll(std::make_integer_sequence<int, kClasses>{});
}

TEST(RegistryFill, DescribesAtTheFirstLookupOnlyAndOnce) {
  bw::Registry r;
  target = &r;
  fills = 0;
  r.fillOnFirstLookup(&fillTarget);
  r.resetClassWide();
  EXPECT_EQ(fills, 0) << "resetting class-wide values needs no descriptions";
  EXPECT_EQ(r.add("Early", typeid(Tag<-1>))->name, "Early") << "adding describes nothing either";
  EXPECT_EQ(fills, 0);

  // The last class added, "Class199", is looked up because a fill cut short would lack it.
  const bw::ClassInfo* last = r.find("Class" + std::to_string(kClasses - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(r.find(typeid(Tag<kClasses - 1>)), last);
  // 200 filled classes plus "Early" make 201.
  EXPECT_EQ(r.all().size(), size_t(kClasses + 1));
  EXPECT_EQ(r.find("Class0"), r.find(typeid(Tag<0>)));
  EXPECT_EQ(r.add("Again", typeid(Tag<0>)), nullptr) << "a class is described once";
  EXPECT_EQ(fills, 1);
}

TEST(RegistryFill, ThreadsLookingUpTogetherAllSeeTheWholeSet) {
  bw::Registry r;
  target = &r;
  fills = 0;
  r.fillOnFirstLookup(&fillTarget);
  std::atomic<bool> go{false};
  std::atomic<int> whole{0};
  std::vector<std::thread> threads;
  // The threads spin until go is set, so their first lookups start close together. They only count
  // successes; the checks run on the main thread after the joins.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      if (r.find("Class" + std::to_string(kClasses - 1)) && r.all().size() == size_t(kClasses)) ++whole;
    });
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole, 6);
  EXPECT_EQ(fills, 1);
}

}  // namespace
