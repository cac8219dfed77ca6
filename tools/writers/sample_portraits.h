// The portrait row's heads and faces in the sample packs: a head figure
// "infa" + model + body shape ("me", "th", "fa") + head number + "face" for
// the human model and head numbers 1 to 3, and the face pictures "facem01"
// to "facem03" with their variants "a", "b" and "c", each a flat colour of
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace writers {

inline constexpr int kPortraitFaceCount = 3;
inline constexpr int kPortraitHeadCount = 3;

// The colour of face `number` (1..3) in variant "" (plain), "a", "b" or "c".
std::uint32_t PortraitFaceColour(int number, const std::string& variant);
// "face" + gender letter + two-digit number + variant.
std::string PortraitFaceName(const std::string& gender, int number, const std::string& variant);
// "infa" + model + shape + head number + "face".
std::string PortraitHeadName(const std::string& model, const std::string& shape, int head);
// The half width of the head of a body shape: thin heads are narrower, fat
// ones wider (all 0.75 high).
float PortraitHeadHalfWidth(const std::string& shape);

// A flat head facing the camera once turned half round about x, whose
// texture covers one 128 x 128 cell of a 256 x 256 canvas (u 0..0.5,
// v 0.5..1, the top of the picture at the top of the head); both sides drawn.
std::vector<std::uint8_t> WritePortraitHeadFigure(float halfWidth, float halfHeight);

void AddPortraitFaces(reswriter::ResPackWriter& textures);
void AddPortraitHeads(reswriter::ResPackWriter& figures);

} // namespace writers
