/*
 * Exercises CUnit against fake items, players, halves and a fake world, then the real server and
 * client halves against real managers. The base fixture builds one unit with a recording half, and
 * its teardown checks that the references to the half and the items have been given back, so a
 * leak in a test's slot handling shows up there. Tests drive the unit through its setters and read
 * back three things: its own state, the dirty mask of its state blocks, and what the half or
 * player recorded. The save tests add a world that resolves item ids and players, and feed saves
 * through a memory stream. Objects on the stack take a reference of their own or are detached
 * before they go out of scope.
 */
#include "units/unit.h"
#include "units/unit_server.h"

#include <gtest/gtest.h>

#include "foundation/client_half_manager.h"
#include "gamedata/item.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "models/animation_database.h"
#include "units/unit_fixtures.h"
#include "units/unit_item_link.h"
#include "units/unit_halves.h"
#include "gamedata/items_database.h"
#include "gamedata/spell.h"
#include "writers/figure_writer.h"
#include "writers/items_db_writer.h"
#include "writers/unit_writer.h"
#include <cmath>
#include <functional>

namespace {

using namespace unittest;

// Gives a test a fresh unit wearing half_, plus a set of items that start with no references.
// Teardown runs after the test body and before the members are destroyed, so the unit is finished
// while its manager, half and items still exist.
class UnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit_ = MakeUnit(manager_);
        half_.AddRef(); // the fixture's own reference
        // The unit takes a second reference here, which makes the count 2. Without the fixture's
        // own reference, the unit's release would bring a stack member down to zero.
        unit_->SetUnitHalf(&half_);
    }
    void TearDown() override {
        // Units from MakeUnit are given up with Release and then Done throughout these tests. Both
        // must come before the checks below, because the unit drops its half and its remaining
        // items as it goes.
        unit_->Release();
        unit_->Done();
        // One reference left means the unit returned its own and the fixture's is untouched. A
        // count of 2 would be a leak, and 0 one release too many.
        EXPECT_EQ(half_.GetRefCount(), 1);
        // Items still in slots when the unit goes are released by it as well: the save round trip
        // leaves its units' slots filled and still has to pass here. A failure names the item by
        // its id.
        for (FakeItem* item : {&sword_, &axe_, &bow_, &helmet_, &mail_, &potion_, &wand_})
            EXPECT_EQ(item->refs, 0) << item->GetId();
    }

    UnitManager manager_;
    // A server half: the unit's own slots hold what it carries.
    RecordingHalf half_{CUnitServer::kClassCode};
    CUnit* unit_ = nullptr;
    // The arguments are the id, the type code and, for armour, the kind and condition. Saves refer
    // to an item by id, so a saved 101 comes back as sword_. The kind picks the armour slot:
    // helmet_ goes to slot 0 and mail_ to slot 1.
    FakeItem sword_{101, 0x00010002u};
    FakeItem axe_{102, 0x00020002u};
    FakeItem bow_{103, 0x00030001u};
    FakeItem helmet_{104, 0x00040001u, 0};
    FakeItem mail_{105, 0x00050001u, 1};
    FakeItem potion_{106, 0x00060000u};
    FakeItem wand_{107, 0x00070000u};
};

// An index of -1 stands for none, both for the template prototype and for the two weapon choices,
// whose slots run from 0 to 3. An all-ones target mask lets a new unit treat any side as a target
// once that side is in its enemy mask.
TEST_F(UnitTest, ConstructedFieldsHoldTheirDefaults) {
    CUnit fresh;
    EXPECT_STREQ(fresh.GetName(), "");
    EXPECT_EQ(fresh.GetTemplatePrototype(), -1);
    EXPECT_EQ(fresh.GetEnemySides(), 0u);
    EXPECT_EQ(fresh.GetTargetMask(), 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetAnimationA(), 0xFF);
    EXPECT_EQ(fresh.GetAnimationB(), 0xFF);
    EXPECT_EQ(fresh.GetPosture(), 2);
    EXPECT_EQ(fresh.GetRequestedPosture(), 2);
    EXPECT_EQ(fresh.GetCurrentWeapon(), -1);
    EXPECT_EQ(fresh.GetWantedWeapon(), -1);
    EXPECT_FALSE(fresh.IsDead());
    EXPECT_EQ(fresh.GetMotionPlan().moveSpeed, 0.1f);
    // The move speed is kept twice, once beside the plan and once inside it. Both copies must
    // start alike, as code may read either.
    EXPECT_EQ(fresh.GetMotionPlan().plan.GetMoveSpeed(), 0.1f);
    EXPECT_EQ(fresh.GetMotionPlan().plan.GetTurnSpeed(), 0.1f);
    EXPECT_EQ(fresh.GetMotionPlan().segment, -1);
    EXPECT_EQ(fresh.GetAiLayer(), 3);
    EXPECT_EQ(fresh.GetRadius(), 0.75f);
    EXPECT_EQ(fresh.GetReachRadius(), 0.5f);
    EXPECT_EQ(fresh.GetInitiativeMode(), 1);
    EXPECT_STREQ(fresh.GetClassName(), "CUnit");
    EXPECT_EQ(fresh.GetClassCode(), 80);
    EXPECT_TRUE(fresh.IsDynamic());
    // The dirty masks checked in later tests are bits over these 14 blocks. Bit 1 is marked by the
    // morph, bit 3 by effects, bit 7 by the animation mode and bit 11 by the enemy sides. Adding
    // or moving a block changes those expectations too.
    EXPECT_EQ(unit_->GetStateSet().GetBlockCount(), 14);
}

// Weapon, quick and spell slots follow the same rules, so one body runs over a table of them. The
// lambdas capture nothing, which lets them convert to the plain function pointers Add and Remove.
TEST_F(UnitTest, AddingAnItemAlreadyHeldAnswersItsOwnSlotAndChangesNothing) {
    using Add = int (*)(CUnit&, IUnitItem*);
    using Remove = void (*)(CUnit&, int);
    struct Case {
        const char* what;
        Add add;
        Remove remove;
        int slots;
    } cases[] = {{"weapon", [](CUnit& u, IUnitItem* i) { return u.AddWeapon(i); },
                  [](CUnit& u, int i) { u.RemoveWeapon(i); }, 4},
                 {"quick", [](CUnit& u, IUnitItem* i) { return u.AddQuickItem(i); },
                  [](CUnit& u, int i) { u.RemoveQuickItem(i); }, 4},
                 {"spell", [](CUnit& u, IUnitItem* i) { return u.AddSpellItem(i); },
                  [](CUnit& u, int i) { u.RemoveSpellItem(i); }, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnit& unit = *unit_;
        std::vector<std::unique_ptr<FakeItem>> items;
        for (int i = 0; i < c.slots; ++i)
            items.push_back(std::make_unique<FakeItem>(200 + i, 0x10000u * static_cast<std::uint32_t>(i)));
        for (int i = 0; i < c.slots; ++i)
            EXPECT_EQ(c.add(unit, items[static_cast<std::size_t>(i)].get()), i);
        // A refused item must gain no reference, since nobody would hold a slot from which to
        // release it.
        EXPECT_EQ(c.add(unit, &potion_), -1) << "all slots full";
        EXPECT_EQ(potion_.refs, 0);
        // Empty the first slot: the last item is still held in a later slot.
        c.remove(unit, 0);
        EXPECT_EQ(items[0]->refs, 0);
        FakeItem& last = *items.back();
        // Slot 0 is free at this point, yet the item sits in the last slot, so the answer is 3 for
        // weapons and quick items and 7 for spells. The unit has to look for the item in all slots
        // before it settles for a free one. This also shows that removing slot 0 does not shift
        // the others.
        EXPECT_EQ(c.add(unit, &last), c.slots - 1);
        EXPECT_EQ(last.refs, 1) << "a second reference would be dropped twice";
        // With slot 0 empty, a null item gets 0 here. The IMapUnit form of AddWeapon differs and
        // answers -1 for null, as the game item test further down checks.
        EXPECT_EQ(c.add(unit, nullptr), 0);
        // The items belong to this pass of the loop while the unit lives on until teardown, so the
        // slots must be emptied before the vector destroys them.
        unit_->RemoveAllItems();
        for (auto& item : items)
            EXPECT_EQ(item->refs, 0);
    }
}

// Valid indices are 0 to 3 for weapons and quick items, 0 to 7 for spells and 0 to 6 for armour.
// Reads outside those ranges answer null, and removals outside them leave the held items in place,
// which the checks after the loop confirm.
TEST_F(UnitTest, SlotAccessorsRefuseIndicesOutOfRange) {
    unit_->AddWeapon(&sword_);
    unit_->AddQuickItem(&potion_);
    unit_->AddSpellItem(&wand_);
    unit_->EquipArmor(&helmet_);
    for (int i : {-1, -100, 4, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(unit_->GetWeapon(i), nullptr);
        EXPECT_EQ(unit_->GetQuickItem(i), nullptr);
        unit_->RemoveWeapon(i);
        unit_->RemoveQuickItem(i);
        // Positive indices are moved up so that 4 becomes the first one past the end of each
        // array: 4 + 4 = 8 for the eight spell slots, and 4 + 3 = 7 for the seven armour slots
        // below. Negative ones are used as they are.
        unit_->RemoveSpellItem(i + (i > 0 ? 4 : 0));
        EXPECT_EQ(unit_->RemoveArmor(i + (i > 0 ? 3 : 0)), nullptr);
        EXPECT_EQ(unit_->GetArmor(i + (i > 0 ? 3 : 0)), nullptr);
        EXPECT_EQ(unit_->GetSpellItem(i + (i > 0 ? 4 : 0)), nullptr);
        // The backpack is empty in this test, so all of these indices lie outside it.
        unit_->RemoveFromBackpack(i);
    }
    EXPECT_EQ(unit_->GetWeapon(0), &sword_);
    EXPECT_EQ(unit_->GetQuickItem(0), &potion_);
    EXPECT_EQ(unit_->GetSpellItem(0), &wand_);
    EXPECT_EQ(unit_->GetArmor(0), &helmet_);
    // GetSlot numbers the slots in one run, with armour after the 4 weapon, 4 quick and 8 spell
    // slots. Armour 0 is therefore slot 16, armour 6 is slot 22, and 23 is the first index past
    // the end.
    EXPECT_EQ(unit_->GetSlot(16), &helmet_);
    EXPECT_EQ(unit_->GetSlot(23), nullptr);
    unit_->RemoveAllItems();
}

// Kinds 0 to 6 name the seven armour slots. Condition matters too: kind 3 is taken at 0.6 and
// refused at 0.4, so a worn-out piece cannot be put on even though its slot is free.
TEST_F(UnitTest, ArmourGoesToTheSlotOfItsKindAndBadKindsAreRefused) {
    struct Case {
        int kind;
        float condition;
        bool taken;
    } cases[] = {{0, 10, true},  {6, 1.0f, true}, {3, 0.6f, true},  {3, 0.4f, false},
                 {7, 10, false}, {-1, 10, false}, {100, 10, false}, {-7, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeItem armour(300, 0x00080000u, c.kind, c.condition);
        half_.putOn.clear();
        // EquipArmor answers the piece it displaced, not whether it succeeded. A piece put into an
        // empty slot and a refused piece both give null, so the reference count and the slot have
        // to tell them apart.
        EXPECT_EQ(unit_->EquipArmor(&armour), nullptr);
        if (c.taken) {
            EXPECT_EQ(unit_->GetArmor(c.kind), &armour);
            EXPECT_EQ(armour.refs, 1);
            EXPECT_EQ(half_.putOn, std::vector<std::uint32_t>{0x00080000u});
            // RemoveArmor passes the unit's reference on to the caller, who must release it. The
            // half is told the slot number when armour comes off, but the type code when it is put
            // on.
            IUnitItem* removed = unit_->RemoveArmor(c.kind);
            EXPECT_EQ(removed, &armour);
            EXPECT_EQ(half_.takenOff.back(), c.kind);
            removed->Release();
        } else {
            EXPECT_EQ(armour.refs, 0);
            EXPECT_TRUE(half_.putOn.empty());
        }
    }
    EXPECT_EQ(unit_->EquipArmor(static_cast<IUnitItem*>(nullptr)), nullptr);
    // A second helmet displaces the first, which comes back with its reference.
    FakeItem second(301, 0x00090000u, 0);
    unit_->EquipArmor(&helmet_);
    IUnitItem* displaced = unit_->EquipArmor(&second);
    EXPECT_EQ(displaced, &helmet_);
    // The displaced helmet still counts 1, and that reference now belongs to the caller. Dropping
    // the returned pointer without a Release would leak it and fail the teardown check.
    EXPECT_EQ(helmet_.refs, 1);
    displaced->Release();
    unit_->RemoveAllItems();
    EXPECT_EQ(second.refs, 0);
}

// A side is a bit position in 32-bit masks, hence the range 0 to 31. Values outside it read back
// as 0, so a shift by the side stays defined.
TEST_F(UnitTest, SidesAreZeroToThirtyOneAndHostilityUsesBothMasks) {
    UnitManager others;
    CUnit* other = MakeUnit(others);
    // 32 is the first value past the range. The last entry is the smallest int, written as a
    // subtraction because its magnitude does not fit an int literal.
    for (int side : {-1, 32, 33, 1000, -2147483647 - 1}) {
        unit_->SetSide(side);
        EXPECT_EQ(unit_->GetSide(), 0) << side;
    }
    other->SetSide(31);
    EXPECT_EQ(other->GetSide(), 31);
    // 0x80000000 is bit 31, the side just given to the other unit. Hostility needs that bit in the
    // enemy mask and in the target mask alike, so the mask 0x7FFFFFFF, with bit 31 clear, ends it
    // while the enemy mask stays as it was.
    unit_->SetEnemySides(0x80000000u);
    EXPECT_TRUE(unit_->IsEnemyOf(*other));
    unit_->SetTargetMask(0x7FFFFFFFu);
    EXPECT_FALSE(unit_->IsEnemyOf(*other));
    EXPECT_TRUE(unit_->GetFlags() & kUnitHostilityChanged);
    EXPECT_EQ(half_.calls.back(), "OnEnemiesChanged");
    // Adding bits already held marks nothing.
    unit_->GetStateSet().Reset();
    unit_->AddEnemySides(0x80000000u);
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 0);
    unit_->AddEnemySides(0x2u);
    EXPECT_EQ(unit_->GetEnemySides(), 0x80000002u);
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 1u << 11);
    other->Release();
    other->Done();
}

// A change of player updates both ends: the old player is told of the removal, the new one of the
// addition, and the half receives the new pointer. Setting the same player again must not repeat
// the addition, or the player would list the unit twice.
TEST_F(UnitTest, SettingThePlayerMovesTheUnitAndTheSamePlayerChangesNothing) {
    FakePlayer a(1, 11), b(2, 12);
    unit_->SetPlayer(&a);
    EXPECT_EQ(a.added, std::vector<CUnit*>{unit_});
    EXPECT_EQ(half_.players.back(), &a);
    unit_->GetStateSet().Reset();
    unit_->SetPlayer(&a);
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 0) << "the same player marks no block";
    EXPECT_EQ(a.added.size(), 1u);
    unit_->SetPlayer(&b);
    EXPECT_EQ(a.removed, std::vector<CUnit*>{unit_});
    EXPECT_EQ(b.added, std::vector<CUnit*>{unit_});
    // DetachAll takes the unit out of its player, hands the half a null player and then resets the
    // half. It also lets go of b, a local that ends before the unit does.
    unit_->DetachAll();
    EXPECT_EQ(b.removed, std::vector<CUnit*>{unit_});
    EXPECT_EQ(half_.players.back(), nullptr);
    EXPECT_EQ(half_.calls.back(), "Reset");
    EXPECT_FALSE(unit_->HasPlayer());
}

// The observer's user word must hold bit 16 for outer armour and bit 32 for body armour. Body
// armour seen with 16 alone stays hidden, while 48, which is 16 + 32, sees a unit wearing both.
// The rule applies to kind 50 here; kind 51 is visible even to a word of 0.
TEST_F(UnitTest, VisibilityNeedsTheBitsOfTheArmourWorn) {
    struct Case {
        int kind;
        bool outer, body;
        std::int32_t observer;
        bool visible;
    } cases[] = {{50, false, false, 0, true},  {50, true, false, 0, false}, {50, true, false, 16, true},
                 {50, false, true, 16, false}, {50, true, true, 48, true},  {51, true, true, 0, true}};
    for (const Case& c : cases) {
        UnitManager m;
        CUnit* u = MakeUnit(m, c.kind);
        RecordingHalf h;
        h.AddRef();
        h.outer = c.outer;
        h.body = c.body;
        u->SetUnitHalf(&h);
        CUnit observer;
        observer.SetUserWord(c.observer);
        EXPECT_EQ(u->IsVisibleTo(observer), c.visible) << c.kind << " " << c.observer;
        u->Release();
        u->Done();
    }
}

// A unit has one unit half at a time. Attaching another one clears the owner of the first and
// drops its reference before the test goes on with the second.
TEST_F(UnitTest, AttachingHalvesByKind) {
    RecordingHalf second;
    second.AddRef();
    unit_->AttachHalf(&second);
    EXPECT_EQ(unit_->GetHalf(), &second);
    EXPECT_EQ(half_.GetUnit(), nullptr) << "the first half loses its owner";
    EXPECT_EQ(half_.GetRefCount(), 1) << "and its reference";
    EXPECT_EQ(second.GetUnit(), unit_);
    // A unit half object of another kind is not the unit half.
    RecordingHalf wrong;
    wrong.AddRef();
    wrong.SetFlags(0);
    // The type 70 differs from the 72 that unit halves are registered under. AttachHalf decides by
    // this type and not by the C++ class, so an object derived from RecordingHalf is still passed
    // over and the current half stays.
    struct WrongKind : RecordingHalf {
        WrongKind() { type_ = 70; }
    } notUnit;
    unit_->AttachHalf(&notUnit);
    EXPECT_EQ(unit_->GetHalf(), &second);
    // The second half is a local and the unit outlives it, so half_ has to go back on before this
    // test returns.
    unit_->SetUnitHalf(&half_);
    EXPECT_EQ(second.GetRefCount(), 1);
}

// Speed and gaits are packed as bytes. Speed 51 unpacks to 51 / 25.5 = 2.0, and the gaits 51, 102,
// 153 and 204 unpack to the factors 0.4, 0.8, 1.2 and 1.6. The four distinct values show which
// gait a posture picks.
TEST_F(UnitTest, MoveSpeedsFollowPostureAndGaits) {
    PackedUnitStats& s = unit_->GetPackedStats();
    s.speed = 51; // base 2.0
    s.gait[0] = 51;
    s.gait[1] = 102;
    s.gait[2] = 153;
    s.gait[3] = 204;
    const float base = 51.0f / 25.5f;
    auto gait = [](int b) { return static_cast<float>(b) * 2.0f / 255.0f; };
    // Posture 0 moves at 2.0 * 0.4 = 0.8. Postures 2 and 4 move with gait 2 but turn with gait 3,
    // giving 2.4 and 3.2. Postures without a gait, here 5 and -1, fall back to the base speed of
    // 2.0.
    struct Case {
        int posture;
        float move, turn;
    } cases[] = {{0, base * gait(51), base * gait(51)},
                 {1, base * gait(102), base * gait(102)},
                 {2, base * gait(153), base * gait(204)},
                 {3, base * gait(204), base * gait(204)},
                 {4, base * gait(153), base * gait(204)},
                 {5, base, base},
                 {-1, base, base}};
    for (const Case& c : cases) {
        unit_->SetPosture(c.posture, c.posture);
        float move = 0, turn = 0;
        unit_->GetMoveSpeeds(move, turn);
        EXPECT_FLOAT_EQ(move, c.move) << c.posture;
        // The turn speed comes out a hundred times the product of base and gait, so posture 0
        // answers 80 for turning against 0.8 for moving.
        EXPECT_FLOAT_EQ(turn, c.turn * 100.0f) << c.posture;
        EXPECT_FLOAT_EQ(unit_->GetMoveSpeedInPosture(c.posture), c.move) << c.posture;
    }
}

TEST_F(UnitTest, AnimationModeAndHoldMarkOnlyOnAChange) {
    // Clearing the mask first leaves only what the setters below mark. Both values are already 0,
    // so writing 0 again must not cause the block to be sent.
    unit_->GetStateSet().Reset();
    unit_->SetAnimationMode(0);
    unit_->SetAnimationHold(0);
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 0);
    unit_->SetAnimationMode(3);
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 1u << 7);
}

TEST_F(UnitTest, CollectingItemsListsEveryCarriedItemAndTheSpellsTheyCarry) {
    CSpell fire, frost, light;
    sword_.spell = &fire;
    wand_.spell = &frost;
    bow_.spell = &light;
    CUnit& unit = *unit_;
    // Items are added in roughly the reverse of the expected order, so the result has to come from
    // the slots: weapons, armour by slot number, quick items, spell items, then the backpack.
    // mail_ is put on before helmet_ but listed after it. The spells follow the order of the items
    // carrying them.
    unit.AddToBackpack(&bow_);
    unit.AddSpellItem(&wand_);
    unit.AddQuickItem(&potion_);
    unit.EquipArmor(&mail_);
    unit.EquipArmor(&helmet_);
    unit.AddWeapon(&sword_);
    unit.AddWeapon(&axe_);
    // Both lists are emptied first.
    std::vector<IUnitItem*> items{&potion_};
    std::vector<CSpell*> spells{&light};
    unit.CollectItems(items, spells);
    EXPECT_EQ(items, (std::vector<IUnitItem*>{&sword_, &axe_, &helmet_, &mail_, &potion_, &wand_, &bow_}));
    EXPECT_EQ(spells, (std::vector<CSpell*>{&fire, &frost, &light}));
    unit.RemoveAllItems();
    unit.CollectItems(items, spells);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(spells.empty());
}

// What each forwarded operation tells the half, which blocks it marks and
// what it leaves on the unit. Rows run in order on one unit: the morph and
// figure rows build on the ones before them.
TEST_F(UnitTest, ForwardedOperationsTellTheHalfAndMarkWhatTheyChange) {
    CUnit& unit = *unit_;
    // Removing the sword leaves slot 0 empty and the axe in slot 1. That gap lets the first row
    // check that an empty slot is sent as all ones in its own place and that later weapons are not
    // moved forward.
    unit.AddWeapon(&sword_);
    unit.AddWeapon(&axe_);
    unit.RemoveWeapon(0);
    unit.EquipArmor(&mail_);
    // Base and current morph start out equal, so the enlarge row below is the first to make them
    // differ and the reset row has a known value to return to.
    unit.SetBaseMorph(0.5f, 0.25f, 0.75f);
    unit.SetMorphCoefficients(0.5f, 0.25f, 0.75f);
    // A walk of three tiles, which the motion plan cuts into segments.
    CRoute& route = half_.route;
    route.SetStanding(Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 100);
    for (int x = 3; x <= 5; ++x) {
        PathPoint p;
        p.x = std::int16_t(x);
        p.y = 2;
        p.speed = 512;
        route.GetMotionPoints().PushTail(p);
    }
    route.SetMoveTarget(5.5f, 2.5f);
    // This plan is built directly from the half's route with the speeds the last row uses. It
    // serves as the expected result when the unit builds its own plan from the same route.
    CMotionPlan walk;
    walk.SetSpeeds(0.3f, 0.2f);
    walk.BuildFromRoute(route);
    // With no segments, the comparison in the last row would match two empty lists and prove
    // nothing.
    ASSERT_FALSE(walk.GetSegments().empty());
    using Check = std::function<void()>;
    const std::uint32_t none = 0xFFFFFFFFu;
    // A row holds an action, the exact calls the half must record, the exact dirty mask and a
    // check of what is left. Empty calls with a mask of 0 are expectations too: such an operation
    // must not notify or mark anything.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
        std::uint16_t marked;
        Check check;
    } cases[] = {
        {"the equipment look goes to the half, -1 for empty slots",
         [&] { unit.UpdateEquipmentLook(); },
         {},
         0,
         [&] {
             EXPECT_EQ(half_.weaponLook, (std::vector<std::uint32_t>{none, axe_.GetTypeCode(), none, none}));
             EXPECT_EQ(half_.armorLook,
                       (std::vector<std::uint32_t>{none, mail_.GetTypeCode(), none, none, none, none, none}));
         }},
        {"held", [&] { unit.SetHeld(true); }, {}, 0, [&] { EXPECT_NE(unit.GetFlags() & kUnitHeld, 0); }},
        {"let go", [&] { unit.SetHeld(false); }, {}, 0, [&] { EXPECT_EQ(unit.GetFlags() & kUnitHeld, 0); }},
        {"a stun holds and refreshes the effect flags",
         [&] {
             // Adding an effect does its follow-up work at once: the stun sets the held flag, the
             // half refreshes its effect flags and block 3 is marked.
             EffectRecord stun;
             stun.code = effect::kStun;
             stun.ticksLeft = 5;
             unit.AddEffect(stun);
         },
         {"UpdateEffectFlags"},
         1u << 3,
         [&] { EXPECT_NE(unit.GetFlags() & kUnitHeld, 0); }},
        {"effects recomputed into the morph, then the half refits",
         [&] {
             // The stun from the row before is cleared so that enlarge acts alone. It goes
             // straight into the list because AddEffect would add a call and a mark of its own.
             // Clearing the list afterwards leaves the morph changed, which the next row relies
             // on.
             unit.GetEffects().clear();
             EffectRecord enlarge;
             enlarge.code = effect::kEnlarge;
             unit.GetEffects().push_back(enlarge);
             unit.UpdateMorphFromEffects();
             unit.GetEffects().clear();
         },
         {"OnMorphChanged"},
         1u << 1,
         [&] {
             const float* m = unit.GetMorphCoefficients();
             // Enlarge adds 0.4 to each base coefficient: 0.5 becomes 0.9, 0.25 becomes 0.65 and
             // 0.75 becomes 1.15.
             EXPECT_FLOAT_EQ(m[0], 0.9f);
             EXPECT_FLOAT_EQ(m[1], 0.65f);
             EXPECT_FLOAT_EQ(m[2], 1.15f);
         }},
        {"the morph back to the base is replicated",
         [&] { unit.ResetMorph(); },
         {},
         1u << 1,
         [&] {
             const float* m = unit.GetMorphCoefficients();
             EXPECT_EQ((std::vector<float>{m[0], m[1], m[2]}), (std::vector<float>{0.5f, 0.25f, 0.75f}));
         }},
        {"a morph already the base marks nothing", [&] { unit.ResetMorph(); }, {}, 0, [] {}},
        {"changed parameters rebuild the wounds",
         [&] { unit.OnParametersChanged(); },
         {},
         0,
         [&] { EXPECT_EQ(half_.wounds, 1); }},
        {"the figure completes once, then tells the half",
         [&] { EXPECT_EQ(unit.CompleteFigure(), 1); },
         {"OnFigureCompleted"},
         0,
         [&] { EXPECT_NE(unit.GetFlags() & kObjectFigureComplete, 0); }},
        {"a complete figure answers at once", [&] { EXPECT_EQ(unit.CompleteFigure(), 1); }, {}, 0, [] {}},
        {"a motion message's speeds and the half's route make the plan",
         [&] { unit.SetMotionPlan(0.3f, 0.2f); },
         {},
         0,
         [&] {
             const UnitMotionPlan& plan = unit.GetMotionPlan();
             EXPECT_EQ(plan.moveSpeed, 0.3f);
             EXPECT_EQ(plan.turnSpeed, 0.2f);
             // A newly made plan has no current segment yet, so the index goes back to -1.
             EXPECT_EQ(plan.segment, -1);
             EXPECT_EQ(plan.plan.GetMoveSpeed(), 0.3f);
             EXPECT_EQ(plan.plan.GetTurnSpeed(), 0.2f);
             EXPECT_EQ(plan.plan.GetSegments(), walk.GetSegments());
             EXPECT_EQ(plan.plan.GetWayPoints(), walk.GetWayPoints());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded calls, the wound count and the dirty mask are cleared for each row, while
        // the unit itself keeps its state from row to row.
        half_.calls.clear();
        half_.wounds = 0;
        unit.GetStateSet().Reset();
        c.act();
        EXPECT_EQ(half_.calls, c.calls);
        EXPECT_EQ(unit.GetStateSet().GetDirtyMask(), c.marked);
        c.check();
    }
    unit.GetEffects().clear();
    unit.RemoveAllItems();
}

// Conditions of 0.2 and 0.0 count as broken. Both items leave the unit in one pass and go to the
// player, weapons and armour alike.
TEST_F(UnitTest, HelmetHiddenAndBrokenItemsGoToThePlayer) {
    FakePlayer player(1, 11);
    unit_->SetPlayer(&player);
    unit_->AddWeapon(&sword_);
    unit_->AddWeapon(&axe_);
    unit_->AddWeapon(&bow_);
    unit_->EquipArmor(&mail_);
    axe_.SetCondition(0.2f);
    mail_.SetCondition(0.0f);
    unit_->DropBrokenItems();
    EXPECT_EQ(unit_->GetWeapon(0), &sword_);
    // Here the weapons do close up, unlike after RemoveWeapon: with the axe gone from slot 1, the
    // bow moves from slot 2 to slot 1.
    EXPECT_EQ(unit_->GetWeapon(1), &bow_) << "later weapons move down";
    EXPECT_EQ(unit_->GetWeapon(2), nullptr);
    EXPECT_EQ(unit_->GetArmor(1), nullptr);
    // Two items broke, but the player is told once, under the unit's key.
    EXPECT_EQ(player.broken, (std::vector<std::pair<std::int32_t, std::int32_t>>{{unit_->GetKey(), 1}}));
    EXPECT_EQ(player.objects.size(), 2u);
    // The half's weapon selection is cleared, since the slot numbers it was based on have changed.
    EXPECT_EQ(half_.selected.back(), -1);
    // The single reference left on each dropped item is now held by the player. ReleaseObjects
    // below gives it back so that teardown finds 0.
    EXPECT_EQ(axe_.refs, 1);
    EXPECT_EQ(mail_.refs, 1);
    player.ReleaseObjects();
    unit_->AddToBackpack(&potion_);
    EXPECT_FLOAT_EQ(unit_->GetLoad(), 2.0f) << "the backpack does not count";
    unit_->RemoveAllItems();
    // The player is a local, so the unit must let go of it before the test returns; teardown still
    // works on the unit afterwards.
    unit_->SetPlayer(nullptr);
}

// ---------------------------------------------------------------------------
// Saved form

class UnitSaveTest : public UnitTest {
protected:
    // The world knows the fixture's items and one player, which is how ids read from a save turn
    // back into objects. A name's position in names_ is its prototype index: wolf 0, hero 1,
    // knight 2.
    void SetUp() override {
        UnitTest::SetUp();
        world_.items = {&sword_, &axe_, &bow_, &helmet_, &mail_, &potion_, &wand_};
        world_.players = {&player_};
        names_ = {"wolf", "hero", "knight"};
    }

    FakeUnitWorld world_;
    // The scope ties the world to the manager for as long as it lives. It holds the address of
    // world_, so it is declared after it and destroyed before it.
    UnitWorldScope scope_{&manager_, &world_};
    FakePlayer player_{3, 33};
    std::vector<std::string> names_;
};

TEST_F(UnitSaveTest, SaveThenLoadGivesTheSameUnit) {
    // A save holds every field; the older versions' gates are read from
    // written saves below.
    for (std::int32_t version : {106, 120}) {
        SCOPED_TRACE(version);
        CUnit* source = MakeUnit(manager_);
        // The save stores prototypes by name, so the names have to be set on the unit that writes
        // as well as on the one that reads.
        source->SetPrototypeNames(&names_);
        source->SetPrototypeIndex(2);
        source->SetTemplatePrototype(1);
        source->SetName("Brann");
        source->SetSide(7);
        source->SetEnemySides(0x81u);
        source->SetTargetMask(0xF0F0u);
        source->SetPlayer(&player_);
        source->SetPosture(1, 3);
        source->SetAnimationState(4, 9, 1234, 5);
        source->SetAnimationMode(2);
        source->SetAnimationHold(1);
        source->AddWeapon(&sword_);
        source->AddWeapon(&bow_);
        source->SetCurrentWeapon(1);
        source->SetWantedWeapon(0);
        source->EquipArmor(&mail_);
        source->AddQuickItem(&potion_);
        source->AddSpellItem(&wand_);
        source->AddToBackpack(&axe_);
        source->SetInitiativeMode(0);
        source->SetReachRadius(1.25f);
        source->SetRadius(0.9f);
        const float margins[5] = {0.5f, 1.0f, 1.5f, 3.0f, 2.5f};
        source->SetDetectionMargins(margins);
        // A walk of three tiles: the plan holds segments and way points.
        CRoute walk;
        walk.SetStanding(Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 100);
        for (int x = 3; x <= 5; ++x) {
            PathPoint p;
            p.x = std::int16_t(x);
            p.y = 2;
            walk.GetMotionPoints().PushTail(p);
        }
        walk.SetMoveTarget(5.5f, 2.5f);
        CMotionPlan& plan = source->GetMotionPlanForUpdate().plan;
        plan.SetSpeeds(0.3f, 0.2f);
        plan.BuildFromRoute(walk);
        // A plan without segments would make the comparisons after loading pass without having
        // saved anything of the walk.
        ASSERT_FALSE(plan.GetSegments().empty());
        CMemoryStream saved;
        saved.SetVersion(version);
        source->Save(saved);
        saved.Seek(0);

        CUnit* loaded = MakeUnit(manager_);
        loaded->SetPrototypeNames(&names_);
        // Index 0 differs from the saved 2, so the check below can pass only if the load really
        // replaces it.
        loaded->SetPrototypeIndex(0);
        ASSERT_TRUE(loaded->LoadUnit(saved));
        // The load must use up the stream exactly. A field read too short, too long or not at all
        // leaves the position away from the end even when the values checked below happen to
        // agree.
        EXPECT_EQ(saved.GetPosition(), saved.GetSize());
        EXPECT_STREQ(loaded->GetName(), "Brann");
        EXPECT_EQ(loaded->GetSide(), 7);
        EXPECT_EQ(loaded->GetEnemySides(), 0x81u);
        EXPECT_EQ(loaded->GetTargetMask(), 0xF0F0u);
        EXPECT_EQ(loaded->GetPlayer(), &player_);
        EXPECT_EQ(loaded->GetPosture(), 1);
        EXPECT_EQ(loaded->GetRequestedPosture(), 3);
        EXPECT_EQ(loaded->GetAnimationA(), 4);
        EXPECT_EQ(loaded->GetAnimationB(), 9);
        EXPECT_EQ(loaded->GetAnimationStart(), 1234);
        EXPECT_EQ(loaded->GetAnimationMode(), 2);
        EXPECT_EQ(loaded->GetAnimationHold(), 1);
        EXPECT_EQ(loaded->GetCurrentWeapon(), 1);
        EXPECT_EQ(loaded->GetWantedWeapon(), 0);
        EXPECT_EQ(loaded->GetWeapon(0), &sword_);
        EXPECT_EQ(loaded->GetWeapon(1), &bow_);
        EXPECT_EQ(loaded->GetArmor(1), &mail_);
        EXPECT_EQ(loaded->GetQuickItem(0), &potion_);
        EXPECT_EQ(loaded->GetSpellItem(0), &wand_);
        ASSERT_EQ(loaded->GetBackpack().size(), 1u);
        EXPECT_EQ(loaded->GetBackpack()[0], &axe_);
        // Both units hold the same sword, because the world resolves the saved id to the existing
        // object instead of making a copy.
        EXPECT_EQ(sword_.refs, 2);
        const UnitMotionPlan& motion = loaded->GetMotionPlan();
        EXPECT_EQ(motion.plan.GetSegments(), plan.GetSegments());
        EXPECT_EQ(motion.plan.GetWayPoints(), plan.GetWayPoints());
        EXPECT_EQ(motion.plan.GetPointSpeeds(), plan.GetPointSpeeds());
        EXPECT_EQ(motion.plan.GetTurnRate(), plan.GetTurnRate());
        EXPECT_EQ(motion.plan.GetStartHeading(), plan.GetStartHeading());
        // The source set these speeds on its inner plan alone. The loaded unit has them beside the
        // plan as well, so loading fills the outer copies from the plan it has read.
        EXPECT_EQ(motion.moveSpeed, 0.3f);
        EXPECT_EQ(motion.turnSpeed, 0.2f);
        EXPECT_EQ(motion.segment, -1);
        EXPECT_EQ(loaded->GetReachRadius(), 1.25f);
        EXPECT_EQ(loaded->GetRadius(), 0.9f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(loaded->GetDetectionMargins()[i], margins[i]);
        EXPECT_EQ(loaded->GetInitiativeMode(), 0);
        EXPECT_EQ(loaded->GetPrototypeIndex(), 2);
        EXPECT_EQ(loaded->GetTemplatePrototype(), 1);
        // Both units leave the player and are finished before the next version runs, otherwise the
        // item counts checked there would start from 2 instead of 0.
        for (CUnit* u : {source, loaded}) {
            u->SetPlayer(nullptr);
            u->Release();
            u->Done();
        }
    }
}

// The versions sit on both sides of each gate. Up to 72 the initiative mode is not taken from the
// save and stays at its default of 1; from 73 on the saved 0 is used. Up to 76 the names are not
// applied, leaving 0 and -1; from 77 on knight gives 2 and hero gives 1.
TEST_F(UnitSaveTest, VersionGatesDecideTheInitiativeModeAndTheNames) {
    struct Case {
        std::int32_t version;
        std::int32_t initiative, prototype, templ;
    } cases[] = {{72, 1, 0, -1}, {73, 0, 0, -1}, {76, 0, 0, -1}, {77, 0, 2, 1},
                 {79, 0, 2, 1},  {105, 0, 2, 1}, {106, 0, 2, 1}, {130, 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        unitwriter::SavedUnit u;
        // The writer has to leave the base morph out of saves older than its gate, otherwise the
        // bytes after it would be read at the wrong place.
        u.object.withBaseMorph = c.version >= kSaveVersionBaseMorph;
        u.name = "Ottar";
        u.initiativeMode = 0;
        u.prototypeName = "knight";
        u.templateName = "hero";
        u.items[0] = 101;
        const auto bytes = unitwriter::WriteUnitSave(u, c.version);
        CMemoryStream s;
        s.SetVersion(c.version);
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        CUnit* loaded = MakeUnit(manager_);
        loaded->SetPrototypeNames(&names_);
        loaded->SetPrototypeIndex(0);
        ASSERT_TRUE(loaded->LoadUnit(s));
        // Reaching the exact end at each version shows that reader and writer agree on which
        // fields that version holds.
        EXPECT_EQ(s.GetPosition(), s.GetSize());
        EXPECT_STREQ(loaded->GetName(), "Ottar");
        EXPECT_EQ(loaded->GetInitiativeMode(), c.initiative);
        EXPECT_EQ(loaded->GetPrototypeIndex(), c.prototype);
        EXPECT_EQ(loaded->GetTemplatePrototype(), c.templ);
        EXPECT_EQ(loaded->GetWeapon(0), &sword_);
        loaded->Release();
        loaded->Done();
    }
    // A name that names no prototype resolves to none.
    unitwriter::SavedUnit u;
    u.prototypeName = "dragon";
    u.templateName = "ghost";
    const auto bytes = unitwriter::WriteUnitSave(u, 106);
    CMemoryStream s;
    s.SetVersion(106);
    s.Write(bytes.data(), static_cast<int>(bytes.size()));
    s.Seek(0);
    unit_->SetPrototypeNames(&names_);
    ASSERT_TRUE(unit_->LoadUnit(s));
    // An unknown name does not fail the load. It gives -1, the same value as for no prototype.
    EXPECT_EQ(unit_->GetPrototypeIndex(), -1);
    EXPECT_EQ(unit_->GetTemplatePrototype(), -1);
}

TEST_F(UnitSaveTest, AClientLoadGetsNoPlayerAndUnknownItemsLeaveEmptySlots) {
    unit_->AddWeapon(&sword_);
    unit_->SetPlayer(&player_);
    CMemoryStream saved;
    saved.SetVersion(106);
    unit_->Save(saved);
    // The saving unit gives up its player and items first, so whatever the loaded unit holds can
    // only have come from the stream.
    unit_->SetPlayer(nullptr);
    unit_->RemoveAllItems();
    saved.Seek(0);
    // The save names both a player and a sword, but a client world gives the loaded unit no
    // player, and the emptied item list cannot resolve id 101. Neither case is an error: the load
    // succeeds and the slot stays empty.
    world_.server = false;
    world_.items = {};
    CUnit* loaded = MakeUnit(manager_);
    ASSERT_TRUE(loaded->LoadUnit(saved));
    EXPECT_EQ(loaded->GetPlayer(), nullptr);
    EXPECT_EQ(loaded->GetWeapon(0), nullptr);
    loaded->Release();
    loaded->Done();
}

// Loading is all or nothing. A save that ends early or holds a value out of range must answer
// false and leave the unit as it was before the call.
TEST_F(UnitSaveTest, EveryCutAndBadFieldFailsAndLeavesTheUnitAsItWas) {
    unitwriter::SavedUnit u;
    u.name = "Vara";
    u.side = 4;
    u.backpack = {106, 107};
    u.prototypeName = "wolf";
    u.plan.segments = {{1.5f, 2.5f, 1.0f, 0.0f, 0.25f, 3, 5}};
    u.plan.wayPoints = {{2.0f, 3.0f, 4}};
    u.plan.pointSpeeds = {0.5f, 0.75f};
    u.plan.moveSpeed = 0.4f;
    u.plan.turnSpeed = 0.3f;
    // This complete save is first loaded once to show that it is valid. The failures that follow
    // then come from the cut or the changed field and not from the base data.
    const auto full = unitwriter::WriteUnitSave(u, 106);
    {
        CMemoryStream s;
        s.SetVersion(106);
        s.Write(full.data(), static_cast<int>(full.size()));
        s.Seek(0);
        CUnit* loaded = MakeUnit(manager_);
        loaded->SetPrototypeNames(&names_);
        ASSERT_TRUE(loaded->LoadUnit(s));
        EXPECT_STREQ(loaded->GetName(), "Vara");
        EXPECT_EQ(loaded->GetBackpack().size(), 2u);
        // The plan is read in its own save's layout.
        const UnitMotionPlan& motion = loaded->GetMotionPlan();
        EXPECT_EQ(motion.plan.GetSegments(),
                  (std::vector<MotionSegment>{{1.5f, 2.5f, 1.0f, 0.0f, 0.25f, 3, 5}}));
        EXPECT_EQ(motion.plan.GetWayPoints(), (std::vector<MotionWayPoint>{{2.0f, 3.0f, 4}}));
        EXPECT_EQ(motion.plan.GetPointSpeeds(), (std::vector<float>{0.5f, 0.75f}));
        EXPECT_EQ(motion.moveSpeed, 0.4f);
        EXPECT_EQ(motion.turnSpeed, 0.3f);
        loaded->Release();
        loaded->Done();
    }
    // All lengths from 0 to one byte short of the whole are tried, so the data ends once inside or
    // before each field. The full length is left out because it loads.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        CMemoryStream s;
        s.SetVersion(106);
        s.Write(full.data(), static_cast<int>(cut));
        s.Seek(0);
        unit_->SetName("kept");
        unit_->SetLocalPosition(Vector3{1, 2, 3});
        ASSERT_FALSE(unit_->LoadUnit(s)) << cut;
        EXPECT_STREQ(unit_->GetName(), "kept");
        EXPECT_EQ(unit_->GetLocalPosition().y, 2.0f) << "the map-object part is put back, cut " << cut;
        // The save lists two backpack items. None may stay behind on a failed load, and a
        // reference kept by mistake would also show up in the teardown check.
        EXPECT_TRUE(unit_->GetBackpack().empty());
    }
    struct Bad {
        const char* what;
        unitwriter::SavedUnit unit;
    };
    // Each entry is a copy of the valid save with one field changed, so a failure points at that
    // field's check. The limits are tested from just outside: sides 32 and -1, weapon 4 where 3 is
    // the last slot, and -2 where -1 still means none.
    std::vector<Bad> bad;
    bad.push_back({"side 32", u});
    bad.back().unit.side = 32;
    bad.push_back({"side -1", u});
    bad.back().unit.side = 0xFFFFFFFFu;
    bad.push_back({"weapon 4", u});
    bad.back().unit.currentWeapon = 4;
    bad.push_back({"wanted weapon -2", u});
    bad.back().unit.wantedWeapon = -2;
    bad.push_back({"backpack count past the data", u});
    // The count claims a million items while the data holds two. The reader has to compare the
    // count with the bytes left instead of trusting it, and the segment count below gets the same
    // treatment.
    bad.back().unit.backpackCountOverride = 1000000;
    bad.push_back({"negative backpack count", u});
    bad.back().unit.backpackCountOverride = -1;
    bad.push_back({"plan segments past the data", u});
    bad.back().unit.plan.segmentCount = 1000000;
    bad.push_back({"a plan speed that is not a number", u});
    // A value that is not a number compares false with any limit, so a plain range check written
    // the wrong way round would let it through.
    bad.back().unit.plan.moveSpeed = std::nanf("");
    for (const Bad& b : bad) {
        const auto bytes = unitwriter::WriteUnitSave(b.unit, 106);
        CMemoryStream s;
        s.SetVersion(106);
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        unit_->SetName("kept");
        EXPECT_FALSE(unit_->LoadUnit(s)) << b.what;
        EXPECT_STREQ(unit_->GetName(), "kept") << b.what;
    }
}

// ---------------------------------------------------------------------------
// Where a dead unit lies

class BoxedUnit : public CUnit {
public:
    // Makes the inherited StoreBox reachable from the test, which needs known extents without
    // loading a model.
    void SetBox(const Vector3& lo, const Vector3& hi) { StoreBox(lo, hi); }
};

// Acts as the unit manager and also as the owner that finds animation databases. Its one database
// answers to the model name with .adb added, so beast is found and other model names have none.
class AnimatedUnits : public UnitManager, public IMapObjectOwner {
public:
    // The kind is ignored and a BoxedUnit is made each time, which is what makes the cast of
    // MakeUnit's result in the test below valid.
    CBaseObject* CreateInstant(int) override { return new BoxedUnit; }
    const CAnimationDatabase* FindAnimationDatabase(const std::string& name) override {
        return name == "beast.adb" ? &database : nullptr;
    }
    bool IsUnitPrototype(const char*) override { return false; }
    void BuildPrototypeParameters(const char*, CMapObjectParameters&) override {}
    void BuildDefaultParameters(CMapObjectParameters&) override {}
    CAnimationDatabase database;
};

TEST(UnitPosition, ADeadUnitLiesWhereItsDeathAnimationThrewIt) {
    AnimatedUnits units;
    // Record 0 is a kind-7 death thrown by direction code 1, record 1 by
    // code 3, record 2 is a kind-3 record.
    const auto bytes = figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f,
                                                            {{"fallback", 0, 7u << 18, 1u << 22, 100, 10},
                                                             {"fallleft", 0, 7u << 18, 3u << 22, 100, 10},
                                                             {"walk", 0, 3u << 18, 1u << 22, 100, 10}});
    std::string reason;
    ASSERT_TRUE(units.database.Parse(bytes.data(), bytes.size(), reason)) << reason;
    FakeUnitWorld world;
    UnitWorldScope scope(&units, &world);
    auto* unit = static_cast<BoxedUnit*>(MakeUnit(units, 51));
    unit->SetModelName("beast");
    unit->SetBox(Vector3{-1, -2, 0}, Vector3{1, 2, 2});
    unit->SetLocalPosition(Vector3{10, 20, 0});
    // Turned a quarter about z: the unit's own Y axis points along world -X.
    const float h = std::sqrt(0.5f);
    // The quarter turn takes the unit's X axis to world +Y and its Y axis to world -X. A throw
    // along one of the unit's axes therefore shows up on the other world axis, so a result
    // computed without the orientation would be caught.
    unit->SetLocalOrientation(Quaternion{h, 0, 0, h});
    const float ex = unit->GetPositiveExtents().x;
    const float ey = unit->GetPositiveExtents().y;
    // Direction code 1 throws the body back along its own Y by the Y extent, which is world +X: 10
    // + ey. Code 3 throws it along its own X, which is world +Y: 20 + ex. The body stays at 10, 20
    // when the unit is alive, when the AI map reports the spot as not open, when the record is not
    // a kind-7 death, or when there is no record.
    struct Case {
        bool dead;
        std::uint8_t animation;
        bool aiMap, open;
        float x, y;
    } cases[] = {{false, 0, false, true, 10, 20},     {true, 0, false, true, 10 + ey, 20},
                 {true, 0, true, true, 10 + ey, 20},  {true, 0, true, false, 10, 20},
                 {true, 1, false, true, 10, 20 + ex}, {true, 2, false, true, 10, 20},
                 {true, 9, false, true, 10, 20}};
    for (const Case& c : cases) {
        unit->SetDead(c.dead);
        unit->SetAnimationState(c.animation, 0xFF, 0, 0);
        world.aiMap = c.aiMap;
        world.open = c.open;
        const Vector3 at = unit->GetPosition();
        EXPECT_NEAR(at.x, c.x, 1e-5) << int(c.animation) << " " << c.aiMap << c.open;
        EXPECT_NEAR(at.y, c.y, 1e-5) << int(c.animation) << " " << c.aiMap << c.open;
    }
    // A missing record is traced with its index and the model name, which
    // stays text whatever conversions it holds.
    static std::vector<std::string> traced;
    // The sink is shared by all map objects, so the previous one is kept and put back at the end.
    // The lambda can reach traced without a capture because the vector is static.
    const MapObjectLogSink previous =
        SetMapObjectLogSink([](const std::string& line) { traced.push_back(line); });
    unit->SetDead(true);
    for (const char* model : {"beast", "%s%n%x", "100%", "%99999999d"}) {
        traced.clear();
        unit->SetModelName(model);
        unit->SetAnimationState(9, 0xFF, 0, 0);
        EXPECT_EQ(unit->GetPosition().x, 10.0f);
        // One position query gives exactly one line. The last three names have no database at all
        // and still produce the same message as a missing index in a database that was found.
        EXPECT_EQ(traced, std::vector<std::string>{"Can't find animation entry index 9 for model " +
                                                   std::string(model) + ".\n"});
    }
    traced.clear();
    unit->SetModelName("beast");
    unit->SetAnimationState(0, 0xFF, 0, 0);
    unit->GetPosition();
    EXPECT_TRUE(traced.empty()) << "a record found traces nothing";
    SetMapObjectLogSink(previous);
    unit->Release();
    unit->Done();
}

// ---------------------------------------------------------------------------
// The views other libraries take of a unit

TEST_F(UnitTest, MapObjectsAndTheAiMapFindTheUnitBehindTheObject) {
    // The unit has several interface bases, and a base pointer may differ in address from the
    // object. The casts on the right give the address of the matching base, which the lookup
    // functions have to return.
    EXPECT_EQ(AsMapUnit(unit_), static_cast<IMapUnit*>(unit_));
    EXPECT_EQ(AsAIUnit(unit_), static_cast<IAIUnit*>(unit_));
    IAIUnit& ai = *unit_;
    unit_->SetAiLayer(5);
    unit_->SetRadius(1.5f);
    EXPECT_EQ(ai.GetAILayer(), 5);
    EXPECT_EQ(ai.GetAIRadius(), 1.5f);
    IMapUnit& map = *unit_;
    // The limit on sides holds through the interface as well: 40 is out of range and reads back as
    // 0.
    map.SetSide(40);
    EXPECT_EQ(map.GetSide(), 0);
    map.SetSide(12);
    EXPECT_EQ(unit_->GetSide(), 12);
    FakePlayer player(1, 11);
    CUnit* other = MakeUnit(manager_);
    player.units = {unit_, other};
    unit_->SetPlayer(&player);
    std::vector<IMapUnit*> units;
    map.GetPlayerUnits(units);
    EXPECT_EQ(units, (std::vector<IMapUnit*>{unit_, other}));
    map.ClearPlayer();
    // The vector still holds the two units from the call before. Without a player the call must
    // empty it and not just leave it alone.
    map.GetPlayerUnits(units);
    EXPECT_TRUE(units.empty());
    other->Release();
    other->Done();
}

// With nothing wielded the call answers false but still writes its outputs, so melee goes from -1
// to 0. Callers may use the numbers without looking at the answer.
TEST_F(UnitTest, TheRulesReadWieldedAndQuickItemBonusesAndMorph) {
    IRulesUnit& rules = *unit_;
    int melee = -1, ranged = -1;
    EXPECT_FALSE(rules.GetWieldedModifiers(melee, ranged)) << "nothing wielded";
    EXPECT_EQ(melee, 0);
    sword_.bonus = {3, 5};
    bow_.bonus = {0, 9};
    potion_.bonus = {1, 2, 4};
    unit_->AddWeapon(&sword_);
    unit_->AddWeapon(&bow_);
    // The bonuses come from the current weapon alone. With slot 1 chosen, the bow's 0 and 9 are
    // answered and the sword's 3 and 5 play no part.
    unit_->SetCurrentWeapon(1);
    EXPECT_TRUE(rules.GetWieldedModifiers(melee, ranged));
    EXPECT_EQ(melee, 0);
    EXPECT_EQ(ranged, 9);
    unit_->AddQuickItem(&wand_);
    unit_->AddQuickItem(&potion_);
    // The potion is in slot 1 with bonuses 1, 2 and 4, so skill 2 gives 4, while skill 3 lies past
    // its list and gives 0. Slot 0 holds an item without bonuses, slot 2 is empty, and -1 and 4
    // are no slots; all of them answer 0.
    struct Case {
        int slot, skill, bonus;
    } cases[] = {{1, 0, 1}, {1, 2, 4}, {1, 3, 0}, {1, -1, 0}, {0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, {4, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(rules.GetQuickItemSkillBonus(c.slot, c.skill), c.bonus) << c.slot << " " << c.skill;
    unit_->SetBaseMorph(0.25f, 0.5f, 0.75f);
    unit_->SetMorphCoefficients(0.3f, 0.6f, 0.9f);
    // One call sets the base and the current value of a single coefficient. The neighbours 0 and 2
    // are checked afterwards because a wrong index would overwrite one of them.
    rules.SetMorph(1, 0.1f, 0.2f);
    float base = 0, current = 0;
    rules.GetMorph(1, base, current);
    EXPECT_EQ(base, 0.1f);
    EXPECT_EQ(current, 0.2f);
    EXPECT_EQ(unit_->GetMorphCoefficients()[0], 0.3f);
    EXPECT_EQ(unit_->GetMorphCoefficients()[2], 0.9f);
    rules.SetMorph(2, 9.0f, 9.0f);
    EXPECT_EQ(unit_->GetMorphCoefficients()[2], 0.9f) << "only coefficients 0 and 1";
    EXPECT_FALSE(rules.IsServerHalf()) << "no server map half";
    unit_->RemoveAllItems();
}

// Game items enter the unit through a link object that holds the reference to the item. Adding the
// same item again has to find its existing link, otherwise one item could fill two slots.
TEST_F(UnitTest, GameItemsKeepOneReferencePerHoldingAndOneSlotEach) {
    CItemWeapon blade;
    CItemWeapon club;
    CItemQuick flask;
    blade.itemId = 0x00030004u;
    IMapUnit& map = *unit_;
    EXPECT_EQ(map.AddWeapon(&blade), 0);
    EXPECT_EQ(map.AddWeapon(&club), 1);
    EXPECT_EQ(map.AddWeapon(&blade), 0) << "the same item answers its own slot";
    EXPECT_EQ(blade.GetRefCount(), 1);
    EXPECT_EQ(unit_->GetWeapon(0)->GetTypeCode(), 0x00030004u);
    EXPECT_EQ(LinkedItem(unit_->GetWeapon(0)), &blade);
    map.AddQuickItem(&flask);
    map.AddToBackpack(&flask);
    // The flask is in a quick slot and in the backpack. Both holdings share one link, so the item
    // itself counts 1 and not 2.
    EXPECT_EQ(flask.GetRefCount(), 1) << "one link holds one item reference";
    EXPECT_EQ(map.AddWeapon(nullptr), -1);
    map.EquipArmor(&club); // not armour: refused
    EXPECT_EQ(unit_->GetArmor(0), nullptr);
    map.RemoveAllItems();
    for (CItem* item : {static_cast<CItem*>(&blade), static_cast<CItem*>(&club), static_cast<CItem*>(&flask)})
        EXPECT_EQ(item->GetRefCount(), 0);
}

// ---------------------------------------------------------------------------
// Halves

TEST(UnitHalves, FactoriesMakeBothHalvesOfKind72) {
    // The factories for kind 72 must be registered before a manager is asked to make one,
    // otherwise RegisterInstant has nothing to build from.
    RegisterUnitHalves();
    CServerSpecificManager server;
    CClientSpecificManager client;
    // The same kind gives class code 62 from the server manager and 61 from the client manager.
    // The remaining columns are what each half answers: the server half recalculates and heals
    // with 1, the client half answers 0 to both.
    struct Case {
        CBaseManager* manager;
        int code;
        const char* name;
        int recalculated;
        bool route;
        int healed;
    } cases[] = {{&server, 62, "CUnitServer", 1, true, 1}, {&client, 61, "CUnitClientSpecific", 0, true, 0}};
    for (const Case& c : cases) {
        CBaseObject* half = c.manager->RegisterInstant(72, -1);
        ASSERT_NE(half, nullptr) << c.name;
        EXPECT_EQ(half->GetClassCode(), c.code);
        EXPECT_STREQ(half->GetClassName(), c.name);
        EXPECT_EQ(half->GetType(), 72);
        auto* specific = dynamic_cast<CUnitSpecific*>(half);
        ASSERT_NE(specific, nullptr);
        EXPECT_EQ(specific->GetUnit(), nullptr);
        UnitManager units;
        CUnit* unit = MakeUnit(units);
        unit->AttachHalf(half);
        EXPECT_EQ(unit->GetHalf(), specific);
        EXPECT_EQ(specific->GetUnit(), unit);
        // What neither half does answers its default and changes nothing;
        // the server half recalculates and heals; both keep a route (the
        // client's is the one block 10 gives).
        if (c.code == 61) {
            // A hit through the unit reaches the client half, which leaves
            // the record as it was.
            HitRecord hit;
            hit.skill = 5.0f;
            // The image taken before the hit is compared with one taken after it, which covers all
            // fields the image holds and not just the skill set here.
            const auto image = hit.ToImage();
            EXPECT_EQ(unit->OnHit(hit, unit, unit), 0);
            EXPECT_EQ(hit.ToImage(), image);
        }
        EXPECT_EQ(specific->OnHealed(5.0f), c.healed);
        EXPECT_EQ(specific->Recalculate(1), c.recalculated);
        EXPECT_EQ(specific->GetTameState(), 0);
        EXPECT_EQ(specific->GetRoute() != nullptr, c.route);
        unit->Release();
        unit->Done();
    }
}

TEST(UnitHalves, TheMapObjectManagerMakesUnitsOfKinds50To52) {
    RegisterUnitClasses();
    CMapObjectManager manager;
    for (int kind : {50, 51, 52}) {
        CBaseObject* made = manager.CreateInstant(kind);
        ASSERT_NE(made, nullptr) << kind;
        EXPECT_NE(dynamic_cast<CUnit*>(made), nullptr) << kind;
        EXPECT_EQ(made->GetClassCode(), 80);
        // CreateInstant does not enter the object into the manager, so the test owns it and
        // deletes it directly, unlike the units from MakeUnit.
        delete made;
    }
    CBaseObject* other = manager.CreateInstant(53);
    // Kind 53 lies just past the unit kinds. The cast gives null whether the manager made another
    // class or nothing, and deleting a null pointer is harmless.
    EXPECT_EQ(dynamic_cast<CUnit*>(other), nullptr);
    delete other;
}

// Kinds 3, 4 and 6 count as outer armour, kinds 0 and 2 as body armour. Each case wears one piece,
// so one answer must be true while the other stays false, and both halves have to agree.
TEST(UnitHalves, ArmourAnswersAreIndependentInBothHalves) {
    struct Case {
        int kind;
        bool outer, body;
    } cases[] = {{4, true, false}, {0, false, true}, {2, false, true}, {3, true, false}, {6, true, false}};
    for (const Case& c : cases) {
        UnitManager units;
        CUnit* unit = MakeUnit(units);
        CUnitServer server;
        server.AddRef();
        unit->SetUnitHalf(&server);
        FakeItem armour(1, 0x00010000u, c.kind);
        unit->EquipArmor(&armour);
        EXPECT_EQ(server.WearsOuterArmor(), c.outer) << c.kind;
        EXPECT_EQ(server.WearsBodyArmor(), c.body) << c.kind;
        // The client half takes the kind from the armour prototype: prototype
        // k is of kind k.
        itemswriter::ItemsFile file;
        itemswriter::Material material;
        material.name = "iron";
        file.materials.push_back(itemswriter::MaterialRecord(material));
        for (int kind = 0; kind < 7; ++kind) {
            itemswriter::Armor armor;
            armor.name = "armour" + std::to_string(kind);
            armor.klass = kind;
            file.armors.push_back(itemswriter::ArmorRecord(armor));
        }
        const auto image = itemswriter::ItemsImage(file);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
        CUnitClientSpecific client;
        std::uint32_t looks[7] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                  0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // A look holds the prototype in its upper 16 bits and the material in the lower ones. Kind
        // 4 gives 0x00040000, which is prototype 4 in material 0, and the table above made
        // prototype 4 a piece of kind 4.
        looks[c.kind] = static_cast<std::uint32_t>(c.kind) << 16;
        client.SetArmorLook(looks, 7);
        // The database is cleared before the questions are asked, so the client half must have
        // worked out the armour kinds in SetArmorLook and kept them.
        GetItemsDatabase().Clear();
        EXPECT_EQ(client.WearsOuterArmor(), c.outer) << c.kind;
        EXPECT_EQ(client.WearsBodyArmor(), c.body) << c.kind;
        // The armour and the server half are locals of this pass. The unit has to let go of both
        // before it is finished and they are destroyed.
        unit->RemoveAllItems();
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
    }
}

// Looks belong to the client, so the server half accepts the same calls and answers 0 or false.
// Shared code can therefore call them without asking which half it has.
TEST(UnitHalves, ServerHalfAnswersLookOperationsWithZero) {
    CUnitServer server;
    const std::uint32_t ids[4] = {1, 2, 3, 4};
    EXPECT_EQ(server.UpdateSkin(), 0);
    EXPECT_EQ(server.UpdateWounds(), 0);
    EXPECT_EQ(server.SetArmorLook(ids, 4), 0);
    EXPECT_EQ(server.SetWeaponLook(ids, 4), 0);
    EXPECT_FALSE(server.AddWeaponLook(1));
    EXPECT_FALSE(server.RemoveWeaponLook(1));
    // The client half takes only ids of the weapon tables: prototype 0 with
    // material 7.
    itemswriter::ItemsFile file;
    // Eight materials are written so that index 7 exists. The look id 7 used below then means
    // prototype 0 in the upper half and material 7 in the lower.
    for (int i = 0; i < 8; ++i) {
        itemswriter::Material material;
        material.name = "material" + std::to_string(i);
        file.materials.push_back(itemswriter::MaterialRecord(material));
    }
    itemswriter::Weapon sword;
    sword.name = "sword";
    file.weapons.push_back(itemswriter::WeaponRecord(sword));
    const auto image = itemswriter::ItemsImage(file);
    ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    CUnitClientSpecific client;
    EXPECT_TRUE(client.AddWeaponLook(7));
    EXPECT_EQ(client.GetWeaponLooks()[0], 7u);
    EXPECT_TRUE(client.RemoveWeaponLook(7));
    // The look is already gone, so a second removal answers false. That answer tells a caller
    // whether anything was really taken off.
    EXPECT_FALSE(client.RemoveWeaponLook(7));
    // The database is shared by the whole process, so it is emptied to keep these entries out of
    // later tests.
    GetItemsDatabase().Clear();
}

} // namespace
