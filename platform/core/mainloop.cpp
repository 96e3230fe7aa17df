/*
 * Keeps the frame loop's callbacks: one-shot ones posted from any thread, per-frame tickers and
 * reset hooks. Only the posted queue is locked, so the other two belong to a single thread.
 */
#include "platform/core/mainloop.h"

#include <array>
#include <mutex>
#include <vector>

namespace bw {
namespace {
std::mutex mu;
std::vector<std::function<void()>> posted, running;
using Tickers = std::array<std::vector<std::function<void(double)>>, kFrameServices>;
// Built at first use, so a registration during static initialisation finds it ready.
Tickers& tickers() { static Tickers t; return t; }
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
    // Callbacks run unlocked, so one may post again; that waits for the next call.
    running.swap(posted);
  }
  for (auto& fn : running) fn();
  running.clear();
}

void addFrameTicker(FrameService service, std::function<void(double)> fn) {
  tickers()[static_cast<size_t>(service)].push_back(std::move(fn));
}
void runFrameTickers(double dt) {
  for (auto& service : tickers())
    for (auto& t : service) t(dt);
}
void addResetHook(std::function<void()> fn) { resets().push_back(std::move(fn)); }
void runResetHooks() {
  for (auto& r : resets()) r();
  // Cleared after the hooks, so anything they posted is dropped too.
  std::lock_guard lock(mu);
  posted.clear();
}

}  // namespace bw
