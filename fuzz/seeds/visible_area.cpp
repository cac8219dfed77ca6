// Writes visible areas: the empty one, a small marked one and one with a
// size its bytes do not back.
#include "seed_folder.h"
#include "writers/perception_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("empty.vis", perceptionwriter::BuildVisibleArea({}));
    folder.Save("small.vis", perceptionwriter::BuildVisibleArea({10, -4, 3, 2, {1, 0, 1, 1, 1, 0}}));
    folder.Save("short.vis", perceptionwriter::BuildVisibleArea({0, 0, 40, 40, {1, 1}}));
    return folder.ExitCode();
}
