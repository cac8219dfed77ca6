// Writes inputs for the picture fuzz target: an options byte, two size bytes
// and packed, plain or block-compressed data.
#include <cstdio>
#include <string>
#include <vector>

#include "writers/picture_writer.h"

namespace {

bool Save(const std::string& path, std::uint8_t options, int a, int b,
          const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {options, static_cast<std::uint8_t>(a - 1),
                                       static_cast<std::uint8_t>(b - 1)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 64; ++i)
        pixels.push_back(i < 20 ? 0xFF336699u : 0xFF000000u + static_cast<std::uint32_t>(i * 977));
    bool ok = true;
    ok &= Save(folder + "packed", 1, 8, 8, writers::EncodePnt3(pixels));
    ok &= Save(folder + "plain", 0, 8, 8, writers::EncodePnt2(pixels));
    // Two DXT1 blocks and one DXT3 block.
    const std::vector<std::uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                            0x1F, 0x00, 0x00, 0xF8, 0x1B, 0x1B, 0x1B, 0x1B};
    ok &= Save(folder + "dxt1", 0x80, 8, 4, dxt1);
    std::vector<std::uint8_t> dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.begin() + 8);
    ok &= Save(folder + "dxt3", 0x84, 4, 4, dxt3);
    return ok ? 0 : 1;
}
