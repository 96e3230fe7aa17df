// Runner command for the pointer, as the window records a session:
// "pointer down", "pointer up", "pointer move DX" (the "Mouse X" axis).
#include <cmath>

#include "app/sim.h"

namespace {

const bool registered = [] {
  sim::addCommand("pointer", [](sim::Runner& r, const std::vector<std::string>& w, const std::string& rest, std::string& error) {
    bw::PointerInput& p = bw::engine().pointer;
    double dx = 0;
    if (w.size() == 2 && w[1] == "down") p.press();
    else if (w.size() == 2 && w[1] == "up") p.release();
    else if (w.size() == 3 && w[1] == "move" && sim::finiteNumber(w[2], dx) && std::fabs(dx) <= 1e6) p.move(static_cast<float>(dx));
    else {
      error = "pointer down|up|move DX";
      return false;
    }
    r.emit("input", "pointer " + rest);
    return true;
  });
  return true;
}();

}  // namespace
