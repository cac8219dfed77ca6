// Item creation texts come from map files, party files, peers, briefings and
// scripts: any text. Over the sample databases a text gives an item or none,
// never a fatal report; an item made saves and loads back equal, and nothing
// of a failed creation stays registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/object_ref.h"
#include "foundation/stream.h"
#include "item_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ItemFuzzOwner& owner = ItemFuzzOwner::Get();
    CItemManager& items = owner.itemManager;
    const int registered = items.GetInstantCount();
    const std::string text(reinterpret_cast<const char*>(data), size > 512 ? 512 : size);
    {
        CObjectRef hold(items.CreateItem(text));
        auto* item = static_cast<CItem*>(hold.Get());
        if (!item) {
            if (items.GetInstantCount() != registered)
                std::abort();
            return 0;
        }
        if (item->GetType() < kItemKindWeapon || item->GetType() > kItemKindQuest || !item->IsEqual(*item) ||
            item->count < 1)
            std::abort();
        CMemoryStream stream;
        item->Save(stream);
        stream.Seek(0);
        CObjectRef copyHold(items.RegisterInstant(item->GetType(), -1));
        auto* copy = static_cast<CItem*>(copyHold.Get());
        if (!copy || !copy->LoadChecked(stream) || !copy->IsEqual(*item))
            std::abort();
        // Names never fail, whatever the records hold.
        (void)item->GetPictureTexture();
        (void)item->GetPictureFigure();
        (void)item->GetSkinName();
        (void)item->GetValue();
    }
    if (items.GetInstantCount() != registered || owner.itemConstructor.IsOpen())
        std::abort();
    return 0;
}
