/*
 * Registers four route components with the engine, each under a name equal to its class name.
 */
#include "route/register.h"

#include "route/Mover.h"
#include "route/Player.h"
#include "route/TrafficData.h"
#include "route/gameplay.h"

void registerRouteClasses() {
  bw::registerClass<gameplay>("gameplay");
  bw::registerClass<Player>("Player");
  bw::registerClass<Mover>("Mover");
  bw::registerClass<TrafficData>("TrafficData");
}
