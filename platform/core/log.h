// The platform log and the event trace. Log lines are plain text; both calls
// are safe from any thread. Lines from other threads are queued and written
// by the main loop at its next frame boundary, so traces stay in frame order.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace bw {

void logInfo(std::string_view line);
void logError(std::string_view line);

// One trace event: KIND DETAILS. Without a sink (the window build) only log
// lines reach stderr.
void trace(std::string_view kind, std::string_view details);

using TraceSink = std::function<void(std::string_view kind, std::string_view details)>;
void setTraceSink(TraceSink sink);
bool tracing();
// Called by the frame loop on the main thread.
void flushQueuedLog();
void markMainThread();

}  // namespace bw
