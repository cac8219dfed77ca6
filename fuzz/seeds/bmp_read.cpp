// Writes a few bitmap files for the bitmap fuzz target.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/bmp_writer.h"

// Each row of the shapes table becomes one image: the header fields are copied, colour masks are
// picked by depth, a palette and patterned pixel rows are added, and BuildBmp's bytes are saved as
// bitmap0.bmp to bitmap5.bmp.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const struct {
        int width, height, bits;
        std::uint32_t coloursUsed;
    } shapes[] = {{3, 2, 24, 0}, {5, 3, 16, 0}, {4, 4, 32, 0}, {7, 2, 8, 0}, {9, 1, 8, 16}, {17, 3, 1, 0}};
    int n = 0;
    for (const auto& s : shapes) {
        writers::BmpImage image;
        image.width = s.width;
        image.height = s.height;
        image.bitsPerPixel = s.bits;
        image.coloursUsed = s.coloursUsed;
        if (s.bits == 16) {
            // Five red, six green and five blue bits, together filling the 16-bit pixel.
            image.redMask = 0xF800;
            image.greenMask = 0x07E0;
            image.blueMask = 0x001F;
        } else if (s.bits == 32) {
            image.redMask = 0x00FF0000;
            image.greenMask = 0x0000FF00;
            image.blueMask = 0x000000FF;
        }
        for (std::uint32_t i = 0; i < 16; ++i)
            image.palette.push_back(i * 0x00111111u);
        // BMP rows are padded to four bytes, so the size comes from the stride: 3 pixels at 24
        // bits take 9 bytes, padded to 12, which makes 24 for two rows.
        const std::uint32_t bytes =
            writers::BmpStride(s.width, s.bits) * static_cast<std::uint32_t>(s.height);
        for (std::uint32_t i = 0; i < bytes; ++i)
            image.rows.push_back(static_cast<std::uint8_t>(i * 37));
        folder.Save("bitmap" + std::to_string(n++) + ".bmp", writers::BuildBmp(image));
    }
    return folder.ExitCode();
}
