/*
 * Drives the garage from one class-wide index and the persistent store. Browsing, buying and the
 * ad route change the index or the stored coins and ownership, then call SetVehicle, which redraws
 * price, buttons, coins and the bus in view from that state. Selecting a bus starts a timed
 * coroutine that passes through an interstitial to the level scene.
 */
#include "flow/VehicleSelection.h"

#include "flow/keys.h"
#include "flow/widgets.h"

using namespace bw;

// Class-wide and not reset by onCreate, so a garage created again opens on the bus last viewed.
int VehicleSelection::_index = 0;

namespace {
void logNoMoreBuses() { logInfo("No more Buses"); }
}  // namespace

// The key of the bus in view, built afresh at each use.
bool VehicleSelection::owned() { return flow::store().getInt(keys::Vehicle(_index)) == 1; }

void VehicleSelection::onCreate() {
  engine().clock.setTimeScale(1);
  engine().clock.setSleepTimeout(GameClock::kNeverSleep);
  // Bus 0 is granted on every entry and before SetVehicle runs, so there is always one bus that
  // can be selected.
  flow::store().setInt(keys::Vehicle(0), 1);
  showCoins();
  SetVehicle();
}

void VehicleSelection::showCoins() { flow::setText(totalCoins, std::to_string(flow::store().getInt(keys::TotalCash))); }

void VehicleSelection::SetVehicle() {
  if (owned()) {
    flow::setText(price, "Owned");
    hide(buyButton);
    hide(adBtn);
    show(selectButton);
    hide(LockImage);
  } else {
    // A bus without a price entry gives null here and shows an empty price instead of a number.
    const int* p = VehiclePrice.at(_index);
    flow::setText(price, p ? std::to_string(*p) : std::string());
    show(buyButton);
    hide(selectButton);
    show(adBtn);
    show(LockImage);
  }
  showCoins();
  // Everything is hidden first and one entry shown after; the reverse order would hide the bus in
  // view as well.
  DisableAllVehicles();
  show(Vehicle.get(_index));
  show(specifications.get(_index));
}

// Both lists are walked by Vehicle's count, which relies on the equal lengths asked for in
// describe().
void VehicleSelection::DisableAllVehicles() {
  for (int i = 0; i < Vehicle.count(); ++i) {
    hide(Vehicle.get(i));
    hide(specifications.get(i));
  }
}

// The arrows never wrap: at either end the bus stays and the line is logged again.
void VehicleSelection::Left() {
  if (_index <= 0) {
    logNoMoreBuses();
  } else if (--_index == 0) {
    logNoMoreBuses();
  }
  SetVehicle();
  HideLeftBtn();
  HideRightBtn();
}

void VehicleSelection::Right() {
  // With 3 buses last is 2: a press at 1 moves to 2 and logs, a press at 2 stays there and logs
  // again.
  const int last = Vehicle.count() - 1;
  if (_index < last) ++_index;
  if (_index >= last) logNoMoreBuses();
  SetVehicle();
  HideLeftBtn();
  HideRightBtn();
}

void VehicleSelection::HideLeftBtn() {
  if (LeftBtn) LeftBtn->setActive(_index > 0);
}

void VehicleSelection::HideRightBtn() {
  if (RightBtn) RightBtn->setActive(_index <= 0 || _index < Vehicle.count() - 1);
}

void VehicleSelection::Buy() {
  if (!owned()) {
    const int cash = flow::store().getInt(keys::TotalCash);
    const int* p = VehiclePrice.at(_index);
    // The price may use up all the coins: 500 coins buy a bus priced 500 and leave 0. A bus
    // without a price entry cannot be bought and gets the same message as too little cash.
    if (!p || cash < *p) {
      show(Panel.get(kNotPossible));
    } else {
      flow::store().setInt(keys::TotalCash, cash - *p);
      flow::store().setInt(keys::Vehicle(_index), 1);
      show(Panel.get(kUnlocked));
    }
  }
  SetVehicle();
}

// Closes all three messages without asking which one is open, so one handler serves every panel.
void VehicleSelection::Ok() {
  hide(Panel.get(kNotPossible));
  hide(Panel.get(kUnlocked));
  hide(Panel.get(kNoAd));
}

// Ownership is not checked here; SetVehicle shows selectButton only for an owned bus.
void VehicleSelection::SelectVehicle() { start(LevelsPlay()); }

// The panel goes up first, then the interstitial is asked for between two waits of 1, so the scene
// change comes after 2 game seconds in total.
Sequence VehicleSelection::LevelsPlay() {
  show(LoadingPanel);
  co_await waitGameSeconds(1);
  flow::ads().showAdmobInterstitial();
  co_await waitGameSeconds(1);
  engine().director.loadScene(scenes::levelsplay);
}

void VehicleSelection::Back() { engine().director.loadScene(scenes::MainMenu); }

// Ownership is granted when the ad is asked for; the ad's own reward plays no part.
void VehicleSelection::WatchRewardeAd() {
  // Without a connection or a loaded ad nothing is granted: the player sees the no-ad panel and
  // the display stays as it was.
  if (!engine().app.internetReachable() || !flow::ads().checkIfAdmobRewardedInterstitialIsLoaded()) {
    show(Panel.get(kNoAd));
    return;
  }
  flow::ads().ShowAdmobRewardedInterstitial();
  if (owned()) {
    show(Panel.get(kNotPossible));
  } else {
    flow::store().setInt(keys::Vehicle(_index), 1);
    show(Panel.get(kUnlocked));
  }
  SetVehicle();
}

void VehicleSelection::describe(ClassBuilder<VehicleSelection>& c) {
  // The minimum of 3 follows from the panel enum, whose highest index is kNoAd = 2.
  c.field("Panel", &VehicleSelection::Panel).minLength(3)
      .field("Vehicle", &VehicleSelection::Vehicle).minLength(1)
      .field("specifications", &VehicleSelection::specifications).sameLengthAs("Vehicle")
      .field("VehiclePrice", &VehicleSelection::VehiclePrice).sameLengthAs("Vehicle")
      .field("buyButton", &VehicleSelection::buyButton)
      .field("selectButton", &VehicleSelection::selectButton)
      .field("LockImage", &VehicleSelection::LockImage)
      .field("LeftBtn", &VehicleSelection::LeftBtn)
      .field("RightBtn", &VehicleSelection::RightBtn)
      .field("LoadingPanel", &VehicleSelection::LoadingPanel)
      .field("NoInternet", &VehicleSelection::NoInternet).optional()
      .field("adBtn", &VehicleSelection::adBtn)
      .field("totalCoins", &VehicleSelection::totalCoins)
      .field("price", &VehicleSelection::price)
      .classWide("_index", &VehicleSelection::_index)
      .op("Left", &VehicleSelection::Left)
      .op("Right", &VehicleSelection::Right)
      .op("HideLeftBtn", &VehicleSelection::HideLeftBtn)
      .op("HideRightBtn", &VehicleSelection::HideRightBtn)
      .op("Buy", &VehicleSelection::Buy)
      .op("Ok", &VehicleSelection::Ok)
      .op("SelectVehicle", &VehicleSelection::SelectVehicle)
      .op("LevelsPlay", &VehicleSelection::LevelsPlay)
      .op("Back", &VehicleSelection::Back)
      .op("WatchRewardeAd", &VehicleSelection::WatchRewardeAd)
      .op("SetVehicle", &VehicleSelection::SetVehicle)
      .op("DisableAllVehicles", &VehicleSelection::DisableAllVehicles);
}
