#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/assets.h"
#include "platform/render.h"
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

// A model drawn far from its origin (a town cell, a body above its feet) must
// not be culled while its origin is out of view.
TEST_F(AssetsTest, AModelWithoutASizeIsBoundedByItsOwnVertices) {
  write("meshes/cell.obj", "# a strip from x -3 to 40\nv -3 0 1\nv 40 2 -1\nv 10 5 0\nvt 0 0\nvn 0 1 0\nf 1/1/1 2/1/1 3/1/1\n");
  write("meshes/sized.obj", "v 100 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n");
  write("assets.json", R"({"meshes": {"cell": {"file": "meshes/cell.obj"},
                                      "sized": {"file": "meshes/sized.obj", "size": [2, 2, 2]}}})");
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

}  // namespace
