/*
 * Holds the class descriptions and looks them up by name or by type, and turns field memory into
 * generic values and those into text or plain types. Each lookup in the registry first passes
 * through fill(), which runs the deferred filler once; the filler's own lookups come back through
 * the same path. Operations called by name use the conversions at the end to fit a value to their
 * parameter.
 */
#include "platform/core/reflect.h"

#include <cstdio>
#include <mutex>

#include "platform/core/assets.h"
#include "platform/core/object.h"

namespace bw {

Registry& Registry::get() {
  static Registry r;
  return r;
}

ClassInfo* Registry::add(const std::string& name, std::type_index t) {
  if (byType_.count(t)) return nullptr;
  auto info = std::make_unique<ClassInfo>();
  info->name = name;
  info->type = t;
  ClassInfo* p = info.get();
  // The vector may move its unique_ptrs as it grows, but the ClassInfo itself stays put, so the
  // pointers in both maps remain valid.
  classes_.push_back(std::move(info));
  byName_[name] = p;
  byType_[t] = p;
  return p;
}

void Registry::fillOnFirstLookup(void (*filler)()) { fill_.store(filler, std::memory_order_release); }

// A second thread looking up meanwhile waits for the whole fill; the filling
// thread's own lookups (a description naming another class) see it as it grows.
void Registry::fill() const {
  // Pairs with the release store of null below: a thread that reads null here sees the finished
  // maps and needs no lock.
  if (!fill_.load(std::memory_order_acquire)) return;
  static std::recursive_mutex busy;
  static thread_local bool filling = false;
  std::lock_guard<std::recursive_mutex> lock(busy);
  // The recursive mutex lets the filling thread in again, and this flag keeps it from starting the
  // filler a second time.
  if (filling) return;
  if (auto f = fill_.load(std::memory_order_relaxed)) {
    filling = true;
    f();
    filling = false;
    // Cleared only after the filler returns; any earlier, other threads would pass the check at
    // the top and read maps still being changed.
    fill_.store(nullptr, std::memory_order_release);
  }
}

const ClassInfo* Registry::find(std::string_view name) const {
  fill();
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(std::type_index t) const {
  fill();
  auto it = byType_.find(t);
  return it == byType_.end() ? nullptr : it->second;
}

const std::vector<std::unique_ptr<ClassInfo>>& Registry::all() const {
  fill();
  return classes_;
}

void Registry::resetClassWide() const {
  for (auto& c : classes_)
    for (auto& r : c->resetClassWide) r();
}

// The first match wins. The result points into the vector, so adding another field can invalidate
// it.
const FieldDesc* ClassInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpDesc* ClassInfo::op(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

// The casts are unchecked: p must be the address of a field of exactly the type that t describes.
Value readValue(const TypeDesc& t, const void* p) {
  switch (t.kind) {
    case Kind::Bool: return *static_cast<const bool*>(p);
    case Kind::Int: return *static_cast<const int*>(p);
    case Kind::Float: return *static_cast<const float*>(p);
    case Kind::Text: return *static_cast<const std::string*>(p);
    case Kind::Vec2: return *static_cast<const Vec2*>(p);
    case Kind::Vec3: return *static_cast<const Vec3*>(p);
    case Kind::Color: return *static_cast<const Color*>(p);
    case Kind::Quat: return *static_cast<const Quat*>(p);
    case Kind::Object: return *static_cast<SceneObject* const*>(p);
    // The field holds a pointer to a derived class, so the typed getter reads it as that and
    // converts it to the base; only t knows the class.
    case Kind::Component: return t.getComponent(p);
    case Kind::Asset: return t.getAsset(p);
    case Kind::List:
    case Kind::Bindings: return {};
  }
  return {};
}

namespace {
// printf-style, for the small fixed shapes below.
template <class... A> std::string format(const char* f, A... a) {
  char b[160];
  // Every argument goes in as a double, so the format may hold only floating-point conversions
  // such as %g, which keeps six significant digits. Longer output is cut to fit the buffer.
  std::snprintf(b, sizeof b, f, static_cast<double>(a)...);
  return b;
}
}  // namespace

std::string toText(const Value& v) {
  struct V {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const { return format("%g", f); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Vec2& a) const { return format("(%g, %g)", a.x, a.y); }
    std::string operator()(const Vec3& a) const { return format("(%g, %g, %g)", a.x, a.y, a.z); }
    std::string operator()(const Color& c) const { return format("(%g, %g, %g, %g)", c.r, c.g, c.b, c.a); }
    std::string operator()(const Quat& q) const { return format("(%g, %g, %g, %g)", q.x, q.y, q.z, q.w); }
    std::string operator()(SceneObject* o) const { return o ? o->path() : "none"; }
    std::string operator()(Component* c) const {
      return c ? c->object().path() + ":" + c->classInfo().name : "none";
    }
    std::string operator()(const Asset* a) const { return a ? a->name : "none"; }
  };
  return std::visit(V{}, v);
}

// A float loses its fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Kinds not tested here
// give 0.
int valueToInt(const Value& v) {
  if (auto* i = std::get_if<int>(&v)) return *i;
  if (auto* f = std::get_if<float>(&v)) return static_cast<int>(*f);
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return 0;
}
float valueToFloat(const Value& v) {
  if (auto* f = std::get_if<float>(&v)) return *f;
  if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
  return 0;
}
bool valueToBool(const Value& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* i = std::get_if<int>(&v)) return *i != 0;
  return false;
}
// An absent value becomes empty text here, not the "none" of toText, so an operation called
// without its argument receives an empty string.
std::string valueToText(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (std::holds_alternative<std::monostate>(v)) return {};
  return toText(v);
}

// Defined here because the header only forward-declares Component and Sequence, and calling start
// needs the full class.
void startByName(Component& c, Sequence&& s) { c.start(std::move(s)); }

}  // namespace bw
