// A world as far as items need one, over the sample items and spells
// databases: an item manager, a spell manager and both constructors.
#pragma once

#include <cstdlib>

#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "writers/sample_game_data.h"

class ItemFuzzOwner : public ISpellOwner {
public:
    ItemFuzzOwner() {
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        if (!GetSpellsDatabase().ReadImage(spells.data(), spells.size()) ||
            !GetItemsDatabase().ReadImage(items.data(), items.size()))
            std::abort();
        spellManager.Init();
        itemManager.Init();
        spellManager.SetSpellOwner(this);
        itemManager.SetItemOwner(this);
    }
    CSpellConstructor* GetSpellConstructor() override { return &spellConstructor; }
    CSpellManager* GetSpellManager() override { return &spellManager; }
    CItemConstructor* GetItemConstructor() override { return &itemConstructor; }
    CItemManager* GetItemManager() override { return &itemManager; }

    // Made once for the whole run.
    static ItemFuzzOwner& Get() {
        static ItemFuzzOwner* owner = new ItemFuzzOwner;
        return *owner;
    }

    CSpellManager spellManager;
    CItemManager itemManager;
    CItemConstructor itemConstructor;
    CSpellConstructor spellConstructor;
};
