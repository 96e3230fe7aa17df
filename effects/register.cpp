/*
 * Binds the effect components to text names in the engine's class registry with one call. The
 * string and the template argument are separate, so renaming a class does not change its
 * registered name.
 */
#include "effects/register.h"

#include "effects/AnimatedUVs.h"
#include "effects/AutoTypeText.h"
#include "effects/BillBoard.h"
#include "effects/CameraShake.h"
#include "effects/DestinationSign.h"
#include "effects/FlagMoving.h"
#include "effects/camerascript.h"

void registerEffectsClasses() {
  bw::registerClass<CameraShake>("CameraShake");
  bw::registerClass<camerascript>("camerascript");
  bw::registerClass<BillBoard>("BillBoard");
  bw::registerClass<AutoTypeText>("AutoTypeText");
  bw::registerClass<FlagMoving>("FlagMoving");
  bw::registerClass<AnimatedUVs>("AnimatedUVs");
  bw::registerClass<DestinationSign>("DestinationSign");
}
