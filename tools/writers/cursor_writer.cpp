/*
 * Draws the cursor pictures in memory and stores them as files or pack entries. Both outputs run
 * the same path for each index: CursorPixels paints the frames side by side, BuildCursorPicture
 * wraps them as a one-level picture, and the name comes from kNames. The width passed along must
 * be frame count times cell, as that is how the pixels were laid out.
 */
#include "writers/cursor_writer.h"

#include <fstream>

#include "writers/mmp_writer.h"
#include "writers/res_writer.h"

namespace writers {
namespace {

// The position is the shape's index, and CursorFrameCount relies on "wait" staying at 3. The array
// size is fixed, so raising the count without adding a name would leave a null pointer here.
const char* const kNames[kCursorPictureCount] = {
    "default",   "attack",    "spell",       "wait",      "use",       "scroll_u",  "scroll_ur",
    "scroll_r",  "scroll_dr", "scroll_d",    "scroll_dl", "scroll_l",  "scroll_ul", "cancel",
    "talk",      "move",      "attack_hd",   "attack_bd", "attack_lh", "attack_rh", "attack_ll",
    "attack_rl", "camera",    "spellcancel", "steal",
};

} // namespace

const char* CursorShapeName(int index) {
    return index >= 0 && index < kCursorPictureCount ? kNames[index] : "";
}

int CursorFrameCount(int index) {
    return index == 3 ? 3 : 1;
}

// The index sets red and the frame green: shape 3 gives 0xFF58F080, then 0xFF58A080 and 0xFF585080
// for its later frames. Blue stays at 0x80, which keeps every colour apart from the black
// background.
std::uint32_t CursorColour(int index, int frame) {
    return 0xFF000000u | std::uint32_t(0x40 + 8 * index) << 16 | std::uint32_t(0xF0 - 0x50 * frame) << 8 |
           0x80u;
}

std::vector<std::uint32_t> CursorPixels(int index, int cell) {
    const int frames = CursorFrameCount(index);
    const int width = frames * cell;
    // Starts as opaque black, so whatever the wedge leaves out is background. For "wait" with
    // 32-pixel cells the picture is 96 x 32, frame 2 starts at x = 64, and the wedge fills rows 0
    // to 23.
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(cell), 0xFF000000u);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < cell * 3 / 4; ++y)
            for (int x = 0; x <= y; ++x)
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(f * cell + x)] =
                    CursorColour(index, f);
    return pixels;
}

std::vector<std::uint8_t> BuildCursorPicture(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                             std::uint32_t height) {
    MmpFile file;
    file.width = width;
    file.height = height;
    file.format = kMmpFormat8888;
    file.levels = {Pack32(pixels)};
    return BuildMmp(file);
}

void WriteCursorPictures(const std::string& folder, bool small) {
    const int cell = small ? 16 : 32;
    const std::string prefix = small ? "sm_cursor_" : "cursor_";
    for (int i = 0; i < kCursorPictureCount; ++i) {
        const std::vector<std::uint8_t> bytes = BuildCursorPicture(
            CursorPixels(i, cell), std::uint32_t(CursorFrameCount(i) * cell), std::uint32_t(cell));
        // The folder must exist already, as ofstream creates none; binary mode keeps bytes that
        // look like line ends unchanged.
        std::ofstream out(folder + "/" + prefix + kNames[i] + ".mmp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

void AddCursorPictures(reswriter::ResPackWriter& pack, bool small) {
    const int cell = small ? 16 : 32;
    const std::string prefix = small ? "sm_cursor_" : "cursor_";
    for (int i = 0; i < kCursorPictureCount; ++i)
        pack.Add(prefix + kNames[i] + ".mmp",
                 BuildCursorPicture(CursorPixels(i, cell), std::uint32_t(CursorFrameCount(i) * cell),
                                    std::uint32_t(cell)));
}

} // namespace writers
