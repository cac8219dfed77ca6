// A unit finds the record it plays for an animation key in its model's
// animation database, loosening the key step by step when the model has no
// record for it.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "mapobjects/map_object_services.h"
#include "mapobjects/object3d.h"
#include "models/animation_database.h"
#include "platform/runtime_rand.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "writers/figure_writer.h"

namespace {

using namespace unittest;

// The database is held by value and handed out by address, so units of this manager look up in
// whatever the last Parse left in it. The prototype and parameter overrides are stubs that give a
// unit nothing.
class AnimatedUnits : public UnitManager, public IMapObjectOwner {
public:
    // A model named "beast" is looked up as "beast.adb". Other names get null, which is how a test
    // gives a unit a model without a database.
    const CAnimationDatabase* FindAnimationDatabase(const std::string& name) override {
        return name == "beast.adb" ? &database : nullptr;
    }
    bool IsUnitPrototype(const char*) override { return false; }
    void BuildPrototypeParameters(const char*, CMapObjectParameters&) override {}
    void BuildDefaultParameters(CMapObjectParameters&) override {}
    CAnimationDatabase database;
};

// Key parts: animation classes (bits 18..21), postures (bits 15..17) and
// weapon bits (0..6).
constexpr std::uint32_t kAttack = 2u << 18;
constexpr std::uint32_t kCast = 3u << 18;
constexpr std::uint32_t kHit = 8u << 18;
constexpr std::uint32_t kFall = 7u << 18;
constexpr std::uint32_t kFree = 0x00000;
constexpr std::uint32_t kResting = 0x08000;
constexpr std::uint32_t kReady = 0x10000;
constexpr std::uint32_t kCrawling = 0x20000;
constexpr std::uint32_t kLying = 0x30000;
constexpr std::uint32_t kSword = 1u << 1;
constexpr std::uint32_t kBow = 1u << 5;
constexpr std::uint32_t kAxe = 1u << 3;

class UnitAnimation : public ::testing::Test {
protected:
    // The table leaves gaps on purpose: attacks have no resting record, casts have no free one,
    // and hits have no standing one. Each gap forces a lookup on to a later step.
    void SetUp() override {
        bytes_ = figurewriter::WriteAnimationDatabase(
            1.0f, 1.0f, 1.0f,
            {
                {"swordready", 0, kAttack | kReady | kSword},
                {"plainready", 0, kAttack | kReady},
                {"plainfree", 0, kAttack | kFree},
                {"bowcrawl", 0, kAttack | kCrawling | kBow},
                // Casting: a ready record with a weapon bit before the plain one.
                {"castsword", 0, kCast | kReady | kSword},
                {"castready", 0, kCast | kReady},
                // Hits: only a resting record that needs a bow.
                {"hitrestbow", 0, kHit | kResting | kBow},
                // Falls: the resting posture only when ready has no record.
                {"fallrest", 0, kFall | kResting},
            });
        std::string reason;
        // A fatal failure in SetUp keeps the test body from running, so no test looks up in a
        // half-parsed database.
        ASSERT_TRUE(units_.database.Parse(bytes_.data(), bytes_.size(), reason)) << reason;
    }

    // Units made here belong to the fixture and are ended in TearDown, so a test must not release
    // them itself.
    CUnit* Make(int kind) {
        CUnit* unit = MakeUnit(units_, kind);
        unit->SetModelName("beast");
        made_.push_back(unit);
        return unit;
    }
    // The fixture's members are destroyed only after TearDown, so the manager and its database are
    // still alive while the units end.
    void TearDown() override {
        for (CUnit* unit : made_) {
            unit->Release();
            unit->Done();
        }
    }

    // A missing record becomes the text "none", so null and a name can be compared and printed
    // alike.
    static std::string Name(const AnimationRecord* record) {
        return record ? std::string(record->GetName()) : std::string("none");
    }

    AnimatedUnits units_;
    // The database reads its records where they lie.
    std::vector<std::uint8_t> bytes_;
    std::vector<CUnit*> made_;
};

// For attack, resting, sword, neither the exact nor the plain key has a record, so the free
// posture is tried and gives "plainfree". For cast, resting, sword, the free posture has none and
// ready gives "castready", not "castsword", because the standing step has dropped the weapon bits.
// The group is class and posture together, with the weapon bits ignored.
TEST_F(UnitAnimation, KeysLoosenFromExactToPlainToStandingToTheGroup) {
    CUnit* unit = Make(50);
    struct Case {
        const char* what;
        std::uint32_t key;
        const char* withoutFallback;
        const char* withFallback;
    } cases[] = {
        {"exact key", kAttack | kReady | kSword, "swordready", "swordready"},
        {"no axe record: the plain key", kAttack | kReady | kAxe, "plainready", "plainready"},
        {"the plain key as asked", kAttack | kReady, "plainready", "plainready"},
        {"resting: the free standing record first", kAttack | kResting | kSword, "plainfree", "plainfree"},
        {"resting: then the ready one, by the plain key", kCast | kResting | kSword, "castready", "castready"},
        {"resting without a standing record: only the group", kHit | kResting | kSword, "none",
         "hitrestbow"},
        {"crawling with a sword: only the group", kAttack | kCrawling | kSword, "none", "bowcrawl"},
        {"crawling plain: a record with properties only by the group", kAttack | kCrawling, "none",
         "bowcrawl"},
        {"lying: nothing in the group", kAttack | kLying | kSword, "none", "none"},
        {"a ready fall does not fall back to resting", kFall | kReady, "none", "none"},
        {"a resting fall as asked", kFall | kResting, "fallrest", "fallrest"},
        {"crawling casts do not loosen to standing", kCast | kCrawling, "none", "none"},
    };
    // The second argument allows only the last step, the group. Rows whose two names differ are
    // those that nothing but the group can answer.
    for (const Case& c : cases) {
        EXPECT_EQ(Name(unit->FindAnimation(c.key, false)), c.withoutFallback) << c.what;
        EXPECT_EQ(Name(unit->FindAnimation(c.key, true)), c.withFallback) << c.what;
    }
}

// 49 and 53 lie just outside the range. The key has an exact record, so null can only come from
// the kind.
TEST_F(UnitAnimation, OnlyUnitKindsFiftyToFiftyTwoAnimateByKey) {
    const std::uint32_t key = kAttack | kReady | kSword;
    for (int kind : {50, 51, 52})
        EXPECT_EQ(Name(Make(kind)->FindAnimation(key, true)), "swordready") << kind;
    for (int kind : {49, 53, 57})
        EXPECT_EQ(Make(kind)->FindAnimation(key, true), nullptr) << kind;
    // A model without a database has no records at all.
    CUnit* bare = Make(50);
    bare->SetModelName("nothing");
    EXPECT_EQ(bare->FindAnimation(key, true), nullptr);
}

TEST_F(UnitAnimation, EquallyMatchingRecordsAreChosenAtRandom) {
    // Replacing the bytes pulls the old records from under the database, so no lookup may come
    // before the new Parse.
    bytes_ = figurewriter::WriteAnimationDatabase(
        1.0f, 1.0f, 1.0f,
        {{"swing", 0, kAttack | kReady | kSword}, {"thrust", 0, kAttack | kReady | kSword},
         {"rare", 0, kAttack | kReady | kSword, 0, 0}});
    std::string reason;
    ASSERT_TRUE(units_.database.Parse(bytes_.data(), bytes_.size(), reason)) << reason;
    CUnit* unit = Make(51);
    // A fixed seed makes the draws repeat from run to run. With three equal choices, 200 draws
    // practically cannot miss one.
    RuntimeSeedRand(7);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(Name(unit->FindAnimation(kAttack | kReady | kSword | kBow, true)));
    // A bow and a sword together have no record: the plain key has none
    // either, and the group offers all three, picked without their chances.
    EXPECT_EQ(seen, (std::set<std::string>{"rare", "swing", "thrust"}));
    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert(Name(unit->FindAnimation(kAttack | kReady | kSword, false)));
    // Only the two ordinary records are required here; whether "rare" turns up is left open.
    EXPECT_TRUE(seen.count("swing") && seen.count("thrust")) << seen.size();
    // Leaves a fixed seed behind, so later draws do not depend on how many were made here.
    RuntimeSeedRand(1);
}

// The fourth field of a record holds its needs. "bare" carries 0x40, which is neither tested bit,
// so it must suit every unit.
TEST_F(UnitAnimation, RecordsThatNeedAWeaponOrArmourSuitOnlyUnitsThatHaveThem) {
    constexpr std::uint32_t kNeedsWeapon = 0x10, kNeedsArmour = 0x20;
    bytes_ = figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f,
                                                  {{"armed", 0, kAttack | kReady | kSword, kNeedsWeapon},
                                                   {"armoured", 0, kCast | kReady, kNeedsArmour},
                                                   {"both", 0, kHit | kReady, kNeedsWeapon | kNeedsArmour},
                                                   {"bare", 0, kFall | kReady, 0x40}});
    std::string reason;
    ASSERT_TRUE(units_.database.Parse(bytes_.data(), bytes_.size(), reason)) << reason;
    struct Case {
        const char* what;
        std::int32_t weapon;
        bool body, outer;
    } cases[] = {
        {"bare-handed, unarmoured", -1, false, false}, {"sword in hand", 0, false, false},
        {"last weapon slot", 3, false, false},         {"body armour only", -1, true, false},
        {"outer armour only", -1, false, true},        {"armed and armoured", 2, true, true},
    };
    for (const Case& c : cases) {
        RecordingHalf half(61);
        half.AddRef();
        half.body = c.body;
        half.outer = c.outer;
        CUnit* unit = Make(50);
        unit->SetUnitHalf(&half);
        // Slot 0 already counts as a weapon in hand; only -1 means none.
        unit->SetCurrentWeapon(c.weapon);
        const bool wields = c.weapon >= 0, wears = c.body || c.outer;
        // With body armour only, "armoured" and "bare" suit, but "both" does not, since it needs
        // the weapon as well.
        for (int i = 0; i < units_.database.GetCount(); ++i) {
            const AnimationRecord* record = units_.database.GetRecord(i);
            const std::uint32_t needs = AnimationRequirement(*record);
            const bool expected = (!(needs & kNeedsWeapon) || wields) && (!(needs & kNeedsArmour) || wears);
            EXPECT_EQ(unit->IsAnimationSuitable(*record), expected) << c.what << ": " << record->GetName();
        }
        // The key lookups pass only suitable records.
        EXPECT_EQ(Name(unit->FindAnimation(kAttack | kReady | kSword, true)), wields ? "armed" : "none") << c.what;
        EXPECT_EQ(Name(unit->FindAnimation(kCast | kReady, true)), wears ? "armoured" : "none") << c.what;
        EXPECT_EQ(Name(unit->FindAnimation(kFall | kReady, true)), "bare") << c.what;
        // The half is a local that dies with this pass, while the unit lives until TearDown, so
        // the unit must let go of it here.
        unit->SetUnitHalf(nullptr);
    }
}

} // namespace
