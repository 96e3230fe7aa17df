// Records the start of the game with the analytics service once its
// dependency check says it can run on this device.
#pragma once
#include "packages/sdk/analytics.h"
#include "platform/core/engine.h"

class FireBaseCustomScript : public bw::Component {
 public:
  void onCreate() override;
  // Runs on the check's worker thread: it touches only the analytics service
  // and the log, never game state.
  static void onDependencies(const bw::DependencyTask& task);

  static void describe(bw::ClassBuilder<FireBaseCustomScript>&) {}
};
