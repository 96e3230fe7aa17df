/*
 * Simulates an ad network on one timed queue. Loads, shows and consent steps hand their callbacks
 * to post; advance, run by the frame ticker, moves the clock on, closes the full-screen ad when it
 * is due and delivers what has come due. Handles and the SDK point at each other: a handle
 * registers itself in handles_ and asks the SDK to act, and the SDK cuts the link when it dies.
 * One full-screen ad can be up at a time, held in fullScreen_. The script commands and mode flags
 * at the end drive the process-wide SDK.
 */
#include "packages/sdk/adsdk.h"

#include <algorithm>
#include <cassert>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/mainloop.h"

namespace bw {
namespace {

// Indexed by the enum's value, so the order must match AdKind; adKindFromName turns a position
// here back into a kind.
constexpr std::string_view kKindNames[] = {"banner", "interstitial", "rewarded-interstitial", "rewarded-video",
                                           "app-open"};
constexpr std::string_view kPositionNames[] = {"top",         "bottom",       "top-left", "top-right",
                                               "bottom-left", "bottom-right", "centre"};

// House placeholders: what our own network "serves".
constexpr std::string_view kCreatives[] = {
    "Busway: the night route is open",
    "Busway garage: a new bus is waiting",
    "Ride the coast road in Busway",
    "Busway: passengers are waiting at the station",
    "Busway: rain, snow and a full timetable",
};

// Also indexes failLoads_ and failShows_, which have five slots: a new kind needs a name above and
// larger arrays.
size_t kindIndex(AdKind k) { return static_cast<size_t>(k); }

void sdkTrace(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  if (!tracing()) return;
  std::string line(a);
  for (auto part : {b, c})
    if (!part.empty()) {
      line += ' ';
      line += part;
    }
  trace("sdk", line);
}

// The map iterates in key order, so the text does not depend on insertion order: b=2 added before
// a=1 still gives "a=1 b=2".
std::string requestText(const AdRequest& r) {
  std::string s;
  for (auto& [k, v] : r.extras) {
    if (!s.empty()) s += ' ';
    s += k + "=" + v;
  }
  return s;
}

// The pieces are views into line, so the caller's text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Trailing blanks leave i and j both at the end; the test keeps an empty word out.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::string_view adKindName(AdKind k) { return kKindNames[kindIndex(k)]; }

std::optional<AdKind> adKindFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kKindNames); ++i)
    if (kKindNames[i] == name) return static_cast<AdKind>(i);
  return std::nullopt;
}

std::string_view adPositionName(AdPosition p) { return kPositionNames[static_cast<size_t>(p)]; }

std::string AdError::text() const { return "code " + std::to_string(static_cast<int>(code)) + ": " + message; }

std::string BannerSize::name() const {
  switch (kind) {
    case BannerSizeKind::Standard: return "standard";
    case BannerSizeKind::MediumRectangle: return "medium-rectangle";
    case BannerSizeKind::Smart: return "smart";
    case BannerSizeKind::Adaptive: break;
  }
  return width == kFullWidth ? "adaptive-full" : "adaptive-" + std::to_string(width);
}

// Example: an adaptive banner of width 500 at Bottom on a 1280 x 720 screen is 75 high (15% of its
// width), with x = (1280 - 500) / 2 = 390 and y = 720 - 75 = 645.
ScreenRect bannerRect(BannerSize size, AdPosition position, float screenW, float screenH) {
  float w = 320, h = 50;
  switch (size.kind) {
    case BannerSizeKind::Standard: break;
    case BannerSizeKind::MediumRectangle: w = 300; h = 250; break;
    case BannerSizeKind::Smart: w = screenW; h = screenH > 720 ? 90 : 50; break;
    case BannerSizeKind::Adaptive:
      // kFullWidth is negative, so it has to be tested before min, which would otherwise pick it
      // as the width.
      w = size.width == BannerSize::kFullWidth ? screenW : std::min(static_cast<float>(size.width), screenW);
      // The clamp takes over at both ends: width 200 would give 30 and becomes 50, width 1280
      // would give 192 and becomes 90.
      h = std::clamp(std::round(w * 0.15f), 50.0f, 90.0f);
      break;
  }
  ScreenRect r{0, 0, w, h};
  const bool left = position == AdPosition::TopLeft || position == AdPosition::BottomLeft;
  const bool right = position == AdPosition::TopRight || position == AdPosition::BottomRight;
  const bool top = position == AdPosition::Top || position == AdPosition::TopLeft || position == AdPosition::TopRight;
  const bool bottom =
      position == AdPosition::Bottom || position == AdPosition::BottomLeft || position == AdPosition::BottomRight;
  r.x = left ? 0 : right ? screenW - w : (screenW - w) / 2;
  r.y = top ? 0 : bottom ? screenH - h : (screenH - h) / 2;
  return r;
}

// ---- handles

AdHandle::AdHandle(AdSdk& sdk, AdKind kind, std::string unit) : sdk_(&sdk), kind_(kind), unit_(std::move(unit)) {
  sdk.handles_.push_back(this);
}

AdHandle::~AdHandle() {
  // handles_ holds raw pointers, so a handle must take itself out before its memory goes.
  if (sdk_) std::erase(sdk_->handles_, this);
}

std::string AdHandle::traceName() const { return std::string(adKindName(kind_)); }

// Only marks the ad as released; the object lives on until its last shared pointer goes, and stays
// in handles_ until then.
void AdHandle::destroy() {
  if (sdk_) sdk_->destroyHandle(*this);
  else destroyed_ = true;
}

BannerView::BannerView(AdSdk& sdk, std::string unit, BannerSize size, AdPosition position)
    : AdHandle(sdk, AdKind::Banner, std::move(unit)), size_(size), position_(position) {}

std::string BannerView::traceName() const {
  return "banner " + size_.name() + " " + std::string(adPositionName(position_));
}

void BannerView::load(const AdRequest& request) {
  if (sdk_ && !destroyed_) sdk_->loadBanner(*this, request);
}

// Changes the flag only. A view shown before its load completes appears when loaded_ turns true.
void BannerView::show() {
  if (!sdk_ || destroyed_) return;
  sdkTrace("show", traceName());
  hidden_ = false;
}

void BannerView::hide() {
  if (!sdk_ || destroyed_) return;
  sdkTrace("hide", traceName());
  hidden_ = true;
}

void FullScreenAd::showWith(RewardCallback reward) {
  if (sdk_) sdk_->showFullScreen(*this, std::move(reward));
}

// ---- the SDK

AdSdk::AdSdk() { configure(AdSdkConfig{}); }

// Runs before the members are destroyed. Ads still held by fullScreen_ or by queued callbacks die
// after this body, and with sdk_ null their destructors leave handles_ alone.
AdSdk::~AdSdk() {
  // Handles may outlive us (a holder destroyed later); they go quiet.
  for (AdHandle* h : handles_) h->sdk_ = nullptr;
  handles_.clear();
}

// Queued deliveries are dropped uncalled, so completions still pending never arrive, and an ad on
// screen goes without its close event. The clock, the sequence counter and the registered handles
// carry on, and banners already loaded stay loaded.
void AdSdk::configure(const AdSdkConfig& c) {
  config_ = c;
  rng_ = c.seed;
  queue_.clear();
  failLoads_.fill(0);
  failShows_.fill(0);
  creativeCounter_ = 0;
  initialized_ = false;
  consent_ = Consent::Unknown;
  earlyAnswer_.reset();
  formDone_ = nullptr;
  fullScreen_.reset();
  closeRequested_ = false;
}

void AdSdk::post(double delay, std::function<void()> fn) {
  // A negative delay counts as 0. The sequence number breaks ties, so deliveries due at the same
  // moment run in the order they were posted.
  Pending p{now_ + std::max(0.0, delay), nextSeq_++, std::move(fn)};
  auto at = std::upper_bound(queue_.begin(), queue_.end(), p, [](const Pending& a, const Pending& b) {
    return a.due < b.due || (a.due == b.due && a.seq < b.seq);
  });
  queue_.insert(at, std::move(p));
}

void AdSdk::advance(double realDt) {
  // A little slack so that 30 frames of 1/60 s make exactly half a second.
  constexpr double kSlack = 1e-9;
  now_ += realDt;
  if (fullScreen_) {
    const double shown = now_ - shownAt_;
    // Either wish to close still waits for displaySeconds: with autoCloseSeconds 3 and
    // displaySeconds 5 the ad closes at 5.
    const bool wanted = closeRequested_ || (config_.autoCloseSeconds > 0 && shown + kSlack >= config_.autoCloseSeconds);
    // closeNow posts before limit is taken below, so the reward and close events go out in this
    // same tick.
    if (wanted && shown + kSlack >= config_.displaySeconds) closeNow();
  }
  if (queue_.empty()) return;
  // Only what was posted before this tick: a result posted by a callback
  // waits for the next frame, so nothing answers inside its own cause.
  const uint64_t limit = nextSeq_;
  for (;;) {
    size_t found = queue_.size();
    // The queue is sorted by due time, so the scan can stop at the first entry not yet due.
    // Entries posted during this tick are passed over, not removed.
    for (size_t i = 0; i < queue_.size() && queue_[i].due <= now_ + kSlack; ++i)
      if (queue_[i].seq < limit) {
        found = i;
        break;
      }
    if (found == queue_.size()) break;
    // The callback is moved out and its entry erased before the call, because it may post or
    // reconfigure and so change queue_. The search then starts afresh for the same reason.
    auto fn = std::move(queue_[found].fn);
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(found));
    fn();
  }
}

bool AdSdk::networkUp() const { return engine().app.internetReachable(); }

std::optional<AdError> AdSdk::drawLoadResult(AdKind k, const std::string& unit) {
  // One draw per load whatever the outcome, so a scripted failure or an
  // outage does not shift the fill decisions of later loads.
  rng_ += 0x9e3779b97f4a7c15ull;
  // SplitMix64: the state moves by a fixed step and the mixing below turns it into the output, so
  // one seed gives one sequence.
  uint64_t z = rng_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // The top 53 bits fill a double's mantissa, giving u in [0, 1).
  const double u = static_cast<double>(z >> 11) * 0x1.0p-53;

  // The checks run in order of precedence. A scripted failure comes first and is used up even if
  // the unit is empty or the network is down.
  int& scripted = failLoads_[kindIndex(k)];
  if (scripted > 0) {
    --scripted;
    return AdError{AdErrorCode::Scripted, "scripted failure"};
  }
  if (unit.empty()) return AdError{AdErrorCode::InvalidRequest, "empty ad unit"};
  if (!networkUp()) return AdError{AdErrorCode::Network, "network unreachable"};
  if (config_.loadsFail) return AdError{AdErrorCode::Network, "network error"};
  // A rate of 0.25 fills when u is 0.2 and not when it is 0.3. At 0 nothing fills, since u is
  // never below 0.
  if (config_.fillRate < 1 && !(u < config_.fillRate)) return AdError{AdErrorCode::NoFill, "no fill"};
  return std::nullopt;
}

std::string AdSdk::nextCreative(AdKind k) {
  // The counter moves only for loads that succeed. A banner loaded first gets entry 0; an
  // interstitial loaded next gets (1 + 1) % 5 = 2.
  const size_t i = (creativeCounter_++ + kindIndex(k)) % std::size(kCreatives);
  return std::string(kCreatives[i]);
}

void AdSdk::initialize(std::function<void()> onComplete) {
  sdkTrace("init");
  post(config_.serviceLatency, [this, done = std::move(onComplete)] {
    // Set before the callback runs, so initialized() already answers true inside it.
    initialized_ = true;
    sdkTrace("initialized");
    if (done) done();
  });
}

std::shared_ptr<BannerView> AdSdk::createBanner(const std::string& unit, BannerSize size, AdPosition position) {
  return std::make_shared<BannerView>(*this, unit, size, position);
}

void AdSdk::loadBanner(BannerView& v, const AdRequest& r) {
  const std::string extras = requestText(r);
  sdkTrace("load", v.traceName() + " " + v.unit(), extras);
  v.request_ = r;
  // Each load takes a new number and a result counts only if its number is still current: after
  // two quick loads the first result carries 1, the view is at 2, and the first is ignored.
  const uint64_t generation = ++v.loadGeneration_;
  // The outcome is fixed at the call and only delivered later, so a network change during the
  // latency does not alter it.
  auto result = drawLoadResult(AdKind::Banner, v.unit());
  // A weak pointer, so a load under way does not keep a view alive that its holder has let go.
  std::weak_ptr<AdHandle> weak = v.shared_from_this();
  post(config_.loadLatency, [this, weak, generation, result] {
    auto h = std::static_pointer_cast<BannerView>(weak.lock());
    if (!h || h->destroyed_ || h->loadGeneration_ != generation) return;
    if (!result) {
      h->loaded_ = true;
      h->creative_ = nextCreative(AdKind::Banner);
      sdkTrace("loaded", h->traceName());
      if (h->onLoaded) h->onLoaded();
    } else {
      // A failed reload also takes down the ad the view was showing; until the result arrives, the
      // old one stays up.
      h->loaded_ = false;
      sdkTrace("load-failed", h->traceName(), result->message);
      if (h->onLoadFailed) h->onLoadFailed(*result);
    }
  });
}

template <class Ad>
void AdSdk::loadFullScreen(AdKind k, const std::string& unit, const AdRequest& r, LoadCompletion<Ad> done) {
  // The ad object is made only when a successful result is delivered, and the callback receives
  // it. With no callback it is gone at once. k must agree with the kind that Ad's constructor
  // sets, as the outcome and creative are drawn for k.
  sdkTrace("load", std::string(adKindName(k)) + " " + unit, requestText(r));
  auto result = drawLoadResult(k, unit);
  post(config_.loadLatency, [this, k, unit, result, done = std::move(done)] {
    if (!result) {
      auto ad = std::make_shared<Ad>(*this, unit);
      ad->creative_ = nextCreative(k);
      sdkTrace("loaded", adKindName(k));
      if (done) done(std::move(ad), std::nullopt);
    } else {
      sdkTrace("load-failed", adKindName(k), result->message);
      if (done) done(nullptr, result);
    }
  });
}

void AdSdk::loadInterstitial(const std::string& unit, const AdRequest& r, LoadCompletion<InterstitialAd> done) {
  loadFullScreen(AdKind::Interstitial, unit, r, std::move(done));
}
void AdSdk::loadRewardedInterstitial(const std::string& unit, const AdRequest& r,
                                     LoadCompletion<RewardedInterstitialAd> done) {
  loadFullScreen(AdKind::RewardedInterstitial, unit, r, std::move(done));
}
void AdSdk::loadRewarded(const std::string& unit, const AdRequest& r, LoadCompletion<RewardedAd> done) {
  loadFullScreen(AdKind::RewardedVideo, unit, r, std::move(done));
}
void AdSdk::loadAppOpen(const std::string& unit, const AdRequest& r, LoadCompletion<AppOpenAd> done) {
  loadFullScreen(AdKind::AppOpen, unit, r, std::move(done));
}

// The refusals are tested in order, so a scripted failure is used up only by a show that would
// otherwise succeed. After a busy or scripted refusal shown_ is still false and the same ad can be
// shown again.
void AdSdk::showFullScreen(FullScreenAd& ad, RewardCallback reward) {
  sdkTrace("show", adKindName(ad.kind_));
  std::optional<AdError> refused;
  int& scripted = failShows_[kindIndex(ad.kind_)];
  if (ad.destroyed_) refused = AdError{AdErrorCode::InvalidRequest, "ad destroyed"};
  else if (ad.shown_) refused = AdError{AdErrorCode::InvalidRequest, "ad already shown"};
  else if (fullScreen_) refused = AdError{AdErrorCode::Busy, "another ad is on screen"};
  else if (scripted > 0) {
    --scripted;
    refused = AdError{AdErrorCode::Scripted, "scripted failure"};
  }
  auto self = std::static_pointer_cast<FullScreenAd>(ad.shared_from_this());
  if (refused) {
    // Held weakly, unlike a successful show: an ad dropped before the next delivery gets no
    // failure report.
    std::weak_ptr<FullScreenAd> weak = self;
    post(0, [weak, error = *refused] {
      auto h = weak.lock();
      if (!h) return;
      sdkTrace("failed-to-show", adKindName(h->kind_), error.message);
      // Only AppOpenAd has a failure callback; for the other kinds a refusal shows up just in the
      // trace, and the reward callback is discarded.
      if (h->kind_ == AdKind::AppOpen) {
        auto& open = static_cast<AppOpenAd&>(*h);
        if (open.onFailedToShow) open.onFailedToShow(error);
      }
    });
    return;
  }
  ad.shown_ = true;
  // Kept with the ad until closeNow, which pays it out when the ad is dismissed.
  ad.reward_ = std::move(reward);
  fullScreen_ = self;
  shownAt_ = now_;
  closeRequested_ = false;
  // The ad on screen is held strongly: its impression and close arrive even
  // if its holder lets go of it meanwhile.
  post(0, [self] {
    sdkTrace("impression", adKindName(self->kind_));
    if (self->onImpression) self->onImpression();
  });
}

// Only records the wish; advance acts on it once displaySeconds have passed. With no ad up the
// request is not kept for a later one.
void AdSdk::closeFullScreen() {
  if (fullScreen_) closeRequested_ = true;
}

void AdSdk::closeNow() {
  // The slot is freed before the events go out, so a reward or close callback can already show the
  // next ad.
  auto ad = std::move(fullScreen_);
  fullScreen_.reset();
  closeRequested_ = false;
  post(0, [ad] {
    if (ad->reward_) {
      sdkTrace("reward", adKindName(ad->kind_));
      // Emptying reward_ before the call breaks the ownership cycle that arises when the callback
      // captured the ad's own shared pointer. The reward comes before onClosed.
      auto reward = std::move(ad->reward_);
      ad->reward_ = nullptr;
      reward(Reward{"house-reward", 1});
    }
    sdkTrace("closed", adKindName(ad->kind_));
    if (ad->onClosed) ad->onClosed();
  });
}

void AdSdk::destroyHandle(AdHandle& h) {
  // A second destroy changes nothing and leaves no second trace line.
  if (h.destroyed_) return;
  h.destroyed_ = true;
  sdkTrace("destroy", h.traceName());
  if (h.kind_ == AdKind::Banner) static_cast<BannerView&>(h).loaded_ = false;
}

void AdSdk::failNextLoad(AdKind k) { ++failLoads_[kindIndex(k)]; }
void AdSdk::failNextShow(AdKind k) { ++failShows_[kindIndex(k)]; }

// Replaces the contents of out. The unit and creative pointers lead into the handles themselves,
// so use the list before any of them can be destroyed.
void AdSdk::onScreen(std::vector<ScreenAd>& out) const {
  out.clear();
  for (const AdHandle* h : handles_) {
    if (h->kind_ != AdKind::Banner) continue;
    auto& b = static_cast<const BannerView&>(*h);
    if (b.onScreen()) out.push_back({AdKind::Banner, b.size_, b.position_, &b.unit_, &b.creative_, false});
  }
  if (fullScreen_)
    out.push_back({fullScreen_->kind_, BannerSize{}, AdPosition::Center, &fullScreen_->unit_,
                   &fullScreen_->creative_, now_ - shownAt_ >= config_.displaySeconds});
}

// ---- consent

void AdSdk::requestConsentInfoUpdate(const ConsentRequestParameters& p, ConsentCompletion done) {
  sdkTrace("consent", "update", p.tagForUnderAgeOfConsent ? "under-age=true" : "under-age=false");
  // Sampled at the call, so the request succeeds or fails by the network state when it was made,
  // not when it is answered.
  const bool online = networkUp();
  post(config_.serviceLatency, [this, online, done = std::move(done)] {
    if (!online) {
      sdkTrace("consent", "update-failed", "network unreachable");
      if (done) done(AdError{AdErrorCode::Network, "network unreachable"});
      return;
    }
    // An answer given earlier in this run stands.
    if (consent_ != Consent::Accepted && consent_ != Consent::Refused)
      consent_ = config_.consentRequired ? Consent::Required : Consent::NotRequired;
    sdkTrace("consent", "updated", consent_ == Consent::Required ? "required" : "not-required");
    if (done) done(std::nullopt);
  });
}

void AdSdk::loadAndShowConsentFormIfRequired(ConsentCompletion done) {
  sdkTrace("consent", "form-request");
  // mutable lets the stored callback be moved into formDone_ when the form opens.
  post(config_.serviceLatency, [this, done = std::move(done)]() mutable {
    if (consent_ == Consent::Unknown) {
      sdkTrace("consent", "form-failed", "no consent information");
      if (done) done(AdError{AdErrorCode::InvalidRequest, "consent information not requested"});
      return;
    }
    // Accepted and Refused end here too, so a player who has answered is not asked again.
    if (consent_ != Consent::Required) {
      sdkTrace("consent", "form-not-needed");
      if (done) done(std::nullopt);
      return;
    }
    if (formDone_) {
      sdkTrace("consent", "form-failed", "form already on screen");
      if (done) done(AdError{AdErrorCode::Busy, "consent form already on screen"});
      return;
    }
    sdkTrace("consent", "form");
    // A non-empty formDone_ is what marks the form as on screen, so a missing callback is replaced
    // by one that does nothing.
    formDone_ = done ? std::move(done) : [](std::optional<AdError>) {};
    // An answer given beforehand closes the form in the same step that opened it.
    if (earlyAnswer_) finishForm(*earlyAnswer_);
  });
}

// Without a form on screen the latest answer replaces any earlier one and waits until a form opens
// or configure clears it.
void AdSdk::answerConsent(bool accept) {
  if (formDone_) finishForm(accept);
  else earlyAnswer_ = accept;
}

// The state changes at once and the completion follows later. It carries no error for a refusal
// either, so callers tell the two apart through canRequestAds.
void AdSdk::finishForm(bool accepted) {
  consent_ = accepted ? Consent::Accepted : Consent::Refused;
  earlyAnswer_.reset();
  auto done = std::move(formDone_);
  // A moved-from std::function has an unspecified state; the assignment makes it surely empty, so
  // the form reads as closed.
  formDone_ = nullptr;
  post(0, [accepted, done = std::move(done)] {
    sdkTrace("consent", accepted ? "accepted" : "refused");
    done(std::nullopt);
  });
}

// ---- the process's SDK and the runner's hooks

AdSdk& adSdk() {
  // Never destroyed: handles held by objects torn down at exit stay valid.
  static AdSdk* sdk = [] {
    auto* s = new AdSdk;
    addFrameTicker(FrameService::AdNetwork, [s](double dt) { s->advance(dt); });
    // Passing the SDK its own configuration keeps the settings while the seed, counters and queue
    // start over.
    addResetHook([s] { s->configure(s->config()); });
    return s;
  }();
  return *sdk;
}

bool adSdkCommand(std::string_view line, std::string* error) {
  auto w = words(line);
  if (w.empty() || (w[0] != "ad" && w[0] != "consent")) return false;
  auto bad = [&](std::string_view expected) {
    std::string text = "\"";
    text.append(line).append("\": expected ").append(expected);
    if (error) {
      *error = text;
      return false;
    }
    logError("script: " + text);
    return true;
  };
  AdSdk& sdk = adSdk();
  if (w[0] == "consent") {
    if (w.size() != 2 || (w[1] != "accept" && w[1] != "refuse")) return bad("consent accept|refuse");
    sdk.answerConsent(w[1] == "accept");
    return true;
  }
  if (w.size() == 2 && w[1] == "close") {
    // Closing with nothing on screen is logged, yet the line still counts as handled.
    if (!sdk.fullScreenOnScreen()) logError("script: ad close: no full-screen ad is on screen");
    sdk.closeFullScreen();
    return true;
  }
  if (w.size() == 3 && (w[1] == "fail" || w[1] == "fail-show")) {
    // An unknown kind falls through to the usage message at the end.
    if (auto k = adKindFromName(w[2])) {
      if (w[1] == "fail") sdk.failNextLoad(*k);
      else sdk.failNextShow(*k);
      return true;
    }
  }
  return bad("ad close, ad fail KIND or ad fail-show KIND");
}

// Starts from the current settings and changes only the ones the mode names. An accepted mode
// resets the SDK through configure; an unknown one returns before that and leaves it untouched.
bool applyAdsMode(std::string_view mode) {
  AdSdkConfig c = adSdk().config();
  if (mode == "fill") {
    c.fillRate = 1;
    // Cleared here and for "empty" because loadsFail is tested before the fill rate and would hide
    // it.
    c.loadsFail = false;
  } else if (mode == "empty") {
    c.fillRate = 0;
    c.loadsFail = false;
  } else if (mode == "fail") {
    c.loadsFail = true;
  } else {
    return false;
  }
  adSdk().configure(c);
  return true;
}

// "given" does the same as "not-required". Since configure sets consent back to Unknown,
// canRequestAds stays false until an information update has gone through.
bool applyConsentMode(std::string_view mode) {
  AdSdkConfig c = adSdk().config();
  if (mode == "required") c.consentRequired = true;
  else if (mode == "given" || mode == "not-required") c.consentRequired = false;
  else return false;
  adSdk().configure(c);
  return true;
}

}  // namespace bw
