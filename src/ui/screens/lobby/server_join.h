// What the connection screen's join does with the selected row: start a new
// game, refuse another protocol, or log in, asking for the password first
// when the server wants one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net_address.h"
#include "ui/screens/lobby/server_list.h"

// The settings of a new game, as the screen's options show them.
struct NewGameSetup {
    std::string name;
    std::int32_t maxPlayers = 6;
    std::int32_t thalm = 0;
    std::string password;
    bool noAnnounce = true;
};

// The screen's side of a join: the game flow and the boxes it pushes.
class IServerJoinHost {
public:
    virtual ~IServerJoinHost() = default;
    virtual void WriteAddressBook() = 0;
    virtual void HostNetworkGame(const NewGameSetup& setup) = 0;
    // Logs in and sets the client session's game kind to the thalm index.
    virtual void JoinNetworkGame(const CNetAddress& address, const std::string& password,
                                 std::int32_t thalm) = 0;
    // The masked password box (at most kMaxLobbyPassword characters) whose
    // answer comes back through CServerJoin::OnPasswordAnswer.
    virtual void AskJoinPassword() = 0;
    virtual void ShowWrongProtocol() = 0;
};

class CServerJoin {
public:
    static constexpr std::uint32_t kPasswordBoxId = 0x50000;

    explicit CServerJoin(IServerJoinHost& host) : host_(host) {}

    // The join button, Enter or a double click. A protected server is not
    // logged in to until its password box is answered with OK.
    void Join(const CServerList& list, NewGameSetup setup);
    // The password box's result (id | 1 OK, id | 2 Cancel) with the typed
    // text. OK logs in once with that text; Cancel logs in not at all.
    // True when the code was the box's.
    bool OnPasswordAnswer(std::uint32_t code, const std::string& typed);

    bool WaitingForPassword() const { return pending_; }

private:
    IServerJoinHost& host_;
    bool pending_ = false;
    CNetAddress pendingAddress_;
    std::int32_t pendingThalm_ = 0;
};
