/*
 * Checks that a factory built on an item manager turns creation texts into items of the expected
 * kind, owned by that manager, and gives null for texts it cannot resolve. Spell items also need a
 * spell manager: the fixture supplies one, while the last test sets up a lone item manager without
 * it. Objects made from the fixture's manager are passed to ReleaseIfUnheld once checked.
 */
#include "units/map_item_factory.h"

#include <gtest/gtest.h>

#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"

namespace {

using namespace gamedatatest;

class MapItemFactoryTest : public ItemTest {};

TEST_F(MapItemFactoryTest, ItemsByCreationText) {
    CMapItemFactory factory(Items());
    struct Case {
        const char* text;
        int kind; // 0: none is made
    };
    const Case cases[] = {
        {"SWORD.Iron", kItemKindWeapon},
        {"helmet.bronze", kItemKindArmor},
        {"potion", kItemKindQuick},
        {"no such thing", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CBaseObject* object = factory.CreateItem(c.text);
        if (!c.kind) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), c.kind);
        EXPECT_EQ(object->GetOwner(), &Items());
        ReleaseIfUnheld(object);
    }
}

TEST_F(MapItemFactoryTest, SpellItemsInTheOwnersSpellManager) {
    CMapItemFactory factory(Items());
    CBaseObject* object = factory.CreateSpellItem("he{au}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetType(), kItemKindSpell);
    auto* item = static_cast<CItem*>(object);
    ASSERT_NE(item->GetSpell(), nullptr);
    EXPECT_EQ(item->GetSpell()->GetOwner(), &Spells());
    EXPECT_EQ(item->GetSpell()->GetPrototype(), GetSpellsDatabase().FindSpellPrototype("he"));
    ReleaseIfUnheld(object);

    EXPECT_EQ(factory.CreateSpellItem("zz"), nullptr);
}

TEST_F(MapItemFactoryTest, NoSpellItemWithoutASpellManager) {
    CItemManager lone;
    lone.Init();
    CMapItemFactory factory(lone);
    EXPECT_EQ(factory.CreateSpellItem("he{au}"), nullptr);
    // The lone manager can still make a plain item, so the null above comes from the spell side
    // and not from its set-up.
    EXPECT_NE(factory.CreateItem("potion"), nullptr);
    lone.Done();
}

} // namespace
