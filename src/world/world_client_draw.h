// The client world's frame: day lighting by the hour, then sky, ground,
// objects, water, effects and flying hit points in a fixed order.
#pragma once

#include "world/world_client.h"
