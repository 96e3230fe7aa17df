// Assets named in content/assets.json: materials, meshes, sounds, textures.
// Scene files refer to them by name; a name that is not in the table, or a
// file outside content/, is an error of the scene or of the table.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace bw {

struct Asset {
  std::string name;
  virtual ~Asset() = default;
};

struct Texture : Asset {
  std::string file;          // relative to content/, may be empty for generated ones
  std::string generator;     // "checker", "stripes", "noise", ... drawn by the renderer
  Color colorA{1, 1, 1, 1}, colorB{0, 0, 0, 1};
  int width = 64, height = 64;
};

struct Material : Asset {
  std::string shader = "lit";  // "lit", "unlit", "sky", "water", "wet", "glow", "ground"
  Color color{1, 1, 1, 1};
  const Texture* texture = nullptr;
  Vec2 tiling{1, 1};
  // Texture offsets by property name ("_MainTex").
  std::map<std::string, Vec2, std::less<>> offsets;
  Vec2 textureOffset(std::string_view property) const {
    auto it = offsets.find(property);
    return it == offsets.end() ? Vec2{} : it->second;
  }
};

struct Mesh : Asset {
  std::string primitive = "box";  // "box", "plane", "sphere", "cylinder", "quad", "flag"
  std::string file;               // a binary glTF (.glb) relative to content/, when not a primitive
  std::string node;               // the node of the file whose mesh this is
  Vec3 size{1, 1, 1};             // for a model: the box about its origin holding it, from the file if not given
  float param = 0;                // shape parameter (the flag's wave phase)
  float drawDistance = 0;         // detail: not drawn past this far from the camera (metres; 0: as far as it sees)
  // Coarser nodes of the same file drawn in its place: farNode while the camera
  // is farther than farFrom metres, outsideNode while it is outside the box of size.
  std::string farNode, outsideNode;
  float farFrom = 0;
};

struct SoundClip : Asset {
  std::string file;       // relative to content/
  std::string synth;      // generator recipe, when made by the game's own synthesiser
  float length = 1.0f;    // seconds
};

class AssetLibrary {
 public:
  // Reads content/assets.json; errors name the file and the entry.
  bool load(const std::string& contentDir, std::vector<std::string>& errors);
  // Names the content folder; the tables are read at the first look-up (from
  // any thread), and their errors logged then. A run that asks for no asset
  // reads none.
  void open(const std::string& contentDir);
  const Asset* find(std::string_view kind, std::string_view name) const;
  template <class T> const T* get(std::string_view kind, std::string_view name) const {
    return dynamic_cast<const T*>(find(kind, name));
  }
  const std::string& contentDir() const { return contentDir_; }
  // Changes whenever the tables are emptied or read again, and with them the assets' addresses.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  const std::map<std::string, std::unique_ptr<Asset>, std::less<>>& table(std::string_view kind) const;

 private:
  bool loadTables(const std::string& contentDir, std::vector<std::string>& errors);
  const Asset* findLoaded(std::string_view kind, std::string_view name) const;
  void loadIfOpened() const;
  std::string contentDir_;
  std::map<std::string, std::map<std::string, std::unique_ptr<Asset>, std::less<>>, std::less<>> tables_;
  mutable std::atomic<bool> opened_{false};  // named by open(), not read yet
  std::atomic<uint64_t> generation_{0};
  mutable std::mutex loading_;
};

// A path inside content/: relative, no "..", no absolute root.
bool isContentPath(std::string_view rel);
// Whether an existing file lies inside root once symbolic links are followed.
bool liesInside(const std::string& file, const std::string& root);

}  // namespace bw
