#include "writers/sample_minimap_pictures.h"

#include <string>
#include <vector>

#include "writers/picture_writer.h"
#include "writers/res_writer.h"

namespace writers {

void AddMinimapPictures(reswriter::ResPackWriter& textures) {
    constexpr int kSide = 256;
    // Interface pictures are stored bottom row first, so the first stored
    // rows are the south half.
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(kSide) * kSide);
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x) {
            const bool south = row < kSide / 2, west = x < kSide / 2;
            pixels.push_back(south ? (west ? kMinimapSouthWest : kMinimapSouthEast)
                                   : (west ? kMinimapNorthWest : kMinimapNorthEast));
        }
    textures.Add(std::string(kSampleMinimapPicture) + ".mmp", BuildPicture8888(kSide, kSide, pixels));
}

} // namespace writers
