// The consent step: asks the consent service for an update, shows its form
// when one is required, and starts the ad manager once ads may be requested.
#pragma once
#include <optional>

#include "packages/sdk/adsdk.h"
#include "platform/core/engine.h"

class UmpManager : public bw::Component {
 public:
  // The service shows its own form; nothing is ever held here.
  std::shared_ptr<bw::ConsentForm> _consentForm;

  void onCreate() override;
  void FuncStart();
  // The steps after the update do not need this object: they carry on even
  // when the scene that held it has gone while the form waited for the player.
  static void OnConsentInfoUpdated(std::optional<bw::AdError> error);

  static void describe(bw::ClassBuilder<UmpManager>& c);
};
