#include "units/unit_client.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamedata/items_database.h"
#include "mapobjects/object3d_client.h"
#include "sound/stand_in_sound_manager.h"
#include "unit_fixtures.h"
#include "writers/items_db_writer.h"

namespace {

using namespace unittest;

// Marks an empty look slot. It equals an id whose prototype and material halves are both 0xFFFF,
// so it can never name a row of the small tables built below.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Materials: 0 "Metal", 1 "Bone", 2 "Cloth". Armours 0..6 have kinds 0..6
// (model 2, variant 1); armour 7 has kind 9. Weapons: 0 sword (class 0),
// 1 bow (class 5).
std::vector<std::uint8_t> LooksItemsImage() {
    using namespace itemswriter;
    ItemsFile file;
    int number = 0;
    for (const char* name : {"Metal", "Bone", "Cloth"}) {
        Material m;
        m.name = name;
        m.materialType = "any";
        m.textureWord = name;
        // The number equals the material's position in the table, so the low half of an id can be
        // read as either.
        m.number = number++;
        file.materials.push_back(itemswriter::MaterialRecord(m));
    }
    // Kinds 7 and 8 are left out, so row and kind agree for rows 0 to 6 and part only at row 7,
    // which holds kind 9. That row lets a test use an id that is inside the table but has no slot.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 9}) {
        Armor a;
        a.name = "armour" + std::to_string(kind);
        a.klass = kind;
        a.materialType = "any";
        a.modelNumber = 2;
        a.modelVariant = 1;
        // Only the armour of kind 1 hides wounds; the test of hidden wounds relies on this one row
        // being different.
        a.woundDisplay = kind == 1 ? 0 : 1;
        file.armors.push_back(ArmorRecord(a));
    }
    for (int klass : {0, 5}) {
        Weapon w;
        w.name = "weapon" + std::to_string(klass);
        w.klass = klass;
        w.materialType = "any";
        w.minDamage = 2;
        w.damageSpread = 3;
        file.weapons.push_back(WeaponRecord(w));
    }
    return ItemsImage(file);
}

// The prototype takes the upper 16 bits and the material the lower 16: Id(1, 2) is 0x00010002. A
// material above 0xFFFF would spill into the prototype.
std::uint32_t Id(std::uint32_t prototype, std::uint32_t material) {
    return prototype << 16 | material;
}

// Records what the half asks of its world; its clock and random values are
// the test's.
class RecordingClientWorld : public IUnitClientWorld {
public:
    std::uint32_t NextRandomWord() override { return word; }
    int NextRandom15() override { return random15; }
    std::int32_t GetTick() override { return tick; }
    std::uint32_t GetMilliseconds() override { return ms; }
    int GetInterfaceMode() override { return mode; }
    void AddCameraShake(const Vector3&, float, float strength, float) override { shakes.push_back(strength); }
    int GetSurfaceAt(float, float) override { return 0; }
    // The floor comes back unchanged, so no bridge ever lifts a unit in these tests.
    float GetBridgeHeight(float, float, float floor) override { return floor; }
    int AddFootprint(float, float, float, float, float, std::uint32_t, float, bool, int) override {
        return -1;
    }
    void AddBloodPrint(float, float, float size, float, std::uint32_t variant, int fresh) override {
        prints.push_back({size, variant, fresh});
    }
    // The move is applied as well as recorded, so code that reads the unit's position afterwards
    // sees the new place.
    void MoveObject(CUnit& unit, const Vector3& p) override {
        unit.SetLocalPosition(p);
        moves.push_back(p);
    }
    bool DrawsVisibleOnly() override { return false; }
    void SetUnitSpeaking(std::int32_t key, bool on) override { speaking.push_back({key, on}); }

    struct Print {
        float size;
        std::uint32_t variant;
        int fresh;
    };
    std::uint32_t word = 0;
    int random15 = 0;
    std::int32_t tick = 0;
    // This clock is separate from the fixture's `now`, which drives the sound manager. A test that
    // needs both to run must advance both, as UnitVoiceTest::Tick does.
    std::uint32_t ms = 100000;
    int mode = 0;
    std::vector<float> shakes;
    std::vector<Print> prints;
    std::vector<Vector3> moves;
    std::vector<std::pair<std::int32_t, bool>> speaking;
};

class UnitClientTest : public testing::Test {
protected:
    // The database is filled before anything asks for a look, because look ids are checked against
    // its tables. A failed read is fatal and skips the test body, while TearDown still runs.
    void SetUp() override {
        const auto image = LooksItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
        InstallSoundManager(&sounds);
        InstallUnitClientWorld(&world);
    }
    // The installed pointers lead to members of this fixture, so they must be cleared before the
    // fixture is destroyed; the next test would otherwise find dangling globals.
    void TearDown() override {
        InstallUnitClientWorld(nullptr);
        InstallSoundManager(nullptr);
        GetItemsDatabase().Clear();
    }

    std::uint32_t now = 0;
    // Sounds are timed by `now`, not by real time, and the voice tests count on each lasting 1000
    // ms of it.
    CStandInSoundManager sounds{[this] { return now; }, 1000};
    RecordingClientWorld world;
};

// ---------------------------------------------------------------------------
// Rules without a unit

TEST(UnitClientRules, WoundLevelsFollowTheShareOfHitPoints) {
    // The rows sit on both sides of the limits: 33 of 100 is level 2 but 34 is level 1, and 74 is
    // level 1 but 75 is level 0. State 0 gives level 0 even at 1 of 100, and so does a maximum of
    // 0, while 0 hit points out of 100 give level 3.
    struct Case {
        std::int32_t state, hp, max;
        int level;
    } cases[] = {
        {3, 1, 100, 3},   {3, 33, 100, 2}, {3, 34, 100, 1}, {3, 74, 100, 1}, {3, 75, 100, 0},
        {3, 100, 100, 0}, {0, 1, 100, 0},  {3, 5, 0, 0},    {3, 0, 100, 3},  {3, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitclient::WoundLevel(c.state, c.hp, c.max), c.level) << c.hp << "/" << c.max;
}

TEST(UnitClientRules, HitSoundNamesByClassAndMaterial) {
    // Several classes share one folder, such as 0 and 13 for slash. Classes without a sound,
    // negative ones included, give an empty name.
    struct Case {
        int c;
        const char* name;
    } cases[] = {
        {0, "weapons\\slash\\stone\\1.wav"},
        {13, "weapons\\slash\\stone\\1.wav"},
        {2, "weapons\\pierce\\stone\\1.wav"},
        {10, "weapons\\pierce\\stone\\1.wav"},
        {4, "weapons\\crash\\stone\\1.wav"},
        {11, "weapons\\crash\\stone\\1.wav"},
        {9, "weapons\\hands1\\stone\\1.wav"},
        {12, "weapons\\hands4\\stone\\1.wav"},
        {14, "weapons\\hands6\\stone\\1.wav"},
        {15, "weapons\\hands7\\stone\\1.wav"},
        {7, ""},
        {8, ""},
        {16, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitclient::HitSoundName(c.c, "stone"), c.name) << c.c;
    // Crystal, bone and stone share one word and metal keeps its own. Cloth and even an empty name
    // fall to leather, so a folder always results for these inputs.
    EXPECT_EQ(unitclient::HitMaterialWord("Crystal"), "stone");
    EXPECT_EQ(unitclient::HitMaterialWord("Bone"), "stone");
    EXPECT_EQ(unitclient::HitMaterialWord("Stone"), "stone");
    EXPECT_EQ(unitclient::HitMaterialWord("Metal"), "Metal");
    EXPECT_EQ(unitclient::HitMaterialWord("Cloth"), "leather");
    EXPECT_EQ(unitclient::HitMaterialWord(""), "leather");
}

TEST(UnitClientRules, StepMarksFireOncePerPassAndStopAtOne) {
    struct Case {
        // A mark m stands for frame m − 1, and it fires when that frame lies after `last` and not
        // after `now`. In the last row mark 3 is frame 2, already behind 2.5, while mark 7 is
        // frame 6, inside 2.5 to 7, so index 1 is returned. No firing gives -1.
        std::int32_t marks[4];
        float last, now;
        int step;
    } cases[] = {
        {{5, 1, 9, 0}, 0.0f, 20.0f, 0},  // only frame 4 can fire; the scan stops at the 1
        {{5, 1, 9, 0}, 4.0f, 20.0f, -1}, // a frame equal to the last time has fired
        {{5, 1, 9, 0}, 3.9f, 4.0f, 0},   {{0, 9, 0, 0}, 0.0f, 20.0f, 1}, // a mark of 0 never fires
        {{0, 0, 0, 0}, 0.0f, 20.0f, -1}, {{3, 7, 0, 0}, 2.5f, 7.0f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitclient::FiringStepMark(c.marks, c.last, c.now), c.step) << c.last << ".." << c.now;
}

TEST(UnitClientRules, MotionSpeedFactorIsOneWhenTheSetSpeedIsNotPositive) {
    struct Case {
        // The last row is the only one whose result differs from the fallback of 1: its quotient
        // is 3 / 2 = 1.5. Without it a function that always answered 1 would pass.
        float h, speed, g, s0, s1, q, morph, factor;
    } cases[] = {
        {1, 0.2f, 1.5f, 2, 2, 2, 0, 1.0f},    // v = 1: 1 × 0.2 × 15 / 3
        {1, 0.2f, 1.5f, 0, 0, 2, 0, 1.0f},    // v = 0
        {1, 0.2f, 1.5f, -2, -2, 2, 0, 1.0f},  // v < 0
        {1, 0.2f, 1.5f, 4, 4, 0, 0, 1.0f},    // no divisor: v = 1
        {2, 0.1f, 0.5f, 1, 3, 1, 0.5f, 1.5f}, // v = 2: 2 × 0.1 × 15 / (2 × 0.5 × 2)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(unitclient::MotionSpeedFactor(c.h, c.speed, c.g, c.s0, c.s1, c.q, c.morph), c.factor,
                    1e-6f)
            << c.s0 << " " << c.q;
}

TEST(UnitClientRules, MouthFramesAreClippedToBothSurfaces) {
    // The area is left edge, distance of its lower edge from the bottom of the skin, width and
    // height, in pixels of a 256 skin.
    const std::int32_t area[4] = {100, 40, 32, 16};
    unitclient::MouthCopy c;
    // Skin 256: s = 1; mouth texture 32 × 64 gives k = (64 − 32) / 1 = 32.
    ASSERT_TRUE(unitclient::MouthFrameCopy(256, 256, 32, 64, area, true, c));
    EXPECT_EQ(c.srcTop, 32);
    EXPECT_EQ(c.srcBottom, 48);
    EXPECT_EQ(c.srcRight, 32);
    EXPECT_EQ(c.dstX, 100);
    // The area counts upwards from the bottom while the surface counts rows downwards, so the top
    // row is 256 − 40 − 16 = 200.
    EXPECT_EQ(c.dstY, 256 - 40 - 16);
    // The flag picks one of two frames stacked in the mouth texture. The frame for false starts
    // where the one for true ends, 16 rows further down.
    ASSERT_TRUE(unitclient::MouthFrameCopy(256, 256, 32, 64, area, false, c));
    EXPECT_EQ(c.srcTop, 48);
    EXPECT_EQ(c.srcBottom, 64);
    // Skin 512: s = 2 and k = (128 / 2 − 32) / 2 = 16.
    ASSERT_TRUE(unitclient::MouthFrameCopy(512, 512, 64, 128, area, true, c));
    // Positions scale back up by s: 16 × 2 = 32 for the top and (16 + 16) × 2 = 64 for the bottom,
    // and the left edge goes from 100 to 200.
    EXPECT_EQ(c.srcTop, 32);
    EXPECT_EQ(c.srcBottom, 64);
    EXPECT_EQ(c.srcRight, 64);
    EXPECT_EQ(c.dstX, 200);
    // A skin narrower than 256 pixels: nothing, and no division by zero.
    EXPECT_FALSE(unitclient::MouthFrameCopy(128, 128, 32, 64, area, true, c));
    // An area reaching past the skin's right edge is cut at it.
    const std::int32_t wide[4] = {240, 40, 32, 16};
    ASSERT_TRUE(unitclient::MouthFrameCopy(256, 256, 32, 64, wide, true, c));
    // The area would end at 240 + 32 = 272, which is 16 past the edge at 256, so 16 of its 32
    // columns remain.
    EXPECT_EQ(c.srcRight - c.srcLeft, 16);
    // A mouth texture too short for the frame is cut at its bottom, and one
    // that holds none of it copies nothing.
    ASSERT_TRUE(unitclient::MouthFrameCopy(256, 256, 32, 40, area, false, c));
    EXPECT_LE(c.srcBottom, 40);
    // The left edge at 300 is already beyond the 256 columns of the skin, so clipping leaves no
    // column.
    const std::int32_t outside[4] = {300, 40, 32, 16};
    EXPECT_FALSE(unitclient::MouthFrameCopy(256, 256, 32, 64, outside, true, c));
    const std::int32_t empty[4] = {10, 40, 0, 16};
    EXPECT_FALSE(unitclient::MouthFrameCopy(256, 256, 32, 64, empty, true, c));
    // The next mip level halves and clips again.
    ASSERT_TRUE(unitclient::MouthFrameCopy(256, 256, 32, 64, area, true, c));
    unitclient::MouthCopy half;
    ASSERT_TRUE(unitclient::HalveMouthCopy(c, 128, 128, 16, 32, half));
    // Rows 32 to 48 become 16 to 24 and column 100 becomes 50.
    EXPECT_EQ(half.srcTop, 16);
    EXPECT_EQ(half.srcBottom, 24);
    EXPECT_EQ(half.dstX, 50);
    // This level has only 8 rows, and the halved frame would start at row 16.
    EXPECT_FALSE(unitclient::HalveMouthCopy(c, 128, 128, 16, 8, half)) << "the level holds no frame rows";
}

// ---------------------------------------------------------------------------
// Looks

TEST_F(UnitClientTest, LookIdsBeyondTheTablesGiveNoLook) {
    // Looks are kept in the half itself, so this test needs no unit.
    CUnitClientSpecific half;
    struct Case {
        std::uint32_t id;
        bool taken;
    } cases[] = {
        {Id(0, 0), true},
        {Id(6, 2), true},
        {Id(8, 0), false},
        {Id(0, 3), false},
        {Id(0xFFFF, 0), false},
        {Id(0, 0xFFFF), false},
        {kNone, false},
        {Id(7, 0), false}, // kind 9
        {Id(0x7FFF, 0x7FFF), false},
    };
    for (const Case& c : cases) {
        const std::uint32_t ids[1] = {c.id};
        half.SetArmorLook(ids, 1);
        bool any = false;
        // There are seven armour slots, one for each of the kinds 0 to 6. The empty id is left out
        // of the comparison because it equals every free slot and would wrongly count as taken.
        for (int k = 0; k < 7; ++k)
            any = any || (c.id != kNone && half.GetArmorLooks()[k] == c.id);
        EXPECT_EQ(any, c.taken) << std::hex << c.id;
        half.SetWeaponLook(ids, 1);
        // The same id is judged against another table here: there are eight armours but two
        // weapons, so Id(6, 2) is taken as armour and refused as a weapon. As that row follows an
        // accepted one, it also shows that setting a new look clears the old one.
        const bool weapon = (c.id >> 16) < 2 && (c.id & 0xFFFF) < 3;
        EXPECT_EQ(half.GetWeaponLooks()[0] != kNone, weapon) << std::hex << c.id;
    }
}

TEST_F(UnitClientTest, ArmourGoesToTheSlotOfItsKindAndAnswersIndependently) {
    CUnitClientSpecific half;
    // The accepted ids are not given in slot order, and the refused one comes last because the
    // answer follows the last id. The two good ones must stay on in spite of the answer 0.
    const std::uint32_t ids[3] = {Id(4, 0), Id(1, 1), kNone};
    EXPECT_EQ(half.SetArmorLook(ids, 3), 0) << "the last put-on fails";
    EXPECT_EQ(half.GetArmorLooks()[4], Id(4, 0));
    EXPECT_EQ(half.GetArmorLooks()[1], Id(1, 1));
    EXPECT_TRUE(half.WearsOuterArmor());
    EXPECT_TRUE(half.WearsBodyArmor());
    // A new list replaces the whole look, so slot 1 becomes empty. Kind 4 alone still counts as
    // outer armour but not as body armour.
    const std::uint32_t onlyBoots[1] = {Id(4, 0)};
    EXPECT_EQ(half.SetArmorLook(onlyBoots, 1), 1);
    EXPECT_TRUE(half.WearsOuterArmor());
    EXPECT_FALSE(half.WearsBodyArmor());
    EXPECT_EQ(half.GetArmorLooks()[1], kNone);
    // A null list with count 0 is allowed: it takes everything off and answers -1.
    EXPECT_EQ(half.SetArmorLook(nullptr, 0), -1);
    EXPECT_FALSE(half.WearsOuterArmor());
    // Weapons fill the first free places, at most four.
    const std::uint32_t weapons[6] = {Id(0, 0), Id(1, 0), Id(0, 1), Id(1, 1), Id(0, 2), Id(1, 2)};
    // The answer is 1 although the last two ids find no place.
    EXPECT_EQ(half.SetWeaponLook(weapons, 6), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(half.GetWeaponLooks()[i], weapons[i]);
    EXPECT_FALSE(half.AddWeaponLook(Id(0, 2))) << "all four places are taken";
    // Removing leaves a hole at place 1 and the others do not shift, so the next weapon lands at
    // index 1 and not at the end.
    EXPECT_TRUE(half.RemoveWeaponLook(Id(1, 0)));
    EXPECT_TRUE(half.AddWeaponLook(Id(0, 2)));
    EXPECT_EQ(half.GetWeaponLooks()[1], Id(0, 2));
}

TEST_F(UnitClientTest, HiddenWoundsAndPairedLimbs) {
    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope(&units, &unitWorld);
    struct Case {
        int kind;
        bool bodyArmour;
        // Kind 51 shows locations 2 and 3 as a pair, and 4 and 5 as another, each pair at its
        // higher level: 1 and 0 become 1 and 1, 0 and 3 become 3 and 3. Body armour on kind 50
        // clears locations 1 to 4 and leaves 0 and 5 visible.
        int levels[6];
    } cases[] = {
        {50, false, {3, 2, 1, 0, 0, 3}},
        {50, true, {3, 0, 0, 0, 0, 3}}, // armour 1 does not show wounds
        {51, false, {3, 2, 1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        CUnit* unit = MakeUnit(units, c.kind);
        CUnitClientSpecific halfObject;
        CUnitClientSpecific* half = &halfObject;
        half->AddRef();
        unit->SetUnitHalf(half);
        // Out of 100 these give the levels 3, 2, 1, 0, 0 and 3 before pairing or hiding.
        const std::int16_t hp[6] = {1, 30, 50, 100, 100, 1};
        for (int i = 0; i < 6; ++i) {
            PackedLocation& l = unit->GetPackedStats().locations[i];
            l.state = 3;
            l.hitPoints = hp[i];
            l.maximum = 100;
        }
        if (c.bodyArmour) {
            const std::uint32_t ids[1] = {Id(1, 0)};
            half->SetArmorLook(ids, 1);
        }
        int levels[6];
        half->GetWoundLevels(levels);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(levels[i], c.levels[i]) << "kind " << c.kind << " location " << i;
        // The half is a local object, so it is detached before the unit is finished. Release then
        // gives back the reference taken by MakeUnit.
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
    }
}

// ---------------------------------------------------------------------------
// Hit reactions

TEST_F(UnitClientTest, TheBlowSoundsOnTheArmourOfTheLocationHit) {
    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope(&units, &unitWorld);
    CUnit* unit = MakeUnit(units, 50);
    CUnitClientSpecific halfObject;
    CUnitClientSpecific* half = &halfObject;
    half->AddRef();
    unit->SetUnitHalf(half);
    unit->GetPackedStats().hitSound = 0;
    const std::uint32_t helmet[1] = {Id(0, 0)}; // Metal
    half->SetArmorLook(helmet, 1);
    struct Case {
        // Each row alters little from the first, so a silent row points to its own cause.
        // Locations run from 0 to 5, which makes 6 out of range.
        int location;
        float lost;
        std::uint8_t flags;
        int hitSound;
        const char* name; // null: no sound
    } cases[] = {
        {0, 0.5f, 0, 0, "weapons\\slash\\Metal\\1.wav"},
        {1, 0.5f, 0, 0, "weapons\\slash\\leather\\1.wav"}, // no body armour: the stats material
        {0, 0.0001f, 0, 0, nullptr},
        {0, -0.3f, 0, 0, nullptr}, // healing never reacts
        {0, 0.5f, 8, 0, nullptr},  // bit 3 of the flags
        {0, 0.5f, 0, 7, nullptr},  // no blow
        {0, 0.5f, 0, 4, "weapons\\crash\\Metal\\1.wav"},
        {6, 0.5f, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Earlier requests are dropped so that each row can demand none or exactly one.
        sounds.ClearRequests();
        unit->GetPackedStats().hitSound = static_cast<std::uint16_t>(c.hitSound);
        half->OnHitReaction(c.location, c.lost, c.flags);
        if (!c.name) {
            EXPECT_TRUE(sounds.GetRequests().empty()) << c.location << " " << c.lost;
            continue;
        }
        ASSERT_EQ(sounds.GetRequests().size(), 1u);
        const auto& r = sounds.GetRequests()[0];
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.kind, CStandInSoundManager::RequestKind::kPlayAt);
        EXPECT_EQ(r.priority, 1000);
        EXPECT_EQ(r.minDistance, 8.0f);
        EXPECT_EQ(r.maxDistance, 40.0f);
        EXPECT_FALSE(r.speech);
    }
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
}

TEST_F(UnitClientTest, AnElectricalHitFlashesForFourTicks) {
    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope(&units, &unitWorld);
    CUnit* unit = MakeUnit(units, 51);
    CUnitClientSpecific halfObject;
    CUnitClientSpecific* half = &halfObject;
    half->AddRef();
    unit->SetUnitHalf(half);
    half->OnElectricalHit(0.0f);
    EXPECT_TRUE(half->IsFlashing());
    // The flash lasts four ticks, so after three of them it must still be on.
    for (int tick = 0; tick < 3; ++tick) {
        half->Segment();
        EXPECT_TRUE(half->IsFlashing()) << tick;
    }
    half->OnElectricalHit(0.0f); // still flashing: the countdown grows back to 4
    // One tick was left, and the second hit refills the countdown instead of adding to it, which
    // would have given 5.
    EXPECT_EQ(half->GetFlashCountdown(), 4);
    for (int tick = 0; tick < 4; ++tick)
        half->Segment();
    EXPECT_FALSE(half->IsFlashing());
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
}

// A fade-in reaches the figure's 3D half, whose opacity the ground shadow
// takes: transparent at the start, opaque again 15 ticks later.
TEST_F(UnitClientTest, AFadeInTakesTheFiguresOpacityFromZeroToOneInFifteenTicks) {
    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope(&units, &unitWorld);
    CUnit* unit = MakeUnit(units, 51);
    // The figure's 3D half is separate from the unit half. It is attached before the fade starts,
    // because the fade writes its opacity there.
    CObject3DClientSpecific look;
    look.AddRef();
    look.Init();
    unit->SetHalf(&look);
    CUnitClientSpecific halfObject;
    CUnitClientSpecific* half = &halfObject;
    half->AddRef();
    unit->SetUnitHalf(half);
    half->StartFadeIn();
    EXPECT_EQ(look.GetNodeOpacity(), 0.0f);
    // Each tick adds one fifteenth, so tick 14 stands at about 0.933.
    for (int tick = 1; tick < 15; ++tick) {
        half->Segment();
        EXPECT_NEAR(look.GetNodeOpacity(), float(tick) * 0.06666667f, 1e-5f) << tick;
        EXPECT_LT(look.GetNodeOpacity(), 1.0f) << tick;
    }
    half->Segment();
    // Compared exactly: fifteen steps of a rounded fraction need not add up to 1, so the last tick
    // has to end on full opacity itself.
    EXPECT_EQ(look.GetNodeOpacity(), 1.0f);
    unit->SetUnitHalf(nullptr);
    unit->SetHalf(nullptr);
    unit->Release();
    unit->Done();
}

// ---------------------------------------------------------------------------
// Voices

class UnitVoiceTest : public UnitClientTest {
protected:
    void SetUp() override {
        UnitClientTest::SetUp();
        unit = MakeUnit(units, 50);
        half = &halfObject;
        half->AddRef();
        unit->SetUnitHalf(half);
    }
    void TearDown() override {
        // Voices are cleared while the sound manager and the client world are still installed,
        // since ending a phrase stops its sound and reports the end of speaking. The base TearDown
        // removes both and therefore comes last.
        half->ClearVoices();
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
        UnitClientTest::TearDown();
    }
    // Phrases are played without a position, so requests of other kinds, such as hit sounds placed
    // in the world, are left out.
    std::vector<std::string> Played() const {
        std::vector<std::string> names;
        for (const auto& r : sounds.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }
    void Tick(int n, std::uint32_t msPerTick = 100) {
        for (int i = 0; i < n; ++i) {
            // Both clocks move before Segment runs, so the half sees the time at the end of the
            // tick. Ten default ticks make 1000 ms, the length of one sound.
            now += msPerTick;
            world.ms += msPerTick;
            half->Segment();
        }
    }

    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope{&units, &unitWorld};
    CUnit* unit = nullptr;
    CUnitClientSpecific halfObject;
    CUnitClientSpecific* half = nullptr;
    VoicePhrase hello{"voices\\hello.wav"};
    VoicePhrase bye{"voices\\bye.wav"};
    VoicePhrase battle{"voices\\battle.wav"};
};

TEST_F(UnitVoiceTest, APhraseStartsAtOnceAndQueuedOnesWaitThreeTicksAtTheFront) {
    half->QueueVoice(&hello, 29);
    half->QueueVoice(&bye, 30);
    half->QueueVoice(&battle, 1); // event 1 is dropped behind others
    ASSERT_EQ(Played(), std::vector<std::string>{"voices\\hello.wav"});
    const auto& first = sounds.GetRequests()[0];
    EXPECT_TRUE(first.speech);
    EXPECT_EQ(first.priority, 1);
    EXPECT_EQ(first.level, 100);
    // A playing phrase stays at the front of the queue, so the two entries are the one being
    // spoken and the one waiting.
    EXPECT_EQ(half->GetVoiceQueue().size(), 2u);
    Tick(10); // 1000 ms: the first phrase ends
    EXPECT_EQ(half->GetVoiceQueue().size(), 1u);
    EXPECT_EQ(Played().size(), 1u);
    // The tick that removed the first phrase is not counted: removal is on tick 10, ticks 11 and
    // 12 stay silent, and the second phrase starts on tick 13.
    Tick(2);
    EXPECT_EQ(Played().size(), 1u) << "not before the third tick at the front";
    Tick(1);
    EXPECT_EQ(Played(), (std::vector<std::string>{"voices\\hello.wav", "voices\\bye.wav"}));
}

TEST_F(UnitVoiceTest, TheSpeakingStateStaysOnTheClientAndReachesTheServerAsOneOperation) {
    half->QueueVoice(&hello, 43);
    EXPECT_TRUE(half->IsSpeaking());
    ASSERT_EQ(world.speaking.size(), 1u);
    EXPECT_EQ(world.speaking[0].first, unit->GetKey());
    EXPECT_TRUE(world.speaking[0].second);
    EXPECT_EQ(unit->GetFlags() & kUnitSpeaking, kUnitSpeaking) << "the client's own unit carries the flag";
    Tick(5);
    EXPECT_TRUE(half->IsSpeaking());
    // Six more ticks bring the total to 1100 ms, past the end of the sound.
    Tick(6);
    EXPECT_FALSE(half->IsSpeaking());
    EXPECT_EQ(unit->GetFlags() & kUnitSpeaking, 0);
    ASSERT_EQ(world.speaking.size(), 2u);
    EXPECT_FALSE(world.speaking[1].second);
    // Clearing a speaking phrase stops its sound and ends the speaking.
    half->QueueVoice(&bye, 43);
    // Another phrase is used because the first one was played only 1100 ms ago and would be silent
    // under the five-second rule.
    EXPECT_TRUE(half->IsSpeaking());
    const int id = sounds.GetRequests().back().id;
    half->ClearVoices();
    EXPECT_FALSE(half->IsSpeaking());
    EXPECT_FALSE(IsSoundBusy(sounds, id));
    EXPECT_TRUE(half->GetVoiceQueue().empty());
    // Two phrases have each reported one start and one stop.
    EXPECT_EQ(world.speaking.size(), 4u);
}

TEST_F(UnitVoiceTest, APhraseIsNotRepeatedWithinFiveSeconds) {
    // The waits add up: 0 plays, 2000 and 4999 are too early, and 5000 plays. The refused attempts
    // do not restart the five seconds, or the last row would stay silent.
    struct Case {
        std::uint32_t wait;
        bool plays;
    } cases[] = {{0, true}, {2000, false}, {4999 - 2000, false}, {1, true}};
    // The clock wraps 4096 ms after this value, so it lies between the second and third attempts.
    // The elapsed time must come from an unsigned difference to stay right.
    world.ms = 0xFFFFF000u; // across the clock's wrap
    for (const Case& c : cases) {
        world.ms += c.wait;
        // This is longer than a sound, so silence can come only from the repeat rule and not from
        // a phrase still playing.
        now += 2000; // the earlier phrase has ended
        const std::size_t before = Played().size();
        half->ClearVoices();
        half->QueueVoice(&hello, 29);
        EXPECT_EQ(Played().size() - before, c.plays ? 1u : 0u) << c.wait;
    }
}

TEST_F(UnitVoiceTest, AttackPhrasesBecomeTheAttackSound) {
    half->QueueVoice(&battle, 2);
    ASSERT_EQ(Played().size(), 1u);
    const int first = sounds.GetRequests().back().id;
    EXPECT_EQ(half->GetAttackSound(), first);
    // These 1200 ms outlast the sound, so the queue is empty before the phrase is tried again.
    Tick(12);
    EXPECT_TRUE(half->GetVoiceQueue().empty());
    // Within five seconds the same phrase is not played and the attack sound
    // stays; the unplayed entry leaves one tick after its start.
    half->QueueVoice(&battle, 2);
    EXPECT_EQ(Played().size(), 1u);
    EXPECT_EQ(half->GetAttackSound(), first);
    EXPECT_EQ(half->GetVoiceQueue().size(), 1u);
    Tick(1);
    EXPECT_TRUE(half->GetVoiceQueue().empty());
    // A different phrase is not held back by the repeat rule, so it plays at once and its sound
    // replaces the attack sound.
    half->QueueVoice(&hello, 28);
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_EQ(half->GetAttackSound(), sounds.GetRequests().back().id);
    // Other events leave the attack sound alone.
    Tick(12);
    // The queue has run empty, so this phrase starts at once; event 29 must still leave the attack
    // sound as it was.
    half->QueueVoice(&bye, 29);
    EXPECT_EQ(Played().size(), 3u);
    EXPECT_NE(half->GetAttackSound(), sounds.GetRequests().back().id);
}

TEST_F(UnitVoiceTest, NewerEventsDropTheEntriesTheySupersede) {
    half->QueueVoice(&hello, 29);
    half->QueueVoice(&bye, 3); // dropped: queue not empty and 3 does not queue
    half->QueueVoice(&bye, 30);
    half->QueueVoice(&battle, 31);
    EXPECT_EQ(half->GetVoiceQueue().size(), 3u);
    // A finished front entry is dropped before the new one is queued.
    now += 1000;
    // No tick has run since the sound ended, so the removal happens inside QueueVoice: three
    // entries lose one and gain one, and event 30 moves to the front.
    half->QueueVoice(&battle, 42);
    EXPECT_EQ(half->GetVoiceQueue().size(), 3u);
    EXPECT_EQ(half->GetVoiceQueue().front().event, 30);
    half->QueueVoice(nullptr, 29);
    EXPECT_EQ(half->GetVoiceQueue().size(), 3u);
    half->ClearVoices();
    struct Case {
        // Event 13 drops 9 but not 1, and 14 drops 1 but not 9; 15, 16 and 19 drop 3, and 17 drops
        // both 5 and 6. When the waiting entry is dropped, the new event is found at the front.
        int queued, event;
        bool dropped;
    } cases[] = {{9, 13, true}, {1, 14, true}, {3, 15, true},  {3, 16, true}, {5, 17, true},
                 {6, 17, true}, {3, 19, true}, {9, 14, false}, {1, 13, false}};
    for (const Case& c : cases) {
        half->ClearVoices();
        // From the second row on this phrase falls under the repeat rule and is silent, but its
        // entry still joins the queue. No tick runs that could remove it before the check.
        half->QueueVoice(&hello, c.queued);
        half->QueueVoice(&bye, c.event);
        ASSERT_FALSE(half->GetVoiceQueue().empty());
        EXPECT_EQ(half->GetVoiceQueue().front().event, c.dropped ? c.event : c.queued)
            << c.queued << " " << c.event;
    }
}

} // namespace

namespace {

using namespace unittest;

// Motion needs neither looks nor sounds, so this fixture installs only the client world.
class UnitMotionTest : public testing::Test {
protected:
    void SetUp() override {
        InstallUnitClientWorld(&world);
        unit = MakeUnit(units, 51);
        half.AddRef();
        unit->SetUnitHalf(&half);
        // The height of 99 is far from the fake ground at 0, so a unit that was put on the ground
        // cannot be mistaken for one left alone.
        unit->SetLocalPosition(Vector3{10.0f, 20.0f, 99.0f});
        unit->SetHeightOffset(0.5f);
    }
    void TearDown() override {
        // The half is declared after the unit pointer and the manager and is destroyed before that
        // manager, so the unit must let go of it here.
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
        InstallUnitClientWorld(nullptr);
    }
    RecordingClientWorld world;
    UnitManager units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope{&units, &unitWorld};
    CUnit* unit = nullptr;
    CUnitClientSpecific half;
};

TEST_F(UnitMotionTest, TimeGoingBackOnlyPutsTheUnitOnTheGround) {
    half.AdvanceTo(40.0f);
    EXPECT_EQ(half.GetMotionTime(), 40.0f);
    EXPECT_TRUE(world.moves.empty()) << "no route received yet: the unit stays where it is";
    // Going back from 40 to 30 keeps the time at 40 and x and y as they were; only the height is
    // set again.
    half.AdvanceTo(30.0f);
    EXPECT_EQ(half.GetMotionTime(), 40.0f);
    ASSERT_EQ(world.moves.size(), 1u);
    EXPECT_EQ(world.moves[0].x, 10.0f);
    EXPECT_EQ(world.moves[0].y, 20.0f);
    EXPECT_EQ(world.moves[0].z, unit->GetGroundHeight(10.0f, 20.0f) + 0.5f);
    // Not a number is no time at all.
    half.AdvanceTo(std::nanf(""));
    // Not-a-number compares false with everything, so a plain check for time going back would not
    // catch it. It must change neither the time nor the position.
    EXPECT_EQ(half.GetMotionTime(), 40.0f);
    EXPECT_EQ(world.moves.size(), 1u);
}

TEST_F(UnitMotionTest, TheReceivedRouteIsFollowed) {
    // The header is written directly into the half's own route, in place of one received from the
    // server.
    CRoute& route = *half.GetRoute();
    route.GetHeader().type = kMotionStand;
    route.GetHeader().startX = 60.0f; // AI-map units: world 30, 35
    route.GetHeader().startY = 70.0f;
    // Refreshing places the unit at the route's start at once, before any time has passed.
    half.RefreshMotion();
    ASSERT_FALSE(world.moves.empty());
    EXPECT_FLOAT_EQ(world.moves.back().x, 30.0f);
    EXPECT_FLOAT_EQ(world.moves.back().y, 35.0f);
    // Cleared so that the next check counts only the move made by AdvanceTo.
    world.moves.clear();
    half.AdvanceTo(5.0f);
    ASSERT_EQ(world.moves.size(), 1u);
    EXPECT_FLOAT_EQ(world.moves.back().x, 30.0f);
    EXPECT_EQ(half.GetMotionSpeedFactor(), 1.0f) << "no animation: factor 1";
}

} // namespace
