/*
 * Checks the search for routes between map zones: which zones may be crossed, what a route costs
 * for an entry of the target, and where the search gives up. Map texts are built with a writer,
 * packed to disk and read back, so the search runs on a parsed list; Parse has to come before
 * Search, which uses that list. Zone states come from a table the test fills. The writer counts
 * entries from 1, while the resulting routes are keyed from 0. Random maps are compared with a
 * separate recursive search, and the last test follows a route into the time and travel requests
 * it causes.
 */
#include "ui/screens/zone_routes.h"

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "test_support.h"
#include "world/world_map_list.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using writers::MapListWriter;

// Parse replaces the list, and Search runs on it and leaves its bound flag and visit count in the
// members. Log lines pile up over several searches, so a test that counts them for one search
// clears logged_ first.
class ZoneRoutesTest : public ::testing::Test {
protected:
    // The earlier handler is kept and put back in TearDown, so the throwing one does not outlast
    // the test.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Reads a "map.txt" text into a fresh list.
    CWorldMapList& Parse(const std::string& text) {
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", text);
        // Numbered names (texts0.res, texts1.res) keep packs apart: a test may parse many times,
        // and the text manager of the previous call still exists while the new pack is written.
        const std::string path = dir_.file("texts" + std::to_string(packs_++) + ".res");
        pack.WriteFile(path);
        texts_ = std::make_unique<CTextManager>();
        EXPECT_EQ(texts_->AddPack(path.c_str()), 1);
        // Destroys the previous list, so references and zone records taken from it end here.
        list_ = std::make_unique<CWorldMapList>();
        EXPECT_TRUE(list_->ParseFile(*texts_, "map.txt"));
        return *list_;
    }

    // The starting zone must be on the parsed list, because its record is dereferenced. The map
    // passed in may hold old routes; the tests expect them to be gone afterwards.
    bool Search(const std::string& from, const std::string& to, ZoneRouteMap& routes) {
        // operator[] adds a missing name with state 0, so a zone that the test leaves out of
        // states_ has state 0.
        CZoneRouteSearch search(
            *list_, [this](const std::string& name) { return states_[name]; },
            [this](const std::string& line) { logged_.push_back(line); });
        const CWorldZoneRecord* start = list_->FindZone(from);
        EXPECT_NE(start, nullptr);
        const bool found = search.Search(*start, to, routes);
        // Copied out because the search object ends with this call.
        hitBound_ = search.HitBound();
        visits_ = search.ExitVisits();
        return found;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<CTextManager> texts_;
    std::unique_ptr<CWorldMapList> list_;
    std::map<std::string, std::int32_t> states_;
    std::vector<std::string> logged_;
    bool hitBound_ = false;
    std::size_t visits_ = 0;
    int packs_ = 0;
    FatalHandler previous_ = nullptr;
};

TEST(ZoneRoutesRules, PassableKindsAndStates) {
    struct Case {
        std::int32_t kind;
        std::int32_t state;
        bool passable;
    };
    // Kind 0 needs state 2, kind 1 is closed only by state 1, and kind 2 only by state 0. Kinds
    // outside 0 to 2 are refused even in state 2.
    const Case cases[] = {
        {0, 0, false}, {0, 1, false}, {0, 2, true},   {0, 3, false}, {1, 0, true},
        {1, 1, false}, {1, 2, true},  {1, 3, true},   {2, 0, false}, {2, 1, true},
        {2, 2, true},  {3, 2, false}, {-1, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoneMayBePassed(c.kind, c.state), c.passable) << c.kind << "/" << c.state;
}

// Costs are sums that get compared. A NaN compares false with every number and would spoil the
// choice of the cheapest route, so unusable hours become 0.
TEST(ZoneRoutesRules, TravelHoursAreFiniteAndNotNegative) {
    EXPECT_EQ(ZoneTravelHours(2.5f), 2.5f);
    EXPECT_EQ(ZoneTravelHours(0.0f), 0.0f);
    EXPECT_EQ(ZoneTravelHours(-3.0f), 0.0f);
    EXPECT_EQ(ZoneTravelHours(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(ZoneTravelHours(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(ZoneTravelHours(-std::numeric_limits<float>::infinity()), 0.0f);
}

// Start -> Mid (3 h) -> Target; Start -> Side (1 h) -> Target entry 2 too.
std::string Chain(const std::string& midKind) {
    // PassTime belongs to the exit written just before it. Mid's 9 hours lie on the exit into
    // Target, which is not charged, so the way through Mid costs 3. The way through Near costs 7
    // and arrives at written entry 3, key 2 in the routes.
    return MapListWriter()
        .Zone("Start", "T", "edge")
        .Exit("Mid", 1)
        .PassTime(3.0f)
        .Exit("Near", 2)
        .PassTime(7.0f)
        .Zone("Mid", "T", midKind)
        .Exit("Target", 1)
        .PassTime(9.0f)
        .Zone("Near", "T", "game")
        .Exit("Target", 3)
        .Zone("Target", "T", "game")
        .Exit("Start", 1)
        .Text();
}

TEST_F(ZoneRoutesTest, BlockingZonesAndCosts) {
    struct Case {
        std::string midKind;
        std::int32_t midState;
        bool found;
        float cost;
    };
    const Case cases[] = {
        {"game", 2, true, 3.0f},   {"game", 1, false, 0.0f}, {"game", 0, false, 0.0f},
        {"edge", 1, false, 0.0f},  {"edge", 0, true, 3.0f},  {"edge", 5, true, 3.0f},
        {"brief", 0, false, 0.0f}, {"brief", 2, true, 3.0f},
    };
    for (const Case& c : cases) {
        Parse(Chain(c.midKind));
        // Near is a game zone in state 0 and so closed, which leaves Mid as the only way and one
        // route at most.
        states_ = {{"Mid", c.midState}, {"Near", 0}};
        // The leftover entry 42 shows that a search empties the map first, whether or not it finds
        // a route.
        ZoneRouteMap routes = {{42, 1.0f}};
        EXPECT_EQ(Search("Start", "Target", routes), c.found) << c.midKind << c.midState;
        if (c.found) {
            ASSERT_EQ(routes.size(), 1u);
            EXPECT_EQ(routes.at(0), c.cost);
        } else {
            EXPECT_TRUE(routes.empty());
        }
    }
}

TEST_F(ZoneRoutesTest, DirectNeighbourCostsMinusOneAndCheapestRouteWins) {
    Parse(MapListWriter()
              .Zone("Start", "T", "edge")
              .Exit("Target", 2)
              .PassTime(5.0f)
              .Exit("Slow", 1)
              .PassTime(6.0f)
              .Exit("Fast", 1)
              .PassTime(1.5f)
              .Zone("Slow", "T", "game")
              .Exit("Target", 1)
              .Zone("Fast", "T", "game")
              .Exit("Target", 1)
              .Exit("Ghost", 1)
              .Zone("Target", "T", "game")
              .Text());
    states_ = {{"Slow", 2}, {"Fast", 2}};
    ZoneRouteMap routes;
    ASSERT_TRUE(Search("Start", "Target", routes));
    // Slow reaches entry 0 first, at 6 hours, and Fast must then replace it at 1.5. Entry 1 is
    // reached straight from Start, hence -1 and not the 5 hours of that exit. Ghost names no zone
    // and is passed over without a log line.
    EXPECT_EQ(routes, (ZoneRouteMap{{0, 1.5f}, {1, -1.0f}}));
    EXPECT_FALSE(hitBound_);
    EXPECT_TRUE(logged_.empty());
}

TEST_F(ZoneRoutesTest, PassesThroughTargetOnceToReachAnotherEntry) {
    // Target's entry 1 is only reachable by crossing Target itself.
    Parse(MapListWriter()
              .Zone("Start", "T", "edge")
              .Exit("Target", 1)
              .PassTime(2.0f)
              .Zone("Target", "T", "game")
              .Exit("Back", 1)
              .PassTime(4.0f)
              .Zone("Back", "T", "game")
              .Exit("Target", 2)
              .Text());
    states_ = {{"Target", 2}, {"Back", 2}};
    ZoneRouteMap routes;
    ASSERT_TRUE(Search("Start", "Target", routes));
    EXPECT_EQ(routes, (ZoneRouteMap{{0, -1.0f}, {1, 2.0f + 4.0f}}));

    // A closed target is still reached but not crossed.
    states_ = {{"Target", 1}, {"Back", 2}};
    // The same map is used again, so entry 1 from the search before must disappear.
    ASSERT_TRUE(Search("Start", "Target", routes));
    EXPECT_EQ(routes, (ZoneRouteMap{{0, -1.0f}}));
}

TEST_F(ZoneRoutesTest, CyclesEndAndBrokenTimesCountAsZero) {
    // B leads back to A, and C to both, so the search ends only by refusing zones already on its
    // path. With states_ empty, all zones are in state 0: the edge zones are open, and D is closed
    // but may still be reached as the target.
    Parse(MapListWriter()
              .Zone("A", "T", "edge")
              .Exit("B", 1)
              .PassTime(-4.0f)
              .Zone("B", "T", "edge")
              .Exit("A", 1)
              .Exit("C", 1)
              .PassTime(2.0f)
              .Zone("C", "T", "edge")
              .Exit("B", 1)
              .Exit("A", 1)
              .Exit("D", 1)
              .Zone("D", "T", "game")
              .Text());
    ZoneRouteMap routes;
    ASSERT_TRUE(Search("A", "D", routes));
    // -4 counts as 0: A->B (0) -> C (2) -> D.
    EXPECT_EQ(routes, (ZoneRouteMap{{0, 2.0f}}));
    EXPECT_FALSE(hitBound_);
}

// A reference search written from the rules alone, over a plain description
// of the map, with no bound.
struct RefExit {
    int target; // -1: no such zone
    // Counted from 0, like the keys of the routes; the random test adds 1 when writing it to the
    // map.
    std::int32_t entrance;
    float hours;
};
struct RefZone {
    // Index into the kinds array of the random test: 0 game, 1 edge, 2 brief.
    int kind;
    int state;
    std::vector<RefExit> exits;
};

// Walks depth first over all paths that repeat no zone. path holds the zones crossed so far
// without the start, so an empty path means a direct neighbour. cost is the sum of the hours of
// the exits leading to the current zone; the exit that arrives at the target adds nothing.
// expanded is shared by the whole recursion and says that the target itself is being crossed.
void RefVisit(const std::vector<RefZone>& zones, int zone, int target, std::vector<int>& path, float cost,
              bool& expanded, ZoneRouteMap& routes) {
    for (const RefExit& e : zones[zone].exits) {
        if (e.target < 0)
            continue;
        // Marks the loop step that set expanded, so that only this step clears it after its
        // recursion has returned.
        bool mine = false;
        if (e.target == target) {
            const float c = path.empty() ? -1.0f : cost;
            auto it = routes.find(e.entrance);
            if (it == routes.end() || c < it->second)
                routes[e.entrance] = c;
            // The target is already being crossed further up: the arrival above counts, but the
            // walk does not go through it a second time.
            if (expanded)
                continue;
            expanded = mine = true;
        }
        // The start is not on the path, so a way may lead back through it once if its state
        // allows.
        bool onPath = false;
        for (int p : path)
            onPath = onPath || p == e.target;
        const RefZone& d = zones[e.target];
        const bool pass =
            (d.kind == 0 && d.state == 2) || (d.kind == 1 && d.state != 1) || (d.kind == 2 && d.state != 0);
        if (!onPath && pass) {
            path.push_back(e.target);
            RefVisit(zones, e.target, target, path, cost + e.hours, expanded, routes);
            // Restores the path for the next exit, since all levels share one vector.
            path.pop_back();
        }
        if (mine)
            expanded = false;
    }
}

TEST_F(ZoneRoutesTest, RandomMapsMatchReferenceSearch) {
    const char* kinds[] = {"game", "edge", "brief"};
    // mt19937 gives the same numbers for a seed on every platform, so the seed in a failure
    // message is enough to rebuild the map.
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const int count = 2 + static_cast<int>(rng() % 6);
        std::vector<RefZone> zones(static_cast<std::size_t>(count));
        MapListWriter map;
        states_.clear();
        for (int i = 0; i < count; ++i) {
            RefZone& z = zones[static_cast<std::size_t>(i)];
            z.kind = static_cast<int>(rng() % 3);
            z.state = static_cast<int>(rng() % 4);
            const std::string name = "Z" + std::to_string(i);
            states_[name] = z.state;
            map.Zone(name, "T", kinds[z.kind]);
            const int exits = static_cast<int>(rng() % 5);
            for (int k = 0; k < exits; ++k) {
                RefExit e;
                // Runs from -1 to count - 1: with 3 zones the remainder is 0 to 3, giving -1 to 2.
                // -1 is written as a zone that does not exist, and a zone may also get an exit to
                // itself.
                e.target = static_cast<int>(rng() % static_cast<unsigned>(count + 1)) - 1;
                e.entrance = static_cast<std::int32_t>(rng() % 3);
                // 0 to 4.5 in steps of a half. Such values and their small sums are exact in a
                // float, so the costs can be compared for equality below.
                e.hours = 0.5f * static_cast<float>(rng() % 10);
                map.Exit(e.target < 0 ? "Nowhere" : "Z" + std::to_string(e.target), e.entrance + 1);
                map.PassTime(e.hours);
                z.exits.push_back(e);
            }
        }
        Parse(map.Text());
        // Takes in zone 0, so routes that lead back to the start are compared too.
        for (int target = 0; target < count; ++target) {
            ZoneRouteMap expected;
            std::vector<int> path;
            bool expanded = false;
            RefVisit(zones, 0, target, path, 0.0f, expanded, expected);
            ZoneRouteMap routes;
            const bool found = Search("Z0", "Z" + std::to_string(target), routes);
            EXPECT_EQ(found, !expected.empty()) << "seed " << seed << " target " << target;
            EXPECT_EQ(routes, expected) << "seed " << seed << " target " << target;
            // The reference has no bound, so the comparison only means something while the search
            // stays within its own.
            EXPECT_FALSE(hitBound_);
        }
    }
}

// All 20 zones are open and joined to one another, so the number of paths without repeats grows
// like a factorial and only the limit on exit visits ends the search.
TEST_F(ZoneRoutesTest, CompleteMapStopsAtTheBound) {
    MapListWriter map;
    const int count = 20;
    for (int i = 0; i < count; ++i) {
        map.Zone("Z" + std::to_string(i), "T", "edge");
        for (int j = 0; j < count; ++j) {
            if (j != i) {
                map.Exit("Z" + std::to_string(j), 1);
                map.PassTime(1.0f);
            }
        }
    }
    Parse(map.Text());
    ZoneRouteMap routes;
    EXPECT_TRUE(Search("Z0", "Z19", routes));
    EXPECT_TRUE(hitBound_);
    EXPECT_EQ(visits_, CZoneRouteSearch::kMaxExitVisits);
    // Z0's own exit to Z19 comes last and is never reached; what the search
    // found before the bound stands: a path of 1 to 18 hours.
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_GE(routes.at(0), 1.0f);
    EXPECT_LE(routes.at(0), 18.0f);
    // Hitting the bound is reported once for the search, not once per path cut short, and the line
    // names the target.
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_NE(logged_[0].find("Z19"), std::string::npos);
}

TEST_F(ZoneRoutesTest, LongChainStopsAtTheDepthBound) {
    MapListWriter map;
    // One line of open edge zones, Z0 to Z299, so the depth limit is what stops the search and not
    // the number of visits.
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        map.Zone("Z" + std::to_string(i), "T", "edge");
        if (i + 1 < count) {
            map.Exit("Z" + std::to_string(i + 1), 1);
            map.PassTime(1.0f);
        }
    }
    Parse(map.Text());
    ZoneRouteMap routes;
    // Z256 lies 256 exits deep: reached from the deepest allowed zone.
    EXPECT_TRUE(Search("Z0", "Z256", routes));
    // 256 exits of one hour each, less the last one, which is not charged.
    EXPECT_EQ(routes, (ZoneRouteMap{{0, 255.0f}}));
    // One past it is still seen from the deepest zone; further ones are not.
    EXPECT_TRUE(Search("Z0", "Z257", routes));
    EXPECT_EQ(routes, (ZoneRouteMap{{0, 256.0f}}));
    // The two searches above may have logged the bound as well; the count below is for the Z299
    // search alone.
    logged_.clear();
    EXPECT_FALSE(Search("Z0", "Z299", routes));
    EXPECT_TRUE(hitBound_);
    EXPECT_TRUE(routes.empty());
    EXPECT_EQ(logged_.size(), 1u);
}

} // namespace

// Records what a journey asked of the worlds, in order.
class RecordingTravel : public IZoneTravelRequests {
public:
    // std::to_string writes six decimals, so 2.5 hours are compared as "time 2.500000".
    void AdvanceGameTime(float hours) override { calls.push_back("time " + std::to_string(hours)); }
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override {
        calls.push_back("travel " + zone + " " + std::to_string(entry));
    }
    std::vector<std::string> calls;
};

TEST_F(ZoneRoutesTest, TravelAdvancesTimeByEntryZeroAndAsksForEntryZero) {
    // Edge -> First (2.5 h, passable only when open) -> Second; Edge -> Door
    // directly; Edge -> Side -> Far reaches only entry 3. The file counts
    // entries from 1.
    Parse(MapListWriter()
              .Zone("Edge", "T", "edge")
              .Exit("First", 1)
              .PassTime(2.5f)
              .Exit("Door", 1)
              .PassTime(6.0f)
              .Exit("Side", 1)
              .PassTime(4.0f)
              .Zone("First", "T", "game")
              .Exit("Second", 1)
              .PassTime(1.0f)
              .Zone("Second", "T", "game")
              .Zone("Door", "T", "game")
              .Zone("Side", "T", "brief")
              .Exit("Far", 4)
              .Zone("Far", "T", "game")
              .Zone("Shut", "T", "game")
              .Exit("Edge", 1)
              .Text());
    struct Case {
        std::string target;
        std::int32_t firstState;
        bool sent;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Two exits deep costs the first exit's hours.
        {"Second", 2, true, {"time 2.500000", "travel Second 0"}},
        // Only through a game zone that is not open: no route, nothing sent.
        {"Second", 1, false, {}},
        // A direct neighbour costs -1: the time does not move.
        {"Door", 0, true, {"travel Door 0"}},
        // Reached only at entry 3: still entry 0, at no cost.
        {"Far", 0, true, {"time 0.000000", "travel Far 0"}},
        // Nothing leads there.
        {"Shut", 2, false, {}},
    };
    for (const Case& c : cases) {
        // Side is a brief zone, open in state 1. Door, Second, Far and Shut fall back to state 0,
        // which closes a game zone for crossing but not as a destination.
        states_ = {{"First", c.firstState}, {"Side", 1}};
        // Built without the log callback, which the search does not require.
        CZoneRouteSearch search(*list_, [this](const std::string& name) { return states_[name]; });
        RecordingTravel travel;
        // An old entry again: when no route exists, the map must come back empty and not with key
        // 9.
        ZoneRouteMap routes = {{9, 9.0f}};
        // For Far the search finds only key 3, at Side's 4 hours. The journey still uses key 0,
        // whose cost is then 0, and the map holds that key afterwards, as the check on count(0)
        // shows.
        EXPECT_EQ(TravelToZone(search, list_->FindZone("Edge"), c.target, routes, travel), c.sent)
            << c.target;
        EXPECT_EQ(travel.calls, c.calls) << c.target;
        if (c.sent)
            EXPECT_TRUE(routes.count(0)) << c.target;
        else
            EXPECT_TRUE(routes.empty()) << c.target;
    }

    // Without a current zone record nothing is searched or sent.
    CZoneRouteSearch search(*list_, [this](const std::string& name) { return states_[name]; });
    RecordingTravel travel;
    ZoneRouteMap routes = {{1, 1.0f}};
    // The map is emptied here too, so a caller cannot mistake routes from an earlier search for an
    // answer.
    EXPECT_FALSE(TravelToZone(search, nullptr, "Second", routes, travel));
    EXPECT_TRUE(travel.calls.empty());
    EXPECT_TRUE(routes.empty());
}
