// The log from other threads: lines queue until the main thread flushes them,
// in the order each thread wrote them, while the main thread swaps sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"

TEST(LogTest, WorkerLinesQueueInOrderWhileTheMainThreadSwapsSinks) {
  bw::markMainThread();
  std::vector<std::string> seen;
  auto sink = [&seen](std::string_view k, std::string_view d) { seen.push_back(std::string(k) + " " + std::string(d)); };
  std::atomic<bool> go{false};
  std::thread worker([&go] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) bw::trace("sdk", "n" + std::to_string(i));
  });
  go = true;
  // The runner and the tests set and clear the sink while workers still trace.
  for (int i = 0; i < 2000; ++i) bw::setTraceSink(i % 2 ? bw::TraceSink(sink) : bw::TraceSink(nullptr));
  worker.join();
  EXPECT_TRUE(seen.empty()) << "a worker's line reached the sink before the main thread flushed it";
  bw::setTraceSink(sink);
  bw::flushQueuedLog();
  bw::setTraceSink(nullptr);
  ASSERT_EQ(seen.size(), 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], "sdk n" + std::to_string(i));
}
