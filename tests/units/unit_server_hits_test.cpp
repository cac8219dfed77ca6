// Hits, death, witnesses, claims and healing of the unit server half, on the
// real AI map and sector grid of a small written zone, with units whose
// parameter blocks and units database come from the tools' writers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_map_fixtures.h"
#include "mapobjects/server_halves.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_hit_world.h"
#include "units/unit_prototype_block.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "writers/unit_stats_writer.h"
#include "writers/units_db_writer.h"

namespace hitstest {

using unittest::FakePlayer;
using unittest::MakeUnit;
using unittest::UnitManager;

// A hit's skill carries its verdict: once decided it is +kMax for a blow that lands and -kMax for
// one that misses. Tests write one of these to fix the outcome beforehand, or 3.4e36f, which is
// equal to neither, to have the combat numbers decide it.
constexpr float kMax = std::numeric_limits<float>::max();
// Written into float column 43 of the "Wolf" prototype in SetUp, and expected back unchanged as
// the amount handed to the killer's player.
constexpr float kDeathExperience = 75.0f;
// A tile height that closes a tile to units; the walls of the morph test are raised to it.
constexpr std::uint16_t kWall = 4000;

// Plays both world interfaces of the unit half. Questions are answered from public fields that a
// test sets, and requests are only written down: nothing is really removed, refreshed or
// activated, so a test can count calls and look at the units afterwards.
class HitWorld : public IUnitServerWorld, public IUnitHitWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 8; }
    // The null check matters because `god` is null by default: without it a unit with no player
    // would compare equal to it, and monsters would be immune in the tests that set no god.
    bool IsGodMode(IUnitPlayer* player) override { return player && player == god; }
    // Returning itself lets the half reach the hit callbacks through the plain world pointer that
    // SetUp installs.
    IUnitHitWorld* GetHitWorld() override { return this; }

    void ActivateObject(CUnit& unit) override { activated.push_back(unit.GetKey()); }
    void OnAttack(CUnit& attacker, CUnit& victim) override {
        attacks.push_back({attacker.GetKey(), victim.GetKey()});
    }
    // The mask keeps the index inside the 32 rows whatever side comes in: side 33 reads row 1 and
    // side -1 reads row 31.
    std::uint32_t GetFriendMask(int side) override { return friends[std::size_t(side & 31)]; }
    bool IsNetworkGame() override { return network; }
    int GetDifficulty() const override { return difficulty; }
    void GiveExperience(IUnitPlayer* player, float amount) override { experience.push_back({player, amount}); }
    void RefreshSight(CUnit& unit) override { sightRefreshed.push_back(unit.GetKey()); }
    void ForgetTraces(CUnit& unit) override { forgotten.push_back(unit.GetKey()); }
    // The call is noted before the answer is given, so an attempt on a body with nothing to give
    // still shows up in `looted`.
    bool TakeBodyLoot(CUnit& body, IUnitPlayer& looter) override {
        looted.push_back({body.GetKey(), &looter});
        return bodyHasLoot;
    }
    void RemoveObject(CUnit& unit) override { removed.push_back(unit.GetKey()); }
    void EmitNoise(CUnit& unit, float loudness, int kind) override { noises.push_back({unit.GetKey(), loudness, kind}); }

    struct Noise {
        std::int32_t key;
        float loudness;
        int kind;
    };
    std::int32_t tick = 100;
    CAIMap* map = nullptr;
    IUnitPlayer* god = nullptr;
    bool network = false;
    int difficulty = 0;
    bool bodyHasLoot = false;
    // Row s holds the sides that side s counts as friends, one bit per side. The relation is
    // one-way: setting bit 4 in row 1 does not set bit 1 in row 4.
    std::uint32_t friends[32] = {};
    std::vector<std::int32_t> activated;
    // Attacker's key first, victim's second.
    std::vector<std::pair<std::int32_t, std::int32_t>> attacks;
    std::vector<std::pair<IUnitPlayer*, float>> experience;
    std::vector<std::int32_t> sightRefreshed;
    std::vector<std::int32_t> forgotten;
    std::vector<std::pair<std::int32_t, IUnitPlayer*>> looted;
    std::vector<std::int32_t> removed;
    std::vector<Noise> noises;
};

// Keeps each event with the key of the unit it concerns. The list grows until a test clears it, so
// in a loop over cases Count gives a running total unless the row starts with a clear.
class EventPlayer : public FakePlayer {
public:
    explicit EventPlayer(std::int32_t number) : FakePlayer(number, number) {}
    void OnUnitEvent(CUnit& unit, int code) override { events.push_back({unit.GetKey(), code}); }
    int Count(int code) const {
        return int(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.second == code; }));
    }
    std::vector<std::pair<std::int32_t, int>> events;
};

// A half whose combat parameters, stance and orders a test sets.
class FightingHalf : public CUnitServer {
public:
    // The numbers come straight from `combat` instead of being worked out from stats and
    // equipment, so attack, defence, spread and weight in a roll are exactly those the test wrote.
    int GetCombatParams(CombatParams& out) override {
        out = combat;
        return 1;
    }
    void SetStance(bool on) { wantedPosture_.combatStance = on ? 1 : 0; }
    // Writes the current order directly, without going through the order machinery. Clear comes
    // first so that no field of an earlier order survives. For kOrderAct the parameter is the
    // skill to use, and for science `extra` is the id of the tool.
    void SetOrder(std::int32_t type, std::int32_t parameter, std::int32_t extra = 0) {
        current_.Clear();
        current_.type = type;
        current_.parameter = parameter;
        current_.extra = extra;
    }
    void SetPendingType(std::int32_t type) {
        pending_.Clear();
        pending_.type = type;
    }
    void SetInterrupted(bool on) { interrupted_ = on ? 1 : 0; }
    CombatParams combat;
};

// The "ai" channel's lines, whatever the filter says.
class AiLines {
public:
    // Swaps the log's stream buffer for the local one and keeps the old buffer for the destructor
    // to put back. Only text written during the object's life is caught, so tests create it after
    // their setup and just before the call they watch. Two of them alive together must end in
    // reverse order of creation.
    AiLines() : old_(AiLog.rdbuf(&buffer_)) {}
    ~AiLines() { AiLog.rdbuf(old_); }
    std::string Text() const { return buffer_.str(); }
    // Counts occurrences of a piece of text, not whole lines, so a caller may pass just the start
    // of a message. The search resumes one character after each match, so overlapping matches
    // count too.
    int Count(const std::string& line) const {
        const std::string all = buffer_.str();
        int n = 0;
        for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++n;
        return n;
    }

private:
    std::stringbuf buffer_;
    std::streambuf* old_;
};

// The whole amount goes into share 1, the same index that the absorption test blocks. Skill is
// left for the caller, and each test here sets it before striking. Location 1 gives wounds; the
// killing blows use location 6 with 1000 points.
HitRecord Slash(float amount, int location = 1) {
    HitRecord h;
    for (float& s : h.shares)
        s = 0.0f;
    h.shares[1] = 1.0f;
    h.location = location;
    h.amount = amount;
    return h;
}

// Member order is part of the design, since members are destroyed in reverse: the players come
// first and so go last, and the world scope comes after the halves and so ends before them. Units
// are not freed by a destructor at all; TearDown releases them.
class UnitHitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unittest::LoadFlatZone(dir, map));
        world.map = &map;
        // The map's clock starts at the world's tick, 100, so that both agree on the time.
        map.SetCurrentTick(world.tick);
        // Each side is its own friend: row 3 holds 1 << 3 = 8. Tests add alliances with |= to keep
        // this bit.
        for (int i = 0; i < 32; ++i)
            world.friends[i] = 1u << i;
        worlds.Set(&world);
        using namespace unitsdbwriter;
        // The prototype names the stats row "beast", whose 51 is also the default kind in Spawn.
        // It is the only prototype, so it has index 0, the index that Spawn gives to the units.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("beast", 51, "unwolf")}},
            {kPrototypeTable, {Prototype("Wolf", "beast", 10, 0).Float(43, kDeathExperience)}},
        });
        std::string error;
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    }
    // The halves are shut down first, while their units still exist. Each unit then leaves the
    // sector grid and drops its pointers to player and halves before the release, because those
    // objects belong to the fixture or the test and not to the unit. The database is global and is
    // emptied so that nothing leaks into the next test.
    void TearDown() override {
        for (auto& half : halves)
            half->Done();
        for (CUnit* unit : units) {
            map.GetSectorGrid().RemoveObject(unit);
            unit->SetPlayer(nullptr);
            unit->SetUnitHalf(nullptr);
            unit->SetMapHalf(nullptr);
            unit->Release();
        }
        units.clear();
        GetUnitsDatabase().Clear();
    }

    // A tile is half a unit wide, so tile (10, 12) has its centre at (5.25, 6.25). Two tiles of
    // distance are therefore one unit, which matters when a test compares distances with a radius.
    static Vector3 TileCentre(int x, int y) {
        return Vector3{(float(x) + 0.5f) * 0.5f, (float(y) + 0.5f) * 0.5f, 0.0f};
    }

    // A unit of prototype "Wolf" with a whole body of six 10-point locations
    // and 60 hit points.
    FightingHalf& Spawn(const Vector3& at, int side = 0, IUnitPlayer* player = nullptr, int kind = 51) {
        CUnit* unit = MakeUnit(manager, kind);
        // The stats go through the writer's image and LoadImage rather than being filled in field
        // by field, so each unit starts from a block in the form that the tools write.
        const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
        CUnitStats stats;
        EXPECT_TRUE(stats.LoadImage(image.data(), image.size()));
        stats.speed = 1.0f;
        stats.actions = 10.0f;
        stats.layerUpright = stats.layerPosture0 = stats.layerPosture1 = 3;
        unit->SetUnitStats(stats);
        unit->SetPrototypeIndex(0);
        unit->SetLocalPosition(at);
        unit->SetSide(side);
        // Each unit needs two halves: the map half made here, which holds hit points in its
        // parameter block, and the unit half bound below, which takes the hits. Both are kept by
        // pointer, so references returned by Spawn stay valid when a later Spawn makes the vectors
        // grow.
        mapHalves.push_back(std::make_unique<CMapObjectServer>());
        CMapObjectServer& params = *mapHalves.back();
        params.AddRef();
        params.Init();
        ObjectParams p;
        // Six locations of 10 points make 60, so the total in the parameter block agrees with the
        // body in the stats.
        p.hitPoints = p.maxHitPoints = 60.0f;
        params.SetParameters(BlockFromObjectParams(p));
        unit->SetMapHalf(&params);
        FightingHalf& half = unittest::BindServerHalf(*unit, halves);
        unit->UpdateFootprint();
        if (player)
            unit->SetPlayer(player);
        // The matching removal is in TearDown; a unit has to be out of the grid before it is
        // released.
        map.GetSectorGrid().AddObject(unit);
        units.push_back(unit);
        // Comes last because the half reads the state of a unit that must already have its stats,
        // position and both halves.
        half.ReadPostureState();
        return half;
    }

    // Hit points live in the map half's encoded parameter block, so they are decoded afresh on
    // each call. A value kept from before a blow is a copy and does not follow the unit.
    static float HitPoints(CUnit& unit) {
        ObjectParams p;
        EXPECT_TRUE(ObjectParamsFromBlock(unit.GetServerHalf()->GetParameters(), p));
        return p.hitPoints;
    }

    testsupport::TempDir dir;
    // Players outlive the units that name them.
    EventPlayer p1{1}, p2{2};
    CAIMap map;
    HitWorld world;
    UnitManager manager;
    std::vector<std::unique_ptr<CMapObjectServer>> mapHalves;
    std::vector<std::unique_ptr<FightingHalf>> halves;
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
    std::vector<std::unique_ptr<unittest::FakeItem>> items;

    // Science 0, stealing 1, taming 2.
    static void SetSkills(CUnit& unit, int science, int stealing, int taming) {
        // Changes a copy and sets the whole block back, so the other stats stay as they were. A
        // skill is stored in one byte, so only 0 to 255 survive the cast.
        CUnitStats stats = unit.GetUnitStats();
        stats.actionSkills[0] = std::uint8_t(science);
        stats.actionSkills[1] = std::uint8_t(stealing);
        stats.actionSkills[2] = std::uint8_t(taming);
        unit.SetUnitStats(stats);
    }
    // Items are held by pointer so that a reference handed out earlier stays good while more are
    // added. The fixture owns them; backpacks and players only refer to them.
    unittest::FakeItem& Item(std::int32_t id) {
        items.push_back(std::make_unique<unittest::FakeItem>(id, 0x50000u));
        return *items.back();
    }
};

// A tool whose science parameters are its own.
class ToolItem : public unittest::FakeItem {
public:
    // The three numbers are the flags, value and level words of a science offer, in that order: 8,
    // 77, 0 in the science test shows up as {8, 77, ...}.
    ToolItem(std::int32_t id, std::int32_t a, std::int32_t b, std::int32_t c) : FakeItem(id, 0x60000u), p{a, b, c} {}
    bool GetScienceParameters(std::int32_t (&out)[3]) const override {
        for (int i = 0; i < 3; ++i)
            out[i] = p[i];
        return true;
    }
    std::int32_t p[3];
};

// A map object that takes a science offer it matches.
class ScienceTarget : public CMapObject {
public:
    const char* GetClassName() const override { return "ScienceTarget"; }
    int GetClassCode() const override { return 904; }
    // Works only for a caller that can also be seen as an IScienceOffer; anything else is refused
    // and leaves `offered` alone. The offer is stored before it is matched, so a test can inspect
    // a refused one as well.
    bool ApplyScience(CMapObject* unit) override {
        auto* offer = dynamic_cast<IScienceOffer*>(unit);
        if (!offer)
            return false;
        offered = offer->GetOfferedScience();
        return MatchScience(offered, requirement);
    }
    ScienceWords requirement{1, 0, 0};
    // No offer in the tests has -1 in it, so these values left in place mean that nothing was ever
    // offered.
    ScienceWords offered{-1, -1, -1};
};

// The rule under test compares the two players. A victim whose player is in god mode is never
// hurt, two different players cannot hurt each other's units, and a pair where one or both have no
// player, or both have the same one, fights normally. God mode protects only the victim's player,
// so it does not help a monster struck by that player's unit.
TEST_F(UnitHitsTest, PlayersProtectTheirUnitsFromGodModeAndFromOtherPlayers) {
    struct Case {
        const char* what;
        IUnitPlayer* victimPlayer;
        IUnitPlayer* attackerPlayer;
        bool god;
        int result;
    } cases[] = {
        {"god mode makes the player's units immune", &p1, nullptr, true, 0},
        {"another player's unit does nothing", &p1, &p2, false, 0},
        {"the same player's unit hurts", &p1, &p1, false, 1},
        {"a monster hurts a player's unit", &p1, nullptr, false, 1},
        {"a player's unit hurts a monster", nullptr, &p1, false, 1},
        {"god mode of the attacker's player protects nobody", nullptr, &p1, true, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows stand four tiles apart because units of earlier rows stay on the map until
        // TearDown.
        FightingHalf& victim = Spawn(TileCentre(10 + 4 * row, 10), 1, c.victimPlayer);
        FightingHalf& attacker = Spawn(TileCentre(10 + 4 * row, 12), 2, c.attackerPlayer);
        ++row;
        world.god = c.god ? &p1 : nullptr;
        world.activated.clear();
        AiLines lines;
        HitRecord hit = Slash(5.0f);
        // The blow is decided as a hit beforehand, so a result of 0 can come only from the rule
        // about players and not from a lucky defence.
        hit.skill = kMax;
        CUnit& v = *victim.GetUnit();
        const float before = HitPoints(v);
        EXPECT_EQ(victim.OnAttacked(hit, attacker.GetUnit(), attacker.GetUnit()), c.result);
        EXPECT_EQ(world.activated, std::vector<std::int32_t>{v.GetKey()}) << "activated in every case";
        // The message appears exactly once even for a blow that is then refused. The text stops at
        // "skill=", so the number that follows is not checked.
        EXPECT_EQ(lines.Count("Unit " + std::to_string(v.GetKey()) + " was attacked by " +
                              std::to_string(attacker.GetUnit()->GetKey()) + " skill="),
                  1);
        if (c.result)
            EXPECT_LT(HitPoints(v), before);
        else
            EXPECT_EQ(HitPoints(v), before) << "nothing changes";
    }
}

// A hit made on the unit as a map object reaches its half with the record
// itself (decided in place), the striker and the object on whose behalf it
// is made.
TEST_F(UnitHitsTest, AHitOnTheUnitReachesItsHalfWithAllThreeArguments) {
    struct Case {
        const char* what;
        IUnitPlayer* onBehalfPlayer;
        int defence;
        int result;
        // In the second row the record ends as +kMax although the result is 0: the verdict on
        // skill and the rule about players are separate, and a refused blow may still be marked as
        // one that would have landed.
        float skill;
    } cases[] = {
        {"a monster's blow lands", nullptr, 0, 1, kMax},
        {"on behalf of another player's unit it does nothing", &p2, 0, 0, kMax},
        {"against a high defence it misses", nullptr, 1000, 0, -kMax},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightingHalf& victim = Spawn(TileCentre(10 + 4 * row, 10), 1, &p1);
        FightingHalf& striker = Spawn(TileCentre(10 + 4 * row, 12), 2);
        // A third unit, distinct from the striker, so that mixing up the last two arguments would
        // change a row: only this one's player is set to p2.
        FightingHalf& onBehalf = Spawn(TileCentre(10 + 4 * row, 14), 2, c.onBehalfPlayer);
        ++row;
        victim.combat.defence = c.defence;
        striker.combat.attack = 0;
        // No spread keeps chance out of the roll, so each row has one possible outcome.
        striker.combat.attackSpread = 0.0f;
        CUnit& v = *victim.GetUnit();
        const float before = HitPoints(v);
        HitRecord hit = Slash(5.0f);
        hit.skill = 3.4e36f;
        // The call goes through the base class on purpose: it must find its way from the map
        // object to the unit's half.
        CMapObject& target = v;
        EXPECT_EQ(target.OnHit(hit, striker.GetUnit(), onBehalf.GetUnit()), c.result);
        EXPECT_EQ(hit.skill, c.skill) << "the caller's record is decided";
        if (c.result) {
            EXPECT_LT(HitPoints(v), before);
        } else {
            EXPECT_EQ(HitPoints(v), before);
        }
        // Checked on a miss, which shows that the victim turns on whoever struck, even when the
        // blow did no harm, and not on the unit it was struck for.
        if (c.defence > 0) {
            EXPECT_EQ(victim.GetLogic().attacker.Get(), striker.GetUnit())
                << "the victim turns on the striker";
        }
    }
}

// Each row isolates one term. Attack 30 beats defence 20 and attack 10 does not. Backstab power
// lets even attack 0 pass defence 50, unless the victim holds the combat stance, in which case the
// plain roll counts again. In the weight rows attack 20 is one short of defence 21, so the weights
// alone decide: 400 against 10 lands, 0 against 10 misses, and a defender of weight 0 switches the
// term off instead of dividing by it.
TEST_F(UnitHitsTest, TheHitDecisionTable) {
    struct Case {
        const char* what;
        float skill;
        int attack;
        int defence;
        float backstab;
        bool stance;
        float attackerWeight;
        float defenderWeight;
        int result;
    } cases[] = {
        {"decided +max lands against 1000", kMax, 0, 1000, 0, false, 0, 0, 1},
        {"decided -max misses against 0", -kMax, 1000, 0, 0, false, 0, 0, 0},
        {"roll above defence lands", 3.4e36f, 30, 20, 0, false, 0, 0, 1},
        {"roll below defence misses", 3.4e36f, 10, 20, 0, false, 0, 0, 0},
        {"backstab ignores the defence", 3.4e36f, 0, 50, 3.0f, false, 0, 0, 1},
        {"the stance turns the backstab back", 3.4e36f, 0, 50, 3.0f, true, 0, 0, 0},
        {"a defender that weighs nothing adds no weight term", 3.4e36f, 20, 21, 0, false, 100.0f, 0.0f, 0},
        {"the weight term tips the blow", 3.4e36f, 20, 21, 0, false, 400.0f, 10.0f, 1},
        {"a backstab rolls without the weight term", 3.4e36f, 20, 21, 3.0f, false, 400.0f, 10.0f, 1},
        {"against the stance the backstab rolls with it", 3.4e36f, 20, 21, 3.0f, true, 400.0f, 10.0f, 1},
        {"against the stance without the weight term it misses", 3.4e36f, 20, 21, 3.0f, true, 0.0f, 10.0f, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightingHalf& victim = Spawn(TileCentre(10 + 4 * row, 10), 1);
        FightingHalf& attacker = Spawn(TileCentre(10 + 4 * row, 10), 2);
        ++row;
        victim.combat.defence = c.defence;
        victim.combat.weight = c.defenderWeight;
        victim.SetStance(c.stance);
        attacker.combat.attack = c.attack;
        attacker.combat.weight = c.attackerWeight;
        // With the spread at zero a gap of one point, as in the rows with 20 against 21, is enough
        // to tell the outcomes apart on each run.
        attacker.combat.attackSpread = 0.0f;
        world.attacks.clear();
        HitRecord hit = Slash(5.0f);
        hit.skill = c.skill;
        hit.backstabPower = c.backstab;
        CUnit& v = *victim.GetUnit();
        const float before = HitPoints(v);
        EXPECT_EQ(victim.OnAttacked(hit, attacker.GetUnit(), attacker.GetUnit()), c.result);
        // The caller's record is changed in place: a skill of 3.4e36f has become either +kMax or
        // -kMax, and one that was decided already stays so.
        EXPECT_EQ(std::fabs(hit.skill), kMax) << "the skill is decided";
        EXPECT_EQ(victim.GetLogic().attacker.Get(), attacker.GetUnit()) << "the victim reacts";
        // A miss still tells the world of the attack. Comparing the whole list shows that there
        // was one notice and no other.
        if (c.result == 0) {
            EXPECT_EQ(HitPoints(v), before);
            EXPECT_EQ(world.attacks, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                         {attacker.GetUnit()->GetKey(), v.GetKey()}}));
        } else {
            EXPECT_LT(HitPoints(v), before);
            EXPECT_TRUE(v.GetPackedStats().hitFlags & 0x10u) << "hit flag bit 4";
        }
    }
}

TEST_F(UnitHitsTest, ARecordThatAbsorbsEverythingCountsAsAMiss) {
    FightingHalf& victim = Spawn(TileCentre(10, 10), 1);
    FightingHalf& attacker = Spawn(TileCentre(10, 12), 2);
    ObjectParams p;
    ASSERT_TRUE(ObjectParamsFromBlock(victim.GetUnit()->GetServerHalf()->GetParameters(), p));
    // Index 1 is where Slash puts its full share, so all 5 points are absorbed. The blow lands by
    // skill but leaves no damage, and such a blow must return 0 like a miss while the victim still
    // turns on the attacker.
    p.absorption[1] = 100.0f;
    victim.GetUnit()->GetServerHalf()->SetParameters(BlockFromObjectParams(p));
    HitRecord hit = Slash(5.0f);
    hit.skill = kMax;
    EXPECT_EQ(victim.OnAttacked(hit, attacker.GetUnit(), attacker.GetUnit()), 0);
    EXPECT_EQ(HitPoints(*victim.GetUnit()), 60.0f);
    EXPECT_EQ(victim.GetLogic().attacker.Get(), attacker.GetUnit());
    EXPECT_EQ(world.attacks.size(), 1u);
    EXPECT_TRUE(victim.GetUnit()->GetUnitStats().hitFlags & 0x10u) << "the landed blow is still flagged";
}

// No field is set after Reset, so this pins down what a reset record means: it is decided as +kMax
// against defence 1000 with attack 0, and it carries enough damage to kill a whole unit of 60
// points.
TEST_F(UnitHitsTest, TheResetRecordOfGodModeBlowsKillsThroughAnyDefence) {
    FightingHalf& victim = Spawn(TileCentre(10, 10), 1);
    FightingHalf& attacker = Spawn(TileCentre(10, 12), 2);
    victim.combat.defence = 1000;
    attacker.combat.attack = 0;
    HitRecord hit;
    hit.Reset();
    EXPECT_EQ(victim.OnAttacked(hit, attacker.GetUnit(), attacker.GetUnit()), 1);
    EXPECT_EQ(hit.skill, kMax);
    EXPECT_TRUE(victim.GetUnit()->IsDead());
    // Death is judged on the rounded value, so a remainder such as 0.3, which rounds to 0, also
    // counts as dead.
    EXPECT_LE(std::nearbyint(HitPoints(*victim.GetUnit())), 0.0f);
    EXPECT_EQ(victim.GetActionState(), kActionPlayOnce) << "the fall plays once";
    EXPECT_EQ(victim.GetUnit()->GetPackedStats().hitSound, 7) << "elemental damage sounds as 7";
}

// Experience needs a killer with a player other than the victim's. In a network game it goes to a
// null player, which stands for sharing among all. Event 48 is looser: it reaches the killer's
// player even for a kill of his own unit. Alarm request 9 is raised on the killer only when a unit
// without a player kills a player's unit.
TEST_F(UnitHitsTest, ExperienceGoesToTheKillersPlayerOnly) {
    struct Case {
        const char* what;
        IUnitPlayer* victimPlayer;
        IUnitPlayer* killerPlayer;
        bool network;
        std::vector<std::pair<IUnitPlayer*, float>> experience;
        int event48;
        int alarm;
    } cases[] = {
        {"a monster killed by a player's unit", nullptr, &p1, false, {{&p1, kDeathExperience}}, 1, 0},
        {"shared by all in a network game", nullptr, &p1, true, {{nullptr, kDeathExperience}}, 1, 0},
        {"a player's unit killed by the same player", &p1, &p1, false, {}, 1, 0},
        {"a player's unit killed by a monster", &p2, nullptr, false, {}, 0, 9},
        {"a monster killed by a monster", nullptr, nullptr, false, {}, 0, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p1.events.clear();
        FightingHalf& victim = Spawn(TileCentre(10 + 4 * row, 10), 1, c.victimPlayer);
        FightingHalf& killer = Spawn(TileCentre(10 + 4 * row, 12), 2, c.killerPlayer);
        ++row;
        world.network = c.network;
        world.experience.clear();
        HitRecord hit = Slash(1000.0f, 6);
        hit.skill = kMax;
        EXPECT_EQ(victim.OnAttacked(hit, killer.GetUnit(), killer.GetUnit()), 1);
        EXPECT_TRUE(victim.GetUnit()->IsDead());
        EXPECT_EQ(world.experience, c.experience);
        EXPECT_EQ(p1.Count(48), c.event48);
        EXPECT_EQ(killer.GetAlarmState().request, c.alarm);
        EXPECT_EQ(victim.GetUnit()->GetFlags() & 0x20000000, c.network ? 0x20000000 : 0);
        // The corpse takes hits quietly and brings nothing again.
        AiLines lines;
        // A reset record would kill a healthy unit, so the silence that follows is due to the
        // victim being dead and not to a weak blow.
        HitRecord again;
        again.Reset();
        // The world's lists are cleared but p1's events are not, so the count of event 48 below
        // still holds the first kill and would rise if the corpse were killed again.
        world.experience.clear();
        world.activated.clear();
        victim.OnAttacked(again, killer.GetUnit(), killer.GetUnit());
        EXPECT_TRUE(world.experience.empty());
        EXPECT_TRUE(world.activated.empty());
        EXPECT_EQ(p1.Count(48), c.event48) << "no second kill";
        EXPECT_EQ(lines.Text(), "");
        victim.GetUnit()->SetPlayer(nullptr);
        killer.GetUnit()->SetPlayer(nullptr);
    }
}

// Three effects are told apart. Every friend of the victim gets flag 0x2000000 and a sight
// refresh, even one who saw nothing. Only a friend who saw the victim and not yet the killer is
// logged and has the killer added to what he sees. An attack notice goes to those who saw the
// victim, and the friend who is also in the killer's own list gets a second one, without a second
// log line.
TEST_F(UnitHitsTest, FriendsWhoSawTheVictimAreForcedToSeeTheKillerOnceEach) {
    // Sides: 1 the victim's, 3 friendly towards 1, 2 the killer's.
    world.friends[3] |= 1u << 1;
    FightingHalf& victim = Spawn(TileCentre(20, 20), 1);
    FightingHalf& killer = Spawn(TileCentre(22, 20), 2);
    struct Witness {
        const char* what;
        int side;
        bool sawVictim;
        bool sawKiller;
        bool nearKiller;
        bool forced;
        int lines;
        int attacks;
    } witnesses[] = {
        {"a friend who saw the victim", 1, true, false, true, true, 1, 2},
        {"an allied side that saw it", 3, true, false, false, true, 1, 1},
        {"a friend who did not see it", 1, false, false, false, true, 0, 0},
        {"a friend who already saw the killer", 1, true, true, false, true, 0, 1},
        {"a stranger who saw it", 2, true, false, true, false, 0, 0},
    };
    std::vector<FightingHalf*> halvesOf;
    int column = 0;
    for (const Witness& w : witnesses) {
        FightingHalf& h = Spawn(TileCentre(14 + 3 * column++, 26), w.side);
        halvesOf.push_back(&h);
        // The perception lists are filled by hand, since nothing here runs a sight pass. All
        // witnesses are candidates of the victim; only those marked nearKiller are also candidates
        // of the killer, which makes the two lists overlap in one friend.
        victim.GetLogic().record.candidates.emplace_back(h.GetUnit());
        if (w.nearKiller)
            killer.GetLogic().record.candidates.emplace_back(h.GetUnit());
        if (w.sawVictim)
            h.GetLogic().record.seen.emplace_back(victim.GetUnit());
        if (w.sawKiller)
            h.GetLogic().record.seen.emplace_back(killer.GetUnit());
    }
    AiLines lines;
    HitRecord hit = Slash(1000.0f, 6);
    hit.skill = kMax;
    ASSERT_EQ(victim.OnAttacked(hit, killer.GetUnit(), killer.GetUnit()), 1);
    ASSERT_TRUE(victim.GetUnit()->IsDead());
    const std::int32_t k = killer.GetUnit()->GetKey();
    for (std::size_t i = 0; i < halvesOf.size(); ++i) {
        SCOPED_TRACE(witnesses[i].what);
        CUnit& w = *halvesOf[i]->GetUnit();
        EXPECT_EQ((w.GetFlags() & 0x2000000) != 0, witnesses[i].forced);
        EXPECT_EQ(lines.Count("Unit " + std::to_string(w.GetKey()) +
                              " has seen murder and is forced to see unit " + std::to_string(k) + "\n"),
                  witnesses[i].lines);
        const bool seesKiller = halvesOf[i]->GetLogic().record.IsSeen(killer.GetUnit());
        // The killer is seen either because the witness knew him before or because he was added
        // now. The stranger has neither and must stay unaware.
        EXPECT_EQ(seesKiller, witnesses[i].lines == 1 || witnesses[i].sawKiller);
        // The pair names the killer as attacker and the witness as victim, although the witness
        // was never struck: this is how the murder is reported to him.
        EXPECT_EQ(std::count(world.attacks.begin(), world.attacks.end(), std::make_pair(k, w.GetKey())),
                  witnesses[i].attacks);
        // One refresh comes for each list in which a friend is found, so the friend in both the
        // victim's and the killer's gets two and the stranger none.
        EXPECT_EQ(std::count(world.sightRefreshed.begin(), world.sightRefreshed.end(), w.GetKey()),
                  witnesses[i].forced ? (witnesses[i].nearKiller ? 2 : 1) : 0);
    }
    EXPECT_EQ(lines.Count(" damaged to death\n"), 1);
    EXPECT_EQ(world.forgotten, std::vector<std::int32_t>{victim.GetUnit()->GetKey()});
}

TEST_F(UnitHitsTest, TheFirstOtherUnitOfTheVictimsPlayerSeesTheCorpse) {
    FightingHalf& victim = Spawn(TileCentre(10, 10), 1, &p1);
    FightingHalf& first = Spawn(TileCentre(14, 10), 1, &p1);
    FightingHalf& second = Spawn(TileCentre(18, 10), 1, &p1);
    // The order of this list decides who is told of the corpse. The victim is put first so that
    // the test also shows it being skipped.
    p1.units = {victim.GetUnit(), first.GetUnit(), second.GetUnit()};
    HitRecord hit = Slash(1000.0f, 6);
    hit.skill = kMax;
    // Death without any attacker is a valid path: both pointers are null and the corpse is still
    // reported.
    ASSERT_EQ(victim.OnAttacked(hit, nullptr, nullptr), 1);
    EXPECT_TRUE(first.GetLogic().record.IsCorpse(victim.GetUnit()));
    EXPECT_FALSE(second.GetLogic().record.IsCorpse(victim.GetUnit())) << "only the first";
    for (CUnit* u : p1.units)
        u->SetPlayer(nullptr);
}

// A reaction animation needs an attacker, no override of the direction and no interruption already
// under way. Each later row breaks one of these conditions.
TEST_F(UnitHitsTest, ASurvivorReactsFromTheAttackersSideAndSharesItsEnemies) {
    struct Case {
        const char* what;
        bool attacker;
        std::int32_t directionOverride;
        bool interrupted;
        bool reaction;
    } cases[] = {
        {"a blow from an attacker", true, 0, false, true},
        {"an overridden direction", true, 1, false, false},
        {"no attacker", false, 0, false, false},
        {"an interruption already plays", true, 0, true, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightingHalf& victim = Spawn(TileCentre(10 + 4 * row, 10), 1);
        FightingHalf& attacker = Spawn(TileCentre(10 + 4 * row, 14), 2);
        ++row;
        victim.SetInterrupted(c.interrupted);
        // -1 is a marker that tells two kinds of "no reaction" apart: an interrupted unit leaves
        // the request at -1, while a blow without an attacker or with an overridden direction sets
        // it to 0.
        victim.SetRequestedAnimation(-1);
        HitRecord hit = Slash(3.0f);
        hit.skill = kMax;
        hit.directionOverride = c.directionOverride;
        CMapObject* a = c.attacker ? attacker.GetUnit() : nullptr;
        EXPECT_EQ(victim.OnAttacked(hit, a, a), 1);
        CUnit& v = *victim.GetUnit();
        EXPECT_FALSE(v.IsDead());
        EXPECT_EQ(v.GetFlags() & kUnitHostilityChanged, 0) << "set, then cleared by the exchange";
        const std::int32_t expected =
            c.reaction ? std::int32_t(victim.GetHitDirectionKey(attacker.GetUnit())) : (c.interrupted ? -1 : 0);
        EXPECT_EQ(victim.GetRequestedAnimation(), expected);
        // Guards the check above: if the direction key were 0, a reaction could not be told from a
        // request that was merely reset.
        if (c.reaction) {
            EXPECT_NE(expected, 0);
        }
        EXPECT_EQ(victim.GetLogic().attacker.Get(), a);
        EXPECT_EQ(std::count(world.attacks.begin(), world.attacks.end(),
                             std::make_pair(attacker.GetUnit()->GetKey(), v.GetKey())),
                  c.attacker ? 1 : 0);
        EXPECT_NE(v.GetPackedStats().hitSound, 0);
        EXPECT_EQ(v.GetPackedStats().hitSound, c.attacker ? 16 : 7) << "prototype 0 + 16, or no attacker";
    }
}

// Known enemy sides start empty and are filled only by the exchange. The caller's mask is 4 | 64 =
// 68, and each ally in reach learns exactly that, while its own claims are not added to its own
// known mask. The caller ends with its 68 plus the ally's bit 9, 512, which makes 580.
TEST_F(UnitHitsTest, AlliesNearbyExchangeTheirClaimsOnlyAfterAChange) {
    world.friends[1] |= 1u << 4;
    FightingHalf& u = Spawn(TileCentre(20, 20), 1);
    // Set against the distances in the table: allies at 2 and 3 are in reach and the one at 6 is
    // not. The stranger at 1 is the nearest of all, so only his side can keep him out.
    u.GetLogic().callForHelpRadius = 5.0f;
    struct Ally {
        const char* what;
        int side;
        float dx;
        std::uint32_t enemies;
        std::uint32_t toAlly;
    } allies[] = {
        {"a friend nearby learns our enemies", 1, 2.0f, 0u, (1u << 2) | (1u << 6)},
        {"an allied side nearby, with enemies of its own", 4, 3.0f, 1u << 9, (1u << 2) | (1u << 6)},
        {"a friend out of reach", 1, 6.0f, 1u << 11, 0u},
        {"a side we do not count as friends", 2, 1.0f, 1u << 12, 0u},
    };
    std::vector<FightingHalf*> others;
    for (const Ally& a : allies) {
        Vector3 at = u.GetUnit()->GetLocalPosition();
        at.x += a.dx;
        // Moves each ally by a hundredth more than the last, which gives them distinct places
        // without bringing any distance near the radius of 5.
        at.y += float(others.size()) * 0.01f;
        FightingHalf& h = Spawn(at, a.side);
        h.GetUnit()->SetEnemySides(a.enemies);
        others.push_back(&h);
        // All four are candidates, including those who must learn nothing, so that the filtering
        // is done by the exchange and not by the setup.
        u.GetLogic().record.candidates.emplace_back(h.GetUnit());
    }
    u.GetUnit()->SetEnemySides((1u << 2) | (1u << 6));
    u.GetUnit()->SetFlags(u.GetUnit()->GetFlags() | kUnitHostilityChanged);
    u.ExchangeEnemyClaims();
    const std::int32_t key = u.GetUnit()->GetKey();
    for (std::size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(allies[i].what);
        EXPECT_EQ(others[i]->GetKnownEnemySides(), allies[i].toAlly);
        const auto& heard = others[i]->GetLogic().record.heard;
        if (allies[i].toAlly) {
            ASSERT_EQ(heard.size(), 1u);
            // The two claims arrive as one heard entry: its event holds the mask of sides learned,
            // and its text has one sentence per bit, lowest side first.
            EXPECT_EQ(heard[0].delay, 30);
            EXPECT_EQ(std::uint32_t(heard[0].event), allies[i].toAlly);
            EXPECT_EQ(heard[0].text, "Unit " + std::to_string(key) + " claims that player 2 are enemies! Unit " +
                                         std::to_string(key) + " claims that player 6 are enemies! ");
        } else {
            EXPECT_TRUE(heard.empty());
        }
    }
    EXPECT_EQ(u.GetKnownEnemySides(), (1u << 2) | (1u << 6) | (1u << 9)) << "ours and the ally's";
    // Only one entry comes back although two allies were in reach, because the first has no
    // enemies and so nothing to claim.
    ASSERT_EQ(u.GetLogic().record.heard.size(), 1u);
    EXPECT_EQ(u.GetLogic().record.heard[0].text,
              "Unit " + std::to_string(others[1]->GetUnit()->GetKey()) + " claims that player 9 are enemies! ");
    EXPECT_EQ(u.GetUnit()->GetFlags() & kUnitHostilityChanged, 0);
    // Without the flag set again nothing more is exchanged, even when the
    // masks differ; once it is set, the new side goes out.
    u.GetUnit()->AddEnemySides(1u << 20);
    // The flag is taken off by hand so that the mask has changed but the flag does not say so,
    // which is the case being tested.
    u.GetUnit()->SetFlags(u.GetUnit()->GetFlags() & ~kUnitHostilityChanged);
    u.ExchangeEnemyClaims();
    EXPECT_EQ(others[0]->GetKnownEnemySides(), allies[0].toAlly);
    EXPECT_EQ(others[0]->GetLogic().record.heard.size(), 1u);
    u.GetUnit()->SetFlags(u.GetUnit()->GetFlags() | kUnitHostilityChanged);
    u.ExchangeEnemyClaims();
    EXPECT_EQ(others[0]->GetKnownEnemySides(), allies[0].toAlly | (1u << 20));
    // The second entry comes only from the second flagged exchange; the unflagged call before it
    // left the count at one.
    EXPECT_EQ(others[0]->GetLogic().record.heard.size(), 2u);
}

TEST_F(UnitHitsTest, HealingRaisesHitPointsButNeverRevives) {
    FightingHalf& half = Spawn(TileCentre(10, 10), 1);
    CUnit& u = *half.GetUnit();
    HitRecord hit = Slash(4.0f);
    hit.skill = kMax;
    ASSERT_EQ(half.OnAttacked(hit, nullptr, nullptr), 1);
    const float wounded = HitPoints(u);
    ASSERT_LT(wounded, 60.0f);
    AiLines lines;
    // Half of the 4 points dealt are given back. The test asks only for a rise, not for an exact
    // value.
    EXPECT_EQ(half.OnHealed(2.0f), 1);
    EXPECT_GT(HitPoints(u), wounded);
    EXPECT_EQ(lines.Count("Unit " + std::to_string(u.GetKey()) + " was healed\n"), 1);
    HitRecord deadly = Slash(1000.0f, 6);
    deadly.skill = kMax;
    ASSERT_EQ(half.OnAttacked(deadly, nullptr, nullptr), 1);
    ASSERT_TRUE(u.IsDead());
    // The return value is 1 even for a dead unit, so a caller cannot learn from it whether the
    // healing had any effect.
    EXPECT_EQ(half.OnHealed(1000.0f), 1);
    EXPECT_TRUE(u.IsDead()) << "healing does not revive";
}

TEST_F(UnitHitsTest, AUnitThatNoLongerFitsMovesToAFreePlaceOrIsCrushed) {
    // Alternate tiles raised into walls: nowhere in the patch is open.
    const auto walls = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x + y) % 2 == 0)
                    map.Tile(x, y).height = kWall;
        // Heights are written straight into the tiles, so what the map and the path finder derive
        // from them has to be rebuilt; otherwise they would still answer for flat ground.
        map.RebuildArea(0, map.GetWidth() - 1, 0, map.GetHeight() - 1);
        map.GetPathFinder().RebuildAll(&map);
    };
    // A patch of 9 by 9 tiles around the unit's tile. The ground beyond it stays flat, so there is
    // a free place to be found.
    walls(16, 16, 24, 24);
    FightingHalf& boxed = Spawn(TileCentre(20, 20), 1);
    CUnit& b = *boxed.GetUnit();
    ASSERT_FALSE(map.HasOpenNeighbour(&b));
    EXPECT_EQ(boxed.OnMorphChanged(), 1);
    EXPECT_FALSE(b.IsDead()) << "a free place outside the patch";
    EXPECT_TRUE(map.HasOpenNeighbour(&b));
    EXPECT_TRUE(b.GetFlags() & kMapObjectFootprint) << "back in the sector grid";

    // Now the whole map is covered and no free place remains, which leaves the second outcome: the
    // unit dies where it stands.
    walls(0, 0, map.GetWidth() - 1, map.GetHeight() - 1);
    FightingHalf& crushed = Spawn(TileCentre(40, 40), 1);
    CUnit& c = *crushed.GetUnit();
    const Vector3 at = c.GetLocalPosition();
    EXPECT_EQ(crushed.OnMorphChanged(), 1);
    EXPECT_TRUE(c.IsDead()) << "crushed by a reset hit";
    EXPECT_EQ(c.GetLocalPosition().x, at.x);
    EXPECT_TRUE(c.GetFlags() & kMapObjectFootprint) << "back in the sector grid";
    EXPECT_EQ(crushed.OnMorphChanged(), 0) << "nothing for a dead unit";
}

// The thief needs more stealing skill than his mark: 40 against 10 succeeds, and an equal 10
// against 10 fails and is noticed. Science is set the opposite way, 5 for the good thief and 90
// for the bad one, so using the wrong skill would swap the results. A mark owned by a player ends
// the attempt before any contest, without event, notice or log line.
TEST_F(UnitHitsTest, StealingContestsTheStealingSkillsOfBothSides) {
    struct Case {
        const char* what;
        int thiefScience, thiefStealing, markStealing;
        bool markOwned;
        bool carries;
        bool bodyHasLoot;
        bool stolen;
        int event34;
        bool noticed;
    } cases[] = {
        {"a good thief steals whatever his science", 5, 40, 10, false, true, false, true, 0, false},
        {"a bad thief is noticed whatever his science", 90, 10, 10, false, true, false, false, 0, true},
        {"nothing from a player's unit", 5, 40, 10, true, true, false, false, 0, false},
        {"nothing to take and no belongings", 5, 40, 10, false, false, false, false, 1, false},
        {"nothing to take: the stored belongings", 5, 40, 10, false, false, true, false, 0, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p1.events.clear();
        // The player keeps what was stolen in an earlier row, so his objects are let go before the
        // next count.
        p1.ReleaseObjects();
        world.attacks.clear();
        world.looted.clear();
        world.bodyHasLoot = c.bodyHasLoot;
        FightingHalf& thief = Spawn(TileCentre(10 + 4 * row, 10), 1, &p1);
        FightingHalf& mark = Spawn(TileCentre(10 + 4 * row, 12), 2, c.markOwned ? &p2 : nullptr);
        ++row;
        SetSkills(*thief.GetUnit(), c.thiefScience, c.thiefStealing, 0);
        SetSkills(*mark.GetUnit(), 0, c.markStealing, 0);
        unittest::FakeItem& purse = Item(500 + row);
        if (c.carries)
            mark.GetUnit()->AddToBackpack(&purse);
        thief.SetOrder(kOrderAct, kSkillSteal);
        AiLines lines;
        thief.UseSkill(mark.GetUnit());
        EXPECT_EQ(p1.objects.size(), c.stolen ? 1u : 0u);
        if (c.stolen) {
            EXPECT_EQ(p1.objects[0], &purse);
            EXPECT_TRUE(mark.GetUnit()->GetBackpack().empty());
            EXPECT_EQ(lines.Count("Item has been stolen from\n"), 1);
        }
        EXPECT_EQ(p1.Count(34), c.event34);
        // The stored belongings are tried only when the mark carries nothing and has no player.
        // The call is made whatever it yields; event 34 follows only if it yields nothing.
        EXPECT_EQ(world.looted.size(), (!c.carries && !c.markOwned) ? 1u : 0u);
        // Being noticed shows up as one attack notice, though no blow was struck.
        EXPECT_EQ(world.attacks.size(), c.noticed ? 1u : 0u);
        if (!c.markOwned) {
            EXPECT_EQ(lines.Count("Unit" + std::to_string(thief.GetUnit()->GetKey()) + " is using skill stealing his_skill = " +
                                  std::to_string(c.thiefStealing) + " target_skill = " + std::to_string(c.markStealing) +
                                  "\n"),
                      1);
        }
        mark.GetUnit()->RemoveAllItems();
        thief.GetUnit()->SetPlayer(nullptr);
        mark.GetUnit()->SetPlayer(nullptr);
    }
    p1.ReleaseObjects();
}

// The offer starts as {1, 0, 0} or as the parameters of a carried tool, and the skill lifts its
// third word: skill 12 turns {8, 77, 0} into {8, 77, 12}. A requirement of level 30 accepts skill
// 30 and refuses 29, and a refusal sends event 17 to the player.
TEST_F(UnitHitsTest, ScienceOffersACarriedToolsParametersRaisedByTheSkill) {
    struct Case {
        const char* what;
        bool toolCarried;
        bool toolNamed;
        int science;
        ScienceWords requirement;
        ScienceWords offered;
        int event17;
    } cases[] = {
        {"no tool: {1, 0, 0} raised by the skill", false, false, 30, {1, 0, 30}, {1, 0, 30}, 0},
        {"no tool and too little skill", false, false, 29, {1, 0, 30}, {1, 0, 29}, 1},
        {"a carried tool's own parameters", true, true, 12, {8, 77, 0}, {8, 77, 12}, 0},
        {"a tool named but not carried counts for nothing", false, true, 12, {8, 77, 0}, {1, 0, 12}, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p1.events.clear();
        FightingHalf& user = Spawn(TileCentre(10 + 4 * row, 10), 1, &p1);
        ++row;
        SetSkills(*user.GetUnit(), c.science, 0, 0);
        // The tool exists in each row, even where it is not carried or named, so its mere
        // existence must not matter. The row counter has already moved on, so the first id is 901,
        // and the order below uses the same sum.
        items.push_back(std::make_unique<ToolItem>(900 + row, 8, 77, 0));
        if (c.toolCarried)
            user.GetUnit()->AddToBackpack(items.back().get());
        user.SetOrder(kOrderAct, kSkillScience, c.toolNamed ? 900 + row : 0);
        ScienceTarget target;
        target.Init();
        target.requirement = c.requirement;
        // The target is a plain map object and not a unit, so the offer has to travel through
        // ApplyScience.
        user.UseSkill(&target);
        EXPECT_EQ(target.offered.flags, c.offered.flags);
        EXPECT_EQ(target.offered.value, c.offered.value);
        EXPECT_EQ(target.offered.level, c.offered.level);
        EXPECT_EQ(p1.Count(17), c.event17);
        EXPECT_EQ(user.GetUnit()->GetOfferedScience().flags, 0) << "offered only while used";
        target.Done();
        user.GetUnit()->RemoveAllItems();
        user.GetUnit()->SetPlayer(nullptr);
    }
}

// With n steps done, the tamer's skill must exceed 10 x n + the animal's own skill. For the wolf's
// 5 the limits are 5, 15 and 25, so 6, 16 and 26 are the lowest skills that succeed. The event
// counts in the table are running totals, since p1's events are never cleared here.
TEST_F(UnitHitsTest, TamingTakesThreeStepsEachHarderThanTheLast) {
    FightingHalf& tamer = Spawn(TileCentre(10, 10), 3, &p1);
    FightingHalf& wolf = Spawn(TileCentre(10, 14), 7);
    SetSkills(*wolf.GetUnit(), 0, 0, 5);
    tamer.SetOrder(kOrderAct, kSkillTame);
    // Gives the wolf something to be doing, so that the pending stand order checked later is a
    // visible change.
    wolf.SetOrder(kOrderMove, 0);
    struct Step {
        int skill;
        int state;
        int event22;
    } steps[] = {
        {5, 0, 0},  // the wolf's 5 matches: noticed, no step
        {6, 1, 0},  // calmed
        {15, 0, 1}, // 15 does not exceed 10 x 1 + 5: the tamer's failure undoes it
        {6, 1, 1},  // calmed again
        {16, 2, 1}, // turned to the tamer's side
        {26, 3, 1}, // owned by the tamer's player
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.skill);
        SetSkills(*tamer.GetUnit(), 0, 0, s.skill);
        tamer.UseSkill(wolf.GetUnit());
        EXPECT_EQ(wolf.GetTameState(), s.state);
        EXPECT_EQ(p1.Count(22), s.event22);
    }
    CUnit& w = *wolf.GetUnit();
    EXPECT_EQ(w.GetSide(), 3);
    EXPECT_EQ(w.GetPlayer(), &p1);
    EXPECT_EQ(wolf.GetSideBeforeTaming(), 7);
    EXPECT_EQ(wolf.GetTamerSide(), 3);
    // All bits but the tamer's side: ~8 is 0xFFFFFFF7, so the tamed unit can target any side
    // except that one.
    EXPECT_EQ(w.GetTargetMask(), ~(1u << 3));
    ASSERT_NE(wolf.GetLogic().FindMotivation(kMotivationTamed), nullptr);
    CUnitLogic& brain = wolf.GetLogic();
    EXPECT_EQ(brain.FindMotivation(kMotivationTamed)->GetPower(brain), 100000000);
    EXPECT_EQ(wolf.GetPendingOrder().type, kOrderStand) << "the tamed unit stops";

    // A second tamed unit: the player keeps one, the first goes free but
    // stays tamed and on the tamer's side.
    p1.units = {tamer.GetUnit(), &w};
    FightingHalf& bear = Spawn(TileCentre(14, 14), 8);
    // The skills used are 21, 31 and 41, rising by ten as the limits do, so each of the three
    // steps succeeds.
    for (int skill : {1, 11, 21}) {
        SetSkills(*tamer.GetUnit(), 0, 0, skill + 20);
        tamer.UseSkill(bear.GetUnit());
    }
    EXPECT_EQ(bear.GetTameState(), 3);
    EXPECT_EQ(w.GetPlayer(), nullptr);
    EXPECT_EQ(wolf.GetTameState(), 3);
    EXPECT_EQ(w.GetSide(), 3);

    // A failure by another side leaves the taming; one by the tamer's side
    // undoes it: no player, all targets, the old side back.
    FightingHalf& stranger = Spawn(TileCentre(18, 10), 4);
    SetSkills(*stranger.GetUnit(), 0, 0, 0);
    // Side 4 fails with a skill of 0, but a failure undoes the taming only when it comes from the
    // side that tamed the unit.
    EXPECT_EQ(bear.TameStep(*stranger.GetUnit(), 0.0f), 0);
    EXPECT_EQ(bear.GetTameState(), 3);
    // Even 1000 is refused, because the bear belongs to a player. This failure comes from side 3,
    // the tamer's, and so takes the bear all the way back from state 3 to 0.
    EXPECT_EQ(bear.TameStep(*tamer.GetUnit(), 1000.0f), 0) << "a unit with a player always fails";
    EXPECT_EQ(bear.GetTameState(), 0);
    EXPECT_EQ(bear.GetUnit()->GetPlayer(), nullptr);
    EXPECT_EQ(bear.GetUnit()->GetSide(), 8);
    EXPECT_EQ(bear.GetUnit()->GetTargetMask(), 0xFFFFFFFFu);
    EXPECT_EQ(bear.GetLogic().FindMotivation(kMotivationTamed), nullptr);
    EXPECT_EQ(bear.GetTamerSide(), 3) << "the tamer's side stays";
    for (CUnit* u : units)
        u->SetPlayer(nullptr);
}

TEST_F(UnitHitsTest, LootingTakesTheBodysBelongingsAndRemovesIt) {
    FightingHalf& looter = Spawn(TileCentre(10, 10), 1, &p1);
    FightingHalf& body = Spawn(TileCentre(10, 12), 2);
    CUnitStats stats = looter.GetUnit()->GetUnitStats();
    // The loudness of 6 expected below is checked with this entry at 4.
    stats.perceptionB[3][1] = 4.0f;
    looter.GetUnit()->SetUnitStats(stats);
    looter.SetOrder(kOrderAct, kSkillLootBody);
    looter.UseSkill(body.GetUnit());
    // The world answers that the body had nothing, since bodyHasLoot is false by default, and the
    // body is removed all the same.
    ASSERT_EQ(world.looted.size(), 1u);
    EXPECT_EQ(world.looted[0], std::make_pair(body.GetUnit()->GetKey(), static_cast<IUnitPlayer*>(&p1)));
    EXPECT_EQ(world.removed, std::vector<std::int32_t>{body.GetUnit()->GetKey()});
    ASSERT_EQ(world.noises.size(), 1u);
    EXPECT_EQ(world.noises[0].loudness, 6.0f);
    EXPECT_EQ(world.noises[0].kind, 26);
    looter.GetUnit()->SetPlayer(nullptr);
}

TEST_F(UnitHitsTest, UpkeepOfTheSummaryTheBlockAndTheEffectFlag) {
    // The index is the difficulty set on the next line, so 1.5 applies only because the world
    // reports 2. The product 1.5 x 21 is 31.5, and dropping the fraction rather than rounding
    // gives 31.
    GetRulesConfig().defence[2] = 1.5f;
    world.difficulty = 2;
    FightingHalf& monster = Spawn(TileCentre(10, 10), 1);
    CUnitStats stats = monster.GetUnit()->GetUnitStats();
    stats.naturalDefence = 21.0f;
    monster.GetUnit()->SetUnitStats(stats);
    monster.UpdateArmourSummary();
    EXPECT_EQ(monster.GetArmourSummary().word, 31) << "trunc(1.5 x 21)";
    // The rules are global, so they are put back before the rest of this test and before other
    // tests see them.
    ResetRulesConfig();

    // A replaced block leaves the unit whole, with full hit points and mana.
    HitRecord hit = Slash(20.0f, 6);
    hit.skill = kMax;
    ASSERT_EQ(monster.OnAttacked(hit, nullptr, nullptr), 1);
    ASSERT_LT(HitPoints(*monster.GetUnit()), 60.0f);
    const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
    CUnitStats fresh;
    ASSERT_TRUE(fresh.LoadImage(image.data(), image.size()));
    // The new block arrives with a damaged location, so the check below shows that SetStats fills
    // it to its maximum instead of taking the 1 as it stands.
    fresh.locations[1].hitPoints = 1.0f;
    monster.SetStats(fresh);
    ObjectParams p;
    ASSERT_TRUE(ObjectParamsFromBlock(monster.GetUnit()->GetServerHalf()->GetParameters(), p));
    EXPECT_EQ(p.hitPoints, p.maxHitPoints);
    EXPECT_EQ(p.mana, p.maxMana);
    EXPECT_EQ(monster.GetUnit()->GetUnitStats().locations[1].hitPoints,
              monster.GetUnit()->GetUnitStats().locations[1].maximum);

    // Effect 32 shows unless the bare hands are of class 16.
    struct Case {
        bool effect;
        int bareHand;
        bool flag;
    } cases[] = {{true, 8, true}, {true, 16, false}, {false, 8, false}};
    for (const Case& c : cases) {
        CUnit& u = *monster.GetUnit();
        u.GetEffects().clear();
        if (c.effect) {
            EffectRecord e;
            e.code = 32;
            e.ticksLeft = 10;
            u.GetEffects().push_back(e);
        }
        CUnitStats s = u.GetUnitStats();
        s.bareHandClass = c.bareHand;
        u.SetUnitStats(s);
        // Where the flag should end up off it is switched on first, so the call has to clear it
        // and cannot pass by doing nothing.
        u.SetFlags(u.GetFlags() | (c.flag ? 0 : 0x10000000));
        monster.UpdateEffectFlags();
        EXPECT_EQ((u.GetFlags() & 0x10000000) != 0, c.flag) << c.effect << " " << c.bareHand;
    }

    // The wait for the next blow stretches by the old over the new actions.
    monster.SetNextStrikeTick(world.tick + 10);
    CUnit& u = *monster.GetUnit();
    CUnitStats fast = u.GetUnitStats();
    fast.actions = 30.0f;
    // 30 is put in place as the old number of actions. Recalculate works out a fresh one and
    // scales the ticks still to wait by old over new.
    u.SetUnitStats(fast);
    monster.Recalculate(0);
    const float after = u.GetUnitStats().actions;
    ASSERT_GT(after, 0.0f);
    // If the recalculated number were still 30 the wait would stay at 10 ticks and the scaling
    // would not show.
    ASSERT_NE(after, 30.0f);
    // Only the remaining 10 ticks are scaled, not the absolute tick: if `after` were 15, the wait
    // would become 10 x 30 / 15 = 20 and the next strike would fall on tick 120.
    EXPECT_EQ(monster.GetNextStrikeTick(), world.tick + std::int32_t(std::nearbyint(10.0 * 30.0 / after)));
}

// Effects that come and go through the unit keep its half's flags true: a
// silenced unit is refused a cast until the effect wears off.
TEST_F(UnitHitsTest, EffectsThatComeAndGoRefreshTheSilencedFlag) {
    struct Case {
        const char* what;
        int code;
        int bareHand;
        bool silenced;
    } cases[] = {
        {"effect 32 silences", 32, 8, true},
        {"bare hands of class 16 are never silenced", 32, 16, false},
        {"another effect leaves the unit free to cast", 31, 8, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightingHalf& caster = Spawn(TileCentre(10 + 4 * row, 10), 1, &p1);
        ++row;
        CUnit& u = *caster.GetUnit();
        CUnitStats s = u.GetUnitStats();
        s.bareHandClass = c.bareHand;
        u.SetUnitStats(s);
        const Vector3 point = TileCentre(10, 20);
        p1.events.clear();
        EffectRecord effect;
        effect.code = std::uint8_t(c.code);
        // One tick of life, so a single Segment below is enough to end the effect.
        effect.ticksLeft = 1;
        u.AddEffect(effect);
        // Nothing calls UpdateEffectFlags here: adding the effect through the unit must refresh
        // the flag by itself, unlike in the upkeep test, where effects are pushed straight into
        // the list.
        EXPECT_EQ((u.GetFlags() & 0x10000000) != 0, c.silenced);
        EXPECT_EQ(caster.OrderCastAtPoint(0, point, false), c.silenced ? 0 : 1);
        EXPECT_EQ(p1.Count(19), c.silenced ? 1 : 0) << "the player hears why";
        // The effect runs out on the map half's next tick.
        u.GetServerHalf()->Segment();
        ASSERT_TRUE(u.GetEffects().empty());
        EXPECT_EQ(u.GetFlags() & 0x10000000, 0);
        // The same cast from the same unit is accepted once the flag is gone, so the earlier
        // refusal was due to the effect and not to the spell or the place.
        EXPECT_EQ(caster.OrderCastAtPoint(0, point, false), 1);
    }
}

} // namespace hitstest
