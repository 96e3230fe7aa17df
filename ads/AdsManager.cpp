/*
 * Loads, shows, hides and refills banner and full-screen ads through the SDK behind bw::adSdk(),
 * for screens that ask by placement. InitializeAdmob fills blank unit ids and starts the SDK,
 * whose completion schedules the full-screen loads; banners are instead created on their first
 * show request. SDK results come back through handlers wrapped in whileAlive, which store the ad
 * or update the slot flags, and closing a full-screen ad starts the next load. On return from the
 * background a delayed check may show the app-open ad, with the visible banners hidden until it
 * closes or fails. The low-memory gate rests on values set in onCreate, so that has to run before
 * ads are requested.
 */
#include "ads/AdsManager.h"

using bw::AdPosition;
using bw::BannerSize;

// Set by onCreate of the first manager and cleared by onDestroy of that same object, so it is null
// before and after that span.
AdsManager* AdsManager::instance = nullptr;

namespace {

// Member pointers to the three fields of one banner slot. They are bound to no object, so one
// constant table serves the whole class and is applied with this->*.
struct SlotFields {
  std::shared_ptr<bw::BannerView> AdsManager::*view;
  bool AdsManager::*loaded;
  bool AdsManager::*showing;
};

// Built from the same slot list as the Slot enum, so a row's index equals its enum value: TopLeft
// is value 2 and the third row. Hand-written rows in another order would pair a slot with the
// wrong fields.
const SlotFields kSlotFields[] = {
#define BUSWAY_SLOT_ROW(S) {&AdsManager::bannerView##S, &AdsManager::bannerView##S##Loaded, &AdsManager::bannerView##S##Showing},
    BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_ROW)
#undef BUSWAY_SLOT_ROW
};
// Stops the build when a slot is added to or removed from the list without kSlots being changed
// too.
static_assert(std::size(kSlotFields) == AdsManager::kSlots);

// Width handed to BannerSize::adaptive by the CustomWidth show methods; the FullAdaptive ones pass
// BannerSize::kFullWidth instead.
constexpr int kCustomWidth = 500;

// The cast needs no range check as long as s is a named enumerator, since each of them has a row.
const SlotFields& fieldsOf(AdsManager::Slot s) { return kSlotFields[static_cast<size_t>(s)]; }

// Records a screen's request under the "ads" tag. Callers invoke it before testing the gate, so a
// request is traced even when the gate then refuses it.
void screenCall(std::string_view op) { bw::trace("ads", op); }

}  // namespace

// Results and events of the SDK are dropped once this manager is gone.
template <class F> auto AdsManager::whileAlive(F f) {
  // The closure holds only a weak reference, so a pending SDK callback does not prolong the life
  // of alive_. Handlers capture the raw this pointer, which is why each must go through this
  // wrapper: once onDestroy resets alive_, lock() yields null and f is not run.
  return [alive = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... args) {
    if (alive.lock()) f(std::forward<decltype(args)>(args)...);
  };
}

namespace {

// Releases what a slot holds: every new load replaces it.
template <class Ad> void release(std::shared_ptr<Ad>& slot) {
  // An empty slot is accepted, so loaders can call this unconditionally, on the first load as well
  // as on later ones.
  if (slot) {
    slot->destroy();
    slot.reset();
  }
}

// Holds an ad that can be shown now.
template <class Ad> bool ready(const std::shared_ptr<Ad>& slot) { return slot && slot->canShow(); }

// Picks the SDK loader from the ad type at compile time. The completion's type fits one loader
// only, so the other branches must be discarded by if constexpr; a plain if would not compile.
template <class Ad> void sdkLoad(const std::string& unit, const bw::AdRequest& r, bw::LoadCompletion<Ad> done) {
  bw::AdSdk& sdk = bw::adSdk();
  // A type that matches none of the three tests falls through to the app-open loader, so a new ad
  // kind needs its own branch here.
  if constexpr (std::is_same_v<Ad, bw::InterstitialAd>) sdk.loadInterstitial(unit, r, std::move(done));
  else if constexpr (std::is_same_v<Ad, bw::RewardedInterstitialAd>) sdk.loadRewardedInterstitial(unit, r, std::move(done));
  else if constexpr (std::is_same_v<Ad, bw::RewardedAd>) sdk.loadRewarded(unit, r, std::move(done));
  else sdk.loadAppOpen(unit, r, std::move(done));
}

}  // namespace

// Loads into a slot; an ad that comes back is stored and handed to onStored,
// anything else leaves the slot empty.
template <class Ad, class F> void AdsManager::loadInto(std::shared_ptr<Ad>& slot, const std::string& unit, F onStored) {
  // The lambda keeps a reference to the slot until the SDK answers, so the slot must be a field of
  // this manager and not a local. The liveness check in whileAlive guards that reference as well
  // as this.
  sdkLoad<Ad>(unit, CreateAdRequest(),
              whileAlive([&slot, onStored](std::shared_ptr<Ad> ad, std::optional<bw::AdError> error) {
                // Both signs of failure are tested: a missing ad, or an error reported alongside
                // one. Nothing is logged and no retry is scheduled; the slot waits for the next
                // load request.
                if (!ad || error) return;
                // Stored before onStored runs, so the handlers registered there belong to an ad
                // the slot already holds.
                slot = ad;
                onStored(ad);
              }));
}

// Interstitials and both rewarded kinds: "already showing" from impression to
// close; the close clears the background flag and reloads the slot.
void AdsManager::watchShow(bw::FullScreenAd& ad, std::function<void()> reload) {
  // Set on the impression rather than on the call to show(), so an ad that never reaches the
  // screen does not block the app-open ad in DelayInAppOpen.
  ad.onImpression = whileAlive([this] { isAdAlreadyShowing = true; });
  ad.onClosed = whileAlive([this, reload = std::move(reload)] {
    // A full-screen ad can itself send the app to the background. Clearing the flag here keeps
    // DelayInAppOpen from treating the user's return from the ad as a return to the app and
    // opening a second ad.
    wentToBackground = false;
    reload();
    isAdAlreadyShowing = false;
  });
}

// These three accessors return references to the fields themselves, so assigning through them
// changes the slot: view(Slot::Top) is bannerViewTop, not a copy of it.
std::shared_ptr<bw::BannerView>& AdsManager::view(Slot s) { return this->*fieldsOf(s).view; }
bool& AdsManager::loaded(Slot s) { return this->*fieldsOf(s).loaded; }
bool& AdsManager::showing(Slot s) { return this->*fieldsOf(s).showing; }

// True when ads are to be withheld on this device. With the option on and a minimum of 2048, a
// device reporting 1536 MB is refused and one reporting exactly 2048 is served; with the option
// off the memory figure is irrelevant.
bool AdsManager::gateClosed() const {
  return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

// ---- creation, background and return

void AdsManager::onCreate() {
  // A second manager, for example from reloading the scene that contains it, removes itself and
  // returns before touching instance, so the first one and its loaded ads stay in use.
  if (instance && instance != this) {
    object().destroy();
    return;
  }
  instance = this;
  // Overwrites whatever minRamSize held before, so a value configured on the object does not
  // survive creation.
  minRamSize = 2048;
  deviceRam = static_cast<float>(bw::engine().app.deviceMemoryMB());
  object().keepAcrossLoads();
}

void AdsManager::onDestroy() {
  // The comparison matters for a rejected duplicate: its destruction must not clear the pointer to
  // the surviving manager.
  if (instance == this) instance = nullptr;
  // Goes ahead of the releases below so that events raised by destroying an ad find the manager
  // gone and cannot start a reload.
  alive_.reset();
  // Every handle held is ours to release.
  for (auto& f : kSlotFields)
    if (auto& v = this->*f.view) v->destroy();
  // The bound matches the five entries in interstitial(); a further slot has to be added in both
  // places.
  for (int k = 0; k < 5; ++k) release(interstitial(k));
  release(rewardedInterstitialAD);
  release(videoAD);
  release(thisAppOpenAd);
}

// Going to the background only sets a flag. The decision to show an ad is taken after the return,
// in DelayInAppOpen.
void AdsManager::onApplicationPause(bool paused) {
  if (paused) {
    wentToBackground = true;
    return;
  }
  // Drops a check still pending from an earlier return, so quick switches in and out leave one
  // check waiting, not several. The 0.15 delay lets the close event of a full-screen ad arrive
  // first and clear wentToBackground.
  cancelInvoke("DelayInAppOpen");
  invoke("DelayInAppOpen", 0.15);
}

void AdsManager::DelayInAppOpen() {
  // All three conditions are read when the delay ends, not when the app returned, so a close event
  // received in between is taken into account.
  if (wentToBackground && showAppOpenAd && !isAdAlreadyShowing) ShowAdmobAppOpenAd();
}

// ---- start-up

void AdsManager::InitializeAdmob() {
  // With the gate closed the SDK is not started at all, and so none of the scheduled loads below
  // are set up.
  if (gateClosed()) return;
  // Blank ids must be replaced before the SDK starts, because its completion handler triggers
  // loads that read them.
  checkForAdIds();
  bw::adSdk().initialize(whileAlive([this] { OnInitializationComp(); }));
}

void AdsManager::checkForAdIds() {
  // Only the first banner id is filled in here. Later blank entries are covered by nextBannerUnit,
  // which substitutes the test unit as it reaches them. An empty list is left empty.
  if (!admobBannerIds.empty() && admobBannerIds.items[0].empty()) admobBannerIds.items[0] = kTestBanner;
  // Fills blank entries but adds none, so with three configured ids slots 3 and 4 still have
  // nothing to load.
  for (auto& id : admobInterstitialIds)
    if (id.empty()) id = kTestInterstitial;
  if (admobRewardedInterstitialID.empty()) admobRewardedInterstitialID = kTestRewardedInterstitial;
  if (admobRewardedVideoID.empty()) admobRewardedVideoID = kTestRewardedVideo;
  if (appOpenAdID.empty()) appOpenAdID = kFallbackAppOpen;
}

// Spreads the first loads out: app-open at once if enabled, interstitials from 0.5 to 2.5,
// rewarded video at 5 and rewarded interstitial at 6. The strings given to invoke are those
// registered in describe(), so renaming one of these methods means changing its string in both
// places.
void AdsManager::OnInitializationComp() {
  invoke("LoadVideoAD", 5);
  tryToLoadAllInterstitials();
  invoke("loadAdmobRewardedInterstitial", 6);
  if (showAppOpenAd) LoadAppOpenAd();
}

// Schedules one load per slot, 0.5 apart, so the five requests do not go out together. Slot 0 runs
// at 0.5 and slot 4 at 2.5.
void AdsManager::tryToLoadAllInterstitials() {
  invoke("loadAdMobInterstital0", 0.5);
  invoke("loadAdMobInterstital1", 1.0);
  invoke("loadAdMobInterstital2", 1.5);
  invoke("loadAdMobInterstital3", 2.0);
  invoke("loadAdMobInterstital4", 2.5);
}

bw::AdRequest AdsManager::CreateAdRequest() const { return bw::adSdk().createRequest(); }

// ---- banners

void AdsManager::showBanner(Slot s, BannerSize size, AdPosition position) {
  if (gateClosed()) return;
  if (!loaded(s)) {
    // The showing flag is not set here, since nothing is visible yet; changeBannerBools sets it
    // when the load succeeds.
    view(s) = showAdmobBanner(view(s), size, position);
  } else if (view(s)) {
    view(s)->show();
    showing(s) = true;
  }
}

std::shared_ptr<bw::BannerView> AdsManager::showAdmobBanner(std::shared_ptr<bw::BannerView> v, BannerSize size,
                                                            AdPosition position) {
  return createBannerView(std::move(v), size, position, CreateAdRequest());
}

// No placement uses it; kept for a placement that wants a collapsible banner.
std::shared_ptr<bw::BannerView> AdsManager::ShowAdmobBannerCollapsible(std::shared_ptr<bw::BannerView> v,
                                                                       BannerSize size, AdPosition position) {
  bw::AdRequest request = CreateAdRequest();
  if (position == AdPosition::Top) request.extras["collapsible"] = "top";
  else if (position == AdPosition::Bottom) request.extras["collapsible"] = "bottom";
  return createBannerView(std::move(v), size, position, request);
}

// Destroys the previous view, then creates one on the next unit in the rotation and starts its
// load. The caller must store the result in its slot, because later events find the slot by
// comparing view addresses.
std::shared_ptr<bw::BannerView> AdsManager::createBannerView(std::shared_ptr<bw::BannerView> v, BannerSize size,
                                                             AdPosition position, const bw::AdRequest& request) {
  // A null result empties the slot it is assigned to. showBanner tests the gate first, so its
  // slots are not cleared this way.
  if (gateClosed()) return nullptr;
  if (v) v->destroy();
  auto created = bw::adSdk().createBanner(nextBannerUnit(), size, position);
  created->load(request);
  ListenToAdEvents(created);
  return created;
}

// Hands out banner units in turn, whichever slot asks. With three ids the order is 0, 1, 2, 0; at
// index 2 the increment gives 3, which wraps to 0.
std::string AdsManager::nextBannerUnit() {
  // Returns before the counter moves, so the rotation resumes where it stood once test ads are
  // switched off.
  if (ShowTestAds) return kTestBanner;
  const int n = admobBannerIds.count();
  std::string unit = kTestBanner;
  // A blank entry or an index beyond the list keeps the test unit. The index can lie beyond the
  // list when the list is empty or has been shortened since the last call.
  if (bannerInc < n && !admobBannerIds.items[static_cast<size_t>(bannerInc)].empty())
    unit = admobBannerIds.items[static_cast<size_t>(bannerInc)];
  // Advances even when the entry was blank, so one blank id does not hold up the rotation. With an
  // empty list, 1 >= 0 brings the counter straight back to 0.
  if (++bannerInc >= n) bannerInc = 0;
  return unit;
}

void AdsManager::ListenToAdEvents(const std::shared_ptr<bw::BannerView>& v) {
  // The view is named by address only: a handler must not keep its own view alive.
  const bw::BannerView* raw = v.get();
  v->onLoaded = whileAlive([this, raw] { changeBannerBools(raw, true); });
  // A failure clears both flags of the slot, so the next show request builds a new view instead of
  // showing this one.
  v->onLoadFailed = whileAlive([this, raw](const bw::AdError&) { changeBannerBools(raw, false); });
}

// Finds the slot holding v and updates its flags. If no slot holds that address, for instance
// because the view has been replaced, nothing changes.
void AdsManager::changeBannerBools(const bw::BannerView* v, bool state) {
  for (auto& f : kSlotFields)
    if ((this->*f.view).get() == v) {
      // Set even for a banner hidden during loading: it is loaded all the same, and the next show
      // request can display it without another request.
      this->*f.loaded = state;
      // A screen that hid the banner while it loaded keeps it hidden: the
      // view stays down, and a showing flag would bring it back after an
      // app-open ad.
      this->*f.showing = state && !v->isHidden();
      return;
    }
}

// Hides the views but leaves their showing flags set. Those flags are the record of what
// ShowBannersForAppOpenAd has to bring back, so clearing them here would lose the banners.
void AdsManager::HideBannersForAppOpenAd() {
  if (gateClosed()) return;
  for (auto& f : kSlotFields)
    if (this->*f.view && this->*f.showing) (this->*f.view)->hide();
}

void AdsManager::ShowBannersForAppOpenAd() {
  if (gateClosed()) return;
  for (auto& f : kSlotFields)
    if (this->*f.view && this->*f.showing) (this->*f.view)->show();
}

// Hiding at a screen's request clears the showing flag, so the banner also stays down after an
// app-open ad. The view and its loaded flag remain, which makes the next show immediate. Slots
// without a view are simply skipped.
void AdsManager::hideSlots(std::initializer_list<Slot> slots) {
  for (Slot s : slots) {
    if (view(s)) view(s)->hide();
    showing(s) = false;
  }
}

// Each show method ties a slot to a size and a position. The position should agree with the slot's
// name, because the hide methods choose slots by name. Slots are independent: showing a rectangle
// at the top does not hide a standard banner already there.
void AdsManager::showAdMobBannerTop() { showBanner(Slot::Top, BannerSize::standard(), AdPosition::Top); }
void AdsManager::showAdMobBannerBottom() { showBanner(Slot::Bottom, BannerSize::standard(), AdPosition::Bottom); }
void AdsManager::showAdMobBannerTopLeft() {
  screenCall("showAdMobBannerTopLeft");
  showBanner(Slot::TopLeft, BannerSize::standard(), AdPosition::TopLeft);
}
void AdsManager::showAdMobBannerTopRight() {
  screenCall("showAdMobBannerTopRight");
  showBanner(Slot::TopRight, BannerSize::standard(), AdPosition::TopRight);
}
void AdsManager::showAdMobBannerBottomLeft() {
  showBanner(Slot::BottomLeft, BannerSize::standard(), AdPosition::BottomLeft);
}
void AdsManager::showAdMobBannerBottomRight() {
  showBanner(Slot::BottomRight, BannerSize::standard(), AdPosition::BottomRight);
}
void AdsManager::showAdMobBannerCenter() { showBanner(Slot::Center, BannerSize::standard(), AdPosition::Center); }
void AdsManager::showAdMobRectangleBannerTop() {
  showBanner(Slot::RectangleTop, BannerSize::mediumRectangle(), AdPosition::Top);
}
void AdsManager::showAdMobRectangleBannerBottom() {
  showBanner(Slot::RectangleBottom, BannerSize::mediumRectangle(), AdPosition::Bottom);
}
void AdsManager::showAdMobRectangleBannerTopLeft() {
  showBanner(Slot::RectangleTopLeft, BannerSize::mediumRectangle(), AdPosition::TopLeft);
}
void AdsManager::showAdMobRectangleBannerTopRight() {
  showBanner(Slot::RectangleTopRight, BannerSize::mediumRectangle(), AdPosition::TopRight);
}
void AdsManager::showAdMobRectangleBannerBottomLeft() {
  screenCall("showAdMobRectangleBannerBottomLeft");
  showBanner(Slot::RectangleBottomLeft, BannerSize::mediumRectangle(), AdPosition::BottomLeft);
}
void AdsManager::showAdMobRectangleBannerBottomRight() {
  showBanner(Slot::RectangleBottomRight, BannerSize::mediumRectangle(), AdPosition::BottomRight);
}
void AdsManager::showAdMobRectangleBannerCenter() {
  showBanner(Slot::RectangleCenter, BannerSize::mediumRectangle(), AdPosition::Center);
}
void AdsManager::showAdmobAdpativeBannerTop() {
  showBanner(Slot::FullAdaptiveTop, BannerSize::adaptive(BannerSize::kFullWidth), AdPosition::Top);
}
void AdsManager::showAdmobAdpativeBannerBottom() {
  showBanner(Slot::FullAdaptiveBottom, BannerSize::adaptive(BannerSize::kFullWidth), AdPosition::Bottom);
}
void AdsManager::showAdmobAdpativeBannerCenter() {
  showBanner(Slot::FullAdaptiveCentre, BannerSize::adaptive(BannerSize::kFullWidth), AdPosition::Center);
}
void AdsManager::showAdmobAdpativeBannerTopCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveTop, BannerSize::adaptive(kCustomWidth), AdPosition::Top);
}
void AdsManager::showAdmobAdpativeBannerTopLeftCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveTopLeft, BannerSize::adaptive(kCustomWidth), AdPosition::TopLeft);
}
void AdsManager::showAdmobAdpativeBannerTopRightCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveTopRight, BannerSize::adaptive(kCustomWidth), AdPosition::TopRight);
}
void AdsManager::showAdmobAdpativeBannerBottomLeftCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveBottomLeft, BannerSize::adaptive(kCustomWidth), AdPosition::BottomLeft);
}
void AdsManager::showAdmobAdpativeBannerBottomRightCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveBottomRight, BannerSize::adaptive(kCustomWidth), AdPosition::BottomRight);
}
void AdsManager::showAdmobAdpativeBannerBottomCustomWidth() {
  showBanner(Slot::CustomWidthAdaptiveBottom, BannerSize::adaptive(kCustomWidth), AdPosition::Bottom);
}
void AdsManager::showAdmobSmartBannerTop() { showBanner(Slot::SmartTop, BannerSize::smart(), AdPosition::Top); }
void AdsManager::showAdmobSmartBannerBottom() {
  showBanner(Slot::SmartBottom, BannerSize::smart(), AdPosition::Bottom);
}

// A hide method clears a whole screen position, whatever the size. The seven groups hold 5, 5, 3,
// 3, 3, 3 and 4 slots, which makes 26 with none repeated; a new slot must join a group or
// hideAllAdmobBanners will miss it.
void AdsManager::hideAdmobTopBanner() {
  hideSlots({Slot::Top, Slot::RectangleTop, Slot::FullAdaptiveTop, Slot::CustomWidthAdaptiveTop, Slot::SmartTop});
}
void AdsManager::hideAdmobBottomBanner() {
  hideSlots({Slot::Bottom, Slot::RectangleBottom, Slot::FullAdaptiveBottom, Slot::CustomWidthAdaptiveBottom,
             Slot::SmartBottom});
}
void AdsManager::hideAdmobTopLeftBanner() {
  hideSlots({Slot::TopLeft, Slot::RectangleTopLeft, Slot::CustomWidthAdaptiveTopLeft});
}
void AdsManager::hideAdmobTopRightBanner() {
  hideSlots({Slot::TopRight, Slot::RectangleTopRight, Slot::CustomWidthAdaptiveTopRight});
}
void AdsManager::hideAdmobBottomLeftBanner() {
  screenCall("hideAdmobBottomLeftBanner");
  hideBottomLeft();
}
// Kept apart from the traced method above so that hideAllAdmobBanners can hide this corner without
// recording a screen call that was not made.
void AdsManager::hideBottomLeft() {
  hideSlots({Slot::BottomLeft, Slot::RectangleBottomLeft, Slot::CustomWidthAdaptiveBottomLeft});
}
void AdsManager::hideAdmobBottomRightBanner() {
  hideSlots({Slot::BottomRight, Slot::RectangleBottomRight, Slot::CustomWidthAdaptiveBottomRight});
}
void AdsManager::hideAdmobCenterBanner() {
  hideSlots({Slot::Center, Slot::RectangleCenter, Slot::FullAdaptiveCentre, Slot::CustomWidthAdaptiveCentre});
}
void AdsManager::hideAllAdmobBanners() {
  hideAdmobTopBanner();
  hideAdmobBottomBanner();
  hideBottomLeft();
  hideAdmobBottomRightBanner();
  hideAdmobCenterBanner();
  hideAdmobTopLeftBanner();
  hideAdmobTopRightBanner();
}

// ---- interstitial slots

std::shared_ptr<bw::InterstitialAd>& AdsManager::interstitial(int k) {
  std::shared_ptr<bw::InterstitialAd>* slots[] = {&interstitialAd0, &interstitialAd1, &interstitialAd2,
                                                  &interstitialAd3, &interstitialAd4};
  return *slots[k];
}

void AdsManager::showAdmobInterstitial() {
  screenCall("showAdmobInterstitial");
  if (gateClosed()) return;
  // The || chain stops at the first slot that shows. If slots 0 and 1 are empty and 2 is ready,
  // slot 2 is shown and 3 and 4 are not tried.
  if (showAdmobInter0() || showAdmobInter1() || showAdmobInter2() || showAdmobInter3() || showAdmobInter4()) return;
  // Reached when no slot was ready. Nothing is shown for this request; the loads serve a later
  // one.
  tryToLoadAllInterstitials();
}

bool AdsManager::showInterSlot(int k) {
  auto& ad = interstitial(k);
  // False tells showAdmobInterstitial to try the next slot.
  if (!ready(ad)) return false;
  ad->show();
  tryToLoadAllInterstitials();
  return true;
}

void AdsManager::loadInterSlot(int k) {
  if (gateClosed()) return;
  // Happens before a unit is chosen, so a slot with no configured id ends up empty.
  release(interstitial(k));
  // Test mode fills all five slots from one unit. Otherwise slot k uses id k, and a slot past the
  // end of the list requests nothing: with three ids, only slots 0 to 2 load.
  if (ShowTestAds) loadInterSlotFrom(k, kTestInterstitial);
  else if (admobInterstitialIds.count() > k) loadInterSlotFrom(k, admobInterstitialIds.items[static_cast<size_t>(k)]);
}

void AdsManager::loadInterSlotFrom(int k, const std::string& adUnit) {
  loadInto(interstitial(k), adUnit, [this, k](const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(k, ad); });
}

void AdsManager::registerInterSlot(int k, const std::shared_ptr<bw::InterstitialAd>& ad) {
  // Binds k into the reload, so closing an interstitial refills the slot it came from.
  watchShow(*ad, [this, k] { loadInterSlot(k); });
}

bool AdsManager::showAdmobInter0() { return showInterSlot(0); }
bool AdsManager::showAdmobInter1() { return showInterSlot(1); }
bool AdsManager::showAdmobInter2() { return showInterSlot(2); }
bool AdsManager::showAdmobInter3() { return showInterSlot(3); }
bool AdsManager::showAdmobInter4() { return showInterSlot(4); }
void AdsManager::loadAdMobInterstital0() { loadInterSlot(0); }
void AdsManager::loadAdMobInterstital1() { loadInterSlot(1); }
void AdsManager::loadAdMobInterstital2() { loadInterSlot(2); }
void AdsManager::loadAdMobInterstital3() { loadInterSlot(3); }
void AdsManager::loadAdMobInterstital4() { loadInterSlot(4); }
void AdsManager::loadInterstitialAdCustom0(const std::string& adUnit) { loadInterSlotFrom(0, adUnit); }
void AdsManager::loadInterstitialAdCustom1(const std::string& adUnit) { loadInterSlotFrom(1, adUnit); }
void AdsManager::loadInterstitialAdCustom2(const std::string& adUnit) { loadInterSlotFrom(2, adUnit); }
void AdsManager::loadInterstitialAdCustom3(const std::string& adUnit) { loadInterSlotFrom(3, adUnit); }
void AdsManager::loadInterstitialAdCustom4(const std::string& adUnit) { loadInterSlotFrom(4, adUnit); }
void AdsManager::RegisterInterEvents0(const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(0, ad); }
void AdsManager::RegisterInterEvents1(const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(1, ad); }
void AdsManager::RegisterInterEvents2(const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(2, ad); }
void AdsManager::RegisterInterEvents3(const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(3, ad); }
void AdsManager::RegisterInterEvents4(const std::shared_ptr<bw::InterstitialAd>& ad) { registerInterSlot(4, ad); }

// ---- rewarded interstitial

void AdsManager::loadAdmobRewardedInterstitial() {
  if (gateClosed()) return;
  release(rewardedInterstitialAD);
  loadInto(rewardedInterstitialAD, ShowTestAds ? kTestRewardedInterstitial : admobRewardedInterstitialID,
           [this](const std::shared_ptr<bw::RewardedInterstitialAd>& ad) { RegisterRewardedInterEventHandlers(ad); });
}

void AdsManager::RegisterRewardedInterEventHandlers(const std::shared_ptr<bw::RewardedInterstitialAd>& ad) {
  watchShow(*ad, [this] { loadAdmobRewardedInterstitial(); });
}

bool AdsManager::checkIfAdmobRewardedInterstitialIsLoaded() {
  screenCall("checkIfAdmobRewardedInterstitialIsLoaded");
  return rewardedInterstitialReady();
}

// The untraced check shared by the screen-facing method and the combined rewarded methods, so
// their internal use does not appear as a screen call. It has no side effects.
bool AdsManager::rewardedInterstitialReady() {
  if (gateClosed()) return false;
  return ready(rewardedInterstitialAD);
}

void AdsManager::ShowAdmobRewardedInterstitial() {
  screenCall("ShowAdmobRewardedInterstitial");
  showRewardedInterstitial();
}

void AdsManager::showRewardedInterstitial() {
  if (gateClosed()) return;
  if (!ready(rewardedInterstitialAD)) {
    // An ad that is missing or can no longer be shown is replaced, and this call ends without
    // showing anything; the screen has to ask again later.
    loadAdmobRewardedInterstitial();
    return;
  }
  // What a view grants is decided by the caller, not here.
  rewardedInterstitialAD->show([](const bw::Reward&) {});
}

// ---- rewarded video

void AdsManager::LoadVideoAD() {
  if (gateClosed()) return;
  release(videoAD);
  loadInto(videoAD, ShowTestAds ? kTestRewardedVideo : admobRewardedVideoID,
           [this](const std::shared_ptr<bw::RewardedAd>& ad) { RegisterRewardedVideoEventHandlers(ad); });
}

void AdsManager::RegisterRewardedVideoEventHandlers(const std::shared_ptr<bw::RewardedAd>& ad) {
  watchShow(*ad, [this] { LoadVideoAD(); });
}

// Unlike the rewarded interstitial check, this one can start work: an ad that is held but can no
// longer be shown is replaced at once. With no ad held it answers false and starts nothing.
bool AdsManager::CheckIfAdmobRewardedVideoIsReady() {
  if (gateClosed()) return false;
  if (!videoAD) return false;
  if (videoAD->canShow()) return true;
  LoadVideoAD();
  return false;
}

void AdsManager::ShowAdmobRewardedVideoAd() {
  if (gateClosed()) return;
  if (!ready(videoAD)) {
    LoadVideoAD();
    return;
  }
  videoAD->show([](const bw::Reward&) {});
}

// Agrees with the choice made in ShowAdmobRewardVideoRewardInter: true when either kind could be
// shown, with the video considered first.
bool AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded() {
  if (gateClosed()) return false;
  if (ready(videoAD)) return true;
  return rewardedInterstitialReady();
}

void AdsManager::ShowAdmobRewardVideoRewardInter() {
  if (gateClosed()) return;
  if (ready(videoAD)) {
    ShowAdmobRewardedVideoAd();
  } else if (rewardedInterstitialReady()) {
    showRewardedInterstitial();
    // The rewarded interstitial was used because no video was ready, so a video is requested now
    // for the next time.
    LoadVideoAD();
  } else {
    LoadVideoAD();
    // Both kinds are missing. The second request is put off by 1 so that the two do not go out
    // together.
    invoke("loadAdmobRewardedInterstitial", 1);
  }
}

// ---- app-open

bool AdsManager::IsAdAvailable() const { return ready(thisAppOpenAd); }

// Replaces the held app-open ad. It does not use loadInto, because a failure here is also written
// to the error log.
void AdsManager::LoadAppOpenAd() {
  if (gateClosed()) return;
  release(thisAppOpenAd);
  const std::string unit = ShowTestAds ? kTestAppOpen : appOpenAdID;
  bw::adSdk().loadAppOpen(unit, CreateAdRequest(),
                          whileAlive([this](std::shared_ptr<bw::AppOpenAd> ad, std::optional<bw::AdError> error) {
                            if (ad && !error) {
                              thisAppOpenAd = ad;
                              RegisterAppOpenEventHandlers(ad);
                              return;
                            }
                            // Covers both failures: the SDK's own text when there is an error, a
                            // fixed phrase when it returned neither ad nor error.
                            bw::logError("app-open ad failed to load: " +
                                         (error ? error->text() : std::string("no ad returned")));
                          }));
}

// App-open ads do not use watchShow. They keep their own showing flag and must also restore the
// banners hidden for them.
void AdsManager::RegisterAppOpenEventHandlers(const std::shared_ptr<bw::AppOpenAd>& ad) {
  ad->onImpression = whileAlive([this] { isShowingAppOpenAd = true; });
  ad->onClosed = whileAlive([this] {
    wentToBackground = false;
    thisAppOpenAd.reset();  // dropped: a shown ad is spent
    isShowingAppOpenAd = false;
    LoadAppOpenAd();
    // Undoes HideBannersForAppOpenAd: only slots whose showing flag is still set come back.
    ShowBannersForAppOpenAd();
  });
  // No new load is started here; the next ShowAdmobAppOpenAd finds the slot empty and requests
  // one. The banners are restored because they may already have been hidden for this ad.
  ad->onFailedToShow = whileAlive([this](const bw::AdError&) {
    thisAppOpenAd.reset();
    isShowingAppOpenAd = false;
    ShowBannersForAppOpenAd();
  });
}

void AdsManager::ShowAdmobAppOpenAd() {
  if (gateClosed()) return;
  // Loading is asynchronous, so a call that finds no ad normally just starts the request, and a
  // later call shows it.
  if (!IsAdAvailable()) LoadAppOpenAd();
  // Tested again because the load above may have changed the slot. The showing flag prevents a
  // second show while an ad is on screen.
  if (IsAdAvailable() && !isShowingAppOpenAd) {
    thisAppOpenAd->show();
    HideBannersForAppOpenAd();
  }
}

// ---- description

void AdsManager::describe(bw::ClassBuilder<AdsManager>& c) {
  c.classWide("instance", &AdsManager::instance);
// Token pasting and stringizing build the name and the member pointer together: Top gives
// "bannerViewTopLoaded" and bannerViewTopLoaded. A new slot is therefore registered without an
// edit here.
#define BUSWAY_SLOT_LOADED(S) c.field("bannerView" #S "Loaded", &AdsManager::bannerView##S##Loaded);
  BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_LOADED)
#undef BUSWAY_SLOT_LOADED
#define BUSWAY_SLOT_SHOWING(S) c.field("bannerView" #S "Showing", &AdsManager::bannerView##S##Showing);
  BUSWAY_BANNER_SLOTS(BUSWAY_SLOT_SHOWING)
#undef BUSWAY_SLOT_SHOWING
  c.field("screenOrientation", &AdsManager::screenOrientation)
      .field("showAppOpenAd", &AdsManager::showAppOpenAd)
      .field("StopShowingAdsOnLowEndDevices", &AdsManager::StopShowingAdsOnLowEndDevices)
      .field("admobBannerIds", &AdsManager::admobBannerIds)
      .field("admobInterstitialIds", &AdsManager::admobInterstitialIds)
      .field("admobRewardedInterstitialID", &AdsManager::admobRewardedInterstitialID)
      .field("admobRewardedVideoID", &AdsManager::admobRewardedVideoID)
      .field("appOpenAdID", &AdsManager::appOpenAdID)
      .field("ShowTestAds", &AdsManager::ShowTestAds)
      .field("minRamSize", &AdsManager::minRamSize)
      .field("isAdAlreadyShowing", &AdsManager::isAdAlreadyShowing)
      .field("deviceRam", &AdsManager::deviceRam)
      .field("wentToBackground", &AdsManager::wentToBackground)
      .field("bannerInc", &AdsManager::bannerInc)
      .field("isShowingAppOpenAd", &AdsManager::isShowingAppOpenAd);

  // Each string repeats its method's name, including spellings such as Interstital and Adpative;
  // code that refers to an operation by string must use exactly the same spelling.
  c.op("InitializeAdmob", &AdsManager::InitializeAdmob)
      .op("DelayInAppOpen", &AdsManager::DelayInAppOpen)
      .op("showAdMobBannerTop", &AdsManager::showAdMobBannerTop)
      .op("showAdMobBannerBottom", &AdsManager::showAdMobBannerBottom)
      .op("showAdMobBannerTopLeft", &AdsManager::showAdMobBannerTopLeft)
      .op("showAdMobBannerTopRight", &AdsManager::showAdMobBannerTopRight)
      .op("showAdMobBannerBottomLeft", &AdsManager::showAdMobBannerBottomLeft)
      .op("showAdMobBannerBottomRight", &AdsManager::showAdMobBannerBottomRight)
      .op("showAdMobBannerCenter", &AdsManager::showAdMobBannerCenter)
      .op("showAdMobRectangleBannerTop", &AdsManager::showAdMobRectangleBannerTop)
      .op("showAdMobRectangleBannerBottom", &AdsManager::showAdMobRectangleBannerBottom)
      .op("showAdMobRectangleBannerTopLeft", &AdsManager::showAdMobRectangleBannerTopLeft)
      .op("showAdMobRectangleBannerTopRight", &AdsManager::showAdMobRectangleBannerTopRight)
      .op("showAdMobRectangleBannerBottomLeft", &AdsManager::showAdMobRectangleBannerBottomLeft)
      .op("showAdMobRectangleBannerBottomRight", &AdsManager::showAdMobRectangleBannerBottomRight)
      .op("showAdMobRectangleBannerCenter", &AdsManager::showAdMobRectangleBannerCenter)
      .op("showAdmobAdpativeBannerTop", &AdsManager::showAdmobAdpativeBannerTop)
      .op("showAdmobAdpativeBannerBottom", &AdsManager::showAdmobAdpativeBannerBottom)
      .op("showAdmobAdpativeBannerCenter", &AdsManager::showAdmobAdpativeBannerCenter)
      .op("showAdmobAdpativeBannerTopCustomWidth", &AdsManager::showAdmobAdpativeBannerTopCustomWidth)
      .op("showAdmobAdpativeBannerTopLeftCustomWidth", &AdsManager::showAdmobAdpativeBannerTopLeftCustomWidth)
      .op("showAdmobAdpativeBannerTopRightCustomWidth", &AdsManager::showAdmobAdpativeBannerTopRightCustomWidth)
      .op("showAdmobAdpativeBannerBottomLeftCustomWidth", &AdsManager::showAdmobAdpativeBannerBottomLeftCustomWidth)
      .op("showAdmobAdpativeBannerBottomRightCustomWidth", &AdsManager::showAdmobAdpativeBannerBottomRightCustomWidth)
      .op("showAdmobAdpativeBannerBottomCustomWidth", &AdsManager::showAdmobAdpativeBannerBottomCustomWidth)
      .op("showAdmobSmartBannerTop", &AdsManager::showAdmobSmartBannerTop)
      .op("showAdmobSmartBannerBottom", &AdsManager::showAdmobSmartBannerBottom)
      .op("hideAdmobTopBanner", &AdsManager::hideAdmobTopBanner)
      .op("hideAdmobBottomBanner", &AdsManager::hideAdmobBottomBanner)
      .op("hideAdmobTopLeftBanner", &AdsManager::hideAdmobTopLeftBanner)
      .op("hideAdmobTopRightBanner", &AdsManager::hideAdmobTopRightBanner)
      .op("hideAdmobBottomLeftBanner", &AdsManager::hideAdmobBottomLeftBanner)
      .op("hideAdmobBottomRightBanner", &AdsManager::hideAdmobBottomRightBanner)
      .op("hideAdmobCenterBanner", &AdsManager::hideAdmobCenterBanner)
      .op("hideAllAdmobBanners", &AdsManager::hideAllAdmobBanners)
      .op("showAdmobInterstitial", &AdsManager::showAdmobInterstitial)
      .op("loadAdMobInterstital0", &AdsManager::loadAdMobInterstital0)
      .op("loadAdMobInterstital1", &AdsManager::loadAdMobInterstital1)
      .op("loadAdMobInterstital2", &AdsManager::loadAdMobInterstital2)
      .op("loadAdMobInterstital3", &AdsManager::loadAdMobInterstital3)
      .op("loadAdMobInterstital4", &AdsManager::loadAdMobInterstital4)
      .op("loadAdmobRewardedInterstitial", &AdsManager::loadAdmobRewardedInterstitial)
      .op("checkIfAdmobRewardedInterstitialIsLoaded", &AdsManager::checkIfAdmobRewardedInterstitialIsLoaded)
      .op("ShowAdmobRewardedInterstitial", &AdsManager::ShowAdmobRewardedInterstitial)
      .op("LoadVideoAD", &AdsManager::LoadVideoAD)
      .op("CheckIfAdmobRewardedVideoIsReady", &AdsManager::CheckIfAdmobRewardedVideoIsReady)
      .op("ShowAdmobRewardedVideoAd", &AdsManager::ShowAdmobRewardedVideoAd)
      .op("CheckIfAdmobRewardVideoRewardInterIsLoaded", &AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded)
      .op("ShowAdmobRewardVideoRewardInter", &AdsManager::ShowAdmobRewardVideoRewardInter)
      .op("LoadAppOpenAd", &AdsManager::LoadAppOpenAd)
      .op("ShowAdmobAppOpenAd", &AdsManager::ShowAdmobAppOpenAd);
}
