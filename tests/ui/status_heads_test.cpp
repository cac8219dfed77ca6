/*
 * Checks the planning of the status heads and the choice of text keys, all through plain function
 * calls without a screen. PlanStatusHeads turns a list of players into heads in the same order,
 * each with a position, a figure name, a picture name and a cell in a shared texture. The text
 * functions give a key, or null when there is nothing to show.
 */
#include "ui/screens/status_heads.h"

#include <string>

#include <gtest/gtest.h>

namespace {

StatusPlayer Player(const char* name, const char* model, int head, int face) {
    StatusPlayer p;
    p.name = name;
    p.hasPrototype = true;
    p.model = model;
    p.headNumber = head;
    p.faceNumber = face;
    return p;
}

TEST(StatusHeadsTest, HeadsRunLeftwardsWithTheirFiguresAndCells) {
    std::vector<StatusPlayer> players = {Player("me", "unhuma", 0, 3), Player("ann", "unhufe", 2, 11),
                                         Player("orc", "unorc", 4, 7)};
    StatusPlayer unknown;
    unknown.name = "odd";
    players.insert(players.begin() + 1, unknown);
    players.push_back(Player("five", "unhuma", 1, 1));
    const std::vector<StatusHead> heads = PlanStatusHeads(players);
    // Head i stands at 744 - 56 * i. Cells are 128 wide in a two by two grid, so four heads share
    // a texture and index 4 starts a new one at 0,0. Head number 0 becomes 1 in the figure name,
    // and face 3 is padded to 03.
    ASSERT_EQ(heads.size(), 5u);
    struct Want {
        int left;
        const char* figure;
        const char* picture;
        bool newTexture;
        int cellX, cellY;
    } want[] = {
        {744, "infaunhumame1face", "facem03", true, 0, 0},
        // The unknown kind keeps its place: later heads stay on their players.
        {688, "", "", false, 128, 0},
        {632, "infaunhufeme3face", "facef11", false, 0, 128},
        {576, "infaunorcme5face", "face07", false, 128, 128},
        {520, "infaunhumame2face", "facem01", true, 0, 0},
    };
    for (std::size_t i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(heads[i].left, want[i].left) << i;
        EXPECT_EQ(heads[i].figure, want[i].figure) << i;
        EXPECT_EQ(heads[i].picture, want[i].picture) << i;
        EXPECT_EQ(heads[i].newTexture, want[i].newTexture) << i;
        EXPECT_EQ(heads[i].cellX, want[i].cellX) << i;
        EXPECT_EQ(heads[i].cellY, want[i].cellY) << i;
    }
}

TEST(StatusHeadsTest, AtMostSixHeadsAndBoundedNames) {
    // Extreme numbers: adding one to 2147483647 would overflow, so the name keeps it as it is, and
    // -5 already fills the two places. The sixth and last head stands at 744 - 280 = 464.
    std::vector<StatusPlayer> players(9, Player("p", "unhuma", 2147483647, -5));
    players[0].model = std::string(300, 'x');
    const std::vector<StatusHead> heads = PlanStatusHeads(players);
    ASSERT_EQ(heads.size(), kMaxStatusHeads);
    EXPECT_EQ(heads.back().left, 744 - 56 * 5);
    EXPECT_LT(heads[0].figure.size(), 160u);
    EXPECT_EQ(heads[1].figure, "infaunhumame2147483647face");
    EXPECT_EQ(heads[1].picture, "facem-5");
}

TEST(StatusHeadsTest, StatusAndOfferTexts) {
    struct Case {
        int status;
        const char* key;
    } cases[] = {
        {0, "lmp_status_zone"},    {1, "lmp_status_base"}, {2, "lmp_status_camp"}, {3, "lmp_status_connect"},
        {4, "lmp_status_connect"}, {5, nullptr},           {-1, nullptr}};
    for (const Case& c : cases) {
        const char* key = StatusTextKey(c.status);
        // Null cannot go into a std::string, so both sides turn it into "none" before comparing.
        EXPECT_EQ(key ? std::string(key) : std::string("none"), c.key ? c.key : "none") << c.status;
    }
    EXPECT_STREQ(OfferTextKey(true, false), "lmp_exch_we_offer");
    // Their offer takes precedence when both sides have one.
    EXPECT_STREQ(OfferTextKey(true, true), "lmp_exch_they_offer");
    EXPECT_STREQ(OfferTextKey(false, true), "lmp_exch_they_offer");
    EXPECT_EQ(OfferTextKey(false, false), nullptr);
}

} // namespace
