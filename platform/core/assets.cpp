#include "platform/core/assets.h"

#include "platform/core/gltf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace bw {
using json = nlohmann::json;

bool isContentPath(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string_view::npos) return false;
  std::filesystem::path p{std::string(rel)};
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

bool liesInside(const std::string& file, const std::string& root) {
  std::error_code fileError, rootError;
  const auto real = std::filesystem::canonical(file, fileError), top = std::filesystem::canonical(root, rootError);
  if (fileError || rootError) return false;
  const auto inside = real.lexically_relative(top);
  return !inside.empty() && *inside.begin() != "..";
}

namespace {
Color readColor(const json& j, Color fallback) {
  if (j.is_array() && j.size() >= 3)
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.0f};
  return fallback;
}
Vec3 readVec3(const json& j, Vec3 fallback) {
  if (j.is_array() && j.size() == 3) return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return fallback;
}
}  // namespace

const std::map<std::string, std::unique_ptr<Asset>, std::less<>>& AssetLibrary::table(std::string_view kind) const {
  static const std::map<std::string, std::unique_ptr<Asset>, std::less<>> none;
  auto it = tables_.find(kind);
  return it == tables_.end() ? none : it->second;
}

const Asset* AssetLibrary::find(std::string_view kind, std::string_view name) const {
  auto t = tables_.find(kind);
  if (t == tables_.end()) return nullptr;
  auto it = t->second.find(name);
  return it == t->second.end() ? nullptr : it->second.get();
}

namespace {
bool readJson(const std::string& file, json& out, std::vector<std::string>& errors) {
  std::ifstream in(file);
  if (!in) {
    errors.push_back(file + ": cannot be read");
    return false;
  }
  try {
    out = json::parse(in);
  } catch (const std::exception& e) {
    errors.push_back(file + ": " + e.what());
    return false;
  }
  return true;
}
}  // namespace

bool AssetLibrary::load(const std::string& contentDir, std::vector<std::string>& errors) {
  contentDir_ = contentDir;
  tables_.clear();
  const size_t before = errors.size();
  const std::string file = contentDir + "/assets.json";
  json root;
  if (!readJson(file, root, errors)) return false;
  // Generated tables live in files of their own, named by "include"; an entry
  // is in exactly one file.
  if (root.contains("include")) {
    for (const auto& inc : root["include"]) {
      const std::string rel = inc.is_string() ? inc.get<std::string>() : std::string();
      if (!isContentPath(rel)) {
        errors.push_back(file + ": include \"" + rel + "\" is not a file inside content/");
        continue;
      }
      json part;
      if (!readJson(contentDir + "/" + rel, part, errors)) continue;
      for (auto& [kind, entries] : part.items()) {
        if (!entries.is_object()) continue;
        json& into = root[kind];
        for (auto& [name, j] : entries.items()) {
          if (into.contains(name)) errors.push_back(contentDir + "/" + rel + ": " + kind + " \"" + name + "\" is also in another table");
          into[name] = j;
        }
      }
    }
  }
  auto where = [&](const char* kind, const std::string& name) { return file + ": " + kind + " \"" + name + "\": "; };
  auto checkFile = [&](const char* kind, const std::string& name, const std::string& rel) {
    if (rel.empty()) return;
    if (!isContentPath(rel)) errors.push_back(where(kind, name) + "file \"" + rel + "\" is outside content/");
    else if (!std::filesystem::exists(contentDir + "/" + rel))
      errors.push_back(where(kind, name) + "file \"" + rel + "\" does not exist");
    else if (!liesInside(contentDir + "/" + rel, contentDir))
      errors.push_back(where(kind, name) + "file \"" + rel + "\" leads out of content/ through a link");
  };
  try {
    const json textures = root.value("textures", json::object());
    for (auto& [name, j] : textures.items()) {
      auto t = std::make_unique<Texture>();
      t->name = name;
      t->file = j.value("file", "");
      t->generator = j.value("generator", "");
      t->colorA = readColor(j.value("colorA", json()), t->colorA);
      t->colorB = readColor(j.value("colorB", json()), t->colorB);
      t->width = j.value("width", 64);
      t->height = j.value("height", 64);
      checkFile("texture", name, t->file);
      tables_["texture"][name] = std::move(t);
    }
    const json materials = root.value("materials", json::object());
    for (auto& [name, j] : materials.items()) {
      auto m = std::make_unique<Material>();
      m->name = name;
      m->shader = j.value("shader", "lit");
      m->color = readColor(j.value("color", json()), m->color);
      if (auto tex = j.value("texture", std::string()); !tex.empty()) {
        m->texture = get<Texture>("texture", tex);
        if (!m->texture) errors.push_back(where("material", name) + "texture \"" + tex + "\" is not in the table");
      }
      if (auto t = j.value("tiling", json()); t.is_array() && t.size() == 2) m->tiling = {t[0].get<float>(), t[1].get<float>()};
      tables_["material"][name] = std::move(m);
    }
    const json meshes = root.value("meshes", json::object());
    for (auto& [name, j] : meshes.items()) {
      auto m = std::make_unique<Mesh>();
      m->name = name;
      m->primitive = j.value("primitive", "box");
      m->file = j.value("file", "");
      m->node = j.value("node", "");
      m->size = readVec3(j.value("size", json()), m->size);
      m->param = j.value("param", 0.0f);
      checkFile("mesh", name, m->file);
      if (!m->file.empty() && m->node.empty()) errors.push_back(where("mesh", name) + "a model names no node");
      // Culling takes a model's bounds from its size: without one, from the
      // model itself (the generators give every size, so a run parses no model
      // that it never draws).
      std::string why;
      if (!m->file.empty() && !m->node.empty() && !j.contains("size") && isContentPath(m->file) &&
          std::filesystem::exists(contentDir + "/" + m->file) &&
          !gltfNodeExtent(contentDir + "/" + m->file, m->node, m->size, why))
        errors.push_back(where("mesh", name) + m->file + ": " + why);
      tables_["mesh"][name] = std::move(m);
    }
    const json sounds = root.value("sounds", json::object());
    for (auto& [name, j] : sounds.items()) {
      auto s = std::make_unique<SoundClip>();
      s->name = name;
      s->file = j.value("file", "");
      s->synth = j.value("synth", "");
      s->length = j.value("length", 1.0f);
      checkFile("sound", name, s->file);
      tables_["sound"][name] = std::move(s);
    }
  } catch (const std::exception& e) {
    errors.push_back(file + ": " + e.what());
  }
  return errors.size() == before;
}

}  // namespace bw
