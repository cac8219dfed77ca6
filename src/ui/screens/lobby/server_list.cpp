/*
 * Turns search entries into sorted rows, keeps the selection and scroll position over them, and
 * decides what a join comes to. Row 0 is the new-game row from construction on; a rebuild sorts
 * the servers alone and then puts it in front. The selection is held as an index and as an
 * address: the index serves until the next rebuild, which finds the row again by the address.
 */
#include "ui/screens/lobby/server_list.h"

#include <algorithm>
#include <cmath>

#include "net/session_info.h"

ServerListRow ServerListRow::NewGame() {
    ServerListRow row;
    row.name = "??";
    row.map = "??";
    row.ping = 9999;
    row.thalm = 4;
    return row;
}

ServerListRow ServerListRow::FromSearchEntry(const CSessionInfo& entry) {
    ServerListRow row;
    row.address = entry.address;
    // Seconds to whole milliseconds: 0.0456 gives 46. A NaN fails both comparisons below and so
    // ends as 9999 too.
    const double ms = std::nearbyint(static_cast<double>(entry.ping) * 1000.0);
    // A ping is a few seconds at most; anything beyond an int is a broken entry.
    row.ping = (ms >= -2147483648.0 && ms <= 2147483647.0) ? static_cast<std::int32_t>(ms) : 9999;
    row.otherVersion = entry.otherVersion;
    row.source = entry.source;
    if (const auto* game = dynamic_cast<const CGameSessionInfo*>(&entry)) {
        row.name = game->serverName;
        row.map = game->mapName;
        row.players = game->players;
        row.maxPlayers = game->maxPlayers;
        row.password = game->password;
        // A game type outside 0 to 3 becomes 0, which leaves 4 to the new-game row.
        row.thalm = (game->gameType >= 0 && game->gameType <= 3) ? game->gameType : 0;
    }
    return row;
}

ServerSortMode NextServerSortMode(ServerSortMode current, int column) {
    if (column < 0 || column > 3)
        return current;
    // Columns 0 to 3 sort ascending in modes 1, 3, 5 and 7, each with its descending mode one
    // higher. Clicks on column 1 give 3, then 4, then 3 again.
    const int ascending = 1 + 2 * column;
    return static_cast<ServerSortMode>(current == ascending ? ascending + 1 : ascending);
}

namespace {

int Compare(const ServerListRow& a, const ServerListRow& b, ServerSortMode mode) {
    // Compares instead of subtracting, which could overflow for values far apart.
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (mode) {
    case kSortByNameUp:
    case kSortByNameDown: {
        // Byte-wise, as unsigned bytes.
        const int c = a.name.compare(b.name);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case kSortByPlayersUp:
    case kSortByPlayersDown:
        return three(a.players, b.players);
    case kSortByThalmUp:
    case kSortByThalmDown:
        return three(a.thalm, b.thalm);
    case kSortByPingUp:
    case kSortByPingDown:
        return three(a.ping, b.ping);
    case kSortBySource:
    default:
        return three(a.source, b.source);
    }
}

bool Descending(ServerSortMode mode) {
    // Descending modes are the even ones; 0, the source order, is even too and has to be excluded.
    return mode != kSortBySource && (mode % 2) == 0;
}

} // namespace

void SortServerRows(std::vector<ServerListRow>& rows, ServerSortMode mode) {
    const bool down = Descending(mode);
    // Descending order flips the test instead of reversing the sorted rows, so equal rows keep
    // their search order both ways. The test stays strict, as the sort requires.
    std::stable_sort(rows.begin(), rows.end(), [mode, down](const ServerListRow& a, const ServerListRow& b) {
        const int c = Compare(a, b, mode);
        return down ? c > 0 : c < 0;
    });
}

CServerList::CServerList() {
    rows_.push_back(ServerListRow::NewGame());
}

void CServerList::Rebuild(const std::vector<const CSessionInfo*>& entries) {
    std::vector<ServerListRow> servers;
    servers.reserve(entries.size());
    for (const CSessionInfo* entry : entries)
        if (entry)
            servers.push_back(ServerListRow::FromSearchEntry(*entry));
    SortServerRows(servers, sortMode_);
    rows_.clear();
    rows_.reserve(servers.size() + 1);
    rows_.push_back(ServerListRow::NewGame());
    rows_.insert(rows_.end(), servers.begin(), servers.end());

    // Assumes row 0 until a server matches. The loop starts behind the new-game row and does not
    // stop at a match, so the last one wins.
    selectedRow_ = 0;
    for (int i = 1; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<std::size_t>(i)].address == selectedAddress_)
            selectedRow_ = i;
    // Forgets a server that has gone, so it is not selected again by itself if a later search
    // finds it.
    if (selectedRow_ == 0)
        selectedAddress_ = CNetAddress();
    topRow_ = 0;
}

void CServerList::ClickColumn(int column, const std::vector<const CSessionInfo*>& entries) {
    // Set before the rebuild, which sorts by it. A column outside 0 to 3 keeps the mode, but the
    // rows are still rebuilt and scrolled to the top.
    sortMode_ = NextServerSortMode(sortMode_, column);
    Rebuild(entries);
}

bool CServerList::Select(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    selectedRow_ = row;
    // Kept along with the index, because the row may stand elsewhere after the next rebuild.
    selectedAddress_ = rows_[static_cast<std::size_t>(row)].address;
    return true;
}

void CServerList::MoveSelection(int delta) {
    const int last = static_cast<int>(rows_.size()) - 1;
    // Added in 64 bits so that a huge delta cannot overflow. The list holds at least the new-game
    // row, so `last` is never below 0 and the clamp's bounds are in order.
    const long long wanted = static_cast<long long>(selectedRow_) + delta;
    selectedRow_ = static_cast<int>(std::clamp<long long>(wanted, 0, last));
    selectedAddress_ = rows_[static_cast<std::size_t>(selectedRow_)].address;
    // Scrolls just far enough: going to row 20 from top row 0 makes the top row 6, which shows
    // rows 6 to 20.
    if (selectedRow_ >= topRow_ + kVisibleServerRows)
        topRow_ = selectedRow_ - (kVisibleServerRows - 1);
    else if (selectedRow_ < topRow_)
        topRow_ = selectedRow_;
    SetTopRow(topRow_);
}

void CServerList::SetTopRow(int top) {
    topRow_ = std::clamp(top, 0, GetScrollRange());
}

int CServerList::GetScrollRange() const {
    const int count = static_cast<int>(rows_.size());
    // 20 rows give 5, the highest top row that still fills the view.
    return count <= kVisibleServerRows ? 0 : count - kVisibleServerRows;
}

JoinAction DecideJoin(const CServerList& list) {
    if (list.GetSelectedRow() == 0)
        return JoinAction::kHostNewGame;
    // Has to come before the row is read below, as the index is used unchecked there.
    if (!list.SelectionInList())
        return JoinAction::kNothing;
    const ServerListRow& row = list.GetRows()[static_cast<std::size_t>(list.GetSelectedRow())];
    // Tested before the password, so nobody is asked for one by a server that is then refused.
    if (row.otherVersion)
        return JoinAction::kWrongProtocol;
    return row.password ? JoinAction::kAskPassword : JoinAction::kJoin;
}

std::string ClipLobbyPassword(const std::string& typed) {
    // A password of exactly 20 bytes passes unchanged.
    return typed.size() > static_cast<std::size_t>(kMaxLobbyPassword) ? typed.substr(0, kMaxLobbyPassword)
                                                                      : typed;
}
