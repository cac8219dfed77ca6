// The client world's frame until day lighting and the draw lists come: the
// zone drawn in its fixed order around the camera, and the fixed light every
// map load gets.
#pragma once

#include "foundation/vector_math.h"

class CD3DVisualizator;
class CWorldClient;

// The sun from (0.5, 0.5, -0.70710677) at 0.8 grey and ambient 0.35 grey on
// the terrain, and the dome coloured once by the same sun.
void ApplyStandInDayLight(CWorldClient& world);

// Sky, ground, the objects in key order (each its shadow, then its figure),
// water, visibility fog, weather. The terrain's view range is centred on the
// camera's position. 0 without a loaded map.
int DrawClientZone(CWorldClient& world, CD3DVisualizator& device, const Vector3& eye);
