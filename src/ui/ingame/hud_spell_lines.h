// The tooltip lines the quick-item and spell panels write for a carried
// spell. Numbers are written in the C locale whatever the user's locale is.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/ingame/hud_equipment.h"

class CInterface3D;

// Label texts by key, read once when a panel is made; a missing text shows its key.
class CHudLabels {
public:
    void Read(CInterface3D* owner, const std::vector<std::string>& keys);
    const std::string& operator()(const std::string& key) const;

private:
    std::map<std::string, std::string> texts_;
};

// The text of `key`, or the key itself when the table has none.
std::string HudText(CInterface3D* owner, const std::string& key);
// The integer part, as "%d" writes it.
std::string HudInt(double value);
// One decimal, as "%.1f" writes it.
std::string HudOneDecimal(double value);

// The six lines of a spell's numbers (power, carried, range, area, duration,
// targets), pairs of them sharing a line. `labels` holds "infoitem_8" to
// "infoitem_13" and "infoitem_21", "infoitem_22", "infoitem_26" to "infoitem_28".
// `only` limits them to lines 1 and 5, each on a line of its own (items used
// up per use).
std::string HudSpellLines(const HudSpell& spell, const CHudLabels& labels, bool powerAndDurationOnly = false);
