// The camp's modes and panel codes, and which items a mode lets a panel hand
// to the camp screen.
#pragma once

#include <optional>

class CItem;

enum class CampMode : int {
    Weapons = 0,
    Skills = 1,
    SpellTrade = 2,
    SpellConstruction = 3,
    ItemTrade = 4,
    ItemConstruction = 5,
    Repair = 6,
    Leave = 7,
};
constexpr int kCampModes = 8;

// The number a camp panel reports with every item or event.
enum class CampPanelCode : int {
    Equipment = 0,
    PartyInventory = 1,
    SpellAssortment = 2,
    ItemAssortment = 3,
    SpellTradeTable = 4,
    ItemTradeTable = 5,
    SpellConstructionTable = 6,
    ItemConstructionTable = 7,
    RepairTable = 8,
};

// The text key of a mode's name ("quit" for leaving, which is never shown);
// empty for a number that is no mode.
const char* CampModeNameKey(int mode);
// The tutorial topic of a mode; none for leaving and for a number that is no mode.
const char* CampModeTopic(int mode);

// Whether the mode takes the item clicked in the panel. `heroCanLearn` tells,
// in the skills mode, whether the current hero can learn a spell item's spell.
// The construction modes answer nothing: their tables judge the item. A number
// that is no mode refuses everything.
std::optional<bool> CampModeAcceptsItem(int mode, const CItem& item, int panelCode, bool heroCanLearn);

// The active weapon index after the weapon at `removed` is taken off a list of
// `countBefore` weapons. The indexes compare as unsigned numbers, so with no
// active weapon (-1) the last remaining weapon becomes active; -1 when none
// is left.
int ActiveWeaponAfterTakeOff(int active, int removed, int countBefore);

// The cells a strip scrolls for a wheel event: the delta's low 16 bits as a
// signed number, over 120.
float StripWheelCells(unsigned int delta);
