/*
 * Tests the lobby's server list and the join that starts from its selected row, without a network.
 * Tests fill a SearchEntries with made-up servers, pass its View to CServerList and read back
 * rows, selection and scroll position. Row 0 is the new-game row, so found servers start at row 1,
 * and the last address byte tells them apart after sorting. The join tests select a row, call Join
 * and look at what the recording host was asked to do; a protected server needs the password
 * answer as a second call before a login goes out.
 */
#include "ui/screens/lobby/server_join.h"
#include "ui/screens/lobby/server_list.h"

#include "net/session_info.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ServerRow {
    std::string name;
    int players = 0;
    int kind = 0;
    float ping = 0.05f;
    int source = kSourceLan;
    std::uint8_t lastByte = 1;
    std::uint8_t password = 0;
    std::uint8_t otherVersion = 0;
};

// The default arguments repeat the member defaults of ServerRow, and every field is overwritten
// here, so a default changed in one place must be changed in the other.
ServerRow Row(std::string name, int players = 0, int kind = 0, float ping = 0.05f, int source = kSourceLan,
                std::uint8_t lastByte = 1, std::uint8_t password = 0, std::uint8_t otherVersion = 0) {
    ServerRow row;
    row.name = std::move(name);
    row.players = players;
    row.kind = kind;
    row.ping = ping;
    row.source = source;
    row.lastByte = lastByte;
    row.password = password;
    row.otherVersion = otherVersion;
    return row;
}

// Owns the entries that a search would have found. It uses a deque because View hands out raw
// pointers: appending leaves references to earlier elements valid, which a growing vector would
// not.
class SearchEntries {
public:
    CGameSessionInfo& Add(const ServerRow& row) {
        auto& info = infos_.emplace_back();
        info.serverName = row.name;
        info.mapName = "map_" + row.name;
        info.players = static_cast<std::uint8_t>(row.players);
        info.maxPlayers = 6;
        info.gameType = row.kind;
        info.ping = row.ping;
        info.source = row.source;
        info.password = row.password;
        info.otherVersion = row.otherVersion;
        // Only the last byte varies, so it identifies a server: two entries with the same byte are
        // one address listed twice.
        info.address = CNetAddress::FromParts(10, 0, 0, row.lastByte, 28000);
        return info;
    }
    // Takes out the first match only, so an address listed twice needs two calls; an unknown byte
    // changes nothing. Take a new View afterwards, as old pointers may be stale.
    void Remove(std::uint8_t lastByte) {
        for (auto it = infos_.begin(); it != infos_.end(); ++it)
            if (it->address.GetByte(3) == lastByte) {
                infos_.erase(it);
                return;
            }
    }
    std::vector<const CSessionInfo*> View() const {
        std::vector<const CSessionInfo*> out;
        for (const auto& info : infos_)
            out.push_back(&info);
        return out;
    }

private:
    std::deque<CGameSessionInfo> infos_;
};

std::vector<std::string> Names(const CServerList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < list.GetRows().size(); ++i)
        out.push_back(list.GetRows()[i].name);
    return out;
}

// The new-game row is there even when nothing was found, so the other tests expect one row more
// than they added entries.
TEST(ServerListTest, EmptySearchLeavesOnlyTheNewGameRowSelected) {
    CServerList list;
    list.Rebuild({});
    ASSERT_EQ(list.GetRows().size(), 1u);
    const ServerListRow& row = list.GetRows()[0];
    EXPECT_EQ(row.name, "??");
    EXPECT_EQ(row.map, "??");
    EXPECT_EQ(row.ping, 9999);
    EXPECT_EQ(row.thalm, 4);
    EXPECT_EQ(row.address, CNetAddress());
    EXPECT_EQ(list.GetSelectedRow(), 0);
    EXPECT_EQ(list.GetScrollRange(), 0);
}

// Ping goes in as seconds and comes out as whole milliseconds: 0.1234 gives 123. Kinds 7 and -1
// both become thalm 0, while kind 2 passes through.
TEST(ServerListTest, RowsTakeTheEntryFieldsAndAnUnknownKindShowsTheFirstThalm) {
    SearchEntries entries;
    entries.Add(Row("North", 3, 2, 0.1234f, kSourceKnown, 1, 1));
    entries.Add(Row("Odd", 0, 7, 0.0005f, kSourceMaster, 2));
    entries.Add(Row("Negative", 0, -1, 0.05f, kSourceMaster, 3));
    CServerList list;
    list.Rebuild(entries.View());
    ASSERT_EQ(list.GetRows().size(), 4u);
    const ServerListRow& north = list.GetRows()[1];
    EXPECT_EQ(north.name, "North");
    EXPECT_EQ(north.map, "map_North");
    EXPECT_EQ(north.players, 3);
    EXPECT_EQ(north.maxPlayers, 6);
    EXPECT_EQ(north.ping, 123);
    EXPECT_EQ(north.thalm, 2);
    EXPECT_EQ(north.source, kSourceKnown);
    EXPECT_EQ(north.password, 1);
    // Sort mode 0 puts the address book before the master list.
    EXPECT_EQ(list.GetRows()[2].name, "Odd");
    EXPECT_EQ(list.GetRows()[2].thalm, 0);
    EXPECT_EQ(list.GetRows()[3].thalm, 0);
}

// Descending is not ascending reversed, because rows that compare equal stay in search order both
// ways: players up gives 5, 2, 4, 1, 3, 6 and players down 1, 3, 6, 2, 4, 5, with 2 before 4 each
// time.
TEST(ServerListTest, SortModesOrderByTheirColumnAndEqualRowsKeepTheSearchOrder) {
    SearchEntries entries;
    // Search order: a1 .. a6. Pairs share players, kind or ping so that the
    // stable order is visible.
    entries.Add(Row("b", 2, 1, 0.030f, kSourceMaster));
    entries.Add(Row("a", 1, 1, 0.010f, kSourceKnown, 2));
    entries.Add(Row("c", 2, 0, 0.020f, kSourceLan, 3));
    entries.Add(Row("a", 1, 3, 0.010f, kSourceMaster, 4));
    entries.Add(Row("\xE4", 0, 0, 0.020f, kSourceLan, 5));
    entries.Add(Row("B", 2, 1, 0.030f, kSourceKnown, 6));

    struct Case {
        ServerSortMode mode;
        std::vector<int> lastBytes;
    };
    // The expected last address bytes follow from the entries above. By source, LAN servers 3 and
    // 5 come first, then 2 and 6 from the address book, then 1 and 4 from the master list.
    const std::vector<Case> cases = {
        {kSortBySource, {3, 5, 2, 6, 1, 4}},
        // Byte-wise: "B" before lower case, the byte 0xE4 after everything.
        {kSortByNameUp, {6, 2, 4, 1, 3, 5}},
        {kSortByNameDown, {5, 3, 1, 2, 4, 6}},
        {kSortByPlayersUp, {5, 2, 4, 1, 3, 6}},
        {kSortByPlayersDown, {1, 3, 6, 2, 4, 5}},
        {kSortByThalmUp, {3, 5, 1, 2, 6, 4}},
        {kSortByThalmDown, {4, 1, 2, 6, 3, 5}},
        {kSortByPingUp, {2, 4, 3, 5, 1, 6}},
        {kSortByPingDown, {1, 6, 3, 5, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        CServerList list;
        list.SetSortMode(c.mode);
        // Rebuilding many times gives the same order every time.
        for (int pass = 0; pass < 3; ++pass) {
            list.Rebuild(entries.View());
            std::vector<int> got;
            for (std::size_t i = 1; i < list.GetRows().size(); ++i)
                got.push_back(list.GetRows()[i].address.GetByte(3));
            EXPECT_EQ(got, c.lastBytes);
            // The new-game row takes no part in the sorting and stays on top, in the descending
            // modes too.
            EXPECT_EQ(list.GetRows()[0].name, "??");
        }
    }
}

// Library sorts often handle short ranges by insertion, which keeps equal elements in order, so
// the six rows of the test above could pass even with an unstable sort.
TEST(ServerListTest, ManyEqualRowsKeepTheSearchOrderInEveryMode) {
    // Enough rows for a sort to partition: two ping values, names and player
    // counts alike, interleaved in search order.
    SearchEntries entries;
    for (int i = 0; i < 60; ++i)
        entries.Add(
            Row("same", 2, 1, (i % 3 == 0) ? 0.040f : 0.020f, kSourceLan, static_cast<std::uint8_t>(i + 1)));
    for (int mode = kSortBySource; mode <= kSortByPingDown; ++mode) {
        SCOPED_TRACE(mode);
        CServerList list;
        list.SetSortMode(static_cast<ServerSortMode>(mode));
        list.Rebuild(entries.View());
        const bool byPing = mode == kSortByPingUp || mode == kSortByPingDown;
        std::vector<int> expected;
        // Outside the ping modes the first pass adds 1 to 60 and the second adds nothing. In the
        // ping modes each pass adds one speed group, in search order.
        for (int pass = 0; pass < 2; ++pass) {
            const bool fastFirst = mode != kSortByPingDown;
            // Ping up takes the fast rows in pass 0. Ping down takes the slow ones first, so its
            // order is 1, 4, 7 up to 58, then 2, 3, 5 up to 60.
            const bool wantFast = (pass == 0) == fastFirst;
            for (int i = 0; i < 60; ++i)
                if (!byPing ? pass == 0 : ((i % 3 != 0) == wantFast))
                    expected.push_back(i + 1);
        }
        std::vector<int> got;
        for (std::size_t i = 1; i < list.GetRows().size(); ++i)
            got.push_back(list.GetRows()[i].address.GetByte(3));
        EXPECT_EQ(got, expected);
    }
}

// One list takes all the clicks, so each expected mode depends on the click before it. Column 1
// was last left descending, yet starts ascending again when the player comes back to it from
// column 3.
TEST(ServerListTest, HeaderClicksSortAscendingThenDescendingAndAnotherColumnStartsAscending) {
    const std::vector<std::pair<int, ServerSortMode>> clicks = {
        {0, kSortByNameUp},    {0, kSortByNameDown},    {0, kSortByNameUp},    {3, kSortByPingUp},
        {1, kSortByPlayersUp}, {1, kSortByPlayersDown}, {2, kSortByThalmUp},   {2, kSortByThalmDown},
        {3, kSortByPingUp},    {3, kSortByPingDown},    {1, kSortByPlayersUp},
    };
    SearchEntries entries;
    entries.Add(Row("x", 1));
    entries.Add(Row("y", 2, 0, 0.05f, kSourceLan, 2));
    CServerList list;
    for (const auto& [column, expected] : clicks) {
        list.ClickColumn(column, entries.View());
        EXPECT_EQ(list.GetSortMode(), expected) << "column " << column;
    }
    // Rebuild is not called in this test: ClickColumn itself fills the rows from the view it is
    // given.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "y"}));
    // Out-of-range columns change nothing.
    EXPECT_EQ(NextServerSortMode(kSortByPingDown, 4), kSortByPingDown);
    EXPECT_EQ(NextServerSortMode(kSortByNameUp, -1), kSortByNameUp);
}

// The selection is tied to the address and not to the row number. When the address is gone after a
// Rebuild, row 0 is selected.
TEST(ServerListTest, SelectionFollowsItsServerAcrossRebuildsAndFallsBackToRowZero) {
    SearchEntries entries;
    entries.Add(Row("c", 0, 0, 0.05f, kSourceLan, 3));
    entries.Add(Row("a"));
    entries.Add(Row("b", 0, 0, 0.05f, kSourceLan, 2));
    CServerList list;
    list.Rebuild(entries.View());
    ASSERT_TRUE(list.Select(1)); // "c" in search order
    EXPECT_EQ(list.GetSelectedAddress().GetByte(3), 3);

    list.ClickColumn(0, entries.View()); // by name: a b c
    EXPECT_EQ(list.GetSelectedRow(), 3);
    EXPECT_EQ(list.GetRows()[3].name, "c");

    // The same address listed twice: the last row wins.
    entries.Add(Row("d", 0, 0, 0.05f, kSourceLan, 3));
    list.Rebuild(entries.View());
    EXPECT_EQ(list.GetSelectedRow(), 4);

    // "c" and "d" share byte 3, and each call removes one of them.
    entries.Remove(3);
    entries.Remove(3);
    list.Rebuild(entries.View());
    EXPECT_EQ(list.GetSelectedRow(), 0);
    EXPECT_EQ(list.GetSelectedAddress(), CNetAddress());

    EXPECT_FALSE(list.Select(-1));
    EXPECT_FALSE(list.Select(3));
    EXPECT_EQ(list.GetSelectedRow(), 0);
}

// The view shows 15 rows, so the scroll range is the row count less 15, but at least 0: 41 rows
// give 26.
TEST(ServerListTest, ScrollRangeAndKeysKeepTheSelectionInView) {
    SearchEntries entries;
    for (int i = 0; i < 14; ++i)
        entries.Add(Row("s" + std::to_string(i), 0, 0, 0.05f, kSourceLan, static_cast<std::uint8_t>(i + 1)));
    CServerList list;
    list.Rebuild(entries.View());
    EXPECT_EQ(list.GetScrollRange(), 0); // 15 rows

    entries.Add(Row("s14", 0, 0, 0.05f, kSourceLan, 15));
    list.Rebuild(entries.View());
    EXPECT_EQ(list.GetScrollRange(), 1); // 16 rows

    for (int i = 15; i < 40; ++i)
        entries.Add(Row("s" + std::to_string(i), 0, 0, 0.05f, kSourceLan, static_cast<std::uint8_t>(i + 1)));
    list.Rebuild(entries.View());
    ASSERT_EQ(list.GetRows().size(), 41u);

    struct Step {
        int delta;
        int row;
        int top;
    };
    // The steps share one list, so their order matters. Row 16 lies below the view of rows 0 to
    // 14, and the top moves just far enough to show it last: 16 - 14 = 2. From row 31 a step of 15
    // stops at row 40. Going up, row 24 lies above top 26 and becomes the top itself.
    const std::vector<Step> steps = {
        {1, 1, 0},    {15, 16, 2},   {15, 31, 17}, {15, 40, 26}, {1, 40, 26},
        {-1, 39, 26}, {-15, 24, 24}, {-15, 9, 9},  {-15, 0, 0},  {-1, 0, 0},
    };
    for (const Step& s : steps) {
        list.MoveSelection(s.delta);
        EXPECT_EQ(list.GetSelectedRow(), s.row);
        EXPECT_EQ(list.GetTopRow(), s.top);
        EXPECT_EQ(list.GetSelectedAddress(), list.GetRows()[static_cast<std::size_t>(s.row)].address);
    }
    list.MoveSelection(2147483647);
    EXPECT_EQ(list.GetSelectedRow(), 40);
    // Written as a difference because the literal 2147483648 does not fit a 32-bit int.
    list.MoveSelection(-2147483647 - 1);
    EXPECT_EQ(list.GetSelectedRow(), 0);
}

// Records what the join asks of the screen and the game flow.
class RecordingJoinHost : public IServerJoinHost {
public:
    struct Login {
        CNetAddress address;
        std::string password;
        std::int32_t thalm;
    };
    // Counters instead of flags, so that a test also notices a request made twice.
    int addressBookWrites = 0;
    int passwordBoxes = 0;
    int wrongProtocol = 0;
    std::vector<NewGameSetup> hosted;
    std::vector<Login> logins;

    void WriteAddressBook() override { ++addressBookWrites; }
    void HostNetworkGame(const NewGameSetup& setup) override { hosted.push_back(setup); }
    void JoinNetworkGame(const CNetAddress& address, const std::string& password,
                         std::int32_t thalm) override {
        logins.push_back({address, password, thalm});
    }
    void AskJoinPassword() override { ++passwordBoxes; }
    void ShowWrongProtocol() override { ++wrongProtocol; }
};

// Three servers in search order: row 1 is open, row 2 asks for a password and row 3 has another
// version. Their kinds 2, 3 and 0 show up again as the thalm of a login.
struct JoinFixture : ::testing::Test {
    JoinFixture() {
        entries.Add(Row("open", 0, 2));
        entries.Add(Row("locked", 0, 3, 0.05f, kSourceLan, 2, 1));
        entries.Add(Row("old", 0, 0, 0.05f, kSourceLan, 3, 0, 1));
        list.Rebuild(entries.View());
    }
    SearchEntries entries;
    CServerList list;
    RecordingJoinHost host;
    // Must stay declared after host: members are built in declaration order, and join is given
    // host.
    CServerJoin join{host};
};

// Join only opens the box and writes the address book; the login goes out from OnPasswordAnswer.
// The code passed there is the box id combined with 1 for OK or 2 for cancel.
TEST_F(JoinFixture, ProtectedServerGetsExactlyOneLoginWithTheTypedPassword) {
    ASSERT_TRUE(list.Select(2));
    join.Join(list, {});
    EXPECT_EQ(host.passwordBoxes, 1);
    EXPECT_EQ(host.addressBookWrites, 1);
    EXPECT_TRUE(host.logins.empty()) << "no login before the password is typed";
    EXPECT_TRUE(join.WaitingForPassword());

    // The list refreshes and the selection moves while the box is open: the
    // login still goes to the server the player chose.
    list.MoveSelection(-2);
    EXPECT_TRUE(join.OnPasswordAnswer(CServerJoin::kPasswordBoxId | 1u, "secret"));
    ASSERT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(host.logins[0].address, CNetAddress::FromParts(10, 0, 0, 2, 28000));
    EXPECT_EQ(host.logins[0].password, "secret");
    EXPECT_EQ(host.logins[0].thalm, 3);

    // A second OK of a box already answered starts nothing.
    EXPECT_TRUE(join.OnPasswordAnswer(CServerJoin::kPasswordBoxId | 1u, "again"));
    // A true result means that the code belongs to this box, not that a login was started.
    EXPECT_EQ(host.logins.size(), 1u);
}

TEST_F(JoinFixture, CancelledPasswordBoxLogsInNotAtAllAndForeignCodesAreNotTaken) {
    ASSERT_TRUE(list.Select(2));
    join.Join(list, {});
    // This code also ends in 1, like an OK, but carries another box id. It is refused and the box
    // goes on waiting.
    EXPECT_FALSE(join.OnPasswordAnswer(0x30001, "x"));
    EXPECT_FALSE(join.OnPasswordAnswer(0x50000, "x"));
    EXPECT_TRUE(join.WaitingForPassword());
    EXPECT_TRUE(join.OnPasswordAnswer(CServerJoin::kPasswordBoxId | 2u, "typed"));
    EXPECT_FALSE(join.WaitingForPassword());
    EXPECT_TRUE(host.logins.empty());
    // The cancel has dropped the pending join, so a late OK is still taken but has no server to
    // log in to.
    EXPECT_TRUE(join.OnPasswordAnswer(CServerJoin::kPasswordBoxId | 1u, "late"));
    EXPECT_TRUE(host.logins.empty());
}

TEST_F(JoinFixture, TypedPasswordsLongerThanALoginCarriesAreCutToTwenty) {
    ASSERT_TRUE(list.Select(2));
    join.Join(list, {});
    const std::string typed = "abcdefghijklmnopqrstuvwxy"; // 25
    join.OnPasswordAnswer(CServerJoin::kPasswordBoxId | 1u, typed);
    ASSERT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(host.logins[0].password, typed.substr(0, 20));
    EXPECT_EQ(ClipLobbyPassword(std::string(20, 'p')), std::string(20, 'p'));
    EXPECT_EQ(ClipLobbyPassword(""), "");
}

TEST_F(JoinFixture, EachRowKindDoesItsOwnThing) {
    // Open server: one login at once with no password.
    ASSERT_TRUE(list.Select(1));
    join.Join(list, {});
    ASSERT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(host.logins[0].password, "");
    EXPECT_EQ(host.logins[0].thalm, 2);
    EXPECT_EQ(host.passwordBoxes, 0);

    // Another protocol: the box, no login, the book untouched.
    const int writes = host.addressBookWrites;
    ASSERT_TRUE(list.Select(3));
    join.Join(list, {});
    EXPECT_EQ(host.wrongProtocol, 1);
    EXPECT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(host.addressBookWrites, writes);

    // Row 0 hosts: an empty name becomes "?", the player count stays 1 to 6,
    // the password is cut like a typed one.
    struct HostCase {
        NewGameSetup setup;
        std::string name;
        int maxPlayers;
        std::string password;
    };
    // The limits work from both sides: 9 players become 6 and 0 become 1, while 6 and 1 stay.
    // Thirty letters are cut to 20, and the remaining fields pass through as given.
    const std::vector<HostCase> cases = {
        {{"", 1, 0, "", true}, "?", 1, ""},
        {{"Ann", 6, 3, "pw", false}, "Ann", 6, "pw"},
        {{"Big", 9, 1, std::string(30, 'z'), true}, "Big", 6, std::string(20, 'z')},
        {{"Tiny", 0, 1, "", true}, "Tiny", 1, ""},
    };
    ASSERT_TRUE(list.Select(0));
    for (const HostCase& c : cases) {
        join.Join(list, c.setup);
        // Stops the test before back() is called on an empty vector, which would be undefined.
        ASSERT_FALSE(host.hosted.empty());
        const NewGameSetup& got = host.hosted.back();
        EXPECT_EQ(got.name, c.name);
        EXPECT_EQ(got.maxPlayers, c.maxPlayers);
        EXPECT_EQ(got.password, c.password);
        EXPECT_EQ(got.thalm, c.setup.thalm);
        EXPECT_EQ(got.noAnnounce, c.setup.noAnnounce);
    }
    EXPECT_EQ(host.hosted.size(), cases.size());
    // Still the one login of the open server: hosting adds none.
    EXPECT_EQ(host.logins.size(), 1u);
}

} // namespace
