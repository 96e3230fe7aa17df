#include "platform/widgets/window_ui.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "packages/sdk/adsdk.h"
#include "platform/core/engine.h"
#include "platform/gl/gl_renderer.h"
#include "platform/widgets/window_settings.h"

#ifdef BUSWAY_HAS_FRIBIDI
#include <fribidi.h>
#endif

namespace bw::ui {

namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kFontPixels = 44;

ImU32 col(Color c, float alphaMul = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaMul, 0.0f, 1.0f)));
}

Color shade(Color c, float f) {
  return {std::clamp(c.r * f, 0.0f, 1.0f), std::clamp(c.g * f, 0.0f, 1.0f), std::clamp(c.b * f, 0.0f, 1.0f), c.a};
}

Color lighten(Color c, float t) { return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a}; }

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// Relative luminance of an sRGB colour, as contrast ratios between colours are reckoned.
float luminance(Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

std::vector<ScreenAd>& adScratch() {
  static std::vector<ScreenAd> v = [] { std::vector<ScreenAd> r; r.reserve(16); return r; }();
  return v;
}

bool within(const SceneObject* o, const SceneObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

// Keeps at most n code points.
void truncateUtf8(std::string& s, size_t n) {
  size_t cps = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (cps == n) { s.resize(i); return; }
      ++cps;
    }
  }
}

}  // namespace

Canvas Canvas::forWindow(int w, int h) {
  Canvas c;
  // Matches width and height equally, as a phone canvas scaler does.
  c.scale = std::sqrt(static_cast<float>(w) * static_cast<float>(h) / (1280.0f * 720.0f));
  if (c.scale <= 0) c.scale = 1;
  c.width = static_cast<float>(w) / c.scale;
  c.height = static_cast<float>(h) / c.scale;
  return c;
}

Rect Canvas::place(const Rect& parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) const {
  float w = size.x * scale, h = size.y * scale;
  // Anchor in the parent with +y up, then back to a top-left origin.
  float ax = parent.x + anchor.x * parent.w;
  float ay = parent.y + (1 - anchor.y) * parent.h;
  float px = ax + pos.x * scale, py = ay - pos.y * scale;
  return {px - pivot.x * w, py - (1 - pivot.y) * h, w, h};
}

namespace {
// How the renderer draws a solid piece, in the order a layer draws them; the
// pieces drawn by others (text, lines, pictures) take the last pass.
enum Pass { kFlat, kOpaque, kRound, kTextured, kPasses };
ImTextureID passTexture[kTextured] = {};

ImTextureID textureId(unsigned glTexture) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(glTexture)); }

// A draw list's pieces sorted by pass, so that each pass of a layer is one
// draw call: every change between a fill and a text was one, and a software
// renderer pays for each call far more than for its few triangles. A piece
// may go before pieces issued earlier only where it covers none of them;
// where it would, the layer so far is closed and a new one begins.
struct Layers {
  ImDrawList* dl = nullptr;
  int frame = -1;
  ImDrawListSplitter split;
  std::vector<ImVec4> boxes[kPasses];  // what each pass of this layer covers (x0, y0, x1, y1)
  ImVec4 bounds[kPasses];  // around each pass's boxes: most pieces are clear of a whole pass
  int loose = 0;  // the first vertex drawn by others that no box holds yet
  int scanned = 0;  // from `loose`, the vertices `looseBox` holds
  ImVec4 looseBox;
  ImTextureID saved = nullptr;
};
Layers layerSlots[2];  // the widgets' window and the foreground (the driving controls)

const ImVec4 kNoBox(1e30f, 1e30f, -1e30f, -1e30f);

void openLayer(Layers& L) {
  L.split.Split(L.dl, kPasses);
  L.split.SetCurrentChannel(L.dl, kTextured);
  for (auto& b : L.boxes) b.clear();
  for (auto& b : L.bounds) b = kNoBox;
}

void startLoose(Layers& L, int vertex) {
  L.loose = L.scanned = vertex;
  L.looseBox = kNoBox;
}

ImVec4 grow(ImVec4 b, ImVec2 p) { return ImVec4(std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y)); }
ImVec4 grow(ImVec4 b, ImVec4 o) { return ImVec4(std::min(b.x, o.x), std::min(b.y, o.y), std::max(b.z, o.z), std::max(b.w, o.w)); }

// The layers open for `dl` this frame, without opening them.
Layers* openLayersOf(const ImDrawList* dl) {
  const int frame = ImGui::GetFrameCount();
  for (Layers& L : layerSlots)
    if (L.dl == dl && L.frame == frame) return &L;
  return nullptr;
}

Layers* layersOf(ImDrawList* dl) {
  const int frame = ImGui::GetFrameCount();
  for (Layers& L : layerSlots)
    if (L.dl == dl && L.frame == frame) return &L;
  for (Layers& L : layerSlots) {
    if (L.frame == frame) continue;
    if (L.frame == -1) {  // first use: room for a busy screen, so that a steady frame allocates nothing
      for (auto& b : L.boxes) b.reserve(512);
      L.split.Split(dl, kPasses);
      for (int i = 1; i < kPasses; ++i) {  // the first is the list's own
        L.split._Channels[i]._CmdBuffer.reserve(64);
        L.split._Channels[i]._IdxBuffer.reserve(16384);
      }
      L.split.Clear();
    }
    L.dl = dl;
    L.frame = frame;
    startLoose(L, dl->VtxBuffer.Size);
    openLayer(L);
    return &L;
  }
  return nullptr;
}

bool overlap(const ImVec4& a, const ImVec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }

// What a widget drawn as in an earlier frame wrote to its draw list, kept
// and copied: a button's outline, corners and label cost a hundred times the
// copy. The same inputs give the same vertices; the layers' choices are made
// again, as the kept pieces go in one by one.
struct Tape {
  struct Segment {
    int pass;  // kPasses: drawn by others, in the layer's last pass
    ImVec4 box;
    int vtx, idx;  // counts
  };
  std::array<unsigned char, 160> key{};
  size_t keySize = 0;
  std::string text;
  unsigned long long hash = 0;
  int used = -1;  // the frame it was last drawn in
  bool ok = false;
  std::vector<Segment> segments;
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;  // from the tape's first vertex
};
constexpr int kLoose = kPasses;
constexpr size_t kTapes = 96;
// All made at once, with room for a button or a line of text, so that a
// text that changes (the speed) is kept without allocating.
std::vector<Tape>& tapes() {
  static std::vector<Tape> t = [] {
    std::vector<Tape> v(kTapes);
    for (Tape& e : v) {
      e.segments.reserve(16);
      e.vtx.reserve(512);
      e.idx.reserve(768);
      e.text.reserve(32);
    }
    return v;
  }();
  return t;
}

// The tape being recorded, where its open segment starts.
struct Recording {
  Tape* tape = nullptr;
  ImDrawList* dl = nullptr;
  unsigned base = 0;
  unsigned vtxOffset = 0;
  int vtxMark = 0, idxMark = 0;
  int pass = kLoose;
  ImVec4 box;
  bool spoiled = false;  // drawn where no layers took it
};
Recording recording;

void markSegment(int pass, ImVec4 box = {}) {
  recording.vtxMark = recording.dl->VtxBuffer.Size;
  recording.idxMark = recording.dl->IdxBuffer.Size;
  recording.pass = pass;
  recording.box = box;
}

void cutSegment() {
  Recording& R = recording;
  if (!R.tape) return;
  ImDrawList* dl = R.dl;
  const int nv = dl->VtxBuffer.Size - R.vtxMark, ni = dl->IdxBuffer.Size - R.idxMark;
  if (nv == 0 && ni == 0 && R.pass == kLoose) return;
  Tape& t = *R.tape;
  // Kept only in the room the tape has: a steady frame allocates nothing.
  if (R.spoiled || t.segments.size() == t.segments.capacity() || t.vtx.size() + static_cast<size_t>(nv) > t.vtx.capacity() ||
      t.idx.size() + static_cast<size_t>(ni) > t.idx.capacity()) {
    R.spoiled = true;
    return;
  }
  ImVec4 box = R.box;
  if (R.pass == kLoose) {  // what the layers' scan of them finds
    box = kNoBox;
    for (int i = R.vtxMark; i < dl->VtxBuffer.Size; ++i) box = grow(box, dl->VtxBuffer.Data[i].pos);
  }
  t.segments.push_back({R.pass, box, nv, ni});
  t.vtx.insert(t.vtx.end(), dl->VtxBuffer.Data + R.vtxMark, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
  for (int i = R.idxMark; i < dl->IdxBuffer.Size; ++i) t.idx.push_back(static_cast<ImDrawIdx>(dl->IdxBuffer.Data[i] - R.base));
}

// A key of a widget's inputs, with what every drawing depends on.
struct TapeKey {
  std::array<unsigned char, 160> bytes{};
  size_t size = 0;
  std::string_view text;
  bool ok = true;
  template <class T>
  TapeKey& add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (size + sizeof v > bytes.size()) return ok = false, *this;
    std::memcpy(bytes.data() + size, &v, sizeof v);
    size += sizeof v;
    return *this;
  }
  unsigned long long hash() const {
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {  // eight bytes at a time
      for (size_t i = 0; i < n; i += 8) {
        unsigned long long w = 0;
        std::memcpy(&w, static_cast<const unsigned char*>(p) + i, std::min<size_t>(8, n - i));
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
      }
    };
    mix(bytes.data(), size);
    mix(text.data(), text.size());
    return h;
  }
};

// layersOf() would find or open layers for `dl`.
bool layersFree(const ImDrawList* dl) {
  const int frame = ImGui::GetFrameCount();
  for (const Layers& L : layerSlots)
    if ((L.dl == dl && L.frame == frame) || L.frame != frame) return true;
  return false;
}

TapeKey tapeKey(const ImDrawList* dl, int kind) {
  TapeKey k;
  k.add(kind).add(dl->_Data).add(dl->Flags).add(dl->_CmdHeader.ClipRect).add(dl->_CmdHeader.TextureId).add(passTexture);
  return k;
}

void beginPiece(ImDrawList* dl, Pass pass, ImVec4 box);
void endPiece(ImDrawList* dl, Pass pass);

// Replays a kept tape for `k`, or starts recording one: true when replayed.
// Recording ends with endTape(); only one at a time, and only where the
// layers take pieces.
bool playOrRecord(ImDrawList* dl, const TapeKey& k) {
  if (recording.tape || !k.ok) return false;
  for (ImTextureID t : passTexture)
    if (!t) return false;
  // Near the 16-bit index limit the list starts a new vertex offset: drawn afresh.
  if (dl->_VtxCurrentIdx > 32768 || !layersFree(dl)) return false;
  const int frame = ImGui::GetFrameCount();
  const unsigned long long h = k.hash();
  std::vector<Tape>& all = tapes();
  // Widgets come in the order they came last frame: the search starts after the last one found.
  static size_t next = 0;
  for (size_t n = 0; n < all.size(); ++n) {
    const size_t at = (next + n) % all.size();
    Tape& t = all[at];
    if (t.hash != h || !t.ok || t.keySize != k.size || t.text != k.text || std::memcmp(t.key.data(), k.bytes.data(), k.size) != 0) continue;
    next = at + 1;
    t.used = frame;
    const unsigned base = dl->_VtxCurrentIdx;
    const ImDrawVert* v = t.vtx.data();
    const ImDrawIdx* ix = t.idx.data();
    for (const Tape::Segment& s : t.segments) {
      if (s.pass != kLoose) beginPiece(dl, static_cast<Pass>(s.pass), s.box);
      Layers* L = s.pass == kLoose ? openLayersOf(dl) : nullptr;
      if (L && L->scanned == dl->VtxBuffer.Size) {
        L->looseBox = grow(L->looseBox, s.box);
        L->scanned += s.vtx;
      }
      if (s.vtx || s.idx) {
        dl->PrimReserve(s.idx, s.vtx);
        std::memcpy(dl->_VtxWritePtr, v, sizeof(ImDrawVert) * static_cast<size_t>(s.vtx));
        dl->_VtxWritePtr += s.vtx;
        for (int i = 0; i < s.idx; ++i) dl->_IdxWritePtr[i] = static_cast<ImDrawIdx>(ix[i] + base);
        dl->_IdxWritePtr += s.idx;
        dl->_VtxCurrentIdx += static_cast<unsigned>(s.vtx);
        v += s.vtx;
        ix += s.idx;
      }
      if (s.pass != kLoose) endPiece(dl, static_cast<Pass>(s.pass));
    }
    return true;
  }
  // Kept once seen a second time: a text that changes each frame (one typed
  // out) would fill every tape, growing each, and keep none for long.
  static std::array<unsigned long long, 128> seen{};
  static size_t seenAt = 0;
  if (std::find(seen.begin(), seen.end(), h) == seen.end()) {
    seen[seenAt++ % seen.size()] = h;
    return false;
  }
  // A new one, in place of the one drawn longest ago.
  Tape* t = &*std::min_element(all.begin(), all.end(), [](const Tape& a, const Tape& b) { return a.used < b.used; });
  if (k.text.size() > t->text.capacity()) return false;
  t->key = k.bytes;
  t->keySize = k.size;
  t->text.assign(k.text);
  t->hash = h;
  t->used = frame;
  t->ok = false;
  t->segments.clear();
  t->vtx.clear();
  t->idx.clear();
  recording = {};
  recording.tape = t;
  recording.dl = dl;
  recording.base = dl->_VtxCurrentIdx;
  recording.vtxOffset = dl->_CmdHeader.VtxOffset;
  markSegment(kLoose);
  return false;
}

void endTape() {
  Recording& R = recording;
  if (!R.tape) return;
  cutSegment();
  // A new vertex offset midway cannot be copied as it was.
  R.tape->ok = !R.spoiled && R.dl->_CmdHeader.VtxOffset == R.vtxOffset;
  R = {};
}

void forgetTapes() {
  recording = {};
  for (Tape& t : tapes()) {
    t.ok = false;
    t.used = -1;
  }
}

// While a widget's drawing may be recorded: ends the recording when it returns.
struct TapeScope {
  bool played = false, mine = false;
  TapeScope(ImDrawList* dl, const TapeKey& k) {
    const bool was = recording.tape != nullptr;
    played = playOrRecord(dl, k);
    mine = !was && recording.tape != nullptr;
  }
  ~TapeScope() {
    if (mine) endTape();
  }
  TapeScope(const TapeScope&) = delete;
  TapeScope& operator=(const TapeScope&) = delete;
};

// A solid piece covering `box` is drawn between Begin and End.
void beginPiece(ImDrawList* dl, Pass pass, ImVec4 box) {
  if (!passTexture[pass]) return;  // no renderer of ours
  const bool taped = recording.tape && recording.dl == dl;
  if (taped) cutSegment();
  Layers* L = layersOf(dl);
  if (!L) {
    recording.spoiled |= taped;
    dl->PushTextureID(passTexture[pass]);
    return;
  }
  if (dl->VtxBuffer.Size > L->loose) {
    // Scanned on from where a copied tape's known box left it.
    ImVec4 b = L->looseBox;
    for (int i = L->scanned; i < dl->VtxBuffer.Size; ++i) b = grow(b, dl->VtxBuffer.Data[i].pos);
    L->looseBox = b;
    L->scanned = dl->VtxBuffer.Size;
    L->boxes[kTextured].push_back(b);
    L->bounds[kTextured] = grow(L->bounds[kTextured], b);
  }
  bool covers = false;
  for (int q = pass + 1; q < kPasses && !covers; ++q)
    if (overlap(L->bounds[q], box))
      for (const ImVec4& b : L->boxes[q])
        if (overlap(b, box)) {
          covers = true;
          break;
        }
  if (covers) {
    L->split.Merge(dl);
    openLayer(*L);
  }
  L->boxes[pass].push_back(box);
  L->bounds[pass] = grow(L->bounds[pass], box);
  L->saved = dl->_CmdHeader.TextureId;
  dl->_CmdHeader.TextureId = passTexture[pass];
  L->split.SetCurrentChannel(dl, pass);
  if (taped) markSegment(pass, box);
}

void endPiece(ImDrawList* dl, Pass pass) {
  if (!passTexture[pass]) return;
  const bool taped = recording.tape && recording.dl == dl;
  if (taped) cutSegment();
  Layers* L = layersOf(dl);
  if (!L) {
    dl->PopTextureID();
    return;
  }
  dl->_CmdHeader.TextureId = L->saved;
  L->split.SetCurrentChannel(dl, kTextured);
  startLoose(*L, dl->VtxBuffer.Size);
  if (taped) markSegment(kLoose);
}

struct Piece {
  ImDrawList* dl;
  Pass pass;
  Piece(ImDrawList* d, Pass p, float x0, float y0, float x1, float y1) : dl(d), pass(p) { beginPiece(dl, pass, ImVec4(x0, y0, x1, y1)); }
  ~Piece() { endPiece(dl, pass); }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
};

bool opaque(unsigned c) { return (c & IM_COL32_A_MASK) == IM_COL32_A_MASK; }
Pass flatPass(unsigned a, unsigned b) { return opaque(a) && opaque(b) ? kOpaque : kFlat; }

// Two triangles over four corners given in order round the quad; the first
// two take colour `a`, the last two `b`.
void quad(ImDrawList* dl, const ImVec2 (&p)[4], const ImVec2 (&uv)[4], unsigned a, unsigned b) {
  dl->PrimReserve(6, 4);
  const ImDrawIdx i = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  for (ImDrawIdx k : {0, 1, 2, 0, 2, 3}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(i + k));
  for (int k = 0; k < 4; ++k) dl->PrimWriteVtx(p[k], uv[k], k < 2 ? a : b);
}

// Rectangles (x0, y0, x1, y1) that opaque widgets drawn later paint wholly,
// on the 4-pixel block grid: a plain fill drawn meanwhile leaves them out.
constexpr int kMaxHoles = 16;
ImVec4 holeAt[kMaxHoles];
int holes = 0;

void flatQuad(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned top, unsigned bottom) {
  if (x1 <= x0 || y1 <= y0) return;
  Piece piece(dl, flatPass(top, bottom), x0, y0, x1, y1);
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;  // for the widget library's own renderer
  quad(dl, {v2(x0, y0), v2(x1, y0), v2(x1, y1), v2(x0, y1)}, {uv, uv, uv, uv}, top, bottom);
}

// A rectangle shaded from `top` at y0 to `bottom` at y1, in a flat pass; one
// of one colour in bands between the holes' edges, around the holes.
void flatRect(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned top, unsigned bottom) {
  if (holes == 0 || top != bottom) return flatQuad(dl, x0, y0, x1, y1, top, bottom);
  float ys[2 * kMaxHoles + 2];
  int n = 0;
  ys[n++] = y0;
  ys[n++] = y1;
  for (int i = 0; i < holes; ++i)
    for (float y : {holeAt[i].y, holeAt[i].w})
      if (y > y0 && y < y1) ys[n++] = y;
  std::sort(ys, ys + n);
  for (int b = 0; b + 1 < n; ++b) {
    const float ya = ys[b], yb = ys[b + 1];
    if (yb <= ya) continue;
    float x = x0;  // holes span whole bands, and do not overlap one another: left to right
    for (;;) {
      const ImVec4* next = nullptr;
      for (int i = 0; i < holes; ++i) {
        const ImVec4& h = holeAt[i];
        if (h.y <= ya && h.w >= yb && h.z > x && h.x < x1 && (!next || h.x < next->x)) next = &h;
      }
      if (!next) break;
      flatQuad(dl, x, ya, std::max(x, next->x), yb, top, top);
      x = next->z;
    }
    flatQuad(dl, x, ya, x1, yb, top, top);
  }
}

unsigned mixColour(unsigned a, unsigned b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  unsigned out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const float ca = static_cast<float>((a >> sh) & 0xFF), cb = static_cast<float>((b >> sh) & 0xFF);
    out |= static_cast<unsigned>(std::lround(ca + (cb - ca) * t)) << sh;
  }
  return out;
}
}  // namespace

void setSolidTextures(unsigned round, unsigned flat, unsigned opaque) {
  passTexture[kRound] = textureId(round);
  passTexture[kFlat] = textureId(flat);
  passTexture[kOpaque] = textureId(opaque);
}

void finishLayers() {
  for (Layers& L : layerSlots) {
    if (L.frame != ImGui::GetFrameCount() || !L.dl) continue;
    L.split.Merge(L.dl);
    L.frame = -2;  // merged: this frame's next piece opens anew
    L.dl = nullptr;
  }
}

namespace {
float cornerRadius(float x0, float y0, float x1, float y1, float radius) {
  return std::min({radius, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f});
}

int cornerSegments(float r) { return std::clamp(static_cast<int>(r / 3), 2, 10); }

// The band a rounded rectangle's lower outline sweeps moving `depth` down: what
// a copy of it that far below shows past its lower edge, with no pixel of
// the rectangle itself.
void fillBelowRounded(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned color, float radius, float depth) {
  if (x1 <= x0 || y1 <= y0 || depth <= 0 || (color & IM_COL32_A_MASK) == 0) return;
  const float r = cornerRadius(x0, y0, x1, y1, radius);
  Piece piece(dl, flatPass(color, color), x0, std::max(y0, y1 - r), x1, y1 + depth);
  // Where the rectangle is shorter than `depth` (a pill's ends), the copy's
  // upper outline bounds the band: it starts lower.
  auto below = [&](ImVec2 p) { return v2(p.x, std::max(p.y, y0 + y1 - p.y + depth)); };
  auto band = [&](ImVec2 a, ImVec2 b) { dl->AddQuadFilled(below(a), below(b), v2(b.x, b.y + depth), v2(a.x, a.y + depth), color); };
  if (r < 1) {
    band(v2(x0, y1), v2(x1, y1));
    return;
  }
  // The outline left to right: the lower left arc, the edge, the lower right arc.
  const int n = cornerSegments(r);
  const float h = 90 * kDegToRad;
  auto arc = [&](float cx, float a0) {
    for (int i = 0; i < n; ++i) {
      float a = a0 - h * static_cast<float>(i) / static_cast<float>(n), b = a0 - h * static_cast<float>(i + 1) / static_cast<float>(n);
      band(v2(cx + std::cos(a) * r, y1 - r + std::sin(a) * r), v2(cx + std::cos(b) * r, y1 - r + std::sin(b) * r));
    }
  };
  arc(x0 + r, 2 * h);
  band(v2(x0 + r, y1), v2(x1 - r, y1));
  arc(x1 - r, h);
}

// One corner of a rounded rectangle of radius r, the rectangle from its
// corner (cx, cy) reaching ex and ey (at least r) inward, whose texture
// coordinates say how far past the arc's centre each pixel lies, in radii,
// toward the outside. The renderer's round fill covers a pixel by its
// distance from there, with a smooth rim, and wholly past the centre.
// `edge`: the colour along the corner's row, `inner` along the far one.
void corner(ImDrawList* dl, float cx, float cy, float r, float ex, float ey, float sx, float sy, unsigned edge, unsigned inner) {
  const float mx = cx + sx * ex, my = cy + sy * ey;
  Piece piece(dl, kRound, std::min(cx, mx), std::min(cy, my), std::max(cx, mx), std::max(cy, my));
  auto uv = [&](float x, float y) { return v2((r - (x - cx) * sx) / r, (r - (y - cy) * sy) / r); };
  quad(dl, {v2(cx, cy), v2(mx, cy), v2(mx, my), v2(cx, my)}, {uv(cx, cy), uv(mx, cy), uv(mx, my), uv(cx, my)}, edge, inner);
}

// A seam between the pieces of a shape, moved onto the rasteriser's grid of
// 4-pixel blocks where it may go that far: a block split by a seam is shaded
// once by each side. Up (or down) from v, no further than `limit`.
float seamUp(float v, float limit) {
  const float s = std::ceil(v * 0.25f) * 4;
  return s <= limit ? s : v;
}
float seamDown(float v, float limit) {
  const float s = std::floor(v * 0.25f) * 4;
  return s >= limit ? s : v;
}
}  // namespace

void fillRounded(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned color, float radius) {
  fillRounded(dl, x0, y0, x1, y1, color, radius, color);
}

// The corners take the round fill; the rest is rectangles in plain colour,
// which cost a software rasteriser less for each pixel, and, when opaque,
// need not blend with what lies under them.
void fillRounded(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned color, float radius, unsigned top) {
  if (x1 <= x0 || y1 <= y0 || (color & IM_COL32_A_MASK) == 0) return;
  const float r = cornerRadius(x0, y0, x1, y1, radius);
  if (!passTexture[kRound] && r >= 1) {  // no renderer of ours: the widget library's own shape
    dl->AddRectFilled(v2(x0, y0), v2(x1, y1), color, r);
    return;
  }
  // The upper half is shaded from `top` down to `color` at the middle (on
  // the block grid, where that is within the straight part of the sides).
  const bool shaded = top != color;
  float my = y1;
  if (shaded) {
    my = (y0 + y1) * 0.5f;
    if (const float g = std::round(my * 0.25f) * 4; g >= y0 + r && g <= y1 - r) my = g;
  }
  auto at = [&](float y) { return shaded ? mixColour(top, color, (y - y0) / (my - y0)) : color; };
  if (r < 1) {
    flatRect(dl, x0, y0, x1, my, top, color);
    flatRect(dl, x0, my, x1, y1, color, color);
    return;
  }
  // The corners reach to seams on the grid: the straight parts between them.
  const float xl = seamUp(x0 + r, x1 - r), xr = seamDown(x1 - r, xl);
  const float yt = seamUp(y0 + r, std::min(my, y1 - r)), yb = seamDown(y1 - r, std::max(yt, shaded ? my : y0));
  flatRect(dl, xl, y0, xr, yt, top, at(yt));
  flatRect(dl, x0, yt, x1, std::min(my, yb), at(yt), color);
  flatRect(dl, x0, std::max(yt, std::min(my, yb)), x1, yb, color, color);
  flatRect(dl, xl, yb, xr, y1, color, color);
  const unsigned inner = at(yt);
  corner(dl, x0, y0, r, xl - x0, yt - y0, 1, 1, top, inner);
  corner(dl, x1, y0, r, x1 - xr, yt - y0, -1, 1, top, inner);
  corner(dl, x1, y1, r, x1 - xr, y1 - yb, -1, -1, color, color);
  corner(dl, x0, y1, r, xl - x0, y1 - yb, 1, -1, color, color);
}

void fillCircle(ImDrawList* dl, float cx, float cy, float radius, unsigned color, int segments) {
  if (radius <= 0 || (color & IM_COL32_A_MASK) == 0) return;
  if (passTexture[kRound]) return fillRounded(dl, cx - radius, cy - radius, cx + radius, cy + radius, color, radius);
  dl->AddCircleFilled(v2(cx, cy), radius, color, std::max(segments, 3));
}

std::string_view displayOrder(std::string_view text) {
#ifdef BUSWAY_HAS_FRIBIDI
  // Two-byte UTF-8 from U+0580 to U+07FF: Hebrew, Arabic, Syriac, Thaana, N'Ko.
  if (std::none_of(text.begin(), text.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c >= 0xD6 && c <= 0xDF;
      }))
    return text;
  // Kept, so that a name drawn every frame is shaped once.
  static std::vector<std::pair<std::string, std::string>> shaped;
  for (const auto& [from, to] : shaped)
    if (from == text) return to;
  std::vector<FriBidiChar> logical(text.size() + 1), visual(text.size() + 1);
  FriBidiStrIndex n = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, text.data(), static_cast<FriBidiStrIndex>(text.size()),
                                                 logical.data());
  FriBidiParType base = FRIBIDI_PAR_ON;
  std::string out(text);
  if (n > 0 && fribidi_log2vis(logical.data(), n, &base, visual.data(), nullptr, nullptr, nullptr)) {
    // A ligature leaves a zero-width filler where its second letter was.
    n = static_cast<FriBidiStrIndex>(std::remove(visual.begin(), visual.begin() + n, FriBidiChar{0xFEFF}) - visual.begin());
    out.assign(static_cast<size_t>(n) * 4 + 1, '\0');
    out.resize(static_cast<size_t>(fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(), n, out.data())));
  }
  if (shaped.size() >= 64) shaped.erase(shaped.begin());
  shaped.emplace_back(std::string(text), std::move(out));
  return shaped.back().second;
#else
  return text;
#endif
}

void drawText(ImDrawList* dl, ImFont* font, float size, const Rect& r, Color c, std::string_view text, int align,
              bool wrap) {
  TapeKey k = tapeKey(dl, 1);
  k.add(font).add(size).add(r).add(c).add(align).add(wrap).text = text;
  TapeScope tape(dl, k);
  if (tape.played) return;
  text = displayOrder(text);
  if (text.empty() || size <= 0) return;
  const char* s = text.data();
  const char* end = s + text.size();
  float scale = size / font->FontSize;
  float wrapW = wrap ? std::max(r.w, size) : 0;
  // Measure the block first, to centre it vertically.
  int lines = 0;
  for (const char* p = s; p < end;) {
    const char* e = wrap ? font->CalcWordWrapPositionA(scale, p, end, wrapW) : end;
    const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (nl && nl < e) e = nl;
    if (e == p) e = p + 1;
    ++lines;
    p = e;
    while (p < end && (*p == ' ' || *p == '\n')) {
      if (*p == '\n') { ++p; break; }
      ++p;
    }
  }
  float lineH = size * 1.15f;
  float y = r.y + (r.h - lineH * static_cast<float>(lines)) * 0.5f;
  ImU32 ic = col(c);
  for (const char* p = s; p < end;) {
    const char* e = wrap ? font->CalcWordWrapPositionA(scale, p, end, wrapW) : end;
    const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (nl && nl < e) e = nl;
    if (e == p) e = p + 1;
    const char* te = e;
    while (te > p && te[-1] == ' ') --te;
    ImVec2 sz = font->CalcTextSizeA(size, 1e9f, 0, p, te);
    float x = align < 0 ? r.x : align > 0 ? r.x + r.w - sz.x : r.x + (r.w - sz.x) * 0.5f;
    dl->AddText(font, size, v2(x, y + (lineH - size) * 0.5f), ic, p, te);
    y += lineH;
    p = e;
    while (p < end && (*p == ' ' || *p == '\n')) {
      if (*p == '\n') { ++p; break; }
      ++p;
    }
  }
}

namespace {
float buttonRound(const Rect& r, float scale) { return std::min(r.h * 0.5f, 22.0f * scale); }
float buttonLip(float scale) { return std::max(2.0f, 5.0f * scale); }

// What an opaque button surely paints, pressed or not, inside its round ends:
// its face between the ends' arc centres and the lip under them, on the grid.
bool buttonCore(const Rect& r, float scale, ImVec4& core) {
  const float lip = buttonLip(scale);
  const float round = std::min({buttonRound(r, scale), r.w * 0.5f, (r.h - lip) * 0.5f});
  core = ImVec4(std::ceil((r.x + round) * 0.25f) * 4, std::ceil((r.y + lip) * 0.25f) * 4,
                std::floor((r.x + r.w - round) * 0.25f) * 4, std::floor((r.y + r.h) * 0.25f) * 4);
  return core.z > core.x && core.w > core.y;
}
}  // namespace

void drawButton(ImDrawList* dl, const Rect& r, Color fill, std::string_view label, bool pressed, bool hovered,
                float dim, float scale) {
  ImFont* f = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : ImGui::GetFont();
  TapeKey k = tapeKey(dl, 2);
  k.add(f).add(r).add(fill).add(pressed).add(hovered).add(dim).add(scale).text = label;
  TapeScope tape(dl, k);
  if (tape.played) return;
  float round = buttonRound(r, scale);
  float lip = buttonLip(scale);
  Color face = shade(fill, dim);
  if (hovered && !pressed) face = lighten(face, 0.12f);
  float drop = pressed ? lip * 0.6f : 0;
  // A darker lip under the face gives the raised look of a phone game's
  // button. Each pixel is blended once: the face in the colour it shows over
  // the lip, and the lip's band below it.
  const Color under = shade(face, 0.62f);
  const float a = 1 - (1 - face.a) * (1 - under.a);
  if (a > 0) {
    auto mixed = [&](float fc, float u) { return (fc * face.a + u * under.a * (1 - face.a)) / a; };
    const Color both{mixed(face.r, under.r), mixed(face.g, under.g), mixed(face.b, under.b), a};
    // The sheen on its upper half shades the face itself: a layer of its
    // own over the face would blend those pixels a second time.
    // The lip first, as the passes draw it: the face's rounded rim blends over it.
    fillBelowRounded(dl, r.x, r.y + drop, r.x + r.w, r.y + r.h - lip + drop, col(under), round, lip - drop);
    fillRounded(dl, r.x, r.y + drop, r.x + r.w, r.y + r.h - lip + drop, col(both), round, col(lighten(both, 0.24f * face.a)));
  }
  if (label.empty()) return;
  float size = std::min((r.h - lip) * 0.46f, 40.0f * scale);
  ImVec2 sz = f->CalcTextSizeA(size, 1e9f, 0, label.data(), label.data() + label.size());
  if (sz.x > r.w * 0.9f && sz.x > 0) size *= r.w * 0.9f / sz.x;
  Rect tr{r.x, r.y + drop, r.w, r.h - lip};
  // A shadow only where white on the face falls short of the 3:1 contrast that
  // large bold text wants: each glyph drawn twice costs a software rasteriser
  // as much again.
  if (face.a < 1 || 1.05f / (luminance(face) + 0.05f) < 3) {
    Rect sh = tr;
    sh.y += std::max(1.0f, 2 * scale);
    drawText(dl, f, size, sh, Color{0, 0, 0, 0.35f * face.a}, label, 0, false);
  }
  drawText(dl, f, size, tr, Color{1, 1, 1, face.a}, label, 0, false);
}

enum class Kind { Text, Image, Button, Slider, Input, Panel, Progress, Settings };

struct Widgets::Item {
  Kind kind;
  Component* comp;
  Rect rect;
  bool blocks;
};

struct Widgets::Action {
  enum class Type { Click, Slide, Type } type;
  Component* comp;
  float value = 0;
  std::string text;
};

Widgets::Widgets() : settings_(std::make_unique<SettingsRows>()) {
  items_.reserve(512);
  offered_.reserve(64);
  banners_.reserve(8);
  actions_.reserve(16);
  captions_.reserve(8);
  editBuffer_.reserve(256);
}
Widgets::~Widgets() = default;

namespace {
// Scripts DejaVu lacks (Chinese, Japanese, Korean; Devanagari) come from
// Debian's fallback fonts, merged into each face for the glyphs it needs.
constexpr const char* kFallbackFonts[] = {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                                          "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"};
constexpr ImWchar kBaseRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x0600, 0x06FF, 0x2000, 0x206F,
                                   0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2600, 0x27BF, 0xFFFD, 0xFFFD, 0};

// Every text of the content: its characters get glyphs before anything is drawn.
void addContentTexts(ImFontGlyphRangesBuilder& b) {
  const std::string dir = engine().assets.contentDir();
  for (const char* sub : {"/scenes", "/prefabs"}) {
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir + sub, ec)) {
      std::ifstream in(f.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      b.AddText(text.c_str(), text.c_str() + text.size());
    }
  }
}
}  // namespace

void Widgets::wantGlyphs(std::string_view text) {
  if (!regular_) return;
  for (const char* p = text.data(), *end = p + text.size(); p < end;) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (c >= 0x80 && c <= 0xFFFF && !regular_->FindGlyphNoFallback(static_cast<ImWchar>(c)) &&
        std::find(missing_.begin(), missing_.end(), static_cast<ImWchar>(c)) == missing_.end())
      missing_.push_back(static_cast<ImWchar>(c));
  }
}

bool Widgets::buildFonts() {
  ImGuiIO& io = ImGui::GetIO();
  forgetTapes();  // their glyphs are the old atlas's
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder b;
  b.AddRanges(kBaseRanges);
  addContentTexts(b);
  std::string name = engine().store.getString("PlayerName");
  b.AddText(name.c_str(), name.c_str() + name.size());
  std::string_view shown = displayOrder(name);
  b.AddText(shown.data(), shown.data() + shown.size());
  for (ImWchar c : wanted_) b.AddChar(c);
  ranges_.clear();
  b.BuildRanges(&ranges_);
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  ImFontConfig merge = cfg;
  merge.MergeMode = true;
  auto face = [&](const char* file) {
    ImFont* f = io.Fonts->AddFontFromFileTTF(file, kFontPixels, &cfg, ranges_.Data);
    if (!f) return f;
    for (const char* fb : kFallbackFonts)
      if (std::filesystem::exists(fb)) io.Fonts->AddFontFromFileTTF(fb, kFontPixels, &merge, ranges_.Data);
    return f;
  };
  regular_ = face(kFontRegular);
  bold_ = face(kFontBold);
  if (!regular_ || !bold_) {
    logError("widgets: the DejaVu fonts are missing (fonts-dejavu-core); using the built-in font");
    io.Fonts->Clear();
    regular_ = io.Fonts->AddFontDefault();
    bold_ = regular_;
    return false;
  }
  return true;
}

bool Widgets::prepareFonts() {
  if (missing_.empty()) return false;
  wanted_.insert(wanted_.end(), missing_.begin(), missing_.end());
  missing_.clear();
  buildFonts();
  ImGui::GetIO().Fonts->Build();
  return true;
}

bool Widgets::init() {
  ImGuiIO& io = ImGui::GetIO();
  buildFonts();
  ImGuiStyle& st = ImGui::GetStyle();
  st.FrameRounding = 14;
  st.GrabRounding = 14;
  st.WindowRounding = 0;
  st.WindowBorderSize = 0;
  st.AntiAliasedFill = false;
  st.WindowPadding = ImVec2(0, 0);
  st.FramePadding = ImVec2(14, 10);
  st.Colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 0.95f);
  st.Colors[ImGuiCol_FrameBgHovered] = ImVec4(1, 1, 1, 1);
  st.Colors[ImGuiCol_FrameBgActive] = ImVec4(1, 1, 1, 1);
  st.Colors[ImGuiCol_Text] = ImVec4(0.1f, 0.1f, 0.12f, 1);
  st.Colors[ImGuiCol_TextDisabled] = ImVec4(0.45f, 0.45f, 0.5f, 1);
  st.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.2f, 0.5f, 0.95f, 0.45f);
  io.IniFilename = nullptr;
  return true;
}

void Widgets::caption(std::string text, double seconds) {
  double until = engine().clock.realTime() + seconds;
  for (auto& c : captions_)
    if (c.first == text) {
      c.second = until;
      return;
    }
  captions_.emplace_back(std::move(text), until);
}

void Widgets::collect(SceneObject& o, const Rect& parent, const Canvas& c) {
  if (!o.activeInHierarchy() || o.pendingDestroy() || &o == skipped_) return;
  Rect r = parent;
  if (const RectLayout& l = o.layout(); l.present) r = c.place(parent, l.anchor, l.pivot, l.position, l.size);
  for (auto& up : o.components()) {
    Component* comp = up.get();
    const std::type_info& t = typeid(*comp);
    if (t == typeid(UiPanel)) items_.push_back({Kind::Panel, comp, r, comp->enabled()});
    else if (t == typeid(UiImage)) items_.push_back({Kind::Image, comp, r, comp->enabled()});
    else if (t == typeid(UiProgressBar)) items_.push_back({Kind::Progress, comp, r, false});
    else if (t == typeid(UiSlider)) items_.push_back({Kind::Slider, comp, r, true});
    else if (t == typeid(UiInputField)) items_.push_back({Kind::Input, comp, r, true});
    else if (t == typeid(UiButton)) items_.push_back({Kind::Button, comp, r, true});
    else if (t == typeid(UiText)) items_.push_back({Kind::Text, comp, r, false});
    else if (t == typeid(UiPlayerSettings)) items_.push_back({Kind::Settings, comp, r, true});
  }
  for (SceneObject* ch : o.children()) collect(*ch, r, c);
}

// The topmost widget that takes presses at a point, or the button, field or
// slider that holds it (a label or frame inside a button); null when none.
const void* Widgets::holderAt(float x, float y) const {
  if (modal_ || blocked_) return nullptr;
  // A press on a banner is the ad's, whatever lies under it.
  for (const Rect& b : banners_)
    if (b.contains(x, y)) return nullptr;
  for (size_t i = items_.size(); i-- > 0;) {
    const Item& t = items_[i];
    // A dialog's backdrop takes every press behind it.
    if (static_cast<int>(i) < modalItem_) return items_[static_cast<size_t>(modalItem_)].comp;
    if (!t.blocks || !t.rect.contains(x, y)) continue;
    if (t.kind == Kind::Button || t.kind == Kind::Input || t.kind == Kind::Slider) return t.comp;
    for (SceneObject* o = &t.comp->object(); o; o = o->parent()) {
      Component* h = o->getComponent<UiButton>();
      if (!h) h = o->getComponent<UiInputField>();
      if (!h) h = o->getComponent<UiSlider>();
      if (h) return h;
    }
    return t.comp;
  }
  return nullptr;
}

void Widgets::touch(long long id, TouchPhase phase, float x, float y) {
  Finger* slot = nullptr;
  for (Finger& f : fingers_)
    if (f.used && f.id == id && !f.lifted) slot = &f;
  if (phase == TouchPhase::Down) {
    if (!slot)
      for (Finger& f : fingers_)
        if (!f.used) {
          slot = &f;
          break;
        }
    if (!slot) return;  // more fingers than a hand has
    *slot = Finger{};
    slot->used = slot->down = slot->fresh = true;
    slot->id = id;
    slot->prevX = slot->x0 = x;
    slot->y0 = y;
  }
  if (!slot) return;
  slot->x = x;
  slot->y = y;
  if (phase == TouchPhase::Up) {
    slot->down = false;
    slot->lifted = true;
  }
}

void Widgets::endFingers() {
  for (Finger& f : fingers_) {
    if (f.lifted) f.used = false;
    f.fresh = false;
  }
}

void Widgets::draw(int width, int height, gl::Renderer& renderer) {
  Engine& e = engine();
  ImGuiIO& io = ImGui::GetIO();
  Canvas c = Canvas::forWindow(width, height);
  setSolidTextures(renderer.solidTexture(gl::Renderer::Fill::Round), renderer.solidTexture(gl::Renderer::Fill::Flat),
                   renderer.solidTexture(gl::Renderer::Fill::Opaque));
  items_.clear();
  actions_.clear();

  // Canvases in their order, then in scene order; later ones draw on top.
  SceneObject* canvases[32];
  int n = 0;
  auto canvasOf = [](const SceneObject& o) -> const UiCanvas* {
    for (auto& comp : o.components())
      if (typeid(*comp) == typeid(UiCanvas)) return static_cast<const UiCanvas*>(comp.get());
    return nullptr;
  };
  for (auto& up : e.world.objects())
    if (!up->parent() && n < 32 && up->activeInHierarchy() && !up->pendingDestroy() && canvasOf(*up)) canvases[n++] = up.get();
  // Insertion sort: stable like std::stable_sort, without its temporary buffer.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && canvasOf(*canvases[j])->order < canvasOf(*canvases[j - 1])->order; --j)
      std::swap(canvases[j], canvases[j - 1]);
  Rect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
  for (int i = 0; i < n; ++i) collect(*canvases[i], screen, c);
  offered_.clear();
  modalItem_ = -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].kind == Kind::Panel && items_[i].comp->enabled() && static_cast<UiPanel*>(items_[i].comp)->modal)
      modalItem_ = static_cast<int>(i);

  findCover(c, width, height);

  ImGui::SetNextWindowPos(v2(0, 0));
  ImGui::SetNextWindowSize(v2(static_cast<float>(width), static_cast<float>(height)));
  ImGui::Begin("##widgets", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window's own padding must not clip the picture's edges.
  dl->PushClipRect(v2(0, 0), v2(static_cast<float>(width), static_cast<float>(height)), false);

  std::vector<ScreenAd>& ads = adScratch();
  ads.clear();
  adSdk().onScreen(ads);
  modal_ = adSdk().consentFormOnScreen();
  for (const ScreenAd& a : ads) modal_ |= a.kind != AdKind::Banner;
  banners_.clear();
  for (const ScreenAd& a : ads) {
    if (a.kind != AdKind::Banner) continue;
    ScreenRect br = bannerRect(a.size, a.position, c.width, c.height);
    banners_.push_back({br.x * c.scale, br.y * c.scale, br.w * c.scale, br.h * c.scale});
  }

  float mx = io.MousePos.x, my = io.MousePos.y;
  bool down = io.MouseClicked[0], held = io.MouseDown[0], released = io.MouseReleased[0];
  bool overBanner = false;
  auto underBanner = [&](float x, float y) {
    for (const Rect& b : banners_)
      if (b.contains(x, y)) return true;
    return false;
  };
  overBanner = underBanner(mx, my);
  const void* topComp = holderAt(mx, my);
  captured_ = modal_ || topComp || overBanner;
  if (blocked_) down = held = released = false;
  if (down) {
    pressed_ = topComp;
    if (focused_ && focused_ != topComp) focused_ = nullptr;
  }
  // Each finger owns what it went down on until it lifts; a tap is a press and
  // a lift on the same widget.
  for (Finger& f : fingers_) {
    if (!f.used) continue;
    if (f.fresh) {
      f.owner = blocked_ ? nullptr : holderAt(f.x, f.y);
      f.captured = modal_ || f.owner || underBanner(f.x, f.y) || blocked_;
      if (f.owner && focused_ && focused_ != f.owner) focused_ = nullptr;
    }
  }
  auto fingerHolds = [&](const void* comp) {
    for (const Finger& f : fingers_)
      if (f.used && f.down && f.owner == comp) return &f;
    return static_cast<const Finger*>(nullptr);
  };
  auto fingerTaps = [&](const void* comp) {
    for (const Finger& f : fingers_)
      if (f.used && f.lifted && f.owner == comp && holderAt(f.x, f.y) == comp) return true;
    return false;
  };
  auto fingerFocuses = [&](const void* comp) {
    for (const Finger& f : fingers_)
      if (f.used && f.fresh && f.owner == comp) return true;
    return false;
  };

  for (size_t i = coverItems_; i < items_.size(); ++i) {
    Item& it = items_[i];
    const Rect& r = it.rect;
    bool hovered = it.comp == topComp;
    switch (it.kind) {
      case Kind::Panel: {
        auto* p = static_cast<UiPanel*>(it.comp);
        if (!p->enabled()) break;
        if (p->modal) fillRounded(dl, 0, 0, static_cast<float>(width), static_cast<float>(height), col(Color{0.02f, 0.03f, 0.06f, 0.72f}), 0);
        // A see-through panel leaves out what the opaque buttons on it paint:
        // each such pixel would be blended twice for nothing.
        holes = 0;
        for (size_t j = i + 1; p->color.a < 1 && j < items_.size() && holes < kMaxHoles; ++j) {
          const Item& b = items_[j];
          if (!within(&b.comp->object(), &p->object())) break;  // past the panel's own widgets
          if (b.kind != Kind::Button) continue;
          const auto* bt = static_cast<const UiButton*>(b.comp);
          if (bt->interactable && bt->color.a >= 1 && buttonCore(b.rect, c.scale, holeAt[holes])) ++holes;
        }
        fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(p->color), p->cornerRadius * c.scale);
        holes = 0;
        break;
      }
      case Kind::Image: {
        auto* im = static_cast<UiImage*>(it.comp);
        if (!im->enabled()) break;
        float round = im->cornerRadius * c.scale;
        if (im->texture) {
          auto id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(renderer.textureOf(im->texture)));
          dl->AddImageRounded(id, v2(r.x, r.y), v2(r.x + r.w, r.y + r.h), v2(0, 0), v2(1, 1), col(im->color), round);
        } else {
          fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(im->color), round);
        }
        break;
      }
      case Kind::Text: {
        auto* t = static_cast<UiText*>(it.comp);
        if (!t->enabled()) break;
        int align = t->align == "left" ? -1 : t->align == "right" ? 1 : 0;
        wantGlyphs(displayOrder(t->text));
        drawText(dl, regular_, static_cast<float>(t->fontSize) * c.scale, r, t->color, t->text, align, true);
        break;
      }
      case Kind::Progress: {
        auto* p = static_cast<UiProgressBar*>(it.comp);
        float round = std::min(r.h * 0.5f, 16 * c.scale);
        fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(Color{0, 0, 0, 0.45f}), round);
        float v = std::clamp(p->value, 0.0f, 1.0f);
        float pad = std::max(2.0f, 3 * c.scale);
        if (v > 0)
          fillRounded(dl, r.x + pad, r.y + pad, r.x + pad + (r.w - 2 * pad) * v, r.y + r.h - pad, col(p->color), std::max(0.0f, round - pad));
        char pct[16];
        std::snprintf(pct, sizeof pct, "%d%%", static_cast<int>(std::lround(v * 100)));
        drawText(dl, bold_, r.h * 0.6f, r, Color{1, 1, 1, 1}, pct, 0, false);
        break;
      }
      case Kind::Button: {
        auto* b = static_cast<UiButton*>(it.comp);
        bool live = b->enabled() && b->interactable;
        bool pressedNow = live && ((hovered && held && pressed_ == b) || fingerHolds(b));
        // Not interactable: a greyed tint; disabled component: its colour, no feedback.
        float dim = b->interactable ? 1.0f : 0.55f;
        Color fill = b->color;
        if (!b->interactable) fill = {0.55f + fill.r * 0.2f, 0.55f + fill.g * 0.2f, 0.55f + fill.b * 0.2f, fill.a * 0.75f};
        // A child text is the button's label, as scenes usually build them.
        bool childLabel = false;
        for (SceneObject* ch : b->object().children())
          childLabel |= ch->activeInHierarchy() && ch->getComponent<UiText>() != nullptr;
        drawButton(dl, r, fill, childLabel ? std::string_view() : std::string_view(b->label), pressedNow, live && hovered, dim,
                   c.scale);
        if (!b->selectedKey.empty() && e.store.getInt(b->selectedKey) == b->selectedValue) {
          // The current choice: a check mark on the corner, as the menu's marks show it.
          float m = 18 * c.scale;
          fillCircle(dl, r.x + r.w - m, r.y + m, m, col(Color{0.18f, 0.75f, 0.32f, 1}), 20);
          drawText(dl, regular_, 26 * c.scale, Rect{r.x + r.w - 2 * m, r.y, 2 * m, 2 * m}, Color{1, 1, 1, 1}, "\xE2\x9C\x93", 0, false);
        }
        if ((released && hovered && pressed_ == b) || fingerTaps(b)) actions_.push_back({Action::Type::Click, b, 0, {}});
        break;
      }
      case Kind::Slider: {
        auto* s = static_cast<UiSlider*>(it.comp);
        float trackH = std::max(8.0f, r.h * 0.28f);
        float knob = std::max(trackH * 1.2f, std::min(r.h * 0.5f, 26 * c.scale));
        float x0 = r.x + knob, x1 = r.x + r.w - knob, cy = r.cy();
        float range = s->maxValue - s->minValue;
        float t = range != 0 ? std::clamp((s->value - s->minValue) / range, 0.0f, 1.0f) : 0.0f;
        fillRounded(dl, x0 - trackH * 0.5f, cy - trackH * 0.5f, x1 + trackH * 0.5f, cy + trackH * 0.5f, col(Color{0, 0, 0, 0.4f}), trackH * 0.5f);
        fillRounded(dl, x0 - trackH * 0.5f, cy - trackH * 0.5f, x0 + (x1 - x0) * t, cy + trackH * 0.5f, col(Color{0.2f, 0.75f, 0.35f, 1}), trackH * 0.5f);
        float kx = x0 + (x1 - x0) * t;
        fillCircle(dl, kx, cy + 2 * c.scale, knob, col(Color{0, 0, 0, 0.3f}), 24);
        fillCircle(dl, kx, cy, knob, col(Color{1, 1, 1, 1}), 24);
        dl->AddCircle(v2(kx, cy), knob * 0.55f, col(Color{0.2f, 0.75f, 0.35f, 1}), 24, 3 * c.scale);
        const Finger* f = fingerHolds(s);
        if (((held && pressed_ == s) || f) && s->enabled() && x1 > x0) {
          float nt = std::clamp(((f ? f->x : mx) - x0) / (x1 - x0), 0.0f, 1.0f);
          float nv = s->minValue + nt * range;
          if (std::fabs(nv - s->value) > 1e-6f) actions_.push_back({Action::Type::Slide, s, nv, {}});
        }
        break;
      }
      case Kind::Settings:
        if (it.comp->enabled()) settings_->draw(dl, r, c.scale, *this);
        break;
      case Kind::Input: {
        auto* f = static_cast<UiInputField*>(it.comp);
        float round = std::min(r.h * 0.5f, 18 * c.scale);
        bool editing = focused_ == f && f->interactable;
        fillRounded(dl, r.x, r.y + 3 * c.scale, r.x + r.w, r.y + r.h + 3 * c.scale, col(Color{0, 0, 0, 0.25f}), round);
        fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(Color{1, 1, 1, f->interactable ? 0.97f : 0.6f}), round);
        if (editing) dl->AddRect(v2(r.x, r.y), v2(r.x + r.w, r.y + r.h), col(Color{0.2f, 0.5f, 0.95f, 1}), round, 0, 3 * c.scale);
        float size = std::min(r.h * 0.5f, 34 * c.scale);
        Rect tr{r.x + round * 0.8f, r.y, r.w - round * 1.6f, r.h};
        if (((down && hovered) || fingerFocuses(f)) && f->interactable && focused_ != f) {
          focused_ = f;
          editBuffer_ = f->text;
          editing = true;
        }
        if (editing) {
          // ImGui's text editor, frameless, over our box.
          ImGui::SetCursorScreenPos(v2(tr.x, r.y + (r.h - size) * 0.5f - 4));
          ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
          ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
          ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
          ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, v2(0, 4));
          ImGui::PushFont(regular_);
          ImGui::SetWindowFontScale(size / kFontPixels);
          ImGui::SetNextItemWidth(tr.w);
          if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
          ImGui::PushID(f);
          bool changed = ImGui::InputText("##field", &editBuffer_);
          bool enter = ImGui::IsItemDeactivated() || ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeyPadEnter);
          ImGui::PopID();
          ImGui::SetWindowFontScale(1);
          ImGui::PopFont();
          ImGui::PopStyleVar();
          ImGui::PopStyleColor(3);
          if (changed) {
            if (f->characterLimit > 0) truncateUtf8(editBuffer_, static_cast<size_t>(f->characterLimit));
            if (editBuffer_ != f->text) actions_.push_back({Action::Type::Type, f, 0, editBuffer_});
          }
          if (enter && !changed) focused_ = nullptr;
        } else if (f->text.empty()) {
          drawText(dl, regular_, size, tr, Color{0.5f, 0.5f, 0.55f, 1}, f->placeholder, -1, false);
        } else {
          wantGlyphs(displayOrder(f->text));
          drawText(dl, regular_, size, tr, Color{0.1f, 0.1f, 0.12f, 1}, f->text, -1, false);
        }
        break;
      }
    }
  }

  drawAds(dl, c, width, height);
  drawCaptions(dl, c, width, height);
  dl->PopClipRect();
  ImGui::End();
  if (released) pressed_ = nullptr;
}

// Leading opaque square-cornered panels of one colour that span the width
// and touch the top or bottom edge. A blended widget pixel costs a software
// rasteriser about as much as a 3D one, and a letterbox is a quarter of the
// screen: cleared instead, it costs little, and the 3D under it nothing.
void Widgets::findCover(const Canvas& c, int width, int height) {
  cover_ = {};
  coverItems_ = 0;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  float top = 0, bottom = 0;
  size_t i = 0;
  for (; i < items_.size(); ++i) {
    const Item& it = items_[i];
    if (it.kind != Kind::Panel) break;
    const auto* p = static_cast<const UiPanel*>(it.comp);
    if (!p->enabled()) continue;  // draws nothing
    const Rect& r = it.rect;
    const Color& k = p->color;
    bool sameColour = top + bottom == 0 || (k.r == cover_.color.r && k.g == cover_.color.g && k.b == cover_.color.b);
    bool band = !p->modal && k.a >= 1 && p->cornerRadius * c.scale < 1 && sameColour && r.x <= 0 && r.x + r.w >= W && r.h > 0;
    if (band && r.y <= 0) top = std::max(top, r.y + r.h);
    else if (band && r.y + r.h >= H) bottom = std::max(bottom, H - r.y);
    else break;
    cover_.color = k;
  }
  if (top + bottom <= 0) return;
  coverItems_ = i;
  cover_.top = static_cast<int>(std::clamp(std::lround(top), 0L, static_cast<long>(height)));
  cover_.bottom = static_cast<int>(std::clamp(std::lround(bottom), 0L, static_cast<long>(height - cover_.top)));
}

void Widgets::drawAds(ImDrawList* dl, const Canvas& c, int width, int height) {
  ImGuiIO& io = ImGui::GetIO();
  float mx = io.MousePos.x, my = io.MousePos.y;
  float W = static_cast<float>(width), H = static_cast<float>(height), s = c.scale;
  bool down = io.MouseClicked[0], released = io.MouseReleased[0];
  if (down) adPressed_ = false;
  auto button = [&](const Rect& r, Color fill, std::string_view label) {
    bool hov = r.contains(mx, my);
    if (down && hov) adPressed_ = true;
    drawButton(dl, r, fill, label, hov && io.MouseDown[0] && adPressed_, hov, 1, s);
    return released && hov && adPressed_;
  };
  auto badge = [&](float x, float y) {
    float bh = 26 * s;
    fillRounded(dl, x, y, x + 44 * s, y + bh, col(Color{0.98f, 0.78f, 0.1f, 1}), 6 * s);
    drawText(dl, bold_, bh * 0.7f, Rect{x, y, 44 * s, bh}, Color{0.1f, 0.1f, 0.1f, 1}, "Ad", 0, false);
  };
  for (const ScreenAd& a : adScratch()) {
    if (a.kind == AdKind::Banner) {
      ScreenRect b = bannerRect(a.size, a.position, c.width, c.height);
      Rect r{b.x * s, b.y * s, b.w * s, b.h * s};
      fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(Color{0.97f, 0.97f, 0.99f, 1}), 6 * s);
      badge(r.x + 4 * s, r.y + 4 * s);  // before the outline, which it does not touch: one layer
      dl->AddRect(v2(r.x, r.y), v2(r.x + r.w, r.y + r.h), col(Color{0.35f, 0.45f, 0.7f, 1}), 6 * s, 0, 2 * s);
      std::string_view text = a.creative && !a.creative->empty() ? std::string_view(*a.creative) : "House ad";
      drawText(dl, bold_, std::min(r.h * 0.38f, 30 * s), Rect{r.x + 52 * s, r.y, r.w - 56 * s, r.h}, Color{0.15f, 0.2f, 0.4f, 1},
               text, 0, true);
      continue;
    }
    fillRounded(dl, 0, 0, W, H, col(Color{0.05f, 0.07f, 0.12f, 0.97f}), 0);
    Rect card{W * 0.15f, H * 0.14f, W * 0.7f, H * 0.72f};
    fillRounded(dl, card.x, card.y, card.x + card.w, card.y + card.h, col(Color{0.16f, 0.47f, 0.85f, 1}), 28 * s);
    badge(card.x + 20 * s, card.y + 20 * s);
    std::string_view kindName = adKindName(a.kind);
    drawText(dl, regular_, 30 * s, Rect{card.x, card.y + 20 * s, card.w, 40 * s}, Color{1, 1, 1, 0.85f}, kindName, 0, false);
    std::string_view text = a.creative && !a.creative->empty() ? std::string_view(*a.creative) : "House ad";
    drawText(dl, bold_, 56 * s, Rect{card.x + 40 * s, card.y + 80 * s, card.w - 80 * s, card.h - 160 * s}, Color{1, 1, 1, 1}, text,
             0, true);
    if (a.closable) {
      Rect close{W - 110 * s, 24 * s, 86 * s, 86 * s};
      if (button(close, Color{0.85f, 0.2f, 0.2f, 1}, "X")) adClose_ = true;
    } else {
      drawText(dl, regular_, 26 * s, Rect{card.x, card.y + card.h - 60 * s, card.w, 40 * s}, Color{1, 1, 1, 0.75f},
               "The ad can be closed in a moment", 0, false);
    }
  }
  if (adSdk().consentFormOnScreen()) {
    fillRounded(dl, 0, 0, W, H, col(Color{0, 0, 0, 0.6f}), 0);
    Rect d{W * 0.5f - 380 * s, H * 0.5f - 220 * s, 760 * s, 440 * s};
    fillRounded(dl, d.x, d.y, d.x + d.w, d.y + d.h, col(Color{0.98f, 0.98f, 1, 1}), 28 * s);
    drawText(dl, bold_, 44 * s, Rect{d.x, d.y + 24 * s, d.w, 60 * s}, Color{0.1f, 0.12f, 0.2f, 1}, "Your privacy", 0, false);
    drawText(dl, regular_, 28 * s, Rect{d.x + 40 * s, d.y + 100 * s, d.w - 80 * s, 180 * s}, Color{0.2f, 0.22f, 0.3f, 1},
             "We show ads to keep the game free. May our ad partners use data from this device to choose the ads you see?",
             0, true);
    if (button(Rect{d.x + 50 * s, d.y + d.h - 130 * s, 300 * s, 96 * s}, Color{0.5f, 0.52f, 0.58f, 1}, "Refuse")) consent_ = 0;
    if (button(Rect{d.x + d.w - 350 * s, d.y + d.h - 130 * s, 300 * s, 96 * s}, Color{0.2f, 0.7f, 0.3f, 1}, "Accept")) consent_ = 1;
  }
}

void Widgets::drawCaptions(ImDrawList* dl, const Canvas& c, int width, int height) {
  double now = engine().clock.realTime();
  std::erase_if(captions_, [now](const auto& cap) { return cap.second <= now; });
  float s = c.scale, y = static_cast<float>(height) - 250 * s;
  for (auto it = captions_.rbegin(); it != captions_.rend(); ++it) {
    ImVec2 sz = bold_->CalcTextSizeA(40 * s, 1e9f, 0, it->first.data(), it->first.data() + it->first.size());
    Rect r{(static_cast<float>(width) - sz.x) * 0.5f - 24 * s, y, sz.x + 48 * s, 64 * s};
    fillRounded(dl, r.x, r.y, r.x + r.w, r.y + r.h, col(Color{0, 0, 0, 0.7f}), 18 * s);
    drawText(dl, bold_, 40 * s, r, Color{1, 0.92f, 0.3f, 1}, it->first, 0, false);
    y -= 76 * s;
  }
}

void Widgets::applyActions() {
  // Traced as the runner traces a script's input, so a replay gives the same trace.
  auto input = [&](const std::string& line) {
    if (record_) record_(line);
    trace("input", line);
  };
  for (Action& a : actions_) {
    const std::string path = a.comp->object().path();
    switch (a.type) {
      case Action::Type::Click: {
        auto* b = static_cast<UiButton*>(a.comp);
        input("click " + path);
        auto res = b->click();
        if (res != UiButton::Click::Done) trace("ignored", "click " + path + " (" + UiButton::reason(res) + ")");
        break;
      }
      case Action::Type::Slide: {
        auto* sl = static_cast<UiSlider*>(a.comp);
        char v[32];
        std::snprintf(v, sizeof v, "%.9g", static_cast<double>(a.value));
        input("slide " + path + " " + v);
        sl->setValue(static_cast<float>(std::strtod(v, nullptr)));
        break;
      }
      case Action::Type::Type: {
        auto* f = static_cast<UiInputField*>(a.comp);
        input("type " + path + " " + a.text);
        f->setText(a.text);
        break;
      }
    }
    // A click may have hidden or replaced the rest of this frame's widgets.
    if (a.type == Action::Type::Click) break;
  }
  actions_.clear();
  endFingers();
  if (adClose_) {
    if (record_) record_("ad close");
    adSdk().closeFullScreen();
  }
  if (consent_ >= 0) {
    if (record_) record_(consent_ ? "consent accept" : "consent refuse");
    adSdk().answerConsent(consent_ == 1);
  }
  adClose_ = false;
  consent_ = -1;
}


bool Widgets::tapped(const Rect& r) const {
  if (modal_) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseReleased[0] && r.contains(io.MousePos.x, io.MousePos.y) && r.contains(io.MouseClickedPos[0].x, io.MouseClickedPos[0].y))
    return true;
  for (const Finger& f : fingers_)
    if (f.used && f.lifted && r.contains(f.x, f.y) && r.contains(f.x0, f.y0)) return true;
  return false;
}

bool Widgets::heldIn(const Rect& r, float& x) const {
  if (modal_) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDown[0] && r.contains(io.MouseClickedPos[0].x, io.MouseClickedPos[0].y)) return x = io.MousePos.x, true;
  for (const Finger& f : fingers_)
    if (f.used && f.down && r.contains(f.x0, f.y0)) return x = f.x, true;
  return false;
}

void Widgets::offer(const char* name, const Rect& r, bool round) { offered_.push_back({nullptr, name, r, round}); }

namespace {

// Shapes with some area in common (edges that only touch do not count).
bool overlaps(const Offered& a, const Rect& b, bool bRound) {
  const Rect& r = a.rect;
  if (!(r.x < b.x + b.w && b.x < r.x + r.w && r.y < b.y + b.h && b.y < r.y + r.h)) return false;
  if (!a.round && !bRound) return true;
  if (a.round && bRound) {
    float d = std::hypot(r.cx() - b.cx(), r.cy() - b.cy());
    return d < (r.w + b.w) * 0.5f;
  }
  const Rect& c = a.round ? r : b;
  const Rect& q = a.round ? b : r;
  float px = std::clamp(c.cx(), q.x, q.x + q.w), py = std::clamp(c.cy(), q.y, q.y + q.h);
  return std::hypot(px - c.cx(), py - c.cy()) < c.w * 0.5f;
}

std::string describe(const Rect& r) {
  char b[64];
  std::snprintf(b, sizeof b, " (%.0f,%.0f %.0fx%.0f)", static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.w),
                static_cast<double>(r.h));
  return b;
}

}  // namespace

std::vector<std::string> Widgets::layoutFaults() const {
  std::vector<std::string> out;
  // Under a full-screen ad nothing is offered, so nothing could be checked.
  if (modal_) return {"a full-screen ad or the consent form covers the game"};
  struct Control {
    std::string name;
    Offered shape;
    const SceneObject* obj = nullptr;  // a scene widget's object
    size_t item = 0;
  };
  std::vector<Control> controls;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (static_cast<int>(i) < modalItem_) continue;  // behind the dialog's backdrop
    const Item& it = items_[i];
    bool offered = false;
    if (it.kind == Kind::Button) offered = it.comp->enabled() && static_cast<UiButton*>(it.comp)->interactable;
    else if (it.kind == Kind::Slider) offered = it.comp->enabled();
    else if (it.kind == Kind::Input) offered = it.comp->enabled() && static_cast<UiInputField*>(it.comp)->interactable;
    if (offered) controls.push_back({it.comp->object().path(), {it.comp, nullptr, it.rect, false}, &it.comp->object(), i});
  }
  for (const Offered& o : offered_) controls.push_back({o.name, o, nullptr, items_.size()});

  for (const Control& k : controls)
    for (const Rect& b : banners_)
      if (overlaps(k.shape, b, false)) out.push_back(k.name + describe(k.shape.rect) + " lies under an ad banner" + describe(b));

  // Drawn over a scene control by a panel or picture that is not part of it.
  for (const Control& k : controls) {
    if (!k.obj) continue;
    for (size_t j = k.item + 1; j < items_.size(); ++j) {
      const Item& t = items_[j];
      if ((t.kind != Kind::Panel && t.kind != Kind::Image) || !t.comp->enabled()) continue;
      float alpha = t.kind == Kind::Panel ? static_cast<UiPanel*>(t.comp)->color.a : static_cast<UiImage*>(t.comp)->color.a;
      if (alpha < 0.5f || within(&t.comp->object(), k.obj) || !overlaps(k.shape, t.rect, false)) continue;
      out.push_back(k.name + describe(k.shape.rect) + " is hidden by " + t.comp->object().path() + describe(t.rect));
      break;
    }
  }

  for (size_t a = 0; a < controls.size(); ++a)
    for (size_t b = a + 1; b < controls.size(); ++b) {
      const Control &p = controls[a], &q = controls[b];
      if (p.obj && q.obj && (within(p.obj, q.obj) || within(q.obj, p.obj))) continue;
      if (overlaps(p.shape, q.shape.rect, q.shape.round))
        out.push_back(p.name + describe(p.shape.rect) + " overlaps " + q.name + describe(q.shape.rect));
    }

  for (const Item& it : items_) {
    if (it.kind == Kind::Panel && it.comp->enabled() && static_cast<UiPanel*>(it.comp)->modal && static_cast<UiPanel*>(it.comp)->color.a < 0.99f) {
      char a[32];
      std::snprintf(a, sizeof a, " (alpha %.2f)", static_cast<double>(static_cast<UiPanel*>(it.comp)->color.a));
      out.push_back("the dialog " + it.comp->object().path() + " is see-through" + a);
    }
    // Every character drawn has a glyph in the face that draws it.
    std::string_view text;
    const ImFont* face = regular_;
    if (it.kind == Kind::Text && it.comp->enabled()) text = static_cast<UiText*>(it.comp)->text;
    if (it.kind == Kind::Button) text = static_cast<UiButton*>(it.comp)->label, face = bold_;
    if (!face) continue;
    for (const char* p = text.data(), *end = p + text.size(); p < end;) {
      unsigned c = 0;
      int n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) break;
      p += n;
      if (c < 0x20 || c > 0xFFFF || face->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
      char u[64];
      std::snprintf(u, sizeof u, " has no glyph for U+%04X", c);
      out.push_back(it.comp->object().path() + u);
    }
  }
  return out;
}

}  // namespace bw::ui
