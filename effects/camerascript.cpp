#include "effects/camerascript.h"

#include <cmath>

void camerascript::onCreate() { f_difX = 1; }

// Per frame, not per second: the turn ignores the time scale.
void camerascript::onFrame() {
  const bw::PointerInput& pointer = bw::engine().pointer;
  const float a = pointer.axis("Mouse X");
  if (pointer.buttonDown()) {
    f_difX = 0;
  } else if (pointer.buttonHeld()) {
    f_difX = std::fabs(f_lastX - a);
    if (f_lastX < a) {
      i_direction = 1;
      object().turnAboutUp(f_difX);
    }
    if (f_lastX > a) {
      i_direction = -1;
      object().turnAboutUp(-f_difX);
    }
    // The previous value is kept negated, so a steady drag turns twice its axis.
    f_lastX = -a;
  } else if (f_difX != 0) {
    f_difX = 0.1f;
    object().turnAboutUp(0.1f * static_cast<float>(i_direction));
  }
}

void camerascript::describe(bw::ClassBuilder<camerascript>& c) {
  c.field("f_lastX", &camerascript::f_lastX)
      .field("f_difX", &camerascript::f_difX)
      .field("i_direction", &camerascript::i_direction);
}
