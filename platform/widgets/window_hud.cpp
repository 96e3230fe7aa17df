/*
 * Draws the speed, a map that turns with the bus, and the distance to the next stop into an ImGui
 * draw list. layout() turns the canvas scale and window size into pixel rectangles, and draw()
 * needs those together with the same scale. Nothing is kept between frames: each call reads the
 * bus and the route guide afresh. Without a next stop, the station mark and the distance panel are
 * left out.
 */
#include "platform/widgets/window_hud.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "packages/vehicle/driving.h"

namespace bw::hud {

namespace {

ImU32 col(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

constexpr float kMapMetres = 260;  // from the bus to the map's edge

// World points to the map: the bus at the centre, its heading up.
struct MapView {
  // fwd and right are unit vectors on the ground, so the dot products below give metres; k is
  // pixels per metre.
  Vec3 at, fwd, right;
  float cx, cy, k;
  ImVec2 operator()(const Vec3& p) const {
    Vec3 d = p - at;
    // Screen y grows downward, hence the minus for what lies ahead. Height is ignored.
    return ImVec2(cx + (d.x * right.x + d.z * right.z) * k, cy - (d.x * fwd.x + d.z * fwd.z) * k);
  }
};

// Drops the vertical part and rescales to length 1. A vector pointing almost straight up or down
// has no heading, so +z stands in and the division by nearly zero is avoided.
Vec3 flatUnit(Vec3 v) {
  float n = std::hypot(v.x, v.z);
  return n > 1e-6f ? Vec3{v.x / n, 0, v.z / n} : Vec3{0, 0, 1};
}

void drawMap(ImDrawList* dl, const ui::Rect& r, const SceneObject& bus, const RouteGuide& g, float s) {
  ui::fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col({0.05f, 0.08f, 0.12f, 0.72f}), 18 * s);
  Quat q = bus.rotation();
  // On a 190 by 170 map, k is 85 / 260, about 0.33, so a point 130 m ahead lands 42.5 pixels above
  // the centre.
  MapView m{bus.position(), flatUnit(q * Vec3{0, 0, 1}), flatUnit(q * Vec3{1, 0, 0}), r.cx(), r.cy(),
            std::min(r.w, r.h) * 0.5f / kMapMetres};
  dl->PushClipRect(ImVec2(r.x + 4 * s, r.y + 4 * s), ImVec2(r.x + r.w - 4 * s, r.y + r.h - 4 * s), true);
  ImVec2 pts[64];
  // Only the first 64 points of the line are drawn; the rest are ignored.
  int n = 0;
  for (const Vec3& p : g.line)
    if (n < 64) pts[n++] = m(p);
  if (n >= 2) {
    dl->AddPolyline(pts, n, col({0, 0, 0, 0.5f}), 0, 9 * s);
    dl->AddPolyline(pts, n, col({0.35f, 0.75f, 1, 1}), 0, 5 * s);
  }
  dl->PopClipRect();
  if (g.hasNextStop) {
    // Off the map, the station sits on its rim, in its direction.
    ImVec2 p = m(g.nextStop);
    float dx = p.x - r.cx(), dy = p.y - r.cy(), lim = std::min(r.w, r.h) * 0.5f - 14 * s;
    float far = std::max(std::fabs(dx), std::fabs(dy));
    // Both offsets shrink by the same factor, which keeps the direction. At scale 1 lim is 85 - 14
    // = 71, so a stop 520 m ahead moves from 170 pixels above the centre to 71.
    if (far > lim) p = ImVec2(r.cx() + dx * lim / far, r.cy() + dy * lim / far);
    ui::fillCircle(dl, p.x, p.y, 12 * s, col({0.1f, 0.1f, 0.1f, 0.9f}), 20);
    ui::fillCircle(dl, p.x, p.y, 9 * s, col({1, 0.82f, 0.15f, 1}), 20);
  }
  // The bus: an arrow at the centre, pointing the way it faces.
  float a = 11 * s;
  dl->AddTriangleFilled(ImVec2(r.cx(), r.cy() - a * 1.3f), ImVec2(r.cx() - a, r.cy() + a), ImVec2(r.cx() + a, r.cy() + a),
                        col({1, 1, 1, 1}));
}

}  // namespace

Layout layout(const ui::Canvas& c, float W, float H) {
  float s = c.scale;
  Layout l;
  // Left, between the cabin buttons and the steering controls; the speed above the pedals.
  l.map = {100 * s, 168 * s, 190 * s, 170 * s};
  l.distance = {100 * s, l.map.y + l.map.h + 4 * s, 190 * s, 40 * s};
  l.speed = {W - 240 * s, H - 340 * s, 210 * s, 68 * s};
  (void)W;
  return l;
}

// The switch is at 995 because rounding to tens would turn it into "1000 m": 994 gives "Stop 990
// m" and 995 gives "Stop 1.0 km".
void distanceText(float metres, char* out, size_t size) {
  if (metres < 995) std::snprintf(out, size, "Stop %d m", static_cast<int>(std::lround(metres / 10) * 10));
  else std::snprintf(out, size, "Stop %.1f km", static_cast<double>(metres) / 1000.0);
}

void draw(ImDrawList* dl, const Layout& l, const VehicleController& bus, const RouteGuide& g, float s) {
  // Widgets::buildFonts() adds the regular face first and the bold one second, so index 1 is bold.
  // With a single font loaded, the current one serves for both.
  ImFont* bold = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : ImGui::GetFont();
  const ui::Rect& sp = l.speed;
  ui::fillRounded(dl, sp.x, sp.y, sp.x + sp.w, sp.y + sp.h, col({0.05f, 0.08f, 0.12f, 0.72f}), 18 * s);
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(std::fabs(bus.speedKmh()))));
  ui::drawText(dl, bold, 52 * s, {sp.x + 12 * s, sp.y, sp.w * 0.55f, sp.h}, {1, 1, 1, 1}, text, 1, false);
  ui::drawText(dl, ImGui::GetFont(), 26 * s, {sp.x + sp.w * 0.6f, sp.y, sp.w * 0.4f - 8 * s, sp.h}, {1, 1, 1, 0.8f}, "km/h",
               -1, false);

  drawMap(dl, l.map, bus.object(), g, s);
  if (!g.hasNextStop) return;
  distanceText(distanceAlong(g.line, bus.object().position(), g.nextStop), text, sizeof text);
  const ui::Rect& d = l.distance;
  ui::fillRounded(dl, d.x, d.y, d.x + d.w, d.y + d.h, col({0.05f, 0.08f, 0.12f, 0.72f}), 14 * s);
  ui::drawText(dl, bold, 26 * s, d, {1, 0.85f, 0.3f, 1}, text, 0, false);
}

}  // namespace bw::hud
