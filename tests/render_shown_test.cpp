/*
 * Checks that the lists the renderer reads, and the links and bounds of mesh components, stay
 * right while a scene changes. The first test alters one small hierarchy step by step, and each
 * step builds on the state left by the one before, so their order matters. After a step, the shown
 * list of a component type is compared with a fresh walk over every object in the world. The other
 * tests cover the order in which components are added and a mesh swapped on a live component.
 */
#include <algorithm>

#include "platform/services/anim.h"
#include "platform/services/render.h"
#include "tests/testing.h"

namespace {
using namespace bw;

class RenderShownTest : public EngineTest {};

// The renderer draws from the lists alone: each must hold exactly the
// components enabled on objects active in the hierarchy, once each.
template <class T> void expectListed(const char* step) {
  std::vector<const T*> want, have(T::shown().begin(), T::shown().end());
  for (auto& o : engine().world.objects())
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<const T*>(c.get()); t && t->activeAndEnabled()) want.push_back(t);
  // Walk order and list order may differ, so both are sorted by address. Duplicates survive the
  // sort, so a component listed twice fails the comparison.
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want) << step;
}

TEST_F(RenderShownTest, ListsFollowShowingHidingDisablingReparentingAndDestroying) {
  World& w = engine().world;
  SceneObject& bus = w.create("Bus");
  std::vector<SceneObject*> parts;
  for (int i = 0; i < 6; ++i) {
    // Parts 1, 3 and 5 hang under the bus; 0, 2 and 4 are roots. Lights go on parts 0 and 3, the
    // animation controller on part 4.
    SceneObject& p = w.create("Part" + std::to_string(i), i % 2 ? &bus : nullptr);
    p.addComponent<MeshComponent>();
    p.addComponent<RenderComponent>();
    if (i % 3 == 0) p.addComponent<LightComponent>();
    if (i == 4) p.addComponent<AnimationController>();
    parts.push_back(&p);
  }
  auto check = [](const char* step) {
    expectListed<RenderComponent>(step);
    expectListed<LightComponent>(step);
    expectListed<AnimationController>(step);
  };
  check("made");
  bus.setActive(false);
  check("the bus hidden takes its parts with it");
  parts[2]->getComponent<RenderComponent>()->setEnabled(false);
  parts[0]->getComponent<LightComponent>()->setEnabled(false);
  check("disabled");
  parts[4]->setParent(parts[0]);
  check("moved out from under the hidden bus");
  // Part 2 goes under the hidden bus before its component is enabled, so it must stay unlisted
  // until the bus is shown.
  parts[2]->setParent(&bus);
  parts[2]->getComponent<RenderComponent>()->setEnabled(true);
  check("enabled under a hidden parent");
  bus.setActive(true);
  check("the bus shown again");
  // Part 4 has been a child of part 0 since the earlier move, so it has to leave the lists too.
  parts[0]->destroy();
  parts[5]->destroy();
  w.destroyPending();
  check("destroyed, with a child");
  parts[1]->addComponent<ShadowCaster>();
  expectListed<ShadowCaster>("a component added to a shown object");
}

TEST_F(RenderShownTest, ARenderComponentKnowsItsMeshComponentWhicheverCameFirst) {
  SceneObject& a = engine().world.create("MeshFirst");
  MeshComponent& am = a.addComponent<MeshComponent>();
  EXPECT_EQ(a.addComponent<RenderComponent>().meshComponent(), &am);
  SceneObject& b = engine().world.create("RenderFirst");
  RenderComponent& br = b.addComponent<RenderComponent>();
  EXPECT_EQ(br.meshComponent(), nullptr);
  MeshComponent& bm = b.addComponent<MeshComponent>();
  EXPECT_EQ(br.meshComponent(), &bm);
}

TEST_F(RenderShownTest, BoundsFollowTheMeshItShows) {
  Mesh box, flag;
  box.size = {2, 2, 1};
  flag.primitive = "flag";
  flag.size = {3, 2, 0};
  flag.drawDistance = 40;
  MeshComponent& m = engine().world.create("Thing").addComponent<MeshComponent>();
  m.mesh = &box;
  // Half the box's diagonal: sqrt(4 + 4 + 1) / 2 = 1.5.
  EXPECT_FLOAT_EQ(m.bounds().radius, 1.5f);
  EXPECT_FLOAT_EQ(m.bounds().drawDistance, 0);
  m.mesh = &flag;
  EXPECT_FLOAT_EQ(m.bounds().radius, meshRadius(&flag));
  EXPECT_FLOAT_EQ(m.bounds().drawDistance, 40);
}

}  // namespace
