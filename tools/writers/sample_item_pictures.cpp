/*
 * Generates the party screens' sample pictures from small colour functions, one call per pixel,
 * and adds them to a texture pack. Since the colours are computed from the position, the public
 * colour functions give the expected value of a pixel without reading a file.
 */
#include "writers/sample_item_pictures.h"

#include "writers/picture_writer.h"
#include "writers/res_writer.h"

namespace writers {

namespace {

// Interface pictures are stored bottom row first: the texture's v = 1 - y / 256
// of a picture row y counted from the top.
std::vector<std::uint8_t> Picture(int width, int height, std::uint32_t (*pixel)(int, int)) {
    std::vector<std::uint32_t> p;
    // Pixel functions count y from the top, so stored row 0 of a 256-row picture asks for y = 255.
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            p.push_back(pixel(x, height - 1 - row));
    return BuildPicture8888(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), p);
}

std::uint32_t SlotPixel(int x, int y) {
    const bool square = x >= 150 && x < 235 && y >= 150 && y < 235;
    return square ? kSlotSquareColour : 0xFF202020u;
}

std::uint32_t RunePixel(int x, int y) {
    // Cells are numbered along the rows, eight to a row: pixel (70, 40) lies in cell 1 * 8 + 2 =
    // 10.
    return RuneSymbolColour((y / 32) * 8 + x / 32);
}

std::uint32_t FramePixel(int x, int y) {
    // A checkerboard of 16-pixel squares.
    return ((x / 16 + y / 16) % 2) ? 0xFF604020u : 0xFF806040u;
}

std::uint32_t FacePixel(int x, int y) {
    // Green and blue rise over 64 pixels and then start again.
    return 0xFF000000u | 0xE0u << 16 | static_cast<std::uint32_t>(0x80 + (y & 0x3F)) << 8 |
           static_cast<std::uint32_t>(0x60 + (x & 0x3F));
}

} // namespace

std::uint32_t RuneSymbolColour(int v) {
    // Red rises and green falls by 4 per symbol: 10 gives red 40 and green 215. Above 63 the
    // values would leave their bytes.
    return 0xFF000000u | static_cast<std::uint32_t>(v * 4) << 16 |
           static_cast<std::uint32_t>(255 - v * 4) << 8 | 0x80u;
}

std::uint32_t ItemPicturePixel(int width, int height, int x, int y) {
    // Red grows with x and green with y, staying under 255 while x and y are inside the picture.
    // Blue comes from the size: 64 x 32 gives 96.
    return 0xFF000000u | static_cast<std::uint32_t>(x * 255 / width) << 16 |
           static_cast<std::uint32_t>(y * 255 / height) << 8 |
           static_cast<std::uint32_t>((width + height) & 0xFF);
}

std::vector<std::uint8_t> ItemPictureFile(int width, int height) {
    std::vector<std::uint32_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.push_back(ItemPicturePixel(width, height, x, y));
    return BuildPicture8888(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), p);
}

void AddItemPictures(reswriter::ResPackWriter& textures) {
    textures.Add("campslots.mmp", Picture(256, 256, SlotPixel));
    textures.Add("modifiers2.mmp", Picture(256, 256, RunePixel));
    textures.Add("campframe.mmp", Picture(256, 256, FramePixel));
    textures.Add("facem00.mmp", Picture(128, 128, FacePixel));
    textures.Add("itempic256.mmp", ItemPictureFile(256, 256));
    textures.Add("itempic128.mmp", ItemPictureFile(128, 128));
    textures.Add("itempic64x32.mmp", ItemPictureFile(64, 32));
}

} // namespace writers
