/*
 * Answers lookups by table position with pointers into the records of the items and spells
 * databases. The item getters go through the range-checked At, so a negative or too large index
 * gives nullptr for a text and -1 for a number. No text is copied: a returned pointer lives only
 * as long as its record, and refilling or clearing the table ends it.
 */
#include "gamedata/item_text_tables.h"

#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"

namespace {

// Passes a missing record on as nullptr, which keeps it distinct from a record whose name is
// empty.
template <class Record> const char* NameOf(const Record* r) {
    return r ? r->name.c_str() : nullptr;
}

} // namespace

const char* CGameDataTextTables::GetWeaponName(int index) const {
    return NameOf(items_.Weapons().At(index));
}

const char* CGameDataTextTables::GetArmourName(int index) const {
    return NameOf(items_.Armors().At(index));
}

int CGameDataTextTables::GetArmourSlot(int index) const {
    const ArmorPrototype* a = items_.Armors().At(index);
    return a ? a->klass : -1;
}

const char* CGameDataTextTables::GetQuickItemName(int index) const {
    return NameOf(items_.QuickItems().At(index));
}

const char* CGameDataTextTables::GetQuickItemMaterialText(int index) const {
    const QuickItemPrototype* q = items_.QuickItems().At(index);
    return q ? q->materialType.c_str() : nullptr;
}

int CGameDataTextTables::GetQuickItemSubtype(int index) const {
    const QuickItemPrototype* q = items_.QuickItems().At(index);
    return q ? q->subtype : -1;
}

const char* CGameDataTextTables::GetLootName(int index) const {
    return NameOf(items_.Loot().At(index));
}

const char* CGameDataTextTables::GetQuestItemName(int index) const {
    return NameOf(items_.QuestItems().At(index));
}

const char* CGameDataTextTables::GetMaterialName(int index) const {
    return NameOf(items_.Materials().At(index));
}

const char* CGameDataTextTables::GetModifierName(int index) const {
    return NameOf(spells_.GetSpellRuneByIndex(index));
}

const char* CGameDataTextTables::GetSpellName(int index) const {
    const SpellPrototype* p = spells_.GetSpellPrototypeByIndex(index);
    return p ? p->identifier.c_str() : nullptr;
}

// Built on the first call and then shared. It holds references to the databases, so items loaded
// later show through the same object.
const IItemTextTables& GetGameDataTextTables() {
    static const CGameDataTextTables tables(GetItemsDatabase(), GetSpellsDatabase());
    return tables;
}
