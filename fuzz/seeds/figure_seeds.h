// Position blocks for the figure seed programs: four vertices fanning out from
// `base`, so every blended shape differs.
#pragma once

#include "writers/figure_writer.h"

inline figurewriter::PosBlock SeedBlock(float base) {
    figurewriter::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = base + float(j);
        b.y[j] = base - float(j);
        b.z[j] = float(j);
    }
    return b;
}
