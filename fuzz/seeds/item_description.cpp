// Seed items for the descriptions: one of each kind made from the sample
// databases and saved, behind the byte that picks the kind, with Ctrl up and
// down, with a carried spell of runes, and with raw ids.
#include <vector>

#include "../item_fuzz_support.h"
#include "foundation/stream.h"
#include "gamedata/spell.h"
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    ItemFuzzOwner& owner = ItemFuzzOwner::Get();
    const char* texts[] = {"short sword.steel", "leather jacket.leather",   "wand.oak",
                           "material.iron [5]", "spell container [fa{ra}]", "old key"};
    CSpell* spell = owner.spellManager.CreateSpell("fb{ra;ea;da}");
    if (!spell)
        return 1;
    CMemoryStream spellBytes;
    spell->Save(spellBytes);
    int n = 0;
    for (int k = 0; k < 6; ++k) {
        CItem* item = owner.itemManager.CreateItem(texts[k]);
        if (!item)
            return 1;
        CMemoryStream saved;
        item->Save(saved);
        for (std::uint8_t extra : {0x00, 0x08, 0x18, 0x30}) {
            CMemoryStream out;
            out.WriteUInt8(std::uint8_t(k | extra));
            out.Write(saved.GetBuffer(), saved.GetSize());
            if (extra & 0x20)
                out.WriteInt32(std::int32_t(0x00030063));
            if (extra & 0x10) {
                out.Write(spellBytes.GetBuffer(), spellBytes.GetSize());
                out.WriteInt32(spell->GetIdentifier());
            }
            folder.Save("item" + std::to_string(n++) + ".bin", out.GetBuffer(), std::size_t(out.GetSize()));
        }
    }
    return folder.ExitCode();
}
