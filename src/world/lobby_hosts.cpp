/*
 * Keeps at most one server and one client session in handles and mirrors them in global handles.
 * Hosting opens the game port, makes the server session and then a client session that connects
 * back to it; joining makes a client session alone. State queries are answered from the session
 * that exists, and without one they give false, zero or empty text. Campaign calls from the
 * sessions go on to the game flow and other requests to the hooks, where an empty hook counts as
 * no answer.
 */
#include "world/lobby_hosts.h"

#include <algorithm>
#include <memory>

#include "gamedata/quests_database.h"
#include "net/datagram_port.h"
#include "net/lobby_event_text.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "world/saved_games.h"
#include "world/world.h"

namespace {

// A UDP port of the session's own: on every address at `port`, or (port 0)
// on the loopback address at a port the system picks.
std::unique_ptr<CUdpDatagramPort> OpenPort(int port, bool loopbackOnly) {
    auto datagrams = std::make_unique<CUdpDatagramPort>();
    const bool open =
        loopbackOnly ? datagrams->GetSocket().OpenLoopback(port) : datagrams->GetSocket().Open(port);
    return open ? std::move(datagrams) : nullptr;
}

} // namespace

CLobbySessions::CLobbySessions() = default;

// Closing here takes the sessions out of the global handles and detaches trade_ from the client
// session before the members are destroyed.
CLobbySessions::~CLobbySessions() {
    CloseSessions();
}

// ---------------------------------------------------------------------------
// Starting and closing

std::vector<std::uint8_t> CLobbySessions::LoginPayload(const std::string& password) const {
    // The payload has a fixed size: a short password is padded with zeros and a long one is cut.
    // One that fills it has no zero at the end.
    std::vector<std::uint8_t> payload(CGameServerSession::kPasswordBytes, 0);
    std::copy_n(password.begin(), std::min(password.size(), payload.size()), payload.begin());
    return payload;
}

// The old session goes first, so a port that cannot be opened leaves no client session at all.
// When hosting, server_ must already be assigned: it decides the bind address, the profile's host
// flag and whether the own address counts.
bool CLobbySessions::MakeClientSession() {
    DropClientSession();
    // A hosting process's own client logs in over 127.0.0.1, and so does
    // every client while the game port is the tests' 0.
    std::unique_ptr<CUdpDatagramPort> port = OpenPort(0, server_.Get() != nullptr || gamePort_ == 0);
    if (!port) {
        NetLogLine("No port for a client session");
        return false;
    }
    // Read now, because the port object is moved into the session below.
    const int localPort = port->GetSocket().GetLocalPort();
    client_.Assign(new CGameClientSession(*this));
    if (clientShim_)
        client_->SetPort(std::make_unique<CShimDatagramPort>(std::move(port), *clientShim_));
    else
        client_->SetPort(std::move(port));
    // With a game port of 0 the search falls back to the default, 8888.
    client_->SetSearchPort(gamePort_ > 0 ? gamePort_ : kDefaultGamePort);
    // A new session starts a new exchange.
    trade_.ClearParties();
    client_->SetTradeParties(&trade_);
    CNetClientProfile& profile = client_->GetProfile();
    profile.name = profileName_;
    profile.heroKind = profileKind_;
    profile.host = server_.Get() ? 1 : 0;
    profile.MarkChanged();
    ownClient_ = CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(localPort));
    hasOwnClient_ = server_.Get() != nullptr;
    GlobalClientSession().Assign(client_.Get());
    return true;
}

void CLobbySessions::DropClientSession() {
    // The global handle is released only if it still refers to this session, so a session that
    // someone else put there stays. The check has to come before client_ is released.
    if (client_.Get() && GlobalClientSession().Get() == client_.Get())
        GlobalClientSession().Release();
    // The session may outlive this object through another handle.
    if (client_.Get())
        client_->SetTradeParties(nullptr);
    client_.Release();
    hasOwnClient_ = false;
}

void CLobbySessions::DropServerSession() {
    // The world loses its link factory before the server session goes, as peers get game links
    // only while a server runs.
    if (world_)
        world_->SetNetLinkFactory(nullptr);
    if (server_.Get() && GlobalServerSession().Get() == server_.Get())
        GlobalServerSession().Release();
    server_.Release();
}

bool CLobbySessions::StartServer(const GameServerSetup& setup) {
    // The old sessions are closed before the port is opened, since an old server session may still
    // hold the same port.
    CloseSessions();
    std::unique_ptr<CUdpDatagramPort> port = OpenPort(gamePort_, gamePort_ == 0);
    if (!port) {
        NetLogLine("Cannot host: port " + std::to_string(gamePort_) + " cannot be opened");
        return false;
    }
    // The port really bound: it differs from gamePort_ when that is 0, so the own client must
    // connect to this one.
    const int bound = port->GetSocket().GetLocalPort();
    server_.Assign(new CGameServerSession(setup.kind, *this));
    server_->SetPort(std::move(port));
    server_->SetServerName(setup.name.empty() ? "Server" : setup.name);
    server_->SetPassword(setup.password);
    // A public session announces itself, and so does every session while a
    // master host is set.
    server_->EnableMasterServer(setup.notPublic == 0 || !GetMasterHost().empty());
    GlobalServerSession().Assign(server_.Get());
    std::vector<std::string> offers;
    // The server session's constructor can offer packs while server_ is still empty. They are
    // registered again now that the session is assigned and can publish them. The swap empties the
    // queue, so the next hosting does not repeat these offers.
    offers.swap(pendingOffers_);
    if (CGameFlow* flow = Flow())
        for (const std::string& pack : offers)
            flow->RegisterMapPack(pack);
    if (world_)
        world_->SetNetLinkFactory(new CNetLinkFactory);

    // Hosting needs both sessions, so a failed client session takes the new server session down
    // again.
    if (!MakeClientSession()) {
        DropServerSession();
        return false;
    }
    // This only begins the login. StartServer returns true before it is answered;
    // IsClientLoggingIn and IsClientAlive tell how it goes.
    client_->Connect(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(bound)),
                     LoginPayload(setup.password));
    NetLogLine("Lobby \"" + server_->GetServerName() + "\" on port " + std::to_string(bound));
    return true;
}

bool CLobbySessions::ConnectClient(const std::string& address, const std::string& password) {
    CNetAddress server;
    // The address is resolved before MakeClientSession, so an unknown host leaves the current
    // client session as it was.
    if (!server.Parse(address, gamePort_ > 0 ? gamePort_ : kDefaultGamePort)) {
        NetLogLine("Cannot join \"" + address + "\": unknown host");
        return false;
    }
    if (!MakeClientSession())
        return false;
    client_->Connect(server, LoginPayload(password));
    NetLogLine("Joining " + NetAddressToText(server));
    return true;
}

void CLobbySessions::CloseSessions() {
    DropClientSession();
    DropServerSession();
}

void CLobbySessions::StartClientSession() {
    // The server goes first so that MakeClientSession finds none and sets the client up as a
    // joining one.
    DropServerSession();
    MakeClientSession();
}

void CLobbySessions::ResetClientSession() {
    // Leaves a running server alone. The fresh session is not connected to it or to another
    // server, and a failure to open a port is only logged.
    MakeClientSession();
}

// ---------------------------------------------------------------------------
// State

bool CLobbySessions::IsServerAlive() {
    return server_.Get() != nullptr;
}

bool CLobbySessions::IsClientAlive() {
    return client_.Get() && client_->GetState() == CNetClientSession::kConnected;
}

bool CLobbySessions::IsClientLoggingIn() {
    return client_.Get() && client_->GetState() == CNetClientSession::kConnecting;
}

int CLobbySessions::GetBoundPort() {
    if (!server_.Get())
        return 0;
    // The session may run on a kind of port other than UDP; the cast then gives null and the
    // answer is 0.
    auto* port = dynamic_cast<CUdpDatagramPort*>(&server_->GetPort());
    return port ? port->GetSocket().GetLocalPort() : 0;
}

void CLobbySessions::PostRequest(int code, const std::string& text) {
    if (client_.Get())
        client_->PostRequest(code, text);
}

bool CLobbySessions::GetPublishedPair(std::string& address, std::string& zone) {
    CNetTextPair* pair = client_.Get() ? client_->GetOpenZone() : nullptr;
    if (!pair)
        return false;
    address = pair->first;
    zone = pair->second;
    return true;
}

void CLobbySessions::PublishPair(const std::string& address, const std::string& zone) {
    if (!server_.Get())
        return;
    server_->SetOpenZone(address, zone);
    NetLogLine("Hosting \"" + zone + "\" on port " + std::to_string(GetBoundPort()));
}

void CLobbySessions::WithdrawPair() {
    if (server_.Get())
        server_->ClearOpenZone();
}

void CLobbySessions::SendNotice(int kind, const std::string& zone) {
    // The leader opened or left the zone itself: only the others are told.
    if (server_.Get())
        server_->PostEventToNonLeaders(kind, &zone);
}

std::string CLobbySessions::GetQuestName() {
    // The quest as the logged-in client heard it comes first; a host whose
    // own client has not heard of one yet answers with its server's.
    CNetStateText* quest = IsClientAlive() ? client_->GetCampaignData() : nullptr;
    // An empty quest text counts as not heard yet and falls through to the server's name.
    if (quest && !quest->text.empty())
        return quest->text;
    return server_.Get() ? server_->GetCurrentQuestName() : std::string();
}

int CLobbySessions::GetProfileState() {
    return client_.Get() ? client_->GetProfile().status : 0;
}

void CLobbySessions::SetPeerLinksState(int state) {
    if (server_.Get())
        server_->SetPeerLinksState(state);
}

void CLobbySessions::SetProfileState(int state) {
    if (!client_.Get())
        return;
    client_->GetProfile().status = state;
    client_->GetProfile().MarkChanged();
}

void CLobbySessions::SetProfileTexts(const std::string& name, const std::string& second) {
    // The cleaned texts are stored even without a client session, so that MakeClientSession can
    // put them in the next profile. The two have different length limits.
    profileName_ = CleanLobbyText(name, CGameServerSession::kMaxNameBytes);
    profileKind_ = CleanLobbyText(second, CGameServerSession::kMaxChatBytes);
    if (!client_.Get())
        return;
    client_->GetProfile().name = profileName_;
    client_->GetProfile().heroKind = profileKind_;
    client_->GetProfile().MarkChanged();
}

bool CLobbySessions::IsPublishedPairAlive() {
    return client_.Get() && client_->GetOpenZone() != nullptr;
}

bool CLobbySessions::IsClientPeerAlive() {
    return client_.Get() && client_->GetOwnEntry() != nullptr;
}

int CLobbySessions::GetPlayerCount() {
    // A host counts by its server's list, even though its own client session has one too.
    if (server_.Get())
        return static_cast<int>(server_->GetPlayerEntries().size());
    return client_.Get() ? static_cast<int>(client_->GetPlayerEntries().size()) : 0;
}

void CLobbySessions::PublishFile(const std::string& name, const std::string& bytes) {
    if (server_.Get())
        server_->PublishFile(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool CLobbySessions::WithdrawMapPack(const std::string& name) {
    return server_.Get() && server_->WithdrawMapPack(name);
}

bool CLobbySessions::GetCampaignState(CampaignState& state) {
    // The result is cleared first, so a caller that gets false sees a default state and not old
    // values. Empty handles in the session's lists are skipped.
    state = CampaignState();
    if (!client_.Get())
        return false;
    if (CNetStateText* quest = client_->GetCampaignData())
        state.currentPack = quest->text;
    for (const auto& action : client_->GetQuestActions())
        if (action.Get())
            state.openBriefings.push_back(action->text);
    for (const auto& counter : client_->GetCampaignVariables())
        if (counter.Get())
            state.variables.push_back({counter->name, counter->value, static_cast<std::uint32_t>(counter->serial)});
    return true;
}

// ---------------------------------------------------------------------------
// The campaign through the game flow

void CLobbySessions::ForgetQuestFiles() {
    if (CGameFlow* flow = Flow())
        flow->UnregisterMapPacks();
}

std::vector<std::string> CLobbySessions::ListQuestChoices(int group, const std::string& currentQuest) {
    std::vector<std::string> packs;
    if (CGameFlow* flow = Flow())
        flow->PickMapsPerZone(packs, group, currentQuest);
    return packs;
}

void CLobbySessions::OfferQuestFile(const std::string& quest) {
    CGameFlow* flow = Flow();
    if (!flow)
        return;
    // A server session picks its first packs while it is made; they are
    // published once it is in place.
    if (!server_.Get())
        pendingOffers_.push_back(quest);
    // Registered at once in either case, so the flow knows the pack straight away; a queued one is
    // registered a second time by StartServer.
    flow->RegisterMapPack(quest);
}

void CLobbySessions::LoadQuestData(const std::string& quest) {
    if (CGameFlow* flow = Flow())
        flow->LoadMapPackCampaign(quest);
}

bool CLobbySessions::FindBriefing(const std::string& name, QuestBriefing& out) {
    const QuestsDatabase* quests = hooks_.quests ? hooks_.quests() : nullptr;
    // The leading :: takes the QuestBriefing of the global scope, whatever the class calls by that
    // name. With no hook, no database or no such record, `out` stays untouched.
    const ::QuestBriefing* record = quests ? quests->FindBriefing(name) : nullptr;
    if (!record)
        return false;
    out.exp = record->exp;
    out.money = record->money;
    out.giveItems = record->giveItems;
    out.giveQuests = record->giveQuests;
    return true;
}

void CLobbySessions::LoadCampaignData(const std::string& quest) {
    if (CGameFlow* flow = Flow()) {
        // The pack has to be registered before its campaign can be loaded by name. LoadQuestData
        // skips this step because its packs were already registered when they were offered.
        flow->RegisterMapPack(quest);
        flow->LoadMapPackCampaign(quest);
    }
}

void CLobbySessions::OnQuestAction(const std::string& action, bool offered) {
    CGameFlow* flow = Flow();
    if (!flow)
        return;
    if (offered)
        flow->OpenBriefing(action);
    else
        flow->CloseBriefing(action);
}

void CLobbySessions::RebuildConstructionState() {
    if (CGameFlow* flow = Flow())
        flow->ApplyCampaignState();
}

// ---------------------------------------------------------------------------
// What the lobby asks of the game

std::string CLobbySessions::FormatNetworkEvent(int code, const std::string* argument) {
    // Without a lookup hook the text is empty. A null argument returns the text as found, with its
    // place for an argument unfilled.
    const std::string text = hooks_.lookupText ? hooks_.lookupText(NetworkEventKey(code)) : std::string();
    return argument ? FillEventArgument(text, *argument) : text;
}

void CLobbySessions::SelectZone(const std::string& zone) {
    if (hooks_.selectZone)
        hooks_.selectZone(zone);
}

std::string CLobbySessions::BuildQuestText(const std::string& quest) {
    const std::string text = hooks_.lookupText ? hooks_.lookupText("quest " + quest) : std::string();
    // A quest with no entry under its "quest " key is shown by its plain name.
    return text.empty() ? quest : text;
}

bool CLobbySessions::GetOwnClientAddress(CNetAddress& address) {
    // False in a joining process, where the address is left untouched.
    if (!hasOwnClient_ || !client_.Get())
        return false;
    address = ownClient_;
    return true;
}

std::string CLobbySessions::GetMasterHost() {
    return hooks_.masterHost ? hooks_.masterHost() : std::string();
}

void CLobbySessions::OnConnected() {
    if (client_.Get())
        NetLogLine("Logged in to ", client_->GetServerAddress());
}

void CLobbySessions::OnPlayerListChanged(int what) {
    if (hooks_.playerListChanged)
        hooks_.playerListChanged(what);
}

void CLobbySessions::AddChatLine(const std::string& text) {
    if (hooks_.chatLine)
        hooks_.chatLine(text);
}

std::string CLobbySessions::GetMapsFolder() {
    return hooks_.mapsFolder ? hooks_.mapsFolder() : std::string();
}
