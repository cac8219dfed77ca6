// The interface's small figures and the menu screens' standing model:
// a flat quad ".fig" for interface figures loaded by name, and the model
// "unmoco1" (a body with an arm on a bone) with its looping animation
// "unmoco1" and its animation database.
#pragma once

#include <string>

#include "writers/figure_writer.h"

namespace reswriter {
class ResPackWriter;
}

namespace figurewriter {

// A one-sided quad of half side `half` at z = 0 (two triangles, texture
// corners (0, 0) to (1, 1)) facing -z, towards the interface's eye; bounds
// flags cleared by the loader.
Bytes WriteInterfaceQuadFigure(float half);
// The HUD's small arrow "in25arrow": one triangle pointing along +y, sized
// for the scale of 0.8 the minimap, unit panel and message log give it.
Bytes WriteInterfaceArrowFigure();
// "unmoco1": parts "body" and "arm", the arm on a bone; the animation
// "unmoco1" turns the arm and back over three keys.
ModelSet MenuModelSet();
// Adds "unmoco1" (".mod", ".bon", ".anm"), "unmoco1.adb", "i3dquad.fig" and
// the HUD's arrow "in25arrow.fig".
void AddMenuModels(reswriter::ResPackWriter& pack);

} // namespace figurewriter
