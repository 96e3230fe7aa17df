// The on-screen driving controls keep a press for themselves, so the game does
// not also see it as a pointer press, even when the pointer arrives with the
// press (a tap: no frame saw it hover there).
#include <SDL.h>
#include <imgui.h>

#include "packages/vehicle/driving.h"
#include "platform/sdl/window_input.h"
#include "platform/widgets/window_ui.h"
#include "tests/bus_scene.h"
#include "tests/testing.h"

namespace {

class ControlsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    busscene::registerClasses();
    busscene::road();
    busscene::coach();
    ImGui::CreateContext();
    ASSERT_TRUE(widgets.init());
    ImGui::GetIO().Fonts->Build();
    ImGui::GetIO().DisplaySize = {1280, 720};
    ImGui::GetIO().DeltaTime = 1 / 60.0f;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    EngineTest::TearDown();
  }
  // One frame of the controls with the pointer away from them, then a press at (x, y).
  bool pressTaken(bw::input::DrivingControls& c, float x, float y) {
    ImGui::GetIO().MousePos = {640, 60};
    ImGui::NewFrame();
    c.frame(1280, 720, widgets, false);
    ImGui::EndFrame();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(x);
    e.button.y = static_cast<int>(y);
    c.handleEvent(e);
    return c.pointerCaptured();
  }
  bw::ui::Widgets widgets;
};

TEST_F(ControlsTest, APressOnAControlIsTheControlsAndOneBesideThemTheGames) {
  using bw::ControlMode;
  struct Case {
    ControlMode mode;
    float x, y;
    bool taken;
    const char* what;
  } cases[] = {
      {ControlMode::Gyro, 995, 465, true, "the settings gear, tilting"},
      {ControlMode::Gyro, 1150, 600, true, "the gas pedal, tilting"},
      {ControlMode::Gyro, 640, 300, false, "the road, tilting"},
      {ControlMode::Gyro, 115, 605, false, "where the arrows are in another scheme"},
      {ControlMode::TouchButtons, 115, 605, true, "the left arrow"},
      {ControlMode::SteeringWheel, 995, 465, true, "the settings gear, with the wheel"},
  };
  for (const Case& k : cases) {
    bw::DrivingPackage::SetControlMode(k.mode);
    bw::input::DrivingControls c;
    c.setBus(bw::engine().world.findComponent<bw::VehicleController>());
    EXPECT_EQ(pressTaken(c, k.x, k.y), k.taken) << k.what;
  }
}

}  // namespace
