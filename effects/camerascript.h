// Turns its object about its own up axis while the pointer is dragged
// sideways, and keeps it turning slowly in the last direction afterwards.
#pragma once
#include "platform/core/engine.h"

class camerascript : public bw::Component {
 public:
  float f_lastX = 0;
  float f_difX = 0.5f;
  int i_direction = 1;

  void onCreate() override;
  void onFrame() override;

  static void describe(bw::ClassBuilder<camerascript>& c);
};
