/*
 * Assembles two small effect models from flat plates and fixed tracks, and the animation databases
 * that go with them. A part's name ties its figure, link, bone and track together within a
 * ModelSet, so it has to be spelled alike in all four.
 */
#include "writers/effect_model_writer.h"

#include <cmath>

#include "writers/res_writer.h"

namespace figurewriter {

Bytes WritePlateFigure(float halfX, float halfY) {
    // The square root is the distance from the centre to a corner, about 0.705 for the arrow's
    // 0.08 by 0.7.
    return WriteFlatQuadFig(halfX, halfY, std::sqrt(halfX * halfX + halfY * halfY), true);
}

ModelSet ArrowModelSet() {
    ModelSet set;
    set.model = "efar1";
    set.parts = {{"shaft", WritePlateFigure(0.08f, 0.7f)}};
    set.links = {{"shaft", ""}};
    set.bones = {{"shaft", WriteBoneCorners({})}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    set.animations = {{"efar1", {{"shaft", WriteTrack(still)}}}};
    return set;
}

ModelSet BirdModelSet() {
    ModelSet set;
    set.model = "unmobi";
    set.parts = {{"body", WritePlateFigure(0.08f, 0.2f)}, {"wings", WritePlateFigure(0.4f, 0.1f)}};
    // The body has no parent, and the wings hang on the body.
    set.links = {{"body", ""}, {"wings", "body"}};
    set.bones = {{"body", WriteBoneCorners({})}, {"wings", WriteBoneCorners({})}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    Track beat;
    // The middle key is cos 15° and sin 15° on y, a turn of 30 degrees about the body's long axis.
    // The first and last keys are equal, so the loop closes without a jump.
    beat.rotations = {{1, 0, 0, 0}, {0.9659258f, 0, 0.2588190f, 0}, {1, 0, 0, 0}};
    set.animations = {{"unmobi", {{"body", WriteTrack(still)}, {"wings", WriteTrack(beat)}}}};
    return set;
}

void AddEffectModels(reswriter::ResPackWriter& pack) {
    AddModelSet(pack, ArrowModelSet());
    AddModelSet(pack, BirdModelSet());
}

std::vector<std::pair<std::string, Bytes>> EffectAnimationDatabases() {
    // The animation names repeat those in the model sets above, so a renamed one has to change in
    // both places.
    return {{"efar1.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"efar1", 0, kLoops, 0, 100, 1}})},
            {"unmobi.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"unmobi", 0, kLoops, 0, 100, 3}})}};
}

} // namespace figurewriter
