#pragma once
// Registers this subsystem's controllers with the engine's class registry.
void registerEffectsClasses();
