// Writes inputs for the picture fuzz target: an options byte, two size bytes
// and packed, plain or block-compressed data.
#include <vector>

#include "seed_folder.h"
#include "writers/picture_writer.h"

namespace {

// Saves four seeds, each an options byte, two size bytes and picture data in a different encoding.
// Save stores each size minus one, so 8 becomes 7 and sizes 1 to 256 fit in a byte. main passes
// one set of 64 pixels through both pixel encoders and spells out the compressed blocks by hand.
bool Save(SeedFolder& folder, const char* name, std::uint8_t options, int a, int b,
          const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {options, static_cast<std::uint8_t>(a - 1),
                                       static_cast<std::uint8_t>(b - 1)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return folder.Save(name, bytes);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    std::vector<std::uint32_t> pixels;
    // The first 20 pixels are equal, giving one long run, and the other 44 all differ.
    for (int i = 0; i < 64; ++i)
        pixels.push_back(i < 20 ? 0xFF336699u : 0xFF000000u + static_cast<std::uint32_t>(i * 977));
    Save(folder, "packed", 1, 8, 8, writers::EncodePnt3(pixels));
    Save(folder, "plain", 0, 8, 8, writers::EncodePnt2(pixels));
    // Two DXT1 blocks and one DXT3 block.
    const std::vector<std::uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                            0x1F, 0x00, 0x00, 0xF8, 0x1B, 0x1B, 0x1B, 0x1B};
    Save(folder, "dxt1", 0x80, 8, 4, dxt1);
    std::vector<std::uint8_t> dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // Eight more bytes, the first DXT1 block, complete the 16-byte DXT3 block.
    dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.begin() + 8);
    Save(folder, "dxt3", 0x84, 4, 4, dxt3);
    return folder.ExitCode();
}
