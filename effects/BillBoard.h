// Faces the same way as the main camera.
#pragma once
#include "platform/core/engine.h"

class BillBoard : public bw::Component {
 public:
  void onFrame() override;
  static void describe(bw::ClassBuilder<BillBoard>& c);
};
