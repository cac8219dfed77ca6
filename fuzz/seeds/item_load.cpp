// Seed items: one of each kind made from the sample databases and saved,
// behind the byte that picks the kind; and the writer's forms of each kind.
#include <vector>

#include "../item_fuzz_support.h"
#include "foundation/stream.h"
#include "seed_folder.h"
#include "writers/item_save_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    ItemFuzzOwner& owner = ItemFuzzOwner::Get();
    const char* texts[] = {"short sword.steel", "leather jacket.leather",   "wand.oak",
                           "material.iron [5]", "spell container [fa{ra}]", "old key"};
    for (int k = 0; k < 6; ++k) {
        CItem* item = owner.itemManager.CreateItem(texts[k]);
        if (!item)
            return 1;
        CMemoryStream out;
        out.WriteUInt8(std::uint8_t(k));
        item->Save(out);
        folder.Save("made" + std::to_string(k) + ".bin", out.GetBuffer(), std::size_t(out.GetSize()));
    }
    using namespace itemsavewriter;
    SavedItem s;
    s.id = 1;
    auto save = [&](const char* name, std::uint8_t kind, std::vector<std::uint8_t> bytes) {
        bytes.insert(bytes.begin(), kind);
        folder.Save(name, bytes.data(), bytes.size());
    };
    save("weapon.bin", 0, WeaponBytes(s, {}));
    save("armor.bin", 1, ArmorBytes(s, {}));
    s.id = 0;
    save("quick.bin", 2, OneWordItemBytes(s, 3));
    save("loot.bin", 3, LootBytes(s, {2, 4, 1}));
    return folder.ExitCode();
}
