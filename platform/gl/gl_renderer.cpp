/*
 * Renders a frame of the 3D world with OpenGL and then ImGui's widgets over it. init builds the
 * shaders and fixed buffers and must succeed before draw. draw warms up a newly activated scene,
 * has buildDrawLists sort the scene into lists, then renders the shadow map, opaque items, sky,
 * ground effects, see-through items and weather, and copies an offscreen target to the window.
 * Impl holds the GL names and the caches keyed by asset pointer. Bound programs, blending and
 * depth writes carry over from step to step, so their order matters.
 */
#include "platform/gl/gl_renderer.h"

#include <imgui.h>

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/gl/gl_draw_list.h"
#include "platform/gl/gl_mesh.h"

namespace bw::gl {

namespace {

// Counts only the time the calling thread spends running, so the difference of two calls leaves
// out waits and other threads. draw brackets the building of its lists with it.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Column-major 4x4.
struct Mat4 {
  // Starts as the identity. The element in column c and row r sits at m[c * 4 + r], so a
  // translation lies in m[12] to m[14], the layout glUniformMatrix4fv takes without transposing.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The product applies the right-hand matrix first: projection * view takes a world point to
  // camera space and then to clip space. Swapping the operands gives a different transform.
  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int rr = 0; rr < 4; ++rr) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[k * 4 + rr] * o.m[c * 4 + k];
        r.m[c * 4 + rr] = s;
      }
    return r;
  }
};

// The images of the three unit axes under a rotation are the columns of its matrix, so turning
// each axis by the quaternion gives the matrix without expanding the quaternion's formula.
void rotationColumns(const Quat& q, Vec3& x, Vec3& y, Vec3& z) {
  x = q * Vec3{1, 0, 0};
  y = q * Vec3{0, 1, 0};
  z = q * Vec3{0, 0, 1};
}

// Builds translation * rotation * scale: each rotated axis is stretched by its own scale factor
// and becomes a column, and the position becomes the last column. The scale therefore acts along
// the object's own axes, before the turn.
Mat4 modelMatrix(const Pose& w) {
  Vec3 x, y, z;
  rotationColumns(w.q, x, y, z);
  x = x * w.s.x;
  y = y * w.s.y;
  z = z * w.s.z;
  Mat4 r;
  float v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, w.p.x, w.p.y, w.p.z, 1};
  std::copy(v, v + 16, r.m);
  return r;
}

// Inverse-transpose of the model's upper 3x3, for normals.
void normalMatrix(const Pose& w, float out[9]) {
  Vec3 x, y, z;
  rotationColumns(w.q, x, y, z);
  // For rotation times scale the inverse transpose is the same rotation with reciprocal scales, so
  // a scale of 2 gives 0.5. A scale of almost nothing gives 0 instead of infinity, which keeps NaN
  // out of the normals of flattened objects. The result is not unit length; the shaders normalise
  // after using it.
  auto inv = [](float s) { return std::fabs(s) > 1e-8f ? 1.0f / s : 0.0f; };
  x = x * inv(w.s.x);
  y = y * inv(w.s.y);
  z = z * inv(w.s.z);
  float v[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  std::copy(v, v + 9, out);
}

// Camera space: x right, y up, z forward (left-handed), straight into clip space.
Mat4 viewMatrix(const Vec3& eye, const Quat& rot) {
  // The inverse of a rotation followed by a move is the inverse rotation followed by the turned,
  // negated move. That is why the translation is inv * (-eye) and not simply -eye.
  Quat inv = rot.inverse();
  Vec3 x = inv * Vec3{1, 0, 0}, y = inv * Vec3{0, 1, 0}, z = inv * Vec3{0, 0, 1};
  Vec3 t = inv * (-eye);
  Mat4 r;
  float v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
  std::copy(v, v + 16, r.m);
  return r;
}

// The 1 in the third column copies the camera's z into clip w, so the divide is by forward
// distance. Depth runs from -1 at n to 1 at f: at z = n the numerator is (n(f + n) - 2fn) / (f -
// n) = -n, and -n / n = -1. fovDeg is the vertical angle; at 90 degrees and aspect 2, x is scaled
// by 0.5 and y by 1. n must be above 0 and differ from f.
Mat4 projection(float fovDeg, float aspect, float n, float f) {
  float ty = std::tan(fovDeg * 0.5f * kDegToRad);
  Mat4 r;
  float v[16] = {1 / (ty * aspect), 0, 0, 0, 0, 1 / ty, 0, 0, 0, 0, (f + n) / (f - n), 1, 0, 0, -2 * f * n / (f - n), 0};
  std::copy(v, v + 16, r.m);
  return r;
}

// Sun, ambient and up to four point lights; shared by both stages so the
// vertex-lit variant lights exactly as the per-pixel one does at each vertex.
const char* kLighting = R"(
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_ambient;
uniform int u_lightCount;
uniform vec3 u_lightPos[4];
uniform vec3 u_lightColor[4];
uniform float u_lightRange[4];
// sunVis: the share of the sun reaching the point (the shadow map's answer).
vec3 lighting(vec3 n, vec3 world, float sunVis) {
  vec3 light = u_ambient + u_sunColor * (max(dot(n, -u_sunDir), 0.0) * sunVis);
  for (int i = 0; i < 4; ++i) {
    if (i >= u_lightCount) break;
    vec3 d = u_lightPos[i] - world;
    float dist = max(length(d), 0.001);
    float att = clamp(1.0 - dist / u_lightRange[i], 0.0, 1.0);
    light += u_lightColor[i] * att * att * (0.35 + 0.65 * max(dot(n, d / dist), 0.0));
  }
  return light;
}
)";

// Lit programs are built per combination of what a draw uses (VERTEX_LIGHTING,
// TEXTURED, WATER, UNLIT, WET, SHADOWS, FOG_MODE): a software rasteriser runs
// both sides of every branch, so each program holds only its own steps.
const char* kLitVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_glow;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat3 u_normalMat;
uniform vec4 u_uvTransform;
uniform vec3 u_camPos;
uniform vec3 u_camFwd;
uniform vec4 u_color;
uniform float u_glow;
uniform float u_snow;
out vec2 v_uv;
#ifdef SHADOWS
uniform mat4 u_shadowMat;
out vec3 v_shadow;
#endif
#ifdef VERTEX_LIGHTING
// The vertex's colour (the material's where it tints) times its light.
out vec3 v_light;
// Depth along the view and world x and z: all vary linearly over a triangle,
// so fog, the water's sway and the wet road's puddles stay right on large quads.
out vec3 v_depthX;
#else
out vec3 v_world;
out vec3 v_normal;
out vec3 v_tint;
out vec3 v_glow;
#endif
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  vec3 tint = a_color.rgb * mix(vec3(1.0), u_color.rgb, a_color.a);
  // While it snows, snow lies where a model lets it (the glow's alpha) and faces the sky.
  float snow = u_snow * a_glow.a * smoothstep(0.45, 0.8, normalize(u_normalMat * a_normal).y);
  tint = mix(tint, vec3(0.9, 0.92, 0.96), snow);
#ifdef VERTEX_LIGHTING
#ifdef UNLIT
  v_light = tint;
#else
  v_light = tint * lighting(normalize(u_normalMat * a_normal), w.xyz, 1.0);
#endif
  v_light += a_glow.rgb * u_glow;
  v_depthX = vec3(dot(w.xyz - u_camPos, u_camFwd), w.x, w.z);
#else
  v_world = w.xyz;
  v_normal = u_normalMat * a_normal;
  v_tint = tint;
  v_glow = a_glow.rgb * u_glow;
#endif
#ifdef SHADOWS
  // Looked up a map texel or so out along the normal: where the sun grazes a
  // surface, its own depth in the map no longer shadows it in speckles.
  v_shadow = (u_shadowMat * vec4(w.xyz + normalize(u_normalMat * a_normal) * 0.1, 1.0)).xyz;
#endif
  v_uv = a_uv * u_uvTransform.xy + u_uvTransform.zw;
  gl_Position = u_viewProj * w;
}
)";

// Must be compiled with the same defines as kLitVs, because the defines decide which varyings pass
// between the two. The WET step uses n, which the per-pixel UNLIT branch does not declare; lookOf
// keeps the two apart, since each needs a different shader name. Fog's f is the share of the
// surface colour that is kept: linear fog from 50 to 150 leaves 0.5 at distance 100. The
// vertex-lit variant measures fog by depth along the view, the other by distance from the eye.
const char* kLitFs = R"(
in vec2 v_uv;
#ifdef VERTEX_LIGHTING
in vec3 v_light;
in vec3 v_depthX;
#define WORLD_X v_depthX.y
#define WORLD_XZ v_depthX.yz
#define FOG_DISTANCE v_depthX.x
#else
in vec3 v_world;
in vec3 v_normal;
in vec3 v_tint;
in vec3 v_glow;
#define WORLD_X v_world.x
#define WORLD_XZ v_world.xz
#define FOG_DISTANCE length(u_camPos - v_world)
#endif
out vec4 fragColor;
uniform sampler2D u_tex;
uniform vec4 u_color;
uniform float u_time;
#ifdef SHADOWS
in vec3 v_shadow;
uniform highp sampler2DShadow u_shadow;
// Four taps of the map's filtered comparison: a soft edge of about two texels.
float sunVisibility() {
  vec2 o = vec2(0.75 / float(textureSize(u_shadow, 0).x));
  float s = texture(u_shadow, v_shadow + vec3(o.x, o.y, 0.0)) + texture(u_shadow, v_shadow + vec3(-o.x, o.y, 0.0)) +
            texture(u_shadow, v_shadow + vec3(o.x, -o.y, 0.0)) + texture(u_shadow, v_shadow + vec3(-o.x, -o.y, 0.0));
  return s * 0.25;
}
#endif
#ifdef WET
uniform vec3 u_skyColor;
// Standing water on the road: patches from two crossing waves in world x and z.
float puddles(vec2 xz) {
  float a = sin(xz.x * 0.45 + sin(xz.y * 0.21) * 2.0) * sin(xz.y * 0.33 + sin(xz.x * 0.17) * 1.5);
  return smoothstep(0.05, 0.45, a);
}
#endif
uniform vec3 u_camPos;
uniform vec4 u_fogColor;
uniform vec3 u_fogParams;
void main() {
  vec4 tex = vec4(1.0);
#ifdef TEXTURED
  vec2 uv = v_uv;
#ifdef WATER
  uv += vec2(u_time * 0.03, sin(u_time * 0.7 + WORLD_X * 0.2) * 0.02);
#endif
  tex = texture(u_tex, uv);
#endif
#if defined(VERTEX_LIGHTING)
  vec3 col = tex.rgb * v_light;
#else
  vec3 base = v_tint * tex.rgb;
#endif
#if defined(UNLIT) && !defined(VERTEX_LIGHTING)
  vec3 col = base;
#elif !defined(VERTEX_LIGHTING)
  vec3 n = normalize(v_normal);
#ifdef SHADOWS
  float sunVis = sunVisibility();
#else
  float sunVis = 1.0;
#endif
  vec3 col = base * lighting(n, v_world, sunVis);
#ifdef WATER
  vec3 viewDir = normalize(u_camPos - v_world);
  col += pow(max(dot(reflect(u_sunDir, n), viewDir), 0.0), 32.0) * 0.6 * u_sunColor;
#endif
#endif
#ifndef VERTEX_LIGHTING
  col += v_glow;
#endif
#ifdef WET
  // Wet asphalt mirrors the sky, more at a grazing view and in the puddles.
  float wet = puddles(WORLD_XZ);
#ifdef VERTEX_LIGHTING
  float grazing = clamp(FOG_DISTANCE * 0.025, 0.0, 1.0);
#else
  vec3 toEye = normalize(u_camPos - v_world);
  float grazing = pow(1.0 - max(dot(n, toEye), 0.0), 3.0);
  col += pow(max(dot(reflect(u_sunDir, n), toEye), 0.0), 48.0) * (0.3 + 0.7 * wet) * u_sunColor;
#endif
  col = mix(col * (1.0 - 0.25 * wet), u_skyColor, (0.15 + 0.45 * wet) * grazing);
#endif
#if FOG_MODE > 0
  float dist = FOG_DISTANCE;
#if FOG_MODE == 1
  float f = clamp((u_fogParams.y - dist) / max(u_fogParams.y - u_fogParams.x, 0.001), 0.0, 1.0);
#elif FOG_MODE == 2
  float f = exp(-u_fogParams.z * dist);
#else
  float f = exp(-(u_fogParams.z * dist) * (u_fogParams.z * dist));
#endif
  col = mix(u_fogColor.rgb, col, f);
#endif
  fragColor = vec4(col, u_color.a * tex.a);
}
)";

// The sky's gradient from the view direction through a point of the screen.
const char* kSkyGradient = R"(
uniform mat3 u_camRot;
uniform vec2 u_tanHalf;
uniform vec4 u_color;
vec3 skyRay(vec2 ndc) { return u_camRot * vec3(ndc * u_tanHalf, 1.0); }
vec3 skyDirection(vec2 ndc) { return normalize(skyRay(ndc)); }
vec3 skyGradient(vec3 dir) {
  vec3 zenith = u_color.rgb;
  float day = clamp(dot(u_color.rgb, vec3(0.2126, 0.7152, 0.0722)) / 0.55, 0.1, 1.0);
  vec3 horizon = mix(u_color.rgb, vec3(1.0), 0.45 * day);
  return dir.y >= 0.0 ? mix(horizon, zenith, sqrt(dir.y)) : mix(horizon, zenith * 0.55, clamp(-dir.y * 3.0, 0.0, 1.0));
}
// The sun: a disc with a glow about it. Clouds: a tiling noise texture seen
// on a plane high above, thinning toward the horizon; u_cloud holds the
// coverage threshold, the clouds' brightness and the wind's offset.
uniform vec3 u_sunTo;
uniform vec3 u_sunTint;
uniform vec4 u_cloud;
uniform sampler2D u_clouds;
vec3 sunGlow(vec3 dir) { return u_sunTint * (pow(max(dot(dir, u_sunTo), 0.0), 24.0) * 0.35); }
vec3 sunDisc(vec3 dir) { return u_sunTint * (smoothstep(0.9990, 0.9994, dot(dir, u_sunTo)) * 1.5); }
// xy: the place on the cloud texture, z: how much of the sky clouds may cover there.
vec3 cloudPlace(vec3 dir) {
  float up = max(dir.y, 0.0);
  return vec3(dir.xz / (up + 0.08) * 0.05 + vec2(u_cloud.z, 0.0), smoothstep(0.0, 0.06, up));
}
vec3 clouds(vec3 col, vec3 at) {
  float n = textureLod(u_clouds, at.xy, 2.0).r;
  float cover = smoothstep(u_cloud.x, u_cloud.x + 0.15, n) * at.z;
  vec3 cloud = mix(col, vec3(u_cloud.y), 0.85) * (1.0 - 0.25 * smoothstep(0.5, 1.0, n));
  return mix(col, cloud, cover);
}
)";

// 768 vertices, two triangles for each cell. The vertex shader derives the cell from gl_VertexID
// alone, so this count has to follow kCols and kRows: with fewer vertices the top rows of the
// screen would be left out.
constexpr GLsizei kSkyGridVertices = 8 * 16 * 6;  // kCols * kRows * 6 in the shader

// SKY_GRID: the gradient, the sun's glow and the clouds computed at the
// corners of a screen grid and blended between them, for the levels that
// light per vertex: each sky pixel there costs no more than a blend (the sky
// covers a third of the chase view, and its pixels are the rasteriser's).
// Softer clouds and no sharp sun disc are the price.
const char* kSkyVs = R"(
#ifdef SKY_GRID
const int kCols = 8;
const int kRows = 16;
uniform float u_groundDip;
const ivec2 kCorner[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
out vec3 v_col;
vec2 gridPoint(ivec2 c) { return vec2(float(c.x) / float(kCols), float(c.y) / float(kRows)) * 2.0 - 1.0; }
void main() {
  int cell = gl_VertexID / 6;
  ivec2 c0 = ivec2(cell % kCols, cell / kCols);
  vec2 p = gridPoint(c0 + kCorner[gl_VertexID % 6]);
  // A corner looking below u_groundDip is lifted up its column onto where the
  // view meets it: a cell across the horizon ends there, not a row lower.
  // The lift depends on the corner alone, so the cells sharing it agree.
  if (skyDirection(p).y < u_groundDip && skyDirection(vec2(p.x, 1.0)).y >= u_groundDip) {
    float lo = p.y, hi = 1.0;
    for (int i = 0; i < 10; ++i) {
      float mid = 0.5 * (lo + hi);
      if (skyDirection(vec2(p.x, mid)).y < u_groundDip) lo = mid;
      else hi = mid;
    }
    p.y = hi;
  }
  vec3 dir = skyDirection(p);
  v_col = clouds(skyGradient(dir) + sunGlow(dir), cloudPlace(dir));
  gl_Position = vec4(p, 0.9999, 1.0);
  // A cell looking below u_groundDip shows the ground, and even a
  // depth-rejected sky pixel costs the rasteriser about two thirds of a drawn
  // one: such a cell collapses to one point off screen. Where no ground lies,
  // the clear colour shows.
  float up = max(max(skyDirection(gridPoint(c0)).y, skyDirection(gridPoint(c0 + ivec2(1, 0))).y),
                 max(skyDirection(gridPoint(c0 + ivec2(0, 1))).y, skyDirection(gridPoint(c0 + ivec2(1, 1))).y));
  if (up < u_groundDip) gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
}
#else
out vec3 v_ray;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ray = skyRay(p);
  gl_Position = vec4(p, 0.9999, 1.0);
}
#endif
)";

// The ray is normalised here and not in the vertex shader, because only the unnormalised ray
// varies linearly over the screen. A textured sky is read as a longitude and latitude picture:
// straight ahead along +z falls on u = 0.5, the horizon on v = 0.5 and the zenith on v = 1.
const char* kSkyFs = R"(
out vec4 fragColor;
#ifdef SKY_GRID
in vec3 v_col;
void main() { fragColor = vec4(v_col, 1.0); }
#else
in vec3 v_ray;
uniform sampler2D u_tex;
uniform vec2 u_offset;
void main() {
  vec3 dir = normalize(v_ray);
#ifdef SKY_TEXTURED
  vec2 uv = vec2(atan(dir.x, dir.z) / 6.2831853 + 0.5, asin(clamp(dir.y, -1.0, 1.0)) / 3.1415927 + 0.5);
  vec3 col = u_color.rgb * texture(u_tex, uv + u_offset).rgb;
#else
  vec3 col = clouds(skyGradient(dir) + sunGlow(dir) + sunDisc(dir), cloudPlace(dir));
#endif
  fragColor = vec4(col, 1.0);
}
#endif
)";

// Texture coordinates from 0 to 1 become -1 to 1, so the length of v_uv is the distance from the
// blob's centre in radii.
const char* kBlobVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_viewProj;
uniform mat4 u_model;
out vec2 v_uv;
void main() {
  v_uv = a_uv * 2.0 - 1.0;
  gl_Position = u_viewProj * u_model * vec4(a_pos, 1.0);
}
)";

// Alpha reaches 0 at radius 1, so the corners of the square that carries the blob stay invisible.
// u_soft moves the start of the fade from 0.75 of the radius (0) in to 0.3 (1). At its centre the
// blob darkens the ground by 45 percent.
const char* kBlobFs = R"(
in vec2 v_uv;
out vec4 fragColor;
uniform float u_soft;
void main() {
  float r = length(v_uv);
  float a = 1.0 - smoothstep(mix(0.75, 0.3, u_soft), 1.0, r);
  fragColor = vec4(0.0, 0.0, 0.0, a * 0.45);
}
)";

// Rain and snow around the eye, with no buffer: particle i comes from a hash
// of its index, wraps in a box about the eye (so it stays put in the world
// while the eye moves through it) and falls with time. Rain is a thin
// vertical streak turned toward the eye, snow a drifting round flake.
// Particles close to the eye fade out: they would fill the screen, and in
// the cabin they would fall inside the bus.
const char* kFallVs = R"(
uniform mat4 u_viewProj;
uniform vec3 u_eye;
uniform vec3 u_camRight;
uniform vec3 u_camUp;
uniform vec4 u_fall;  // radius, speed, time, streak length
out vec2 v_uv;
out float v_fade;
float hash(float n) { return fract(sin(n) * 43758.5453); }
void main() {
  int i = gl_VertexID / 6;
  int k = gl_VertexID % 6;
  float fi = float(i);
  float r = u_fall.x;
  vec3 seed = vec3(hash(fi * 1.17 + 0.3), hash(fi * 2.31 + 1.7), hash(fi * 3.73 + 2.9));
  float h = 2.0 * r;
  vec3 p;
  p.xz = u_eye.xz + (fract(seed.xz - u_eye.xz / h) - 0.5) * h;
  float speed = u_fall.y * (0.8 + 0.4 * hash(fi * 5.1));
  p.y = u_eye.y + (fract(seed.y - (u_fall.z * speed + u_eye.y) / h) - 0.5) * h;
  vec2 c = vec2(k == 1 || k == 2 || k == 4 ? 1.0 : 0.0, k == 2 || k == 4 || k == 5 ? 1.0 : 0.0);
  float d = distance(p, u_eye);
  v_fade = smoothstep(2.5, 5.0, d) * (1.0 - smoothstep(0.7 * r, r, d));
#ifdef SNOW
  p.x += sin(u_fall.z * 0.9 + fi) * 0.4;
  p.z += cos(u_fall.z * 0.7 + fi * 1.3) * 0.4;
  float size = 0.09 + 0.07 * seed.x;
  p += (u_camRight * (c.x - 0.5) + u_camUp * (c.y - 0.5)) * size;
#else
  vec3 side = normalize(cross(vec3(0.0, 1.0, 0.0), u_eye - p + vec3(0.001, 0.0, 0.0)));
  p += side * ((c.x - 0.5) * 0.035) + vec3(0.0, c.y * u_fall.w, 0.0);
#endif
  v_uv = c;
  gl_Position = u_viewProj * vec4(p, 1.0);
}
)";

// A flake is a disc inside its quad, gone at half a quad's width from the centre. A rain streak is
// strongest at its upper end and fades to nothing at the lower one. v_fade then hides particles
// that are too near the eye or at the edge of the box, where they wrap around.
const char* kFallFs = R"(
in vec2 v_uv;
in float v_fade;
out vec4 fragColor;
uniform vec4 u_color;
void main() {
#ifdef SNOW
  float a = 1.0 - smoothstep(0.3, 0.5, length(v_uv - 0.5));
#else
  float a = v_uv.y;
#endif
  fragColor = vec4(u_color.rgb, u_color.a * a * v_fade);
}
)";

// A spot's pool of light on the ground, drawn as a quad over the lit part of
// the ground plane and multiplied into the picture: dst * (1 + light / ambient)
// is the lit surface's colour for any albedo the frame already drew.
const char* kPoolVs = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_viewProj;
out vec3 v_world;
void main() {
  v_world = a_pos;
  gl_Position = u_viewProj * vec4(a_pos, 1.0);
}
)";

// Writes light as a share of the ground's own light, which the blending set in drawPools turns
// into dst * src + dst. Falloff follows the squared distance: at half the range 1 - 0.25 = 0.75 is
// left. u_cone.x must be less than u_cone.y, so the cosine of the outer angle comes first.
const char* kPoolFs = R"(
in vec3 v_world;
out vec4 fragColor;
uniform vec3 u_lightPos;
uniform vec3 u_lightDir;
uniform vec3 u_up;
uniform vec3 u_gain;       // the light's colour over the ambient light
uniform vec3 u_cone;       // cos of the outer and inner angle, range
void main() {
  vec3 v = v_world - u_lightPos;
  float dist = length(v);
  vec3 l = v / max(dist, 0.001);
  float cone = smoothstep(u_cone.x, u_cone.y, dot(l, u_lightDir));
  float att = clamp(1.0 - dist * dist / (u_cone.z * u_cone.z), 0.0, 1.0);
  float facing = max(dot(-l, u_up), 0.0);
  fragColor = vec4(u_gain * (cone * att * (0.4 + 0.6 * facing)), 1.0);
}
)";

// A spot's beam: a cone of faint light in the air, added, fading along its
// length and toward its silhouette, where the eye looks through less of it.
const char* kBeamVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat3 u_normalMat;
uniform vec3 u_eye;
out float v_along;
out float v_facing;
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  v_along = a_pos.z;
  v_facing = abs(dot(normalize(u_normalMat * a_normal), normalize(u_eye - w.xyz)));
  gl_Position = u_viewProj * w;
}
)";

// v_along is the z of the unit cone, 0 at the lamp and 1 at the open end. Halfway along, the first
// factor has dropped to 0.25. The output is meant for additive blending, so black leaves the
// picture unchanged.
const char* kBeamFs = R"(
in float v_along;
in float v_facing;
out vec4 fragColor;
uniform vec3 u_color;
void main() {
  float a = (1.0 - v_along) * (1.0 - v_along) * v_facing * v_facing;
  fragColor = vec4(u_color * a, 1.0);
}
)";

// The widgets' triangles, in window pixels with a top-left origin. Solid
// fills (the one white texel) take the program without a texture: sampling
// costs a software rasteriser a good part of each pixel, and most widget
// pixels are plain colour.
const char* kWidgetVs = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec4 u_frame;  // pixel to clip space: scale xy, offset zw
out vec4 v_color;
out vec2 v_uv;
void main() {
  v_color = a_color;
  v_uv = a_uv;
  gl_Position = vec4(a_pos * u_frame.xy + u_frame.zw, 0.0, 1.0);
}
)";

// The define picks one of three programs: TEXTURED for text and pictures, FLAT for plain colour,
// and neither for round edges. In the last, a constant v_uv near 0 makes fwidth 0; the floor of
// 1e-4 then avoids dividing by zero and the cover clamps to 1.
const char* kWidgetFs = R"(
in vec4 v_color;
in vec2 v_uv;
out vec4 fragColor;
#if defined(TEXTURED)
uniform sampler2D u_tex;
void main() { fragColor = v_color * texture(u_tex, v_uv); }
#elif defined(FLAT)
void main() { fragColor = v_color; }
#else
// Round edges: v_uv is how far past a corner's arc centre the pixel lies, in
// radii toward the outside (negative inside the straight parts; the one white
// texel's small coordinates for plain fills); the cover fades a pixel wide
// across the rim.
void main() {
  float d = length(max(v_uv, vec2(0.0)));
  fragColor = vec4(v_color.rgb, v_color.a * clamp((1.0 - d) / max(fwidth(d), 1e-4) + 0.5, 0.0, 1.0));
}
#endif
)";

// Depth from the sun, for the shadow map.
const char* kDepthVs = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_viewProj;
uniform mat4 u_model;
void main() { gl_Position = u_viewProj * u_model * vec4(a_pos, 1.0); }
)";

// The shadow framebuffer has no colour buffer to draw to, so this colour goes nowhere; what the
// pass leaves behind is the depth.
const char* kDepthFs = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// id 0 stands for a program that failed to link; link() guarantees this, and callers test the id.
struct Program {
  GLuint id = 0;
  // Gives -1 for a uniform that the linked program does not use. GL ignores uniform calls with
  // location -1, so a variant can be given the full set of uniforms without checking which ones it
  // kept.
  GLint loc(const char* n) const { return glGetUniformLocation(id, n); }
};

// litProgram fills this as a list by position, so the order of the names here and of the lookups
// there must change together. A swap would still compile and send values to the wrong uniforms.
struct LitLocs {
  GLint viewProj, model, normalMat, uvTransform, color, time, camPos, camFwd, sunDir, sunColor, ambient, lightCount,
      lightPos, lightColor, lightRange, fogColor, fogParams, tex, glow, skyColor, shadowMat, shadow, snow;
};

// What a draw needs of the lit program.
struct LitKey {
  // Each flag adds a define in litProgram and a bit in index(). A new flag needs both, plus a
  // doubled kLitVariants.
  bool vertexLighting = false, textured = false, water = false, unlit = false, wet = false, shadowed = false;
  int fogMode = 0;  // 0 off, 1 linear, 2 exponential, 3 exponential squared
  // Gives each combination its own slot: the first four flags take bits 0 to 3, the fog mode bits
  // 4 and 5, wet bit 6 and shadowed bit 7. Textured, fog mode 2 and shadowed give 2 + 32 + 128 =
  // 162. The clamp keeps an unexpected fog mode from spilling into the wet bit.
  int index() const {
    return (vertexLighting ? 1 : 0) | (textured ? 2 : 0) | (water ? 4 : 0) | (unlit ? 8 : 0) | (std::clamp(fogMode, 0, 3) << 4) |
           (wet ? 64 : 0) | (shadowed ? 128 : 0);
  }
};
// One more than the largest index(), 255. It sizes the program table and the warm-up's record,
// neither of which checks bounds.
constexpr int kLitVariants = 256;

// How a material draws at a quality level: its program, texture and colour.
struct DrawLook {
  // The texture is null exactly when lookOf wants the material drawn untextured. A model part's
  // own picture is not known here, so drawItems and warm add the textured flag for it themselves.
  LitKey key;
  const Texture* texture;
  Color color;
  // Not part of the key, as it needs no other program: drawItems sets the light count uniform to 0
  // for such a draw.
  bool pointLights = true;
};

// Used by both warm and drawItems, so that the warm-up compiles the same variants the frame will
// ask for. A rule added outside this function would bring back a compile in the middle of a drive.
DrawLook lookOf(const Material& m, const QualityLevel& q, int fogMode) {
  DrawLook d{{}, m.texture, m.color};
  // Screen-filling grass, asphalt and water carry only a fine grain: where
  // detail is off they draw untextured in the grain's mean colour.
  const Texture* t = m.texture;
  // Applies only to noise made by generate(), whose texels lie evenly between colorA and colorB. A
  // picture file has no such known mean and keeps its texture.
  if (t && !q.detailTextures && t->file.empty() && t->generator == "noise") {
    const Color& a = t->colorA;
    const Color& b = t->colorB;
    // The mean of the two noise colours times the material's tint: red 0.5 with 0.2 and 0.4 in the
    // texture gives 0.5 * 0.6 * 0.5 = 0.15. From a distance the plain colour thus matches what the
    // texture would average to.
    d.color = {m.color.r * (a.r + b.r) * 0.5f, m.color.g * (a.g + b.g) * 0.5f, m.color.b * (a.b + b.b) * 0.5f,
               m.color.a * (a.a + b.a) * 0.5f};
    d.texture = nullptr;
  }
  d.key.vertexLighting = !q.pixelLighting;
  // Taken after the texture may have been dropped above, so a material without detail also gets
  // the cheaper program without a texture lookup.
  d.key.textured = d.texture != nullptr;
  d.key.water = m.shader == "water";
  d.key.unlit = m.shader == "unlit" || m.shader == "sky" || m.shader == "glow";
  d.key.wet = m.shader == "wet";
  // The ground's triangles span hundreds of metres: lit at its corners, a
  // lamp or headlight near one would smear its light over a whole field.
  d.pointLights = q.pixelLighting || m.shader != "ground";
  // Unlit materials ignore the sun, so they go without the shadow lookup. This follows the quality
  // level alone; whether the map could be created is checked in draw.
  d.key.shadowed = mapsShadows(q) && !d.key.unlit;
  d.key.fogMode = fogMode;
  return d;
}

// A lit program, its uniform locations, and the frame its frame-wide uniforms were set for.
struct LitProgram {
  Program p;
  LitLocs L{};
  // Impl's counter is raised before it is compared, so the first frame is 1 and -1 never matches:
  // a new program gets its shared uniforms on its first use.
  long frame = -1;
  // Mirrors the uniform's value in this program, since uniforms belong to the program and outlast
  // a switch. drawItems compares against it to skip needless calls, so any code that sets the
  // uniform has to update this too.
  int lightCount = 0;  // as last set
  // Remembers a failed build, so a broken variant is not compiled and logged again at each draw.
  bool failed = false;
};

// Side of the square map in texels. The texture, the viewport and the snapping in drawShadowMap
// have to agree on it; the shader reads the size from the texture itself.
constexpr int kShadowSize = 1024;

// A matrix from its three rows (and their translations); the fourth row is 0 0 0 1.
Mat4 fromRows(const Vec3& x, float tx, const Vec3& y, float ty, const Vec3& z, float tz) {
  Mat4 r;
  // Written out column by column to suit Mat4, so each line of three takes one component from each
  // of the rows.
  float v[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, tx, ty, tz, 1};
  std::copy(v, v + 16, r.m);
  return r;
}

// init looks up the full set of names for the three sky programs. Those a variant lacks stay -1
// and are ignored when set, such as groundDip outside the grid.
struct SkyProgram {
  Program p;
  GLint camRot = -1, tanHalf = -1, color = -1, tex = -1, offset = -1, clouds = -1, cloud = -1, sunTo = -1, sunTint = -1,
        groundDip = -1;
};

struct FallProgram {
  Program p;
  GLint viewProj = -1, eye = -1, camRight = -1, camUp = -1, fall = -1, color = -1;
};

// Returns the shader's name even when it fails to compile. The error is logged here, and the link
// that follows then fails, which is where callers learn of it. Messages beyond 2047 characters are
// cut off.
GLuint compile(GLenum type, const std::string& src) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    logError(std::string("shader: ") + log);
  }
  return s;
}

// Builds a program from one prefix and two stages. The prefix goes in front of both because GLSL
// wants #version before other code, and because defines have to match across the stages. On
// failure the program is deleted and its id is 0.
Program link(const std::string& prefix, const std::string& vs, const std::string& fs) {
  Program p;
  p.id = glCreateProgram();
  GLuint v = compile(GL_VERTEX_SHADER, prefix + vs), f = compile(GL_FRAGMENT_SHADER, prefix + fs);
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // Only marks the shaders for deletion; GL keeps them as long as they are attached, so they go
  // away together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    logError(std::string("shader program: ") + log);
    glDeleteProgram(p.id);
    p.id = 0;
  }
  return p;
}

// Puts red in the lowest byte, so on a little-endian machine the bytes in memory read r, g, b, a,
// as GL_RGBA with GL_UNSIGNED_BYTE expects. Channels are clamped and rounded to nearest: 0.5 gives
// 127.5 + 0.5 = 128.
uint32_t pack(const Color& c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

// Works in unsigned arithmetic, where overflow wraps by definition. The same coordinates give the
// same value, so generated noise and clouds look alike on every run.
uint32_t hash2(int x, int y) {
  auto h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

}  // namespace

// Owns the GL objects and implements MeshSource, through which buildDrawLists asks for uploaded
// meshes while it sorts the scene. Its methods call GL, so they need the context init ran in to be
// current.
struct Renderer::Impl final : MeshSource {
  // Built on first use, by LitKey::index().
  std::array<LitProgram, kLitVariants> lit;
  // The #version line and, on ES, the default precisions. init sets it before the first call to
  // litProgram, which puts its defines after it.
  std::string prefix;
  long frameId = 0;
  // The gradient per pixel, a textured sky, and the gradient grid of the per-vertex levels.
  SkyProgram sky, skyTextured, skyGrid;
  Program blob;
  GLint blobViewProj = -1, blobModel = -1, blobSoft = -1;
  FallProgram rain, snow;
  Program pool;
  GLint poolViewProj = -1, poolLightPos = -1, poolLightDir = -1, poolUp = -1, poolGain = -1, poolCone = -1;
  GLuint poolVao = 0, poolVbo = 0;
  Program beam;
  GLint beamViewProj = -1, beamModel = -1, beamNormalMat = -1, beamEye = -1, beamColor = -1;
  GpuMesh cone;
  Program depth;
  GLint depthViewProj = -1, depthModel = -1;
  // shadowFbo is 0 when the target could not be made. draw and drawSky read that as having no
  // shadow map.
  GLuint shadowFbo = 0, shadowTex = 0;
  // Holds no attributes. A core profile refuses to draw without a bound vertex array, even when
  // the shader works from gl_VertexID alone, as sky, rain and snow do.
  GLuint emptyVao = 0;
  // Three one-texel textures whose names tell drawWidgets how to fill: white takes the round-edge
  // program, flatFill the flat one with blending, opaqueFill the flat one without. white also
  // stands in for a null texture in textureOf.
  GLuint white = 0, flatFill = 0, opaqueFill = 0;
  Program widgetSolid, widgetFlat, widgetTextured;
  GLint widgetSolidFrame = -1, widgetFlatFrame = -1, widgetTexturedFrame = -1;
  GLuint widgetVao = 0, widgetVbo = 0, widgetIbo = 0;
  GLuint clouds = 0;
  GpuMesh disc;
  // Keyed by the asset's address, so a Mesh has to stay where it is while its entry lives, and
  // later changes to it are not noticed. An unordered_map keeps its elements in place when it
  // grows, so pointers to a GpuMesh held by draw items stay valid until release.
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Mesh*, GpuMesh> farMeshes, outsideMeshes;  // the coarser copies, by the mesh they stand in for
  std::unordered_map<const Texture*, GLuint> textures;
  std::unordered_map<const unsigned char*, GLuint> pictures;  // models' own, by their bytes in the parsed file
  DrawLists lists;
  // Per-pass invocation queries in a ring of frames, each read when its slot
  // comes round again (by then the frame is long drawn).
  static constexpr int kShadeSlots = 4;
  bool counting = false;
  int shadeSlot = 0;
  GLuint shadeQ[kShadeSlots][ShadingCounts::kPasses] = {};
  // Marks the passes that ran in a slot's frame. A pass can be missing, such as the sky without a
  // skybox, and its query then has no result for that frame.
  bool shadeBegun[kShadeSlots][ShadingCounts::kPasses] = {};
  bool shadeFrame[kShadeSlots] = {};
  ShadingCounts shading;
  // WebGL has neither the query nor 64-bit results: counting stays off there.
#ifdef __EMSCRIPTEN__
  void beginShade(int) {}
  void endShade() {}
  void collectShade(int) {}
#else
  // GL allows one active query of this kind at a time, so passes must not nest, and each call
  // needs its endShade before the next begins.
  void beginShade(int pass) {
    if (!counting) return;
    shadeBegun[shadeSlot][pass] = true;
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, shadeQ[shadeSlot][pass]);
  }
  void endShade() {
    if (counting) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  }
  // Adds a slot's results to the totals and clears its marks, so that nothing is counted twice.
  // Asking for GL_QUERY_RESULT waits until the GPU is done; a slot that is four frames old is
  // normally ready, while a fresh one can stall the caller.
  void collectShade(int slot) {
    if (!shadeFrame[slot]) return;
    for (int p = 0; p < ShadingCounts::kPasses; ++p) {
      if (!shadeBegun[slot][p]) continue;
      GLuint64 v = 0;
      glGetQueryObjectui64v(shadeQ[slot][p], GL_QUERY_RESULT, &v);
      shading.shaded[p] += static_cast<double>(v);
      shadeBegun[slot][p] = false;
    }
    shadeFrame[slot] = false;
    ++shading.frames;
  }
#endif
  GLuint fbo = 0, colorRb = 0, depthRb = 0;
  // The size and sample count last asked for, compared in ensureTarget to tell whether the target
  // still fits.
  int fboW = 0, fboH = 0, fboSamples = -1;
  long warmedActivation = -1;

  // Null (its error logged once) when the program does not build.
  LitProgram* litProgram(const LitKey& k) {
    LitProgram& lp = lit[static_cast<size_t>(k.index())];
    // Three states meet here: built gives the program, failed gives null, and an untouched slot
    // goes on to be compiled.
    if (lp.p.id || lp.failed) return lp.p.id ? &lp : nullptr;
    std::string defs = prefix;
    if (k.vertexLighting) defs += "#define VERTEX_LIGHTING 1\n";
    if (k.textured) defs += "#define TEXTURED 1\n";
    if (k.water) defs += "#define WATER 1\n";
    if (k.unlit) defs += "#define UNLIT 1\n";
    if (k.wet) defs += "#define WET 1\n";
    if (k.shadowed) defs += "#define SHADOWS 1\n";
    defs += "#define FOG_MODE " + std::to_string(std::clamp(k.fogMode, 0, 3)) + "\n";
    // kLighting becomes part of the shared prefix because both stages name it: the vertex stage
    // calls lighting() when lighting per vertex, the fragment stage otherwise.
    lp.p = link(defs + kLighting, kLitVs, kLitFs);
    if (!lp.p.id) {
      lp.failed = true;
      return nullptr;
    }
    const Program& p = lp.p;
    // In the order of LitLocs' members, as they are matched by position.
    lp.L = {p.loc("u_viewProj"), p.loc("u_model"), p.loc("u_normalMat"), p.loc("u_uvTransform"), p.loc("u_color"),
            p.loc("u_time"), p.loc("u_camPos"), p.loc("u_camFwd"), p.loc("u_sunDir"), p.loc("u_sunColor"),
            p.loc("u_ambient"), p.loc("u_lightCount"), p.loc("u_lightPos"), p.loc("u_lightColor"),
            p.loc("u_lightRange"), p.loc("u_fogColor"), p.loc("u_fogParams"), p.loc("u_tex"), p.loc("u_glow"),
            p.loc("u_skyColor"), p.loc("u_shadowMat"), p.loc("u_shadow"), p.loc("u_snow")};
    // A sampler's unit is stored in the program, so setting it once here is enough: unit 0 for the
    // material's texture, unit 1 for the shadow map. glUniform1i acts on the program in use, hence
    // the bind first.
    glUseProgram(p.id);
    glUniform1i(lp.L.tex, 0);
    glUniform1i(lp.L.shadow, 1);
    return &lp;
  }

  // Copies a mesh into new GL buffers and records their layout in a vertex array. The attribute
  // numbers 0 to 4 have to match the layout locations in the shaders. cull is only stored;
  // drawItems applies it.
  GpuMesh upload(const MeshData& d, bool cull) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(Vertex)), d.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The index buffer's binding is part of the vertex array, so binding g.vao later brings it
    // back. For the same reason the vertex array is unbound at the end, before other code can bind
    // a different index buffer into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(unsigned)), d.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(3);
    // GL_TRUE maps the bytes 0 to 255 to 0.0 to 1.0, so the shader receives the packed colour as a
    // vec4. The glow below is handled the same way.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, glow)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(d.indices.size());
    g.radius = d.radius;
    g.cull = cull;
    return g;
  }

  // Builds a mesh on the first request, together with its two coarser copies and its parts'
  // pictures, and gives back the cached entry from then on. The first call may read a file and
  // upload, which is why warm asks for the scene's meshes ahead of time.
  const GpuMesh& meshOf(const Mesh* m) override {
    auto it = meshes.find(m);
    if (it != meshes.end()) return it->second;
    const std::string& p = m->primitive;
    // These generated shapes are flat sheets that can be seen from behind, so back faces are not
    // culled. A mesh from a file is treated as closed, even if its primitive has one of these
    // names.
    bool twoSided = m->file.empty() && (p == "quad" || p == "flag" || p == "plane");
    GpuMesh g = made(*m, buildMesh(*m, engine().assets.contentDir()), !twoSided);
    g.far = coarser(*m, m->farNode, farMeshes);
    g.farFrom = m->farFrom;
    g.outside = coarser(*m, m->outsideNode, outsideMeshes);
    g.half = m->size * 0.5f;
    return meshes.emplace(m, std::move(g)).first->second;
  }

  // Uploads the data and resolves each part's material and picture. d.sides must run parallel to
  // d.parts, or hold at least one entry when there are no parts, as the whole mesh then uses the
  // first.
  GpuMesh made(const Mesh& m, const MeshData& d, bool cull) {
    GpuMesh g = upload(d, cull);
    for (size_t i = 0; i < d.parts.size(); ++i) {
      const ModelPart& run = d.parts[i];
      // A null material means the part is drawn in its object's material. That covers both a part
      // that names none and one whose name is not found; only the latter is logged.
      const Material* own = run.material.empty() ? nullptr : engine().assets.get<Material>("material", run.material);
      if (!own && !run.material.empty())
        logError("mesh " + m.name + ": " + m.file + ": no material \"" + run.material + "\"; drawn in the object's");
      g.parts.push_back({static_cast<GLsizei>(run.firstIndex), static_cast<GLsizei>(run.indexCount), pictureOf(run, m), own,
                         d.sides[i]});
    }
    if (d.parts.empty()) g.sides = d.sides.front();
    return g;
  }

  // A coarser node of the mesh's file, kept in its own table (null: none, or unreadable).
  const GpuMesh* coarser(const Mesh& m, const std::string& node, std::unordered_map<const Mesh*, GpuMesh>& into) {
    MeshData d;
    if (node.empty() || !buildNode(m, node, engine().assets.contentDir(), d)) return nullptr;
    // The address stays valid as the table grows, because unordered_map does not move its
    // elements. The caller keeps it in the GpuMesh of the full model, so these tables must be
    // cleared along with meshes, as release does.
    return &into.emplace(&m, made(m, d, true)).first->second;
  }

  // A model's own picture, decoded and uploaded once however many parts show it.
  GLuint pictureOf(const ModelPart& p, const Mesh& m) {
    // 0 means no picture, and drawItems then falls back on the material's texture.
    if (!p.png) return 0;
    auto it = pictures.find(p.png);
    if (it != pictures.end()) return it->second;
    GLuint id = 0;
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the picture holds, to match the GL_RGBA
    // upload in makeTexture.
    if (unsigned char* data = stbi_load_from_memory(p.png, static_cast<int>(p.pngSize), &w, &h, &n, 4)) {
      id = makeTexture(w, h, reinterpret_cast<const uint32_t*>(data));
      stbi_image_free(data);
    } else {
      logError("mesh " + m.name + ": " + m.file + ": a picture that cannot be read; drawn in its colours");
    }
    // A failed decode is stored as 0 too, so the error is logged once and the picture is not tried
    // again.
    return pictures.emplace(p.png, id).first->second;
  }

  // Uploads RGBA texels with mipmaps and repeating edges. It leaves the new texture bound to the
  // active unit, which init uses to change the filters of white right after. Callers that keep
  // track of the bound texture must allow for this.
  GLuint makeTexture(int w, int h, const uint32_t* px) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return t;
  }

  // Paints a texture from its named pattern. The size is kept between 1 and 2048, so the divisions
  // by w and h below are sound for a zero or negative size. An unknown pattern is logged and
  // leaves colorA everywhere.
  GLuint generate(const Texture& t) {
    int w = std::clamp(t.width, 1, 2048), h = std::clamp(t.height, 1, 2048);
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    uint32_t a = pack(t.colorA), b = pack(t.colorB);
    const std::string& g = t.generator;
    bool known = g.empty() || g == "solid" || g == "checker" || g == "stripes" || g == "noise" || g == "gradient" ||
                 g == "bricks";
    if (!known) logError("texture " + t.name + ": unknown generator \"" + g + "\"; drawn in its first colour");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t c = a;
        // Eight by eight cells whatever the size. At 64 texels a cell is 8 wide: the texel (8, 0)
        // lies in cell 1 + 0, which is odd, and takes colorB.
        if (g == "checker") c = ((x * 8 / w) + (y * 8 / h)) % 2 ? b : a;
        else if (g == "stripes") c = (y * 8 / h) % 2 ? b : a;
        else if (g == "bricks") {
          int row = y * 8 / h, off = row % 2 ? w / 8 : 0;
          // Mortar fills the start of each of the eight rows and of each quarter of the width,
          // with odd rows shifted by half a brick. At 64 by 64 the tests pass where y is a
          // multiple of 8 or x + off a multiple of 16, so the joints are one texel wide and bricks
          // measure 16 by 8.
          bool mortar = (y * 8) % h < h / 10 + 1 || ((x + off) * 4) % w < w / 20 + 1;
          c = mortar ? b : a;
        } else if (g == "noise" || g == "gradient") {
          // f is the share of colorB. Noise takes it from the low eight bits of the hash; a
          // gradient runs from 0 in the first row to 1 in the last. The floor of 1 avoids dividing
          // by zero in a texture of one row.
          float f = g == "noise" ? static_cast<float>(hash2(x, y) & 255u) / 255.0f : static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
          Color m{t.colorA.r + (t.colorB.r - t.colorA.r) * f, t.colorA.g + (t.colorB.g - t.colorA.g) * f,
                  t.colorA.b + (t.colorB.b - t.colorA.b) * f, t.colorA.a + (t.colorB.a - t.colorA.a) * f};
          c = pack(m);
        }
        px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
      }
    return makeTexture(w, h, px.data());
  }

  // Returns the GL name for a texture, loading or generating it on first use. Null gives plain
  // white, which leaves a tint unchanged.
  GLuint textureOf(const Texture* t) {
    if (!t) return white;
    auto it = textures.find(t);
    if (it != textures.end()) return it->second;
    GLuint id = 0;
    if (!t->file.empty()) {
      std::string path = engine().assets.contentDir() + "/" + t->file;
      int w = 0, h = 0, n = 0;
      if (unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4)) {
        id = makeTexture(w, h, reinterpret_cast<const uint32_t*>(data));
        stbi_image_free(data);
      } else {
        logError("texture " + t->name + ": cannot read " + t->file + "; drawn from its generator");
      }
    }
    // Reached both by textures without a file and by files that could not be read. The result is
    // cached either way, so a missing file is logged once.
    if (!id) id = generate(*t);
    textures.emplace(t, id);
    return id;
  }

  // Makes the offscreen target, or keeps the present one when size and samples are as before. Only
  // when it builds a new one does it bind the framebuffer; bindTarget therefore binds it again in
  // either case.
  void ensureTarget(int w, int h, int samples) {
    if (fbo && w == fboW && h == fboH && samples == fboSamples) return;
    if (fbo) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &colorRb);
      glDeleteRenderbuffers(1, &depthRb);
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The driver's limit may be lower than the request. With 0 samples the storage calls below
    // give ordinary single-sample buffers.
    int s = std::min(samples, static_cast<int>(maxSamples));
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colorRb);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) logError("render target incomplete");
    fboW = w;
    fboH = h;
    // Stores the request, not the clamped value. If 8 are asked for and the driver allows 4,
    // storing 4 would make the next frame's request of 8 look new and rebuild the target each
    // frame.
    fboSamples = samples;
  }

  // Uploads every mesh and texture of the scene, hidden objects included, so a
  // part first coming into view does not build its mesh in the middle of a drive.
  // Each program also draws once, into one pixel the frame's clear then covers,
  // in the pass its material draws in: the driver compiles its code for a
  // program and pass at the first draw, which would otherwise stall a frame.
  void warm(const Engine& e, int level) {
    const QualityLevel& q = QualitySettings::level(level);
    const int fogMode = e.environment.fog ? static_cast<int>(e.environment.fogMode) : 0;
    // One byte for each program variant, so a program is drawn once in each pass that uses it,
    // however many objects share it.
    std::array<unsigned char, kLitVariants> drawn{};  // bit 1 opaque, bit 2 see-through, bit 4 added
    glEnable(GL_SCISSOR_TEST);
    // The draws below send whole meshes, but the scissor keeps what they can touch to a single
    // pixel.
    glScissor(0, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (auto& up : e.world.objects()) {
      const MeshComponent* mesh = up->getComponent<MeshComponent>();
      const RenderComponent* rc = up->getComponent<RenderComponent>();
      const Material* m = rc ? rc->sharedMaterial() : nullptr;
      if (m && m->texture) textureOf(m->texture);
      // Objects without a mesh or a RenderComponent stop here, after their texture has been
      // uploaded. One without a material still gets its mesh built above the next check.
      if (!mesh || !mesh->mesh || !rc) continue;
      const GpuMesh& g = meshOf(mesh->mesh);
      if (!m) continue;
      // The object's material, and each part's own material or picture.
      for (size_t k = 0; k <= g.parts.size(); ++k) {
        const GpuPart* part = k ? &g.parts[k - 1] : nullptr;
        const Material* pm = part && part->material ? part->material : m;
        const DrawLook look = lookOf(*pm, q, fogMode);
        LitKey key = look.key;
        // The same rule as in drawItems: a picture turns on texturing even where the material has
        // no texture. Without it, the warmed variant would not be the one the frame draws.
        key.textured |= part && part->picture;
        const int pass = addedLight(pm) ? 4 : seeThrough(pm) ? 2 : 1;
        unsigned char& done = drawn[static_cast<size_t>(key.index())];
        if (done & pass) continue;
        const LitProgram* lp = litProgram(key);
        if (!lp) continue;
        done |= static_cast<unsigned char>(pass);
        glUseProgram(lp->p.id);
        if (look.texture) glBindTexture(GL_TEXTURE_2D, textureOf(look.texture));
        if (pass > 1) glEnable(GL_BLEND);
        if (pass == 4) glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(pass > 1 ? GL_FALSE : GL_TRUE);
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
        // Sets blending back to what the next round expects, since that round only turns on what
        // differs from an opaque draw.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
      }
    }
    warmPasses();
    // glClear skips the depth buffer while depth writes are off, so they have to be on again
    // before the frame clears its target.
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    if (e.environment.skybox) textureOf(e.environment.skybox->texture);
  }

  // The weather's and lights' programs, each in its pass's blending, drawn
  // once in the warm-up's pixel: switching to rain or night does not stall.
  void warmPasses() {
    // Sets the same blending and depth state as drawFalls, drawPools and drawBeams, because
    // drivers may compile a program anew for a different state. If one of those passes changes its
    // blending, this must follow.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBindVertexArray(emptyVao);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const FallProgram* fp : {&rain, &snow}) {
      glUseProgram(fp->p.id);
      // Six vertices are one particle: the shader derives the particle from gl_VertexID / 6.
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBlendFunc(GL_DST_COLOR, GL_ONE);
    glUseProgram(pool.id);
    glBindVertexArray(poolVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(beam.id);
    glBindVertexArray(cone.vao);
    glDrawElements(GL_TRIANGLES, cone.count, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao);
    for (const SkyProgram* sp : {&sky, &skyGrid}) {
      glUseProgram(sp->p.id);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
  }

  // Draws the casters' depth from the sun into the map; returns the matrix
  // that takes a world point to the map's coordinates and depth.
  Mat4 drawShadowMap(const Vec3& sunDir, const Vec3& center) {
    // The map's axes: z runs along the sunlight, x and y span the map. With the sun straight
    // overhead the cross product with the up axis vanishes, so a fixed x is used there instead of
    // normalising a zero vector.
    Vec3 z = sunDir.normalized();
    Vec3 x = cross(Vec3{0, 1, 0}, z);
    x = x.magnitude() < 1e-3f ? Vec3{1, 0, 0} : x.normalized();
    Vec3 y = cross(z, x);
    // Whole texels: the map does not crawl as the eye moves.
    float texel = 2 * kShadowHalf / kShadowSize;
    // Rounds the map's centre to whole texels along its own axes, so a fixed world point keeps its
    // place within a texel while the eye moves. With a texel of 0.25, a centre at 10.3 becomes
    // round(41.2) * 0.25 = 10.25.
    float cx = std::round(dot(center, x) / texel) * texel, cy = std::round(dot(center, y) / texel) * texel;
    // Casters count from 150 units before the centre to 150 behind it, measured along the light.
    // Dividing by it takes that span to -1 to 1; what lies outside is clipped.
    constexpr float kDepth = 150;
    Mat4 clip = fromRows(x / kShadowHalf, -cx / kShadowHalf, y / kShadowHalf, -cy / kShadowHalf, z / kDepth,
                         -dot(center, z) / kDepth);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    // A scissor left on from earlier would limit the clear below to part of the map, and depth
    // writes that were off would prevent it altogether.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Both faces cast shadows, so thin and one-sided shapes block the sun from either direction.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth a little away from the sun, more on slopes, so that a lit surface
    // does not find itself behind its own entry in the map. Larger values would detach shadows
    // from their casters.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depthViewProj, 1, GL_FALSE, clip.m);
    const GpuMesh* boundMesh = nullptr;
    for (const DrawItem& d : lists.casters) {
      Mat4 model = modelMatrix(d.pose);
      glUniformMatrix4fv(depthModel, 1, GL_FALSE, model.m);
      if (d.mesh != boundMesh) glBindVertexArray((boundMesh = d.mesh)->vao);
      // A mesh without parts goes in one call, and the loop below then does nothing. With parts,
      // each range is drawn by itself, so that some can be left out.
      if (d.mesh->parts.empty()) glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
      for (const GpuPart& p : d.mesh->parts)
        if (!addedLight(p.material))  // light laid on the ground casts no shadow
          glDrawElements(GL_TRIANGLES, p.count, GL_UNSIGNED_INT,
                         reinterpret_cast<const void*>(static_cast<uintptr_t>(p.first) * sizeof(unsigned)));
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    Mat4 bias;
    // Takes -1 to 1 in all three axes to 0 to 1, as texture coordinates and stored depths use: 0.5
    // * -1 + 0.5 = 0 and 0.5 * 1 + 0.5 = 1.
    float b[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    std::copy(b, b + 16, bias.m);
    return bias * clip;
  }

  // The sky's gradient, clouds and sun. Grey skies are overcast: more and
  // darker clouds, no sun.
  // groundDip: how far below the horizon (the y of a view direction) the ground surely lies.
  void drawSky(const Material& skyMat, const QualityLevel& q, const Quat& rot, float fov, float aspect, const Vec3& sunDir,
               const Vec3& sunLight, float time, float groundDip) {
    // The sky lies almost at the far plane and is drawn after the opaque items, so it passes the
    // depth test only where nothing else was drawn. It writes no depth, and culling is off because
    // the winding of its triangles does not matter.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    // The grid is used only for the generated sky of the vertex-lit levels; a textured sky needs
    // its lookup at each pixel.
    const bool grid = !q.pixelLighting && !skyMat.texture;
    const SkyProgram& sp = grid ? skyGrid : skyMat.texture ? skyTextured : sky;
    glUseProgram(sp.p.id);
    Vec3 x, y, z;
    rotationColumns(rot, x, y, z);
    float m3[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    glUniformMatrix3fv(sp.camRot, 1, GL_FALSE, m3);
    float ty = std::tan(fov * 0.5f * kDegToRad);
    glUniform2f(sp.tanHalf, ty * aspect, ty);
    const Color& c = skyMat.color;
    glUniform4f(sp.color, c.r, c.g, c.b, 1);
    float lum = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    // Judges how overcast it is from how grey the sky's colour is. Equal channels give 1, a spread
    // of 0.35 or more gives 0; a sky of (0.5, 0.55, 0.6) has a spread of 0.1 and gives about 0.71.
    float overcast = std::clamp(1 - (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b})) / 0.35f, 0.0f, 1.0f);
    float bright = std::clamp(lum / 0.55f, 0.08f, 1.0f) * (1 - 0.3f * overcast);
    // x is the noise level at which clouds begin: 0.5 in a clear sky, down to 0.28 when overcast,
    // which covers more of it. z is the wind's shift; it wraps from 1 to 0 without a jump because
    // the cloud texture repeats at whole numbers.
    glUniform4f(sp.cloud, 0.5f - 0.22f * overcast, bright, std::fmod(time * 0.004f, 1.0f), 0);
    // sunDir is the way the light travels, so its opposite points to where the sun is seen.
    glUniform3f(sp.sunTo, -sunDir.x, -sunDir.y, -sunDir.z);
    // The sun vanishes in an overcast sky and in a dark one: it is hidden up to a luminance of
    // 0.22, as 0.22 / 0.55 = 0.4, and full from 0.55 on.
    float shown = (1 - overcast) * std::clamp((lum / 0.55f - 0.4f) / 0.6f, 0.0f, 1.0f);
    glUniform3f(sp.sunTint, sunLight.x * shown, sunLight.y * shown, sunLight.z * shown);
    if (grid) glUniform1f(sp.groundDip, groundDip);
    // The clouds take unit 1 and displace the shadow map, which the lit programs expect there.
    // Unit 0 is made active again at once, because textureOf and the draws that follow bind to the
    // active unit.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, clouds);
    glActiveTexture(GL_TEXTURE0);
    if (skyMat.texture) {
      glBindTexture(GL_TEXTURE_2D, textureOf(skyMat.texture));
      Vec2 off = skyMat.textureOffset("_MainTex");
      glUniform2f(sp.offset, off.x, off.y);
    }
    glBindVertexArray(emptyVao);
    // The grid uses its computed cells; the other programs use a single triangle large enough to
    // cover the screen, with corners at (-1, -1), (3, -1) and (-1, 3).
    glDrawArrays(GL_TRIANGLES, 0, grid ? kSkyGridVertices : 3);
    glDepthMask(GL_TRUE);
    // Unit 1 holds the shadow map for the lit programs.
    if (shadowFbo) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, shadowTex);
      glActiveTexture(GL_TEXTURE0);
    }
  }

  // Brightens the ground under each spot by multiplying the picture. It needs the opaque items
  // already drawn and blending enabled by the caller, and it leaves its own blend function set.
  void drawPools(const Mat4& viewProj, const Vec3& groundLight, float darkness) {
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Draws the quad slightly nearer to the eye than the ground it lies on; at equal depths the
    // two would flicker through each other.
    glPolygonOffset(-1, -1);
    glBlendFunc(GL_DST_COLOR, GL_ONE);
    glUseProgram(pool.id);
    glUniformMatrix4fv(poolViewProj, 1, GL_FALSE, viewProj.m);
    glBindVertexArray(poolVao);
    glBindBuffer(GL_ARRAY_BUFFER, poolVbo);
    // The light in proportion to what the ground already receives, so lamps barely show by day:
    // with darkness 0 and ground light 1, a light of 1 gives 0.15. The floor of 0.03 and the cap
    // of 25 bound the result at night: 1 / 0.03 is 33 and is cut to 25.
    auto gain = [&](float light, float ground) { return std::min(light * (0.15f + 0.85f * darkness) / std::max(ground, 0.03f), 25.0f); };
    for (const PoolQuad& p : lists.pools) {
      const Spot& s = *p.spot;
      float v[18];
      // The quad's four corners, in order around it, as two triangles sharing the diagonal from 0
      // to 2.
      const int order[6] = {0, 1, 2, 0, 2, 3};
      for (int i = 0; i < 6; ++i) {
        const Vec3& c = p.corner[order[i]];
        v[i * 3] = c.x; v[i * 3 + 1] = c.y; v[i * 3 + 2] = c.z;
      }
      // Fills exactly the 18 floats init reserved. GL keeps the order of commands, so each draw
      // sees its own quad although all share one buffer.
      glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
      Vec3 up = s.ground.q * Vec3{0, 1, 0};
      glUniform3f(poolLightPos, s.pos.x, s.pos.y, s.pos.z);
      glUniform3f(poolLightDir, s.dir.x, s.dir.y, s.dir.z);
      glUniform3f(poolUp, up.x, up.y, up.z);
      glUniform3f(poolGain, gain(s.color.x, groundLight.x), gain(s.color.y, groundLight.y), gain(s.color.z, groundLight.z));
      glUniform3f(poolCone, s.cosOuter, s.cosInner, s.range);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
  }

  // Rain and snow; their light is the air's (dim at night, grey in rain).
  void drawFalls(const Mat4& viewProj, const Vec3& eye, const Quat& rot, const Vec3& airLight, float time) {
    // The camera's right and up in world space; the snow shader spreads its flakes along them so
    // that they face the viewer.
    Vec3 right = rot * Vec3{1, 0, 0}, up = rot * Vec3{0, 1, 0};
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(emptyVao);
    for (const FallProgram* fp : {&rain, &snow}) {
      const Fall& f = fp == &rain ? lists.rainFall : lists.snowFall;
      // Rain and snow are judged separately, so both can fall in the same frame.
      if (!f.on || f.count <= 0) continue;
      glUseProgram(fp->p.id);
      glUniformMatrix4fv(fp->viewProj, 1, GL_FALSE, viewProj.m);
      glUniform3f(fp->eye, eye.x, eye.y, eye.z);
      glUniform3f(fp->camRight, right.x, right.y, right.z);
      glUniform3f(fp->camUp, up.x, up.y, up.z);
      // Time is wrapped at 1000 to keep enough precision in the shader's floats. A streak is as
      // long as the way fallen in 0.08 of a time unit: a speed of 10 gives 0.8.
      glUniform4f(fp->fall, f.radius, f.speed, std::fmod(time, 1000.0f), f.speed * 0.08f);
      bool flakes = fp == &snow;
      // The average of the light's channels, with a floor so that rain and snow remain visible at
      // night, snow a little brighter.
      float light = std::clamp((airLight.x + airLight.y + airLight.z) / 3, flakes ? 0.45f : 0.35f, 1.0f);
      Vec3 c = flakes ? Vec3{1, 1, 1} * light : Vec3{0.78f, 0.82f, 0.9f} * light;
      glUniform4f(fp->color, c.x, c.y, c.z, flakes ? 0.95f : 0.6f);
      glDrawArrays(GL_TRIANGLES, 0, f.count * 6);
    }
  }

  // Beams in the air, added; they show as the sky darkens.
  void drawBeams(const Mat4& viewProj, const Vec3& eye, float darkness) {
    // By day the beams would be too faint to see, so the pass is skipped altogether.
    if (darkness < 0.05f) return;
    bool any = false;
    for (const Spot& s : lists.spots) {
      if (s.beam <= 0) continue;
      // The state is set up at the first spot that has a beam, so a scene with none makes no GL
      // calls here.
      if (!any) {
        any = true;
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_ONE, GL_ONE);
        glUseProgram(beam.id);
        glUniformMatrix4fv(beamViewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(beamEye, eye.x, eye.y, eye.z);
        glBindVertexArray(cone.vao);
      }
      // The unit cone turned from +z onto the spot's axis, as long as its range.
      Vec3 axis = cross(Vec3{0, 0, 1}, s.dir);
      // In degrees, as the 180 in the next line shows angleAxis takes them. The clamp is there
      // because rounding can push the z of a unit vector just past 1, where acos gives NaN.
      float angle = std::acos(std::clamp(s.dir.z, -1.0f, 1.0f)) / kDegToRad;
      // When the spot points along the z axis, the cross product is too short to serve as an axis.
      // Forward then needs no turn, and backward takes half a turn about y.
      Quat q = axis.magnitude() > 1e-5f ? Quat::angleAxis(angle, axis.normalized()) : s.dir.z > 0 ? Quat{} : Quat::angleAxis(180, {0, 1, 0});
      // The visible beam ends at 0.6 of the spot's range. Its width scales with the same length,
      // which keeps the opening angle: with a range of 20 and tanHalf of 0.5 it is 12 long and 6
      // in radius at the end.
      float len = s.range * 0.6f;
      Pose p{s.pos, q, {s.tanHalf * len, s.tanHalf * len, len}};
      Mat4 model = modelMatrix(p);
      float nm[9];
      normalMatrix(p, nm);
      glUniformMatrix4fv(beamModel, 1, GL_FALSE, model.m);
      glUniformMatrix3fv(beamNormalMat, 1, GL_FALSE, nm);
      float k = 0.12f * s.beam * darkness;
      glUniform3f(beamColor, s.color.x * k, s.color.y * k, s.color.z * k);
      glDrawElements(GL_TRIANGLES, cone.count, GL_UNSIGNED_INT, nullptr);
    }
  }

  // Tiling value noise in four octaves, for the clouds.
  GLuint makeClouds() {
    constexpr int kSize = 128;
    std::vector<uint32_t> px(kSize * kSize);
    // A fixed pseudo-random value from 0 to 1 for each lattice point. Wrapping the coordinates
    // makes the point at period the same as the one at 0, so the texture's opposite edges join.
    // Adding period before the second remainder keeps negative input in range.
    auto lattice = [](int x, int y, int period) {
      return static_cast<float>(hash2(((x % period) + period) % period, ((y % period) + period) % period) & 1023u) / 1023.0f;
    };
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        float v = 0, amp = 0.5f;
        // The cells double and the weights halve: 4, 8, 16 and 32 cells with 0.5, 0.25, 0.125 and
        // 0.0625. Each count divides 128, so every octave tiles at the texture's edge.
        for (int cells = 4; cells <= 32; cells *= 2, amp *= 0.5f) {
          float fx = static_cast<float>(x) * static_cast<float>(cells) / kSize;
          float fy = static_cast<float>(y) * static_cast<float>(cells) / kSize;
          int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
          float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
          // Eases the position within a cell so that its slope is 0 at both ends; plain linear
          // blending would show the lattice as creases.
          tx = tx * tx * (3 - 2 * tx);
          ty = ty * ty * (3 - 2 * ty);
          float a = lattice(ix, iy, cells) + (lattice(ix + 1, iy, cells) - lattice(ix, iy, cells)) * tx;
          float b = lattice(ix, iy + 1, cells) + (lattice(ix + 1, iy + 1, cells) - lattice(ix, iy + 1, cells)) * tx;
          v += (a + (b - a) * ty) * amp;
        }
        // 0.9375 is the sum of the four weights, so the noise is brought back to the full range
        // from 0 to 1. Changing the octaves means changing this too.
        auto g = static_cast<uint32_t>(std::clamp(v / 0.9375f, 0.0f, 1.0f) * 255.0f);
        px[static_cast<size_t>(y * kSize + x)] = g | g << 8 | g << 16 | 0xff000000u;
      }
    return makeTexture(kSize, kSize, px.data());
  }

  // An open cone along +z from its apex to radius 1 at z = 1, normals outward.
  GpuMesh makeCone() {
    constexpr int kSides = 16;
    MeshData d;
    // Runs one step past the last side, so the first and last pairs share a position and the
    // texture coordinate stays simple. The apex is repeated for each pair because each needs its
    // own normal.
    for (int i = 0; i <= kSides; ++i) {
      float a = static_cast<float>(i) / kSides * 6.2831853f;
      float c = std::cos(a), sn = std::sin(a);
      // At right angles to the cone's side, which runs along (c, sn, 1): the dot product is c * c
      // + sn * sn - 1 = 0.
      Vec3 n = Vec3{c, sn, -1}.normalized();
      d.vertices.push_back({0, 0, 0, n.x, n.y, n.z, 0, 0, 0xffffffffu});
      d.vertices.push_back({c, sn, 1, n.x, n.y, n.z, 0, 1, 0xffffffffu});
    }
    for (unsigned i = 0; i < kSides; ++i) {
      unsigned b = i * 2;
      for (unsigned v : {b, b + 1, b + 3, b, b + 3, b + 2}) d.indices.push_back(v);
    }
    // Large enough for the rim, which lies at the square root of 2, about 1.41, from the apex.
    d.radius = 1.5f;
    return upload(d, false);
  }

  // The sun's depth map, compared when sampled (filtered comparisons soften its edge).
  bool makeShadowTarget() {
    // Returns false when the driver rejects the depth-only framebuffer. init then clears shadowFbo
    // and carries on, as shadows are not essential.
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With this mode a lookup returns the result of comparing depths instead of the depth, which
    // sampler2DShadow requires. Together with linear filtering it blends neighbouring comparisons.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    // There is no colour attachment, so GL must be told not to write or read one.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) logError("shadow map target incomplete; shadows drawn as blobs");
    return ok;
  }

};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defined here and not in the header because unique_ptr can only destroy Impl where its full type
// is known.
Renderer::~Renderer() = default;

// Makes everything that does not depend on a scene and returns false as soon as a needed program
// fails. Call it once with a current context; gles has to match that context, since it chooses the
// GLSL version. A missing shadow target is not a failure.
bool Renderer::init(bool gles) {
  Impl& I = *impl_;
  std::string prefix = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
                            : "#version 330 core\n";
  I.prefix = prefix;
  // Builds the simplest vertex-lit and pixel-lit programs at once, so that a driver that cannot
  // compile the shared shader code shows up here. The other variants wait for their first use.
  for (bool vertex : {false, true}) {
    LitKey k;
    k.vertexLighting = vertex;
    if (!I.litProgram(k)) return false;
  }
  for (SkyProgram* sp : {&I.sky, &I.skyTextured, &I.skyGrid}) {
    std::string pre = prefix + (sp == &I.skyGrid ? "#define SKY_GRID 1\n" : "") +
                      (sp == &I.skyTextured ? "#define SKY_TEXTURED 1\n" : "") + kSkyGradient;
    sp->p = link(pre, kSkyVs, kSkyFs);
    if (!sp->p.id) return false;
    const Program& p = sp->p;
    sp->camRot = p.loc("u_camRot");
    sp->tanHalf = p.loc("u_tanHalf");
    sp->color = p.loc("u_color");
    sp->tex = p.loc("u_tex");
    sp->offset = p.loc("u_offset");
    sp->clouds = p.loc("u_clouds");
    sp->cloud = p.loc("u_cloud");
    sp->sunTo = p.loc("u_sunTo");
    sp->sunTint = p.loc("u_sunTint");
    sp->groundDip = p.loc("u_groundDip");
    // The units drawSky binds to: 0 for a sky picture, 1 for the clouds.
    glUseProgram(p.id);
    glUniform1i(sp->tex, 0);
    glUniform1i(sp->clouds, 1);
  }
  for (FallProgram* fp : {&I.rain, &I.snow}) {
    fp->p = link(prefix + (fp == &I.snow ? "#define SNOW 1\n" : ""), kFallVs, kFallFs);
    if (!fp->p.id) return false;
    const Program& p = fp->p;
    fp->viewProj = p.loc("u_viewProj");
    fp->eye = p.loc("u_eye");
    fp->camRight = p.loc("u_camRight");
    fp->camUp = p.loc("u_camUp");
    fp->fall = p.loc("u_fall");
    fp->color = p.loc("u_color");
  }
  I.pool = link(prefix, kPoolVs, kPoolFs);
  I.beam = link(prefix, kBeamVs, kBeamFs);
  I.depth = link(prefix, kDepthVs, kDepthFs);
  if (!I.pool.id || !I.beam.id || !I.depth.id) return false;
  I.poolViewProj = I.pool.loc("u_viewProj");
  I.poolLightPos = I.pool.loc("u_lightPos");
  I.poolLightDir = I.pool.loc("u_lightDir");
  I.poolUp = I.pool.loc("u_up");
  I.poolGain = I.pool.loc("u_gain");
  I.poolCone = I.pool.loc("u_cone");
  I.beamViewProj = I.beam.loc("u_viewProj");
  I.beamModel = I.beam.loc("u_model");
  I.beamNormalMat = I.beam.loc("u_normalMat");
  I.beamEye = I.beam.loc("u_eye");
  I.beamColor = I.beam.loc("u_color");
  I.depthViewProj = I.depth.loc("u_viewProj");
  I.depthModel = I.depth.loc("u_model");
  // The pool quad's corners change every frame: one small stream buffer.
  glGenVertexArrays(1, &I.poolVao);
  glBindVertexArray(I.poolVao);
  glGenBuffers(1, &I.poolVbo);
  glBindBuffer(GL_ARRAY_BUFFER, I.poolVbo);
  // Room for six corners of three floats, not yet filled. drawPools overwrites it for each quad
  // and must not write more.
  glBufferData(GL_ARRAY_BUFFER, 6 * 3 * sizeof(float), nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glBindVertexArray(0);
  I.cone = I.makeCone();
  if (!I.makeShadowTarget()) {
    // A shadowFbo of 0 tells draw to do without the map from here on.
    glDeleteFramebuffers(1, &I.shadowFbo);
    I.shadowFbo = 0;
  }
  I.blob = link(prefix, kBlobVs, kBlobFs);
  if (!I.blob.id) return false;
  I.blobViewProj = I.blob.loc("u_viewProj");
  I.blobModel = I.blob.loc("u_model");
  I.blobSoft = I.blob.loc("u_soft");
  glGenVertexArrays(1, &I.emptyVao);
  I.widgetSolid = link(prefix, kWidgetVs, kWidgetFs);
  I.widgetFlat = link(prefix + "#define FLAT 1\n", kWidgetVs, kWidgetFs);
  I.widgetTextured = link(prefix + "#define TEXTURED 1\n", kWidgetVs, kWidgetFs);
  if (!I.widgetSolid.id || !I.widgetFlat.id || !I.widgetTextured.id) return false;
  I.widgetSolidFrame = I.widgetSolid.loc("u_frame");
  I.widgetFlatFrame = I.widgetFlat.loc("u_frame");
  I.widgetTexturedFrame = I.widgetTextured.loc("u_frame");
  glUseProgram(I.widgetTextured.id);
  glUniform1i(I.widgetTextured.loc("u_tex"), 0);
  glGenVertexArrays(1, &I.widgetVao);
  glGenBuffers(1, &I.widgetVbo);
  glGenBuffers(1, &I.widgetIbo);
  glBindVertexArray(I.widgetVao);
  glBindBuffer(GL_ARRAY_BUFFER, I.widgetVbo);
  // Recorded in the widget vertex array, unlike the array buffer's binding, which drawWidgets has
  // to repeat before it uploads.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, I.widgetIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  uint32_t w = 0xffffffffu;
  I.white = I.makeTexture(1, 1, &w);
  // Nearest and without mipmaps: the cheapest texture to sample, for solid widget fills.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Names only, never sampled: they mark the flat fills in the widgets' lists.
  I.flatFill = I.makeTexture(1, 1, &w);
  I.opaqueFill = I.makeTexture(1, 1, &w);
  Mesh discMesh;
  discMesh.primitive = "plane";
  // Two units wide, so it reaches from -1 to 1 and a blob's radius can be used directly as its
  // scale.
  discMesh.size = {2, 0, 2};
  I.disc = I.upload(buildMesh(discMesh, ""), false);
  I.clouds = I.makeClouds();
  I.meshes.reserve(256);
  I.textures.reserve(256);
  return true;
}

unsigned Renderer::textureOf(const Texture* t) { return impl_->textureOf(t); }
// Gives the widget code a texture name for a plain fill. drawWidgets recognises it and picks the
// program and blending from it. Opaque is for fills that hide what lies beneath, as it turns
// blending off.
unsigned Renderer::solidTexture(Fill f) const {
  return f == Fill::Round ? impl_->white : f == Fill::Flat ? impl_->flatFill : impl_->opaqueFill;
}

// Frees what was loaded for the scene's meshes and textures and needs the context to be current.
// The three mesh tables go together because entries in meshes point into the other two, and the
// lists are released as their items point to meshes. Programs and the fixed buffers stay, and
// later requests fill the tables again.
void Renderer::release() {
  Impl& I = *impl_;
  for (auto* table : {&I.meshes, &I.farMeshes, &I.outsideMeshes}) {
    for (auto& [m, g] : *table) {
      glDeleteBuffers(1, &g.vbo);
      glDeleteBuffers(1, &g.ibo);
      glDeleteVertexArrays(1, &g.vao);
    }
    table->clear();
  }
  for (auto& [t, id] : I.textures) glDeleteTextures(1, &id);
  I.textures.clear();
  for (auto& [t, id] : I.pictures) glDeleteTextures(1, &id);
  I.pictures.clear();
  I.lists.release();
}

void Renderer::draw(int width, int height) {
  Impl& I = *impl_;
  Engine& e = engine();
  stats_ = {};
  // A changed activation count means another scene is running. The warm-up comes before the target
  // is cleared, as it leaves a pixel behind.
  if (e.director.activations() != I.warmedActivation) {
    I.warmedActivation = e.director.activations();
    I.warm(e, drawLevel());
  }
  const QualityLevel& q = QualitySettings::level(drawLevel());
  Camera* cam = Camera::drawing();
  const RenderEnvironment& env = e.environment;
  // Moves on to the oldest slot and reads its results before the queries are used again, since
  // beginning a query discards its previous result.
  if (I.counting) {
    I.shadeSlot = (I.shadeSlot + 1) % Impl::kShadeSlots;
    I.collectShade(I.shadeSlot);
    I.shadeFrame[I.shadeSlot] = true;
  }

  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  // Set before the view is used, so each active camera matches the window's present shape. The
  // aspect follows the window, not the reduced target, since the picture is stretched back to the
  // window.
  for (Camera* c : Camera::active()) c->aspect = aspect;

  // A multisampled framebuffer cannot be scaled while it is copied, so samples are given up once
  // the picture is drawn at reduced resolution.
  int msaa = resolutionScale_ < 0.999f ? 0 : q.msaa;
  float scale = q.resolutionScale * resolutionScale_;
  bool offscreen = scale < 0.999f || msaa > 0;
  int rw = width, rh = height;
  const bool covered = height > 0 && cover_.top + cover_.bottom > 0;
  if (offscreen) {
    // With multisampling the target keeps the window's size and the quality level's scale is not
    // applied. Otherwise a width of 1280 at a scale of 0.75 gives 960; the floor of 1 keeps a tiny
    // window from asking for an empty target.
    float sc = msaa > 0 ? 1.0f : scale;
    rw = std::max(1, static_cast<int>(static_cast<float>(width) * sc));
    rh = std::max(1, static_cast<int>(static_cast<float>(height) * sc));
  }
  // Binds and clears the place the 3D is drawn to. It runs after the shadow map, which leaves its
  // own framebuffer and viewport bound. The clear comes before the scissor, so it reaches the
  // whole target.
  auto bindTarget = [&] {
    if (offscreen) {
      I.ensureTarget(rw, rh, msaa);
      glBindFramebuffer(GL_FRAMEBUFFER, I.fbo);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, rw, rh);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    Color clear = env.fog ? env.fogColor : Color{0.35f, 0.5f, 0.7f, 1};
    glClearColor(clear.r, clear.g, clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Nothing of the 3D is drawn under the cover.
    if (covered) {
      glEnable(GL_SCISSOR_TEST);
      // The cover is given in window pixels and scaled to the target's: 100 at the bottom of a
      // 1000 pixel window is 50 in a target 500 high. GL counts y from the bottom.
      int y0 = cover_.bottom * rh / height, y1 = rh - cover_.top * rh / height;
      glScissor(0, y0, rw, std::max(0, y1 - y0));
    }
  };

  // Without a camera the frame is still cleared, so the window does not keep an old picture.
  if (!cam) bindTarget();
  if (cam) {
    Vec3 eye = cam->object().position();
    Quat rot = cam->object().rotation();
    float farClip = std::min(cam->farClipPlane, q.drawDistance);
    // A near plane at 0 would break the projection's depth, so it is kept at 0.01 or more.
    float nearClip = std::max(cam->nearClip, 0.01f);
    Mat4 viewProj = projection(cam->fieldOfView, aspect, nearClip, farClip) * viewMatrix(eye, rot);
    const double buildStart = threadCpuSeconds();
    const bool shadowMap = mapsShadows(q) && I.shadowFbo;
    DrawLists& dl = I.lists;
    // Sorts the visible objects into opaque, see-through and added items, and collects shadow
    // casters, blobs, lights, spots and weather for the passes below. Passing Impl lets it fetch
    // meshes, which are uploaded here if they are new. From here on the lists are only read.
    buildDrawLists(dl, e, *cam, q, {eye, rot, aspect, nearClip, farClip, rh, shadowMap}, I);
    stats_.drawn = dl.drawn;
    stats_.culled = dl.culled;
    const Vec3 sunDir = dl.sunDir, camFwd = dl.camFwd, shadowCenter = dl.shadowCenter;
    const Color sun = dl.sun;
    const float sunIntensity = dl.sunIntensity, daylight = dl.daylight, darkness = dl.darkness;
    // The shader's light arrays hold four entries, so any lights after the fourth are left out.
    int nLights = std::min<int>(4, static_cast<int>(dl.lights.size()));
    float lpos[12] = {}, lcol[12] = {}, lrange[4] = {};
    for (int i = 0; i < nLights; ++i) {
      const PointLight& l = dl.lights[static_cast<size_t>(i)];
      float* pp = lpos + i * 3;
      float* cc = lcol + i * 3;
      pp[0] = l.pos.x; pp[1] = l.pos.y; pp[2] = l.pos.z;
      cc[0] = l.color.x; cc[1] = l.color.y; cc[2] = l.color.z;
      lrange[i] = l.range;
    }
    stats_.buildSeconds = threadCpuSeconds() - buildStart;

    Mat4 shadowMat;
    // Needs the casters from the lists, and has to come before bindTarget because it switches
    // framebuffers.
    if (shadowMap) shadowMat = I.drawShadowMap(sunDir, shadowCenter);
    bindTarget();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const float sunK = sunIntensity * daylight;
    // Lamps and lit windows come on as the sky darkens.
    const float glow = darkness;
    const Vec3 ambient{env.ambient.r * daylight, env.ambient.g * daylight, env.ambient.b * daylight};
    const Color skyColor = env.skybox ? env.skybox->color : Color{0.5f, 0.55f, 0.6f, 1};
    const int fogMode = env.fog ? static_cast<int>(env.fogMode) : 0;
    const long frameId = ++I.frameId;
    // Binds a lit program, giving it this frame's shared uniforms on its first use.
    int boundKey = -1;
    // Goes with boundKey, which names the lit program last bound. A pass that binds another
    // program must set boundKey to -1, or useLit would take its own program to be still in use and
    // the uniforms would go to the wrong one.
    LitProgram* bound = nullptr;
    auto useLit = [&](const LitKey& k) -> LitProgram* {
      // Also covers a variant that failed: bound is then null and is returned again without
      // another attempt.
      if (k.index() == boundKey) return bound;
      bound = I.litProgram(k);
      boundKey = k.index();
      if (!bound) return nullptr;
      glUseProgram(bound->p.id);
      // Uniforms stay with their program, so these are sent once a frame for each variant in use,
      // however often the draws switch between variants.
      if (bound->frame != frameId) {
        bound->frame = frameId;
        const LitLocs& L = bound->L;
        glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(L.camPos, eye.x, eye.y, eye.z);
        glUniform3f(L.camFwd, camFwd.x, camFwd.y, camFwd.z);
        glUniform3f(L.sunDir, sunDir.x, sunDir.y, sunDir.z);
        glUniform3f(L.sunColor, sun.r * sunK, sun.g * sunK, sun.b * sunK);
        glUniform3f(L.ambient, ambient.x, ambient.y, ambient.z);
        glUniform1i(L.lightCount, bound->lightCount = nLights);
        // All four entries are sent; unused ones are 0, and the shader stops at the light count
        // before it would divide by their range.
        glUniform3fv(L.lightPos, 4, lpos);
        glUniform3fv(L.lightColor, 4, lcol);
        glUniform1fv(L.lightRange, 4, lrange);
        glUniform4f(L.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b, 1);
        glUniform3f(L.fogParams, env.fogStartDistance, env.fogEndDistance, env.fogDensity);
        glUniform1f(L.time, static_cast<float>(e.clock.time()));
        glUniform1f(L.glow, glow);
        glUniform1f(L.snow, I.lists.snowFall.on ? 1.0f : 0.0f);
        glUniform3f(L.skyColor, skyColor.r * 0.85f, skyColor.g * 0.85f, skyColor.b * 0.85f);
        if (shadowMap) glUniformMatrix4fv(L.shadowMat, 1, GL_FALSE, shadowMat.m);
      }
      return bound;
    };
    if (shadowMap) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, I.shadowTex);
    }
    glActiveTexture(GL_TEXTURE0);

    static const Material fallback;
    auto drawItems = [&](const DrawList& items) {
      // Starts from nothing known, because the passes between two lists bind textures, meshes and
      // culling of their own.
      GLuint boundTex = ~0u;
      const GpuMesh* boundMesh = nullptr;
      int cullState = -1;
      for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& d = items[i];
        const Material& m = d.material ? *d.material : fallback;
        DrawLook look = lookOf(m, q, fogMode);
        const GLuint picture = d.part ? d.part->picture : 0;
        look.key.textured |= picture != 0;
        const Texture* texture = look.texture;
        // Light laid onto surfaces follows the darkness, so it is gone by day. Blending adds the
        // colour as it is, so scaling the colour is what dims it.
        const float k = addedLight(&m) ? glow : 1.0f;
        const Color c{look.color.r * k, look.color.g * k, look.color.b * k, look.color.a};
        const LitKey& key = look.key;
        LitProgram* lp = useLit(key);
        if (!lp) continue;
        const LitLocs& L = lp->L;
        // Ground lit per vertex takes no point lights while other materials in the same program
        // do, so the count may change from draw to draw. It is sent only when it differs from what
        // the program holds.
        if (const int lights = look.pointLights ? nLights : 0; lights != lp->lightCount)
          glUniform1i(L.lightCount, lp->lightCount = lights);
        Mat4 model = modelMatrix(d.pose);
        float nm[9];
        normalMatrix(d.pose, nm);
        glUniformMatrix4fv(L.model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(L.normalMat, 1, GL_FALSE, nm);
        // A model's own picture lies on its own coordinates, whatever the material's tiling.
        Vec2 off = picture ? Vec2{} : m.textureOffset("_MainTex");
        Vec2 tiling = picture ? Vec2{1, 1} : m.tiling;
        glUniform4f(L.uvTransform, tiling.x, tiling.y, off.x, off.y);
        glUniform4f(L.color, c.r, c.g, c.b, c.a);
        // 0 stands for an untextured draw. Its program has no texture lookup, so whatever is bound
        // can stay.
        GLuint tex = picture ? picture : texture ? I.textureOf(texture) : 0;
        if (tex && tex != boundTex) glBindTexture(GL_TEXTURE_2D, boundTex = tex);
        int wantCull = d.mesh->cull ? 1 : 0;
        if (wantCull != cullState) {
          if (wantCull) glEnable(GL_CULL_FACE);
          else glDisable(GL_CULL_FACE);
          cullState = wantCull;
        }
        if (d.mesh != boundMesh) glBindVertexArray((boundMesh = d.mesh)->vao);
        // An item may cover several separate ranges of its mesh's indices. GL wants the start in
        // bytes: index 300 is at byte 1200 with four-byte indices.
        for (int run = 0; run < d.runs; ++run) {
          const auto first = static_cast<uintptr_t>(d.first[run]) * sizeof(unsigned);
          glDrawElements(GL_TRIANGLES, d.count[run], GL_UNSIGNED_INT, reinterpret_cast<const void*>(first));
          stats_.triangles += d.count[run] / 3;
        }
      }
    };
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    I.beginShade(ShadingCounts::Opaque);
    drawItems(I.lists.opaque);
    I.endShade();
    // Sky after the opaque pass: only the pixels nothing covers are shaded.
    if (const Material* skyMat = env.skybox) {
      // A view ray this far down meets the ground (height 0) within the far
      // clip; a margin for lower ground such as a river's.
      const float groundDip = std::clamp(-0.02f - 1.2f * eye.y / farClip, -0.25f, -0.02f);
      I.beginShade(ShadingCounts::Sky);
      // The sun's light goes in already scaled by intensity and daylight, as the lit programs
      // receive it, so that the disc and the surfaces dim together.
      I.drawSky(*skyMat, q, rot, cam->fieldOfView, aspect, sunDir, Vec3{sun.r * sunK, sun.g * sunK, sun.b * sunK},
                static_cast<float>(e.clock.time()), groundDip);
      I.endShade();
      boundKey = -1;  // the next draw binds its lit program again
    }

    I.beginShade(ShadingCounts::Rest);
    glEnable(GL_BLEND);
    // Pools of light multiply into what the ground already shows.
    if (!I.lists.pools.empty()) {
      // The light on level ground: the ambient part plus the sun scaled by the sine of its height,
      // which is -sunDir.y. A sun below the horizon counts as 0.
      Vec3 groundLight = ambient + Vec3{sun.r, sun.g, sun.b} * (sunK * std::max(-sunDir.y, 0.0f));
      I.drawPools(viewProj, groundLight, darkness);
      boundKey = -1;
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!I.lists.blobs.empty()) {
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1, -1);
      glUseProgram(I.blob.id);
      glUniformMatrix4fv(I.blobViewProj, 1, GL_FALSE, viewProj.m);
      glUniform1f(I.blobSoft, q.shadowDetail >= 2 ? 1.0f : 0.0f);
      glBindVertexArray(I.disc.vao);
      for (const Blob& b : I.lists.blobs) {
        // Lifts the disc slightly above the ground, in addition to the depth offset, and scales it
        // to the blob's radius.
        Pose p{{b.at.x, b.at.y + 0.03f, b.at.z}, Quat{}, {b.radius, 1, b.radius}};
        Mat4 model = modelMatrix(p);
        glUniformMatrix4fv(I.blobModel, 1, GL_FALSE, model.m);
        glDrawElements(GL_TRIANGLES, I.disc.count, GL_UNSIGNED_INT, nullptr);
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
      boundKey = -1;
    }
    // See-through items are still hidden by opaque ones but store no depth, so they do not cut
    // holes into one another.
    glDepthMask(GL_FALSE);
    drawItems(I.lists.transparent);
    if (!I.lists.added.empty()) {
      glBlendFunc(GL_ONE, GL_ONE);
      drawItems(I.lists.added);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // What falls and shines in the air, over everything the eye sees through.
    const Vec3 airLight = ambient + Vec3{sun.r, sun.g, sun.b} * (sunK * 0.6f);
    I.drawFalls(viewProj, eye, rot, airLight, static_cast<float>(e.clock.time()));
    I.drawBeams(viewProj, eye, darkness);
    I.endShade();
    // Puts back the state the next frame's clear and the widgets count on. Depth writes matter
    // most, since a clear leaves the depth buffer untouched without them.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
  }

  if (offscreen) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor applies to the copy as well, so it is changed from the target's pixels to the
    // window's.
    if (covered) glScissor(0, cover_.bottom, width, std::max(0, height - cover_.top - cover_.bottom));
    // Resolves the samples or stretches the smaller picture to the window. At equal width texels
    // match one to one and nearest is exact; otherwise linear smooths the enlargement.
    glBlitFramebuffer(0, 0, rw, rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, rw == width ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  if (covered) {
    // Fills the covered strips in the window itself, at full resolution. The scissor limits each
    // clear to its strip, and the top one starts at height - cover_.top because y counts upward.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(cover_.r, cover_.g, cover_.b, 1);
    if (cover_.bottom > 0) {
      glScissor(0, 0, width, cover_.bottom);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (cover_.top > 0) {
      glScissor(0, height - cover_.top, width, cover_.top);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glViewport(0, 0, width, height);
}

// Draws ImGui's lists over the finished frame, into whatever framebuffer is bound; draw leaves the
// window bound. Consecutive commands that need the same program, texture and blending share them
// without new calls.
void Renderer::drawWidgets(const ImDrawData& dd) {
  Impl& I = *impl_;
  const float fw = dd.DisplaySize.x * dd.FramebufferScale.x, fh = dd.DisplaySize.y * dd.FramebufferScale.y;
  if (fw <= 0 || fh <= 0 || dd.CmdListsCount == 0) return;
  glViewport(0, 0, static_cast<GLsizei>(fw), static_cast<GLsizei>(fh));
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colour blends by alpha as usual, while the target's own alpha accumulates with a factor of
  // one, so half-transparent widgets do not make the window's alpha drop.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glActiveTexture(GL_TEXTURE0);
  const ImVec2 o = dd.DisplayPos, sz = dd.DisplaySize, fs = dd.FramebufferScale;
  // Pixels (origin top left) to clip space.
  const float frame[4] = {2.0f / sz.x, -2.0f / sz.y, -1.0f - o.x * 2.0f / sz.x, 1.0f + o.y * 2.0f / sz.y};
  // Gives the three programs the same frame, so switching between them later needs no uniform. In
  // a display of 800 by 600 at the origin, pixel (400, 300) lands on clip (0, 0) and pixel (0, 0)
  // on (-1, 1).
  for (auto [program, frameAt] : {std::pair{I.widgetSolid.id, I.widgetSolidFrame}, {I.widgetFlat.id, I.widgetFlatFrame},
                                  {I.widgetTextured.id, I.widgetTexturedFrame}}) {
    glUseProgram(program);
    glUniform4fv(frameAt, 1, frame);
  }
  I.beginShade(ShadingCounts::Widgets);
  glBindVertexArray(I.widgetVao);
  glBindBuffer(GL_ARRAY_BUFFER, I.widgetVbo);  // not the vertex array's own state
  auto name = [](ImTextureID id) { return static_cast<GLuint>(reinterpret_cast<intptr_t>(id)); };
  // These match the state left by the setup: the loop above ended with the textured program in
  // use, and blending is on. Wrong starting values would skip a switch that is needed.
  GLuint program = I.widgetTextured.id, tex = 0;
  bool blend = true;
  for (int l = 0; l < dd.CmdListsCount; ++l) {
    const ImDrawList* list = dd.CmdLists[l];
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& c : list->CmdBuffer) {
      // A callback takes the place of a draw. The request to reset the render state is a marker,
      // not a real function, so it must not be called.
      if (c.UserCallback) {
        if (c.UserCallback != ImDrawCallback_ResetRenderState) c.UserCallback(list, &c);
        continue;
      }
      const float x0 = (c.ClipRect.x - o.x) * fs.x, y0 = (c.ClipRect.y - o.y) * fs.y;
      const float x1 = (c.ClipRect.z - o.x) * fs.x, y1 = (c.ClipRect.w - o.y) * fs.y;
      if (x1 <= x0 || y1 <= y0 || c.ElemCount == 0) continue;
      // Turns the rectangle over, since ImGui measures from the top and GL from the bottom: in a
      // framebuffer 600 high, a lower edge at 150 becomes y = 450.
      glScissor(static_cast<GLint>(x0), static_cast<GLint>(fh - y1), static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
      const GLuint id = name(c.GetTexID());
      // Plain fills are told by their texture's name alone, so those textures are never bound here
      // and tex still names the last texture that was sampled.
      const bool flat = id == I.flatFill || id == I.opaqueFill, sampled = !flat && id != I.white;
      const GLuint want = flat ? I.widgetFlat.id : sampled ? I.widgetTextured.id : I.widgetSolid.id;
      if (want != program) glUseProgram(program = want);
      if (sampled && id != tex) glBindTexture(GL_TEXTURE_2D, tex = id);
      // The left side is whether this command wants blending; it is switched only when that
      // differs from the present state.
      if ((id != I.opaqueFill) != blend) {
        blend = !blend;
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      }
      const GLenum type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
      const void* first = reinterpret_cast<const void*>(static_cast<intptr_t>(c.IdxOffset * sizeof(ImDrawIdx)));
      const auto count = static_cast<GLsizei>(c.ElemCount);
#ifndef __EMSCRIPTEN__
      // Long lists are split by vertex offset where the context has it (desktop GL).
      if (c.VtxOffset) glDrawElementsBaseVertex(GL_TRIANGLES, count, type, first, static_cast<GLint>(c.VtxOffset));
      else
#endif
        glDrawElements(GL_TRIANGLES, count, type, first);
    }
  }
  I.endShade();
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // Sets colour and alpha factors together, which undoes the separate alpha rule above for the
  // next frame's passes.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Turns the counting on and says whether it is on. Calling it again is harmless. On false nothing
// has changed, and the begin and end calls around the passes do nothing.
bool Renderer::countShading() {
  Impl& I = *impl_;
#ifdef __EMSCRIPTEN__
  return false;  // WebGL has no pipeline statistics
#else
  if (I.counting) return true;
  if (!epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query")) return false;
  // The two-dimensional array lies in one piece in memory, so a single call fills the names for
  // all slots and passes.
  glGenQueries(Impl::kShadeSlots * ShadingCounts::kPasses, &I.shadeQ[0][0]);
  I.counting = true;
  return true;
#endif
}

// Reads the slots still outstanding, so the latest frames are included even if this has to wait
// for the GPU. Call it when no pass is open, as a running query cannot be read. The totals keep
// growing; dividing by frames gives the mean.
const ShadingCounts& Renderer::shading() {
  Impl& I = *impl_;
  for (int slot = 0; slot < Impl::kShadeSlots; ++slot) I.collectShade(slot);
  return I.shading;
}

// A level of 0 or more set on this renderer takes precedence; a negative one follows the engine's
// current quality setting.
int Renderer::drawLevel() const { return drawLevel_ >= 0 ? drawLevel_ : engine().quality.current(); }

}  // namespace bw::gl
