// The window as a module: `busway` loads it only when a window is asked for,
// so that the headless commands load none of SDL, GL or the mixer.
#include "app/window.h"

extern "C" int busway_window_run(const window::Options& o) { return window::run(o); }
