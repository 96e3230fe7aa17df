// Placed on traffic objects of the scene; it has no behaviour.
#pragma once
#include "platform/core/engine.h"

class TrafficData : public bw::Component {
 public:
  void onCreate() override {}
  void onFrame() override {}
  static void describe(bw::ClassBuilder<TrafficData>&) {}
};
