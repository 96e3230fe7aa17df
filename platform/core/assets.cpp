/*
 * Turns a JSON table of assets, merged with the tables it includes, into typed objects looked up
 * by kind and name. Reading happens at once through load(), or is put off by open() until the
 * first look-up, which reads under a lock. Both routes meet in loadTables, which gathers problems
 * as text and mostly carries on, so a failed load can leave part of the tables filled. The library
 * owns the assets, and pointers to them last until its tables are cleared.
 */
#include "platform/core/assets.h"

#include "platform/core/gltf.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace bw {
using json = nlohmann::json;

// Judges the text alone, without touching the disk. Parts are compared whole, so "a..b/c.png"
// passes and "a/../c.png" fails.
bool isContentPath(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string_view::npos) return false;
  std::filesystem::path p{std::string(rel)};
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

bool liesInside(const std::string& file, const std::string& root) {
  // Named below root through folders that are not links, to a file that is
  // not one: inside, at one lstat a part instead of resolving both full paths.
  const std::string_view rel = std::string_view(file).substr(std::min(file.size(), root.size() + 1));
  // The slash test keeps out a sibling that begins alike: with root "/x/content", "/x/content2/a"
  // matches the prefix but has '2' where '/' must be.
  if (file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0 && file[root.size()] == '/' &&
      isContentPath(rel)) {
    std::filesystem::path at(root);
    bool plain = true;
    for (const auto& part : std::filesystem::path(rel)) {
      at /= part;
      std::error_code ec;
      const auto st = std::filesystem::symlink_status(at, ec);
      if (ec || !std::filesystem::exists(st)) return false;
      // A link proves nothing either way, since it may point back inside, so the full resolution
      // below decides.
      if (std::filesystem::is_symlink(st)) {
        plain = false;
        break;
      }
    }
    if (plain) return true;
  }
  std::error_code fileError, rootError;
  const auto real = std::filesystem::canonical(file, fileError), top = std::filesystem::canonical(root, rootError);
  if (fileError || rootError) return false;
  const auto inside = real.lexically_relative(top);
  // With top "/x/content", "/x/other/a" becomes "../other/a": a leading ".." means outside.
  return !inside.empty() && *inside.begin() != "..";
}

namespace {
// Three numbers give alpha 1, a fourth sets alpha, and fewer keep the fallback. An element that is
// not a number throws, which loadTables catches.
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

void AssetLibrary::open(const std::string& contentDir) {
  contentDir_ = contentDir;
  tables_.clear();
  generation_.fetch_add(1, std::memory_order_release);
  // Set last: the release pairs with the acquire in loadIfOpened, so a thread that sees true also
  // sees the new folder name and the emptied tables.
  opened_.store(true, std::memory_order_release);
}

void AssetLibrary::loadIfOpened() const {
  if (!opened_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(loading_);
  // Threads that waited while another one loaded find the flag cleared and do not load again. The
  // mutex already orders this read, so relaxed is enough.
  if (!opened_.load(std::memory_order_relaxed)) return;
  std::vector<std::string> errors;
  const_cast<AssetLibrary*>(this)->load(contentDir_, errors);
  for (const std::string& e : errors) logError(e);
}

const std::map<std::string, std::unique_ptr<Asset>, std::less<>>& AssetLibrary::table(std::string_view kind) const {
  // Stands in for an unknown kind; static, so the returned reference outlives the call. Kinds are
  // singular here ("texture"), while the JSON keys are plural ("textures").
  static const std::map<std::string, std::unique_ptr<Asset>, std::less<>> none;
  loadIfOpened();
  auto it = tables_.find(kind);
  return it == tables_.end() ? none : it->second;
}

const Asset* AssetLibrary::find(std::string_view kind, std::string_view name) const {
  loadIfOpened();
  return findLoaded(kind, name);
}

// Looks up without starting a lazy load. loadTables needs this one: during a lazy load opened_ is
// still true, so find() would lock loading_ a second time on the same thread.
const Asset* AssetLibrary::findLoaded(std::string_view kind, std::string_view name) const {
  auto t = tables_.find(kind);
  if (t == tables_.end()) return nullptr;
  auto it = t->second.find(name);
  return it == t->second.end() ? nullptr : it->second.get();
}

namespace {
// One kind's entries, read in place: copying the generated tables cost as much as parsing them.
const json& tableIn(const json& root, const char* kind) {
  static const json none = json::object();
  if (!root.is_object()) throw std::runtime_error("the file is not a table of asset kinds");
  auto it = root.find(kind);
  return it == root.end() ? none : *it;
}

bool readJson(const std::string& file, json& out, std::vector<std::string>& errors) {
  // Parsed from memory: the stream reader costs twice the time of the parse.
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    errors.push_back(file + ": cannot be read");
    return false;
  }
  try {
    out = json::parse(text);
  } catch (const std::exception& e) {
    errors.push_back(file + ": " + e.what());
    return false;
  }
  return true;
}
}  // namespace

bool AssetLibrary::load(const std::string& contentDir, std::vector<std::string>& errors) {
  const bool ok = loadTables(contentDir, errors);
  // Cleared after the tables are filled, so a reader that then skips the lock finds them complete.
  // A failed load clears it too, so its errors are logged once and not at each look-up.
  opened_.store(false, std::memory_order_release);
  return ok;
}

bool AssetLibrary::loadTables(const std::string& contentDir, std::vector<std::string>& errors) {
  if (&contentDir != &contentDir_) contentDir_ = contentDir;  // a lazy load reads it on other threads too
  tables_.clear();
  generation_.fetch_add(1, std::memory_order_release);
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
        // This also passes over an "include" array in an included file: includes do not nest.
        if (!entries.is_object()) continue;
        json& into = root[kind];
        for (auto& [name, j] : entries.items()) {
          // A duplicate is reported, yet the later entry still replaces the earlier one.
          if (into.contains(name)) errors.push_back(contentDir + "/" + rel + ": " + kind + " \"" + name + "\" is also in another table");
          into[name] = std::move(j);
        }
      }
    }
  }
  auto where = [&](const char* kind, const std::string& name) { return file + ": " + kind + " \"" + name + "\": "; };
  // Hundreds of entries share a few files: each file is looked at once.
  std::map<std::string, const char*, std::less<>> verdicts;
  // A null verdict means the file is good. Three meshes naming one missing file cost one look at
  // the disk but give three errors. Existence is tested before links because liesInside also fails
  // for a missing file.
  auto checkFile = [&](const char* kind, const std::string& name, const std::string& rel) {
    if (rel.empty()) return;
    auto [it, fresh] = verdicts.try_emplace(rel, nullptr);
    if (fresh) {
      if (!isContentPath(rel)) it->second = "is outside content/";
      else if (!std::filesystem::exists(contentDir + "/" + rel)) it->second = "does not exist";
      else if (!liesInside(contentDir + "/" + rel, contentDir)) it->second = "leads out of content/ through a link";
    }
    if (it->second) errors.push_back(where(kind, name) + "file \"" + rel + "\" " + it->second);
  };
  // A value of the wrong type throws and ends the reading there: entries already stored stay,
  // later ones are not read.
  try {
    const json& textures = tableIn(root, "textures");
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
    // Must follow the textures, since a material's texture name is resolved against the table just
    // filled.
    const json& materials = tableIn(root, "materials");
    for (auto& [name, j] : materials.items()) {
      auto m = std::make_unique<Material>();
      m->name = name;
      m->shader = j.value("shader", "lit");
      m->color = readColor(j.value("color", json()), m->color);
      if (auto tex = j.value("texture", std::string()); !tex.empty()) {
        // A borrowed pointer into the texture table. An unknown name leaves it null, and the
        // material is still stored.
        m->texture = dynamic_cast<const Texture*>(findLoaded("texture", tex));
        if (!m->texture) errors.push_back(where("material", name) + "texture \"" + tex + "\" is not in the table");
      }
      if (auto t = j.value("tiling", json()); t.is_array() && t.size() == 2) m->tiling = {t[0].get<float>(), t[1].get<float>()};
      tables_["material"][name] = std::move(m);
    }
    const json& meshes = tableIn(root, "meshes");
    for (auto& [name, j] : meshes.items()) {
      auto m = std::make_unique<Mesh>();
      m->name = name;
      m->primitive = j.value("primitive", "box");
      m->file = j.value("file", "");
      m->node = j.value("node", "");
      m->size = readVec3(j.value("size", json()), m->size);
      m->param = j.value("param", 0.0f);
      m->drawDistance = j.value("drawDistance", 0.0f);
      if (const json far = j.value("far", json()); far.is_object()) {
        m->farNode = far.value("node", "");
        m->farFrom = far.value("from", 0.0f);
      }
      m->outsideNode = j.value("outside", "");
      checkFile("mesh", name, m->file);
      if (!m->file.empty() && m->node.empty()) errors.push_back(where("mesh", name) + "a model names no node");
      // Culling takes a model's bounds from its size: without one, from the
      // model itself (the generators give every size, so a run parses no model
      // that it never draws).
      std::string why;
      // The costly parse comes last. A bad or missing path was already reported by checkFile, so
      // it is skipped here without a second message.
      if (!m->file.empty() && !m->node.empty() && !j.contains("size") && isContentPath(m->file) &&
          std::filesystem::exists(contentDir + "/" + m->file) &&
          !gltfNodeExtent(contentDir + "/" + m->file, m->node, m->size, why))
        errors.push_back(where("mesh", name) + m->file + ": " + why);
      tables_["mesh"][name] = std::move(m);
    }
    const json& sounds = tableIn(root, "sounds");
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
  // Compares counts because the caller's list may already hold messages: 3 before and 3 after is a
  // success.
  return errors.size() == before;
}

}  // namespace bw
