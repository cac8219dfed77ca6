// The battle screen's HUD picture "battle00": one flat colour per region the
// HUD's dials and strips cut from it, so a screenshot tells which part of
// the picture a sprite shows.
#pragma once

#include <cstdint>
#include <vector>

#include "writers/res_writer.h"

namespace writers {

// Colours (0xAARRGGBB) of the regions.
inline constexpr std::uint32_t kHudDialBack = 0xFF202830u;      // clock dial, disc r 80 around (174, 81)
inline constexpr std::uint32_t kHudClockFace = 0xFF3060C0u;     // clock face, disc r 65 around (174, 81)
inline constexpr std::uint32_t kHudQuestDisc = 0xFFD0B040u;     // quest button, disc r 32 around (174, 81)
inline constexpr std::uint32_t kHudPointer = 0xFFF03020u;       // speed and posture pointer (93, 2)-(115, 19)
inline constexpr std::uint32_t kHudSectors = 0xFF40A040u;       // posture sectors, disc r 80 around (2, 254)
inline constexpr std::uint32_t kHudInitiativeOn = 0xFF20E0E0u;  // disc r 32 around (2, 254)
inline constexpr std::uint32_t kHudInitiativeOff = 0xFF806060u; // disc r 32 around (88, 254)
inline constexpr std::uint32_t kHudInitiativeUnknown = 0xFFA0A0A0u; // disc r 32 around (125, 254)
inline constexpr std::uint32_t kHudMessageTab = 0xFFE0E0F0u;        // (2, 128)-(32, 148)
inline constexpr std::uint32_t kHudPartyTab = 0xFFF0C0E0u;          // (2, 150)-(32, 170)
inline constexpr std::uint32_t kHudFrameStrip = 0xFF909090u;        // (4, 55)-(90, 60)

// 256 x 256 pixels, rows from the top; the rest transparent.
std::vector<std::uint32_t> HudPicturePixels();
// "battle00.mmp" for a texture pack.
void AddHudPicture(reswriter::ResPackWriter& textures);

} // namespace writers
