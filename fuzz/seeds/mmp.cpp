// Seeds for the texture image target: one image of every stored format.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/mmp_writer.h"
#include "writers/picture_writer.h"

namespace {

// Makes texture images in three groups, each with its own way to fill the levels: the RGB formats
// get a mip chain of a gradient, the DXT formats get solid blocks of colour, and the Pnt formats
// get one encoded gradient. Each image then goes through BuildMmp and is saved under a name taken
// from its format.
std::vector<std::uint32_t> Gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    // The pixel at x = 3, y = 2 becomes 0x80302028: alpha 0x80, then 48, 32 and 40. Sides of up to
    // 16 keep each channel within its byte, as 15 * 16 and 30 * 8 are both 240; larger ones would
    // spill into the next channel.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = 0x80000000u | (x * 16) << 16 | (y * 16) << 8 | ((x + y) * 8);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (std::uint32_t format : {writers::kMmpFormat565, writers::kMmpFormat1555, writers::kMmpFormat4444,
                                 writers::kMmpFormat8888}) {
        writers::MmpFile f;
        // Width and height differ here, so mixing them up would change the picture; the other two
        // groups are square.
        f.width = 16;
        f.height = 8;
        f.format = format;
        f.extra = {1, 2, 3, 4};
        f.levels = writers::MipChain(Gradient(16, 8), 16, 8, format, 3);
        folder.Save("rgb_" + std::to_string(format), writers::BuildMmp(f));
    }
    for (std::uint32_t format : {writers::kMmpFormatDxt1, writers::kMmpFormatDxt2, writers::kMmpFormatDxt3}) {
        writers::MmpFile f;
        f.width = f.height = 16;
        f.format = format;
        // The whole chain: the 2 x 2 and 1 x 1 levels hold less than a block.
        f.levels = {writers::SolidDxtLevel(format, 16, 16, 0x07E0, 9),
                    writers::SolidDxtLevel(format, 8, 8, 0x001F, 3),
                    writers::SolidDxtLevel(format, 4, 4, 0xF800, 15),
                    writers::SolidDxtLevel(format, 2, 2, 0xA145, 6),
                    writers::SolidDxtLevel(format, 1, 1, 0x5A9B, 12)};
        // Only the top byte of the format is kept, and the name shows it as a decimal number. The
        // formats in this loop must differ in that byte or their names would clash.
        folder.Save("dxt_" + std::to_string(format & 0xFF000000u), writers::BuildMmp(f));
    }
    for (std::uint32_t format : {writers::kMmpFormatPnt2, writers::kMmpFormatPnt3}) {
        writers::MmpFile f;
        f.width = f.height = 8;
        f.format = format;
        // Set by hand only in this group, to match the single level given below.
        f.levelCount = 1;
        f.extra = {7, 7};
        const std::vector<std::uint32_t> pixels = Gradient(8, 8);
        f.levels = {format == writers::kMmpFormatPnt3 ? writers::EncodePnt3(pixels)
                                                      : writers::EncodePnt2(pixels)};
        folder.Save(format == writers::kMmpFormatPnt3 ? "pnt3" : "pnt2", writers::BuildMmp(f));
    }
    return folder.ExitCode();
}
