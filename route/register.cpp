#include "route/register.h"

void registerRouteClasses() {}
