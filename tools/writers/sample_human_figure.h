// The body of the sample human model "unhuma": one box for each body part a
// hero's figure is built from ("hd", "bd", "hp", the hair "hr.02" of the
// sample heroes, and three parts for each arm and leg), so that a hero and a
// villager both find every part they ask for.
#pragma once

#include <vector>

#include "writers/figure_writer.h"

namespace figurewriter {

// The parts in model space, torso first (the root), feet at height 0; the
// boxes together fill 0.8 x 0.6 x 1.8.
std::vector<FootprintPart> SampleHumanParts();

} // namespace figurewriter
