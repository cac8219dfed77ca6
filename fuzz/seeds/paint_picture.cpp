// Seeds for the picture painting target: plain and packed pictures from the
// writers with sizes that fit, sizes larger than the file, copies past the
// canvas's edges, huge and negative numbers, and a missing picture.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/picture_writer.h"

namespace {

// Pairs seven sets of numbers with two encodings of one 8 by 6 picture, giving fourteen seeds.
// Each seed is six 32-bit numbers from PutI32, a flags byte and then the whole picture file, so
// the picture starts at offset 25. The numbers are independent of the picture's real size, which
// is how the oversized and negative cases arise.
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    // Shifting the unsigned form keeps the bit pattern of negatives: -3 becomes 0xFFFFFFFD and is
    // written as FD FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    std::vector<std::uint32_t> pixels;
    // The three low bytes grow by 1, 3 and 5 per pixel; at i = 47 they reach 47, 141 and 235, so
    // none carries into the next.
    for (std::uint32_t i = 0; i < 8 * 6; ++i)
        pixels.push_back(0x80000000u | (i * 0x050301u));
    const std::vector<std::uint8_t> plain = writers::BuildPicture8888(8, 6, pixels);
    const std::vector<std::uint8_t> packed =
        writers::BuildPicture(8, 6, writers::kPictureFormatPnt3, writers::EncodePnt3(pixels));
    struct Numbers {
        const char* name;
        std::int32_t v[6];
        std::uint8_t flags;
    };
    const Numbers cases[] = {
        {"fits", {8, 6, 8, 6, 10, 10}, 0},
        {"larger_than_file", {4000, 4000, 64, 64, 0, 0}, 0},
        {"past_right_and_bottom", {8, 6, 8, 6, 252, 62}, 0},
        {"negative_place", {8, 6, 8, 6, -3, -2}, 0},
        {"huge", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0}, 0},
        {"negative_sizes", {-8, -6, -8, -6, 0, 0}, 0},
        {"missing", {8, 6, 300, 80, -5, -5}, 1},
    };
    for (const Numbers& c : cases) {
        for (const auto* file : {&plain, &packed}) {
            std::vector<std::uint8_t> seed;
            for (std::int32_t v : c.v)
                PutI32(seed, v);
            seed.push_back(c.flags);
            seed.insert(seed.end(), file->begin(), file->end());
            folder.Save(std::string(c.name) + (file == &plain ? "_plain" : "_packed"), seed);
        }
    }
    return folder.ExitCode();
}
