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

// The dials and the log strip: the clock's dial, face and quest button
// (discs around (174, 81)), the pointer, the posture sectors and the
// initiative button's three images (discs around (2, 254), (88, 254) and
// (125, 254)), the log's tabs and its frame strip. None has more than 140
// of blue, nor the pointer's bright red, so the world's coloured motes
// stay told apart from the HUD in screenshots.
struct HudPictureDisc {
    int cx, cy, radius;
    std::uint32_t colour;
};
inline constexpr HudPictureDisc kHudDialBack{174, 81, 80, 0xFF202830u};
inline constexpr HudPictureDisc kHudClockFace{174, 81, 65, 0xFF306080u};
inline constexpr HudPictureDisc kHudQuestDisc{174, 81, 32, 0xFFD0B040u};
inline constexpr HudPictureDisc kHudSectors{2, 254, 80, 0xFF40A040u};
inline constexpr HudPictureDisc kHudInitiativeUnknown{125, 254, 32, 0xFF8C8C8Cu};
inline constexpr HudPictureDisc kHudInitiativeOff{88, 254, 32, 0xFF806060u};
inline constexpr HudPictureDisc kHudInitiativeOn{2, 254, 32, 0xFF20E080u};
inline constexpr HudPicturePart kHudPointer{93, 2, 116, 20, 0xFFF03020u};
inline constexpr HudPicturePart kHudMessageTab{2, 128, 32, 148, 0xFFE0E080u};
inline constexpr HudPicturePart kHudPartyTab{2, 150, 32, 170, 0xFFF0C080u};
inline constexpr HudPicturePart kHudFrameStrip{4, 55, 90, 60, 0xFF808080u};

// The discs painted into "battle00", in painting order, before the parts.
std::vector<HudPictureDisc> HudPictureDiscs();
// The parts painted into "battle00", in painting order.
std::vector<HudPicturePart> HudPictureParts();
// Pixel (x, y) of "battle00", rows from the top.
std::uint32_t HudPicturePixel(int x, int y);

void AddBattleHudPicture(reswriter::ResPackWriter& textures);

} // namespace writers
