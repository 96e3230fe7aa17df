// Our own ad network: banners, four kinds of full-screen ads and a consent
// service, all served locally as house placeholders. Nothing here touches a
// network. Results are deterministic for a given seed and configuration, and
// every completion and event is delivered later on the main loop (from the
// SDK's frame ticker), one at a time, never inside the call that caused it.
//
// Handles are shared pointers; the holder releases an ad with destroy(). A
// full-screen ad that is on screen when it is destroyed stays up until it is
// dismissed and still reports its close, so a holder never misses the end of
// a show.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class AdSdk;
// The consent form is shown by the SDK itself; callers never receive one.
class ConsentForm;

enum class AdKind { Banner, Interstitial, RewardedInterstitial, RewardedVideo, AppOpen };
// "banner", "interstitial", "rewarded-interstitial", "rewarded-video", "app-open".
std::string_view adKindName(AdKind k);
std::optional<AdKind> adKindFromName(std::string_view name);

struct AdRequest {
  std::map<std::string, std::string> extras;
};

enum class AdErrorCode { Internal = 0, InvalidRequest = 1, Network = 2, NoFill = 3, Scripted = 4, Busy = 5 };

struct AdError {
  AdErrorCode code = AdErrorCode::Internal;
  std::string message;
  // "code 3: no fill"
  std::string text() const;
};

enum class BannerSizeKind { Standard, MediumRectangle, Smart, Adaptive };

struct BannerSize {
  // Width of an adaptive banner that spans the whole screen.
  static constexpr int kFullWidth = -1;
  BannerSizeKind kind = BannerSizeKind::Standard;
  int width = 0;  // adaptive only: width in canvas units, or kFullWidth

  static BannerSize standard() { return {BannerSizeKind::Standard, 0}; }
  static BannerSize mediumRectangle() { return {BannerSizeKind::MediumRectangle, 0}; }
  static BannerSize smart() { return {BannerSizeKind::Smart, 0}; }
  static BannerSize adaptive(int w) { return {BannerSizeKind::Adaptive, w}; }
  // "standard", "medium-rectangle", "smart", "adaptive-full", "adaptive-500"
  std::string name() const;
  friend bool operator==(const BannerSize&, const BannerSize&) = default;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "centre"
std::string_view adPositionName(AdPosition p);

struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;  // top-left origin, y down
};
// Where a banner of this size sits on a screen of the given extent.
ScreenRect bannerRect(BannerSize size, AdPosition position, float screenW, float screenH);

// What every handle shares: its kind, unit and house creative, and the link
// back to the SDK that made it (cut when that SDK goes away).
class AdHandle : public std::enable_shared_from_this<AdHandle> {
 public:
  virtual ~AdHandle();
  AdHandle(const AdHandle&) = delete;
  AdHandle& operator=(const AdHandle&) = delete;

  AdKind kind() const { return kind_; }
  const std::string& unit() const { return unit_; }
  // The house placeholder this ad shows (empty until loaded).
  const std::string& creative() const { return creative_; }
  bool isDestroyed() const { return destroyed_; }
  void destroy();

 protected:
  AdHandle(AdSdk& sdk, AdKind kind, std::string unit);
  virtual std::string traceName() const;
  friend class AdSdk;
  AdSdk* sdk_;
  AdKind kind_;
  std::string unit_;
  std::string creative_;
  bool destroyed_ = false;
};

class BannerView : public AdHandle {
 public:
  BannerSize size() const { return size_; }
  AdPosition position() const { return position_; }

  // Loads an ad into the view; a load still under way is superseded. The view
  // displays itself once loaded unless it has been hidden.
  void load(const AdRequest& request);
  void show();
  void hide();
  bool isLoaded() const { return loaded_; }
  bool isHidden() const { return hidden_; }
  bool onScreen() const { return loaded_ && !hidden_ && !destroyed_; }
  const AdRequest& lastRequest() const { return request_; }

  std::function<void()> onLoaded;
  std::function<void(const AdError&)> onLoadFailed;

  BannerView(AdSdk& sdk, std::string unit, BannerSize size, AdPosition position);

 private:
  friend class AdSdk;
  std::string traceName() const override;
  BannerSize size_;
  AdPosition position_;
  AdRequest request_;
  bool loaded_ = false;
  bool hidden_ = false;
  uint64_t loadGeneration_ = 0;
};

struct Reward {
  std::string type;
  double amount = 0;
};
using RewardCallback = std::function<void(const Reward&)>;

class FullScreenAd : public AdHandle {
 public:
  // Loaded, not destroyed and not yet shown: an ad shows once.
  bool canShow() const { return !destroyed_ && !shown_; }
  bool isShown() const { return shown_; }

  std::function<void()> onImpression;
  std::function<void()> onClosed;

 protected:
  using AdHandle::AdHandle;
  void showWith(RewardCallback reward);
  friend class AdSdk;
  bool shown_ = false;
  RewardCallback reward_;
};

class InterstitialAd : public FullScreenAd {
 public:
  InterstitialAd(AdSdk& sdk, std::string unit) : FullScreenAd(sdk, AdKind::Interstitial, std::move(unit)) {}
  void show() { showWith(nullptr); }
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  RewardedInterstitialAd(AdSdk& sdk, std::string unit)
      : FullScreenAd(sdk, AdKind::RewardedInterstitial, std::move(unit)) {}
  void show(RewardCallback onReward) { showWith(std::move(onReward)); }
};

class RewardedAd : public FullScreenAd {
 public:
  RewardedAd(AdSdk& sdk, std::string unit) : FullScreenAd(sdk, AdKind::RewardedVideo, std::move(unit)) {}
  void show(RewardCallback onReward) { showWith(std::move(onReward)); }
};

class AppOpenAd : public FullScreenAd {
 public:
  AppOpenAd(AdSdk& sdk, std::string unit) : FullScreenAd(sdk, AdKind::AppOpen, std::move(unit)) {}
  void show() { showWith(nullptr); }
  std::function<void(const AdError&)> onFailedToShow;
};

template <class Ad> using LoadCompletion = std::function<void(std::shared_ptr<Ad> ad, std::optional<AdError> error)>;

struct ConsentRequestParameters {
  bool tagForUnderAgeOfConsent = false;
};
using ConsentCompletion = std::function<void(std::optional<AdError> error)>;

struct AdSdkConfig {
  uint64_t seed = 1;
  double fillRate = 1;         // share of loads that come back with an ad
  double loadLatency = 0.5;    // real seconds from a load to its result
  double serviceLatency = 0.1; // real seconds for initialisation and consent steps
  double displaySeconds = 5;   // a full-screen ad can be dismissed after this
  double autoCloseSeconds = 0; // > 0: dismissed by itself this long after it shows
  bool loadsFail = false;      // every load fails with a network error
  bool consentRequired = false;
};

// One thing on screen, for the window to draw its placeholder.
struct ScreenAd {
  AdKind kind = AdKind::Banner;
  BannerSize size;
  AdPosition position = AdPosition::Center;
  const std::string* unit = nullptr;
  const std::string* creative = nullptr;
  bool closable = false;  // full-screen: the close control is offered
};

class AdSdk {
 public:
  AdSdk();
  ~AdSdk();
  AdSdk(const AdSdk&) = delete;
  AdSdk& operator=(const AdSdk&) = delete;

  // Back to the start state with this configuration (seeds the fill draws).
  void configure(const AdSdkConfig& c);
  const AdSdkConfig& config() const { return config_; }

  void initialize(std::function<void()> onComplete);
  bool initialized() const { return initialized_; }

  AdRequest createRequest() const { return {}; }
  std::shared_ptr<BannerView> createBanner(const std::string& unit, BannerSize size, AdPosition position);
  void loadInterstitial(const std::string& unit, const AdRequest& r, LoadCompletion<InterstitialAd> done);
  void loadRewardedInterstitial(const std::string& unit, const AdRequest& r, LoadCompletion<RewardedInterstitialAd> done);
  void loadRewarded(const std::string& unit, const AdRequest& r, LoadCompletion<RewardedAd> done);
  void loadAppOpen(const std::string& unit, const AdRequest& r, LoadCompletion<AppOpenAd> done);

  // Consent service.
  void requestConsentInfoUpdate(const ConsentRequestParameters& p, ConsentCompletion done);
  void loadAndShowConsentFormIfRequired(ConsentCompletion done);
  bool canRequestAds() const { return consent_ == Consent::NotRequired || consent_ == Consent::Accepted; }
  bool consentFormOnScreen() const { return static_cast<bool>(formDone_); }
  // The player's answer to the form; given before the form shows, it is kept for it.
  void answerConsent(bool accept);

  // Scripted faults: the next load of this kind fails; the next show of an
  // app-open ad fails.
  void failNextLoad(AdKind k);
  void failNextShow(AdKind k);

  // Dismisses the full-screen ad as soon as its display time allows.
  void closeFullScreen();
  const FullScreenAd* fullScreenOnScreen() const { return fullScreen_.get(); }
  // Everything on screen now: banners in creation order, then the full-screen ad.
  void onScreen(std::vector<ScreenAd>& out) const;

  // Real (unscaled) time passes: timers run and due results are delivered.
  void advance(double realDt);
  size_t pendingDeliveries() const { return queue_.size(); }

 private:
  friend class AdHandle;
  friend class BannerView;
  friend class FullScreenAd;
  enum class Consent { Unknown, Required, NotRequired, Accepted, Refused };

  void post(double delay, std::function<void()> fn);
  bool networkUp() const;
  // Decides one load: nullopt for an ad, else the error it fails with.
  std::optional<AdError> drawLoadResult(AdKind k, const std::string& unit);
  std::string nextCreative(AdKind k);
  template <class Ad> void loadFullScreen(AdKind k, const std::string& unit, const AdRequest& r, LoadCompletion<Ad> done);
  void loadBanner(BannerView& v, const AdRequest& r);
  void showFullScreen(FullScreenAd& ad, RewardCallback reward);
  void destroyHandle(AdHandle& h);
  void finishForm(bool accepted);
  void closeNow();

  struct Pending {
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };
  AdSdkConfig config_;
  uint64_t rng_ = 0;
  double now_ = 0;
  uint64_t nextSeq_ = 0;
  std::vector<Pending> queue_;  // ordered by (due, seq)
  std::vector<AdHandle*> handles_;
  std::array<int, 5> failLoads_{}, failShows_{};
  uint64_t creativeCounter_ = 0;
  bool initialized_ = false;
  Consent consent_ = Consent::Unknown;
  std::optional<bool> earlyAnswer_;
  ConsentCompletion formDone_;
  std::shared_ptr<FullScreenAd> fullScreen_;
  double shownAt_ = 0;
  bool closeRequested_ = false;
  bool closing_ = false;
};

// The process's SDK, hooked into the frame loop. A process reset brings it
// back to its start state and keeps its configuration.
AdSdk& adSdk();

// Runner script lines: "ad close", "ad fail KIND", "ad fail-show KIND",
// "consent accept", "consent refuse". True when the line is one of these.
// A bad argument logs an error line and still counts as handled, unless
// error is given: then it is filled and the answer is false.
bool adSdkCommand(std::string_view line, std::string* error = nullptr);
// Runner flags: "--ads fill|empty|fail" and "--consent given|required".
// False for an unknown value.
bool applyAdsMode(std::string_view mode);
bool applyConsentMode(std::string_view mode);

}  // namespace bw
