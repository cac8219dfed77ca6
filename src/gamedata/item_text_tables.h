// The tables item texts read by index, answered from the items and spells
// databases (modifiers are runes).
#pragma once

#include "foundation/text_manager.h"

class ItemsDatabase;
class SpellsDatabase;

class CGameDataTextTables : public IItemTextTables {
public:
    CGameDataTextTables(const ItemsDatabase& items, const SpellsDatabase& spells)
        : items_(items), spells_(spells) {}

    const char* GetWeaponName(int index) const override;
    const char* GetArmourName(int index) const override;
    int GetArmourSlot(int index) const override;
    const char* GetQuickItemName(int index) const override;
    const char* GetQuickItemMaterialText(int index) const override;
    int GetQuickItemSubtype(int index) const override;
    const char* GetLootName(int index) const override;
    const char* GetQuestItemName(int index) const override;
    const char* GetMaterialName(int index) const override;
    // A rune's name.
    const char* GetModifierName(int index) const override;
    // A spell prototype's identifier, the word its texts are filed under.
    const char* GetSpellName(int index) const override;

private:
    const ItemsDatabase& items_;
    const SpellsDatabase& spells_;
};

// The tables over the process-wide databases.
const IItemTextTables& GetGameDataTextTables();
