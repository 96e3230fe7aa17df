// Sequences: step-wise routines written as C++20 coroutines.
//
//   Sequence LoadMainMenu() {
//     show(loadingPanel);
//     co_await waitGameSeconds(2.5);   // game time: stands still at time scale 0
//     ...
//     co_await waitFrame();            // resumes in the next frame
//     co_await OpenDoor();             // another sequence, run to its end
//   }
//   start(LoadMainMenu());             // first step runs at once
//
// A sequence belongs to the component that started it (its owner), ends with
// the owner's object, and is resumed by the frame loop in start order. A
// sequence it awaits runs its first step at once, belongs to the same owner,
// and hands back to it within the frame it ends in; stopping the owner's
// sequences ends both. Waiting sequences cost no allocation; only starting
// one allocates its frame.
#pragma once
#include "platform/core/coro.h"
#include "platform/core/pool.h"
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bw {

class Component;

class Sequence {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwait {
    bool await_ready() const noexcept { return false; }
    // An awaited sequence goes straight back to the one awaiting it.
    std::coroutine_handle<> await_suspend(Handle h) const noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    double due = 0;             // game time at which a timed wait ends
    bool frameWait = false;     // waiting for the next frame
    uint64_t suspendedFrame = 0;
    Handle parent{}, child{};   // the sequence awaiting this one, and the one this one awaits
    // The runner's bookkeeping of a started sequence.
    Component* owner = nullptr;
    size_t slot = 0;
    promise_type* ownerPrev = nullptr;
    promise_type* ownerNext = nullptr;

    // A sequence's frame lives and goes with its owner's component, from the same pool.
    static void* operator new(std::size_t n) { return poolAllocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { poolFree(p, n); }

    ~promise_type() {
      if (child) child.destroy();
    }
    Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwait final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  // co_await of another sequence: it runs until it ends, then this one goes on.
  struct Await {
    Handle child, parent{};
    Await(Handle c) noexcept : child(c) {}
    Await(const Await&) = delete;
    // A routine stopped while it awaits: the awaited one goes first, as a call stack unwinds.
    ~Await() {
      if (parent && child && parent.promise().child == child) {
        parent.promise().child = {};
        child.destroy();
      }
    }
    bool await_ready() const noexcept { return !child; }
    Handle await_suspend(Handle p) noexcept {
      parent = p;
      p.promise().child = child;
      child.promise().parent = p;
      return child;
    }
    void await_resume() noexcept {
      if (!parent) return;
      parent.promise().child = {};
      child.destroy();
      child = {};
    }
  };
  Await operator co_await() && noexcept { return Await{release()}; }

  Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  ~Sequence() { reset(); }
  Handle release() { return std::exchange(h_, {}); }

 private:
  explicit Sequence(Handle h) : h_(h) {}
  void reset() { if (h_) h_.destroy(); h_ = {}; }
  Handle h_;
};

inline std::coroutine_handle<> Sequence::FinalAwait::await_suspend(Handle h) const noexcept {
  if (Handle p = h.promise().parent) return p;
  return std::noop_coroutine();
}

struct WaitGameSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// N seconds of scaled game time.
inline WaitGameSeconds waitGameSeconds(double seconds) { return {seconds}; }
// Until the next frame's sequence phase.
inline WaitFrame waitFrame() { return {}; }

// Started sequences in start order. Each owner's sequences are also linked
// through their promises, so stopping one owner's costs only what it stops.
class SequenceRunner {
 public:
  SequenceRunner() { entries_.reserve(1024); }
  ~SequenceRunner() { clear(); }
  void start(Component* owner, Sequence s);
  void stopAll(Component* owner);
  // Resumes every sequence whose wait is over (the frame's sequence phase).
  void resumeDue(double gameTime, uint64_t frame);
  void clear();
  size_t running() const;
  size_t runningFor(const Component* owner) const;

 private:
  void link(Component* owner, Sequence::Handle h);
  void unlink(Sequence::Handle h);
  void compact();
  std::vector<Sequence::Handle> entries_;  // null: ended or stopped
  Sequence::Handle current_{};
  Component* currentOwner_ = nullptr;
  bool currentStopped_ = false;
};

}  // namespace bw
