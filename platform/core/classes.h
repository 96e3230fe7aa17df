// Registers the engine's own component classes with the registry.
#pragma once

namespace bw {
void registerPlatformClasses();
}
