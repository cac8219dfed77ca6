/*
 * Fills a text pack with the unit panel's wording, mostly under keys made of a prefix and a
 * number, and hands out the statistics labels by number. Both routes read one table, so a label
 * asked for by number matches the packed one.
 */
#include "writers/sample_unit_panel_texts.h"

#include <string>

namespace textwriter {

namespace {

// The position is the number in the key: " paces" at 13 becomes "infounit_13".
const char* const kUnitLabels[18] = {
    "Health:",       "Mana:",       "Speed:",         "Attack:",  "Defence:",  "Casts spells",
    "Sight:",        "Label seven", "Label eight",    "Damage:",  "Armour:",   "Strong against:",
    "Weak against:", " paces",      "Label fourteen", "Actions:", "Compared:", "Label seventeen",
};

} // namespace

// A number outside 0 to 17 gives an empty string, not null.
const char* SampleUnitInfoLabel(int n) {
    return n >= 0 && n < 18 ? kUnitLabels[n] : "";
}

void AddUnitPanelTexts(TextPackWriter& texts) {
    for (int n = 0; n < 18; ++n)
        texts.AddString("infounit_" + std::to_string(n), kUnitLabels[n]);
    texts.AddString("hl_skull", "Head");
    texts.AddString("hl_torso", "Body");
    texts.AddString("hl_leg", "Leg");
    texts.AddString("hl_arm", "Arm");
    // Both ends count, so this adds 26 pairs.
    for (int d = 0; d <= 25; ++d) {
        texts.AddString("consider_more" + std::to_string(d), "stronger by " + std::to_string(d));
        texts.AddString("consider_less" + std::to_string(d), "weaker by " + std::to_string(d));
    }
    const char* gaits[3] = {"sneaking", "walking", "running"};
    for (int g = 0; g < 3; ++g)
        texts.AddString("move_" + std::to_string(g), gaits[g]);
    const char* tips[5] = {"Show or hide the unit panel", "Figure", "Hit locations", "Statistics",
                           "Active spells"};
    for (int t = 0; t < 5; ++t)
        texts.AddString("tip " + std::to_string(10100 + t), tips[t]);
}

} // namespace textwriter
