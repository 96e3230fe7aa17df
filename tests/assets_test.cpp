#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/assets.h"
#include "platform/core/gltf.h"
#include "platform/services/render.h"
#include "tests/testing.h"

namespace {
namespace fs = std::filesystem;
using namespace bw;

class AssetsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir = fs::temp_directory_path() / ("busway-assets-" + std::to_string(::getpid()));
    fs::create_directories(dir / "meshes");
  }
  void TearDown() override {
    fs::remove_all(dir);
    EngineTest::TearDown();
  }
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
  fs::path dir;
};

// A binary glTF with one node "part" holding a triangle list: positions
// (with their bounds, as glTF asks) and colours; a material's JSON if given.
void writeGlb(const fs::path& path, const std::vector<Vec3>& pos, const std::vector<uint32_t>& rgba,
              const std::string& material = "") {
  std::string bin(reinterpret_cast<const char*>(pos.data()), pos.size() * sizeof(Vec3));
  const size_t colourAt = bin.size();
  bin.append(reinterpret_cast<const char*>(rgba.data()), rgba.size() * 4);
  Vec3 lo = pos[0], hi = pos[0];
  for (const Vec3& p : pos) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  auto num = [](float v) { return std::to_string(v); };
  const std::string materials = material.empty() ? "" : R"("materials":[)" + material + "],";
  std::string js = std::string(R"({"asset":{"version":"2.0"},"nodes":[{"name":"other"},{"name":"part","mesh":0}],)") +
                   R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"COLOR_0":1})" +
                   (material.empty() ? "" : R"(,"material":0)") + "}]}]," + materials +
                   R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(pos.size()) +
                   R"(,"type":"VEC3","min":[)" + num(lo.x) + "," + num(lo.y) + "," + num(lo.z) + R"(],"max":[)" +
                   num(hi.x) + "," + num(hi.y) + "," + num(hi.z) + R"(]},)"
                   R"({"bufferView":1,"componentType":5121,"normalized":true,"count":)" + std::to_string(rgba.size()) +
                   R"(,"type":"VEC4"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(colourAt) +
                   R"(},{"buffer":0,"byteOffset":)" + std::to_string(colourAt) + R"(,"byteLength":)" +
                   std::to_string(rgba.size() * 4) + R"(}],"buffers":[{"byteLength":)" + std::to_string(bin.size()) + "}]}";
  while (js.size() % 4) js += ' ';
  while (bin.size() % 4) bin += '\0';
  auto u32 = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  std::string file;
  u32(file, 0x46546C67);
  u32(file, 2);
  u32(file, static_cast<uint32_t>(12 + 8 + js.size() + 8 + bin.size()));
  u32(file, static_cast<uint32_t>(js.size()));
  u32(file, 0x4E4F534A);
  file += js;
  u32(file, static_cast<uint32_t>(bin.size()));
  u32(file, 0x004E4942);
  file += bin;
  std::ofstream(path, std::ios::binary) << file;
}

// A model drawn far from its origin (a town cell, a body above its feet) must
// not be culled while its origin is out of view.
TEST_F(AssetsTest, AModelWithoutASizeIsBoundedByItsOwnVertices) {
  // A strip from x -3 to 40 in the engine's axes: glTF's x points the other way.
  writeGlb(dir / "meshes/cell.glb", {{3, 0, 1}, {-40, 2, -1}, {-10, 5, 0}}, {~0u, ~0u, ~0u});
  write("assets.json", R"({"meshes": {"cell": {"file": "meshes/cell.glb", "node": "part"},
                                      "sized": {"file": "meshes/cell.glb", "node": "part", "size": [2, 2, 2]}}})");
  AssetLibrary lib;
  std::vector<std::string> errors;
  ASSERT_TRUE(lib.load(dir.string(), errors)) << (errors.empty() ? "" : errors[0]);
  const Mesh* cell = lib.get<Mesh>("mesh", "cell");
  ASSERT_NE(cell, nullptr);
  EXPECT_FLOAT_EQ(cell->size.x, 80);
  EXPECT_FLOAT_EQ(cell->size.y, 10);
  EXPECT_FLOAT_EQ(cell->size.z, 2);
  EXPECT_FLOAT_EQ(lib.get<Mesh>("mesh", "sized")->size.x, 2) << "a size given in the table stands";

  // Origin just outside the left edge of the view; the strip reaches into it.
  SceneObject& camObj = engine().world.create("Eye");
  camObj.addComponent<Camera>();
  SceneObject& thing = engine().world.create("Cell");
  thing.setPosition({-30, 0, 10});
  thing.addComponent<MeshComponent>().mesh = cell;
  RenderComponent& r = thing.addComponent<RenderComponent>();
  EXPECT_TRUE(r.isVisible());
}

// The window draws a node's triangles in the engine's axes with their colours.
TEST_F(AssetsTest, AGltfNodeLoadsMirroredIntoTheEngineAxesWithItsColours) {
  writeGlb(dir / "meshes/tri.glb", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0xff0000ffu, 0x00ff00ffu, 0x800000ffu});
  ModelGeometry g;
  std::string why;
  ASSERT_TRUE(loadGltfNode((dir / "meshes/tri.glb").string(), "part", g, why)) << why;
  ASSERT_EQ(g.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(g.vertices[0].p.x, -1);
  EXPECT_EQ(g.vertices[0].rgba, 0xff0000ffu);
  EXPECT_EQ(g.vertices[2].rgba, 0x800000ffu) << "alpha (the tint weight) is kept";
  EXPECT_EQ(g.indices, (std::vector<unsigned>{0, 1, 2})) << "without indices the vertices are the triangles";
  EXPECT_EQ(g.vertices[0].glow, 0u) << "without a material nothing glows";
  ModelGeometry none;
  EXPECT_FALSE(loadGltfNode((dir / "meshes/tri.glb").string(), "other", none, why));
  EXPECT_NE(why.find("no mesh"), std::string::npos) << why;
  EXPECT_FALSE(loadGltfNode((dir / "meshes/tri.glb").string(), "missing", none, why));
}

// A lamp's lens: its material's emissive colour reaches every vertex of the
// primitive, the base colour still multiplies the vertex colours.
TEST_F(AssetsTest, AnEmissiveMaterialGivesItsPrimitiveItsGlow) {
  writeGlb(dir / "meshes/lamp.glb", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {~0u, ~0u, ~0u},
           R"({"emissiveFactor":[1,0.5,0],"pbrMetallicRoughness":{"baseColorFactor":[0.5,1,1,1]}})");
  ModelGeometry g;
  std::string why;
  ASSERT_TRUE(loadGltfNode((dir / "meshes/lamp.glb").string(), "part", g, why)) << why;
  ASSERT_EQ(g.vertices.size(), 3u);
  for (const ModelVertex& v : g.vertices) {
    EXPECT_EQ(v.glow, 0x0080ffu) << "red full, green half, no blue";
    EXPECT_EQ(v.rgba, 0xffffff80u) << "the base colour halves red";
  }
}

// Snow settles where the material's extras let it, its share in the glow's
// alpha, beside any light of its own.
TEST_F(AssetsTest, AMaterialsSnowCoverReachesTheGlowsAlpha) {
  struct Case {
    const char* file;
    const char* material;
    uint32_t glow;
  } cases[] = {
      {"roof.glb", R"({"extras":{"snowCover":1}})", 0xff000000u},
      {"half.glb", R"({"extras":{"snowCover":0.5}})", 0x80000000u},
      {"lit.glb", R"({"emissiveFactor":[1,0,0],"extras":{"snowCover":1}})", 0xff0000ffu},
      {"bare.glb", R"({"extras":{"other":1}})", 0u},
  };
  for (const Case& c : cases) {
    writeGlb(dir / "meshes" / c.file, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {~0u, ~0u, ~0u}, c.material);
    ModelGeometry g;
    std::string why;
    ASSERT_TRUE(loadGltfNode((dir / "meshes" / c.file).string(), "part", g, why)) << c.file << ": " << why;
    for (const ModelVertex& v : g.vertices) EXPECT_EQ(v.glow, c.glow) << c.file;
  }
}

// A bus body's plates and plaque carry a picture of their own: the loader
// hands it over still encoded, as runs of the indices that cover them all.
TEST_F(AssetsTest, AModelsOwnPictureComesAsARunOfItsIndices) {
  ModelGeometry g;
  std::string why;
  ASSERT_TRUE(loadGltfNode(std::string(BUSWAY_CONTENT_DIR) + "/models/bus_city.glb", "Body", g, why)) << why;
  ASSERT_GE(g.parts.size(), 2u) << "the body's plain run and its pictured one";
  unsigned next = 0, pictured = 0;
  for (const ModelPart& p : g.parts) {
    EXPECT_EQ(p.firstIndex, next) << "runs follow each other";
    next += p.indexCount;
    if (!p.png) continue;
    ++pictured;
    ASSERT_GE(p.pngSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.png), 8), std::string("\x89PNG\r\n\x1a\n", 8));
    for (unsigned k = p.firstIndex; k < p.firstIndex + p.indexCount; ++k) {
      const ModelVertex& v = g.vertices[g.indices[k]];
      EXPECT_TRUE(v.uv.x >= 0 && v.uv.x <= 1 && v.uv.y >= 0 && v.uv.y <= 1) << "placed on the picture";
    }
  }
  EXPECT_EQ(next, g.indices.size());
  EXPECT_EQ(pictured, 1u) << "one picture for the plates and the plaque";
  ModelGeometry plain;
  ASSERT_TRUE(loadGltfNode(std::string(BUSWAY_CONTENT_DIR) + "/models/bus_city.glb", "Wheel", plain, why)) << why;
  EXPECT_TRUE(plain.parts.empty()) << "a model without pictures is one run";
}

// A part drawn in a material of the asset table's (a lamp's pool in a town
// cell) names it; a model whose parts all draw alike is one run.
TEST_F(AssetsTest, APartNamesTheMaterialItIsDrawnIn) {
  writeGlb(dir / "meshes/pool.glb", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {~0u, ~0u, ~0u}, R"({"extras":{"material":"lamp_pool"}})");
  ModelGeometry g;
  std::string why;
  ASSERT_TRUE(loadGltfNode((dir / "meshes/pool.glb").string(), "part", g, why)) << why;
  ASSERT_EQ(g.parts.size(), 1u);
  EXPECT_EQ(g.parts[0].material, "lamp_pool");
  EXPECT_EQ(g.parts[0].indexCount, 3u);
  EXPECT_EQ(g.parts[0].png, nullptr);
  ModelGeometry town;
  ASSERT_TRUE(loadGltfNode(std::string(BUSWAY_CONTENT_DIR) + "/meshes/town/town.glb", "town_1_3", town, why)) << why;
  bool pool = false;
  for (const ModelPart& p : town.parts) pool |= p.material == "lamp_pool";
  EXPECT_TRUE(pool) << "a cell of streets has its lamps' pools";
}

// Generated entries sit in tables of their own; a name lives in one table only,
// and an error names the file it is in.
TEST_F(AssetsTest, IncludedTablesJoinTheMainOneAndANameLivesInOne) {
  write("assets.json", R"({"include": ["meshes/gen.json"], "materials": {"paint": {"color": [1, 0, 0]}},
                           "meshes": {"hand": {"primitive": "box"}}})");
  write("meshes/gen.json", R"({"meshes": {"made": {"primitive": "sphere"}}, "materials": {"lamp": {"shader": "unlit"}}})");
  AssetLibrary lib;
  std::vector<std::string> errors;
  ASSERT_TRUE(lib.load(dir.string(), errors)) << (errors.empty() ? "" : errors[0]);
  ASSERT_NE(lib.get<Mesh>("mesh", "made"), nullptr);
  EXPECT_EQ(lib.get<Mesh>("mesh", "made")->primitive, "sphere");
  EXPECT_NE(lib.get<Material>("material", "lamp"), nullptr);
  EXPECT_NE(lib.get<Mesh>("mesh", "hand"), nullptr);

  write("meshes/gen.json", R"({"meshes": {"hand": {"primitive": "sphere"}}})");
  errors.clear();
  EXPECT_FALSE(lib.load(dir.string(), errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("meshes/gen.json: meshes \"hand\""), std::string::npos) << errors[0];

  write("assets.json", R"({"include": ["../outside.json"]})");
  errors.clear();
  EXPECT_FALSE(lib.load(dir.string(), errors));
}

// A run reads the tables only once something asks for an asset; what is
// wrong in them is logged then, once, whichever thread asked first.
TEST_F(AssetsTest, AnOpenedLibraryReadsItsTablesAtTheFirstLookUp) {
  write("assets.json", R"({"materials": {"paint": {"color": [1, 0, 0]}}})");
  AssetLibrary lib;
  lib.open(dir.string());
  EXPECT_EQ(lib.contentDir(), dir.string());
  // Written after open() and before any look-up: this is what is read.
  write("assets.json", R"({"materials": {"paint": {"color": [0, 1, 0], "texture": "gone"}}})");
  const std::string error = "error " + (dir / "assets.json").string() + ": material \"paint\": texture \"gone\" is not in the table";
  EXPECT_FALSE(traced(error));
  const Material* paint = lib.get<Material>("material", "paint");
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->color.g, 1);
  EXPECT_EQ(lib.table("material").size(), 1u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), error), 1);

  write("assets.json", R"({"meshes": {"hull": {"primitive": "box"}}})");
  lib.open(dir.string());
  std::vector<const Asset*> seen(4);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < seen.size(); ++i) askers.emplace_back([&, i] { seen[i] = lib.find("mesh", "hull"); });
  for (auto& t : askers) t.join();
  for (const Asset* a : seen) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, seen[0]);
  }
  EXPECT_EQ(lib.find("material", "paint"), nullptr);
}

}  // namespace
