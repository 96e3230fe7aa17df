// Scene files: content/scenes/NAME.json, with templates in content/prefabs/.
//
// A scene is parsed and validated into a blueprint off the live world (on a
// worker thread for asynchronous loads); only instantiate() touches the world.
// A scene with any error never half-loads: every error names the file, the
// object path and the field. A file nests at most kMaxJsonDepth levels of
// arrays and objects, and a scene's hierarchy (templates expanded) at most
// kMaxObjectDepth objects deep; scene and template files are read only when
// they lie inside their folder once symbolic links are followed.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/services/render.h"

namespace bw {

class AssetLibrary;
struct SceneBlueprint;

struct BlueprintDeleter {
  void operator()(SceneBlueprint* b) const;
};
using BlueprintPtr = std::unique_ptr<SceneBlueprint, BlueprintDeleter>;

constexpr int kMaxJsonDepth = 128;
constexpr int kMaxObjectDepth = 64;

// The deepest nesting of arrays and objects in a JSON text, strings skipped:
// checked before anything parses or walks a content file.
int jsonDepth(const std::string& text);

// Reads a content file into text when it lies inside root once symbolic links
// are followed; false with an error naming the file otherwise.
bool readContentFile(const std::string& file, const std::string& root, std::string& text, std::string& error);

// Reads, expands templates and validates; null with errors on failure.
BlueprintPtr buildBlueprint(const std::string& file, const AssetLibrary& assets, std::vector<std::string>& errors);
// The same from text already read (tests).
BlueprintPtr buildBlueprintFromText(const std::string& file, const std::string& text, const AssetLibrary& assets,
                                    std::vector<std::string>& errors, const std::string& prefabDir = "");

// Whether a blueprint still stands for this scene text: its templates read as
// they did, and the asset tables are the ones its pointers lead into.
bool blueprintCurrent(const SceneBlueprint& bp, const std::string& text, const AssetLibrary& assets);

// Builds the live objects, sets every field, applies the environment and runs
// the creation hooks in file order. Returns the root objects.
std::vector<SceneObject*> instantiate(const SceneBlueprint& b);

}  // namespace bw
