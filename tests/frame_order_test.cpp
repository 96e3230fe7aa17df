#include "platform/services/physics.h"
#include "tests/testing.h"

namespace {
using namespace bw;

// The frame services run in their declared order, whichever was hooked in first.
TEST_F(EngineTest, FrameServicesRunInTheirDeclaredOrderNotTheOrderTheyStarted) {
  static std::vector<std::string> seen;
  static bool recording = false;
  // Hooked in last to first; the hooks stay for the process, silent outside this test.
  addFrameTicker(FrameService::Analytics, [](double) { if (recording) seen.push_back("analytics"); });
  addFrameTicker(FrameService::AdNetwork, [](double) { if (recording) seen.push_back("ads"); });
  addFrameTicker(FrameService::Physics, [](double) {
    if (recording) seen.push_back("physics@" + std::to_string(physics().steps()));
  });
  const uint64_t before = physics().steps();
  recording = true;
  frames(1);
  recording = false;
  // The physics service's own ticker ran before this test's physics hook, so its step is counted.
  EXPECT_EQ(seen, (std::vector<std::string>{"physics@" + std::to_string(before + 1), "ads", "analytics"}));
}

}  // namespace
