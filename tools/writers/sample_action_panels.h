// What the battle screen's weapon, quick-item, spell and skill-button panels
// load from the sample data: the skill buttons' pictures, their tooltip
// texts and the battle sounds their clicks play.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace textwriter {
class TextPackWriter;
}

namespace writers {

// Flat colours of the follow ("skill0011") and science ("skill0009")
// button pictures, so a shot can tell the two apart.
inline constexpr std::uint32_t kFollowButtonColour = 0xFF20C040u;
inline constexpr std::uint32_t kScienceButtonColour = 0xFFC02080u;

void AddSkillButtonPictures(reswriter::ResPackWriter& textures);
void AddActionPanelTexts(textwriter::TextPackWriter& texts);
// The battle sounds the panels play: short tones, one pitch each.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> ActionPanelSounds();

} // namespace writers
