#include "ui/ingame/items/party_screen.h"

#include <algorithm>

#include "gamedata/item.h"
#include "players/party.h"
#include "ui/interface3d.h"

namespace {

bool HoldsEntry(const CParty& party, const CItem* item) {
    const auto& items = party.GetItems();
    return std::find(items.begin(), items.end(), static_cast<const CBaseObject*>(item)) != items.end();
}

} // namespace

CItem* CPartyScreen::MoveItem(CItem* item, CParty& target, CParty& source, int limit, bool wholeStack,
                              bool mark) {
    // Adding before removing would copy an item the source does not hold, and
    // a stack moved into its own list would double or vanish.
    if (!item || &target == &source || !HoldsEntry(source, item))
        return nullptr;
    const bool all = wholeStack && interface_ && interface_->shiftDown;
    const auto& entries = target.GetItems();
    if (limit >= 1 && int(entries.size()) >= limit) {
        bool stacks = false;
        for (int i = 0; i < limit && !stacks; ++i) {
            const auto* entry = static_cast<const CItem*>(entries[std::size_t(i)]);
            stacks = entry && entry->IsEqual(*item);
        }
        if (!stacks)
            return nullptr;
        auto* added = static_cast<CItem*>(target.AddItem(item, all, wholeStack));
        if (added)
            source.RemoveItem(item, all);
        return added;
    }
    auto* added = static_cast<CItem*>(target.AddItem(item, all, wholeStack));
    if (!added)
        return nullptr;
    source.RemoveItem(item, all);
    if (mark)
        MarkMovedItem(*added);
    return added;
}

CItem* CPartyScreen::MoveAllItems(CParty& target, CParty& source) {
    if (&target == &source)
        return nullptr;
    CItem* last = nullptr;
    while (!source.GetItems().empty()) {
        CBaseObject* first = source.GetItems().front();
        auto* added = static_cast<CItem*>(target.AddItem(first, true, true));
        // An entry that cannot be copied stays where it is rather than being lost.
        if (!added)
            break;
        last = added;
        source.RemoveItem(first, true);
    }
    return last;
}
