// Instruction sets as traders' saved records carry them: any bytes. A refused
// stream leaves the set as it was; an accepted one writes a form that reads
// back to the same set, and the generators run over it without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/stream.h"
#include "gamedata/instruction_set.h"
#include "item_fuzz_support.h"

namespace {

bool SameForm(const CInstructionSet& a, const CInstructionSet& b) {
    CMemoryStream x, y;
    a.Write(x);
    b.Write(y);
    return x.GetSize() == y.GetSize() &&
           std::memcmp(x.GetBuffer(), y.GetBuffer(), std::size_t(x.GetSize())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ItemFuzzOwner& owner = ItemFuzzOwner::Get();
    CMemoryStream in;
    if (size > 0)
        in.Write(data, int(size > 8192 ? 8192 : size));
    in.Seek(0);
    CInstructionSet set(&owner);
    set.AddWeapon(GetItemsDatabase().FindWeaponPrototype("short sword"));
    CInstructionSet kept(&owner);
    kept.AddWeapon(GetItemsDatabase().FindWeaponPrototype("short sword"));
    if (!set.Read(in)) {
        if (!SameForm(set, kept))
            std::abort();
        return 0;
    }
    CMemoryStream form;
    set.Write(form);
    form.Seek(0);
    CInstructionSet again(&owner);
    if (!again.Read(form) || !SameForm(set, again))
        std::abort();

    RuntimeSeedRand(size);
    const int registered = owner.itemManager.GetInstantCount();
    {
        ItemList items;
        set.RollMaterialStock();
        set.MakeArmorInstructions(0, 2, items);
        set.MakeWeaponInstructions(0, 2, items);
        set.MakeQuickItemInstructions(0, 2, items);
        set.MakeSpellPrototypes(0, 2, items);
        set.MakeRunes(0, 2, items);
        set.MakeMaterials(0, 3, items);
        set.MakeSpellContainers(0, 3, items);
        set.MakeArmorStock(0, 3, items);
        set.MakeWeaponStock(0, 3, items);
        set.MakeQuickItemStock(0, 3, items);
        for (const CObjectRef& ref : items)
            if (!ref.Get() || static_cast<const CItem*>(ref.Get())->count < 0)
                std::abort();
    }
    if (owner.itemManager.GetInstantCount() != registered)
        std::abort();
    return 0;
}
