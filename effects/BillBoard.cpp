#include "effects/BillBoard.h"

// With no camera (between camera switches) the object keeps its last rotation.
void BillBoard::onFrame() {
  if (bw::Camera* cam = bw::Camera::main()) object().setRotation(cam->object().rotation());
}

void BillBoard::describe(bw::ClassBuilder<BillBoard>&) {}
