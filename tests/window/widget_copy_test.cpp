// A button or a text drawn as in an earlier frame is copied from what it wrote
// then: the draw data must be what drawing every widget afresh gives, also
// where copied and new widgets mix and where an input changed.
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/widgets/window_ui.h"
#include "tests/testing.h"

namespace {

using bw::Color;
using bw::ui::Rect;

struct Scene {
  const char* labels[3];
  bool pressed;
  float speedX;
  const char* speed;
};

class WidgetCopyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ImGui::CreateContext();
    ASSERT_TRUE(widgets.init());
    ImGui::GetIO().Fonts->Build();
    ImGui::GetIO().DisplaySize = {1280, 720};
    ImGui::GetIO().DeltaTime = 1 / 60.0f;
    bw::ui::setSolidTextures(1, 2, 3);  // stand-ins for the renderer's: what the layers need to take pieces
  }
  void TearDown() override {
    ImGui::DestroyContext();
    EngineTest::TearDown();
  }
  // One frame's draw data as bytes: vertices, indices and each command.
  std::string frame(const Scene& s) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 720});
    ImGui::Begin("##copy", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Color fills[3] = {{0.15f, 0.45f, 0.9f, 1}, {0.85f, 0.2f, 0.2f, 1}, {0.95f, 0.6f, 0.1f, 0.8f}};
    for (int i = 0; i < 3; ++i)
      bw::ui::drawButton(dl, Rect{40.0f + 200 * static_cast<float>(i), 500, 180, 120}, fills[i], s.labels[i],
                         s.pressed && i == 1, false, 1, 1);
    bw::ui::drawText(dl, widgets.bold(), 40, Rect{s.speedX, 380, 200, 60}, Color{1, 1, 1, 1}, s.speed, 1, false);
    bw::ui::drawText(dl, widgets.regular(), 24, Rect{200, 140, 880, 80}, Color{1, 1, 1, 0.9f},
                     "Leave the depot, turn right on the ring road and pick up the passengers", 0, true);
    ImGui::End();
    bw::ui::finishLayers();
    ImGui::Render();
    std::string out;
    auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l) {
      const ImDrawList* list = d->CmdLists[l];
      put(list->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<size_t>(list->VtxBuffer.Size));
      put(list->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<size_t>(list->IdxBuffer.Size));
      for (const ImDrawCmd& c : list->CmdBuffer) {
        put(&c.ClipRect, sizeof c.ClipRect);
        put(&c.TextureId, sizeof c.TextureId);
        put(&c.VtxOffset, sizeof c.VtxOffset);
        put(&c.IdxOffset, sizeof c.IdxOffset);
        put(&c.ElemCount, sizeof c.ElemCount);
      }
    }
    return out;
  }
  bw::ui::Widgets widgets;
};

TEST_F(WidgetCopyTest, CopiedWidgetsGiveTheDrawDataThatDrawingThemAfreshGives) {
  const Scene a{{"GAS", "BRAKE", "Horn"}, false, 1000, "42"};
  // One button as in a, one relabelled, one pressed; the speed as in a, moved.
  const Scene b{{"GO", "BRAKE", "Horn"}, true, 980, "42"};
  // Nothing is copied the first time a widget is seen, so these are drawn afresh.
  const std::string freshB = frame(b);
  const std::string freshA = frame(a);
  ASSERT_GT(freshA.size(), 1000u);
  ASSERT_NE(freshA, freshB);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(a), freshA) << "scene a, copied frame " << i;
  // b again, mixing widgets copied from a's frames with ones a never drew.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(b), freshB) << "scene b after a, frame " << i;
  EXPECT_EQ(frame(a), freshA) << "a after b";
}

}  // namespace
