#include "route/TrafficData.h"
