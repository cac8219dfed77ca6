// Seed part images for the figure mesh: the three ".fig" layouts.
#include <array>

#include "figure_seeds.h"
#include "seed_folder.h"

// Saves two plain meshes, one morph mesh and one old-style mesh, using default bounds where the
// figure file seeds fill them in.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace figurewriter;
    folder.Save("plain.fig", WritePlainFig(SimpleMesh(2), {SeedBlock(0), SeedBlock(4)}, Bounds{}));
    // Passes 'Z' explicitly, where the file above takes the writer's default for that argument.
    folder.Save("other.fig", WritePlainFig(SimpleMesh(1), {SeedBlock(1)}, Bounds{}, 'Z'));
    std::array<PosBlock, 8> corners;
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = SeedBlock(float(k));
    folder.Save("morph.fig", WriteMorphFig(SimpleMesh(1), {corners}, {}));
    std::array<PosBlock, 6> shapes;
    // Bases ten apart keep the shapes' x ranges separate: 0 to 3, then 10 to 13.
    for (int k = 0; k < 6; ++k)
        shapes[std::size_t(k)] = SeedBlock(float(10 * k));
    folder.Save("old.fig", WriteOldFig(SimpleMesh(1), {shapes}, {}, 1));
    return folder.ExitCode();
}
