#include "writers/effect_model_writer.h"

#include <cmath>

#include "writers/res_writer.h"

namespace figurewriter {

Bytes WritePlateFigure(float halfX, float halfY) {
    Mesh mesh;
    mesh.material = 0;
    mesh.textureType = 1;
    std::array<float, 16> normal{};
    for (int j = 0; j < 4; ++j) {
        normal[8 + j] = 1.0f;
        normal[12 + j] = 1.0f;
    }
    mesh.normals.push_back(normal);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (std::uint16_t k = 0; k < 4; ++k) {
        mesh.texCoords.push_back({uv[k][0], uv[k][1]});
        mesh.wedges.push_back({k, k, k});
        mesh.lighting.push_back({k, k});
    }
    // Both windings, so that the plate shows from above and below.
    mesh.indices = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    PosBlock plate;
    const float x[4] = {-halfX, -halfX, halfX, halfX}, y[4] = {-halfY, halfY, -halfY, halfY};
    for (int j = 0; j < 4; ++j) {
        plate.x[j] = x[j];
        plate.y[j] = y[j];
    }
    const Bounds bounds{
        {0, 0, 0}, {-halfX, -halfY, 0}, {halfX, halfY, 0}, std::sqrt(halfX * halfX + halfY * halfY)};
    return WritePlainFig(mesh, {plate}, bounds);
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
    set.links = {{"body", ""}, {"wings", "body"}};
    set.bones = {{"body", WriteBoneCorners({})}, {"wings", WriteBoneCorners({})}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    Track beat;
    beat.rotations = {{1, 0, 0, 0}, {0.9659258f, 0, 0.2588190f, 0}, {1, 0, 0, 0}};
    set.animations = {{"unmobi", {{"body", WriteTrack(still)}, {"wings", WriteTrack(beat)}}}};
    return set;
}

void AddEffectModels(reswriter::ResPackWriter& pack) {
    AddModelSet(pack, ArrowModelSet());
    AddModelSet(pack, BirdModelSet());
}

std::vector<std::pair<std::string, Bytes>> EffectAnimationDatabases() {
    return {{"efar1.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"efar1", 0, kLoops, 0, 100, 1}})},
            {"unmobi.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"unmobi", 0, kLoops, 0, 100, 3}})}};
}

} // namespace figurewriter
