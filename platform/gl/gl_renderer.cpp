#include "platform/gl/gl_renderer.h"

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
#include "platform/gl/gl_mesh.h"

namespace bw::gl {

namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Column-major 4x4.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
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

// World pose composed as the engine composes it (no shear).
struct Pose {
  Vec3 p{};
  Quat q{};
  Vec3 s{1, 1, 1};
  Pose then(const Vec3& lp, const Quat& lq, const Vec3& ls) const {
    return {p + q * scale(s, lp), q * lq, scale(s, ls)};
  }
};

void rotationColumns(const Quat& q, Vec3& x, Vec3& y, Vec3& z) {
  x = q * Vec3{1, 0, 0};
  y = q * Vec3{0, 1, 0};
  z = q * Vec3{0, 0, 1};
}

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
  auto inv = [](float s) { return std::fabs(s) > 1e-8f ? 1.0f / s : 0.0f; };
  x = x * inv(w.s.x);
  y = y * inv(w.s.y);
  z = z * inv(w.s.z);
  float v[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  std::copy(v, v + 9, out);
}

// Camera space: x right, y up, z forward (left-handed), straight into clip space.
Mat4 viewMatrix(const Vec3& eye, const Quat& rot) {
  Quat inv = rot.inverse();
  Vec3 x = inv * Vec3{1, 0, 0}, y = inv * Vec3{0, 1, 0}, z = inv * Vec3{0, 0, 1};
  Vec3 t = inv * (-eye);
  Mat4 r;
  float v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
  std::copy(v, v + 16, r.m);
  return r;
}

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
vec3 lighting(vec3 n, vec3 world) {
  vec3 light = u_ambient + u_sunColor * max(dot(n, -u_sunDir), 0.0);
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
// TEXTURED, WATER, UNLIT, FOG_MODE): a software rasteriser runs both sides of
// every branch, so each program holds only its own steps.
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
out vec2 v_uv;
#ifdef VERTEX_LIGHTING
// The vertex's colour (the material's where it tints) times its light.
out vec3 v_light;
// Depth along the view and world x: both vary linearly over a triangle, so
// fog and the water's sway stay right on large quads, and cost one varying.
out vec2 v_depthX;
#else
out vec3 v_world;
out vec3 v_normal;
out vec3 v_tint;
out vec3 v_glow;
#endif
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  vec3 tint = a_color.rgb * mix(vec3(1.0), u_color.rgb, a_color.a);
#ifdef VERTEX_LIGHTING
#ifdef UNLIT
  v_light = tint;
#else
  v_light = tint * lighting(normalize(u_normalMat * a_normal), w.xyz);
#endif
  v_light += a_glow.rgb * u_glow;
  v_depthX = vec2(dot(w.xyz - u_camPos, u_camFwd), w.x);
#else
  v_world = w.xyz;
  v_normal = u_normalMat * a_normal;
  v_tint = tint;
  v_glow = a_glow.rgb * u_glow;
#endif
  v_uv = a_uv * u_uvTransform.xy + u_uvTransform.zw;
  gl_Position = u_viewProj * w;
}
)";

const char* kLitFs = R"(
in vec2 v_uv;
#ifdef VERTEX_LIGHTING
in vec3 v_light;
in vec2 v_depthX;
#define WORLD_X v_depthX.y
#define FOG_DISTANCE v_depthX.x
#else
in vec3 v_world;
in vec3 v_normal;
in vec3 v_tint;
in vec3 v_glow;
#define WORLD_X v_world.x
#define FOG_DISTANCE length(u_camPos - v_world)
#endif
out vec4 fragColor;
uniform sampler2D u_tex;
uniform vec4 u_color;
uniform float u_time;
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
  vec3 col = base * lighting(n, v_world);
#ifdef WATER
  vec3 viewDir = normalize(u_camPos - v_world);
  col += pow(max(dot(reflect(u_sunDir, n), viewDir), 0.0), 32.0) * 0.6 * u_sunColor;
#endif
#endif
#ifndef VERTEX_LIGHTING
  col += v_glow;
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
vec3 skyDirection(vec2 ndc) { return normalize(u_camRot * vec3(ndc * u_tanHalf, 1.0)); }
vec3 skyGradient(vec3 dir) {
  vec3 zenith = u_color.rgb;
  float day = clamp(dot(u_color.rgb, vec3(0.2126, 0.7152, 0.0722)) / 0.55, 0.1, 1.0);
  vec3 horizon = mix(u_color.rgb, vec3(1.0), 0.45 * day);
  return dir.y >= 0.0 ? mix(horizon, zenith, sqrt(dir.y)) : mix(horizon, zenith * 0.55, clamp(-dir.y * 3.0, 0.0, 1.0));
}
)";

constexpr GLsizei kSkyGridVertices = 8 * 16 * 6;  // kCols * kRows * 6 in the shader

// SKY_GRID: the gradient computed at the corners of a screen grid and
// blended between them, for the levels that light per vertex.
const char* kSkyVs = R"(
#ifdef SKY_GRID
const int kCols = 8;
const int kRows = 16;
const ivec2 kCorner[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
out vec3 v_col;
void main() {
  int cell = gl_VertexID / 6;
  ivec2 c = ivec2(cell % kCols, cell / kCols) + kCorner[gl_VertexID % 6];
  vec2 p = vec2(float(c.x) / float(kCols), float(c.y) / float(kRows)) * 2.0 - 1.0;
  v_col = skyGradient(skyDirection(p));
  gl_Position = vec4(p, 0.9999, 1.0);
}
#else
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 0.9999, 1.0);
}
#endif
)";

const char* kSkyFs = R"(
out vec4 fragColor;
#ifdef SKY_GRID
in vec3 v_col;
void main() { fragColor = vec4(v_col, 1.0); }
#else
in vec2 v_ndc;
uniform sampler2D u_tex;
uniform vec2 u_offset;
void main() {
  vec3 dir = skyDirection(v_ndc);
  vec3 col = skyGradient(dir);
#ifdef SKY_TEXTURED
  vec2 uv = vec2(atan(dir.x, dir.z) / 6.2831853 + 0.5, asin(clamp(dir.y, -1.0, 1.0)) / 3.1415927 + 0.5);
  col = u_color.rgb * texture(u_tex, uv + u_offset).rgb;
#endif
  fragColor = vec4(col, 1.0);
}
#endif
)";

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

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  float radius = 0;
  bool cull = true;
};

struct Program {
  GLuint id = 0;
  GLint loc(const char* n) const { return glGetUniformLocation(id, n); }
};

struct LitLocs {
  GLint viewProj, model, normalMat, uvTransform, color, time, camPos, camFwd, sunDir, sunColor, ambient, lightCount,
      lightPos, lightColor, lightRange, fogColor, fogParams, tex, glow;
};

// What a draw needs of the lit program.
struct LitKey {
  bool vertexLighting = false, textured = false, water = false, unlit = false;
  int fogMode = 0;  // 0 off, 1 linear, 2 exponential, 3 exponential squared
  int index() const {
    return (vertexLighting ? 1 : 0) | (textured ? 2 : 0) | (water ? 4 : 0) | (unlit ? 8 : 0) | (std::clamp(fogMode, 0, 3) << 4);
  }
};
constexpr int kLitVariants = 64;

// See-through materials draw after the opaque pass, blended, without depth writes.
bool seeThrough(const Material* m) { return m && m->color.a < 0.999f; }

// How a material draws at a quality level: its program, texture and colour.
struct DrawLook {
  LitKey key;
  const Texture* texture;
  Color color;
};

DrawLook lookOf(const Material& m, const QualityLevel& q, int fogMode) {
  DrawLook d{{}, m.texture, m.color};
  // Screen-filling grass, asphalt and water carry only a fine grain: where
  // detail is off they draw untextured in the grain's mean colour.
  const Texture* t = m.texture;
  if (t && !q.detailTextures && t->file.empty() && t->generator == "noise") {
    const Color& a = t->colorA;
    const Color& b = t->colorB;
    d.color = {m.color.r * (a.r + b.r) * 0.5f, m.color.g * (a.g + b.g) * 0.5f, m.color.b * (a.b + b.b) * 0.5f,
               m.color.a * (a.a + b.a) * 0.5f};
    d.texture = nullptr;
  }
  d.key.vertexLighting = !q.pixelLighting;
  d.key.textured = d.texture != nullptr;
  d.key.water = m.shader == "water";
  d.key.unlit = m.shader == "unlit" || m.shader == "sky";
  d.key.fogMode = fogMode;
  return d;
}

// A lit program, its uniform locations, and the frame its frame-wide uniforms were set for.
struct LitProgram {
  Program p;
  LitLocs L{};
  long frame = -1;
  bool failed = false;
};

struct SkyProgram {
  Program p;
  GLint camRot = -1, tanHalf = -1, color = -1, tex = -1, offset = -1;
};

struct DrawItem {
  const GpuMesh* mesh;
  const Material* material;
  Pose pose;
  float depth;
};

struct Blob {
  Vec3 at;
  float radius;
};

struct PointLight {
  Vec3 pos;
  Vec3 color;
  float range;
  float dist;
};

// How a figure moves, handed down to its limbs.
struct Gait {
  bool walking = false, seated = false;
  float phase = 0;  // radians of the stride
};

// Open amount of a door or barrier, eased toward its parameter.
struct MotionState {
  float amount = 0;
  double lastTime = 0;
};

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

Program link(const std::string& prefix, const std::string& vs, const std::string& fs) {
  Program p;
  p.id = glCreateProgram();
  GLuint v = compile(GL_VERTEX_SHADER, prefix + vs), f = compile(GL_FRAGMENT_SHADER, prefix + fs);
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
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

uint32_t pack(const Color& c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

uint32_t hash2(int x, int y) {
  auto h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

}  // namespace

struct Renderer::Impl {
  // Built on first use, by LitKey::index().
  std::array<LitProgram, kLitVariants> lit;
  std::string prefix;
  long frameId = 0;
  // The gradient per pixel, a textured sky, and the gradient grid of the per-vertex levels.
  SkyProgram sky, skyTextured, skyGrid;
  Program blob;
  GLint blobViewProj = -1, blobModel = -1, blobSoft = -1;
  GLuint emptyVao = 0;
  GLuint white = 0;
  GpuMesh disc;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GLuint> textures;
  std::unordered_map<const AnimationController*, MotionState> motions;
  std::vector<DrawItem> opaque, transparent;
  std::vector<Blob> blobs;
  std::vector<PointLight> lights;
  // Pose stack of the hierarchy walk.
  struct Frame {
    SceneObject* obj;
    Pose parent;
    Gait gait;
  };
  std::vector<Frame> stack;
  GLuint fbo = 0, colorRb = 0, depthRb = 0;
  int fboW = 0, fboH = 0, fboSamples = -1;
  long warmedActivation = -1;

  // Null (its error logged once) when the program does not build.
  LitProgram* litProgram(const LitKey& k) {
    LitProgram& lp = lit[static_cast<size_t>(k.index())];
    if (lp.p.id || lp.failed) return lp.p.id ? &lp : nullptr;
    std::string defs = prefix;
    if (k.vertexLighting) defs += "#define VERTEX_LIGHTING 1\n";
    if (k.textured) defs += "#define TEXTURED 1\n";
    if (k.water) defs += "#define WATER 1\n";
    if (k.unlit) defs += "#define UNLIT 1\n";
    defs += "#define FOG_MODE " + std::to_string(std::clamp(k.fogMode, 0, 3)) + "\n";
    lp.p = link(defs + kLighting, kLitVs, kLitFs);
    if (!lp.p.id) {
      lp.failed = true;
      return nullptr;
    }
    const Program& p = lp.p;
    lp.L = {p.loc("u_viewProj"), p.loc("u_model"), p.loc("u_normalMat"), p.loc("u_uvTransform"), p.loc("u_color"),
            p.loc("u_time"), p.loc("u_camPos"), p.loc("u_camFwd"), p.loc("u_sunDir"), p.loc("u_sunColor"),
            p.loc("u_ambient"), p.loc("u_lightCount"), p.loc("u_lightPos"), p.loc("u_lightColor"),
            p.loc("u_lightRange"), p.loc("u_fogColor"), p.loc("u_fogParams"), p.loc("u_tex"), p.loc("u_glow")};
    glUseProgram(p.id);
    glUniform1i(lp.L.tex, 0);
    return &lp;
  }

  GpuMesh upload(const MeshData& d, bool cull) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(Vertex)), d.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(unsigned)), d.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, glow)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(d.indices.size());
    g.radius = d.radius;
    g.cull = cull;
    return g;
  }

  const GpuMesh& meshOf(const Mesh* m) {
    auto it = meshes.find(m);
    if (it != meshes.end()) return it->second;
    const std::string& p = m->primitive;
    bool twoSided = m->file.empty() && (p == "quad" || p == "flag" || p == "plane");
    return meshes.emplace(m, upload(buildMesh(*m, engine().assets.contentDir()), !twoSided)).first->second;
  }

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
        if (g == "checker") c = ((x * 8 / w) + (y * 8 / h)) % 2 ? b : a;
        else if (g == "stripes") c = (y * 8 / h) % 2 ? b : a;
        else if (g == "bricks") {
          int row = y * 8 / h, off = row % 2 ? w / 8 : 0;
          bool mortar = (y * 8) % h < h / 10 + 1 || ((x + off) * 4) % w < w / 20 + 1;
          c = mortar ? b : a;
        } else if (g == "noise" || g == "gradient") {
          float f = g == "noise" ? static_cast<float>(hash2(x, y) & 255u) / 255.0f : static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
          Color m{t.colorA.r + (t.colorB.r - t.colorA.r) * f, t.colorA.g + (t.colorB.g - t.colorA.g) * f,
                  t.colorA.b + (t.colorB.b - t.colorA.b) * f, t.colorA.a + (t.colorB.a - t.colorA.a) * f};
          c = pack(m);
        }
        px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
      }
    return makeTexture(w, h, px.data());
  }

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
    if (!id) id = generate(*t);
    textures.emplace(t, id);
    return id;
  }

  void ensureTarget(int w, int h, int samples) {
    if (fbo && w == fboW && h == fboH && samples == fboSamples) return;
    if (fbo) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &colorRb);
      glDeleteRenderbuffers(1, &depthRb);
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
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
    fboSamples = samples;
  }

  // A limb's swing from the figure it hangs from.
  static void applyLimb(const Limb& l, const Gait& g, Quat& lq) {
    const bool leg = l.kind == "leg";
    if (g.seated) {
      lq = lq * Quat::angleAxis(leg ? -85.0f : -35.0f, {1, 0, 0});
    } else if (g.walking) {
      lq = lq * Quat::angleAxis(l.swing * std::sin(g.phase), {1, 0, 0});
    }
  }

  // Procedural offset of a motion, added to the object's local pose; a
  // figure's walk or sit reaches its limbs through the gait.
  void applyMotion(const AnimationController& a, Vec3& lp, Quat& lq, Gait& gait) {
    if (!a.activeAndEnabled() || a.motion.empty()) return;
    const std::string& m = a.motion;
    bool on = a.parameter.empty() || a.getBool(a.parameter);
    if (m == "door" || m == "barrier") {
      auto [it, fresh] = motions.try_emplace(&a);
      MotionState& s = it->second;
      double now = engine().clock.time();
      if (fresh) s.amount = on ? 1.0f : 0.0f;
      float step = static_cast<float>(now - s.lastTime) * 1.5f * std::max(a.speed, 0.01f);
      s.lastTime = now;
      s.amount = on ? std::min(1.0f, s.amount + step) : std::max(0.0f, s.amount - step);
      float e = s.amount * s.amount * (3 - 2 * s.amount);
      if (m == "door") lq = lq * Quat::angleAxis(-85.0f * e, {0, 1, 0});
      else lq = lq * Quat::angleAxis(80.0f * e, {0, 0, 1});
    } else if (m == "wiper") {
      if (on) lq = lq * Quat::angleAxis(45.0f * std::sin(a.phase() * 4.0f), {0, 0, 1});
    } else if (m == "walk") {
      if (on) {
        float t = a.phase() * 8.0f;
        lp.y += std::fabs(std::sin(t)) * 0.06f;
        lq = lq * Quat::angleAxis(3.0f * std::sin(t), {0, 0, 1});
        gait = {true, false, t * 0.5f};
      } else {
        gait = {};
      }
    } else if (m == "sit") {
      // Down onto the seat, knees forward.
      lp.y -= 0.4f;
      gait = {false, true, 0};
    }
  }

  // Uploads every mesh and texture of the scene, hidden objects included, so a
  // part first coming into view does not build its mesh in the middle of a drive.
  // Each program also draws once, into one pixel the frame's clear then covers,
  // in the pass its material draws in: the driver compiles its code for a
  // program and pass at the first draw, which would otherwise stall a frame.
  void warm(const Engine& e, int level) {
    const QualityLevel& q = QualitySettings::level(level);
    const int fogMode = e.environment.fog ? static_cast<int>(e.environment.fogMode) : 0;
    std::array<unsigned char, kLitVariants> drawn{};  // bit 1 opaque, bit 2 see-through
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (auto& up : e.world.objects()) {
      const MeshComponent* mesh = up->getComponent<MeshComponent>();
      const RenderComponent* rc = up->getComponent<RenderComponent>();
      const Material* m = rc ? materialOf(*rc) : nullptr;
      if (m && m->texture) textureOf(m->texture);
      if (!mesh || !mesh->mesh || !rc) continue;
      const GpuMesh& g = meshOf(mesh->mesh);
      if (!m) continue;
      const DrawLook look = lookOf(*m, q, fogMode);
      const bool blended = seeThrough(m);
      unsigned char& done = drawn[static_cast<size_t>(look.key.index())];
      if (done & (blended ? 2 : 1)) continue;
      const LitProgram* lp = litProgram(look.key);
      if (!lp) continue;
      done |= blended ? 2 : 1;
      glUseProgram(lp->p.id);
      if (look.texture) glBindTexture(GL_TEXTURE_2D, textureOf(look.texture));
      if (blended) glEnable(GL_BLEND);
      glDepthMask(blended ? GL_FALSE : GL_TRUE);
      glBindVertexArray(g.vao);
      glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
      glDisable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    if (e.environment.skybox) textureOf(e.environment.skybox->texture);
  }

  static const Material* materialOf(const RenderComponent& r) {
    return r.sharedMaterial();
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(bool gles) {
  Impl& I = *impl_;
  std::string prefix = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  I.prefix = prefix;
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
  }
  I.blob = link(prefix, kBlobVs, kBlobFs);
  if (!I.blob.id) return false;
  I.blobViewProj = I.blob.loc("u_viewProj");
  I.blobModel = I.blob.loc("u_model");
  I.blobSoft = I.blob.loc("u_soft");
  glGenVertexArrays(1, &I.emptyVao);
  uint32_t w = 0xffffffffu;
  I.white = I.makeTexture(1, 1, &w);
  // Nearest and without mipmaps: the cheapest texture to sample, for solid widget fills.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  Mesh discMesh;
  discMesh.primitive = "plane";
  discMesh.size = {2, 0, 2};
  I.disc = I.upload(buildMesh(discMesh, ""), false);
  I.opaque.reserve(4096);
  I.transparent.reserve(1024);
  I.blobs.reserve(256);
  I.lights.reserve(64);
  I.stack.reserve(1024);
  I.meshes.reserve(256);
  I.textures.reserve(256);
  I.motions.reserve(256);
  return true;
}

unsigned Renderer::textureOf(const Texture* t) { return impl_->textureOf(t); }
unsigned Renderer::solidTexture() const { return impl_->white; }

void Renderer::release() {
  Impl& I = *impl_;
  for (auto& [m, g] : I.meshes) {
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
    glDeleteVertexArrays(1, &g.vao);
  }
  I.meshes.clear();
  for (auto& [t, id] : I.textures) glDeleteTextures(1, &id);
  I.textures.clear();
  I.motions.clear();
}

void Renderer::draw(int width, int height) {
  Impl& I = *impl_;
  Engine& e = engine();
  stats_ = {};
  if (e.director.activations() != I.warmedActivation) {
    I.warmedActivation = e.director.activations();
    I.warm(e, drawLevel());
  }
  const QualityLevel& q = QualitySettings::level(drawLevel());
  Camera* cam = Camera::drawing();
  const RenderEnvironment& env = e.environment;

  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  for (Camera* c : Camera::active()) c->aspect = aspect;

  int msaa = resolutionScale_ < 0.999f ? 0 : q.msaa;
  float scale = q.resolutionScale * resolutionScale_;
  bool offscreen = scale < 0.999f || msaa > 0;
  int rw = width, rh = height;
  if (offscreen) {
    float sc = msaa > 0 ? 1.0f : scale;
    rw = std::max(1, static_cast<int>(static_cast<float>(width) * sc));
    rh = std::max(1, static_cast<int>(static_cast<float>(height) * sc));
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

  if (cam) {
    Vec3 eye = cam->object().position();
    Quat rot = cam->object().rotation();
    float farClip = std::min(cam->farClipPlane, q.drawDistance);
    float nearClip = std::max(cam->nearClip, 0.01f);
    Mat4 viewProj = projection(cam->fieldOfView, aspect, nearClip, farClip) * viewMatrix(eye, rot);
    // Culling asks the camera itself, with the frame's draw distance as its far clip.
    float savedFar = cam->farClipPlane;
    cam->farClipPlane = farClip;

    const double buildStart = threadCpuSeconds();
    I.opaque.clear();
    I.transparent.clear();
    I.blobs.clear();
    I.lights.clear();
    Vec3 sunDir = Vec3{0.35f, -0.8f, 0.45f}.normalized();
    Color sun{1.0f, 0.96f, 0.88f, 1};
    float sunIntensity = 0.85f;
    bool haveSun = false;
    Vec3 camFwd = rot * Vec3{0, 0, 1};

    for (auto& up : e.world.objects()) {
      if (up->parent() || !up->activeInHierarchy() || up->pendingDestroy()) continue;
      // Widget trees hold no meshes: the walk skips them whole.
      bool canvas = false;
      for (auto& c : up->components()) canvas |= typeid(*c) == typeid(UiCanvas);
      if (canvas) continue;
      I.stack.push_back({up.get(), Pose{}, Gait{}});
      while (!I.stack.empty()) {
        Impl::Frame f = I.stack.back();
        I.stack.pop_back();
        SceneObject& o = *f.obj;
        if (!o.activeInHierarchy() || o.pendingDestroy()) continue;
        Vec3 lp = o.localPosition();
        Quat lq = o.localRotation();
        const MeshComponent* mesh = nullptr;
        const RenderComponent* rc = nullptr;
        const AnimationController* anim = nullptr;
        const LightComponent* light = nullptr;
        const ShadowCaster* shadow = nullptr;
        const Limb* limb = nullptr;
        for (auto& c : o.components()) {
          const std::type_info& t = typeid(*c);
          if (t == typeid(MeshComponent)) mesh = static_cast<const MeshComponent*>(c.get());
          else if (t == typeid(RenderComponent)) rc = static_cast<const RenderComponent*>(c.get());
          else if (t == typeid(AnimationController)) anim = static_cast<const AnimationController*>(c.get());
          else if (t == typeid(LightComponent)) light = static_cast<const LightComponent*>(c.get());
          else if (t == typeid(ShadowCaster)) shadow = static_cast<const ShadowCaster*>(c.get());
          else if (t == typeid(Limb)) limb = static_cast<const Limb*>(c.get());
        }
        Gait gait = f.gait;
        if (anim) I.applyMotion(*anim, lp, lq, gait);
        if (limb) Impl::applyLimb(*limb, gait, lq);
        Pose w = f.parent.then(lp, lq, o.localScale());
        for (SceneObject* ch : o.children()) I.stack.push_back({ch, w, gait});

        if (light && light->enabled()) {
          Vec3 c{light->color.r * light->intensity, light->color.g * light->intensity, light->color.b * light->intensity};
          if (light->directional) {
            if (!haveSun) {
              haveSun = true;
              sunDir = (w.q * Vec3{0, 0, 1}).normalized();
              sun = light->color;
              sunIntensity = light->intensity;
            }
          } else {
            I.lights.push_back({w.p, c, std::max(light->range, 0.1f), distance(w.p, eye)});
          }
        }
        if (shadow && q.shadowDetail > 0 && shadow->enabled() && shadow->kind == "blob") {
          float r = shadow->radius;
          if (cam->sees(w.p, r)) I.blobs.push_back({w.p, r * std::max(std::fabs(w.s.x), std::fabs(w.s.z))});
        }
        if (!mesh || !mesh->mesh || !rc || !rc->enabled() || !mesh->enabled()) continue;
        float r = rc->boundsRadius() * std::max({std::fabs(w.s.x), std::fabs(w.s.y), std::fabs(w.s.z)});
        const float near = mesh->mesh->drawDistance;
        if (!cam->sees(w.p, r) || (near > 0 && distance(w.p, eye) - r > near)) {
          ++stats_.culled;
          continue;
        }
        const Material* mat = Impl::materialOf(*rc);
        const GpuMesh& g = I.meshOf(mesh->mesh);
        float depth = dot(w.p - eye, camFwd);
        if (seeThrough(mat)) I.transparent.push_back({&g, mat, w, depth});
        else I.opaque.push_back({&g, mat, w, depth});
        ++stats_.drawn;
      }
    }
    cam->farClipPlane = savedFar;

    std::sort(I.lights.begin(), I.lights.end(), [](const PointLight& a, const PointLight& b) { return a.dist < b.dist; });
    int nLights = std::min<int>(4, static_cast<int>(I.lights.size()));
    float lpos[12] = {}, lcol[12] = {}, lrange[4] = {};
    for (int i = 0; i < nLights; ++i) {
      const PointLight& l = I.lights[static_cast<size_t>(i)];
      float* pp = lpos + i * 3;
      float* cc = lcol + i * 3;
      pp[0] = l.pos.x; pp[1] = l.pos.y; pp[2] = l.pos.z;
      cc[0] = l.color.x; cc[1] = l.color.y; cc[2] = l.color.z;
      lrange[i] = l.range;
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Daylight follows the sky: a night sky dims the sun and the ambient light,
    // and the headlights stand out.
    float daylight = 1;
    if (const Material* sky = env.skybox) {
      float lum = 0.2126f * sky->color.r + 0.7152f * sky->color.g + 0.0722f * sky->color.b;
      daylight = std::clamp(lum / 0.55f, 0.15f, 1.0f);
    }
    const float sunK = sunIntensity * daylight;
    // Lamps and lit windows come on as the sky darkens.
    const float glow = std::clamp((1.0f - daylight) / 0.85f, 0.0f, 1.0f);
    const int fogMode = env.fog ? static_cast<int>(env.fogMode) : 0;
    const long frameId = ++I.frameId;
    // Binds a lit program, giving it this frame's shared uniforms on its first use.
    int boundKey = -1;
    LitProgram* bound = nullptr;
    auto useLit = [&](const LitKey& k) -> LitProgram* {
      if (k.index() == boundKey) return bound;
      bound = I.litProgram(k);
      boundKey = k.index();
      if (!bound) return nullptr;
      glUseProgram(bound->p.id);
      if (bound->frame != frameId) {
        bound->frame = frameId;
        const LitLocs& L = bound->L;
        glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(L.camPos, eye.x, eye.y, eye.z);
        glUniform3f(L.camFwd, camFwd.x, camFwd.y, camFwd.z);
        glUniform3f(L.sunDir, sunDir.x, sunDir.y, sunDir.z);
        glUniform3f(L.sunColor, sun.r * sunK, sun.g * sunK, sun.b * sunK);
        glUniform3f(L.ambient, env.ambient.r * daylight, env.ambient.g * daylight, env.ambient.b * daylight);
        glUniform1i(L.lightCount, nLights);
        glUniform3fv(L.lightPos, 4, lpos);
        glUniform3fv(L.lightColor, 4, lcol);
        glUniform1fv(L.lightRange, 4, lrange);
        glUniform4f(L.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b, 1);
        glUniform3f(L.fogParams, env.fogStartDistance, env.fogEndDistance, env.fogDensity);
        glUniform1f(L.time, static_cast<float>(e.clock.time()));
        glUniform1f(L.glow, glow);
      }
      return bound;
    };
    glActiveTexture(GL_TEXTURE0);

    static const Material fallback;
    auto drawItems = [&](std::vector<DrawItem>& items) {
      GLuint boundTex = ~0u;
      const GpuMesh* boundMesh = nullptr;
      int cullState = -1;
      for (const DrawItem& d : items) {
        const Material& m = d.material ? *d.material : fallback;
        const DrawLook look = lookOf(m, q, fogMode);
        const Texture* texture = look.texture;
        const Color c = look.color;
        const LitKey& key = look.key;
        const LitProgram* lp = useLit(key);
        if (!lp) continue;
        const LitLocs& L = lp->L;
        Mat4 model = modelMatrix(d.pose);
        float nm[9];
        normalMatrix(d.pose, nm);
        glUniformMatrix4fv(L.model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(L.normalMat, 1, GL_FALSE, nm);
        Vec2 off = m.textureOffset("_MainTex");
        glUniform4f(L.uvTransform, m.tiling.x, m.tiling.y, off.x, off.y);
        glUniform4f(L.color, c.r, c.g, c.b, c.a);
        GLuint tex = texture ? I.textureOf(texture) : 0;
        if (tex && tex != boundTex) glBindTexture(GL_TEXTURE_2D, boundTex = tex);
        int wantCull = d.mesh->cull ? 1 : 0;
        if (wantCull != cullState) {
          if (wantCull) glEnable(GL_CULL_FACE);
          else glDisable(GL_CULL_FACE);
          cullState = wantCull;
        }
        if (d.mesh != boundMesh) glBindVertexArray((boundMesh = d.mesh)->vao);
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        stats_.triangles += d.mesh->count / 3;
      }
    };
    // Opaque front to back (cheaper fill), see-through back to front.
    std::sort(I.opaque.begin(), I.opaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
    std::sort(I.transparent.begin(), I.transparent.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    stats_.buildSeconds = threadCpuSeconds() - buildStart;
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    drawItems(I.opaque);
    // Sky after the opaque pass: only the pixels nothing covers are shaded.
    if (const Material* skyMat = env.skybox) {
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_FALSE);
      const bool grid = !q.pixelLighting && !skyMat->texture;
      const SkyProgram& sp = grid ? I.skyGrid : skyMat->texture ? I.skyTextured : I.sky;
      glUseProgram(sp.p.id);
      Vec3 x, y, z;
      rotationColumns(rot, x, y, z);
      float m3[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
      glUniformMatrix3fv(sp.camRot, 1, GL_FALSE, m3);
      float ty = std::tan(cam->fieldOfView * 0.5f * kDegToRad);
      glUniform2f(sp.tanHalf, ty * aspect, ty);
      glUniform4f(sp.color, skyMat->color.r, skyMat->color.g, skyMat->color.b, 1);
      glBindVertexArray(I.emptyVao);
      if (grid) {
        glDrawArrays(GL_TRIANGLES, 0, kSkyGridVertices);
      } else {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, I.textureOf(skyMat->texture));
        glUniform1i(sp.tex, 0);
        Vec2 off = skyMat->textureOffset("_MainTex");
        glUniform2f(sp.offset, off.x, off.y);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
      glDepthMask(GL_TRUE);
      boundKey = -1;  // the next draw binds its lit program again
    }


    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!I.blobs.empty()) {
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1, -1);
      glUseProgram(I.blob.id);
      glUniformMatrix4fv(I.blobViewProj, 1, GL_FALSE, viewProj.m);
      glUniform1f(I.blobSoft, q.shadowDetail >= 2 ? 1.0f : 0.0f);
      glBindVertexArray(I.disc.vao);
      for (const Blob& b : I.blobs) {
        Pose p{{b.at.x, b.at.y + 0.03f, b.at.z}, Quat{}, {b.radius, 1, b.radius}};
        Mat4 model = modelMatrix(p);
        glUniformMatrix4fv(I.blobModel, 1, GL_FALSE, model.m);
        glDrawElements(GL_TRIANGLES, I.disc.count, GL_UNSIGNED_INT, nullptr);
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
      boundKey = -1;
    }
    glDepthMask(GL_FALSE);
    drawItems(I.transparent);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
  }

  if (offscreen) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, rw, rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, rw == width ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  glViewport(0, 0, width, height);
}

int Renderer::drawLevel() const { return drawLevel_ >= 0 ? drawLevel_ : engine().quality.current(); }

}  // namespace bw::gl
