// How the engine's bookkeeping grows with the work: each case at 1k, 10k and
// 100k items, so that a cost growing with the square of the work shows as a
// hundredfold step between the last two sizes.
//
// Every timed pass starts with the caches emptied of the objects: 10k objects
// fit in this machine's last-level cache and 100k do not, so warm passes would
// add a step of the memory hierarchy to the growth of the work. BM_TouchEachObject
// is the floor, one read of each object and its component.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/sim.h"
#include "platform/core/engine.h"

namespace {
using namespace bw;

// A per-frame step, so that it is listed in the frame list, and an operation for delayed calls.
class Ticker : public Component {
 public:
  void onFrame() override {}
  void ping() {}
  Sequence sleepy() {
    for (;;) co_await waitGameSeconds(1e9);
  }
  static void describe(ClassBuilder<Ticker>& c) { c.op("ping", &Ticker::ping).op("later", &Ticker::ping); }
};

void freshEngine() {
  sim::registerAllClasses();
  registerClass<Ticker>("ScaleTicker");
  engine().resetProcessState();
}

std::vector<Ticker*> tickers(size_t n, SceneObject* parent = nullptr) {
  std::vector<Ticker*> t;
  t.reserve(n);
  for (size_t i = 0; i < n; ++i) t.push_back(&engine().world.create("t", parent).addComponent<Ticker>());
  return t;
}

// Fixed passes: the eviction between them is not timed, and many passes of a small case would take minutes.
void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(60)->Unit(benchmark::kMillisecond);
}

// Writes a buffer several times the last-level cache, outside the timed part.
void coldCaches(benchmark::State& state) {
  static std::vector<char> junk(32u << 20);
  state.PauseTiming();
  for (size_t i = 0; i < junk.size(); i += 64) ++junk[i];
  benchmark::ClobberMemory();
  state.ResumeTiming();
}

// The floor of any pass over N objects: one read of each component and of its object.
void BM_TouchEachObject(benchmark::State& state) {
  freshEngine();
  auto t = tickers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    coldCaches(state);
    // Summed, as the compiler drops the object's read from a flag passed alone.
    size_t on = 0;
    for (auto* c : t) on += c->enabled() && c->object().activeInHierarchy();
    benchmark::DoNotOptimize(on);
  }
  engine().resetProcessState();
}
BENCHMARK(BM_TouchEachObject)->Apply(sizes);

// K delayed calls of 10 owners, all due in the same frame.
void BM_DelayedCallsDueInOneFrame(benchmark::State& state) {
  freshEngine();
  auto owners = tickers(10);
  const auto k = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < k; ++i) owners[i % owners.size()]->invoke("ping", 0);
    state.ResumeTiming();
    coldCaches(state);
    engine().delayed.runDue(engine().clock.time());
  }
  engine().resetProcessState();
}
BENCHMARK(BM_DelayedCallsDueInOneFrame)->Apply(sizes);

// 4 owners hold N pending calls; each in turn cancels and schedules again one
// call of its own, N times in all (a call pushed back by every event).
void BM_DelayedCallsCancelFewOwners(benchmark::State& state) {
  freshEngine();
  auto owners = tickers(4);
  const auto n = static_cast<size_t>(state.range(0));
  for (size_t i = 0; i < n; ++i) owners[i % 4]->invoke("ping", 100.0 + static_cast<double>(i) * 1e-6);
  for (auto _ : state) {
    coldCaches(state);
    for (size_t i = 0; i < n; ++i) {
      owners[i % 4]->cancelInvoke("later");
      owners[i % 4]->invoke("later", 50);
    }
  }
  engine().resetProcessState();
}
BENCHMARK(BM_DelayedCallsCancelFewOwners)->Apply(sizes);

// N owners with one pending call each, each cancelled in turn (a scene's components going away).
void BM_DelayedCallsCancelManyOwners(benchmark::State& state) {
  freshEngine();
  auto owners = tickers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (auto* o : owners) o->invoke("ping", 1);
    state.ResumeTiming();
    coldCaches(state);
    for (auto* o : owners) o->cancelInvoke();
  }
  engine().resetProcessState();
}
BENCHMARK(BM_DelayedCallsCancelManyOwners)->Apply(sizes);

// N objects with a per-frame component each, one in ten running a sequence, all destroyed.
void BM_WorldClear(benchmark::State& state) {
  freshEngine();
  const auto n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto t = tickers(n);
    for (size_t i = 0; i < n; i += 10) t[i]->start(t[i]->sleepy());
    state.ResumeTiming();
    coldCaches(state);
    engine().world.clear();
  }
  engine().resetProcessState();
}
BENCHMARK(BM_WorldClear)->Apply(sizes);

// Hiding, then showing again, a parent of N children with a per-frame component each.
void BM_HideAndShowParent(benchmark::State& state) {
  freshEngine();
  SceneObject& parent = engine().world.create("parent");
  auto t = tickers(static_cast<size_t>(state.range(0)), &parent);
  tickers(10);  // newer components, so that the children go back into the middle of the list
  for (auto _ : state) {
    coldCaches(state);
    parent.setActive(false);
    // Two passes over the children: at 10k the show would find all the hide read still cached, at 100k none.
    coldCaches(state);
    parent.setActive(true);
  }
  engine().resetProcessState();
}
BENCHMARK(BM_HideAndShowParent)->Apply(sizes);

// N children moved to another parent, the last one first (emptying a parent without shifting the rest).
void BM_ReparentChildren(benchmark::State& state) {
  freshEngine();
  SceneObject& a = engine().world.create("a");
  SceneObject& b = engine().world.create("b");
  tickers(static_cast<size_t>(state.range(0)), &a);
  SceneObject* from = &a;
  SceneObject* to = &b;
  for (auto _ : state) {
    coldCaches(state);
    while (from->childCount()) from->child(from->childCount() - 1)->setParent(to);
    std::swap(from, to);
  }
  engine().resetProcessState();
}
BENCHMARK(BM_ReparentChildren)->Apply(sizes);

// N listed components disabled one by one, oldest first.
void BM_FrameListRemove(benchmark::State& state) {
  freshEngine();
  auto t = tickers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    coldCaches(state);
    for (auto* c : t) c->setEnabled(false);
    state.PauseTiming();
    for (auto* c : t) c->setEnabled(true);
    engine().step(1.0 / 60);
    state.ResumeTiming();
  }
  engine().resetProcessState();
}
BENCHMARK(BM_FrameListRemove)->Apply(sizes);

// N components with a running sequence each, all stopped one owner after another.
void BM_StopAllSequences(benchmark::State& state) {
  freshEngine();
  auto t = tickers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (auto* c : t) c->start(c->sleepy());
    state.ResumeTiming();
    coldCaches(state);
    for (auto* c : t) c->stopAllSequences();
    state.PauseTiming();
    engine().step(1.0 / 60);  // the stopped entries leave the runner
    state.ResumeTiming();
  }
  engine().resetProcessState();
}
BENCHMARK(BM_StopAllSequences)->Apply(sizes);

}  // namespace
