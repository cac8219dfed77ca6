// A client unit's half takes arbitrary armour and weapon ids as the state
// blocks and equipment changes hand them over, and selects arbitrary weapon
// slots. Every id lands only in the place of its armour kind or in a free
// weapon place, ids outside the item tables give no look, and the values
// worked out from the looks stay in range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gamedata/items_database.h"
#include "unit_kinds.h"
#include "units/combat_rules.h"
#include "writers/items_db_writer.h"

namespace {

// Two materials, armours of kinds 0..6 and 9, and two weapons.
void LoadItems() {
    static bool loaded = false;
    if (loaded)
        return;
    using namespace itemswriter;
    ItemsFile file;
    for (const char* name : {"Metal", "Bone"}) {
        Material m;
        m.name = name;
        file.materials.push_back(MaterialRecord(m));
    }
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 9}) {
        Armor a;
        a.name = "armour" + std::to_string(kind);
        a.klass = kind;
        a.woundDisplay = kind == 1 ? 0 : 1;
        file.armors.push_back(ArmorRecord(a));
    }
    for (int klass : {0, 5}) {
        Weapon w;
        w.name = "weapon" + std::to_string(klass);
        w.klass = klass;
        file.weapons.push_back(WeaponRecord(w));
    }
    const std::vector<std::uint8_t> image = ItemsImage(file);
    if (!GetItemsDatabase().ReadImage(image.data(), image.size()))
        __builtin_trap();
    loaded = true;
}

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool InTables(std::uint32_t id, std::uint32_t prototypes) {
    return (id >> 16) < prototypes && (id & 0xFFFFu) < 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    LoadItems();
    fuzzunits::Units units;
    auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, 1));
    unit->AddRef();
    fuzzunits::KeptClientHalf half;
    half.AddRef();
    unit->SetUnitHalf(&half);

    // [u8 operation][u8 count][count × u32 id] ...
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const int count = data[at + 1];
        at += 2;
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < count && at + 4 <= size; ++i, at += 4)
            ids.push_back(U32(data + at));
        switch (op % 6) {
        case 0:
            half.SetArmorLook(ids.data(), static_cast<int>(ids.size()));
            break;
        case 1:
            half.SetWeaponLook(ids.data(), static_cast<int>(ids.size()));
            break;
        case 2:
            for (std::uint32_t id : ids)
                half.PutOnArmor(id);
            break;
        case 3:
            for (std::uint32_t id : ids)
                half.TakeOffArmor(static_cast<int>(id));
            break;
        case 4:
            half.SelectWeapon(ids.empty() ? count - 128 : static_cast<int>(ids[0]));
            break;
        default:
            for (std::uint32_t id : ids) {
                half.AddWeaponLook(id);
                half.RemoveWeaponLook(id ^ 1u);
            }
            break;
        }
        const ItemsDatabase& items = GetItemsDatabase();
        for (int kind = 0; kind < 7; ++kind) {
            const std::uint32_t id = half.GetArmorLooks()[kind];
            if (id == 0xFFFFFFFFu)
                continue;
            if (!InTables(id, 8) || items.Armors().At(int(id >> 16))->klass != kind)
                __builtin_trap();
        }
        for (int slot = 0; slot < 4; ++slot) {
            const std::uint32_t id = half.GetWeaponLooks()[slot];
            if (id != 0xFFFFFFFFu && !InTables(id, 2))
                __builtin_trap();
        }
        if (half.GetShownWeapon() < -1 || half.GetShownWeapon() > 3)
            __builtin_trap();
        int levels[6];
        half.GetWoundLevels(levels);
        for (int level : levels)
            if (level < 0 || level > 3)
                __builtin_trap();
        CombatParams params;
        half.GetCombatParams(params);
    }
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
    return 0;
}
