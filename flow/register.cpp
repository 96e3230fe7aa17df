/*
 * Binds the screen and scene-loading components to the text names the engine's registry knows them
 * by, each spelled exactly like its class.
 */
#include "flow/register.h"

#include "flow/SceneLoader.h"
#include "flow/VehicleSelection.h"
#include "flow/levelSelection.h"
#include "flow/mainmenu.h"
#include "flow/splash.h"

void registerFlowClasses() {
  bw::registerClass<splash>("splash");
  bw::registerClass<mainmenu>("mainmenu");
  bw::registerClass<SceneLoader>("SceneLoader");
  bw::registerClass<levelSelection>("levelSelection");
  bw::registerClass<VehicleSelection>("VehicleSelection");
}
