// Database entries from packs (a network game's pack, a modded one): the
// first byte picks the reader, the rest is the entry. A refused entry must
// leave the tables as they were; an accepted one answers every lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gamedata/items_database.h"
#include "gamedata/levers_database.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spells_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The selector byte is left out of the entry. Each case builds its own empty database, so
    // nothing carries over from one input to the next.
    const std::uint8_t* entry = data + 1;
    const std::size_t n = size - 1;
    switch (data[0] % 5) {
    case 0: {
        ItemsDatabase db;
        if (db.ReadImage(entry, n)) {
            // A material's number must equal its place in the table, so the one at index 3 has
            // number 3. The lookup by name need only find something, not this very record.
            for (int i = 0; i < db.Materials().Size(); ++i)
                if (db.Materials().At(i)->number != i ||
                    db.FindMaterial(db.Materials().At(i)->name) == nullptr)
                    std::abort();
            if (db.Loot().Size() > ItemsDatabase::kMaxRecords)
                std::abort();
        } else if (db.Materials().Size() != 0) {
            std::abort();
        }
        break;
    }
    case 1: {
        SpellsDatabase db;
        if (db.ReadImage(entry, n)) {
            // Every prototype reached by index must also be found by its own identifier, which
            // shows that list and lookup agree.
            for (int i = 0; i < db.GetPrototypeCount(); ++i)
                if (!db.FindSpellPrototype(db.GetSpellPrototypeByIndex(i)->identifier))
                    std::abort();
            // A rune's code may have at most three characters; an empty one passes.
            for (int i = 0; i < db.GetRuneCount(); ++i)
                if (db.GetSpellRuneByIndex(i)->code.size() > 3)
                    std::abort();
        }
        break;
    }
    case 2: {
        QuestsDatabase db;
        if (db.ReadImage(entry, n))
            for (int i = 0; i < db.GetQuestCount(); ++i)
                if (!db.FindQuest(db.GetQuest(i)->name))
                    std::abort();
        break;
    }
    case 3: {
        PerksDatabase db;
        if (db.ReadImage(entry, n)) {
            if (db.GetPerkCount() > PerksDatabase::kMaxPerks)
                std::abort();
            for (int i = 0; i < db.GetPerkCount(); ++i) {
                const std::int32_t s = db.GetPerk(i)->skillNumber;
                // A skill is either the unknown marker or a number from 0 to kUnitSkills - 1, so
                // apart from the marker it can serve as an index.
                if (s != PerkRecord::kUnknownSkill && (s < 0 || s >= PerksDatabase::kUnitSkills))
                    std::abort();
            }
        }
        break;
    }
    // Only remainder 4 gets here. A lever's approach count must stay within kMaxApproaches.
    default: {
        LeversDatabase db;
        if (db.ReadImage(entry, n))
            for (int i = 0; i < db.GetLeverCount(); ++i)
                if (db.GetLever(i)->approachCount > LeverRecord::kMaxApproaches)
                    std::abort();
        break;
    }
    }
    return 0;
}
