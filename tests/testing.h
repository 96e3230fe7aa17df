// Shared fixture: a fresh engine (every class-wide value at its start, no
// scene, an in-memory store) with the real content's assets.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sim.h"
#include "platform/core/engine.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::registerAllClasses();
    bw::Engine& e = bw::engine();
    e.resetProcessState();
    // Another test may have run the engine on other content.
    if (e.contentDir() != BUSWAY_CONTENT_DIR) {
      ASSERT_TRUE(e.init(BUSWAY_CONTENT_DIR));
    }
    e.store.openInMemory();
    bw::setTraceSink([this](std::string_view k, std::string_view d) { trace.push_back(std::string(k) + " " + std::string(d)); });
  }
  void TearDown() override {
    bw::setTraceSink(nullptr);
    bw::engine().resetProcessState();
  }
  // Steps n frames of 1/60 s.
  void frames(int n) {
    for (int i = 0; i < n; ++i) bw::engine().step(1.0 / 60);
  }
  bool traced(const std::string& line) const {
    for (auto& t : trace)
      if (t == line) return true;
    return false;
  }
  std::vector<std::string> trace;
};
