// Class descriptions: the one registry through which scene files set fields,
// bindings and delayed calls find operations by name, and the headless runner
// walks field paths. Every component class describes itself once with a
// ClassBuilder; nothing else lists its fields or operations.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/core/math.h"

namespace bw {

class Component;
class SceneObject;
class Sequence;
struct Asset;
struct Material;
struct Mesh;
struct SoundClip;
struct Texture;
struct Binding;

enum class Kind { Bool, Int, Float, Text, Vec2, Vec3, Color, Quat, Object, Component, Asset, List, Bindings };

struct TypeDesc {
  Kind kind;
  const TypeDesc* elem = nullptr;              // List: element type
  const std::type_info* target = nullptr;      // Component: the referenced class; Asset: the asset type
  std::string_view assetKind{};                // Asset: "material", "mesh", "sound", "texture"
  size_t (*size)(const void*) = nullptr;       // List
  void* (*at)(void*, size_t) = nullptr;        // List
  void (*resize)(void*, size_t) = nullptr;     // List
  void (*name)(void*, const char* cls, const char* field) = nullptr;  // List: names for its error lines
  Component* (*getComponent)(const void*) = nullptr;
  bool (*setComponent)(void*, Component*) = nullptr;  // false when the component is of another class
  const Asset* (*getAsset)(const void*) = nullptr;
  bool (*setAsset)(void*, const Asset*) = nullptr;
};

// A field's value read generically (runner output, comparisons).
using Value = std::variant<std::monostate, bool, int, float, std::string, Vec2, Vec3, Color, Quat,
                           SceneObject*, Component*, const Asset*>;

std::string toText(const Value& v);

struct FieldDesc {
  std::string name;
  const TypeDesc* type = nullptr;
  std::function<void*(Component*)> address;  // instance fields
  void* staticAddress = nullptr;              // class-wide values
  bool optional = false;                      // a reference that the scene may leave empty
  size_t minLength = 0;                       // lists: entries the scene must provide
  std::string sameLengthAs;                   // lists: must match this other list's length
  bool classWide() const { return staticAddress != nullptr; }
  void* addressIn(Component* c) const { return classWide() ? staticAddress : address(c); }
};

// Reads the value at a field address (lists and bindings read as monostate).
Value readValue(const TypeDesc& t, const void* p);

struct OpArg {
  Value value;
  bool present = false;
};

struct OpDesc {
  std::string name;
  std::vector<Kind> params;  // at most one parameter
  const std::type_info* paramComponent = nullptr;
  bool returnsValue = false;
  std::function<Value(Component&, const Value*)> call;
};

struct ClassInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldDesc> fields;
  std::vector<OpDesc> ops;
  std::vector<std::function<void()>> resetClassWide;
  bool takesFrameSteps = true;  // the class overrides Component::onFrame
  bool takesGoingHooks = true;  // the class overrides Component::onDisable or onDestroy

  const FieldDesc* field(std::string_view n) const;
  const OpDesc* op(std::string_view n) const;
};

class Registry {
 public:
  static Registry& get();
  // Null when the class is described already.
  ClassInfo* add(const std::string& name, std::type_index t);
  // The lookups below first run `filler` (once, on whichever thread looks first):
  // a launch that loads no scene and names no class describes none.
  void fillOnFirstLookup(void (*filler)());
  const ClassInfo* find(std::string_view name) const;
  const ClassInfo* find(std::type_index t) const;
  const std::vector<std::unique_ptr<ClassInfo>>& all() const;
  // Every class-wide value back to its start value (a class not described yet
  // holds its start value still).
  void resetClassWide() const;

 private:
  void fill() const;
  mutable std::atomic<void (*)()> fill_{nullptr};
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::map<std::string, ClassInfo*, std::less<>> byName_;
  std::map<std::type_index, ClassInfo*> byType_;
};

// Type descriptions of the field types the scene files know.
template <class T> struct TypeOf;
template <class T> const TypeDesc& typeOf() { return TypeOf<T>::desc(); }

#define BW_SIMPLE_TYPE(T, K) \
  template <> struct TypeOf<T> { static const TypeDesc& desc() { static const TypeDesc d{K}; return d; } };
BW_SIMPLE_TYPE(bool, Kind::Bool)
BW_SIMPLE_TYPE(int, Kind::Int)
BW_SIMPLE_TYPE(float, Kind::Float)
BW_SIMPLE_TYPE(std::string, Kind::Text)
BW_SIMPLE_TYPE(Vec2, Kind::Vec2)
BW_SIMPLE_TYPE(Vec3, Kind::Vec3)
BW_SIMPLE_TYPE(Color, Kind::Color)
BW_SIMPLE_TYPE(Quat, Kind::Quat)
BW_SIMPLE_TYPE(SceneObject*, Kind::Object)
#undef BW_SIMPLE_TYPE

template <> struct TypeOf<std::vector<Binding>> {
  static const TypeDesc& desc() { static const TypeDesc d{Kind::Bindings}; return d; }
};

template <class T> constexpr std::string_view assetKindOf();
template <> constexpr std::string_view assetKindOf<Material>() { return "material"; }
template <> constexpr std::string_view assetKindOf<Mesh>() { return "mesh"; }
template <> constexpr std::string_view assetKindOf<SoundClip>() { return "sound"; }
template <> constexpr std::string_view assetKindOf<Texture>() { return "texture"; }

template <class T> struct TypeOf<T*> {
  static const TypeDesc& desc() {
    if constexpr (std::is_base_of_v<Asset, std::remove_const_t<T>>) {
      using A = std::remove_const_t<T>;
      static const TypeDesc d{.kind = Kind::Asset, .target = &typeid(A), .assetKind = assetKindOf<A>(),
          .getAsset = [](const void* p) -> const Asset* { return *static_cast<T* const*>(p); },
          .setAsset = [](void* p, const Asset* a) {
            auto* t = dynamic_cast<T*>(a);
            if (a && !t) return false;
            *static_cast<T**>(p) = t;
            return true;
          }};
      return d;
    } else {
      static const TypeDesc d{.kind = Kind::Component, .target = &typeid(T),
          .getComponent = [](const void* p) -> Component* { return *static_cast<T* const*>(p); },
          .setComponent = [](void* p, Component* c) {
            T* t = dynamic_cast<T*>(c);
            if (c && !t) return false;
            *static_cast<T**>(p) = t;
            return true;
          }};
      return d;
    }
  }
};

template <class T> struct TypeOf<std::vector<T>> {
  static const TypeDesc& desc() {
    static const TypeDesc d{.kind = Kind::List, .elem = &typeOf<T>(),
        .size = [](const void* p) { return static_cast<const std::vector<T>*>(p)->size(); },
        .at = [](void* p, size_t i) -> void* { return &(*static_cast<std::vector<T>*>(p))[i]; },
        .resize = [](void* p, size_t n) { static_cast<std::vector<T>*>(p)->resize(n); },
        .name = [](void*, const char*, const char*) {}};
    return d;
  }
};

template <class T> class List;
template <class T> struct TypeOf<List<T>> {
  static const TypeDesc& desc() {
    static const TypeDesc d{.kind = Kind::List, .elem = &typeOf<T>(),
        .size = [](const void* p) { return static_cast<const List<T>*>(p)->size(); },
        .at = [](void* p, size_t i) -> void* { return &static_cast<List<T>*>(p)->items[i]; },
        .resize = [](void* p, size_t n) { static_cast<List<T>*>(p)->items.resize(n); },
        .name = [](void* p, const char* c, const char* f) { static_cast<List<T>*>(p)->setNames(c, f); }};
    return d;
  }
};

template <class T> struct ParamKind;
template <> struct ParamKind<int> { static constexpr Kind k = Kind::Int; };
template <> struct ParamKind<float> { static constexpr Kind k = Kind::Float; };
template <> struct ParamKind<bool> { static constexpr Kind k = Kind::Bool; };
template <> struct ParamKind<std::string> { static constexpr Kind k = Kind::Text; };
template <> struct ParamKind<const std::string&> { static constexpr Kind k = Kind::Text; };


int valueToInt(const Value& v);
float valueToFloat(const Value& v);
bool valueToBool(const Value& v);
std::string valueToText(const Value& v);

// Starts a sequence returned by an operation called by name on its component.
void startByName(Component& c, Sequence&& s);

template <class T> class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class F> ClassBuilder& field(const std::string& name, F T::*member) {
    FieldDesc d;
    d.name = name;
    d.type = &typeOf<F>();
    d.address = [member](Component* c) -> void* { return &(static_cast<T*>(c)->*member); };
    info_.fields.push_back(std::move(d));
    return *this;
  }
  // A class-wide value; the value it holds now is its start value.
  template <class F> ClassBuilder& classWide(const std::string& name, F* p) {
    FieldDesc d;
    d.name = name;
    d.type = &typeOf<F>();
    d.staticAddress = p;
    info_.fields.push_back(std::move(d));
    info_.resetClassWide.push_back([p, start = *p] { *p = start; });
    return *this;
  }
  // Marks the field described last as one the scene may leave empty.
  ClassBuilder& optional() { info_.fields.back().optional = true; return *this; }
  // Constraints on the list described last, checked when a scene loads.
  ClassBuilder& minLength(size_t n) { info_.fields.back().minLength = n; return *this; }
  ClassBuilder& sameLengthAs(const std::string& other) { info_.fields.back().sameLengthAs = other; return *this; }

  template <class R> ClassBuilder& op(const std::string& name, R (T::*m)()) {
    OpDesc d;
    d.name = name;
    d.returnsValue = !std::is_void_v<R> && !std::is_same_v<R, Sequence>;
    d.call = [m](Component& c, const Value*) -> Value {
      T& t = static_cast<T&>(c);
      if constexpr (std::is_void_v<R>) { (t.*m)(); return {}; }
      else if constexpr (std::is_same_v<R, Sequence>) { startByName(c, (t.*m)()); return {}; }
      else return Value{(t.*m)()};
    };
    info_.ops.push_back(std::move(d));
    return *this;
  }
  template <class R, class A> ClassBuilder& op(const std::string& name, R (T::*m)(A)) {
    OpDesc d;
    d.name = name;
    d.returnsValue = !std::is_void_v<R> && !std::is_same_v<R, Sequence>;
    using P = std::remove_cvref_t<A>;
    if constexpr (std::is_pointer_v<P>) {
      d.params = {Kind::Component};
      d.paramComponent = &typeid(std::remove_pointer_t<P>);
    } else {
      d.params = {ParamKind<P>::k};
    }
    d.call = [m](Component& c, const Value* arg) -> Value {
      T& t = static_cast<T&>(c);
      auto a = [&]() -> P {
        static const Value none;
        const Value& v = arg ? *arg : none;
        if constexpr (std::is_same_v<P, int>) return valueToInt(v);
        else if constexpr (std::is_same_v<P, float>) return valueToFloat(v);
        else if constexpr (std::is_same_v<P, bool>) return valueToBool(v);
        else if constexpr (std::is_same_v<P, std::string>) return valueToText(v);
        else {
          auto* cp = std::get_if<Component*>(&v);
          return cp ? dynamic_cast<P>(*cp) : nullptr;
        }
      }();
      if constexpr (std::is_void_v<R>) { (t.*m)(a); return {}; }
      else if constexpr (std::is_same_v<R, Sequence>) { startByName(c, (t.*m)(a)); return {}; }
      else return Value{(t.*m)(a)};
    };
    info_.ops.push_back(std::move(d));
    return *this;
  }

 private:
  ClassInfo& info_;
};

// Registers class T under name: T must have `static void describe(ClassBuilder<T>&)`.
template <class T> void registerClass(const std::string& name) {
  ClassInfo* added = Registry::get().add(name, typeid(T));
  if (!added) return;
  ClassInfo& info = *added;
  info.create = [] { return std::make_unique<T>(); };
  // A class that does not override the per-frame step is never visited by the frame loop.
  info.takesFrameSteps = !std::is_same_v<decltype(&T::onFrame), void (Component::*)()>;
  info.takesGoingHooks = !std::is_same_v<decltype(&T::onDisable), void (Component::*)()> ||
                         !std::is_same_v<decltype(&T::onDestroy), void (Component::*)()>;
  ClassBuilder<T> b(info);
  T::describe(b);
}

}  // namespace bw
