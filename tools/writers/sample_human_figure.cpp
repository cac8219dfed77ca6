/*
 * Describes a standing human body as sixteen named, axis-aligned boxes, each given by its lowest
 * and highest corner and all of one skin colour.
 */
#include "writers/sample_human_figure.h"

namespace figurewriter {

std::vector<FootprintPart> SampleHumanParts() {
    // Left is -x; the right side mirrors it.
    const auto part = [](const char* name, float x0, float y0, float z0, float x1, float y1, float z1) {
        return FootprintPart{name, {x0, y0, z0}, {x1, y1, z1}, {}, kSkin};
    };
    // The boxes of a limb meet end to end, so a changed height must be changed in both neighbours:
    // the upper leg ends at 0.45, where the lower leg starts. Mirroring swaps the x limits, so
    // -0.4 to -0.26 becomes 0.26 to 0.4.
    return {
        part("bd", -0.25f, -0.3f, 0.95f, 0.25f, 0.3f, 1.5f),
        part("hd", -0.12f, -0.12f, 1.5f, 0.12f, 0.12f, 1.8f),
        part("hp", -0.22f, -0.15f, 0.8f, 0.22f, 0.15f, 0.95f),
        part("hr.02", -0.13f, -0.13f, 1.68f, 0.13f, 0.13f, 1.8f),
        part("lh1", -0.4f, -0.06f, 1.15f, -0.26f, 0.06f, 1.45f),
        part("lh2", -0.4f, -0.06f, 0.9f, -0.26f, 0.06f, 1.15f),
        part("lh3", -0.39f, -0.05f, 0.78f, -0.27f, 0.05f, 0.9f),
        part("rh1", 0.26f, -0.06f, 1.15f, 0.4f, 0.06f, 1.45f),
        part("rh2", 0.26f, -0.06f, 0.9f, 0.4f, 0.06f, 1.15f),
        part("rh3", 0.27f, -0.05f, 0.78f, 0.39f, 0.05f, 0.9f),
        part("ll1", -0.2f, -0.08f, 0.45f, -0.04f, 0.08f, 0.8f),
        part("ll2", -0.19f, -0.07f, 0.08f, -0.05f, 0.07f, 0.45f),
        part("ll3", -0.19f, -0.1f, 0.0f, -0.05f, 0.14f, 0.08f),
        part("rl1", 0.04f, -0.08f, 0.45f, 0.2f, 0.08f, 0.8f),
        part("rl2", 0.05f, -0.07f, 0.08f, 0.19f, 0.07f, 0.45f),
        part("rl3", 0.05f, -0.1f, 0.0f, 0.19f, 0.14f, 0.08f),
    };
}

} // namespace figurewriter
