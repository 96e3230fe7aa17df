/*
 * Keeps callbacks for the main loop: posted ones run once, while tickers and reset hooks stay
 * registered and run on every call. The mutex guards the posted list alone.
 */
#include "platform/mainloop.h"

#include <mutex>
#include <vector>

namespace bw {
namespace {
std::mutex mu;
std::vector<std::function<void()>> posted, running;
// A function-local static exists by its first use, so registration also works during another
// file's static initialisation.
std::vector<std::function<void(double)>>& tickers() { static std::vector<std::function<void(double)>> t; return t; }
std::vector<std::function<void()>>& resets() { static std::vector<std::function<void()>> r; return r; }
}  // namespace

void postToMainLoop(std::function<void()> fn) {
  std::lock_guard lock(mu);
  posted.push_back(std::move(fn));
}

void runPostedCallbacks() {
  {
    std::lock_guard lock(mu);
    if (posted.empty()) return;
    // Callbacks run unlocked, so one may post another, which waits for the next call.
    running.swap(posted);
  }
  for (auto& fn : running) fn();
  running.clear();
}

void addFrameTicker(std::function<void(double)> fn) { tickers().push_back(std::move(fn)); }
void runFrameTickers(double dt) {
  for (auto& t : tickers()) t(dt);
}
void addResetHook(std::function<void()> fn) { resets().push_back(std::move(fn)); }
void runResetHooks() {
  for (auto& r : resets()) r();
  std::lock_guard lock(mu);
  posted.clear();
}

}  // namespace bw
