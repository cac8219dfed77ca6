// Seeds for the cursor shape target: the writers' pictures of both sets at
// both depths and pointer places at the screen's edges, and refused ones.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/cursor_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::vector<std::uint8_t> places = {0, 0, 36, 10, 250, 20, 20, 28};
    for (int control = 0; control < 4; ++control) {
        const int cell = (control & 2) ? 16 : 32;
        for (int shape : {0, 3, 7}) {
            std::vector<std::uint8_t> seed = {std::uint8_t(control)};
            seed.insert(seed.end(), places.begin(), places.end());
            const auto picture = writers::BuildCursorPicture(
                writers::CursorPixels(shape, cell), std::uint32_t(writers::CursorFrameCount(shape) * cell),
                std::uint32_t(cell));
            seed.insert(seed.end(), picture.begin(), picture.end());
            folder.Save("shape_" + std::to_string(control) + "_" + std::to_string(shape), seed);
        }
    }
    // Refused: not a row of square frames, and frames larger than the cell.
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{40, 32}, {64, 64}, {16, 32}}) {
        std::vector<std::uint8_t> seed = {1};
        seed.insert(seed.end(), places.begin(), places.end());
        const auto picture =
            writers::BuildCursorPicture(std::vector<std::uint32_t>(std::size_t(w) * h, 0xFFFFFFFFu), w, h);
        seed.insert(seed.end(), picture.begin(), picture.end());
        folder.Save("refused_" + std::to_string(w) + "x" + std::to_string(h), seed);
    }
    return folder.ExitCode();
}
