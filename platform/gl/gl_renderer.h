// Draws the engine's render state with OpenGL 3.3 core (shaders that also
// build as GLES 3): the drawing camera's view of every shown mesh, the sky,
// fog, a sun and point lights, blob shadows, and the quality level's
// resolution scale, anti-aliasing and draw distance. Knows nothing of the game.
#pragma once
#include <cstdint>
#include <memory>

struct ImDrawData;
namespace bw {
struct Texture;
}

namespace bw::gl {

// Fragment shader invocations summed over the frames counted: the
// rasteriser's pixel work, which the machine's load does not change.
struct ShadingCounts {
  enum Pass { Opaque, Sky, Rest, Widgets, kPasses };
  double shaded[kPasses] = {};
  long frames = 0;
};

struct FrameStats {
  int drawn = 0, culled = 0;
  long triangles = 0;
  double buildSeconds = 0;  // main-thread time to walk the scene and build the sorted draw lists
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GL context. gles: shaders get the "300 es" prefix.
  bool init(bool gles);
  // Draws into the default framebuffer of the given size in pixels.
  void draw(int width, int height);
  const FrameStats& stats() const { return stats_; }
  // The widgets' triangles (a frame of Dear ImGui's) over what draw() left.
  void drawWidgets(const ImDrawData& d);
  // The GL texture of an asset texture (made on first use), for widgets.
  unsigned textureOf(const Texture* t);
  // The textures widgets name for solid fills: drawWidgets() draws those
  // with no texture at all. Round: covered by the distance the texture
  // coordinates give (rounded corners); flat: the vertex colour; opaque: the
  // vertex colour in place of what lies under it (no blending).
  enum class Fill { Round, Flat, Opaque };
  unsigned solidTexture(Fill f) const;
  // Frees GPU objects made for assets (before the content goes away).
  void release();
  // The window's own scale of the 3D view on top of the level's (Auto quality);
  // below 1 the view is drawn smaller without anti-aliasing and stretched.
  void setResolutionScale(float s) { resolutionScale_ = s; }
  // Rows at the top and bottom that opaque widgets of one colour cover this
  // frame: cleared to it, with no 3D drawn there.
  void setCover(int top, int bottom, float r, float g, float b) { cover_ = {top, bottom, r, g, b}; }
  // The level drawn at, over the engine's (the player's graphics choice); -1: the engine's.
  void setDrawLevel(int level) { drawLevel_ = level; }
  int drawLevel() const;
  // Counts each pass's fragment shader invocations from now on (where the GL
  // has pipeline statistics; false where not). Results are read a few frames
  // late, so nothing waits for them.
  bool countShading();
  // The counts so far, with those still in flight once the GPU is done.
  const ShadingCounts& shading();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FrameStats stats_;
  float resolutionScale_ = 1;
  struct {
    int top, bottom;
    float r, g, b;
  } cover_{0, 0, 0, 0, 0};
  int drawLevel_ = -1;
};

}  // namespace bw::gl
