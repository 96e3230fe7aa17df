/*
 * Chains three steps, each started by the one before: a delayed start, the consent update and the
 * form, after which the ad manager is initialised.
 */
#include "ads/UmpManager.h"

#include "ads/AdsManager.h"

void UmpManager::onCreate() { invoke("FuncStart", 0.25); }

void UmpManager::FuncStart() {
  bw::ConsentRequestParameters params;
  params.tagForUnderAgeOfConsent = false;
  bw::adSdk().requestConsentInfoUpdate(params, &UmpManager::OnConsentInfoUpdated);
}

void UmpManager::OnConsentInfoUpdated(std::optional<bw::AdError> error) {
  if (error) {
    bw::logError("consent information update failed: " + error->text());
    return;
  }
  // This callback captures nothing, so it can outlive the component.
  bw::adSdk().loadAndShowConsentFormIfRequired([](std::optional<bw::AdError> formError) {
    if (formError) {
      bw::logError("consent form failed: " + formError->text());
      return;
    }
    // AdsManager::instance is read only now, after the form has finished.
    if (bw::adSdk().canRequestAds() && AdsManager::instance) AdsManager::instance->InitializeAdmob();
  });
}

void UmpManager::describe(bw::ClassBuilder<UmpManager>& c) { c.op("FuncStart", &UmpManager::FuncStart); }
