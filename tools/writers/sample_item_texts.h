// The texts the party screens show about items: the information panel's
// labels, the names and descriptions of the sample items, spells, runes,
// materials and perks, and the camp help.
#pragma once

#include "writers/text_pack_writer.h"

namespace textwriter {

// Adds every entry to the pack. Each text is worded apart from the others so
// that a test can tell which one was written.
void AddItemDescriptionTexts(TextPackWriter& texts);

// The wording of the labels "infoitem_%d" (0 to 44) and "infoskill_%d" (0 to 24).
const char* SampleItemInfoLabel(int n);
const char* SampleSkillInfoLabel(int n);

} // namespace textwriter
