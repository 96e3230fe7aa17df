// The garage: browse the buses, buy one with coins or unlock it through a
// rewarded ad, and take the one in view to level selection.
#pragma once
#include <string>

#include "platform/core/engine.h"

class VehicleSelection : public bw::Component {
 public:
  bw::List<bw::SceneObject*> Panel;
  bw::List<bw::SceneObject*> Vehicle;
  bw::List<bw::SceneObject*> specifications;
  bw::List<int> VehiclePrice;
  bw::SceneObject* buyButton = nullptr;
  bw::SceneObject* selectButton = nullptr;
  bw::SceneObject* LockImage = nullptr;
  bw::SceneObject* LeftBtn = nullptr;
  bw::SceneObject* RightBtn = nullptr;
  bw::SceneObject* LoadingPanel = nullptr;
  bw::SceneObject* NoInternet = nullptr;
  bw::SceneObject* adBtn = nullptr;
  bw::UiText* totalCoins = nullptr;
  bw::UiText* price = nullptr;
  static int _index;

  void onCreate() override;

  void Left();
  void Right();
  void HideLeftBtn();
  void HideRightBtn();
  void Buy();
  void Ok();
  void SelectVehicle();
  bw::Sequence LevelsPlay();
  void Back();
  void WatchRewardeAd();

  static void describe(bw::ClassBuilder<VehicleSelection>& c);

 private:
  void SetVehicle();
  void DisableAllVehicles();
  static bool owned();
  void showCoins();
  // Message panels.
  enum { kNotPossible = 0, kUnlocked = 1, kNoAd = 2 };
};
