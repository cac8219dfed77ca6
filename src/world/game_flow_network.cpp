// The game flow's side of network games: the client session and its profile,
// the network party, the gate variable of the multiplayer zone and the two
// phases of a zone exit.
#include "players/game_data.h"
#include "players/party.h"
#include "players/player.h"
#include "world/saved_games.h"
#include "world/world_players.h"
#include "world/world_server.h"

namespace {

constexpr const char* kGateVariable = "z.MPGame1";
constexpr int kProfileChanged = 1;
constexpr int kProfileLeaving = 3;
constexpr int kPeerLinkLeaving = 6;
constexpr int kNoticeZoneLeft = 9;

} // namespace

// Created on first use and then kept, so callers share one party and changes made through the
// reference last.
CParty& CGameFlow::GetNetworkParty() {
    if (!networkParty_) {
        networkParty_ = std::make_unique<CParty>();
        networkParty_->Init();
    }
    return *networkParty_;
}

void CGameFlow::StartClient() {
    sessions_->StartClientSession();
    PrepareNetworkProfile();
}

// Starts a network game from an empty party. The network database is selected before the party is
// touched.
void CGameFlow::PrepareNetworkProfile() {
    SelectDatabasePack(true);
    CParty& party = GetNetworkParty();
    party.GetVariables().Clear();
    party.Clear(true);
    std::string name;
    std::string second;
    // Without a chosen hero both texts are replaced, so the profile does not go out with half a
    // name.
    if (!shell_.GetChosenHero(name, second)) {
        name = "Human Hero";
        second = "Human";
    }
    sessions_->SetProfileTexts(name, second);
    sessions_->SetProfileState(kProfileChanged);
}

void CGameFlow::OnPartyReceived() {
    if (!sessions_->IsClientAlive())
        return;
    CParty* local = shell_.GetLocalParty();
    if (!local)
        return;
    CParty& party = GetNetworkParty();
    // The copies for the network party, the preset and the file are taken before
    // ApplyCampaignState rewrites the local party's variables.
    party.CopyFrom(*local);
    data_.StorePartyPreset(party);
    shell_.SaveNetworkPartyFile(party);
    ApplyCampaignState();
}

void CGameFlow::OnZoneMapLoaded() {
    if (!sessions_->IsClientAlive())
        return;
    ApplyCampaignState();
    // Just the leaving state that UseZoneExitNetwork set ends with the new map; other profile
    // states stay as they are.
    if (sessions_->GetProfileState() == kProfileLeaving)
        sessions_->SetProfileState(0);
}

// The variable is present while the gate is open and removed while it is closed. A pure client
// finds it closed while a published pair is alive. A host goes by its client peer, or, once an
// exit is pending, by the player count: with one player left it closes.
void CGameFlow::UpdateMultiplayerGate() {
    if (!sessions_->IsClientAlive())
        return;
    CParty* party = shell_.GetLocalParty();
    if (!party)
        return;
    bool closed = false;
    if (!sessions_->IsServerAlive())
        closed = sessions_->IsPublishedPairAlive();
    else if (exitPending_)
        closed = sessions_->GetPlayerCount() <= 1;
    else
        closed = sessions_->IsClientPeerAlive();
    if (closed)
        party->GetVariables().Remove(kGateVariable);
    else
        party->GetVariables().Set(kGateVariable, 1.0f);
}

// Works in two calls, told apart by exitPending_. The first gathers the party and sets the host or
// join request; the second sends the zone change and, on a host, withdraws the published pair.
void CGameFlow::UseZoneExitNetwork() {
    if (exitPending_) {
        sessions_->SetProfileState(kProfileChanged);
        shell_.RaiseZoneChange();
        shell_.SendZoneChange(GetMultiplayerZoneName(), 0);
        if (sessions_->IsServerAlive()) {
            std::string address;
            std::string zone;
            // Read before WithdrawPair, because the notice still needs the zone's name.
            sessions_->GetPublishedPair(address, zone);
            sessions_->SendNotice(kNoticeZoneLeft, zone);
            sessions_->WithdrawPair();
        }
        exitPending_ = false;
        return;
    }

    const bool hosting = sessions_->IsServerAlive();
    if (hosting)
        sessions_->SetPeerLinksState(kPeerLinkLeaving);
    CParty party;
    auto* entry = dynamic_cast<CWorldPlayerEntry*>(world_.FindPlayer(0));
    if (entry && !entry->GetPlayer().GetParty().GetHeroes().empty()) {
        CPlayer& player = entry->GetPlayer();
        // The order counts: the world's state goes into the party, the party is copied, and then
        // its items are cleared. Clearing first would leave the copy without them.
        world_.SyncPartyFromWorld(player);
        party.CopyFrom(player.GetParty());
        world_.ClearPartyItems(player);
    } else {
        party.CopyFrom(GetNetworkParty());
    }
    party.SetZone(multiplayerZone_);
    sessions_->SetProfileState(kProfileLeaving);

    std::string address;
    std::string zone;
    if (hosting) {
        SetRequest(kFlowHost, multiplayerZone_);
    } else if (sessions_->IsPublishedPairAlive() && sessions_->GetPublishedPair(address, zone)) {
        // Whatever the peer publishes becomes a zone name: plain names only.
        if (!IsPlainName(zone)) {
            shell_.ShowMessage("Zone " + zone + " not found");
            return;
        }
        party.SetZone(zone);
        SetRequest(kFlowJoin, address);
    }
    // ProcessRequest hands this party to the shell when it carries out the host or join request,
    // after the local one here is gone.
    requestParty_ = std::make_unique<CParty>();
    requestParty_->CopyFrom(party);
    exitPending_ = true;
}
