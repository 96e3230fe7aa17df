/*
 * Sends log, error and trace lines to the sink, or log and error lines to stderr when none is set.
 * Lines from other threads wait in a locked queue until flushQueuedLog() emits them, so the sink
 * runs on the main thread only.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {
namespace {
std::mutex mu;
TraceSink sink;
std::thread::id mainThread = std::this_thread::get_id();
std::vector<std::pair<std::string, std::string>> queued;

void emit(std::string_view kind, std::string_view details) {
  if (std::this_thread::get_id() != mainThread) {
    std::lock_guard lock(mu);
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
  if (sink || std::this_thread::get_id() != mainThread) emit(kind, details);
}
void setTraceSink(TraceSink s) { sink = std::move(s); }
bool tracing() { return static_cast<bool>(sink); }
void markMainThread() { mainThread = std::this_thread::get_id(); }

void flushQueuedLog() {
  // The swap empties the queue under the lock; emitting after its release lets other threads queue
  // lines while the sink runs. Called off the main thread, this would only queue them again.
  std::vector<std::pair<std::string, std::string>> lines;
  {
    std::lock_guard lock(mu);
    if (queued.empty()) return;
    lines.swap(queued);
  }
  for (auto& [k, d] : lines) emit(k, d);
}

}  // namespace bw
