// The texts the battle screen's unit panel shows: its statistics labels, the
// hit locations' names, the consider lines, the gaits and its buttons' tips.
#pragma once

#include "writers/text_pack_writer.h"

namespace textwriter {

// Adds every text to the pack, each worded apart from the others.
void AddUnitPanelTexts(TextPackWriter& texts);

// The wording of "infounit_%d" (0 to 17).
const char* SampleUnitInfoLabel(int n);

} // namespace textwriter
