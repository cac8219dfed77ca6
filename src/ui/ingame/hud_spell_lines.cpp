/*
 * Turns the numbers of a carried spell into tooltip text. A panel first fills its CHudLabels
 * through Read, then HudSpellLines joins those labels with the numbers; without that Read the keys
 * themselves appear. Number conversion goes through the helpers the item descriptions use, so both
 * clamp and round alike.
 */
#include "ui/ingame/hud_spell_lines.h"

#include "ui/ingame/items/item_descriptions.h"
#include "ui/interface3d.h"

namespace {

constexpr double kPi = 3.1415927;
// Ticks to seconds: one fifteenth.
constexpr double kSecondsPerTick = 0.06666667;

} // namespace

std::string HudText(CInterface3D* owner, const std::string& key) {
    std::string text = owner != nullptr ? owner->GetText(key) : std::string();
    return text.empty() ? key : text;
}

void CHudLabels::Read(CInterface3D* owner, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        texts_[key] = HudText(owner, key);
}

const std::string& CHudLabels::operator()(const std::string& key) const {
    auto it = texts_.find(key);
    // The result may refer to the caller's own key, so a key passed as a temporary must not be
    // outlived by it.
    return it != texts_.end() ? it->second : key;
}

std::string HudInt(double value) {
    return std::to_string(TruncateToInt(value));
}

std::string HudOneDecimal(double value) {
    return FormatOneDecimal(value);
}

std::string HudSpellLines(const HudSpell& s, const CHudLabels& T, bool powerAndDurationOnly) {
    // Lines that share a row end in two blanks; an own line ends in "\n".
    const char* pairEnd = powerAndDurationOnly ? "\n" : "  ";
    std::string power = T("infoitem_8") + " " + (s.numericStrength ? HudInt(s.strength) : T("infoitem_28"));
    // 30 ticks give 30 / 15 = "2.0" and the unit text; 0 or 1 tick shows a word instead.
    std::string duration =
        T("infoitem_12") + " " +
        (s.durationTicks < 2 ? T("infoitem_21")
                             : HudOneDecimal(double(s.durationTicks) * kSecondsPerTick) + T("infoitem_27"));
    if (powerAndDurationOnly)
        return power + pairEnd + duration + pairEnd;
    std::string out = power + pairEnd;
    out += T("infoitem_9") + " " + (s.carried < 1.0f ? T("infoitem_21") : HudInt(s.carried)) + " \n";
    out += T("infoitem_10") + " " + HudInt(s.range) + T("infoitem_26") + "  ";
    // The area is that of a circle: radius 2 gives 4 * pi, shown as "12.6".
    out +=
        T("infoitem_11") + " " +
        (s.ActsOnOneTarget() ? T("infoitem_22")
                             : HudOneDecimal(double(s.radius) * double(s.radius) * kPi) + T("infoitem_26")) +
        " \n";
    out += duration + pairEnd;
    out += T("infoitem_13") + " " + std::to_string(s.targets) + " \n";
    return out;
}
