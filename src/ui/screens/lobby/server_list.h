// The connection screen's server list: rows built from the client session's
// search entries, their sort orders, the selection that follows its server
// across rebuilds, and the decision a join request comes to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net_address.h"

class CSessionInfo;

struct ServerListRow {
    std::string name;
    std::string map;
    std::int32_t players = 0;
    std::int32_t maxPlayers = 0;
    std::int32_t ping = 0; // milliseconds
    CNetAddress address;
    std::int32_t thalm = 0; // 0 to 3; 4 is unknown and shown as "?"
    std::uint8_t otherVersion = 0;
    std::int32_t source = 0; // 0 local network, 1 address book, 2 master list
    std::uint8_t password = 0;

    // Row 0 of every list: the game the player would start.
    static ServerListRow NewGame();
    // A row from a search entry; descriptions of another kind give name,
    // map and counts empty.
    static ServerListRow FromSearchEntry(const CSessionInfo& entry);
};

enum ServerSortMode : std::int32_t {
    kSortBySource = 0,
    kSortByNameUp = 1,
    kSortByNameDown = 2,
    kSortByPlayersUp = 3,
    kSortByPlayersDown = 4,
    kSortByThalmUp = 5,
    kSortByThalmDown = 6,
    kSortByPingUp = 7,
    kSortByPingDown = 8,
};

// The mode after a click on column 0 (name) to 3 (ping): the column's
// descending order when it was sorted ascending, else its ascending order.
ServerSortMode NextServerSortMode(ServerSortMode current, int column);

// Sorts servers (without the new-game row) by the mode. Rows that compare
// equal keep their search order, so the list does not shuffle between
// refreshes.
void SortServerRows(std::vector<ServerListRow>& rows, ServerSortMode mode);

// Rows shown at once.
constexpr int kVisibleServerRows = 15;

// The rows with the selection and the scroll position they imply.
class CServerList {
public:
    CServerList();

    // Builds the rows anew from the search entries (in search order): sorted,
    // the new-game row in front. The selection follows the selected address:
    // the last server row with those 16 bytes; without one it goes to row 0
    // and the address is cleared. The top row goes back to 0.
    void Rebuild(const std::vector<const CSessionInfo*>& entries);

    void SetSortMode(ServerSortMode mode) { sortMode_ = mode; }
    ServerSortMode GetSortMode() const { return sortMode_; }
    // A header click: the next mode for the column, then a rebuild.
    void ClickColumn(int column, const std::vector<const CSessionInfo*>& entries);

    // Selects a row inside the list (a click); false outside it.
    bool Select(int row);
    // Moves the selection by delta rows, clamped to the list, and scrolls it
    // into view (the arrow and page keys).
    void MoveSelection(int delta);

    const std::vector<ServerListRow>& GetRows() const { return rows_; }
    int GetSelectedRow() const { return selectedRow_; }
    const CNetAddress& GetSelectedAddress() const { return selectedAddress_; }
    bool SelectionInList() const {
        return selectedRow_ >= 0 && selectedRow_ < static_cast<int>(rows_.size());
    }
    int GetTopRow() const { return topRow_; }
    void SetTopRow(int top);
    // The scroll bar's range: 0 up to 15 rows, else the rows beyond 15.
    int GetScrollRange() const;

private:
    std::vector<ServerListRow> rows_;
    ServerSortMode sortMode_ = kSortBySource;
    int selectedRow_ = 0;
    CNetAddress selectedAddress_;
    int topRow_ = 0;
};

// The longest password a login carries (its field on the wire is 20 bytes);
// the password boxes take no more.
constexpr int kMaxLobbyPassword = 20;

// What the join button does with the selected row.
enum class JoinAction {
    kHostNewGame,   // row 0: start a server
    kNothing,       // the selection is outside the list
    kWrongProtocol, // the server speaks another protocol version
    kAskPassword,   // ask for the password first; log in on its OK
    kJoin,          // log in without a password
};
JoinAction DecideJoin(const CServerList& list);

// Cuts a typed password to what a login carries.
std::string ClipLobbyPassword(const std::string& typed);
