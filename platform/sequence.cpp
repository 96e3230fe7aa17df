/*
 * Runs coroutines one step at a time for an owner. Each wait writes its kind, due time and frame
 * into the coroutine's promise, which resumeDue() reads to decide whom to resume. start() runs the
 * first step itself and stores the handle only if the coroutine is still suspended and was not
 * stopped. The handle being run stands in current_; stopping that one only sets a flag, and
 * whoever resumed it destroys the frame.
 */
#include "platform/sequence.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/engine.h"

namespace bw {

void Sequence::promise_type::unhandled_exception() {
  // Game logic raises no errors; an escaping exception is a programmer error.
  std::fputs("busway: exception escaped a sequence\n", stderr);
  std::terminate();
}

void WaitGameSeconds::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  // The promise is reused by each wait, so a true left by an earlier waitFrame() would end this
  // one too soon.
  p.frameWait = false;
  p.due = engine().clock.time() + seconds;
  p.suspendedFrame = engine().clock.frame();
}

void WaitFrame::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  p.frameWait = true;
  p.suspendedFrame = engine().clock.frame();
}

void SequenceRunner::start(Component* owner, Sequence s) {
  Sequence::Handle h = s.release();
  if (!h) return;
  // A running sequence can start another, so the outer values are kept and put back.
  Sequence::Handle outer = current_;
  Component* outerOwner = currentOwner_;
  bool outerStopped = currentStopped_;
  current_ = h;
  currentOwner_ = owner;
  currentStopped_ = false;
  h.resume();
  bool stopped = currentStopped_;
  current_ = outer;
  currentOwner_ = outerOwner;
  currentStopped_ = outerStopped;
  if (h.done() || stopped) {
    h.destroy();
    return;
  }
  entries_.push_back({h, owner});
}

void SequenceRunner::stopAll(Component* owner) {
  for (auto& e : entries_) {
    if (e.owner != owner || !e.h) continue;
    if (e.h == current_) {
      currentStopped_ = true;  // destroyed once it has suspended
    } else {
      e.h.destroy();
    }
    // Emptied, not erased: resumeDue() may be walking the entries by index.
    e.h = {};
  }
  // A sequence that stops its own owner's sequences during its first step.
  if (current_ && currentOwner_ == owner) currentStopped_ = true;
}

void SequenceRunner::resumeDue(double gameTime, uint64_t frame) {
  // New sequences started during this phase have suspended in this frame and wait for the next.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Sequence::Handle h = entries_[i].h;
    if (!h) continue;
    auto& p = h.promise();
    // Suspended in frame 7 means resumed in frame 8 at the earliest, even after a wait of 0
    // seconds.
    if (p.suspendedFrame >= frame) continue;
    bool due = p.frameWait || p.due <= gameTime + 1e-9;
    if (!due) continue;
    current_ = h;
    currentOwner_ = entries_[i].owner;
    currentStopped_ = false;
    h.resume();
    current_ = {};
    currentOwner_ = nullptr;
    if (currentStopped_) {
      h.destroy();  // its entry was cleared by stopAll
    } else if (h.done()) {
      h.destroy();
      entries_[i].h = {};
    }
  }
  compact();
}

void SequenceRunner::compact() {
  std::erase_if(entries_, [](const Entry& e) { return !e.h; });
}

void SequenceRunner::clear() {
  for (auto& e : entries_)
    if (e.h) e.h.destroy();
  entries_.clear();
}

size_t SequenceRunner::running() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.h); }));
}

size_t SequenceRunner::runningFor(const Component* owner) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [owner](const Entry& e) { return e.h && e.owner == owner; }));
}

}  // namespace bw
