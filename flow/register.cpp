#include "flow/register.h"

void registerFlowClasses() {}
