// Sequences: step-wise routines written as C++20 coroutines.
//
//   Sequence LoadMainMenu() {
//     show(loadingPanel);
//     co_await waitGameSeconds(2.5);   // game time: stands still at time scale 0
//     ...
//     co_await waitFrame();            // resumes in the next frame
//   }
//   start(LoadMainMenu());             // first step runs at once
//
// A sequence belongs to the component that started it (its owner), ends with
// the owner's object, and is resumed by the frame loop in start order. Waiting
// sequences cost no allocation; only starting one allocates its frame.
#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bw {

class Component;

class Sequence {
 public:
  struct promise_type {
    double due = 0;             // game time at which a timed wait ends
    bool frameWait = false;     // waiting for the next frame
    uint64_t suspendedFrame = 0;
    Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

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
  struct Entry {
    Sequence::Handle h;
    Component* owner;
  };
  void compact();
  std::vector<Entry> entries_;
  Sequence::Handle current_{};
  Component* currentOwner_ = nullptr;
  bool currentStopped_ = false;
};

}  // namespace bw
