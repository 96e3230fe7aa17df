/*
 * Runs sequences step by step. start() takes the first step at once and links what is still
 * suspended; resumeDue() later resumes the innermost awaited sequence of each linked one. The
 * current_ fields describe the step under way, so a stopAll() from inside it can leave the
 * destroying to whoever resumed it. Unlinking only empties a slot, and compact() closes the gaps
 * after the walk.
 */
#include "platform/core/sequence.h"

#include <cstdio>
#include <exception>

#include "platform/core/engine.h"

namespace bw {

void Sequence::promise_type::unhandled_exception() {
  // Game logic raises no errors; an escaping exception is a programmer error.
  std::fputs("busway: exception escaped a sequence\n", stderr);
  std::terminate();
}

void WaitGameSeconds::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  p.frameWait = false;
  // Counted from the clock at suspension: 2.5 seconds begun at time 10 are due at 12.5.
  p.due = engine().clock.time() + seconds;
  p.suspendedFrame = engine().clock.frame();
}

void WaitFrame::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  p.frameWait = true;
  p.suspendedFrame = engine().clock.frame();
}

namespace {
// The innermost awaited sequence: the one whose wait is pending.
Sequence::Handle waiting(Sequence::Handle h) {
  while (h.promise().child) h = h.promise().child;
  return h;
}
}  // namespace

void SequenceRunner::link(Component* owner, Sequence::Handle h) {
  auto& p = h.promise();
  Sequence::promise_type*& head = EngineAccess::sequences(*owner);
  p.owner = owner;
  p.slot = entries_.size();
  p.ownerPrev = nullptr;
  p.ownerNext = head;
  if (head) head->ownerPrev = &p;
  head = &p;
  entries_.push_back(h);
}

void SequenceRunner::unlink(Sequence::Handle h) {
  auto& p = h.promise();
  // Without a predecessor p is the head, so the owner's list must start at the next one.
  if (p.ownerPrev) p.ownerPrev->ownerNext = p.ownerNext;
  else EngineAccess::sequences(*p.owner) = p.ownerNext;
  if (p.ownerNext) p.ownerNext->ownerPrev = p.ownerPrev;
  p.ownerPrev = p.ownerNext = nullptr;
  entries_[p.slot] = {};
}

void SequenceRunner::start(Component* owner, Sequence s) {
  Sequence::Handle h = s.release();
  if (!h) return;
  // A step may itself start sequences, so the outer step's state is saved and put back after
  // resume().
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
  // Linking waits until after the first step, so a sequence that ends or is stopped within it
  // never takes a slot.
  if (h.done() || stopped) {
    h.destroy();
    return;
  }
  link(owner, h);
}

void SequenceRunner::stopAll(Component* owner) {
  // The head is read afresh each turn, as unlink() moves it on.
  while (Sequence::promise_type* p = EngineAccess::sequences(*owner)) {
    auto h = Sequence::Handle::from_promise(*p);
    unlink(h);
    if (h == current_) currentStopped_ = true;  // destroyed once it has suspended
    else h.destroy();                          // with every sequence it awaits
  }
  // A sequence that stops its own owner's sequences during its first step.
  if (current_ && currentOwner_ == owner) currentStopped_ = true;
}

void SequenceRunner::resumeDue(double gameTime, uint64_t frame) {
  // New sequences started during this phase have suspended in this frame and wait for the next.
  for (size_t i = 0; i < entries_.size(); ++i) {
    // A copy, since a step that starts a sequence may grow entries_ and move its storage.
    Sequence::Handle h = entries_[i];
    if (!h) continue;
    Sequence::Handle w = waiting(h);
    auto& p = w.promise();
    // A wait begun in frame 7 is passed over while frame is 7, so even zero seconds last until a
    // later frame.
    if (p.suspendedFrame >= frame) continue;
    bool due = p.frameWait || p.due <= gameTime + 1e-9;
    if (!due) continue;
    current_ = h;
    currentOwner_ = h.promise().owner;
    currentStopped_ = false;
    // If w ends, its final await hands control to its parent inside this call, so h.done() below
    // speaks for the whole chain.
    w.resume();
    current_ = {};
    currentOwner_ = nullptr;
    if (currentStopped_) {
      h.destroy();  // unlinked by stopAll
    } else if (h.done()) {
      unlink(h);
      h.destroy();
    }
  }
  compact();
}

void SequenceRunner::compact() {
  size_t n = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i]) continue;
    // unlink() finds the entry by this slot, so it must follow each move.
    entries_[i].promise().slot = n;
    entries_[n++] = entries_[i];
  }
  entries_.resize(n);
}

void SequenceRunner::clear() {
  for (auto h : entries_)
    if (h) {
      unlink(h);
      h.destroy();
    }
  entries_.clear();
}

size_t SequenceRunner::running() const {
  size_t n = 0;
  for (auto h : entries_) n += h ? 1 : 0;
  return n;
}

size_t SequenceRunner::runningFor(const Component* owner) const {
  size_t n = 0;
  for (auto* p = EngineAccess::sequences(*owner); p; p = p->ownerNext) ++n;
  return n;
}

}  // namespace bw
