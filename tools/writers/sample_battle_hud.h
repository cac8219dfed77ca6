// The battle screen's HUD picture "battle00" in the sample texture pack: a
// dark ground with the parts the HUD panels cut from it, each a flat colour
// so that drawings of them can be told apart.
#pragma once

#include <cstdint>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace writers {

// A rectangle of the picture (rows from the top; right and bottom outside)
// and its colour.
struct HudPicturePart {
    int x1, y1, x2, y2;
    std::uint32_t colour;
};

// The ground between the parts.
inline constexpr std::uint32_t kHudGroundColour = 0xFF202428u;
// The portrait row: the hit-point and mana bar strips, the selection frame's
// strip and the camera marker.
inline constexpr HudPicturePart kHudHitPointStrip{9, 9, 73, 22, 0xFF20C040u};
inline constexpr HudPicturePart kHudManaStrip{9, 35, 73, 48, 0xFF3050E0u};
inline constexpr HudPicturePart kHudPortraitFrame{27, 96, 90, 101, 0xFFF0C020u};
inline constexpr HudPicturePart kHudCameraMarker{34, 150, 54, 170, 0xFFE0E0F0u};

// The parts painted into "battle00", in painting order.
std::vector<HudPicturePart> HudPictureParts();
// Pixel (x, y) of "battle00", rows from the top.
std::uint32_t HudPicturePixel(int x, int y);

void AddBattleHudPicture(reswriter::ResPackWriter& textures);

} // namespace writers
