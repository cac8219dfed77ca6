/*
 * Carries out the decision on the selected row through the host interface. A password login takes
 * two calls: the first remembers address and thalm, the second logs in with them, so a list
 * rebuilt in between does not change the target.
 */
#include "ui/screens/lobby/server_join.h"

void CServerJoin::Join(const CServerList& list, NewGameSetup setup) {
    switch (DecideJoin(list)) {
    case JoinAction::kHostNewGame:
        if (setup.name.empty())
            setup.name = "?";
        // Clamped to 1 to 6: 0 becomes 1 and 9 becomes 6.
        setup.maxPlayers = setup.maxPlayers < 1 ? 1 : (setup.maxPlayers > 6 ? 6 : setup.maxPlayers);
        setup.password = ClipLobbyPassword(setup.password);
        host_.WriteAddressBook();
        host_.HostNetworkGame(setup);
        return;
    case JoinAction::kNothing:
        return;
    case JoinAction::kWrongProtocol:
        host_.ShowWrongProtocol();
        return;
    case JoinAction::kAskPassword: {
        // The index is valid here, as DecideJoin has checked it against the list.
        const ServerListRow& row = list.GetRows()[static_cast<std::size_t>(list.GetSelectedRow())];
        host_.WriteAddressBook();
        // The login waits for the box: one started now would go out with an
        // empty password and make the typed one arrive too late.
        pending_ = true;
        pendingAddress_ = row.address;
        pendingThalm_ = row.thalm;
        host_.AskJoinPassword();
        return;
    }
    case JoinAction::kJoin: {
        const ServerListRow& row = list.GetRows()[static_cast<std::size_t>(list.GetSelectedRow())];
        // Drops an open password request, so a late answer to it starts no second login.
        pending_ = false;
        host_.WriteAddressBook();
        host_.JoinNetworkGame(row.address, "", row.thalm);
        return;
    }
    }
}

bool CServerJoin::OnPasswordAnswer(std::uint32_t code, const std::string& typed) {
    if (code != (kPasswordBoxId | 1u) && code != (kPasswordBoxId | 2u))
        return false;
    const bool wasPending = pending_;
    // Cleared on Cancel as well and before the login, so a repeated answer is accepted but does
    // nothing.
    pending_ = false;
    if (wasPending && code == (kPasswordBoxId | 1u))
        host_.JoinNetworkGame(pendingAddress_, ClipLobbyPassword(typed), pendingThalm_);
    return true;
}
