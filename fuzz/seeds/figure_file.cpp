// Seed figure files: the three ".fig" layouts, a link table, both bone sizes,
// an animation track, an animation database and a model set's packs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/figure_writer.h"

namespace {

void Write(const std::filesystem::path& path, const figurewriter::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

figurewriter::PosBlock Block(float base) {
    figurewriter::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = base + float(j);
        b.y[j] = base - float(j);
        b.z[j] = float(j);
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_figure_file FOLDER\n");
        return 2;
    }
    using namespace figurewriter;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const Bounds bounds{{0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 2};
    Write(folder / "plain.fig", WritePlainFig(SimpleMesh(2), {Block(0), Block(4)}, bounds));
    std::array<PosBlock, 8> corners;
    std::array<Bounds, 8> cornerBounds;
    for (int k = 0; k < 8; ++k) {
        corners[std::size_t(k)] = Block(float(k));
        cornerBounds[std::size_t(k)] = bounds;
    }
    Write(folder / "morph.fig", WriteMorphFig(SimpleMesh(1), {corners}, cornerBounds));
    std::array<PosBlock, 6> shapes;
    std::array<Bounds, 6> shapeBounds;
    for (int k = 0; k < 6; ++k) {
        shapes[std::size_t(k)] = Block(float(k));
        shapeBounds[std::size_t(k)] = bounds;
    }
    Write(folder / "old.fig", WriteOldFig(SimpleMesh(1), {shapes}, shapeBounds, 1));
    Write(folder / "model.lnk", WriteLinkTable({{"body", ""}, {"arm", "body"}, {"hand", "arm"}}));
    Write(folder / "points.bon", WriteBonePoints({}));
    Write(folder / "corners.bon", WriteBoneCorners({}));
    Track track;
    track.rotations = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    track.positions = {{1, 2, 3}};
    track.vertexCount = 2;
    track.frames = {{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}, {3, 3, 3}}};
    Write(folder / "arm.ast", WriteTrack(track));
    Write(folder / "model.adb", WriteAnimationDatabase(1, 2, 3, {{"walk", 0, kLoops, 0, 100, 20}}));
    ModelSet set;
    set.model = "model";
    set.parts = {{"body", WritePlainFig(SimpleMesh(1), {Block(0)}, bounds)}};
    set.links = {{"body", ""}};
    set.bones = {{"body", WriteBoneCorners({})}};
    set.animations = {{"walk", {{"body", WriteTrack(track)}}}};
    Write(folder / "model.mod", BuildModelPack(set, "mod"));
    Write(folder / "model.anm", BuildModelPack(set, "anm"));
    return 0;
}
