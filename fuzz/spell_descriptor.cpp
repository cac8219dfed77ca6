// Spell descriptors come from map records, traps, items, peers' party files
// and scripts: any text. Over the sample spells, a descriptor gives a spell or
// none, never a fatal report, and leaves no construction behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/base_manager.h"
#include "gamedata/spell_manager.h"
#include "writers/sample_game_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = [] {
        const auto image = gamedatawriter::SampleSpellsDatabase(false);
        return GetSpellsDatabase().ReadImage(image.data(), image.size());
    }();
    if (!loaded)
        std::abort();
    CSpellManager manager;
    manager.Init();
    const std::string descriptor(reinterpret_cast<const char*>(data), size);
    CSpell* spell = manager.CreateSpell(descriptor);
    if (spell && (spell->GetRuneCount() > CSpell::kRuneSlots || spell->GetPrototype() == nullptr))
        std::abort();
    if (manager.GetRefCount() != 0)
        std::abort();
    CInstantIterator it;
    for (CBaseObject* o = it.First(&manager); o; o = it.Next())
        if (o->GetType() == kSpellContainerKindCode)
            std::abort();
    manager.Done();
    return 0;
}
