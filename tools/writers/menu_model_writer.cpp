#include "writers/menu_model_writer.h"

#include "writers/res_writer.h"

namespace figurewriter {

Bytes WriteInterfaceQuadFigure(float half) {
    return WriteFlatQuadFig(half, half, half * 1.4142136f, false);
}

Bytes WriteInterfaceArrowFigure() {
    // The panels show the arrow at scale 0.8 at depth 8.106, where one unit
    // of the 800 x 600 virtual screen is 0.0122 figure units: the tip lies
    // 8 screen units ahead of the centre and the back corners 6 behind and
    // aside, the triangle the minimap draws when the figure is missing.
    constexpr float kScreenUnit = 0.0122f;
    const float corners[3][2] = {{0.0f, 8.0f}, {-6.0f, -6.0f}, {6.0f, -6.0f}};
    // Picture points of the same triangle (pixel centres, bottom row first);
    // the panels' texture offset moves them onto the arrow artwork.
    const float texels[3][2] = {{60.0f, 40.0f}, {54.0f, 30.0f}, {66.0f, 30.0f}};
    Mesh mesh;
    mesh.material = 0;
    mesh.textureType = 1;
    std::array<float, 16> normal{};
    for (int j = 0; j < 4; ++j) {
        normal[8 + j] = 1.0f;
        normal[12 + j] = 1.0f;
    }
    mesh.normals.push_back(normal);
    PosBlock block;
    for (std::uint16_t k = 0; k < 3; ++k) {
        block.x[k] = corners[k][0] * kScreenUnit;
        block.y[k] = corners[k][1] * kScreenUnit;
        mesh.texCoords.push_back({(texels[k][0] + 0.5f) / 256.0f, 1.0f - (texels[k][1] + 0.5f) / 256.0f});
        mesh.wedges.push_back({k, k, k});
        mesh.lighting.push_back({k, k});
    }
    block.x[3] = block.y[3] = 0.0f;
    mesh.indices = {0, 1, 2};
    const float reach = 10.0f * kScreenUnit;
    const Bounds bounds{
        {0, 0, 0}, {-6.0f * kScreenUnit, -6.0f * kScreenUnit, 0}, {6.0f * kScreenUnit, reach, 0}, reach};
    return WritePlainFig(mesh, {block}, bounds);
}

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
    pack.Add("in25arrow.fig", WriteInterfaceArrowFigure());
}

} // namespace figurewriter
