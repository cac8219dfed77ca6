/*
 * Joins the game flow to the program's worlds, interface, sound, databases and lobby. Start builds
 * the flow and hands it this object as its host, and the flow calls back through it to store
 * interface state, connect clients and show messages. Saves and loads wait in a queue that Update
 * empties before the flow handles its own pending request, while zone changes and restarts go
 * straight to the flow. The interface, its state block and the callbacks are optional, and their
 * absence is tolerated.
 */
#include "app/game_flow.h"

#include <cstdio>

#include "app/app_facade.h"
#include "app/net_game.h"
#include "app/shell_databases.h"
#include "app/shell_lobby.h"
#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "players/player.h"
#include "app/shell_services.h"
#include "platform/ascii.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_client.h"
#include "services/console_commands.h"
#include "services/log_channels.h"
#include "ui/interface3d.h"
#include "services/settings.h"
#include "ui/interface_block.h"
#include "world/world_client.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

namespace {

// "C:\maps\Greenfold.mpr" -> "Greenfold".
std::string MapBaseName(const std::string& path) {
    // Either kind of slash ends the folder part, and only the last dot cuts: "maps/a.b.mpr"
    // becomes "a.b". A name without a dot stays whole.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

// The data, maps and worlds are kept by pointer or reference, not owned, so they must live until
// Stop. The briefing callback captures this object and checks flow_ each time it runs.
void CAppGameFlow::Start(CWorldServer& world, CGameData& data, CWorldMapList& maps,
                         ISaveFileOps& files) {
    flow_ = std::make_unique<CGameFlow>(world, data, maps, files, *this);
    flow_->SetSettings(GetSettings());
    AttachLobbySessions(*flow_, world);
    // A network game's client reports the briefings it completes to the host.
    world.SetBriefingReporter([this](const std::string& briefing) {
        if (flow_)
            flow_->ReportBriefingDone(briefing);
    });
    world_ = &world;
    data_ = &data;
    maps_ = &maps;
}

// The lobby sessions and the briefing callback are detached before the flow they use is destroyed.
// Saves and loads still waiting are discarded without a report.
void CAppGameFlow::Stop() {
    DetachLobbySessions();
    if (world_)
        world_->SetBriefingReporter(nullptr);
    world_ = nullptr;
    flow_.reset();
    data_ = nullptr;
    maps_ = nullptr;
    requests_.clear();
}

void CAppGameFlow::Update() {
    while (!requests_.empty()) {
        // Copied and popped before it runs, so the loop does not depend on the queue's front while
        // the flow works. A request added meanwhile is served in this same call.
        const Request request = requests_.front();
        requests_.pop_front();
        const char* what = request.kind == RequestKind::Save ? "save" : "load";
        // Without a flow, each waiting request is reported and dropped instead of being kept for a
        // later Start.
        if (!flow_) {
            Report(std::string("Morvaith: no game to ") + what + " \"" + request.name + "\".");
            continue;
        }
        const int result =
            request.kind == RequestKind::Save ? flow_->SaveGame(request.name) : flow_->LoadGame(request.name);
        // A nonzero result is success; on 0 the flow's last error is added to the report.
        if (result)
            Report(std::string("Morvaith: ") + (request.kind == RequestKind::Save ? "saved" : "loaded") +
                   " game \"" + request.name + "\".");
        else
            Report(std::string("Morvaith: ") + what + " \"" + request.name +
                   "\" failed: " + flow_->GetLastError());
    }
    if (flow_)
        flow_->ProcessRequest();
}

void CAppGameFlow::RequestZone(const std::string& zone) {
    if (!flow_) {
        Report("Morvaith: no game to go to zone \"" + zone + "\".");
        return;
    }
    flow_->RequestZone(zone, 0);
}

void CAppGameFlow::RequestNewGame() {
    if (!flow_) {
        Report("Morvaith: no game flow for a new game.");
        return;
    }
    flow_->RequestRestart();
}

// Resets the data for single player, then points the stored party at the first zone whose map has
// the given name, ignoring case. If no zone matches, the preset stays as the reset left it.
void CAppGameFlow::StartCommandLineGame(const std::string& startMap) {
    if (!data_ || !maps_)
        return;
    data_->ResetForSinglePlayer();
    const std::string map = MapBaseName(startMap);
    for (std::size_t i = 0; i < maps_->GetZoneCount(); ++i) {
        const CWorldZoneRecord* zone = maps_->GetZone(i);
        if (!zone || zone->mapName.empty() || !AsciiEqualNoCase(zone->mapName, map))
            continue;
        CParty party;
        // The preset is loaded before the zone and entry point are set; the other way round,
        // loading could overwrite them.
        party.Init();
        data_->LoadPartyPreset(party);
        party.SetZone(zone->zoneName);
        party.SetEntryPoint(0);
        data_->StorePartyPreset(party);
        return;
    }
}

void CAppGameFlow::SaveInterfaceState(CStream& stream) {
    if (interfaceBlock_)
        interfaceBlock_->Write(stream);
}

// The block is only staged here and takes effect in CommitInterfaceState, so a refused block can
// fail the load before anything is committed. With no interface block set, the stream is left
// unread and the load goes on.
bool CAppGameFlow::LoadInterfaceState(CStream& stream, std::int32_t version) {
    if (!interfaceBlock_)
        return true;
    // Games saved before the program had its interface carry an empty block:
    // no block of the interface is ever empty, so such a game loads and the
    // interface keeps its state. A block cut short is still refused.
    if (stream.GetSize() == 0) {
        Report("Morvaith: the save has no interface state; the interface keeps its own.");
        return true;
    }
    if (interfaceBlock_->Stage(stream, version))
        return true;
    Report("The interface state of the save is refused: " + interfaceBlock_->GetError());
    return false;
}

void CAppGameFlow::CommitInterfaceState() {
    if (interfaceBlock_)
        interfaceBlock_->CommitStaged();
}

// Only raises a flag on the interface; no screen is closed inside this call.
void CAppGameFlow::RaiseZoneChange() {
    if (interface_)
        interface_->closeAllRequested = true;
}

void CAppGameFlow::SendZoneChange(const std::string& zone, int number) {
    GetShellClientFacade().ChangeZone(zone, number);
}

void CAppGameFlow::ReportLostConnection() {
    if (interface_)
        interface_->disconnected = true;
}

// The flag is cleared after the sessions close, so a lost connection reported during the closing
// does not linger.
void CAppGameFlow::CloseSessions() {
    if (flow_)
        flow_->CloseSessions();
    if (interface_)
        interface_->disconnected = false;
}

void CAppGameFlow::PopToBottom() {
    if (interface_)
        interface_->PopToBottom();
}

// The message is reported even when no main menu callback is set.
void CAppGameFlow::GoToMainMenu(const std::string& message) {
    Report("Morvaith: " + message);
    if (mainMenu_)
        mainMenu_(message);
}

void CAppGameFlow::StopAllSounds() {
    if (IShellSound* sound = GetShellSystems().sound)
        sound->StopAll(true);
}

void CAppGameFlow::RunConsoleLine(const std::string& line) {
    ExecuteConsoleLine(line);
}

void CAppGameFlow::ConsoleLog(const std::string& text) {
    ::ConsoleLog << text << std::endl;
}

void CAppGameFlow::ShowMessage(const std::string& text) {
    Report("Morvaith: " + text);
    ::ConsoleLog << text << std::endl;
}

// Does nothing unless the client has started and the server offers a factory for local links.
void CAppGameFlow::ConnectLocalClient() {
    CWorldServer& server = GetServerWorld();
    CWorldClient& client = GetClientWorld();
    if (client.IsStarted() && server.GetLocalLinkFactory())
        client.ConnectLocal(*server.GetLocalLinkFactory());
}

// A load asked for from a screen or a key closes the zone and connects the
// local client anew: two rounds of ticks let the server take the player in,
// so that the zone state's player records find the player they were saved for.
void CAppGameFlow::TickWorldsBeforeLoad() {
    // The client ticks before the server, so what it sends can be picked up in the same round.
    for (int round = 0; round < 2; ++round) {
        GetClientWorld().Segment();
        GetServerWorld().Segment();
    }
}

// Needs a started client and a lobby session that is connected and already has its server link;
// otherwise it returns false before changing anything.
bool CAppGameFlow::ConnectRemoteClient() {
    CWorldClient& client = GetClientWorld();
    CGameClientSession* session = GetLobbySessions().GetClientSession();
    if (!session || !client.IsStarted() || session->GetState() != CNetClientSession::kConnected ||
        !session->GetServerLink())
        return false;
    // The profile is ready to play: the host opens the game link for it.
    GetLobbySessions().SetProfileState(3);
    if (!client.ConnectToServer(session))
        return false;
    if (CPlayerClient* half = client.GetPlayerClient())
        half->SetPartyUpload(true);
    // Remembered so that DisconnectClient knows to switch the party upload off again.
    remoteClient_ = true;
    if (remoteConnected_)
        remoteConnected_();
    return true;
}

void CAppGameFlow::StartAutoplayRecording(const std::string& file) {
    CPlayerClient* half = GetClientWorld().GetPlayerClient();
    if (!half || !half->StartRecording(file))
        ::ConsoleLog << "Cannot record the demo into \"" << file << "\"" << std::endl;
}

void CAppGameFlow::DisconnectClient() {
    // A joined game lets its session go with the link.
    if (GetNetGame().IsJoined()) {
        GetNetGame().Leave(GetClientWorld());
        return;
    }
    GetClientWorld().Disconnect();
    // The upload is switched off only if ConnectRemoteClient switched it on; after a local
    // connection the half's setting is left alone.
    if (remoteClient_)
        if (CPlayerClient* half = GetClientWorld().GetPlayerClient())
            half->SetPartyUpload(false);
    remoteClient_ = false;
}

void CAppGameFlow::GiveLocalParty(const CParty& party) {
    if (CPlayer* player = GetClientWorld().GetLocalPlayer())
        player->GetParty().CopyFrom(party);
}

void CAppGameFlow::ReloadDatabases(const std::string& pack) {
    GetShellDatabases().ReloadFromPack(GetSettings().resourcesPath, pack.c_str());
}

// Null without a local player. The pointer leads into that player's own party, so it must not be
// kept beyond the player's life.
CParty* CAppGameFlow::GetLocalParty() {
    CPlayer* player = GetClientWorld().GetLocalPlayer();
    return player ? &player->GetParty() : nullptr;
}

CTextManager* CAppGameFlow::GetTextManager() {
    return GetClientWorld().GetTextManager();
}

// A missing text manager or entry returns false silently; only a quest file the database refuses
// is reported.
bool CAppGameFlow::ReloadQuests(const std::string& entry) {
    CTextManager* texts = GetTextManager();
    std::string bytes;
    if (!texts || !texts->GetEntryBytes(entry.c_str(), bytes))
        return false;
    if (!GetQuestsDatabase().AddQuestFile(bytes.data(), bytes.size())) {
        Report("Morvaith: quest file \"" + entry + "\" refused.");
        return false;
    }
    return true;
}

// The interface hears of the change first, if there is one; the client world is told in either
// case.
void CAppGameFlow::AnnounceQuestVariable(const std::string& name, float value) {
    if (interface_)
        interface_->OnScriptVariable(name, value);
    GetClientWorld().OnQuestVariable(name, value);
}

// Falls back to the error stream while no report callback is set, so early messages are not lost.
void CAppGameFlow::Report(const std::string& text) {
    if (report_)
        report_(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

CAppGameFlow& GetAppGameFlow() {
    // Never deleted, so no destructor runs at program exit; ending the flow is left to Stop.
    static CAppGameFlow* flow = new CAppGameFlow();
    return *flow;
}
