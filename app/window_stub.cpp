// Placeholder until the window backend lands: says so in one line.
#include <iostream>

#include "app/window.h"

namespace window {
[[gnu::weak]] int run(const Options&) {
  std::cerr << "busway: this build has no window yet; run `busway sim` for the headless game\n";
  return 3;
}
}  // namespace window
