// Writes the software cursor's shape pictures: 32-bit ".mmp" files, one row
// of square frames each. The normal set ("cursor_") has 32-pixel cells, the
// small set ("sm_cursor_") 16-pixel ones; "wait" has three frames, every
// other shape one. A shape is a filled wedge from its hot corner over black
// (the cursor's transparent colour), coloured by shape and frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace writers {

inline constexpr int kCursorPictureCount = 25;

// The set's shape names in the cursor's index order, without a prefix.
const char* CursorShapeName(int index);
// Frames of shape `index`.
int CursorFrameCount(int index);
// The colour of the shape's frame (never black).
std::uint32_t CursorColour(int index, int frame);
// The picture's pixels (0xAARRGGBB, rows from the top): a wedge of the colour
// on every frame, x <= y below three quarters of the cell.
std::vector<std::uint32_t> CursorPixels(int index, int cell);
// A ".mmp" file of a width x height picture of 32-bit pixels.
std::vector<std::uint8_t> BuildCursorPicture(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                             std::uint32_t height);
// Every picture of the normal set or the small one into the folder
// ("cursor_default.mmp" .. or "sm_cursor_default.mmp" ..).
void WriteCursorPictures(const std::string& folder, bool small);
// The same as entries of a pack.
void AddCursorPictures(reswriter::ResPackWriter& pack, bool small);

} // namespace writers
