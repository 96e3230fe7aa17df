/*
 * Exercises the garage controller in the mainmenu scene and, once, on hand-built objects. A test
 * prepares the store and the static VehicleSelection::_index, loads the scene, calls the
 * controller's methods and compares store values, visible objects and trace lines. That order
 * matters because the controller reads store and index while it is created. The second fixture
 * reuses the helpers of the first after bringing in a rewarded video, so the video offer is
 * covered both without and with an ad.
 */
#include "flow/VehicleSelection.h"
#include "tests/flow_testing.h"

namespace {
using namespace bw;

class GarageTest : public FlowTest {
 protected:
  VehicleSelection& garage() { return live<VehicleSelection>(); }
  // Whatever the controller should find on creation, such as coins, ownership and _index, has to
  // be set before this call. Clearing the trace afterwards leaves just the lines caused by the
  // test's own calls.
  void openGarage() {
    load(scenes::mainmenu);
    trace.clear();
  }
  // Message 0 is the refusal, 1 the success and 2 the notice that no video could be shown, as the
  // purchase and video tests below establish.
  bool panelShown(int i) { return garage().Panel.get(i)->activeSelf(); }
  int shownPanels() {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += panelShown(i);
    return n;
  }
  // Exactly bus i's model and card are shown.
  void expectOnlyBus(int i) {
    for (int k = 0; k < garage().Vehicle.count(); ++k) {
      EXPECT_EQ(garage().Vehicle.get(k)->activeSelf(), k == i) << k;
      EXPECT_EQ(garage().specifications.get(k)->activeSelf(), k == i) << k;
    }
  }
  void expectOwnedLook(bool owned) {
    VehicleSelection& g = garage();
    EXPECT_EQ(g.selectButton->activeSelf(), owned);
    EXPECT_EQ(g.buyButton->activeSelf(), !owned);
    EXPECT_EQ(g.adBtn->activeSelf(), !owned);
    EXPECT_EQ(g.LockImage->activeSelf(), !owned);
    if (owned) EXPECT_EQ(g.price->text, "Owned");
    else EXPECT_EQ(g.price->text, std::to_string(*g.VehiclePrice.at(VehicleSelection::_index)));
  }
};

TEST_F(GarageTest, FirstVisitOnAFreshStoreOwnsBusZero) {
  engine().clock.setTimeScale(0);
  openGarage();
  EXPECT_EQ(store().getInt(keys::Vehicle(0)), 1);
  EXPECT_GT(store().pendingWrites(), 0u);  // written, never saved by the garage
  expectOwnedLook(true);
  EXPECT_EQ(garage().totalCoins->text, "0");
  expectOnlyBus(0);
  EXPECT_EQ(engine().clock.timeScale(), 1.0f);
  EXPECT_EQ(engine().clock.sleepTimeout(), GameClock::kNeverSleep);
  EXPECT_EQ(shownPanels(), 0);
}

TEST_F(GarageTest, TheSceneHasFiveBusesPricedFromZeroUpwards) {
  openGarage();
  VehicleSelection& g = garage();
  ASSERT_EQ(g.Vehicle.count(), 5);
  EXPECT_EQ(*g.VehiclePrice.at(0), 0);
  for (int i = 1; i < 5; ++i) EXPECT_GT(*g.VehiclePrice.at(i), *g.VehiclePrice.at(i - 1)) << i;
  for (SceneObject* bus : g.Vehicle) {
    EXPECT_NE(bus->getComponent<MeshComponent>(), nullptr);
    EXPECT_NE(bus->getComponent<RenderComponent>(), nullptr);
  }
}

// Arrows step without wrapping; the ends log the same line at every press.
TEST_F(GarageTest, ArrowsStepWithinTheBusesAndLogAtTheEnds) {
  struct Case {
    int from;
    bool right;
    int to;
    bool logged;
    bool leftShown, rightShown;
  };
  // Logging depends on where the step ends, not on whether it moved: 3 right lands on bus 4 and
  // logs, while 3 left lands on bus 2 and stays silent. The arrow pointing past the end reached is
  // hidden.
  const Case cases[] = {
      {0, false, 0, true, false, true}, {1, false, 0, true, false, true}, {3, false, 2, false, true, true},
      {0, true, 1, false, true, true},  {3, true, 4, true, true, false},  {4, true, 4, true, true, false},
  };
  for (const Case& c : cases) {
    relaunch();
    VehicleSelection::_index = c.from;
    openGarage();
    SCOPED_TRACE(std::to_string(c.from) + (c.right ? " right" : " left"));
    if (c.right) garage().Right();
    else garage().Left();
    EXPECT_EQ(VehicleSelection::_index, c.to);
    EXPECT_EQ(count("log No more Buses"), c.logged ? 1u : 0u);
    EXPECT_EQ(garage().LeftBtn->activeSelf(), c.leftShown);
    EXPECT_EQ(garage().RightBtn->activeSelf(), c.rightShown);
    expectOnlyBus(c.to);
  }
}

TEST_F(GarageTest, CreationLeavesTheArrowsAsTheSceneHasThem) {
  VehicleSelection::_index = 4;
  openGarage();
  expectOnlyBus(4);
  // Bus 4 is the last one, yet the arrows still look as they would for bus 0, because Left and
  // Right update them and creation does not.
  EXPECT_FALSE(garage().LeftBtn->activeSelf());
  EXPECT_TRUE(garage().RightBtn->activeSelf());
}

TEST_F(GarageTest, ASingleBusKeepsItsRightArrow) {
  adManager();
  std::vector<SceneObject*> parts;
  for (const char* n : {"Bus", "Card", "Buy", "Select", "Lock", "Left", "Right", "Loading", "Ad", "P0", "P1", "P2"})
    parts.push_back(&makeObject(n));
  SceneObject& labels = makeObject("Labels");
  UiText& coins = labels.addComponent<UiText>();
  SceneObject& priceLabel = makeObject("Price");
  UiText& price = priceLabel.addComponent<UiText>();
  VehicleSelection& g = makeController<VehicleSelection>("Garage", [&](VehicleSelection& v) {
    // With one entry, index 0 is the first and the last bus at once. The step is refused and
    // logged, and the arrows follow the first-bus rule: left hidden, right shown.
    v.Vehicle.items = {parts[0]};
    v.specifications.items = {parts[1]};
    v.VehiclePrice.items = {0};
    v.buyButton = parts[2];
    v.selectButton = parts[3];
    v.LockImage = parts[4];
    v.LeftBtn = parts[5];
    v.RightBtn = parts[6];
    v.LoadingPanel = parts[7];
    v.adBtn = parts[8];
    v.Panel.items = {parts[9], parts[10], parts[11]};
    v.totalCoins = &coins;
    v.price = &price;
  });
  g.Right();
  EXPECT_EQ(VehicleSelection::_index, 0);
  EXPECT_TRUE(traced("log No more Buses"));
  EXPECT_TRUE(parts[6]->activeSelf());
  EXPECT_FALSE(parts[5]->activeSelf());
}

TEST_F(GarageTest, BuyingSpendsCoinsOnlyWhenTheyReach) {
  struct Case {
    int cash;
    bool bought;
    int left;
  };
  // Bus 2 costs 3500 in the scene.
  for (Case c : {Case{2500, false, 2500}, Case{3499, false, 3499}, Case{3500, true, 0}, Case{4000, true, 500}}) {
    relaunch();
    // Gives each case an empty store, so that the purchase made with 3500 cannot leave bus 2 owned
    // when the 4000 case begins.
    store().openInMemory();
    store().setInt(keys::TotalCash, c.cash);
    VehicleSelection::_index = 2;
    openGarage();
    // Ties the table to the scene: 3499 and 3500 are the two sides of the price, and 4000 leaves
    // 4000 - 3500 = 500. A changed price stops the test here instead of producing misleading
    // failures.
    ASSERT_EQ(*garage().VehiclePrice.at(2), 3500);
    SCOPED_TRACE(c.cash);
    expectOwnedLook(false);
    garage().Buy();
    EXPECT_EQ(store().getInt(keys::TotalCash), c.left);
    EXPECT_EQ(store().getInt(keys::Vehicle(2)), c.bought ? 1 : 0);
    EXPECT_EQ(panelShown(0), !c.bought);
    EXPECT_EQ(panelShown(1), c.bought);
    EXPECT_EQ(shownPanels(), 1);
    expectOwnedLook(c.bought);
    EXPECT_EQ(garage().totalCoins->text, std::to_string(c.left));
    EXPECT_FALSE(traced("store save"));
  }
}

TEST_F(GarageTest, AnOwnedBusIsNotBoughtAgain) {
  store().setInt(keys::TotalCash, 9000);
  store().setInt(keys::Vehicle(3), 1);
  VehicleSelection::_index = 3;
  openGarage();
  garage().Buy();
  EXPECT_EQ(store().getInt(keys::TotalCash), 9000);
  EXPECT_EQ(shownPanels(), 0);
  expectOwnedLook(true);
}

TEST_F(GarageTest, OkHidesEveryMessage) {
  openGarage();
  for (SceneObject* p : garage().Panel) p->setActive(true);
  garage().Ok();
  EXPECT_EQ(shownPanels(), 0);
}

TEST_F(GarageTest, TheVideoOfferWithoutAnAdStoresNothing) {
  struct Case {
    bool online;
    bool asked;
  };
  // Offline, the ad manager is not even asked; online it is asked and has no video ready. Both
  // ways end in message 2 with bus 1 still unowned.
  for (Case c : {Case{false, false}, Case{true, true}}) {
    relaunch();
    store().openInMemory();
    VehicleSelection::_index = 1;
    openGarage();
    engine().app.setInternetReachable(c.online);
    SCOPED_TRACE(c.online);
    garage().WatchRewardeAd();
    EXPECT_TRUE(panelShown(2));
    EXPECT_EQ(shownPanels(), 1);
    EXPECT_EQ(store().getInt(keys::Vehicle(1)), 0);
    EXPECT_EQ(traced("ads checkIfAdmobRewardedInterstitialIsLoaded"), c.asked);
    EXPECT_FALSE(traced("ads ShowAdmobRewardedInterstitial"));
    expectOwnedLook(false);
  }
}

TEST_F(GarageTest, SelectingTakesTheBusInViewToLevelSelection) {
  store().setInt(keys::Vehicle(3), 1);
  VehicleSelection::_index = 3;
  openGarage();
  garage().SelectVehicle();
  EXPECT_TRUE(garage().LoadingPanel->activeSelf());
  // The second count starts where the first ended, so the interstitial comes 60 frames after the
  // press and the load 60 frames after that. The load is traced one frame before the new scene is
  // active.
  EXPECT_EQ(framesUntil("ads showAdmobInterstitial", 200), 60);
  EXPECT_EQ(framesUntil("scene load levelsplay", 200), 60);
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "levelsplay");
  EXPECT_EQ(VehicleSelection::_index, 3);
}

TEST_F(GarageTest, BackReloadsTheMenuByItsOtherSpelling) {
  openGarage();
  garage().Back();
  // The request uses capitals that the active scene's name lacks, so the scene lookup has to
  // ignore case for the button to work.
  EXPECT_TRUE(traced("scene load MainMenu"));
  frames(1);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
}

TEST_F(GarageTest, ARelaunchOpensOnBusZero) {
  store().setInt(keys::Vehicle(2), 1);
  openGarage();
  garage().Right();
  garage().Right();
  // The index is static and starts again at 0 after this, while ownership comes back from the
  // store.
  relaunch();
  openGarage();
  EXPECT_EQ(VehicleSelection::_index, 0);
  expectOnlyBus(0);
  EXPECT_EQ(store().getInt(keys::Vehicle(2)), 1);
}

TEST_F(GarageTest, BusKeysUseTheIndexInDecimal) {
  EXPECT_EQ(keys::Vehicle(0), "Vehicle0");
  EXPECT_EQ(keys::Vehicle(12), "Vehicle12");
}

}  // namespace

namespace {
using namespace bw;

// With the ad manager started and a rewarded video ready, the garage grants
// the bus the moment it asks for the video.
class GarageWithAdsTest : public GarageTest {
 protected:
  void SetUp() override {
    GarageTest::SetUp();
    engine().app.setDeviceMemoryMB(8192);
    load(scenes::splash);
    callByName(*AdsManager::instance, "InitializeAdmob");
    // Steps frames until a video is ready, at most 3600, which is one minute at 60 frames a
    // second. The assertion after it keeps the test body from running when none arrives.
    for (int i = 0; i < 3600 && !ready(); ++i) frames(1);
    ASSERT_TRUE(ready()) << "no rewarded video came in";
  }
  bool ready() { return AdsManager::instance->checkIfAdmobRewardedInterstitialIsLoaded(); }

  // Asks for the video on bus 4 and checks what is granted at once.
  void watchOnBus4(bool ownedBefore, int panel) {
    store().setInt(keys::Vehicle(4), ownedBefore ? 1 : 0);
    store().setInt(keys::TotalCash, 100);
    VehicleSelection::_index = 4;
    openGarage();
    ASSERT_TRUE(ready());
    garage().WatchRewardeAd();
    EXPECT_TRUE(traced("ads ShowAdmobRewardedInterstitial"));
    EXPECT_EQ(store().getInt(keys::Vehicle(4)), 1);
    // An owned bus gets message 0 and a new one message 1, but the video is shown and the coins
    // stay at 100 in both cases.
    EXPECT_TRUE(panelShown(panel));
    EXPECT_EQ(shownPanels(), 1);
    EXPECT_EQ(store().getInt(keys::TotalCash), 100);
    expectOwnedLook(true);
  }
};

TEST_F(GarageWithAdsTest, WatchingUnlocksTheBusInViewAtOnce) { watchOnBus4(false, 1); }
TEST_F(GarageWithAdsTest, WatchingForAnOwnedBusShowsTheNotPossibleMessage) { watchOnBus4(true, 0); }

}  // namespace
