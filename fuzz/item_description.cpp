// Items from saves and peers described by the information panel: the first
// byte picks the kind, Ctrl, a carried spell and a raw id; then come the
// saved item, and for the spell its saved state and identifier. Every layout
// stays inside its frame and never reads outside a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/object_ref.h"
#include "foundation/stream.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "info_panel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InfoPanelFuzzWorld& world = InfoPanelFuzzWorld::Get();
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    const int kind = kItemKindWeapon + flags % 6;
    CObjectRef hold(world.items.itemManager.CreateItemByIndex(kind, 0, 0, -1));
    auto* item = static_cast<CItem*>(hold.Get());
    if (!item)
        std::abort();
    CMemoryStream in;
    const std::size_t n = size - 1 > 4096 ? 4096 : size - 1;
    if (n > 0)
        in.Write(data + 1, int(n));
    in.Seek(0);
    item->LoadChecked(in);
    if (flags & 0x20) {
        // An id as a peer could send it, whatever the tables hold.
        std::uint32_t id = 0;
        if (in.Read(&id, 4) == 4)
            item->itemId = id;
    }
    CObjectRef spellHold;
    if (flags & 0x10) {
        CSpell* spell = world.items.spellManager.CreateSpell("fa");
        if (spell) {
            spellHold.Assign(spell);
            spell->LoadChecked(in);
            std::int32_t identifier = 0;
            if (in.Read(&identifier, 4) == 4)
                spell->SetIdentifier(identifier);
            item->AttachSpell(spell);
        }
    }
    CheckingSink sink;
    CInfoLayoutWriter(sink, world.texts.get(), world.labels).WriteItem(*item, (flags & 0x08) != 0);
    if (sink.open)
        std::abort();
    item->AttachSpell(nullptr);
    return 0;
}
