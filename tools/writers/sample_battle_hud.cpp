/*
 * Paints the HUD picture by computing each pixel from the lists of discs and rectangles, then adds
 * it to a texture pack. Later shapes cover earlier ones, so the order of both lists is part of the
 * picture.
 */
#include "writers/sample_battle_hud.h"

#include "writers/picture_writer.h"
#include "writers/res_writer.h"

namespace writers {

std::vector<HudPictureDisc> HudPictureDiscs() {
    return {kHudDialBack,          kHudClockFace,     kHudQuestDisc,   kHudSectors,
            kHudInitiativeUnknown, kHudInitiativeOff, kHudInitiativeOn};
}

std::vector<HudPicturePart> HudPictureParts() {
    return {kHudHitPointStrip, kHudManaStrip,  kHudPortraitFrame, kHudCameraMarker,
            kHudPointer,       kHudMessageTab, kHudPartyTab,      kHudFrameStrip};
}

std::uint32_t HudPicturePixel(int x, int y) {
    std::uint32_t colour = kHudGroundColour;
    // The last match wins: (174, 81) lies in the dial, the face and the quest disc, and takes the
    // quest disc's colour.
    for (const HudPictureDisc& disc : HudPictureDiscs())
        if ((x - disc.cx) * (x - disc.cx) + (y - disc.cy) * (y - disc.cy) <= disc.radius * disc.radius)
            colour = disc.colour;
    for (const HudPicturePart& part : HudPictureParts())
        if (x >= part.x1 && x < part.x2 && y >= part.y1 && y < part.y2)
            colour = part.colour;
    return colour;
}

void AddBattleHudPicture(reswriter::ResPackWriter& textures) {
    // Interface pictures are stored bottom row first.
    constexpr int kSize = 256;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(kSize * kSize);
    // HudPicturePixel counts rows from the top, so the first stored row asks for y = 255 and the
    // last for y = 0.
    for (int row = 0; row < kSize; ++row)
        for (int x = 0; x < kSize; ++x)
            pixels.push_back(HudPicturePixel(x, kSize - 1 - row));
    textures.Add("battle00.mmp", BuildPicture8888(kSize, kSize, pixels));
}

} // namespace writers
