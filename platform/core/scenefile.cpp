/*
 * Turns a scene's JSON text into a checked, flat blueprint, and turns such a blueprint into live
 * objects in the engine's world. Parsing expands template instances in place, appends objects
 * parent before child, and then checks each component field against its class description once the
 * paths are known. Problems are collected as error lines, and a blueprint is handed out only if
 * the build added none. Instantiation relies on that: it writes values through raw pointers
 * without checking them again. A blueprint also keeps the texts it was built from, so a caller can
 * ask whether it still matches the files and asset tables.
 */
#include "platform/core/scenefile.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/services/ui.h"

namespace bw {
using json = nlohmann::json;

// By the time an entry is stored, "type", "comment" and "enabled" have been taken out of fields.
// What is left must be names of class fields, since instantiate() looks each key up and uses the
// result directly.
struct ComponentDesc {
  const ClassInfo* cls = nullptr;
  bool enabled = true;
  json fields;
};

// parent is an index into SceneBlueprint::objects, or -1 for a root. It is lower than the object's
// own index, because a parent is appended before its children are parsed.
struct ObjectDesc {
  std::string name, tag, path;
  int parent = -1;
  bool active = true;
  Vec3 position{}, scale{1, 1, 1};
  Quat rotation{};
  RectLayout layout;
  std::vector<ComponentDesc> components;
};

struct SceneBlueprint {
  std::string file;
  std::vector<ObjectDesc> objects;
  // Full path to index in objects. Paths start with "/" and are unique, as sibling names may not
  // repeat.
  std::unordered_map<std::string, int> byPath;
  bool hasEnvironment = false;
  RenderEnvironment environment;
  // What it was built from: the scene's text, each template file with its
  // folder and text, and the asset tables its pointers lead into.
  std::string text;
  struct Source {
    std::string file, root, text;
  };
  std::vector<Source> templates;
  // Not owned. It is set, with the generation, only after a parse without errors, and
  // blueprintCurrent() compares both to tell whether the asset pointers may still be used.
  const AssetLibrary* assets = nullptr;
  uint64_t assetGeneration = 0;
};

// Defined here because delete needs the complete SceneBlueprint, and the struct's body is in this
// file.
void BlueprintDeleter::operator()(SceneBlueprint* b) const { delete b; }

namespace {

// At most this many objects in a scene, templates expanded: templates that
// hold several of each other would otherwise grow without bound.
constexpr size_t kMaxObjects = 100000;

}  // namespace

// Finds the deepest nesting by scanning characters, without recursion, so it can run on text the
// parser has not seen yet. Brackets inside strings don't count: {"a": [1, "]["]} gives 2. It does
// not validate: unbalanced brackets just shift the count, and the parser reports them afterwards.
int jsonDepth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string and a second backslash
      // does not start another escape.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

namespace {

// Parses a file's text; the nesting is bounded first, since the parser's
// callers (and its error texts) recurse over it.
bool parseJson(const std::string& text, json& out, std::string& error) {
  if (jsonDepth(text) > kMaxJsonDepth) {
    error = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels of arrays and objects";
    return false;
  }
  // json::parse throws on malformed text. The exception becomes an error text here, and out keeps
  // its old value.
  try {
    out = json::parse(text);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

// A value as an error line shows it: small ones whole, big or deep ones by shape.
std::string brief(const json& j) {
  if (j.is_structured()) {
    // At most 8 entries, none of them a list or object, are shown whole: [1, 2, 3] is printed,
    // while [[1, 2], 3] becomes "a list of 2 entries".
    bool flat = j.size() <= 8;
    for (auto& e : j) flat = flat && !e.is_structured();
    if (!flat) return j.is_array() ? "a list of " + std::to_string(j.size()) + " entries" : "an object";
  }
  // The replace handler keeps dump() from throwing on bytes that are not valid UTF-8, so writing
  // an error line cannot itself fail that way. Longer texts are cut to 77 bytes plus the dots, 80
  // in total.
  std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
  return s.size() > 80 ? s.substr(0, 77) + "..." : s;
}

// The text under key, or the fallback when it is missing or not a text.
std::string textOr(const json& node, const char* key, const std::string& fallback) {
  if (!node.is_object()) return fallback;
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool isNumberArray(const json& j, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (auto& e : j)
    if (!e.is_number()) return false;
  return true;
}

// vec3 and vec2 index without checking. Call them only after isNumberArray() has passed for the
// same length.
Vec3 vec3(const json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }
Vec2 vec2(const json& j) { return {j[0].get<float>(), j[1].get<float>()}; }

// Accepts [r, g, b], [r, g, b, a], "#rrggbb" and "#rrggbbaa"; a missing alpha means opaque. List
// numbers are taken as they are, without clamping. On false, c is left untouched.
bool parseColor(const json& j, Color& c) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    for (auto& e : j)
      if (!e.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    unsigned v[4] = {0, 0, 0, 255};
    // Each step reads the two digits at i + 1, past the '#'. "#ff8000" gives 255, 128, 0 and keeps
    // the preset alpha of 255, so the colour is 1, 0.502, 0, 1.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      try { v[i / 2] = static_cast<unsigned>(std::stoul(s.substr(i + 1, 2), nullptr, 16)); }
      catch (...) { return false; }
    }
    c = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
  }
  return false;
}

// Substitutes ${param} in every string of a template.
bool substitute(json& j, const json& args, std::string& error) {
  if (j.is_string()) {
    // Most strings hold no parameter: left as they are, uncopied.
    if (j.get_ref<const std::string&>().find("${") == std::string::npos) return true;
    std::string s = j.get<std::string>();
    // A string that is one parameter and nothing else takes over the argument's JSON type. With n
    // = 3, "${n}" becomes the number 3, but "door_${n}" goes through the loop below and becomes
    // the text "door_3". Without this case a template could not pass numbers, lists or objects to
    // its fields.
    if (s.size() > 3 && s.rfind("${", 0) == 0 && s.back() == '}' && s.find("${", 2) == std::string::npos) {
      std::string key = s.substr(2, s.size() - 3);
      // The contains() test has to come first: operator[] on a const json has no defined result
      // for a missing key.
      if (!args.contains(key)) { error = "unknown template parameter \"" + key + "\""; return false; }
      j = args[key];
      return true;
    }
    size_t pos;
    while ((pos = s.find("${")) != std::string::npos) {
      size_t end = s.find('}', pos);
      if (end == std::string::npos) { error = "unterminated ${ in \"" + s + "\""; return false; }
      std::string key = s.substr(pos + 2, end - pos - 2);
      if (!args.contains(key)) { error = "unknown template parameter \"" + key + "\""; return false; }
      const json& a = args[key];
      // Texts are spliced in bare; other values are written as JSON, since get<std::string>()
      // would throw on them.
      s.replace(pos, end - pos + 1, a.is_string() ? a.get<std::string>() : a.dump());
    }
    j = s;
    return true;
  }
  // Walks values only, so a ${param} in an object's key stays as written. A false return leaves j
  // partly substituted; expand() works on a copy of the template and drops it then.
  if (j.is_array() || j.is_object())
    for (auto& e : j)
      if (!substitute(e, args, error)) return false;
  return true;
}

bool validName(const std::string& n) {
  // A name becomes one segment of a path. With a slash allowed, a root "a/b" would share the path
  // of child b under a, and "." is what references use for the object itself.
  return !n.empty() && n.find('/') == std::string::npos && n.find(':') == std::string::npos && n != "." && n != "..";
}

// Where a value sits, "object: Class.field[i]", as the error lines name it:
// made into a text only for an error.
struct Where {
  // Holds references and a view into text owned by the caller, so it must not outlive the loop
  // step that made it. Only index is its own copy.
  const std::string& path;
  const std::string& cls;
  std::string_view field;
  std::string index;
  std::string text() const { return path + ": " + cls + "." + std::string(field) + index; }
  // Adds one more index for a nested value: at(2).at(0) on field "rows" reads "rows[2][0]".
  Where at(size_t i) const { return {path, cls, field, index + "[" + std::to_string(i) + "]"}; }
};

// Works in two passes over one blueprint: parseObject() recurses through the tree and fills bp_,
// then validateComponents() checks fields against the finished path table. Most problems are
// appended to errors_ and parsing goes on, so one run can report several of them. An instance
// serves one parseRoot() call.
class Parser {
 public:
  Parser(SceneBlueprint& b, const AssetLibrary& a, std::vector<std::string>& e, std::string prefabDir)
      : bp_(b), assets_(a), errors_(e), prefabDir_(std::move(prefabDir)) {}

  // Takes the values out of root as it goes: each component's fields move into the blueprint.
  void parseRoot(json& root) {
    if (!root.is_object()) return err("", "the scene file must hold a JSON object");
    for (auto& [k, v] : root.items())
      if (k != "objects" && k != "environment" && k != "comment") err("", "unknown key \"" + k + "\"");
    if (root.contains("environment")) parseEnvironment(root["environment"]);
    if (!root.contains("objects") || !root["objects"].is_array()) return err("", "\"objects\" must be an array");
    std::set<std::string> rootNames;
    for (auto& o : root["objects"]) parseObject(o, -1, "", rootNames, 0);
    // Has to wait until the whole tree is in byPath: a reference may name an object that comes
    // later in the scene, and checking during the first pass would report it as missing.
    for (size_t i = 0; i < bp_.objects.size(); ++i) validateComponents(static_cast<int>(i));
  }

 private:
  void err(const std::string& where, const std::string& what) {
    errors_.push_back(bp_.file + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  void parseEnvironment(const json& e) {
    bp_.hasEnvironment = true;
    auto& env = bp_.environment;
    if (!e.is_object()) return err("environment", "must be an object");
    // Keys left out keep the defaults of RenderEnvironment. Most branches test the value's type
    // together with the key, so "fog": 1 falls through to the last branch and is reported there as
    // malformed.
    for (auto& [k, v] : e.items()) {
      if (k == "skybox") {
        env.skybox = v.is_string() ? assets_.get<Material>("material", v.get<std::string>()) : nullptr;
        if (!env.skybox) err("environment", "skybox: no material " + brief(v));
      } else if (k == "fog" && v.is_boolean()) {
        env.fog = v.get<bool>();
      } else if (k == "fogMode" && v.is_string()) {
        std::string m = v.get<std::string>();
        if (m == "linear") env.fogMode = FogMode::Linear;
        else if (m == "exponential") env.fogMode = FogMode::Exponential;
        else if (m == "exponentialSquared") env.fogMode = FogMode::ExponentialSquared;
        else err("environment", "fogMode: unknown mode \"" + m + "\"");
      } else if (k == "fogColor" || k == "ambient") {
        if (!parseColor(v, k == "fogColor" ? env.fogColor : env.ambient)) err("environment", k + ": not a colour");
      } else if ((k == "fogStart" || k == "fogEnd" || k == "fogDensity") && v.is_number()) {
        (k == "fogStart" ? env.fogStartDistance : k == "fogEnd" ? env.fogEndDistance : env.fogDensity) = v.get<float>();
      } else {
        err("environment", "unknown or malformed key \"" + k + "\"");
      }
    }
  }

  // Loads a template once per parse and returns a pointer into prefabs_, or nullptr after
  // reporting an error. Callers must copy before changing anything, because later instances of the
  // same template share the entry.
  const json* prefab(const std::string& name, const std::string& where) {
    if (auto it = prefabs_.find(name); it != prefabs_.end()) return &it->second;
    // The name goes into a file path, so separators and ".." are refused before that path is
    // built.
    if (!validName(name) || name.find("..") != std::string::npos) {
      err(where, "prefab name \"" + name + "\" is not a plain name");
      return nullptr;
    }
    std::string text, error, file = prefabDir_ + "/" + name + ".json";
    if (!std::filesystem::exists(file)) {
      err(where, "prefab \"" + name + "\" not found in content/prefabs");
      return nullptr;
    }
    json j;
    if (!readContentFile(file, prefabDir_, text, error) || !parseJson(text, j, error)) {
      err(where, "prefab \"" + name + "\" (" + file + "): " + error);
      return nullptr;
    }
    // Recorded on first load only, since later uses come from prefabs_. blueprintCurrent() rereads
    // this list, so a template missing from it could change without the blueprint being seen as
    // outdated.
    bp_.templates.push_back({file, prefabDir_, std::move(text)});
    // {"params": {...}, "object": {...}}; both may be left out.
    const char* shape = !j.is_object()                                             ? "the file must hold a JSON object"
                        : j.contains("object") && !j["object"].is_object()         ? "\"object\" must be a JSON object"
                        : j.contains("params") && !j["params"].is_object()         ? "\"params\" must be a JSON object"
                                                                                   : nullptr;
    if (shape) {
      err(where, "prefab \"" + name + "\" (" + file + "): " + shape);
      return nullptr;
    }
    return &(prefabs_[name] = std::move(j));
  }

  // Expands a template instance into a plain object description.
  bool expand(json& node, const std::string& parentPath, int chain) {
    // Replaces node with a copy of its template, merged with what the instance sets. Parameters
    // are filled in first and the instance's keys are merged after that, so the instance's own
    // texts are not run through this template's arguments. On false an error has been reported and
    // node still holds the instance.
    std::string where = parentPath + "/" + textOr(node, "name", "?");
    // chain counts how often this same node has been replaced, which happens when a template's
    // root object is itself an instance of another template.
    if (chain > 16) { err(where, "templates nest too deeply"); return false; }
    std::string name = textOr(node, "prefab", "");
    // expanding_ lists the templates that enclose this node, including those of its ancestors.
    // Finding the name there means expansion would never end. The same template used by two
    // siblings is fine, as the first has been taken off again by then.
    if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
      err(where, "prefab \"" + name + "\" holds itself");
      return false;
    }
    const json* p = prefab(name, where);
    if (!p) return false;
    json tpl = p->contains("object") ? (*p)["object"] : json::object();
    json args = p->contains("params") ? (*p)["params"] : json::object();
    if (node.contains("args")) {
      if (!node["args"].is_object()) { err(where, "args must be an object"); return false; }
      for (auto& [k, v] : node["args"].items()) {
        // Only names declared under "params" are accepted, so a misspelt argument is an error
        // instead of being ignored. The declared values serve as defaults for arguments not given.
        if (!args.contains(k)) { err(where, "prefab \"" + name + "\" has no parameter \"" + k + "\""); return false; }
        args[k] = v;
      }
    }
    if (node.contains("name") && !node["name"].is_string()) { err(where, "\"name\" must be a text"); return false; }
    // The instance's name wins, then the template's, then the name of the template file.
    std::string instName = textOr(node, "name", textOr(tpl, "name", name));
    // Available to templates without being declared. An instance "lamp" under "/hall" gets
    // "/hall/lamp", so a template can write "${self}/bulb" to reach its own child by absolute
    // path.
    args["self"] = parentPath + "/" + instName;
    std::string error;
    if (!substitute(tpl, args, error)) { err(where, "prefab \"" + name + "\": " + error); return false; }
    // json objects iterate in key order, so "components" comes before "override". Components the
    // instance adds are therefore in the list when overrides are applied, and can be changed by
    // them too.
    for (auto& [k, v] : node.items()) {
      if (k == "prefab" || k == "args") continue;
      if (k == "children" || k == "components") {
        // operator[] inserts null for a missing key, which the next line turns into an empty list.
        // The instance's entries then go after the template's own.
        json& list = tpl[k];
        if (list.is_null()) list = json::array();
        if (!v.is_array() || !list.is_array()) { err(where, "\"" + k + "\" must be an array"); return false; }
        for (auto& c : v) list.push_back(c);
      } else if (k == "override") {
        // {"ClassName": {"field": value}} sets fields of the template's components.
        if (!v.is_object()) { err(where, "override must be an object of classes"); return false; }
        for (auto& [cls, fields] : v.items()) {
          if (!fields.is_object()) { err(where, "override: " + cls + " must be an object of fields"); return false; }
          bool found = false;
          if (tpl["components"].is_array())
            for (auto& c : tpl["components"])
              if (textOr(c, "type", "") == cls) {
                // Replaces the whole field value, without merging lists or objects, in each
                // component of that type. An override that matches none is an error.
                for (auto& [f, fv] : fields.items()) c[f] = fv;
                found = true;
              }
          if (!found) { err(where, "override: the template has no " + cls); return false; }
        }
      } else {
        tpl[k] = v;
      }
    }
    // The look-ups of "components", this one included, insert a null when the key is missing. Left
    // in place, parseExpanded() would report it as not being an array.
    if (tpl["components"].is_null()) tpl.erase("components");
    tpl["name"] = instName;
    node = std::move(tpl);
    return true;
  }

  void parseObject(json& in, int parent, const std::string& parentPath, std::set<std::string>& siblings, int depth) {
    if (!in.is_object()) return err(parentPath, "an object must be a JSON object");
    if (depth >= kMaxObjectDepth) return err(parentPath, "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
    // The count includes objects that came out of templates. tooMany_ keeps the message to a
    // single line, since the siblings still waiting run into the same limit.
    if (bp_.objects.size() >= kMaxObjects) {
      if (!tooMany_) err(parentPath, "more than " + std::to_string(kMaxObjects) + " objects");
      tooMany_ = true;
      return;
    }
    // A template instance is expanded in place.
    const size_t outer = expanding_.size();
    // Runs again as long as the expanded node carries a "prefab" of its own. The name is read
    // before expand() overwrites the node, and pushed only afterwards, because expand() would
    // otherwise find it in the list and report a template holding itself.
    for (int chain = 0; in.is_object() && in.contains("prefab"); ++chain) {
      const std::string name = textOr(in, "prefab", "");
      if (!expand(in, parentPath, chain)) {
        expanding_.resize(outer);
        return;
      }
      expanding_.push_back(name);
    }
    // The names stay in expanding_ while the children are parsed, which is how a template nested
    // in its own subtree is caught. Cutting back to the outer size then restores the list for the
    // next sibling.
    parseExpanded(in, parent, parentPath, siblings, depth);
    expanding_.resize(outer);
  }

  void parseExpanded(json& node, int parent, const std::string& parentPath, std::set<std::string>& siblings, int depth) {
    std::string name = textOr(node, "name", "");
    std::string path = parentPath + "/" + name;
    // Set before any value is read, so that an exception thrown further down can be reported with
    // this object's path.
    current_ = path;
    if (!validName(name)) return err(path, "object needs a plain \"name\" (no / or :)");
    // The set covers one parent's children. Together with the parent's unique path this makes the
    // full path unique. The second object is dropped with its subtree, but its error already rules
    // out a blueprint.
    if (!siblings.insert(name).second) return err(path, "two objects with this path");
    ObjectDesc o;
    o.name = name;
    o.path = path;
    o.parent = parent;
    // Each branch requires the right type as well as the key, so a wrong type ends in the last
    // branch. "scale" takes either three numbers or one: 2 means {2, 2, 2}.
    for (auto& [k, v] : node.items()) {
      if (k == "name" || k == "children" || k == "components" || k == "comment") continue;
      if (k == "active" && v.is_boolean()) o.active = v.get<bool>();
      else if (k == "tag" && v.is_string()) o.tag = v.get<std::string>();
      else if (k == "position" && isNumberArray(v, 3)) o.position = vec3(v);
      else if (k == "rotation" && isNumberArray(v, 3)) o.rotation = Quat::euler(vec3(v));
      else if (k == "scale" && isNumberArray(v, 3)) o.scale = vec3(v);
      else if (k == "scale" && v.is_number()) o.scale = Vec3{1, 1, 1} * v.get<float>();
      else if (k == "rect" && v.is_object()) parseRect(v, o);
      else err(path, "unknown or malformed key \"" + k + "\"");
    }
    if (node.contains("components")) {
      if (!node["components"].is_array()) err(path, "\"components\" must be an array");
      else
        for (json& c : node["components"]) {
          if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            err(path, "a component needs a \"type\"");
            continue;
          }
          const ClassInfo* cls = Registry::get().find(c["type"].get_ref<const std::string&>());
          if (!cls) {
            err(path, "unknown component \"" + c["type"].get<std::string>() + "\"");
            continue;
          }
          // Moves the component's values out of the JSON tree, leaving c empty; the class must
          // have been looked up before this. "type" and "comment" are erased because
          // validateComponents() treats each remaining key as a field.
          json fields = std::move(c);
          fields.erase("type");
          fields.erase("comment");
          bool enabled = true;
          if (fields.contains("enabled")) {
            if (!fields["enabled"].is_boolean()) err(path, cls->name + ".enabled: expected true or false");
            else enabled = fields["enabled"].get<bool>();
            fields.erase("enabled");
          }
          o.components.push_back({cls, enabled, std::move(fields)});
        }
    }
    // The object is appended before its children, which keeps parents ahead of them in the list.
    // Children get the index, not a reference, because the vector may reallocate while they are
    // appended.
    int index = static_cast<int>(bp_.objects.size());
    bp_.byPath[path] = index;
    bp_.objects.push_back(std::move(o));
    if (node.contains("children")) {
      if (!node["children"].is_array()) return err(path, "\"children\" must be an array");
      std::set<std::string> names;
      for (json& c : node["children"]) parseObject(c, index, path, names, depth + 1);
    }
  }

  void parseRect(const json& r, ObjectDesc& o) {
    // Set even for an empty "rect": {}, which then keeps the default anchor, pivot, position and
    // size.
    o.layout.present = true;
    for (auto& [k, v] : r.items()) {
      if (k == "anchor" && isNumberArray(v, 2)) o.layout.anchor = vec2(v);
      else if (k == "pivot" && isNumberArray(v, 2)) o.layout.pivot = vec2(v);
      else if (k == "pos" && isNumberArray(v, 2)) o.layout.position = vec2(v);
      else if (k == "size" && isNumberArray(v, 2)) o.layout.size = vec2(v);
      else err(o.path, "rect: unknown or malformed key \"" + k + "\"");
    }
  }

 public:
  // "/abs/path", "." (the object itself) or "./child/path".
  static std::string resolve(const std::string& ref, const std::string& ownerPath) {
    // For owner "/hud/panel", "./icon" becomes "/hud/panel/icon". Other texts pass unchanged, so a
    // bare "icon" finds nothing, as the stored paths start with "/".
    if (ref == ".") return ownerPath;
    if (ref.rfind("./", 0) == 0) return ownerPath + ref.substr(1);
    return ref;
  }
  // The object a reference names, with no copy of an absolute path.
  template <class Map> static auto find(const Map& byPath, const std::string& ref, const std::string& ownerPath) {
    return ref.rfind("./", 0) == 0 || ref == "." ? byPath.find(resolve(ref, ownerPath)) : byPath.find(ref);
  }

 private:
  int objectAt(const std::string& ref, const std::string& ownerPath) const {
    auto it = find(bp_.byPath, ref, ownerPath);
    return it == bp_.byPath.end() ? -1 : it->second;
  }

  bool hasClass(int obj, const std::type_info& t) const {
    for (auto& c : bp_.objects[static_cast<size_t>(obj)].components)
      if (c.cls->type == std::type_index(t)) return true;
    return false;
  }

  // Checks one value against its type; `where` is "object: Class.field".
  void check(const TypeDesc& t, const json& j, const Where& where, const std::string& owner, bool optional) {
    // What passes here is later read by Builder::apply() without further tests, so a kind accepted
    // more loosely here must be handled there as well.
    auto bad = [&](const std::string& what) { errors_.push_back(bp_.file + ": " + where.text() + ": " + what); };
    switch (t.kind) {
      case Kind::Bool: if (!j.is_boolean()) bad("expected true or false, got " + brief(j)); break;
      case Kind::Int:
        // Large positive values are compared as unsigned first, because reading them as int64_t
        // could wrap to a negative number. 3000000000 is above INT_MAX (2147483647) and is
        // refused.
        if (!j.is_number_integer()) bad("expected a whole number, got " + brief(j));
        else if (j.is_number_unsigned() ? j.get<uint64_t>() > INT_MAX : j.get<int64_t>() < INT_MIN || j.get<int64_t>() > INT_MAX)
          bad("whole number out of range: " + brief(j));
        break;
      case Kind::Float:
        // Compared as double, before narrowing: 1e39 is a valid double but beyond FLT_MAX, so it
        // would not fit the float field.
        if (!j.is_number()) bad("expected a number, got " + brief(j));
        else if (std::fabs(j.get<double>()) > FLT_MAX) bad("number out of range: " + brief(j));
        break;
      case Kind::Text: if (!j.is_string()) bad("expected a text, got " + brief(j)); break;
      case Kind::Vec2: if (!isNumberArray(j, 2)) bad("expected [x, y], got " + brief(j)); break;
      case Kind::Vec3: if (!isNumberArray(j, 3)) bad("expected [x, y, z], got " + brief(j)); break;
      case Kind::Quat: if (!isNumberArray(j, 3)) bad("expected Euler angles [x, y, z], got " + brief(j)); break;
      case Kind::Color: { Color c; if (!parseColor(j, c)) bad("expected a colour, got " + brief(j)); break; }
      case Kind::Object:
      case Kind::Component: {
        // Null stands for "no reference" and passes only for optional fields. A key that is absent
        // altogether is caught by validateComponents() instead.
        if (j.is_null()) { if (!optional) bad("reference is empty"); break; }
        if (!j.is_string()) { bad("expected an object path, got " + brief(j)); break; }
        int o = objectAt(j.get_ref<const std::string&>(), owner);
        if (o < 0) { bad("no object \"" + j.get<std::string>() + "\""); break; }
        if (t.kind == Kind::Component && !hasClass(o, *t.target)) {
          const ClassInfo* ci = Registry::get().find(std::type_index(*t.target));
          bad("object \"" + j.get<std::string>() + "\" has no " + (ci ? ci->name : std::string("such component")));
        }
        break;
      }
      case Kind::Asset: {
        if (j.is_null()) { if (!optional) bad("reference is empty"); break; }
        if (!j.is_string() || !assets_.find(t.assetKind, j.get_ref<const std::string&>()))
          bad("no " + std::string(t.assetKind) + " \"" + (j.is_string() ? j.get<std::string>() : brief(j)) +
              "\" in content/assets.json");
        break;
      }
      case Kind::List: {
        if (!j.is_array()) { bad("expected a list, got " + brief(j)); break; }
        // Elements inherit the list's optional flag, so a list of required references may not
        // contain null.
        for (size_t i = 0; i < j.size(); ++i) check(*t.elem, j[i], where.at(i), owner, optional);
        break;
      }
      case Kind::Bindings: {
        if (!j.is_array()) { bad("expected a list of bindings"); break; }
        for (size_t i = 0; i < j.size(); ++i) checkBinding(j[i], where.at(i).text(), owner);
        break;
      }
    }
  }

  void checkBinding(const json& b, const std::string& where, const std::string& owner) {
    auto bad = [&](const std::string& what) { errors_.push_back(bp_.file + ": " + where + ": " + what); };
    if (!b.is_object()) return bad("a binding must be an object");
    int actions = 0;
    // contains() adds 0 or 1 per action. The total must be exactly 1, since Builder::apply() takes
    // the first action it finds and treats what is left over as toggle.
    for (const char* a : {"call", "show", "hide", "toggle"}) actions += b.contains(a);
    if (actions != 1) return bad("a binding needs exactly one of call, show, hide, toggle");
    for (auto& [k, v] : b.items())
      if (k != "call" && k != "show" && k != "hide" && k != "toggle" && k != "on" && k != "arg") bad("unknown key \"" + k + "\"");
    if (!b.contains("call")) {
      for (const char* a : {"show", "hide", "toggle"})
        if (b.contains(a) && (!b[a].is_string() || objectAt(b[a].get_ref<const std::string&>(), owner) < 0))
          bad(std::string(a) + ": no object " + brief(b[a]));
      return;
    }
    if (!b["call"].is_string()) return bad("call: expected an operation name");
    if (b.contains("on") && !b["on"].is_string()) return bad("on: expected an object path, got " + brief(b["on"]));
    // Without "on" the operation is looked up on the object that owns the binding.
    std::string on = textOr(b, "on", ".");
    int o = objectAt(on, owner);
    if (o < 0) return bad("on: no object \"" + on + "\"");
    std::string op = b["call"].get<std::string>();
    // The first component with an operation of that name decides. Only the presence of an argument
    // is checked, not its type, and an operation whose first parameter is a component may go
    // without one.
    for (auto& c : bp_.objects[static_cast<size_t>(o)].components)
      if (const OpDesc* d = c.cls->op(op)) {
        if (b.contains("arg") && d->params.empty()) bad("operation " + c.cls->name + "." + op + " takes no argument");
        if (!b.contains("arg") && !d->params.empty() && d->params[0] != Kind::Component)
          bad("operation " + c.cls->name + "." + op + " needs an argument");
        return;
      }
    bad("no component of \"" + on + "\" has an operation \"" + op + "\"");
  }

  void validateComponents(int index) {
    const ObjectDesc& o = bp_.objects[static_cast<size_t>(index)];
    current_ = o.path;
    // Two loops per component: the first checks the values the scene gives, the second looks for
    // what the class requires and the scene leaves out.
    for (auto& c : o.components) {
      for (auto& [k, v] : c.fields.items()) {
        const FieldDesc* f = c.cls->field(k);
        const Where where{o.path, c.cls->name, k, {}};
        if (!f) { errors_.push_back(bp_.file + ": " + where.text() + ": unknown field"); continue; }
        if (f->classWide()) { errors_.push_back(bp_.file + ": " + where.text() + ": a class-wide value cannot be set by a scene"); continue; }
        check(*f->type, v, where, o.path, f->optional);
      }
      for (auto& f : c.cls->fields) {
        if (f.classWide()) continue;
        const Where where{o.path, c.cls->name, f.name, {}};
        // Fields of other kinds may be left out without an error; instantiate() then leaves them
        // as the component's construction set them.
        bool isRef = f.type->kind == Kind::Object || f.type->kind == Kind::Component || f.type->kind == Kind::Asset;
        if (isRef && !f.optional && !c.fields.contains(f.name))
          errors_.push_back(bp_.file + ": " + where.text() + ": reference is not set");
        if (f.type->kind == Kind::List) {
          // A missing field, or one that is not a list, counts as 0 entries. With minLength 2, a
          // list of one entry is reported as "needs at least 2 entries, has 1".
          size_t n = c.fields.contains(f.name) && c.fields[f.name].is_array() ? c.fields[f.name].size() : 0;
          if (n < f.minLength)
            errors_.push_back(bp_.file + ": " + where.text() + ": needs at least " + std::to_string(f.minLength) +
                              " entries, has " + std::to_string(n));
          if (!f.sameLengthAs.empty()) {
            size_t m = c.fields.contains(f.sameLengthAs) && c.fields[f.sameLengthAs].is_array()
                           ? c.fields[f.sameLengthAs].size() : 0;
            if (n != m)
              errors_.push_back(bp_.file + ": " + where.text() + ": has " + std::to_string(n) + " entries but " +
                                f.sameLengthAs + " has " + std::to_string(m));
          }
        }
      }
    }
  }

  SceneBlueprint& bp_;
  const AssetLibrary& assets_;
  std::vector<std::string>& errors_;
  std::string prefabDir_;
  // A std::map, whose entries stay where they are when others are added; prefab() hands out
  // pointers into it.
  std::map<std::string, json> prefabs_;
  std::vector<std::string> expanding_;  // the templates whose expansion is being parsed
  bool tooMany_ = false;
  std::string current_;                 // the object being parsed, for errors nothing else names

 public:
  const std::string& current() const { return current_; }
};

// ---- instantiation -------------------------------------------------------

struct Builder {
  // Writes blueprint values into live components. The blueprint must have come through Parser
  // without errors, because get<>() and the casts below trust the types checked there.
  const SceneBlueprint& bp;
  // Parallel to bp.objects: the same index means the same object. It must be complete before
  // apply() runs, or references to later objects would index past its end.
  std::vector<SceneObject*> objects;
  const AssetLibrary& assets = engine().assets;

  SceneObject* object(const json& j, const std::string& owner) const {
    // A null reference, allowed for optional fields, ends up here as a null pointer.
    if (!j.is_string()) return nullptr;
    auto it = Parser::find(bp.byPath, j.get_ref<const std::string&>(), owner);
    return it == bp.byPath.end() ? nullptr : objects[static_cast<size_t>(it->second)];
  }

  Value scalar(const json& j) const {
    if (j.is_boolean()) return j.get<bool>();
    // Integers are tested before numbers in general, because is_number() is true for them too and
    // would turn 3 into a float.
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    return {};
  }

  // p must point to storage of exactly the type t describes, since it is cast without a check.
  // Lists recurse into their elements.
  void apply(const TypeDesc& t, void* p, const json& j, const std::string& owner) const {
    switch (t.kind) {
      case Kind::Bool: *static_cast<bool*>(p) = j.get<bool>(); break;
      case Kind::Int: *static_cast<int*>(p) = j.get<int>(); break;
      case Kind::Float: *static_cast<float*>(p) = j.get<float>(); break;
      case Kind::Text: *static_cast<std::string*>(p) = j.get<std::string>(); break;
      case Kind::Vec2: *static_cast<Vec2*>(p) = vec2(j); break;
      case Kind::Vec3: *static_cast<Vec3*>(p) = vec3(j); break;
      case Kind::Quat: *static_cast<Quat*>(p) = Quat::euler(vec3(j)); break;
      case Kind::Color: parseColor(j, *static_cast<Color*>(p)); break;
      case Kind::Object: *static_cast<SceneObject**>(p) = object(j, owner); break;
      case Kind::Component: {
        SceneObject* o = object(j, owner);
        t.setComponent(p, o ? o->getComponent(*t.target) : nullptr);
        break;
      }
      case Kind::Asset:
        t.setAsset(p, j.is_string() ? assets.find(t.assetKind, j.get_ref<const std::string&>()) : nullptr);
        break;
      case Kind::List:
        // Sized once before the loop, so the element addresses from at() stay put while they are
        // filled.
        t.resize(p, j.size());
        for (size_t i = 0; i < j.size(); ++i) apply(*t.elem, t.at(p, i), j[i], owner);
        break;
      case Kind::Bindings: {
        auto& list = *static_cast<std::vector<Binding>*>(p);
        // Bindings from the scene replace any the component set up when it was created.
        list.clear();
        for (auto& b : j) {
          Binding x;
          if (b.contains("call")) {
            x.action = Binding::Action::Call;
            x.op = b["call"].get<std::string>();
            x.target = object(b.value("on", json(".")), owner);
            if (b.contains("arg")) {
              x.hasArg = true;
              // The text "$value" marks the argument as the event's own value; anything else
              // becomes a fixed argument through scalar().
              if (b["arg"].is_string() && b["arg"].get<std::string>() == "$value") x.argIsEventValue = true;
              else x.arg = scalar(b["arg"]);
            }
          } else {
            const char* a = b.contains("show") ? "show" : b.contains("hide") ? "hide" : "toggle";
            x.action = b.contains("show") ? Binding::Action::Show
                       : b.contains("hide") ? Binding::Action::Hide : Binding::Action::Toggle;
            x.target = object(b[a], owner);
          }
          list.push_back(std::move(x));
        }
        break;
      }
    }
  }
};

}  // namespace

BlueprintPtr buildBlueprintFromText(const std::string& file, const std::string& text, const AssetLibrary& assets,
                                    std::vector<std::string>& errors, const std::string& prefabDir) {
  BlueprintPtr bp(new SceneBlueprint);
  bp->file = file;
  bp->text = text;
  // The caller's list may already hold errors from elsewhere, so success means that the count has
  // not grown.
  size_t before = errors.size();
  json root;
  std::string error;
  if (!parseJson(text, root, error)) {
    errors.push_back(file + ": " + error);
    return nullptr;
  }
  // An empty prefabDir selects the "prefabs" folder below the library's content folder.
  Parser parser(*bp, assets, errors, prefabDir.empty() ? assets.contentDir() + "/prefabs" : prefabDir);
  try {
    parser.parseRoot(root);
  } catch (const std::exception& e) {
    // A shape no check above foresaw: still an error of this file and object.
    errors.push_back(file + ": " + (parser.current().empty() ? "" : parser.current() + ": ") + "malformed value (" +
                     e.what() + ")");
  }
  if (errors.size() != before) return nullptr;
  bp->assets = &assets;
  bp->assetGeneration = assets.generation();  // read after the parse, whose look-ups may have loaded the tables
  return bp;
}

bool blueprintCurrent(const SceneBlueprint& bp, const std::string& text, const AssetLibrary& assets) {
  // The comparisons in memory come first, so template files are read from disk only when the rest
  // still matches. A template that can no longer be read counts as changed.
  if (bp.assets != &assets || bp.assetGeneration != assets.generation() || bp.text != text) return false;
  for (const SceneBlueprint::Source& t : bp.templates) {
    std::string now, error;
    if (!readContentFile(t.file, t.root, now, error) || now != t.text) return false;
  }
  return true;
}

bool readContentFile(const std::string& file, const std::string& root, std::string& text, std::string& error) {
  if (!std::filesystem::exists(file)) {
    error = file + ": cannot be read";
    return false;
  }
  if (!liesInside(file, root)) {
    // The overload with an error_code does not throw; if the path cannot be resolved, the message
    // just shows an empty target.
    std::error_code ec;
    error = file + ": leads out of " + root + " (to " + std::filesystem::canonical(file, ec).string() + ")";
    return false;
  }
  // Binary mode keeps the bytes as they are on disk. An empty file gives an empty text and true; a
  // failed open shows in the stream state tested below. text is written only on success.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  text = ss.str();
  return true;
}

BlueprintPtr buildBlueprint(const std::string& file, const AssetLibrary& assets, std::vector<std::string>& errors) {
  std::string text, error;
  if (!readContentFile(file, assets.contentDir(), text, error)) {
    errors.push_back(error);
    return nullptr;
  }
  return buildBlueprintFromText(file, text, assets, errors);
}

std::vector<SceneObject*> instantiate(const SceneBlueprint& bp) {
  // Goes in stages: objects with their parents, then components, then field values, then the
  // hand-over to the world, and activation last. The order matters because each stage uses what
  // the previous ones completed.
  Builder b{bp, {}};
  std::vector<std::unique_ptr<SceneObject>> built;
  built.reserve(bp.objects.size());
  for (auto& node : bp.objects) {
    auto o = std::make_unique<SceneObject>(node.name);
    o->setTag(node.tag);
    o->setLocalPosition(node.position);
    o->setLocalRotation(node.rotation);
    o->setLocalScale(node.scale);
    o->setLayout(node.layout);
    EngineAccess::setActiveQuietly(*o, node.active);
    // The parent is already in built, since its index is lower than this object's.
    if (node.parent >= 0) EngineAccess::link(*o, *built[static_cast<size_t>(node.parent)]);
    b.objects.push_back(o.get());
    built.push_back(std::move(o));
  }
  // Components of the whole scene are created before any field is written, as a field may point to
  // a component on a later object.
  for (size_t i = 0; i < bp.objects.size(); ++i)
    for (auto& c : bp.objects[i].components) {
      std::unique_ptr<Component> made = c.cls->create();
      EngineAccess::describeAs(*made, *c.cls);
      Component& added = b.objects[i]->attach(std::move(made));
      EngineAccess::setEnabledQuietly(added, c.enabled);
    }
  for (size_t i = 0; i < bp.objects.size(); ++i) {
    auto& node = bp.objects[i];
    auto& comps = b.objects[i]->components();
    for (size_t k = 0; k < node.components.size(); ++k) {
      // Attached in blueprint order above, so position k here belongs to node.components[k].
      Component* c = comps[k].get();
      for (auto& [name, v] : node.components[k].fields.items()) {
        // Not tested for null: validation has already refused unknown field names.
        const FieldDesc* f = node.components[k].cls->field(name);
        b.apply(*f->type, f->address(c), v, node.path);
      }
    }
  }
  // A scene without an "environment" key leaves the engine's current one in place.
  if (bp.hasEnvironment) engine().environment = bp.environment;
  std::vector<SceneObject*> roots;
  for (auto& o : built) {
    // Read before adopt() takes the pointer, as o is empty after the move. The returned roots are
    // plain pointers; ownership lies with the world.
    if (!o->parent()) roots.push_back(o.get());
    engine().world.adopt(std::move(o));
  }
  // Comes last, when the fields are written and the world holds the objects.
  EngineAccess::activateScene(b.objects);
  return roots;
}

}  // namespace bw
