// Mutants of the real scenes and templates at a fixed seed: building any of
// them ends in a blueprint or in errors that each name the file, never in a
// crash or an exception.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/director.h"
#include "platform/core/scenefile.h"
#include "tests/testing.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace bw;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SceneMutants : public EngineTest {
 protected:
  uint32_t state = 77031;
  size_t next(size_t n) {  // xorshift: the same mutants on every machine
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<size_t>(state % n);
  }

  json hostile() {
    static const char* values[] = {"null", "[]", "{}", "1", "-1", "\"x\"", "\"\"", "true", "3000000000", "1e300",
                                   "[[[]]]", "{\"prefab\": \"bus\"}", "{\"name\": \"x\"}", "\"${x}\"", "\"/Nowhere\"",
                                   "\".\"", "\"./x\"", "[1, 2]", "[1, 2, 3]", "{\"type\": \"UiText\"}",
                                   "{\"prefab\": \"nope\"}", "\"#ff00ff\"", "[\"a\", 1, null]"};
    return json::parse(values[next(std::size(values))]);
  }

  // Replaces, deletes or duplicates one node of the tree.
  void mutateTree(json& root) {
    json* at = &root;
    while (at->is_structured() && !at->empty() && next(5) != 0) {
      auto it = at->begin();
      std::advance(it, static_cast<long>(next(at->size())));
      if (!it->is_structured() || next(3) == 0) {
        switch (next(3)) {
          case 0: *it = hostile(); return;
          case 1: at->erase(it); return;
          default:
            if (at->is_array()) at->push_back(*it);
            else *it = hostile();
            return;
        }
      }
      at = &*it;
    }
    *at = hostile();
  }

  // Byte-level damage to a file's text.
  std::string mutateText(std::string text) {
    if (text.empty()) return "{";
    const size_t at = next(text.size());
    switch (next(3)) {
      case 0: return text.substr(0, at);
      case 1: text[at] = "{}[]\",:0e-\\ x"[next(13)]; return text;
      default: return text.insert(at, std::string(next(300), '['));
    }
  }
};

TEST_F(SceneMutants, NoMutantCrashesAndEveryErrorNamesItsFile) {
  const fs::path content = BUSWAY_CONTENT_DIR;
  const fs::path prefabs = fs::temp_directory_path() / ("busway-mutant-prefabs-" + std::to_string(::getpid()));
  fs::remove_all(prefabs);
  fs::copy(content / "prefabs", prefabs);
  std::vector<std::pair<std::string, std::string>> scenes;
  for (const auto& name : engine().director.scenes())
    scenes.emplace_back(name, readAll(content / "scenes" / (name + ".json")));
  std::vector<fs::path> templates;
  for (auto& e : fs::directory_iterator(prefabs)) templates.push_back(e.path());
  std::sort(templates.begin(), templates.end());
  ASSERT_GE(scenes.size(), 4u);
  ASSERT_FALSE(templates.empty());

  int built = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    // The small scenes more often than the big level: each mutant of it costs more.
    const auto& [name, text] = scenes[next(8) == 0 ? next(scenes.size()) : next(scenes.size() - 1) + 1];
    const std::string file = name + ".json";
    std::string mutant = text;
    fs::path damagedTemplate;
    std::string templateText;
    switch (next(3)) {
      case 0: mutant = mutateText(text); break;
      case 1: {
        json j = json::parse(text);
        for (size_t k = 1 + next(3); k > 0; --k) mutateTree(j);
        mutant = j.dump();
        break;
      }
      default: {  // a template of the scenes damaged on disk
        damagedTemplate = templates[next(templates.size())];
        templateText = readAll(damagedTemplate);
        json j = json::parse(templateText);
        mutateTree(j);
        std::ofstream(damagedTemplate, std::ios::trunc) << (next(4) == 0 ? mutateText(templateText) : j.dump());
      }
    }
    std::vector<std::string> errors;
    BlueprintPtr bp;
    EXPECT_NO_THROW(bp = buildBlueprintFromText(file, mutant, engine().assets, errors, prefabs.string())) << i;
    ++(bp ? built : refused);
    EXPECT_EQ(static_cast<bool>(bp), errors.empty()) << i;
    for (const std::string& e : errors) EXPECT_EQ(e.rfind(file + ": ", 0), 0u) << i << ": " << e;
    if (!damagedTemplate.empty()) std::ofstream(damagedTemplate, std::ios::trunc) << templateText;
  }
  fs::remove_all(prefabs);
  // Both outcomes occur: the mutants are neither all harmless nor all broken.
  EXPECT_GT(built, 10);
  EXPECT_GT(refused, 100);
}

}  // namespace
