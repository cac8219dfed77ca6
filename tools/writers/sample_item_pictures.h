// The pictures of the party screens' item pictures in the sample texture
// pack: the slot squares ("campslots"), the 8 x 8 rune symbols
// ("modifiers2"), the frame picture ("campframe"), a hero's face
// ("facem00") and item pictures of the three sizes items use (256 x 256,
// 128 x 128 and 64 x 32).
#pragma once

#include <cstdint>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace writers {

// The colour of the slot square (picture rows and columns 150..234 of
// "campslots", rows counted from the top; the square drawn is 157..227).
inline constexpr std::uint32_t kSlotSquareColour = 0xFF3060A0u;
// Rune symbol v (0..63) fills its 32 x 32 cell with this colour.
std::uint32_t RuneSymbolColour(int v);
// Pixel (x, y) of the item picture of a size, rows from the top.
std::uint32_t ItemPicturePixel(int width, int height, int x, int y);

// A ".mmp" picture of 32-bit pixels, rows from the top.
std::vector<std::uint8_t> ItemPictureFile(int width, int height);

void AddItemPictures(reswriter::ResPackWriter& textures);

} // namespace writers
