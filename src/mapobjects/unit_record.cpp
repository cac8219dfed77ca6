/*
 * Turns a placed unit's record into parameters and equipment. When the record's stats apply, the
 * prototype's items go first, then parameters and stats are replaced and all item lists are given;
 * otherwise the prototype's setup stays and only quick items and the backpack are added. Items
 * come from the factory by name, and a name it can't make is skipped.
 */
#include "mapobjects/unit_record.h"

#include "foundation/little_endian.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"

namespace {

std::int32_t IntAt(const CMobUnitRecord& r, int offset) {
    return static_cast<std::int32_t>(GetU32LE(r.stats.data() + offset));
}

float FloatAt(const CMobUnitRecord& r, int offset) {
    return GetF32LE(r.stats.data() + offset);
}

using AddItem = void (IMapUnit::*)(CBaseObject*);

void GiveItems(IMapUnit& unit, IMapItemFactory& items, const std::vector<std::string>& names, AddItem add,
               bool spells, const char* what) {
    for (const std::string& name : names) {
        CBaseObject* item = spells ? items.CreateSpellItem(name) : items.CreateItem(name);
        if (!item) {
            // Only a backpack item that can't be made is logged; the other lists skip it silently.
            if (add == &IMapUnit::AddToBackpack)
                MapObjectLog("Can't create %s \"%s\" for a placed unit; skipped.\n", what, name.c_str());
            continue;
        }
        (unit.*add)(item);
    }
}

} // namespace

bool UnitRecordHasStats(const CMobUnitRecord& record) {
    return record.customStats != 0 &&
           (FloatAt(record, 16) != 0.0f || IntAt(record, 4) != 0 || FloatAt(record, 20) != 0.0f);
}

void ApplyUnitRecord(const CMobUnitRecord& record, CMapObject& object, IMapItemFactory* items) {
    IMapUnit* unit = AsMapUnit(&object);
    if (!unit)
        return;
    if (!UnitRecordHasStats(record)) {
        if (items) {
            GiveItems(*unit, *items, record.quickItems, &IMapUnit::AddQuickItem, false, "quick item");
            GiveItems(*unit, *items, record.backpack, &IMapUnit::AddToBackpack, false, "backpack item");
        }
        return;
    }
    // The old items go even when there is no factory to make new ones.
    unit->RemoveAllItems();
    if (CMapObjectServer* half = object.GetServerHalf()) {
        // Works on a copy, so the half gets the changes together in SetParameters. Offsets differ
        // between the two blocks: the integer at record byte 4 becomes the float at parameter
        // offset 12.
        CMapObjectParameters block = half->GetParameters();
        block.Set(8, static_cast<float>(IntAt(record, 0)));
        block.Set(12, static_cast<float>(IntAt(record, 4)));
        block.Set(20, static_cast<float>(IntAt(record, 8)));
        block.Set(24, static_cast<float>(IntAt(record, 12)));
        float kinds[7];
        // Without a stats record the pairs stay as the prototype left them.
        if (unit->GetStatsDamageKinds(kinds)) {
            // One multiplier scales both sets: with 3 here, a kind of 0.5 gives 1.5 as bonus and
            // 1.5 as armour.
            const float multiplier = static_cast<float>(record.stats[112]);
            for (int j = 0; j < kDamageKinds; ++j) {
                block.SetBonus(j, multiplier * kinds[j]);
                block.SetArmour(j, multiplier * kinds[j]);
            }
        }
        half->SetParameters(block);
    }
    unit->ApplyRecordStats(record.stats.data());
    if (!items)
        return;
    GiveItems(*unit, *items, record.spells, &IMapUnit::AddSpellItem, true, "spell");
    GiveItems(*unit, *items, record.quickItems, &IMapUnit::AddQuickItem, false, "quick item");
    GiveItems(*unit, *items, record.backpack, &IMapUnit::AddToBackpack, false, "backpack item");
    GiveItems(*unit, *items, record.armour, &IMapUnit::EquipArmor, false, "armour");
    for (const std::string& name : record.weapons)
        if (CBaseObject* item = items->CreateItem(name))
            unit->AddWeapon(item);
}
