/*
 * Finds or creates the display record kept in an item's own handle, so later calls return the same
 * one.
 */
#include "ui/ingame/items/item_display_state.h"

#include "foundation/random.h"
#include "gamedata/item.h"

CItemDisplayState* FindItemDisplayState(CItem& item) {
    // An empty handle and one holding another type both give null.
    return dynamic_cast<CItemDisplayState*>(item.DisplayHandle().Get());
}

CItemDisplayState* EnsureItemDisplayState(CItem& item, CRandom& random) {
    if (CItemDisplayState* state = FindItemDisplayState(item))
        return state;
    auto* state = new CItemDisplayState();
    // 2 pi / 2^32 per step of the generator's word.
    state->glowPhase = static_cast<float>(IsaacNextRandom(random) * (6.283185307179586 / 4294967296.0));
    item.DisplayHandle().Assign(state);
    return state;
}
