// Runner command for the pointer, as the window records a session:
// "pointer down", "pointer up", "pointer move DX" (the "Mouse X" axis).
#include <cstdlib>

#include "app/sim.h"

namespace {

const bool registered = [] {
  sim::addCommand("pointer", [](sim::Runner& r, const std::vector<std::string>& w, const std::string& rest, std::string& error) {
    bw::PointerInput& p = bw::engine().pointer;
    char* end = nullptr;
    if (w.size() == 2 && w[1] == "down") p.press();
    else if (w.size() == 2 && w[1] == "up") p.release();
    else if (w.size() == 3 && w[1] == "move" && (std::strtof(w[2].c_str(), &end), end && *end == 0)) p.move(std::strtof(w[2].c_str(), nullptr));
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
