/*
 * Carries requests from the interface and the console to the client world, the server world and
 * the game flow, adding the checks and the message order they need. The client part remembers
 * whether the player is on another screen; a zone request made there first sends the party back
 * and only then asks for the zone. The local player and the flow are fetched anew on each call, so
 * an operation that finds none does nothing or gives a plain default. The application part reads
 * variables from the local player's party in a network game and from server player 0's party
 * otherwise. The server part acts on the server world directly.
 */
#include "world/world_facades.h"

#include <cstdio>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "net/net_environment.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_client.h"
#include "render/camera.h"
#include "services/debug_info.h"
#include "services/settings.h"
#include "terrain/terrain.h"
#include "world/saved_games.h"
#include "world/world_client.h"
#include "world/world_server.h"

namespace {

// The debug watch rows each display writes.
const std::vector<std::string>& DisplayRows(DebugDisplay display) {
    // These names must match the ones UpdateDebugDisplays writes; a row missing here would stay on
    // the watch list after its display is switched off.
    static const std::vector<std::string> fps = {"Client tick", "Interpolation"};
    static const std::vector<std::string> render = {"Loaded map"};
    static const std::vector<std::string> managers = {"Client objects"};
    static const std::vector<std::string> world = {"Zone", "Paused"};
    switch (display) {
    case DebugDisplay::Fps:
        return fps;
    case DebugDisplay::RenderInfo:
        return render;
    case DebugDisplay::Managers:
        return managers;
    case DebugDisplay::WorldData:
        // Leaves the switch for the return at the end, so the function has a result for any value.
        break;
    }
    return world;
}

// Takes the variables whose names begin with the prefix. With "ab", the name "abc" is taken, while
// "cab" and the shorter "a" are not; an empty prefix takes all. Old contents of `out` are dropped.
void CopyPrefixed(const CParty& party, const std::string& prefix, std::map<std::string, float>& out) {
    out.clear();
    for (const auto& [name, value] : party.GetVariables().GetEntries())
        if (name.compare(0, prefix.size(), prefix) == 0)
            out[name] = value;
}

} // namespace

// ---------------------------------------------------------------------------
// Client facade.

bool CWorldClientFacade::GetLocalPartyVariables(PartyVariables& out) {
    // Cleared before the party is looked for, so a false result leaves an empty list and not the
    // previous one.
    out.clear();
    const CParty* party = GetParty();
    if (!party)
        return false;
    for (const auto& [name, value] : party->GetVariables().GetEntries())
        out.emplace_back(name, value);
    return true;
}

void CWorldClientFacade::SetLocalTrafficLog(int value) {
    if (CPlayer* player = client_.GetLocalPlayer())
        player->traceSizes = value;
}

void CWorldClientFacade::SetDebugDisplay(DebugDisplay display, bool on) {
    displays_[Index(display)] = on;
    // Switching on writes nothing yet: the rows appear at the next UpdateDebugDisplays. Switching
    // off has to remove them here, because the update skips displays that are off.
    if (!on)
        for (const std::string& row : DisplayRows(display))
            GetDebugInfo().Remove(row);
}

void CWorldClientFacade::UpdateDebugDisplays() {
    CDebugInfo& info = GetDebugInfo();
    char text[64];
    if (IsDebugDisplayOn(DebugDisplay::Fps)) {
        info.Set("Client tick", std::to_string(client_.GetTickCount()));
        // Two decimals, so a factor of 0.5 shows as "0.50".
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(client_.GetInterpolationFactor()));
        info.Set("Interpolation", text);
    }
    if (IsDebugDisplayOn(DebugDisplay::RenderInfo))
        info.Set("Loaded map", client_.GetLoadedMapPath());
    if (IsDebugDisplayOn(DebugDisplay::Managers))
        info.Set("Client objects", std::to_string(client_.GetObjects().size()));
    if (IsDebugDisplayOn(DebugDisplay::WorldData)) {
        info.Set("Zone", GetZoneName());
        info.Set("Paused", client_.IsPaused() ? "yes" : "no");
    }
}

float CWorldClientFacade::GetVar(const std::string& name) {
    const CParty* party = GetParty();
    return party ? party->GetVariables().Get(name) : 0.0f;
}

void CWorldClientFacade::CopyVars(const std::string& prefix, std::map<std::string, float>& out) {
    // Cleared here too, since CopyPrefixed is not reached without a party.
    out.clear();
    if (const CParty* party = GetParty())
        CopyPrefixed(*party, prefix, out);
}

std::string CWorldClientFacade::GetZoneName() {
    const CParty* party = GetParty();
    return party ? party->GetZone() : std::string();
}

// Whole ticks plus the fraction of the way to the next: tick 100 with a factor of 0.25 gives
// 100.25. Camera paths start on this clock.
float CWorldClientFacade::GetClientTime() {
    return static_cast<float>(client_.GetTickCount()) + client_.GetInterpolationFactor();
}

// Points at the player's own party, not at a copy, so the pointer is only good while that player
// exists.
CParty* CWorldClientFacade::GetParty() {
    CPlayer* player = client_.GetLocalPlayer();
    return player ? &player->GetParty() : nullptr;
}

CPlayerClient* CWorldClientFacade::GetPlayerClient() {
    return client_.GetPlayerClient();
}

void CWorldClientFacade::UseZoneExit(int index) {
    CGameFlow* flow = flow_ ? flow_() : nullptr;
    // The flow handles the exit in a network game, and the index is not passed on.
    if (flow && flow->IsNetworkGame()) {
        flow->UseZoneExitNetwork();
        return;
    }
    CPlayerClient* half = client_.GetPlayerClient();
    // Refused before the party comes back, so that nothing half happens.
    if (!half || !half->MayRequestZone("zone exit " + std::to_string(index)))
        return;
    // Coming back first puts the party and the 0x05 message into the outgoing stream ahead of the
    // exit.
    if (otherScreen_)
        ReturnToWorld();
    half->SendZoneExit(index);
}

void CWorldClientFacade::LeaveToScreen(int screen) {
    // The interface is popped even when there is no player client to send the message.
    if (popToBottom_)
        popToBottom_();
    CPlayerClient* half = client_.GetPlayerClient();
    if (!half)
        return;
    half->GetOutgoing().WriteUInt8(0x04);
    half->GetOutgoing().WriteInt32(screen);
    // Set only once the message is written, so ReturnToWorld does not announce a return from a
    // screen the server was never told about.
    otherScreen_ = true;
}

void CWorldClientFacade::ReturnToWorld() {
    if (popToBottom_)
        popToBottom_();
    CPlayerClient* half = client_.GetPlayerClient();
    // Safe to call twice: after the first return the flag is down and nothing more is sent.
    if (!otherScreen_ || !half)
        return;
    if (CGameFlow* flow = flow_ ? flow_() : nullptr)
        flow->OnPartyReceived();
    if (const CParty* party = GetParty()) {
        // The party is written to a stream of its own so that it can go out as one block. The
        // rewind puts the position back at the start after the writing.
        CMemoryStream block;
        party->Write(block, false);
        block.Seek(0);
        half->GetOutgoing().WriteUInt8(0x50);
        half->GetOutgoing().WriteBlock(block);
    }
    // Sent after the party, and also when there is no party to send. Clearing the flag comes last.
    half->GetOutgoing().WriteUInt8(0x05);
    otherScreen_ = false;
}

bool CWorldClientFacade::ChangeZone(const std::string& zone, int entry) {
    CPlayerClient* half = client_.GetPlayerClient();
    // Tested before ReturnToWorld, so a refused request leaves the player on the other screen with
    // nothing sent.
    if (!half || !half->MayRequestZone("zone change to \"" + zone + "\""))
        return false;
    if (otherScreen_)
        ReturnToWorld();
    return half->SendZoneChange(zone, entry);
}

IWorldObject* CWorldClientFacade::GetUnit(int id) {
    return client_.GetUnit(id);
}

int CWorldClientFacade::CreatePartyUnits(const std::vector<CHeroRecord*>& records, bool equipAll) {
    return client_.CreatePartyUnits(records, equipAll);
}

int CWorldClientFacade::RemovePartyUnits(const std::vector<CHeroRecord*>& records) {
    return client_.RemovePartyUnits(records);
}

bool CWorldClientFacade::FindExitArea(float x, float y, int* index) {
    return client_.FindExitArea(x, y, index);
}

bool CWorldClientFacade::IsPartyInExitArea(const std::vector<std::int32_t>& unitKeys, int area,
                                           std::vector<std::int32_t>& inArea) {
    return client_.IsPartyInExitArea(unitKeys, area, inArea);
}

std::string CWorldClientFacade::GetExitAreaName(int index) {
    const std::vector<CMapArea>& areas = client_.GetExitAreas();
    // Indices count from 0: with three areas, 0 to 2 give a name, while 3 and -1 give the empty
    // string.
    if (index < 0 || static_cast<std::size_t>(index) >= areas.size())
        return std::string();
    return areas[static_cast<std::size_t>(index)].name;
}

bool CWorldClientFacade::LoadCameraPath(const std::string& name, int holdLimit) {
    if (!presentation_)
        return false;
    CCamera& camera = presentation_->GetCamera();
    // Playback begins only if the path was loaded, and its start is the current client time with
    // its fraction.
    return camera.LoadPath(name, holdLimit) && camera.BeginPathPlayback(GetClientTime());
}

void CWorldClientFacade::ShowCameraPath(const std::string& name) {
    if (!presentation_)
        return;
    CCamera& camera = presentation_->GetCamera();
    // When the load fails, the camera is not sent to a path start.
    if (camera.LoadPath(name, 0))
        camera.GoToPathStart();
}

bool CWorldClientFacade::IsCameraPathPlaying() {
    // Tests the one flag bit; the camera's other flags do not matter. Without a presentation
    // nothing is playing.
    return presentation_ && (presentation_->GetCamera().GetFlags() & CCamera::kFlagPlaying) != 0;
}

void CWorldClientFacade::DrawWorld() {
    if (presentation_)
        presentation_->DrawWorld();
}

void CWorldClientFacade::StopSounds(bool stream) {
    if (presentation_)
        presentation_->StopAllSounds(stream);
}

// The terrain's ambient flag is what these two names call the mute flag:
// every screen that shows a zone sets it when it starts and resets it when it
// goes, and the credits reset it while they run. Resetting clears the flag
// and stops the loops, forgetting their sound ids; once the flag is set
// again, the next terrain tick starts them anew.
void CWorldClientFacade::ResetAmbientSounds() {
    if (CTerrain* terrain = client_.GetTerrain())
        terrain->StopAmbientSounds();
}

void CWorldClientFacade::MuteAmbientSounds() {
    // The flag is added to those already set, so the terrain's other flags survive.
    if (CTerrain* terrain = client_.GetTerrain())
        terrain->SetFlags(terrain->GetFlags() | kTerrainAmbientSounds);
}

void CWorldClientFacade::PlayStream(const char* name) {
    // Only a null name falls back to the setting; an empty one is passed on as it is.
    if (presentation_)
        presentation_->PlayStream(name ? std::string(name) : GetSettings().defaultStreamingSound,
                                  kStreamPriorityClass);
}

// ---------------------------------------------------------------------------
// Application facade.

std::string CWorldAppFacade::GetWorkPath() {
    return server_.GetWorkPath();
}

bool CWorldAppFacade::IsNetworkGame() {
    CGameFlow* flow = Flow();
    // Either side is enough: the client world is asked when there is no flow or the flow says no.
    return (flow && flow->IsNetworkGame()) || client_.IsNetworkGame();
}

namespace {

// Init comes first, so the party holds nothing but the console's hero. The hero's name fills two
// of AddHero's arguments, and the text is stored only if a record was made.
void MakeConsoleParty(CParty& party, const HeroFields& hero) {
    party.Init();
    if (CHeroRecord* record = party.AddHero(hero.name, hero.prototype, hero.name))
        record->appearance1 = hero.text;
}

} // namespace

void CWorldAppFacade::RequestJoin(const std::string& serverName, const HeroFields& hero) {
    CGameFlow* flow = Flow();
    if (!flow)
        return;
    // This party lives only until the call ends, so the flow has to copy whatever it wants to
    // keep.
    CParty party;
    MakeConsoleParty(party, hero);
    flow->RequestJoin(serverName, party);
}

void CWorldAppFacade::RequestHost(const std::string& mapName, const HeroFields& hero) {
    CGameFlow* flow = Flow();
    if (!flow)
        return;
    CParty party;
    MakeConsoleParty(party, hero);
    flow->RequestHost(mapName, party);
}

// With a flow, ending the connection is left to it; the client world is told directly only when
// there is none.
void CWorldAppFacade::Disconnect() {
    if (CGameFlow* flow = Flow())
        flow->Disconnect();
    else
        client_.Disconnect();
}

void CWorldAppFacade::PostRequest(int code, const std::string& text) {
    CGameFlow* flow = Flow();
    // Outside a network game the request is dropped without notice.
    if (flow && flow->IsNetworkGame())
        flow->GetSessions().PostRequest(code, text);
}

void CWorldAppFacade::SetConnectionRate(int bytesPerSecond) {
    SetInternetConnectionRate(bytesPerSecond);
}

// The leading `::` picks the global function. Without it the name would mean this method, which
// would call itself without end.
void CWorldAppFacade::SetLocalConnectionRate(int bytesPerSecond) {
    ::SetLocalConnectionRate(bytesPerSecond);
}

// Null when the player is missing, in either kind of game; GetVar then gives 0 and CopyVars an
// empty map.
const CParty* CWorldAppFacade::ChosenParty() {
    if (IsNetworkGame()) {
        CPlayer* player = client_.GetLocalPlayer();
        return player ? &player->GetParty() : nullptr;
    }
    IWorldPlayer* player = server_.FindPlayer(0);
    return player ? player->GetParty() : nullptr;
}

float CWorldAppFacade::GetVar(const std::string& name) {
    const CParty* party = ChosenParty();
    return party ? party->GetVariables().Get(name) : 0.0f;
}

void CWorldAppFacade::CopyVars(const std::string& prefix, std::map<std::string, float>& out) {
    out.clear();
    if (const CParty* party = ChosenParty())
        CopyPrefixed(*party, prefix, out);
}

bool CWorldAppFacade::IsPaused() {
    return server_.IsPaused();
}

// Acts on the server world at once, where RequestPause goes through the client world.
void CWorldAppFacade::SetPaused(bool paused) {
    server_.SetPaused(paused);
}

void CWorldAppFacade::RequestPause(bool paused) {
    client_.RequestPause(paused);
}

bool CWorldAppFacade::IsClientPaused() {
    return client_.IsPaused();
}

float CWorldAppFacade::GetBorderFogDistance() {
    return GetSettings().borderFogDistance;
}

void CWorldAppFacade::SetBorderFogDistance(float distance) {
    // Written into the shared settings, which is where GetBorderFogDistance reads it back.
    GetSettings().borderFogDistance = distance;
}

std::string CWorldAppFacade::GetCdPath() {
    return server_.GetCdRomPath();
}

CTextManager* CWorldAppFacade::GetTextManager() {
    return client_.GetTextManager();
}

void CWorldAppFacade::StrikeLightning(const Vector3& sky, const Vector3& ground) {
    // The weather link may be null, and then no bolt falls.
    if (IWeatherEffects* weather = server_.GetLinks().weather)
        weather->StrikeLightning(sky, ground);
}

// ---------------------------------------------------------------------------
// Server facade.

void CWorldServerFacade::SetConstructorRecord(int value) {
    // Party variables are floats, hence the cast. Without a player 0 the value is dropped.
    if (CServerPlayer* player = FindPlayer(0))
        player->SendPartyVariable("constr.current", static_cast<float>(value));
}

void CWorldServerFacade::SetRain(int kind, float intensity) {
    world_.SetPrecipitation(kind, intensity);
}

float CWorldServerFacade::GetTimeOfDay() {
    return world_.GetTimeOfDay();
}

void CWorldServerFacade::AdvanceGameTime(float hours) {
    // Negative hours are ignored, so game time cannot be turned back through here; 0 is passed on.
    if (hours >= 0.0f)
        world_.AdvanceGameTime(hours);
}

void CWorldServerFacade::EnsureZone(const std::string& mapFile, const std::string& objectFile) {
    world_.EnsureZone(mapFile, objectFile);
}

CMemoryStream& CWorldServerFacade::GetStaticObjectDescription() {
    return world_.GetStaticObjectDescription();
}

void CWorldServerFacade::SetObjectHeight(std::int32_t id, float z) {
    IWorldObject* unit = world_.GetUnit(id);
    CMapObject* object = unit ? unit->GetMapObject() : nullptr;
    // An object already at exactly this height is left alone, so it is not marked as changed for
    // nothing.
    if (!object || object->GetLocalPosition().z == z)
        return;
    Vector3 to = object->GetLocalPosition();
    to.z = z;
    CAIMap* ai = world_.GetLoadedOwnAIMap();
    // The sector grid gets the first try at the move, so that its record of the object can follow.
    // The position is set directly only when there is no map or the grid turns the move down.
    if (!ai || !ai->GetSectorGrid().MoveObject(object, to))
        object->SetLocalPosition(to);
    // Needed on both paths, whichever of the two moved the object.
    object->MarkChanged(2);
}
