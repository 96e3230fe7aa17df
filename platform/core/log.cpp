/*
 * Sends log lines and trace events to the sink, or log lines alone to stderr when no sink is set.
 * On the main thread a line goes out at once; on any other it waits in a locked queue until
 * flushQueuedLog passes it through the same emit.
 */
#include "platform/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {
namespace {
std::mutex mu;
// Main thread only: workers never touch the sink, they queue.
TraceSink sink;
std::atomic<std::thread::id> mainThread = std::this_thread::get_id();
bool onMainThread() { return std::this_thread::get_id() == mainThread.load(std::memory_order_relaxed); }
std::vector<std::pair<std::string, std::string>> queued;

void emit(std::string_view kind, std::string_view details) {
  if (!onMainThread()) {
    std::lock_guard lock(mu);
    // The views may point into the caller's temporaries, so the queue owns copies.
    queued.emplace_back(std::string(kind), std::string(details));
    return;
  }
  if (sink) {
    sink(kind, details);
  } else if (kind == "log" || kind == "error") {
    std::fprintf(stderr, "%s: %.*s\n", kind == "log" ? "info" : "error", int(details.size()), details.data());
  }
}
}  // namespace

void logInfo(std::string_view line) { emit("log", line); }
void logError(std::string_view line) { emit("error", line); }
void trace(std::string_view kind, std::string_view details) {
  // Off the main thread the sink may not be read, so the event is queued either way.
  if (!onMainThread() || sink) emit(kind, details);
}
void setTraceSink(TraceSink s) { sink = std::move(s); }
bool tracing() { return static_cast<bool>(sink); }
void markMainThread() { mainThread = std::this_thread::get_id(); }

void flushQueuedLog() {
  std::vector<std::pair<std::string, std::string>> lines;
  {
    std::lock_guard lock(mu);
    if (queued.empty()) return;
    // Emitting happens after the lock is released, so a sink never holds up threads that queue.
    lines.swap(queued);
  }
  for (auto& [k, d] : lines) emit(k, d);
}

}  // namespace bw
