// Writes item pictures of the sizes the sample data uses, plain and packed,
// and a few that do not fit, for the picture texture fuzz target.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/picture_writer.h"

namespace {

std::vector<std::uint32_t> Gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> p;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.push_back(0xFF000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x ^ y) & 0xFF));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("plain64x32", writers::BuildPicture8888(64, 32, Gradient(64, 32)));
    folder.Save("packed128", writers::BuildPicture(128, 128, writers::kPictureFormatPnt3,
                                                   writers::EncodePnt3(Gradient(128, 128))));
    folder.Save("plain256", writers::BuildPicture8888(256, 256, Gradient(256, 256)));
    folder.Save("wide512x16", writers::BuildPicture8888(512, 16, Gradient(512, 16)));
    folder.Save("empty", writers::BuildPicture8888(0, 0, {}));
    return folder.ExitCode();
}
