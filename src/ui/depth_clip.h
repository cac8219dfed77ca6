// Drawing a 3D figure over the interface so that it shows only inside some
// rectangles of the virtual screen: the z-buffer is set to the nearest depth
// everywhere and back to the farthest inside the rectangles, so nothing drawn
// in between passes the depth test outside them; afterwards the whole z-buffer
// is the farthest again for what follows. The hero figures of the party
// screens and the unit panel's figure are drawn this way.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/pixel_surface.h"

class CInterface3D;
class CVisualizator;

// `rects` are rectangles of the 800 x 600 virtual screen; the owner converts
// them to display pixels. Without a render device the draw runs unclipped.
void DrawDepthClipped(CVisualizator* device, const CInterface3D* owner, const platform::PixelRect* rects,
                      std::size_t count, const std::function<void()>& draw);
