// The environment's sample data: the print atlases, the fog's animation
// atlas, the rain and snow texture, two skies and the sky dome figure.
#pragma once

#include <cstdint>
#include <vector>

#include "writers/figure_writer.h"

namespace reswriter {
class ResPackWriter;
}

namespace writers {

// "bloodprints", "footprints", "footprints1", "fireprints", "VisionFog",
// "RainSnow", "Sky00" and "Sky01", each as a ".mmp" entry of the pack.
void AddSampleEnvironmentTextures(reswriter::ResPackWriter& textures);

// The sky dome: a hemisphere of the radius around the origin, reaching
// `below` under the horizon plane z = 0, its normals pointing inward.
// `rings` bands of latitude above the lowest ring, `segments` around.
struct SkyDome {
    std::vector<figurewriter::PosBlock> blocks;
    figurewriter::Mesh mesh;
    figurewriter::Bounds bounds;
    std::uint32_t vertexCount = 0;
};
SkyDome MakeSkyDome(float radius, float below, int rings, int segments);

// The dome as the figure file "nask0sky.fig" holds it.
std::vector<std::uint8_t> WriteSkyDomeFigure();

} // namespace writers
