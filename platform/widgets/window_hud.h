// The driver's displays over the 3D view while the bus takes the driver's
// input: the speedometer, a heading-up map of the route with the bus and the
// next station, and the distance to that station along the route.
#pragma once
#include <cstddef>

#include "platform/widgets/window_ui.h"

struct ImDrawList;

namespace bw {
class VehicleController;
struct RouteGuide;
}

namespace bw::hud {

// Where the displays sit, in pixels, for a window of this canvas.
struct Layout {
  ui::Rect speed, map, distance;
};
Layout layout(const ui::Canvas& c, float width, float height);

// "350 m", "1.2 km": how far the next stop is (into a buffer: drawn every frame).
void distanceText(float metres, char* out, size_t size);

void draw(ImDrawList* dl, const Layout& l, const VehicleController& bus, const RouteGuide& guide, float scale);

}  // namespace bw::hud
