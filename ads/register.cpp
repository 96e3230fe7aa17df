/*
 * Registers the ad manager and the consent, analytics and device-tier components, each under its
 * own class name.
 */
#include "ads/register.h"

#include "ads/AdsManager.h"
#include "ads/FireBaseCustomScript.h"
#include "ads/RAMChecker.h"
#include "ads/UmpManager.h"

void registerAdsClasses() {
  bw::registerClass<AdsManager>("AdsManager");
  bw::registerClass<UmpManager>("UmpManager");
  bw::registerClass<FireBaseCustomScript>("FireBaseCustomScript");
  bw::registerClass<RAMChecker>("RAMChecker");
}
