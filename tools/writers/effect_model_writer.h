// The small models the client shows for effects: the flying arrow "efar1"
// and the bird "unmobi", each a flat two-sided plate lying in the ground
// plane with its nose along -y (the way objects face), with a looping
// animation of the model's name and its animation database.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "writers/figure_writer.h"

namespace reswriter {
class ResPackWriter;
}

namespace figurewriter {

// A plate of the half extents (x across, y along) at z = 0: two triangles
// with texture corners (0, 0) to (1, 1).
Bytes WritePlateFigure(float halfX, float halfY);
// "efar1": one part "shaft", 0.16 wide and 1.4 long; its animation "efar1"
// holds it still.
ModelSet ArrowModelSet();
// "unmobi": a "body" with a "wings" part on a bone; its animation "unmobi"
// beats the wings over three keys.
ModelSet BirdModelSet();
// Adds both models (".mod", ".bon", ".anm") to the figure pack.
void AddEffectModels(reswriter::ResPackWriter& pack);
// "efar1.adb" and "unmobi.adb", each with the model's looping animation,
// for the object database pack the objects' animation records come from.
std::vector<std::pair<std::string, Bytes>> EffectAnimationDatabases();

} // namespace figurewriter
