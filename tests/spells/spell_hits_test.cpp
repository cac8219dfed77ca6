// Spell objects over the server world's real units in the sample zone: their
// hits, heals and charms reach the units' server halves, and zone states
// carry the spells at work so that a restored zone goes on tick for tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ai/ai_map.h"
#include "ai/perception.h"
#include "effects/objects/effect_classes.h"
#include "foundation/random.h"
#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "gamedata/spells_database.h"
#include "mapobjects/object3d.h"
#include "mapobjects/server_halves.h"
#include "platform/runtime_rand.h"
#include "services/settings.h"
#include "spells/spell_classes.h"
#include "spells/spell_effects.h"
#include "spells/spell_works.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_prototype_block.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/hero_units_fixture.h"
#include "world/world_unit_server.h"
#include "writers/res_writer.h"
#include "writers/sample_game_data.h"
#include "writers/spell_class_writer.h"
#include "writers/spell_object_writer.h"
#include "writers/unit_stats_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<std::uint8_t> Bytes(CMemoryStream& stream) {
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

std::ptrdiff_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(n);
}

TEST(SpellHitToHitRecordTest, TheHitRecordReadsTheSpellsFieldsInPlace) {
    SpellHit lightning;
    lightning.shares[kShareElectrical] = 1.0f;
    lightning.distanceLimit = std::numeric_limits<float>::max();
    lightning.amount = 25.0f;
    lightning.rate = 1.0f;
    lightning.kind = 6;
    lightning.factor = 1.0f;
    SpellHit wall = lightning;
    wall.shares[kShareElectrical] = 0.0f;
    wall.shares[kShareTermical] = 1.0f;
    wall.amount = 20.0f;
    wall.rate = 0.5f;
    wall.lasting = 1;
    wall.extra = 2.0f;
    wall.flag = 1;

    HitRecord out;
    ASSERT_TRUE(SpellHitToHitRecord(lightning, out));
    EXPECT_EQ(out.shares[kShareElectrical], 1.0f);
    EXPECT_EQ(out.shares[kShareTermical], 0.0f);
    EXPECT_EQ(out.shares[kShareImpaling], 0.0f);
    EXPECT_EQ(out.skill, std::numeric_limits<float>::max());
    EXPECT_EQ(out.amount, 25.0f);
    EXPECT_EQ(out.armourFactor, 1.0f);
    EXPECT_EQ(out.location, 6);
    EXPECT_EQ(out.directionOverride, 0);
    EXPECT_EQ(out.backstabPower, 1.0f);
    EXPECT_EQ(out.weaponWord, 0);
    EXPECT_EQ(out.calledShot, 0);

    ASSERT_TRUE(SpellHitToHitRecord(wall, out));
    EXPECT_EQ(out.shares[kShareTermical], 1.0f);
    EXPECT_EQ(out.amount, 20.0f);
    EXPECT_EQ(out.armourFactor, 0.5f);
    EXPECT_EQ(out.directionOverride, 1);
    EXPECT_EQ(out.weaponWord, 0x40000000); // the bits of 2.0f
    EXPECT_EQ(out.calledShot, 1);

    // A value that is not finite is no hit, and the record stays as it was.
    struct Bad {
        const char* what;
        void (*spoil)(SpellHit&);
    };
    const Bad bad[] = {
        {"amount NaN", [](SpellHit& h) { h.amount = kNaN; }},
        {"rate infinite", [](SpellHit& h) { h.rate = kInf; }},
        {"share NaN", [](SpellHit& h) { h.shares[kShareChemical] = kNaN; }},
        {"distance infinite", [](SpellHit& h) { h.distanceLimit = kInf; }},
        {"factor NaN", [](SpellHit& h) { h.factor = kNaN; }},
        {"extra infinite", [](SpellHit& h) { h.extra = -kInf; }},
    };
    for (const Bad& b : bad) {
        SpellHit hit = lightning;
        b.spoil(hit);
        HitRecord kept = out;
        EXPECT_FALSE(SpellHitToHitRecord(hit, kept)) << b.what;
        EXPECT_EQ(kept.amount, out.amount) << b.what;
        EXPECT_EQ(kept.armourFactor, out.armourFactor) << b.what;
    }
}

class SpellHitsTest : public worldfakes::HeroUnitsTest {
protected:
    void SetUp() override {
        HeroUnitsTest::SetUp();
        reswriter::ResPackWriter pack;
        pack.Add("spells.sdb", gamedatawriter::SampleSpellsDatabase(false));
        pack.WriteFile(dir.file("spells.res"));
        ASSERT_EQ(LoadSpellsDatabase(GetSpellsDatabase(), dir.path().string() + "/", "spells.res"), 1);
        WriteSampleZones();
        works = std::make_unique<CSpellWorks>(*world);
        WorldServerLinks l = world->GetLinks();
        l.spells = works.get();
        world->SetLinks(l);
        ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
        world->SetZoneType(kZoneGame);
        target = world->GetObjectById(zonewriter::kUnitId);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(UnitOf(zonewriter::kUnitId), nullptr);
        GiveWholeBody(*UnitOf(zonewriter::kUnitId));
    }
    // Six whole 10-point locations and 60 hit points.
    static void GiveWholeBody(CUnit& unit) {
        const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
        CUnitStats stats;
        ASSERT_TRUE(stats.LoadImage(image.data(), image.size()));
        unit.SetUnitStats(stats);
        CMapObjectServer* half = unit.GetServerHalf();
        ASSERT_NE(half, nullptr);
        ObjectParams p;
        p.hitPoints = p.maxHitPoints = 60.0f;
        half->SetParameters(BlockFromObjectParams(p));
    }
    void TearDown() override {
        HeroUnitsTest::TearDown();
        works.reset();
    }
    static CWorldSpell Spell(int type, float strength, std::int32_t duration = 0, float radius = 2.0f) {
        CSpell spell;
        spell.Init();
        spell.SetIdentifier(type << 16 | 1);
        spell.effect.prototypeIndex = std::uint8_t(type);
        spell.effect.duration = duration;
        spell.effect.strength = strength;
        spell.effect.radius = radius;
        spell.targetCount = 1;
        return CWorldSpell(spell);
    }
    int HitPoints(std::int32_t key) {
        int current = 0, maximum = 0;
        works->GetSpellWorld().GetHitPoints(key, current, maximum);
        return current;
    }
    void Cast(int type, float strength, IWorldObject* caster, IWorldObject* at, std::int32_t duration = 0) {
        CWorldSpell spell = Spell(type, strength, duration);
        const Vector3 from = caster ? caster->GetPosition() : Vector3{at->GetPosition().x - 4.0f,
                                                                       at->GetPosition().y, 0.0f};
        world->ApplySpellToTarget(spell, caster, from, at, at->GetPosition(), 0);
    }
    std::vector<std::uint8_t> Save() {
        CMemoryStream stream;
        world->SaveZone(stream);
        return Bytes(stream);
    }
    std::vector<std::uint8_t> UnitBytes(std::int32_t id) {
        CMemoryStream stream;
        stream.SetVersion(kSaveChunkVersion);
        UnitOf(id)->Save(stream);
        return Bytes(stream);
    }
    int Load(const std::vector<std::uint8_t>& bytes) {
        CMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        stream.SetVersion(kSaveChunkVersion);
        return world->LoadSave(stream, nullptr);
    }

    std::unique_ptr<CSpellWorks> works;
    IWorldObject* target = nullptr;
};

// Each spell's hit reaches the unit's server half: direct hits and lasting
// areas take hit points, healing gives them back, a spell without a hit
// leaves them, and a strong enough hit kills.
TEST_F(SpellHitsTest, SpellsHurtHealAndKillTheUnitsTheyReach) {
    const int full = HitPoints(zonewriter::kUnitId);
    ASSERT_GT(full, 0);
    struct Case {
        const char* what;
        int type;
        float strength;
        std::int32_t duration;
        int ticks;
        int change; // -1 fewer hit points, 0 the same, +1 more
    };
    const Case cases[] = {
        {"lightning", 1, 1.0f, 0, 0, -1},         {"acid column", 5, 1.0f, 0, 20, -1},
        {"poison cloud", 8, 2.0f, 8, 10, -1},     {"invoke light", 4, 1.0f, 0, 0, -1},
        {"healing", 24, 2.0f, 0, 0, +1},          {"nothing", 22, 50.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int before = HitPoints(zonewriter::kUnitId);
        Cast(c.type, c.strength, nullptr, target, c.duration);
        for (int i = 0; i < c.ticks; ++i)
            world->WorldTick(true);
        const int after = HitPoints(zonewriter::kUnitId);
        if (c.change < 0)
            EXPECT_LT(after, before) << c.what;
        else if (c.change > 0)
            EXPECT_GT(after, before) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        EXPECT_FALSE(target->IsDead()) << c.what;
    }
    EXPECT_LT(HitPoints(zonewriter::kUnitId), full);

    Cast(1, 1.0e6f, nullptr, target);
    EXPECT_TRUE(target->IsDead());
}

// A charm tames step by step until the target is the caster's player's; a
// caster of no player charms nothing; too little power fails at the first
// step and tells the caster's player.
TEST_F(SpellHitsTest, CharmTamesOrFails) {
    CPlayer& player = MakePlayer(0);
    const Vector3 at = target->GetPosition();
    world->AddUnitToServer(5000, "Villager", "tamer", {at.x - 3.0f, at.y, 0.0f});
    world->AddUnitToServer(5001, "Villager", "lonely", {at.x + 3.0f, at.y, 0.0f});
    IWorldObject* tamer = world->GetObjectById(5000);
    IWorldObject* lonely = world->GetObjectById(5001);
    ASSERT_NE(tamer, nullptr);
    ASSERT_NE(lonely, nullptr);
    UnitOf(5000)->SetPlayer(&player);
    ASSERT_EQ(works->GetSpellWorld().GetPlayerNumber(5000), 0);
    auto* half = dynamic_cast<CUnitServer*>(UnitOf(zonewriter::kUnitId)->GetHalf());
    ASSERT_NE(half, nullptr);

    struct Case {
        const char* what;
        IWorldObject* caster;
        float power;
        int tameState;
        int playerNumber;
    };
    const Case cases[] = {
        {"too weak", tamer, -1.0e6f, 0, -1},
        {"no player", lonely, 1.0e6f, 0, -1},
        {"tamed", tamer, 1.0e6f, 3, 0},
    };
    for (const Case& c : cases) {
        Cast(36, c.power, c.caster, target);
        EXPECT_EQ(half->GetTameState(), c.tameState) << c.what;
        EXPECT_EQ(works->GetSpellWorld().GetPlayerNumber(zonewriter::kUnitId), c.playerNumber) << c.what;
        EXPECT_EQ(world->GetActiveSpellCount(), 0u) << c.what;
    }
    EXPECT_EQ(UnitOf(zonewriter::kUnitId)->GetSide(), UnitOf(5000)->GetSide());
}

// A zone saved with a wall burning, a ball in flight and a bolt's light
// fading restores them: saved again at once it gives the same bytes, and
// ticked on, the spells hurt the unit tick for tick as in the zone that was
// never saved and leave it in the same state.
TEST_F(SpellHitsTest, ZoneStatesCarryTheSpellsAtWork) {
    const Vector3 at = target->GetPosition();
    CWorldSpell wall = Spell(6, 4.0f, 40, 3.0f);
    world->ApplySpellToTarget(wall, nullptr, {at.x - 5.0f, at.y, 0.0f}, nullptr, at, 3);
    CWorldSpell ball = Spell(3, 1.0f, 0, 2.0f);
    world->ApplySpellToTarget(ball, nullptr, {at.x - 6.0f, at.y + 1.0f, 0.0f}, nullptr,
                              {at.x + 1.0f, at.y + 1.0f, 0.0f}, 0);
    Cast(1, 1.0f, nullptr, target);
    world->WorldTick(true);
    world->WorldTick(true);
    ASSERT_EQ(world->GetActiveSpellCount(), 3u);

    const std::vector<std::uint8_t> first = Save();
    const CRandom random = SharedRandom();

    std::vector<int> hitPoints;
    for (int i = 0; i < 30; ++i) {
        world->WorldTick(true);
        hitPoints.push_back(HitPoints(zonewriter::kUnitId));
    }
    const std::size_t activeLater = world->GetActiveSpellCount();
    const std::vector<std::uint8_t> later = UnitBytes(zonewriter::kUnitId);
    EXPECT_LT(hitPoints.back(), hitPoints.front());

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    SharedRandom() = random;
    target = world->GetObjectById(zonewriter::kUnitId);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(world->GetActiveSpellCount(), 3u);
    EXPECT_EQ(FirstDifference(Save(), first), -1);
    for (int i = 0; i < 30; ++i) {
        world->WorldTick(true);
        EXPECT_EQ(HitPoints(zonewriter::kUnitId), hitPoints[std::size_t(i)]) << "tick " << i;
    }
    EXPECT_EQ(world->GetActiveSpellCount(), activeLater);
    EXPECT_EQ(FirstDifference(UnitBytes(zonewriter::kUnitId), later), -1);

}

// What stands where the spells' records go: the end mark, sound records
// and damaged ones. A state the world cannot take is refused whole.
TEST_F(SpellHitsTest, ZoneStatesWithDamagedSpellRecordsAreRefused) {
    const std::vector<std::uint8_t> none = Save();
    Cast(5, 3.0f, nullptr, target);
    const std::vector<std::uint8_t> one = Save();
    const std::ptrdiff_t at18 = FirstDifference(none, one);
    ASSERT_GT(at18, 0);
    const auto head = std::vector<std::uint8_t>(none.begin(), none.begin() + at18);
    const auto tail = std::vector<std::uint8_t>(none.begin() + at18 + 1, none.end());

    spellobjectwriter::SavedSpellObject sound;
    sound.prototypeIndex = 5;
    sound.identifier = 5 << 16 | 7;
    sound.targetKey = zonewriter::kUnitId;
    sound.phase = 2;
    sound.ticksLeft = 12;
    sound.strength = 3.0f;
    sound.position = sound.positionAgain = {target->GetPosition().x, target->GetPosition().y, 0.0f};
    spellobjectwriter::SavedSpellObject unknown = sound;
    unknown.identifier = 200 << 16 | 1;
    spellobjectwriter::SavedSpellObject lost = sound;
    lost.positionAgain = {kNaN, 0.0f, 0.0f};
    const std::vector<std::uint8_t> good = spellobjectwriter::ZoneSpellRecordBytes(sound, 0);
    // The creation value (the healing's "unhurt" test, the effect record's
    // trailing byte) is kept beside the saved form.
    const std::vector<std::uint8_t> valued = spellobjectwriter::ZoneSpellRecordBytes(sound, 0x1234567);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> records; // what stands between the head and the tail
        bool loads;
        std::size_t spells;
    };
    std::vector<Case> cases;
    cases.push_back({"no spells", {0}, true, 0});
    {
        std::vector<std::uint8_t> r{1};
        r.insert(r.end(), good.begin(), good.end());
        r.push_back(1);
        r.insert(r.end(), valued.begin(), valued.end());
        r.push_back(0);
        cases.push_back({"two written records, one with a creation value", r, true, 2});
    }
    {
        std::vector<std::uint8_t> r{1};
        const auto bytes = spellobjectwriter::ZoneSpellRecordBytes(unknown, 0);
        r.insert(r.end(), bytes.begin(), bytes.end());
        r.push_back(0);
        cases.push_back({"an unknown prototype", r, false, 0});
    }
    {
        std::vector<std::uint8_t> r{1};
        const auto bytes = spellobjectwriter::ZoneSpellRecordBytes(lost, 0);
        r.insert(r.end(), bytes.begin(), bytes.end());
        r.push_back(0);
        cases.push_back({"a position that is not finite", r, false, 0});
    }
    {
        std::vector<std::uint8_t> r{1};
        r.insert(r.end(), good.begin(), good.begin() + 20);
        cases.push_back({"a record cut short", r, false, 0});
    }
    {
        std::vector<std::uint8_t> r{1};
        r.insert(r.end(), good.begin(), good.end() - 1);
        cases.push_back({"a record cut inside its creation value", r, false, 0});
    }
    cases.push_back({"a mark that is neither 0 nor 1", {2}, false, 0});

    for (const Case& c : cases) {
        std::vector<std::uint8_t> state = head;
        state.insert(state.end(), c.records.begin(), c.records.end());
        // A record cut short ends the state there.
        if (c.loads || c.records.front() == 2)
            state.insert(state.end(), tail.begin(), tail.end());
        EXPECT_EQ(Load(state), c.loads ? 1 : 0) << c.what << ": " << world->GetZoneError();
        EXPECT_EQ(world->GetActiveSpellCount(), c.spells) << c.what;
        if (c.loads) {
            EXPECT_EQ(FirstDifference(Save(), state), -1) << c.what;
        }
    }

    // A world that cannot make spell objects refuses a state that has some.
    ASSERT_EQ(Load(one), 1) << world->GetZoneError();
    WorldServerLinks l = world->GetLinks();
    l.spells = nullptr;
    world->SetLinks(l);
    EXPECT_EQ(Load(one), 0);
    EXPECT_EQ(world->GetActiveSpellCount(), 0u);
}

} // namespace

namespace {

// What a unit's server half asks of the world it fights in: its casts become
// spell objects that hurt, the difficulty in force, and whether a body's
// kept belongings are open to a player.
TEST_F(SpellHitsTest, TheUnitsWorldCastsGivesTheDifficultyAndJudgesBodies) {
    IUnitServerWorld* seams = FindWorldForUnits(world->GetMapObjectManager());
    ASSERT_NE(seams, nullptr);
    const Vector3 at = target->GetPosition();
    world->AddUnitToServer(5000, "Villager", "caster", {at.x - 3.0f, at.y, 0.0f});
    CUnit* caster = UnitOf(5000);
    ASSERT_NE(caster, nullptr);

    struct Cast {
        const char* what;
        int type;
        float strength;
        bool hurts;
        std::size_t kept;
    };
    const Cast casts[] = {
        {"lightning", 1, 1.0f, true, 1},
        {"healing", 24, 1.0f, false, 1},
        {"no show", 22, 5.0f, false, 0},
    };
    for (const Cast& c : casts) {
        CSpell spell;
        spell.Init();
        spell.SetIdentifier(c.type << 16 | 3);
        spell.effect.prototypeIndex = std::uint8_t(c.type);
        spell.effect.strength = c.strength;
        spell.targetCount = 1;
        const int before = HitPoints(zonewriter::kUnitId);
        const std::size_t running = world->GetActiveSpellCount();
        seams->ApplySpell(spell, *caster, caster->GetLocalPosition(), UnitOf(zonewriter::kUnitId), at);
        EXPECT_EQ(world->GetActiveSpellCount(), running + c.kept) << c.what;
        if (c.hurts) {
            EXPECT_LT(HitPoints(zonewriter::kUnitId), before) << c.what;
        } else {
            EXPECT_GE(HitPoints(zonewriter::kUnitId), before) << c.what;
        }
    }

    const std::int32_t saved = GetSettings().difficultyInForce;
    const std::pair<std::int32_t, int> levels[] = {{0, 0}, {1, 1}, {2, 2}, {-4, 0}, {9, 2}};
    for (const auto& [inForce, level] : levels) {
        GetSettings().difficultyInForce = inForce;
        EXPECT_EQ(seams->GetDifficulty(), level) << inForce;
    }
    GetSettings().difficultyInForce = saved;

    // Belongings kept for the body are open to anyone when no hero owns them.
    CPlayer& player = MakePlayer(0);
    CMapObject& body = *UnitOf(zonewriter::kUnitId);
    EXPECT_FALSE(seams->CanLootBody(body, &player));
    EXPECT_FALSE(seams->CanLootBody(body, nullptr));
    world->StoreBodyBelongings(zonewriter::kUnitId, -1, 25, {});
    EXPECT_TRUE(seams->CanLootBody(body, &player));
    EXPECT_TRUE(seams->CanLootBody(body, nullptr));
    EXPECT_FALSE(seams->CanLootBody(*caster, &player));
}

} // namespace

namespace {

// Effects are made by the maker the effects library will install; this one
// records what it is asked for and makes none, so the spell goes on without
// them and its hit still lands.
struct RecordingEffectMaker : ISpellEffectMaker {
    ISpellEffect* MakeEffect(const SpellEffectSetup& setup) override {
        asked.push_back(setup);
        return nullptr;
    }
    std::vector<SpellEffectSetup> asked;
};

TEST_F(SpellHitsTest, SpellsAskTheInstalledMakerForTheirEffects) {
    RecordingEffectMaker maker;
    works->GetSpellWorld().SetEffectMaker(&maker);
    const Vector3 at = target->GetPosition();
    struct Case {
        const char* what;
        int type;
        std::vector<int> classes; // in the order the start asks for them
        const char* sound;
    };
    const Case cases[] = {
        {"lightning", 1, {kEffectLightning, kEffectSound, kEffectPointLight}, "magic\\lightning\\start.wav"},
        {"acid column", 5, {kEffectParticle, kEffectSound, kEffectPointLight}, "magic\\Acidcolumn\\start.wav"},
        {"poison cloud", 8, {kEffectParticle, kEffectSoundSequence, kEffectPointLight}, "magic\\poison\\start.wav"},
    };
    for (const Case& c : cases) {
        maker.asked.clear();
        const int before = HitPoints(zonewriter::kUnitId);
        Cast(c.type, 1.0f, nullptr, target, 8);
        std::vector<int> classes;
        std::string sound;
        for (const SpellEffectSetup& setup : maker.asked) {
            classes.push_back(setup.classCode);
            if (sound.empty() && (setup.classCode == kEffectSound || setup.classCode == kEffectSoundSequence))
                sound = setup.sound;
        }
        EXPECT_EQ(classes, c.classes) << c.what;
        EXPECT_EQ(sound, c.sound) << c.what;
        if (c.type == 1) {
            // The bolt ends at the target and the hit lands without it.
            ASSERT_FALSE(maker.asked.empty());
            EXPECT_FLOAT_EQ(maker.asked.front().end.x, at.x) << c.what;
            EXPECT_FLOAT_EQ(maker.asked.front().end.y, at.y) << c.what;
            EXPECT_LT(HitPoints(zonewriter::kUnitId), before) << c.what;
        }
    }
    works->GetSpellWorld().SetEffectMaker(nullptr);
}

// The world's own maker: a cast's requests become effects of the world's
// table, each filled from its request, and the spell object reaches them by
// key; a fire arrow flies at its target, arrives, and the spell's impact
// rides on the target.
TEST_F(SpellHitsTest, SpellsMakeTheWorldsEffectsAndReadTheirMissilesArrival) {
    CSpellWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        CSpellWorks& works;
        ~EndWorld() {
            world.Destroy();
            works.GetSpellWorld().SetEffectMaker(nullptr);
        }
    } endWorld{*world, *works};
    WorldServerLinks l = world->GetLinks();
    l.sourceEffects = &effects;
    world->SetLinks(l);
    works->GetSpellWorld().SetEffectMaker(&effects);
    const Vector3 at = target->GetPosition();
    auto all = [&](int classCode) {
        std::vector<CEffect*> out;
        for (const auto& entry : world->GetEffects().GetMap())
            if (auto* e = dynamic_cast<CEffect*>(entry.second); e && e->GetClassCode() == classCode)
                out.push_back(e);
        return out;
    };

    Cast(1, 1.0f, nullptr, target, 8);
    const auto bolts = all(effectclass::kLightning);
    ASSERT_EQ(bolts.size(), 1u);
    auto* bolt = dynamic_cast<CEffectLightning*>(bolts.front());
    EXPECT_FLOAT_EQ(bolt->endPoint.x, at.x);
    EXPECT_FLOAT_EQ(bolt->endPoint.y, at.y);
    EXPECT_EQ(bolt->endObjectId, zonewriter::kUnitId);
    EXPECT_GT(bolt->kind, 0.0f);
    // The spell's form of the bolt, by key, tells the ends it was made with.
    ISpellEffect* held = works->GetSpellWorld().FindEffect(bolt->GetKey());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetClassCode(), kEffectLightning);
    EXPECT_FLOAT_EQ(held->GetSetup().end.x, at.x);
    const auto sounds = all(effectclass::kSound);
    ASSERT_EQ(sounds.size(), 1u);
    auto* start = dynamic_cast<CEffectSound*>(sounds.front());
    EXPECT_EQ(start->GetNameText(), "magic\\lightning\\start.wav");
    EXPECT_EQ(start->loop, 0);
    EXPECT_FLOAT_EQ(start->minDistance, 10.0f);
    EXPECT_FLOAT_EQ(start->maxDistance, 50.0f);
    const auto lights = all(effectclass::kPointLight);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(dynamic_cast<CEffectPointLight*>(lights.front())->lightFlags, 2112);
    // The bolt goes with its spell.
    for (int i = 0; i < 40 && !all(effectclass::kLightning).empty(); ++i)
        world->WorldTick(false);
    EXPECT_TRUE(all(effectclass::kLightning).empty());

    // A fire arrow from four to the west.
    Cast(0, 1.0f, nullptr, target);
    const auto missiles = all(effectclass::kArrow);
    ASSERT_EQ(missiles.size(), 1u);
    auto* arrow = dynamic_cast<CEffectArrow*>(missiles.front());
    EXPECT_EQ(arrow->targetId, zonewriter::kUnitId);
    EXPECT_EQ(arrow->particleType, 8209);
    EXPECT_EQ(arrow->soundName, "magic\\Firearrow\\circle.wav");
    EXPECT_EQ(arrow->launched, 0);
    EXPECT_NEAR(arrow->position.x, at.x - 4.0f, 0.01f);
    bool impact = false;
    for (int i = 0; i < 20 && !impact; ++i) {
        world->WorldTick(false);
        for (CEffect* e : all(effectclass::kParticle))
            impact = impact || (dynamic_cast<CEffectParticle*>(e)->typeId == 8257 &&
                                dynamic_cast<CEffectParticle*>(e)->carrierId == zonewriter::kUnitId);
    }
    EXPECT_TRUE(impact);
    EXPECT_TRUE(all(effectclass::kArrow).empty());
}

// A client world that takes only fog areas: the cells each area it was
// handed covers.
class FogRecordingHost : public IEffectHost {
public:
    bool IsServer() const override { return false; }
    std::int32_t GetTickCount() override { return 3; }
    std::int32_t GetChangeTick() override { return 3; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return SharedRandom(); }
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
    std::int64_t GetMapCellCount() override { return 1 << 24; }
    int AddFog() override { return int(areas.size()); }
    void SetFogArea(int, const std::vector<std::uint8_t>& area) override { areas.push_back(area); }
    std::vector<std::vector<std::uint8_t>> areas;
};

// A vision spell lifts the fog over what its target's eyes see: the server
// works the area out each tick for the spell's whole time (it does not end
// in its first tick), from the target's eyes with the caster's sight values,
// and a client mirror hands that very area to its fog.
TEST_F(SpellHitsTest, AVisionSpellShowsWhatItsTargetSeesForItsWholeTime) {
    CSpellWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        CSpellWorks& works;
        ~EndWorld() {
            world.Destroy();
            works.GetSpellWorld().SetEffectMaker(nullptr);
        }
    } endWorld{*world, *works};
    WorldServerLinks l = world->GetLinks();
    l.sourceEffects = &effects;
    world->SetLinks(l);
    works->GetSpellWorld().SetEffectMaker(&effects);
    const Vector3 at = target->GetPosition();
    world->AddUnitToServer(5000, "Villager", "seer", {at.x - 3.0f, at.y, 0.0f});
    IWorldObject* seer = world->GetObjectById(5000);
    ASSERT_NE(seer, nullptr);
    // The sample units sense nothing: the target gets a side sight of 3
    // units, which covers the half disc in front of it without a sight test.
    {
        CUnitStats stats = UnitOf(zonewriter::kUnitId)->GetUnitStats();
        stats.peripheralRange = 3.0f;
        UnitOf(zonewriter::kUnitId)->SetUnitStats(stats);
    }

    const std::int32_t duration = 12;
    Cast(23, 1.0f, seer, target, duration);
    CEffectShowVisibility* sight = nullptr;
    for (const auto& entry : world->GetEffects().GetMap())
        if (auto* e = dynamic_cast<CEffectShowVisibility*>(entry.second))
            sight = e;
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->viewerId, zonewriter::kUnitId);
    EXPECT_EQ(sight->otherUnitId, 5000);
    const std::int32_t key = sight->GetKey();

    // The area the target's eyes cover with the seer's sight values, worked
    // out on the zone's AI map here for comparison.
    auto expected = [&]() {
        auto* viewer = dynamic_cast<IPerceptionUnit*>(static_cast<CMapObject*>(UnitOf(zonewriter::kUnitId)));
        auto* other = dynamic_cast<IPerceptionUnit*>(static_cast<CMapObject*>(UnitOf(5000)));
        CVisibleArea area;
        if (viewer && other)
            ComputeVisibleArea(*viewer, *other, world->GetAIMap().GetMap(), area);
        CMemoryStream bytes;
        area.Save(bytes);
        return std::vector<std::uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize());
    };
    for (int tick = 1; tick < duration - 1; ++tick) {
        world->WorldTick(true);
        ASSERT_EQ(world->FindEffect(key), dynamic_cast<IWorldEffect*>(sight)) << "tick " << tick;
    }
    EXPECT_EQ(sight->area, expected());
    ASSERT_TRUE(CEffectShowVisibility::IsValidArea(sight->area, 0));
    std::int32_t head[4];
    std::memcpy(head, sight->area.data(), sizeof head);
    EXPECT_NE(head[0], 2147483647) << "the area covers the map";
    // Cells of half a unit, all within the side sight's reach of the
    // target's eyes, and about half the disc of 6 cells' radius.
    std::size_t covered = 0;
    const Vector3 eye = target->GetPosition();
    for (std::int32_t y = 0; y < head[3]; ++y)
        for (std::int32_t x = 0; x < head[2]; ++x) {
            if (!sight->area[16 + std::size_t(y) * std::size_t(head[2]) + std::size_t(x)])
                continue;
            ++covered;
            const float dx = 0.5f * float(head[0] + x) - eye.x;
            const float dy = 0.5f * float(head[1] + y) - eye.y;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), 3.0f + 0.01f) << x << ", " << y;
        }
    EXPECT_GT(covered, 40u);
    EXPECT_LT(covered, 90u);
    EXPECT_FLOAT_EQ(sight->position.x, target->GetPosition().x);
    // The same area seen again is not sent again.
    const std::int32_t changed = sight->changeTick;
    world->WorldTick(true);
    ASSERT_NE(world->FindEffect(key), nullptr);
    EXPECT_EQ(sight->changeTick, changed);

    // A client's mirror, made from the creation stream the players get,
    // hands the area to a fog of its own.
    FogRecordingHost clientHost;
    CEffectManager client{&clientHost};
    client.Init();
    CMemoryStream bytes;
    auto* replicated = dynamic_cast<IReplicatedEffect*>(world->FindEffect(key));
    ASSERT_NE(replicated, nullptr);
    replicated->WriteChanges(bytes, true);
    ASSERT_GT(bytes.GetSize(), 16);
    bytes.Seek(0);
    auto* mirror =
        dynamic_cast<CEffectShowVisibility*>(client.RegisterInstant(effectclass::kShowVisibility, 1));
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(mirror->ReadMessage(kEffectCreateMode, bytes), 1);
    ASSERT_FALSE(clientHost.areas.empty());
    EXPECT_EQ(clientHost.areas.back(), sight->area);

    // The effect goes with its spell.
    for (int i = 0; i < 40 && world->FindEffect(key); ++i)
        world->WorldTick(true);
    EXPECT_EQ(world->FindEffect(key), nullptr);
}

// A spell's missile aims at the middle of its target's figure: the z of its
// bounds centre plus half the top of its box above its feet.
TEST_F(SpellHitsTest, AMissileAimsAtTheHeightOfItsTargetsFigure) {
    CSpellWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        CSpellWorks& works;
        ~EndWorld() {
            world.Destroy();
            works.GetSpellWorld().SetEffectMaker(nullptr);
        }
    } endWorld{*world, *works};
    WorldServerLinks l = world->GetLinks();
    l.sourceEffects = &effects;
    world->SetLinks(l);
    works->GetSpellWorld().SetEffectMaker(&effects);
    auto* figure = dynamic_cast<CObject3D*>(static_cast<CMapObject*>(UnitOf(zonewriter::kUnitId)));
    ASSERT_NE(figure, nullptr);
    // A box from the feet to 1.8 above them: centre 0.9, top 0.9 above it.
    figure->SetBounds(Vector3{-0.3f, -0.3f, 0.0f}, Vector3{0.3f, 0.3f, 1.8f});
    const float height = 0.9f + 0.45f;
    EXPECT_FLOAT_EQ(effects.GetObjectAimHeight(zonewriter::kUnitId), height);
    EXPECT_EQ(effects.GetObjectAimHeight(-1), 0.0f);
    EXPECT_EQ(effects.GetObjectAimHeight(987654), 0.0f);

    Cast(0, 1.0f, nullptr, target);
    CEffectArrow* arrow = nullptr;
    for (const auto& entry : world->GetEffects().GetMap())
        if (auto* e = dynamic_cast<CEffectArrow*>(entry.second))
            arrow = e;
    ASSERT_NE(arrow, nullptr);
    const Vector3 from = arrow->position;
    const Vector3 aim = target->GetPosition();
    world->WorldTick(false);
    ASSERT_NE(world->FindEffect(arrow->GetKey()), nullptr);
    // One step along the line from where it was fired to the aim point.
    const float dx = aim.x - from.x, dy = aim.y - from.y, dz = aim.z + height - from.z;
    const float d = std::sqrt(dx * dx + dy * dy);
    ASSERT_GT(d, CEffectProjectile::kStep);
    EXPECT_NEAR(arrow->velocity.z, dz * CEffectProjectile::kStep / d, 1e-4f);
    EXPECT_NEAR(arrow->position.z, from.z + dz * CEffectProjectile::kStep / d, 1e-4f);
}

// The server world is deterministic: the same recorded casts in two fresh
// runs of the zone, from the same seeds, give the same effect messages tick
// for tick (each changed effect's key, class, create and update bytes).
TEST_F(SpellHitsTest, RecordedCastsGiveTheSameEffectMessagesInTwoRuns) {
    // The fixture's links: the world's own AI map goes with each world.
    const WorldServerLinks base = links;
    auto run = [&]() {
        std::vector<std::uint8_t> messages;
        world.reset();
        works.reset();
        world = std::make_unique<CWorldServer>();
        works = std::make_unique<CSpellWorks>(*world);
        auto effects = std::make_unique<CSpellWorldEffects>(*world);
        effects->Init();
        WorldServerLinks l = base;
        l.spells = works.get();
        l.sourceEffects = effects.get();
        l.weather = effects.get();
        world->SetLinks(l);
        EXPECT_EQ(world->Create(), 1);
        works->GetSpellWorld().SetEffectMaker(effects.get());
        std::uint32_t material[CRandom::kSize];
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = 0x9E3779B9u * std::uint32_t(i + 1);
        SharedRandom().SeedWith(material);
        RuntimeSeedRand(1);
        EXPECT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
        world->SetZoneType(kZoneGame);
        target = world->GetObjectById(zonewriter::kUnitId);
        EXPECT_NE(target, nullptr);
        if (!target)
            return messages;
        CMemoryStream out;
        for (int tick = 0; tick < 80; ++tick) {
            if (tick == 0)
                Cast(1, 1.0f, nullptr, target, 8);
            if (tick == 5)
                Cast(0, 1.0f, nullptr, target);
            if (tick == 12)
                Cast(8, 2.0f, nullptr, target, 20);
            if (tick == 30)
                Cast(3, 1.0f, nullptr, target);
            world->WorldTick(false);
            out.WriteInt32(tick);
            for (const auto& [key, effect] : world->GetEffects().GetMap()) {
                auto* replicated = dynamic_cast<IReplicatedEffect*>(effect);
                if (!replicated || effect->GetChangeTick() != world->GetSegmentCount())
                    continue;
                out.WriteInt32(key);
                out.WriteInt32(replicated->GetEffectClass());
                replicated->WriteChanges(out, true);
                replicated->WriteChanges(out, false);
            }
        }
        messages.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        works->GetSpellWorld().SetEffectMaker(nullptr);
        world->Destroy();
        return messages;
    };
    const std::vector<std::uint8_t> first = run();
    const std::vector<std::uint8_t> second = run();
    // Far more than the tick stamps alone: the casts made effects.
    EXPECT_GT(first.size(), 80u * 4u + 200u);
    EXPECT_EQ(first, second);
}

} // namespace

namespace {

// Class records as the table file holds them (types 1 and 2 here).
std::vector<std::uint8_t> ClassTableBytes(bool lightningNeedsSight) {
    spellclasswriter::SpellClassRecordSpec lightning;
    lightning.prototypeIndex = 1;
    lightning.needsSight = lightningNeedsSight;
    lightning.castTime = 12;
    spellclasswriter::SpellClassRecordSpec fireball;
    fireball.prototypeIndex = 3;
    fireball.silent = true;
    fireball.projectileKind = 2;
    fireball.projectileSpeed = 5.0f;
    return spellclasswriter::SpellClassTableBytes({lightning, fireball});
}

// The line of fire on the zone's AI map runs from the caster's eye to the
// target's eye: open ground lets it through, a wall of the map stops it, a
// screen only dims it, and a spell whose class needs no sight passes the
// wall. The ends stand at the ground of the AI map's tiles plus the eyes.
TEST_F(SpellHitsTest, LinesOfFireAreJudgedOnTheAIMap) {
    CAIMap& map = world->GetAIMap().GetMap();
    ASSERT_TRUE(map.IsLoaded());
    const Vector3 at = target->GetPosition();
    world->AddUnitToServer(5000, "Villager", "caster", {at.x - 4.0f, at.y, 0.0f});
    IWorldObject* caster = world->GetObjectById(5000);
    ASSERT_NE(caster, nullptr);
    // Units whose figures gave no sizes see from their movement layer's
    // walker height.
    const Vector3 from = caster->GetPosition();

    // Tiles across the line half-way: a wall that stops sight, or a screen.
    int wx = 0, wy = 0;
    ASSERT_TRUE(AITileOfPoint(at.x - 2.0f, at.y, wx, wy));
    const int top = int(std::lround(10.0f * map.GetHeightScale()));
    auto place = [&](int sight, bool add) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = 0; dx <= 1; ++dx) {
                if (add)
                    map.AddInterval(wx + dx, wy + dy, 1, top, 0, sight);
                else
                    map.RemoveInterval(wx + dx, wy + dy, 1, top, 0, sight);
            }
    };

    CSpellClassTable classes;
    struct Case {
        const char* what;
        int wall; // -1 none, else the sight value of the wall's tiles
        bool lightningNeedsSight;
        bool withCaster;
        float originZ;
        bool free;
    };
    const Case cases[] = {
        {"open ground, eye to eye", -1, true, true, 0.0f, true},
        {"open ground, no caster, origin on the ground", -1, true, false, 0.0f, true},
        {"a wall between", 0, true, true, 0.0f, false},
        {"a wall, no caster", 0, true, false, 0.5f, false},
        {"a screen between", 3, true, true, 0.0f, true},
        {"a wall, the class needs no sight", 0, false, true, 0.0f, true},
    };
    CWorldSpell lightning = Spell(1, 1.0f);
    for (const Case& c : cases) {
        const auto bytes = ClassTableBytes(c.lightningNeedsSight);
        ASSERT_TRUE(classes.Load(bytes.data(), bytes.size())) << classes.GetError();
        works->SetClassTable(&classes);
        if (c.wall >= 0)
            place(c.wall, true);
        Vector3 origin = from;
        origin.z = c.originZ;
        EXPECT_EQ(works->IsSpellPathFree(lightning, c.withCaster ? caster : nullptr, origin, *target, at), c.free)
            << c.what;
        if (c.wall >= 0)
            place(c.wall, false);
    }

    // The world's casts at the units around a point follow the line: a wall
    // keeps the bolt from its target, open ground lets it hurt.
    works->SetClassTable(nullptr);
    CSpell area;
    area.Init();
    area.SetIdentifier(1 << 16 | 9);
    area.effect.prototypeIndex = 1;
    area.effect.strength = 1.0f;
    area.targetCount = 1;
    area.range = 8.0f;
    area.spellFlags = CSpell::kFilterEnemies;
    CWorldSpell bolt(area);
    place(0, true);
    const int before = HitPoints(zonewriter::kUnitId);
    world->ApplySpell(&bolt, nullptr, from, target, at, 0);
    EXPECT_EQ(HitPoints(zonewriter::kUnitId), before);
    place(0, false);
    world->ApplySpell(&bolt, nullptr, from, target, at, 0);
    EXPECT_LT(HitPoints(zonewriter::kUnitId), before);
}

// The class records reach the units through the world: cast time, silence
// and sight; a type without a record gives none, and damaged tables are
// refused whole, the old records kept.
TEST_F(SpellHitsTest, SpellClassRecordsReachTheUnits) {
    CSpellClassTable classes;
    const auto good = ClassTableBytes(false);
    ASSERT_TRUE(classes.Load(good.data(), good.size())) << classes.GetError();
    works->SetClassTable(&classes);
    IUnitServerWorld* seams = FindWorldForUnits(world->GetMapObjectManager());
    ASSERT_NE(seams, nullptr);
    struct Case {
        int type;
        bool known;
        std::int32_t castTime;
        bool needsSight, silent;
        std::int32_t projectileKind;
        float speed;
    };
    const Case cases[] = {{1, true, 12, false, false, 8, 0.0f}, {3, true, 0, true, true, 2, 5.0f},
                          {5, false, 0, true, false, 8, 0.0f}};
    for (const Case& c : cases) {
        CSpell spell;
        spell.Init();
        spell.SetIdentifier(c.type << 16 | 1);
        SpellClassInfo info;
        EXPECT_EQ(seams->GetSpellClassInfo(spell, info), c.known) << c.type;
        EXPECT_EQ(info.castTime, c.castTime) << c.type;
        EXPECT_EQ(info.needsSight, c.needsSight) << c.type;
        EXPECT_EQ(info.silent, c.silent) << c.type;
        EXPECT_EQ(info.projectileKind, c.projectileKind) << c.type;
        EXPECT_FLOAT_EQ(info.projectileSpeed, c.speed) << c.type;
    }

    struct Bad {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        bool cut;
    };
    const Bad bads[] = {
        {"magic", 0, 'X', false},         {"version", 4, 2, false},     {"count", 8, 3, false},
        {"a flag of 2", 13, 2, false},    {"a reserved byte", 15, 1, false},
        {"a type twice", 32, 1, false},   {"a negative cast time", 27, 0x80, false},
        {"a speed that is not finite", 31, 0x7F, false},                 {"cut short", 0, 0, true},
    };
    for (const Bad& b : bads) {
        std::vector<std::uint8_t> bytes = good;
        if (b.cut)
            bytes.resize(bytes.size() - 1);
        else
            bytes[b.at] = b.value;
        if (std::string(b.what) == "a speed that is not finite")
            bytes[30] = 0x80;
        EXPECT_FALSE(classes.Load(bytes.data(), bytes.size())) << b.what;
        EXPECT_FALSE(classes.GetError().empty()) << b.what;
        EXPECT_FALSE(classes.Find(1).needsSight) << b.what;
    }
    works->SetClassTable(nullptr);
}

} // namespace

namespace {

// The world keeps what spells lend: a poison cloud's area stays marked, with
// its tick, while it lasts and is unmarked when it ends; possession makes the
// target the caster's player's viewed unit and gives the view back at its end.
TEST_F(SpellHitsTest, TheWorldKeepsMarkedAreasAndViewedUnits) {
    CServerSpellWorld& spells = works->GetSpellWorld();
    ASSERT_TRUE(spells.GetMarkedAreas().empty());
    const std::int32_t tick = spells.GetTick();
    Cast(8, 0.0f, nullptr, target, 6);
    ASSERT_EQ(world->GetActiveSpellCount(), 1u);
    ASSERT_EQ(spells.GetMarkedAreas().size(), 1u);
    EXPECT_FALSE(spells.GetMarkedAreas()[0].mark.box);
    EXPECT_GT(spells.GetMarkedAreas()[0].mark.radius, 0.0f);
    EXPECT_FLOAT_EQ(spells.GetMarkedAreas()[0].mark.centre.x, target->GetPosition().x);
    EXPECT_EQ(spells.GetMarkedAreas()[0].tick, tick);
    // The cloud's tiles are marked on the zone's AI map, stamped with the
    // tick, and only while it lasts.
    CAIMap& map = world->GetAIMap().GetMap();
    const Vector3 centre = target->GetPosition();
    const Vector3 away{centre.x + 6.0f, centre.y, centre.z};
    EXPECT_TRUE(map.IsInKind3Zone(centre));
    EXPECT_FALSE(map.IsInKind3Zone(away));
    EXPECT_EQ(map.GetKind3Value(), tick);
    for (int i = 0; i < 200 && world->GetActiveSpellCount() > 0; ++i)
        world->WorldTick(true);
    EXPECT_EQ(world->GetActiveSpellCount(), 0u);
    EXPECT_TRUE(spells.GetMarkedAreas().empty());
    EXPECT_FALSE(map.IsInKind3Zone(centre));

    CPlayer& player = MakePlayer(0);
    const Vector3 at = target->GetPosition();
    world->AddUnitToServer(5000, "Villager", "seer", {at.x - 3.0f, at.y, 0.0f});
    IWorldObject* seer = world->GetObjectById(5000);
    ASSERT_NE(seer, nullptr);
    UnitOf(5000)->SetPlayer(&player);
    EXPECT_EQ(spells.GetViewedUnit(0), -1);
    Cast(21, 1.0f, seer, target, 5);
    ASSERT_EQ(world->GetActiveSpellCount(), 1u);
    // The view is taken at each lasting tick.
    world->WorldTick(true);
    EXPECT_EQ(spells.GetViewedUnit(0), zonewriter::kUnitId);
    EXPECT_EQ(spells.GetViewedUnit(1), -1);
    for (int i = 0; i < 50 && world->GetActiveSpellCount() > 0; ++i)
        world->WorldTick(true);
    EXPECT_EQ(world->GetActiveSpellCount(), 0u);
    EXPECT_EQ(spells.GetViewedUnit(0), -1);
}

// A fire wall marks the tiles along its line on the AI map until it burns
// out; the line comes from its wall effect.
TEST_F(SpellHitsTest, AFireWallMarksItsLineOnTheAIMapWhileItBurns) {
    CServerSpellWorld& spells = works->GetSpellWorld();
    CSpellWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        CSpellWorks& works;
        ~EndWorld() {
            world.Destroy();
            works.GetSpellWorld().SetEffectMaker(nullptr);
        }
    } endWorld{*world, *works};
    WorldServerLinks l = world->GetLinks();
    l.sourceEffects = &effects;
    world->SetLinks(l);
    spells.SetEffectMaker(&effects);
    CAIMap& map = world->GetAIMap().GetMap();
    const Vector3 centre = target->GetPosition();
    const Vector3 away{centre.x + 6.0f, centre.y, centre.z};
    ASSERT_FALSE(map.IsInKind3Zone(centre));
    Cast(6, 0.0f, nullptr, target, 8);
    ASSERT_EQ(spells.GetMarkedAreas().size(), 1u);
    EXPECT_TRUE(spells.GetMarkedAreas()[0].mark.box);
    EXPECT_TRUE(map.IsInKind3Zone(centre));
    EXPECT_FALSE(map.IsInKind3Zone(away));
    for (int i = 0; i < 200 && world->GetActiveSpellCount() > 0; ++i)
        world->WorldTick(true);
    EXPECT_TRUE(spells.GetMarkedAreas().empty());
    EXPECT_FALSE(map.IsInKind3Zone(centre));
}

// Area spells reach every walker; a swimmer only while its prototype keeps
// it low (hover height below half a unit).
TEST_F(SpellHitsTest, AreaSpellsSpareSwimmersThatHoverHigh) {
    using namespace unitsdbwriter;
    const auto image = UnitsDatabaseImage({
        {kStatsTable, {Stats("fish", 51, "unwolf")}},
        {kPrototypeTable,
         {Prototype("Low", "fish", 10, 0).Float(35, 0.2f), Prototype("High", "fish", 10, 0).Float(35, 0.5f),
          Prototype("Odd", "fish", 10, 0).Float(35, kNaN)}},
    });
    std::string error;
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    struct ClearUnits {
        ~ClearUnits() { GetUnitsDatabase().Clear(); }
    } clearUnits;
    struct Case {
        const char* what;
        std::int32_t prototype; // -1 none
        std::int32_t layer;
        bool target;
    };
    const Case cases[] = {
        {"a walker hovering high", 1, 3, true}, {"a swimmer kept low", 0, 0, true},
        {"a swimmer hovering high", 1, 0, false}, {"a swimmer without a prototype", -1, 0, true},
        {"a swimmer whose height is no number", 2, 0, true},
    };
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    for (const Case& c : cases) {
        unit->SetPrototypeIndex(c.prototype);
        unit->SetAiLayer(c.layer);
        EXPECT_EQ(works->GetSpellWorld().IsSpellTarget(zonewriter::kUnitId), c.target) << c.what;
    }
    // An invoked light's strike passes over the high swimmer and hurts the
    // low one.
    for (std::int32_t prototype : {1, 0}) {
        unit->SetPrototypeIndex(prototype);
        GiveWholeBody(*unit);
        const int before = HitPoints(zonewriter::kUnitId);
        CWorldSpell spell = Spell(4, 20.0f, 0, 6.0f);
        const Vector3 at = target->GetPosition();
        world->ApplySpellToTarget(spell, nullptr, Vector3{at.x - 4.0f, at.y, 0.0f}, target, at, 0);
        for (int i = 0; i < 20 && world->GetActiveSpellCount() > 0; ++i)
            world->WorldTick(true);
        EXPECT_EQ(HitPoints(zonewriter::kUnitId) < before, prototype == 0) << prototype;
    }
}

} // namespace
