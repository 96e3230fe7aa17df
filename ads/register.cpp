#include "ads/register.h"

#include "ads/AdsManager.h"

void registerAdsClasses() { bw::registerClass<AdsManager>("AdsManager"); }
