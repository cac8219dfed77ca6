// Items as saves and party files carry them: the first byte picks the kind,
// the rest is the saved state. A refused stream leaves the item as it was; an
// accepted one saves back the bytes it read (the spell key aside: no spell of
// that key exists here, so none is attached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/object_ref.h"
#include "foundation/stream.h"
#include "item_fuzz_support.h"

namespace {

bool SameBytes(CMemoryStream& a, CMemoryStream& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), std::size_t(a.GetSize())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ItemFuzzOwner& owner = ItemFuzzOwner::Get();
    if (size < 1)
        return 0;
    const int kind = kItemKindWeapon + data[0] % 6;
    CObjectRef hold(owner.itemManager.CreateItemByIndex(kind, 0, 0, -1));
    auto* item = static_cast<CItem*>(hold.Get());
    if (!item)
        std::abort();
    CMemoryStream before;
    item->Save(before);

    const std::size_t n = size - 1 > 4096 ? 4096 : size - 1;
    CMemoryStream in;
    if (n > 0)
        in.Write(data + 1, int(n));
    in.Seek(0);
    const bool loaded = item->LoadChecked(in);
    CMemoryStream after;
    item->Save(after);
    if (!loaded) {
        if (!SameBytes(before, after))
            std::abort();
        return 0;
    }
    const int used = in.GetPosition();
    if (after.GetSize() != used || item->GetSpell() != nullptr || item->count < 0)
        std::abort();
    // Every word but the spell key (bytes 36..39) comes back as read.
    const std::uint8_t* saved = after.GetBuffer();
    if (std::memcmp(saved, data + 1, 36) != 0 ||
        std::memcmp(saved + 40, data + 1 + 40, std::size_t(used - 40)) != 0)
        std::abort();
    return 0;
}
