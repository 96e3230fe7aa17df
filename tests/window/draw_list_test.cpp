// What the draw lists hand the renderer of a mesh: the sides of it whose
// fronts the eye can see, and its coarser copies far away and from outside.
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_draw_list.h"
#include "platform/gl/gl_mesh.h"
#include "platform/services/render.h"
#include "tests/testing.h"

namespace {
using namespace bw;

// The renderer's copies without a GPU behind them: the mesh data's indices and sides.
struct CpuMeshes final : gl::MeshSource {
  std::unordered_map<const Mesh*, gl::GpuMesh> meshes;
  std::unordered_map<const Mesh*, gl::MeshData> data;
  const gl::GpuMesh& meshOf(const Mesh* m) override {
    auto it = meshes.find(m);
    if (it != meshes.end()) return it->second;
    gl::MeshData& d = data[m] = gl::buildMesh(*m, engine().assets.contentDir());
    gl::GpuMesh g;
    g.count = static_cast<int>(d.indices.size());
    g.radius = d.radius;
    g.sides = d.sides.front();
    g.half = m->size * 0.5f;
    return meshes.emplace(m, std::move(g)).first->second;
  }
};

class DrawListTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    box.size = {2, 4, 6};
    SceneObject& o = engine().world.create("Box");
    o.addComponent<MeshComponent>().mesh = &box;
    o.addComponent<RenderComponent>();
    thing = &o;
    SceneObject& c = engine().world.create("Eye");
    cam = &c.addComponent<Camera>();
  }
  // The lists seen from eye, looking at the box.
  const gl::DrawLists& seenFrom(const Vec3& eye) {
    Quat rot = lookRotation(thing->position() - eye);
    cam->object().setPosition(eye);
    cam->object().setRotation(rot);
    gl::buildDrawLists(lists, engine(), *cam, QualitySettings::level(1), {eye, rot, 16.0f / 9, 0.3f, 150, 720, false}, meshes);
    return lists;
  }
  Mesh box;
  SceneObject* thing = nullptr;
  Camera* cam = nullptr;
  CpuMeshes meshes;
  gl::DrawLists lists;
};

TEST_F(DrawListTest, EverySideWhoseFrontTheEyeSeesIsDrawnAndSomeThatTurnAwayAreNot) {
  struct Case {
    Vec3 eye, pos, scale;
    float yaw;
  };
  const Case cases[] = {
      {{10, 1, 0}, {}, {1, 1, 1}, 0},            // off one side: one face of the four
      {{-10, 2, 3}, {}, {1, 1, 1}, 0},           // off a corner's side, in line with a face
      {{7, 9, -12}, {}, {1, 1, 1}, 0},           // above and off a corner: two of the four
      {{1.5f, 0, 2.5f}, {}, {1, 1, 1}, 0},       // just outside a corner, faces almost edge on
      {{-20, 3, 10}, {4, 0, -2}, {2, 1, 0.5f}, 35},  // moved, turned and stretched
  };
  for (const Case& k : cases) {
    thing->setPosition(k.pos);
    thing->setRotation(Quat::angleAxis(k.yaw, {0, 1, 0}));
    thing->setLocalScale(k.scale);
    const gl::DrawLists& l = seenFrom(k.eye);
    ASSERT_EQ(l.opaque.size(), 1u);
    const gl::DrawItem& d = l.opaque.front();
    std::set<int> drawn;
    for (int r = 0; r < d.runs; ++r)
      for (int i = d.first[r]; i < d.first[r] + d.count[r]; i += 3) drawn.insert(i);
    // The eye in the box's frame; a face is seen from its front when the eye lies before its plane.
    const Vec3 e = scale(thing->rotation().inverse() * (k.eye - k.pos), {1 / k.scale.x, 1 / k.scale.y, 1 / k.scale.z});
    const gl::MeshData& m = meshes.data.at(&box);
    int fronts = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const gl::Vertex& a = m.vertices[m.indices[t]];
      const gl::Vertex& b = m.vertices[m.indices[t + 1]];
      const gl::Vertex& c = m.vertices[m.indices[t + 2]];
      Vec3 n = cross(Vec3{b.px - a.px, b.py - a.py, b.pz - a.pz}, Vec3{c.px - a.px, c.py - a.py, c.pz - a.pz}) * -1.0f;
      if (dot(e - Vec3{a.px, a.py, a.pz}, n) <= 0) continue;
      ++fronts;
      EXPECT_TRUE(drawn.count(static_cast<int>(t))) << "eye " << k.eye.x << " " << k.eye.y << " " << k.eye.z << ": triangle " << t
                                                    << " faces it and is left out";
    }
    EXPECT_GE(fronts, 2);
    EXPECT_LT(drawn.size(), m.indices.size() / 3) << "eye " << k.eye.x << " " << k.eye.y << " " << k.eye.z
                                                  << ": every side drawn, though some turn away";
  }
}

TEST_F(DrawListTest, TheCoarserCopiesStandInFarAwayAndFromOutsideTheBox) {
  const gl::GpuMesh& full = meshes.meshOf(&box);
  gl::GpuMesh far = full, outside = full;
  gl::GpuMesh& g = meshes.meshes.at(&box);
  g.far = &far;
  g.farFrom = 30;
  g.outside = &outside;
  struct Case {
    Vec3 eye;
    const gl::GpuMesh* drawn;
  };
  const Case cases[] = {
      {{0.5f, 1, -2}, &g},          // inside the box
      {{0.5f, 1, -3.5f}, &outside},  // just outside its end
      {{5, 6, 10}, &outside},
      {{0, 20, -40}, &far},         // past 30 m from its sphere
  };
  for (const Case& k : cases) {
    const gl::DrawLists& l = seenFrom(k.eye);
    ASSERT_EQ(l.opaque.size(), 1u);
    EXPECT_EQ(l.opaque.front().mesh, k.drawn) << "eye " << k.eye.x << " " << k.eye.y << " " << k.eye.z;
  }
}

TEST_F(DrawListTest, OpaqueDrawsNearestFirstSeeThroughFarthestFirstAndTiesInTheOrderMade) {
  // Along the view from the origin: opaque boxes at 30, 10 and twice at 20 (made
  // left then right), see-through ones at 12 and 25; the first box stays out of view.
  thing->setPosition({0, 0, -50});
  Material glassy;
  glassy.color.a = 0.5f;
  std::vector<std::pair<const SceneObject*, float>> made;
  auto add = [&](float x, float z, const Material* m) {
    SceneObject& o = engine().world.create("Box");
    o.setPosition({x, 0, z});
    o.addComponent<MeshComponent>().mesh = &box;
    o.addComponent<RenderComponent>().setMaterial(m);
    made.emplace_back(&o, z);
  };
  add(0, 30, nullptr);
  add(0, 12, &glassy);
  add(0, 10, nullptr);
  add(-3, 20, nullptr);
  add(0, 25, &glassy);
  add(3, 20, nullptr);
  const Quat ahead;
  cam->object().setPosition({});
  cam->object().setRotation(ahead);
  gl::buildDrawLists(lists, engine(), *cam, QualitySettings::level(1), {{}, ahead, 16.0f / 9, 0.3f, 150, 720, false}, meshes);
  auto xz = [](const gl::DrawList& l) {
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; i < l.size(); ++i) out.emplace_back(l[i].pose.p.x, l[i].pose.p.z);
    return out;
  };
  using V = std::vector<std::pair<float, float>>;
  EXPECT_EQ(xz(lists.opaque), (V{{0, 10}, {-3, 20}, {3, 20}, {0, 30}}));
  EXPECT_EQ(xz(lists.transparent), (V{{0, 25}, {0, 12}}));
}

}  // namespace
