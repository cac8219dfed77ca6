/*
 * Paints the HUD picture as flat shapes on a transparent canvas and packs it as a single-level
 * 32-bit texture. HudPicturePixels works with rows from the top, and AddHudPicture turns them over
 * for storage.
 */
#include "writers/sample_hud_picture.h"

#include <algorithm>

#include "writers/mmp_writer.h"

namespace writers {

namespace {

// The right and lower edges are exclusive, and pixels outside the 256 x 256 picture are skipped.
void FillRect(std::vector<std::uint32_t>& p, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (x >= 0 && x < 256 && y >= 0 && y < 256)
                p[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)] = colour;
}

// Draws pixel by pixel through FillRect for its clipping: the discs around y = 254 run past the
// bottom edge.
void FillDisc(std::vector<std::uint32_t>& p, int cx, int cy, int r, std::uint32_t colour) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                FillRect(p, x, y, x + 1, y + 1, colour);
}

} // namespace

std::vector<std::uint32_t> HudPicturePixels() {
    std::vector<std::uint32_t> p(256u * 256u, 0x00000000u);
    // Order matters, as later shapes cover earlier ones: the dial back has to come before the
    // smaller clock face and quest disc on the same centre.
    FillDisc(p, 174, 81, 80, kHudDialBack);
    FillDisc(p, 174, 81, 65, kHudClockFace);
    FillDisc(p, 174, 81, 32, kHudQuestDisc);
    FillRect(p, 93, 2, 116, 20, kHudPointer);
    FillDisc(p, 2, 254, 80, kHudSectors);
    FillDisc(p, 125, 254, 32, kHudInitiativeUnknown);
    FillDisc(p, 88, 254, 32, kHudInitiativeOff);
    FillDisc(p, 2, 254, 32, kHudInitiativeOn);
    FillRect(p, 2, 128, 32, 148, kHudMessageTab);
    FillRect(p, 2, 150, 32, 170, kHudPartyTab);
    FillRect(p, 4, 55, 90, 60, kHudFrameStrip);
    return p;
}

void AddHudPicture(reswriter::ResPackWriter& textures) {
    MmpFile f;
    f.width = f.height = 256;
    f.format = kMmpFormat8888;
    // Interface pictures are stored bottom row first.
    const std::vector<std::uint32_t> top = HudPicturePixels();
    std::vector<std::uint32_t> stored(top.size());
    // Stored row 0 takes picture row 255, and stored row 255 takes row 0.
    for (std::size_t row = 0; row < 256; ++row)
        std::copy_n(top.begin() + static_cast<std::ptrdiff_t>((255 - row) * 256), 256,
                    stored.begin() + static_cast<std::ptrdiff_t>(row * 256));
    f.levels = MipChain(stored, 256, 256, kMmpFormat8888, 1);
    textures.Add("battle00.mmp", BuildMmp(f));
}

} // namespace writers
