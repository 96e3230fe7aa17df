#include "effects/register.h"

void registerEffectsClasses() {}
