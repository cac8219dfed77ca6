// The game flow's requests: one pending request carried out once per frame,
// the zone switch, the database pack of single and network games, and the
// flow's side of hosting and joining.
#include <cmath>
#include <ctime>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "foundation/string_helpers.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "platform/new_file.h"
#include "platform/raw_file.h"
#include "players/game_data.h"
#include "players/party.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "world/saved_games.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

namespace {

constexpr const char* kMainMenuZone = "MainMenu";
constexpr const char* kMainMenuMap = "ZoneMainMenuNew.mpr";
constexpr const char* kMainMenuObjects = "ZoneMainMenuNew.mob";
constexpr const char* kSinglePack = "database.res";
constexpr const char* kNetworkPack = "databaseLMP.res";
constexpr const char* kExitTarget = "MPGame1";
constexpr std::int32_t kWorldSingle = 1;
constexpr std::int32_t kWorldNetwork = 2;
constexpr std::int32_t kWorldMainMenu = 4;

// Needs no body, because the interface supplies a default for each of its methods. It stands in
// where the flow runs without network sessions, so callers need no null checks.
class CNoSessions : public IGameFlowSessions {};

} // namespace

IGameFlowSessions& NoGameFlowSessions() {
    // Created on the first call and kept to the end of the program, so the reference may be
    // stored.
    static CNoSessions none;
    return none;
}

// Starts from the loopback address and replaces it when a host address is given that is not itself
// loopback. The port follows after a colon.
std::string FormatPublishedAddress(const std::optional<CNetAddress>& host, int port) {
    int bytes[4] = {127, 0, 0, 1};
    if (host && host->GetByte(0) != 127)
        for (int i = 0; i < 4; ++i)
            bytes[i] = host->GetByte(i);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]) + ":" + std::to_string(port);
}

void IGameFlowShell::GetLocalTime(int& hours, int& minutes) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    hours = local.tm_hour;
    minutes = local.tm_min;
}

CGameFlow::~CGameFlow() = default;

// Replaces whatever request was pending and resets the join and answer fields. Callers that need
// zoneAnswer_, requestEntry_, requestParty_ or autoplay_ set them after this call, as
// FollowZoneChange and RequestLoad do.
void CGameFlow::SetRequest(std::int32_t type, const std::string& name) {
    request_ = type;
    requestName_ = name;
    joining_ = false;
    zoneAnswer_ = false;
    requestEntry_ = 0;
}

void CGameFlow::QuitNetworkGame() {
    // The sessions close at once, while the way to the main menu waits for the next
    // ProcessRequest.
    sessions_->CloseSessions();
    SetRequest(kFlowMainMenu, std::string());
}

void CGameFlow::RequestLoad(const std::string& name, bool autoplay) {
    SetRequest(kFlowLoad, name);
    autoplay_ = autoplay;
}

void CGameFlow::RequestRestart() {
    SetRequest(kFlowRestart, std::string());
}

void CGameFlow::RequestZone(const std::string& zone, int /*value*/) {
    SetRequest(kFlowZone, zone);
}

void CGameFlow::RequestJoin(const std::string& address, const CParty& party) {
    SetRequest(kFlowJoin, address);
    // The request keeps its own copy, since it is carried out later, when the caller's party may
    // have changed or gone.
    requestParty_ = std::make_unique<CParty>();
    requestParty_->CopyFrom(party);
}

void CGameFlow::RequestHost(const std::string& zone, const CParty& party) {
    SetRequest(kFlowHost, zone);
    requestParty_ = std::make_unique<CParty>();
    requestParty_->CopyFrom(party);
}

void CGameFlow::MainMenuAfter(const std::string& message) {
    shell_.ShowMessage(message);
    shell_.RaiseZoneChange();
    GoToZone(kMainMenuZone, kZoneMainMenu);
}

// Carries out the pending request in stages: get a session if one is needed, leave the current
// zone, prepare the party preset, close the world, then act by request type. A refused zone exit
// ends it before anything is closed. Once a request is being handled, each path ends with the
// network tick.
int CGameFlow::ProcessRequest() {
    if (request_ == kFlowNone)
        return 0;

    // A join without a session logs a fresh client in first and stays
    // pending until the login ends either way.
    if (request_ == kFlowJoin && !sessions_->IsClientAlive()) {
        // joining_ lets ConnectClient run once per request; the frames that follow just wait for
        // the login to end.
        if (!joining_) {
            joining_ = true;
            if (!sessions_->ConnectClient(requestName_, std::string())) {
                joining_ = false;
                request_ = kFlowNone;
                world_.CloseZone();
                MainMenuAfter("Cannot join " + requestName_);
                return sessions_->NetworkTick();
            }
        }
        // A login that ended badly is not reported here. It falls through to the join case below,
        // where the failed connection without a live session gives the message and the main menu.
        if (sessions_->IsClientLoggingIn())
            return sessions_->NetworkTick();
        joining_ = false;
    }
    // Hosting without a session starts one first.
    if (request_ == kFlowHost && !sessions_->IsServerAlive())
        StartServer("Server", 0, std::string(), false);

    const bool zoneAnswer = request_ == kFlowZone && zoneAnswer_;
    // Cleared once read, so the answer counts for this request alone.
    zoneAnswer_ = false;
    const CWorldZoneRecord* answered = zoneAnswer ? maps_.FindZone(requestName_) : nullptr;
    // "endofgame" has no zone record and is let through, as GoToZone handles that name itself.
    if (zoneAnswer && !answered && !AsciiEqualNoCase(requestName_, "endofgame") &&
        !sessions_->IsClientAlive()) {
        // The server has let the party go already; the zone it left is still
        // open, and the party comes back into it from the preset.
        request_ = kFlowNone;
        shell_.ShowMessage("Zone " + requestName_ + " not found");
        shell_.ConnectLocalClient();
        return sessions_->NetworkTick();
    }

    const std::int32_t mode = world_.GetMode();
    const std::int32_t zoneType = world_.GetZoneType();
    // Leaving must come before CloseZone below, while the zone still exists. In a single game the
    // party travels through the preset: loaded, passed to LeaveZone and stored again.
    if (request_ == kFlowZone && mode == kWorldSingle && (zoneType == kZoneGame || zoneType == kZoneBrief)) {
        CParty party;
        data_.LoadPartyPreset(party);
        if (!LeaveZone(party)) {
            // The party stays where it is; the request goes with its message.
            // A party the server has let go already joins its zone again.
            request_ = kFlowNone;
            shell_.ShowMessage(error_);
            if (zoneAnswer)
                shell_.ConnectLocalClient();
            return sessions_->NetworkTick();
        }
        data_.StorePartyPreset(party);
    } else if (request_ == kFlowZone && mode == kWorldNetwork && zoneType == kZoneGame) {
        CParty party;
        if (!LeaveZone(party)) {
            request_ = kFlowNone;
            shell_.ShowMessage(error_);
            return sessions_->NetworkTick();
        }
    }

    if (answered) {
        // The party arrives by the entry the server named.
        CParty party;
        // Loads the preset again to build on what the exit above has stored. GoToZone reads the
        // same preset, so zone and entry point have to be in it by then.
        data_.LoadPartyPreset(party);
        party.SetZone(answered->zoneName);
        party.SetEntryPoint(requestEntry_);
        data_.StorePartyPreset(party);
    }

    shell_.PopToBottom();
    world_.CloseZone();
    // The databases are swapped while no zone is open, and the choice follows whether a client
    // session is alive.
    SelectDatabasePack(sessions_->IsClientAlive());

    const std::int32_t request = request_;
    const std::string name = requestName_;
    // Cleared before the switch, because a case may set a new request: OnClientConnected asks for
    // the multiplayer zone, and clearing afterwards would lose it.
    request_ = kFlowNone;
    switch (request) {
    case kFlowMainMenu:
        shell_.RaiseZoneChange();
        GoToZone(kMainMenuZone, kZoneMainMenu);
        break;
    case kFlowLoad:
        shell_.ConnectLocalClient();
        shell_.SetClientNetworkFlag(false);
        world_.SetMode(kWorldSingle);
        shell_.TickWorldsBeforeLoad();
        if (!LoadGame(name))
            shell_.ShowMessage(error_);
        // The received messages of a demo's load are recorded.
        recording_ = autoplay_;
        if (autoplay_)
            shell_.StartAutoplayRecording("autoplay.apl");
        break;
    case kFlowRestart: {
        shell_.RunConsoleLine("exec autoexec.cfg");
        shell_.RaiseZoneChange();
        data_.ResetForSinglePlayer();
        // The reset and the emptied save folder come before the preset is read, so the new game
        // starts from the fresh party and not from zones saved earlier.
        ClearCurrentSaves();
        CParty party;
        data_.LoadPartyPreset(party);
        GoToZone(party.GetZone(), kZoneNone);
        break;
    }
    case kFlowZone:
        // kZoneNone leaves it to GoToZone to take the type from the zone's record.
        GoToZone(name, kZoneNone);
        break;
    case kFlowJoin:
        if (requestParty_)
            shell_.GiveLocalParty(*requestParty_);
        world_.CloseZone();
        if (!shell_.ConnectRemoteClient()) {
            // Without a remote connection a live session is still enough: the flow takes the
            // connected step itself, and the multiplayer zone follows as the request of the next
            // frame.
            if (sessions_->IsClientAlive()) {
                OnClientConnected();
            } else {
                shell_.RaiseZoneChange();
                MainMenuAfter("Cannot join " + name);
            }
        }
        shell_.SetClientNetworkFlag(true);
        break;
    case kFlowHost:
        // The zone must be running before the party is handed over and the local client connects
        // to it. On failure neither happens.
        if (!StartNetworkZone(name)) {
            MainMenuAfter("Cannot host zone " + name);
            break;
        }
        if (requestParty_)
            shell_.GiveLocalParty(*requestParty_);
        shell_.ConnectLocalClient();
        shell_.SetClientNetworkFlag(true);
        break;
    default:
        break;
    }
    return sessions_->NetworkTick();
}

// Opens a zone for the single game, the main menu or the end of the game. A type other than
// kZoneNone is taken as given; kZoneNone means it comes from the record. An unknown zone or a
// failed entry ends in the main menu.
void CGameFlow::GoToZone(const std::string& name, int zoneType) {
    shell_.SetWaitCursor(true);
    shell_.RaiseZoneChange();
    int type = zoneType;
    const CWorldZoneRecord* record = nullptr;
    // The end of the game has no record, so record stays null; the branches below that read it are
    // not taken for this type.
    if (AsciiEqualNoCase(name, "endofgame"))
        type = kZoneEndOfGame;
    else
        record = maps_.FindZone(name);
    world_.CloseZone();
    if (type == kZoneNone && record) {
        if (record->kind == CWorldZoneRecord::kKindGame)
            type = kZoneGame;
        else if (record->kind == CWorldZoneRecord::kKindEdge)
            type = kZoneEdge;
        else if (record->kind == CWorldZoneRecord::kKindBrief)
            type = kZoneBrief;
    }
    // A zone name may come from the server: an unknown one shows the message
    // and leads to the main menu rather than ending the program.
    if (type != kZoneMainMenu && type != kZoneEndOfGame && (!record || type == kZoneNone)) {
        shell_.ShowMessage("Zone " + name + " not found");
        type = kZoneMainMenu;
    }
    if (settings_)
        world_.SetWorldTimeSpeed(static_cast<float>(settings_->defaultTimeScale));

    std::int32_t mode = kWorldSingle;
    if (type == kZoneMainMenu) {
        if (world_.NewZone(kMainMenuMap, kMainMenuObjects, nullptr) != 1)
            shell_.ShowMessage(world_.GetZoneError());
        int hours = 0;
        int minutes = 0;
        shell_.GetLocalTime(hours, minutes);
        // World time is in hours with a fraction: 18:30 becomes 18.5. The menu thus shows the
        // computer's own time of day.
        world_.SetWorldTime(static_cast<float>(hours) + static_cast<float>(minutes) / 60.0f);
        mode = kWorldMainMenu;
    } else if (type != kZoneEndOfGame) {
        CParty party;
        data_.LoadPartyPreset(party);
        // The preset may still name another zone or spell it differently; the record's name is
        // what EnterZone gets.
        if (party.GetZone() != record->zoneName)
            party.SetZone(record->zoneName);
        if (!EnterZone(party)) {
            shell_.ShowMessage(error_);
            // The nested call does not reach EnterZone, so it cannot repeat. The return keeps this
            // outer call from overwriting the menu's zone type and mode.
            GoToZone(kMainMenuZone, kZoneMainMenu);
            return;
        }
        data_.StorePartyPreset(party);
        // "gtime" keeps growing over the days, and the remainder is the hour of the day: 50 gives
        // 2.
        world_.SetWorldTime(std::fmod(party.GetVariables().Get("gtime"), 24.0f));
        world_.SetZoneWeather(record->weatherKind);
        world_.SetCaveFlag(record->caveFlag);
    }
    world_.SetZoneType(type);
    if (type == kZoneGame && settings_)
        settings_->drawVisibleOnly = 1;
    world_.SetMode(mode);
    shell_.ConnectLocalClient();
    shell_.SetClientNetworkFlag(false);
    shell_.SetWaitCursor(false);
}

// Opens a zone for hosting and returns 1, or sets the error through Fail. The name must be plain
// because it becomes part of save and map file names, and just zones of the game kind can be
// hosted.
int CGameFlow::StartNetworkZone(const std::string& zone) {
    shell_.RaiseZoneChange();
    const CWorldZoneRecord* record = maps_.FindZone(zone);
    if (!record || record->kind != CWorldZoneRecord::kKindGame || !IsPlainName(zone))
        return Fail("Zone " + zone + " cannot be hosted");
    world_.CloseZone();
    const std::string state = GetCurrentSaveFolder() + zone + ".sav";
    std::string bytes;
    // A zone with a saved state goes on from it. A corrupt save is an error and not a reason to
    // start afresh; without a file the zone is built new and starts at hour 4.
    if (DataFileExists(state)) {
        CMemoryStream payload;
        if (!files_.ReadFile(state, bytes) || !ReadSaveChunkBytes(bytes, kZoneSaveTag, payload))
            return Fail("Save file " + state + " is corrupt");
        if (!world_.LoadSave(payload, nullptr))
            return Fail(world_.GetZoneError());
    } else {
        if (world_.NewZone((record->mapName + ".mpr").c_str(), (record->objectFileName + ".mob").c_str(),
                           zone.c_str()) != 1)
            return Fail(world_.GetZoneError());
        world_.SetWorldTime(4.0f);
    }
    // Every exit of a hosted zone leads back into the network game.
    std::vector<CMapArea> exits = record->exits;
    for (CMapArea& exit : exits)
        exit.name = kExitTarget;
    world_.SetZoneExits(exits);
    world_.SetZoneWeather(record->weatherKind);
    world_.SetCaveFlag(record->caveFlag);
    world_.SetZoneType(kZoneGame);
    world_.SetMode(kWorldNetwork);
    if (settings_)
        settings_->drawVisibleOnly = 1;
    if (sessions_->IsServerAlive()) {
        // The pair goes out once the zone is loaded and set up, so other computers do not hear of
        // a zone that failed to open.
        sessions_->PublishPair(FormatPublishedAddress(FirstInterfaceAddress(), sessions_->GetBoundPort()),
                               zone);
        sessions_->SendNotice(8, zone);
        // The zone's own object file is in already.
        if (!AsciiEqualNoCase(record->objectFileName, zone) &&
            DataFileExists(world_.GetMapsPath() + zone + ".mob"))
            world_.LoadMap(zone + ".mob");
    }
    return 1;
}

void CGameFlow::RequestZoneChange(const std::string& zone, int number) {
    // The server refuses a zone outside the campaign as a malformed message
    // and lets the player go: such a request never leaves.
    if (!IsPlainName(zone) || !maps_.FindZone(zone)) {
        shell_.ShowMessage("Zone " + zone + " not found");
        return;
    }
    shell_.RaiseZoneChange();
    shell_.SendZoneChange(zone, number);
}

void CGameFlow::FollowZoneChange(const std::string& zone, std::int32_t entry) {
    SetRequest(kFlowZone, zone);
    // Set after SetRequest, which resets both fields. The flag makes ProcessRequest look the zone
    // up first and write the entry into the preset.
    zoneAnswer_ = true;
    requestEntry_ = entry;
}

// Adds the sizes of the current save files to a fixed reserve of 1000000 bytes: files of 200000
// and 50000 give 1250000. An unreadable file adds nothing, and a folder that cannot be listed
// leaves the reserve alone. Sizes are found by reading the files whole, so this is not for every
// frame.
std::int64_t CGameFlow::GetSaveSpaceNeeded() {
    std::int64_t total = 1000000;
    std::vector<std::string> names;
    const std::string folder = GetCurrentSaveFolder();
    if (files_.ListFiles(folder, names))
        for (const std::string& name : names) {
            std::string bytes;
            if (files_.ReadFile(folder + name, bytes))
                total += static_cast<std::int64_t>(bytes.size());
        }
    return total;
}

void CGameFlow::SelectDatabasePack(bool network) {
    const std::string wanted = network ? kNetworkPack : kSinglePack;
    // Besides sparing a reload, this protects the kept difficulty: a second switch to network play
    // would otherwise store the forced 0 as the level to return to.
    if (wanted == databasePack_)
        return;
    databasePack_ = wanted;
    shell_.ReloadDatabases(wanted);
    if (!settings_)
        return;
    // The stored choice stays; only the level in force changes.
    if (network) {
        keptDifficulty_ = settings_->difficultyInForce;
        settings_->difficultyInForce = 0;
    } else {
        settings_->difficultyInForce = keptDifficulty_;
    }
}

void CGameFlow::EndNetworkGame() {
    sessions_->CloseSessions();
    SelectDatabasePack(false);
}

// Scans the packs first, since the list must be filled when the session starts. The network
// profile is prepared after a successful start, so a failed one leaves the network party
// untouched.
bool CGameFlow::StartServer(const std::string& name, std::int32_t kind, const std::string& password,
                            bool isPublic) {
    // The server picks its maps from the installed packs.
    ScanMultiplayerMaps();
    GameServerSetup setup;
    setup.name = name.empty() ? "Server" : name;
    setup.kind = kind;
    // ConnectClient cuts to the same 20 characters, so a longer password typed alike on both sides
    // still matches. Change both together.
    setup.password = password.substr(0, 20);
    setup.notPublic = isPublic ? 0 : 1;
    if (!sessions_->StartServer(setup)) {
        shell_.ShowMessage("Cannot start a server");
        return false;
    }
    PrepareNetworkProfile();
    return true;
}

bool CGameFlow::ConnectClient(const std::string& address, const std::string& password) {
    return sessions_->ConnectClient(address, password.substr(0, 20));
}

// Puts the network party into the preset and requests its zone, so the next ProcessRequest enters
// through GoToZone like a single game. The zone has to be set before the preset is stored and
// before SetRequest reads it.
void CGameFlow::OnClientConnected() {
    data_.ResetForMultiplayer();
    // The network party goes into the multiplayer zone; the chosen hero
    // plays under the network hero's id.
    CParty& party = GetNetworkParty();
    std::string name;
    std::string second;
    // The check for heroes guards front(), which is undefined on an empty list.
    if (shell_.GetChosenHero(name, second) && !party.GetHeroes().empty())
        party.GetHeroes().front().unitId = kNetworkHeroId;
    party.SetZone(GetMultiplayerZoneName());
    party.GetVariables().Set("z.MPGame1", 1.0f);
    data_.StorePartyPreset(party);
    SetRequest(kFlowZone, party.GetZone());
    autoplay_ = false;
    exitPending_ = false;
    sessions_->SetProfileState(1);
}

void CGameFlow::ClearCurrentSaves() {
    std::string folder = GetCurrentSaveFolder();
    // The folder name ends with its separator, as file names are simply appended to it elsewhere;
    // the removal gets it without.
    folder.pop_back();
    if (!RemoveFolderWhole(folder))
        EventLog << "Cannot empty " << folder << std::endl;
}

void CGameFlow::HostZone(const std::string& zone) {
    // With the old saves gone, StartNetworkZone finds no state to go on from and builds the zone
    // new.
    ClearCurrentSaves();
    multiplayerZone_ = zone;
    // A server without a local client opens the zone at once. Otherwise the name is just
    // remembered, and UseZoneExitNetwork hosts it when the player takes the exit.
    if (sessions_->IsServerAlive() && !sessions_->IsClientAlive() && !zone.empty())
        StartNetworkZone(zone);
}

// Start indices 1 to 3 have zones of their own; 0 and anything out of range share the first one.
std::string CGameFlow::GetMultiplayerZoneName() {
    switch (sessions_->GetStartIndex()) {
    case 1:
        return "bz2mpg";
    case 2:
        return "bz3mpg";
    case 3:
        return "bz4mpg";
    default:
        return "bz1mpg";
    }
}

namespace {

// The name comes before it is joined to the maps folder, so it must be plain, must not begin with
// a dot and must have at least one character before ".mq".
bool IsMapFileName(const std::string& name) {
    return IsPlainName(name) && name.size() > 3 && name[0] != '.' &&
           AsciiEqualNoCase(name.substr(name.size() - 3), ".mq");
}

} // namespace

bool CGameFlow::MapFileExists(const std::string& name) {
    return IsPlainName(name) && DataFileExists(world_.GetMapsPath() + name);
}

bool CGameFlow::WriteMapFile(const std::string& name, const std::string& bytes) {
    // RegisterMapPack publishes under the same size limit, so a file offered by a host is not
    // refused here for its size.
    if (!IsMapFileName(name) || bytes.size() > kMaxMapFileSize) {
        EventLog << "Map file \"" << name << "\" refused" << std::endl;
        return false;
    }
    if (!CreateNewFile(ResolveHostPath(world_.GetMapsPath() + name), bytes)) {
        EventLog << "Map file \"" << name << "\" not written" << std::endl;
        return false;
    }
    return true;
}

// Without a quest name the text is empty. Otherwise "quest " plus the name is looked up, and when
// there is no lookup or it finds nothing, the bare name is shown instead.
std::string CGameFlow::BuildQuestText(const std::function<bool(const std::string&, std::string&)>& lookup) {
    const std::string name = sessions_->GetQuestName();
    if (name.empty())
        return std::string();
    std::string text;
    if (lookup && lookup("quest " + name, text))
        return text;
    return name;
}
