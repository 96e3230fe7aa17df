// Runner commands for the driver's pedals and wheel and for the pointer, as
// the window records a session: "drive THROTTLE STEER BRAKE",
// "pointer down|up|move DX".
#include <cstdlib>

#include "app/sim.h"
#include "platform/driving.h"

namespace {

bool number(const std::string& s, float& v) {
  char* end = nullptr;
  v = std::strtof(s.c_str(), &end);
  return !s.empty() && end && *end == 0;
}

const bool registered = [] {
  sim::addCommand("drive", [](sim::Runner& r, const std::vector<std::string>& w, const std::string& rest, std::string& error) {
    float t, s, b;
    if (w.size() != 4 || !number(w[1], t) || !number(w[2], s) || !number(w[3], b)) {
      error = "drive THROTTLE STEER BRAKE";
      return false;
    }
    r.emit("input", "drive " + rest);
    bw::DrivingInput& in = bw::drivingInput();
    in.throttle = t;
    in.steer = s;
    in.brake = b;
    return true;
  });
  sim::addCommand("pointer", [](sim::Runner& r, const std::vector<std::string>& w, const std::string& rest, std::string& error) {
    bw::PointerInput& p = bw::engine().pointer;
    float dx = 0;
    if (w.size() == 2 && w[1] == "down") p.press();
    else if (w.size() == 2 && w[1] == "up") p.release();
    else if (w.size() == 3 && w[1] == "move" && number(w[2], dx)) p.move(dx);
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
