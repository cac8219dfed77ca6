#include "writers/menu_model_writer.h"

#include "writers/res_writer.h"

namespace figurewriter {

Bytes WriteInterfaceQuadFigure(float half) { return WriteFlatQuadFig(half, half, half * 1.4142136f, false); }

ModelSet MenuModelSet() {
    PosBlock body;
    const float bx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, by[4] = {-0.3f, -0.3f, 0.3f, 0.3f};
    for (int j = 0; j < 4; ++j) {
        body.x[j] = bx[j];
        body.y[j] = by[j];
        body.z[j] = 1.8f * float(j % 2);
    }
    PosBlock arm;
    for (int j = 0; j < 4; ++j) {
        arm.x[j] = 0.1f * bx[j];
        arm.y[j] = 0.1f * by[j];
        arm.z[j] = 0.3f * float(j);
    }
    const Bounds bodyBounds{{0, 0, 0.9f}, {-0.5f, -0.3f, -0.9f}, {0.5f, 0.3f, 0.9f}, 1.1f};
    const Bounds armBounds{{0, 0, 0.45f}, {-0.05f, -0.03f, -0.45f}, {0.05f, 0.03f, 0.45f}, 0.5f};
    Mesh mesh = SimpleMesh(1);
    ModelSet set;
    set.model = "unmoco1";
    set.parts = {{"body", WritePlainFig(mesh, {body}, bodyBounds)},
                 {"arm", WritePlainFig(mesh, {arm}, armBounds)}};
    set.links = {{"body", ""}, {"arm", "body"}};
    std::array<Vec, 8> shoulder;
    for (int k = 0; k < 8; ++k)
        shoulder[std::size_t(k)] = Vec{0.5f, 0.0f, 1.5f};
    set.bones = {{"body", WriteBoneCorners({})}, {"arm", WriteBoneCorners(shoulder)}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    Track wave;
    wave.rotations = {{1, 0, 0, 0}, {0.7071068f, 0, 0.7071068f, 0}, {1, 0, 0, 0}};
    set.animations = {{"unmoco1", {{"body", WriteTrack(still)}, {"arm", WriteTrack(wave)}}}};
    return set;
}

void AddMenuModels(reswriter::ResPackWriter& pack) {
    AddModelSet(pack, MenuModelSet());
    pack.Add("unmoco1.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"unmoco1", 0, kLoops, 0, 100, 3}}));
    pack.Add("i3dquad.fig", WriteInterfaceQuadFigure(1.0f));
    // The HUD's small arrow (the clock's running arrows, the log's slide button).
    pack.Add("in25arrow.fig", WriteInterfaceQuadFigure(20.0f));
}

} // namespace figurewriter
