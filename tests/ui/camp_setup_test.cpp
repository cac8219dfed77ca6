// The camp's opening decisions: the trader and the shop overrides (an
// unknown trader, overrides without a trader), which modes open and where
// the camp starts, the inventory pages a click on an empty place asks for
// with the automatic-pages option on and off, the pause of a single-player
// world only, the keys of the client-only hero units, and hero stepping
// over parties with and without human heroes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/camp_setup.h"
#include "ui/ingame/camp/inventory_panel.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/interface3d.h"

namespace {

// Backs the two callbacks of DecideCampOffer with maps. A variable missing from vars reads as 0
// and an id missing from traders gives nullopt, so a case lists only what it sets.
struct World {
    std::map<std::string, float> vars;
    std::map<int, CampTraderInfo> traders;
    // Ids asked for, in call order. The test only needs to know whether there were any.
    std::vector<int> lookups;

    CampOffer Decide() {
        return DecideCampOffer(
            [this](const std::string& name) {
                const auto found = vars.find(name);
                return found == vars.end() ? 0.0f : found->second;
            },
            [this](int id) -> std::optional<CampTraderInfo> {
                // Recorded before the search, so a failed lookup counts too: the unknown trader 9
                // must leave an entry here.
                lookups.push_back(id);
                const auto found = traders.find(id);
                if (found == traders.end())
                    return std::nullopt;
                return found->second;
            });
    }
};

// Runs each case against the same two traders, 1 with both shops and 2 with the spell shop only,
// so the differences come from the variables alone.
TEST(CampOffer, TraderShopsAndOverrides) {
    struct Case {
        const char* name;
        std::map<std::string, float> vars;
        bool found, unknown, spell, item, noConstr;
        std::size_t notes;
    };
    // The trader id is a float whose fraction is dropped: 0.9 gives 0 and so no trader, 1.7 gives
    // trader 1. 1e20 fits no int and counts as unknown with one note, while NaN counts as no
    // trader and leaves none. Trader 9 together with an override gives two notes, one more than an
    // unknown trader alone.
    const Case cases[] = {
        {"no trader", {}, false, false, false, false, false, 0},
        {"trader 0.9 truncates to none", {{"constr.current", 0.9f}}, false, false, false, false, false, 0},
        {"both shops", {{"constr.current", 1.7f}}, true, false, true, true, false, 0},
        {"spell shop only", {{"constr.current", 2.0f}}, true, false, true, false, false, 0},
        {"off overrides",
         {{"constr.current", 1.0f}, {"i.offspellconstr", 1.0f}, {"i.offitemconstr", 1.0f}},
         true,
         false,
         false,
         false,
         false,
         0},
        {"on wins over off",
         {{"constr.current", 2.0f},
          {"i.offitemconstr", 1.0f},
          {"i.onitemconstr", 1.0f},
          {"i.noconstr", 1.0f}},
         true,
         false,
         true,
         true,
         true,
         0},
        {"overrides other than 1 are off",
         {{"constr.current", 1.0f}, {"i.offspellconstr", 2.0f}},
         true,
         false,
         true,
         true,
         false,
         0},
        // Nothing to sell and no prices: the overrides are ignored and noted.
        {"on overrides without a trader",
         {{"i.onspellconstr", 1.0f}, {"i.onitemconstr", 1.0f}},
         false,
         false,
         false,
         false,
         false,
         2},
        // The camp still opens (as without a trader) and asks to leave.
        {"unknown trader",
         {{"constr.current", 9.0f}, {"i.onitemconstr", 1.0f}},
         false,
         true,
         false,
         false,
         false,
         2},
        {"trader beyond the int range", {{"constr.current", 1e20f}}, false, true, false, false, false, 1},
        {"not a number", {{"constr.current", std::nanf("")}}, false, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The first flag is the spell shop and the second the item shop; the case "spell shop
        // only" with trader 2 depends on this order.
        w.traders[1] = {true, true};
        w.traders[2] = {true, false};
        w.vars = c.vars;
        const CampOffer offer = w.Decide();
        EXPECT_EQ(offer.traderFound, c.found);
        EXPECT_EQ(offer.unknownTrader, c.unknown);
        EXPECT_EQ(offer.spellShop, c.spell);
        EXPECT_EQ(offer.itemShop, c.item);
        EXPECT_EQ(offer.noConstruction, c.noConstr);
        EXPECT_EQ(offer.notes.size(), c.notes);
        // A trader is looked up only for an id above 0.
        EXPECT_EQ(w.lookups.empty(), offer.traderId == 0);
    }
}

// Modes 0, 1 and 7 are open in every case, 2 and 3 come with the spell shop, and 4, 5 and 6 with
// the item shop. The third flag closes 3 and 5 again. The start mode is 4 with an item shop, else
// 2 with a spell shop, else 0; it needs no third flag because 2 and 4 stay open under it.
TEST(CampOffer, ModesOpenByShopsAndTheStartMode) {
    struct Case {
        bool spell, item, noConstr;
        const char* open; // modes 0..7
        int start;
    };
    const Case cases[] = {
        {false, false, false, "11000001", 0}, {true, false, false, "11110001", 2},
        {false, true, false, "11001111", 4},  {true, true, false, "11111111", 4},
        {true, true, true, "11101011", 4},
    };
    for (const Case& c : cases) {
        std::string open;
        // The position in the string is the mode number, so a failure prints the whole pattern and
        // not just the first wrong mode.
        for (int mode = 0; mode < kCampModes; ++mode)
            open += CampModeOpen(mode, c.spell, c.item, c.noConstr) ? '1' : '0';
        EXPECT_EQ(open, c.open) << c.spell << c.item << c.noConstr;
        EXPECT_EQ(CampStartMode(c.spell, c.item), c.start);
    }
    // 8 is the first number past the last mode. Both shops are present here, so only the range can
    // close these modes.
    EXPECT_FALSE(CampModeOpen(8, true, true, false));
    EXPECT_FALSE(CampModeOpen(-1, true, true, false));
}

// A party screen whose Init and Release do nothing: the panels get the screen their constructors
// ask for without its real setup running.
class QuietScreen : public CPartyScreen {
public:
    explicit QuietScreen(CInterface3D* owner) : CPartyScreen(owner) {}
    void Init() override {}
    void Release() override {}
};

TEST(CampPanelEvents, PagesWithTheOptionOnAndOff) {
    CInterface3D ui;
    QuietScreen screen(&ui);
    CInventoryPanel party(&ui, &screen), spells(&ui, &screen), items(&ui, &screen);
    party.Init(nullptr, false);
    spells.Init(nullptr, true);
    items.Init(nullptr, true);
    spells.SetKind(1);
    items.SetKind(2);

    // Start pages 5, 1 and 2 make each move visible. Event 14, for example, sends the party to
    // page 0 and the items from 2 to 3, and leaves the spells on 1. Events 11, 12, 17 and 18, and
    // the numbers 0 and 22, change no page.
    struct Case {
        int event;
        int party, spells, items; // pages after the event, from page 5 / 1 / 2
    };
    const Case cases[] = {
        {1, 2, 1, 2},  {10, 2, 1, 2}, {16, 2, 1, 2}, {13, 2, 1, 5}, {14, 0, 1, 3},
        {15, 0, 1, 4}, {19, 2, 5, 2}, {20, 1, 2, 2}, {21, 1, 3, 2}, {11, 5, 1, 2},
        {12, 5, 1, 2}, {17, 5, 1, 2}, {18, 5, 1, 2}, {0, 5, 1, 2},  {22, 5, 1, 2},
    };
    // The pass with the option off comes last and leaves it off, which is why the checks after the
    // loops switch it on again.
    for (bool option : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "event " << c.event << " option " << option);
            // The start pages are set with the option on, and the option under test is applied
            // only afterwards. Both passes thus begin at 5, 1 and 2, whatever the previous case
            // left behind.
            for (CInventoryPanel* p : {&party, &spells, &items})
                p->SetAutoPages(true);
            party.SetCategory(5);
            spells.SetCategory(1);
            items.SetCategory(2);
            for (CInventoryPanel* p : {&party, &spells, &items})
                p->SetAutoPages(option);
            ApplyCampPanelEvent(c.event, &party, &spells, &items);
            // With the option off, the event must leave all three panels on their start pages.
            EXPECT_EQ(party.GetCurrentPage(), option ? c.party : 5);
            EXPECT_EQ(spells.GetCurrentPage(), option ? c.spells : 1);
            EXPECT_EQ(items.GetCurrentPage(), option ? c.items : 2);
        }
    }
    // Ranges cycle: from page 3 the item range 0..3 goes back to 0; the
    // spell range 3..4 from 4 to 3.
    items.SetAutoPages(true);
    spells.SetAutoPages(true);
    party.SetAutoPages(true);
    items.SetCategory(3);
    ApplyCampPanelEvent(14, &party, &spells, &items);
    EXPECT_EQ(items.GetCurrentPage(), 0);
    spells.SetCategory(4);
    ApplyCampPanelEvent(21, &party, &spells, &items);
    EXPECT_EQ(spells.GetCurrentPage(), 3);
    // A camp without a shop has no assortment inventory.
    ApplyCampPanelEvent(20, &party, nullptr, nullptr);
    EXPECT_EQ(party.GetCurrentPage(), 1);
}

// Keeps every SetPaused call, even one that repeats the current value. That is how the test tells
// a pause written back from one never touched.
class RecordingWorld : public ICampPause {
public:
    bool IsNetworkGame() const override { return network; }
    bool IsPaused() const override { return paused; }
    void SetPaused(bool p) override {
        paused = p;
        calls.push_back(p);
    }
    bool network = false;
    bool paused = false;
    std::vector<bool> calls;
};

// Calls Begin and End twice each, so the expected lists also prove that the repeated calls write
// nothing. A single-player world gets exactly two writes, true and then the earlier value; a
// network world gets none.
TEST(CampPause, SinglePlayerPausedAndRestoredHostNeverPaused) {
    struct Case {
        const char* name;
        bool network, pausedBefore;
        std::vector<bool> calls;
    };
    const Case cases[] = {
        {"single player", false, false, {true, false}},
        // A pause set before the camp stays after it.
        {"single player paused before", false, true, {true, true}},
        {"network host", true, false, {}},
        {"network host paused before", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWorld world;
        world.network = c.network;
        world.paused = c.pausedBefore;
        CampPauseGuard guard;
        guard.Begin(world);
        EXPECT_EQ(world.paused, c.network ? c.pausedBefore : true);
        // A second Begin must not read the pause again: it would now remember true, and End would
        // leave a world paused that was running before.
        guard.Begin(world);
        guard.End();
        guard.End();
        EXPECT_EQ(world.paused, c.pausedBefore);
        EXPECT_EQ(world.calls, c.calls);
        EXPECT_FALSE(guard.IsHolding());
    }
}

// A key is the unit id plus 100000000, moved up past taken keys. Id 7 gives 100000007, which is
// taken like 100000008, so the result is 100000009.
TEST(CampHeroUnits, KeysAvoidTakenOnesAndStayInRange) {
    // 1 and 2 are taken as well, so a search that starts again from 1 ends at 3. That happens when
    // the sum passes INT_MAX and also when it is 0, as for -100000000.
    const std::set<std::int32_t> zone = {100000007, 100000008, 1, 2};
    const auto taken = [&](std::int32_t key) { return zone.count(key) != 0; };
    struct Case {
        std::int32_t unitId, key;
    };
    const Case cases[] = {
        {5, 100000005},
        // A named object of the zone holds the shifted key: the next free one.
        {7, 100000009},
        {8, 100000009},
        // Past the int range the keys start again from 1.
        {INT_MAX, 3},
        {INT_MAX - 100000000, INT_MAX},
        {-100000000, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CampHeroUnitKey(c.unitId, taken), c.key) << c.unitId;
    // With every key taken the search has to end and report nullopt instead of running on.
    EXPECT_EQ(CampHeroUnitKey(1, [](std::int32_t) { return true; }), std::nullopt);
}

// An index of -1 means no current hero. Stepping forward from it finds the first human hero and
// stepping back the last one. A lone human hero steps to itself, and without any the result is -1
// even if the current index was 0.
TEST(CampHeroes, StepsToHumanHeroesAndEndsWithoutOne) {
    struct Case {
        std::vector<bool> human;
        int current, step, want;
    };
    const Case cases[] = {
        // The first records not human: the first human hero.
        {{false, false, true, true}, -1, 1, 2},
        {{false, false, true, true}, 2, 1, 3},
        {{false, false, true, true}, 3, 1, 2},
        // Back from the first human hero wraps to the last one.
        {{false, true, false, true}, 1, -1, 3},
        {{false, true, false, true}, -1, -1, 3},
        {{true}, 0, 1, 0},
        // No human hero: no current hero, no fatal error.
        {{false, false}, -1, 1, -1},
        {{false, false}, 0, -1, -1},
        {{}, -1, 1, -1},
    };
    for (const Case& c : cases) {
        // at() throws on an index outside the list, so a step that fails to wrap shows up as a
        // test failure.
        const auto isHuman = [&](int i) { return c.human.at(std::size_t(i)); };
        EXPECT_EQ(CampNextHero(c.current, int(c.human.size()), c.step, isHuman), c.want)
            << c.human.size() << " from " << c.current << " by " << c.step;
    }
}

} // namespace

namespace {

// Areas 4, 5 and 11 have a number in every case. Areas 6 and 7 need the spell shop, 8 to 10 the
// item shop, and the third flag blanks 7 and 9. A result of 0 means no help, which is also the
// answer for area -1.
TEST(CampButtons, HelpNumbersAndAcceptButtonsFollowTheShops) {
    struct Case {
        bool spell, item, noConstr;
        std::vector<int> help; // areas 0..12
    };
    const Case cases[] = {
        {false, false, false, {0, 0, 0, 0, 105, 106, 0, 0, 0, 0, 0, 107, 0}},
        {true, true, false, {0, 0, 0, 0, 105, 106, 101, 103, 100, 102, 104, 107, 0}},
        {true, true, true, {0, 0, 0, 0, 105, 106, 101, 0, 100, 0, 104, 107, 0}},
        {false, true, false, {0, 0, 0, 0, 105, 106, 0, 0, 100, 102, 104, 107, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> help;
        for (int area = 0; area <= 12; ++area)
            help.push_back(CampHelpNumber(area, c.spell, c.item, c.noConstr));
        EXPECT_EQ(help, c.help) << c.spell << c.item << c.noConstr;
    }
    EXPECT_EQ(CampHelpNumber(-1, true, true, false), 0);

    // In mode 0 the buttons show only when the first flag is true and the second false. In the
    // other modes they show even with the flags the other way round.
    EXPECT_FALSE(CampShowsAcceptButtons(0, false, false));
    EXPECT_FALSE(CampShowsAcceptButtons(0, true, true));
    EXPECT_TRUE(CampShowsAcceptButtons(0, true, false));
    for (int mode = 1; mode < kCampModes; ++mode)
        EXPECT_TRUE(CampShowsAcceptButtons(mode, false, true)) << mode;
}

// The sign is turned round: a cost of 150 reads "-150", a gain of 75 reads "+75", and 0 has no
// sign. INT64_MIN has no positive counterpart in 64 bits, so its text stops at the largest value,
// one below the true amount.
TEST(CampTexts, CostLineShowsPaymentsNegative) {
    const struct {
        std::int64_t cost;
        const char* text;
    } cases[] = {
        {0, "0"},
        {150, "-150"},
        {-75, "+75"},
        {10000000000LL, "-10000000000"},
        {INT64_MIN, "+9223372036854775807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CampCostText(c.cost), c.text) << c.cost;
}

// Direction 1 adds 2 * dt, 2 subtracts it and 0 leaves the angle alone. A full turn is removed
// towards zero: 6.0 + 0.5 = 6.5 becomes about 0.217, and -6.5 becomes about -0.217. A NaN or
// negative dt changes nothing, and an infinite angle is taken as 0 before the turn.
TEST(CampHeroFigure, TurnsTwoRadiansASecondKeepingTheSign) {
    const float kTwoPi = 6.2831853f;
    const struct {
        float angle;
        int direction;
        float dt;
        float want;
    } cases[] = {
        {0.0f, 1, 0.5f, 1.0f},
        // Turning right from 0 gives negative angles.
        {0.0f, 2, 0.25f, -0.5f},
        {0.0f, 0, 0.5f, 0.0f},
        {6.0f, 1, 0.25f, 6.5f - kTwoPi},
        {-6.0f, 2, 0.25f, -6.5f + kTwoPi},
        {1.0f, 1, std::nanf(""), 1.0f},
        {1.0f, 2, -1.0f, 1.0f},
        {INFINITY, 1, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CampTurnHero(c.angle, c.direction, c.dt), c.want, 1e-5f)
            << c.angle << " dir " << c.direction << " dt " << c.dt;
}

} // namespace
