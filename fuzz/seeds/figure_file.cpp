// Seed figure files: the three ".fig" layouts, a link table, both bone sizes,
// an animation track, an animation database and a model set's packs.
#include <array>

#include "figure_seeds.h"
#include "seed_folder.h"

// Builds small figures in memory with the figure writers and saves one file per format. The mesh
// files come first, then links, bones and animation, and last a model set that joins these pieces
// into two packs.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace figurewriter;
    const Bounds bounds{{0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 2};
    folder.Save("plain.fig", WritePlainFig(SimpleMesh(2), {SeedBlock(0), SeedBlock(4)}, bounds));
    std::array<PosBlock, 8> corners;
    std::array<Bounds, 8> cornerBounds;
    // Each corner gets its own base, so no two are alike: k = 0 has x from 0 to 3, and k = 1 has x
    // from 1 to 4.
    for (int k = 0; k < 8; ++k) {
        corners[std::size_t(k)] = SeedBlock(float(k));
        cornerBounds[std::size_t(k)] = bounds;
    }
    folder.Save("morph.fig", WriteMorphFig(SimpleMesh(1), {corners}, cornerBounds));
    std::array<PosBlock, 6> shapes;
    std::array<Bounds, 6> shapeBounds;
    for (int k = 0; k < 6; ++k) {
        shapes[std::size_t(k)] = SeedBlock(float(k));
        shapeBounds[std::size_t(k)] = bounds;
    }
    folder.Save("old.fig", WriteOldFig(SimpleMesh(1), {shapes}, shapeBounds, 1));
    // Each entry is a part and its parent. An empty parent marks the root, and parents are listed
    // before their children.
    folder.Save("model.lnk", WriteLinkTable({{"body", ""}, {"arm", "body"}, {"hand", "arm"}}));
    folder.Save("points.bon", WriteBonePoints({}));
    folder.Save("corners.bon", WriteBoneCorners({}));
    Track track;
    track.rotations = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    track.positions = {{1, 2, 3}};
    // Must match the number of vertices in each frame below, which is two.
    track.vertexCount = 2;
    track.frames = {{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}, {3, 3, 3}}};
    folder.Save("arm.ast", WriteTrack(track));
    folder.Save("model.adb", WriteAnimationDatabase(1, 2, 3, {{"walk", 0, kLoops, 0, 100, 20}}));
    ModelSet set;
    set.model = "model";
    // Parts, links, bones and the walk track all use the name "body", which ties them together
    // inside the set.
    set.parts = {{"body", WritePlainFig(SimpleMesh(1), {SeedBlock(0)}, bounds)}};
    set.links = {{"body", ""}};
    set.bones = {{"body", WriteBoneCorners({})}};
    set.animations = {{"walk", {{"body", WriteTrack(track)}}}};
    // Both packs are built from the same set; the extension passed in selects which one.
    folder.Save("model.mod", BuildModelPack(set, "mod"));
    folder.Save("model.anm", BuildModelPack(set, "anm"));
    return folder.ExitCode();
}
