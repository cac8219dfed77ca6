// Under a client half a unit's weapons, quick items and spell items are the
// ones its player's hero record lists; the server reads its own slots. The
// queries that read them (backstabs, spells, quick items, the rules' views)
// follow.
#include <gtest/gtest.h>

#include "gamedata/spell.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_fixtures.h"

namespace {

using namespace unittest;

class UnitHeroItems : public ::testing::Test {
protected:
    void SetUp() override {
        unit_ = MakeUnit(manager_);
        client_.AddRef();
        server_.AddRef();
        // The slots hold one set of items, the hero record another.
        unit_->SetUnitHalf(&server_);
        unit_->AddWeapon(&slotSword_);
        unit_->AddQuickItem(&slotScroll_);
        unit_->AddSpellItem(&slotSpell_);
        player_.hero[0] = {&heroBow_, &heroAxe_};
        player_.hero[1] = {&heroWand_};
        player_.hero[2] = {&heroSpellA_, &heroSpellB_};
    }
    void TearDown() override {
        unit_->SetPlayer(nullptr);
        unit_->Release();
        unit_->Done();
        for (FakeItem* item : {&slotSword_, &slotScroll_, &slotSpell_, &heroBow_, &heroAxe_, &heroWand_,
                               &heroSpellA_, &heroSpellB_})
            EXPECT_EQ(item->refs, 0) << item->GetId();
    }
    void UseClientHalf() { unit_->SetUnitHalf(&client_); }

    UnitManager manager_;
    RecordingHalf client_{CUnitClientSpecific::kClassCode};
    RecordingHalf server_{CUnitServer::kClassCode};
    FakePlayer player_{1, 11};
    CUnit* unit_ = nullptr;
    FakeItem slotSword_{201, 0x00010000u};
    FakeItem slotScroll_{202, 0x00020000u};
    FakeItem slotSpell_{203, 0x00030000u};
    FakeItem heroBow_{301, 0x00040000u};
    FakeItem heroAxe_{302, 0x00050000u};
    FakeItem heroWand_{303, 0x00060000u};
    FakeItem heroSpellA_{304, 0x00070000u};
    FakeItem heroSpellB_{305, 0x00080000u};
};

TEST_F(UnitHeroItems, AClientReadsTheHeroRecordOfItsUnitAndTheServerItsSlots) {
    struct Case {
        const char* what;
        bool client;
        bool player;
        bool ownRecord;
        IUnitItem* weapons[4];
        IUnitItem* quick[4];
        IUnitItem* spells[8];
    } cases[] = {
        {"server", false, true, true, {&slotSword_}, {&slotScroll_}, {&slotSpell_}},
        {"server without a player", false, false, true, {&slotSword_}, {&slotScroll_}, {&slotSpell_}},
        {"client", true, true, true, {&heroBow_, &heroAxe_}, {&heroWand_}, {&heroSpellA_, &heroSpellB_}},
        {"client without a player", true, false, true, {}, {}, {}},
        {"client of a player with no record of the unit", true, true, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        unit_->SetUnitHalf(c.client ? &client_ : &server_);
        unit_->SetPlayer(c.player ? &player_ : nullptr);
        player_.heroUnit = c.ownRecord ? unit_->GetKey() : unit_->GetKey() + 1;
        player_.heroQueries.clear();
        for (int i = -1; i <= 8; ++i) {
            auto at = [](IUnitItem* const* list, int n, int k) { return k >= 0 && k < n ? list[k] : nullptr; };
            EXPECT_EQ(unit_->GetWeapon(i), at(c.weapons, 4, i)) << c.what << " weapon " << i;
            EXPECT_EQ(unit_->GetQuickItem(i), at(c.quick, 4, i)) << c.what << " quick " << i;
            EXPECT_EQ(unit_->GetSpellItem(i), at(c.spells, 8, i)) << c.what << " spell " << i;
        }
        // The record is found by the unit's id; the server never asks it.
        if (c.client && c.player) {
            ASSERT_FALSE(player_.heroQueries.empty()) << c.what;
            for (std::int32_t id : player_.heroQueries)
                EXPECT_EQ(id, unit_->GetKey()) << c.what;
        } else {
            EXPECT_TRUE(player_.heroQueries.empty()) << c.what;
        }
    }
    // What the slots hold is untouched by the reading.
    unit_->SetUnitHalf(&server_);
    EXPECT_EQ(unit_->GetSlot(0), &slotSword_);
    EXPECT_EQ(slotSword_.refs, 1);
    EXPECT_EQ(heroBow_.refs, 0) << "a client takes no reference by reading";
}

TEST_F(UnitHeroItems, QueriesOnAClientFollowTheHeroRecord) {
    CSpell spell;
    heroSpellB_.spell = &spell;
    heroSpellB_.spellCost = 0.0f;
    heroWand_.quickKind = 5;
    heroWand_.spellCost = 4.0f;
    heroWand_.charge = 1.0f;
    heroBow_.weaponClass = 5;
    heroBow_.bonus = {2, 7};
    slotSword_.weaponClass = 1;
    slotSword_.bonus = {9, 1};
    slotScroll_.quickKind = 8;
    player_.heroUnit = unit_->GetKey();
    unit_->SetPlayer(&player_);
    unit_->SetCurrentWeapon(0);

    CUnit* target = MakeUnit(manager_);
    // Unturned, the target has its back to the +y side.
    unit_->SetLocalPosition(Vector3{0, 5, 0});
    target->SetLocalPosition(Vector3{0, 0, 0});

    struct Expect {
        bool behind;
        int castB;
        int quick0;
        int melee, ranged;
        CSpell* spellB;
    };
    const Expect server{true, kUnitNothingToUse, kUnitCanUse, 9, 1, nullptr};
    const Expect client{false, kUnitCanUse, kUnitLacksMana, 2, 7, &spell};
    for (bool onClient : {false, true}) {
        unit_->SetUnitHalf(onClient ? &client_ : &server_);
        const Expect& e = onClient ? client : server;
        const char* what = onClient ? "client" : "server";
        // The sword in the slot stabs; the bow of the record shoots.
        EXPECT_EQ(unit_->IsBehind(*target), e.behind) << what;
        EXPECT_EQ(unit_->CanCastSpell(1), e.castB) << what;
        // The slot's scroll can be read; the record's wand is short of charge.
        EXPECT_EQ(unit_->CanUseQuickItem(0), e.quick0) << what;
        int melee = -1, ranged = -1;
        EXPECT_TRUE(static_cast<IRulesUnit*>(unit_)->GetWieldedModifiers(melee, ranged)) << what;
        EXPECT_EQ(melee, e.melee) << what;
        EXPECT_EQ(ranged, e.ranged) << what;
        EXPECT_EQ(unit_->GetSpellOfSpellItem(1), e.spellB) << what;
        EXPECT_EQ(unit_->GetSpellOfSpellItem(-1), nullptr) << what;
        EXPECT_EQ(unit_->GetSpellOfSpellItem(8), nullptr) << what;
    }
    // Without a player a client has nothing to use.
    unit_->SetUnitHalf(&client_);
    unit_->SetPlayer(nullptr);
    EXPECT_EQ(unit_->CanCastSpell(1), kUnitNothingToUse);
    EXPECT_EQ(unit_->CanUseQuickItem(0), kUnitNothingToUse);
    EXPECT_EQ(unit_->GetSpellOfSpellItem(1), nullptr);
    target->Release();
    target->Done();
}

} // namespace
