/*
 * Moves zone state between the running world, the current-save folder and named save folders, all
 * holding checksum-style tagged chunks handled through ISaveFileOps. Leaving a zone writes its
 * state file and sets the party variables "zs." and "zt." plus the zone name; entering reads those
 * variables to choose between restoring that state and building the zone anew. Saving copies the
 * flagged state files into a staging folder with the game data and, where needed, the running
 * mission. Loading reads such a folder into memory, stages a new current-save folder from it and
 * then restores the mission. The "zs." flags and the files must agree, so both directions clear a
 * flag whose file is not carried over.
 */
#include "world/saved_games.h"

#include <cmath>
#include <map>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "foundation/string_helpers.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "platform/folder_listing.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "players/game_data.h"
#include "players/party.h"
#include "services/log_channels.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

namespace {

constexpr const char* kScenarioFile = "scenario.sav";
constexpr const char* kMissionFile = "mission.sav";
// Shares the saves folder with the named slots, which is why IsSaveName refuses this name in any
// case.
constexpr const char* kCurrentFolder = "current";
// KeepsZoneState keeps this zone's state whatever thalm the party is on.
constexpr const char* kAlwaysKeptZone = "bz7g";
// Files from this version on carry the interface block in scenario.sav; in older ones LoadMission
// takes it from mission.sav.
constexpr std::int32_t kInterfaceVersion = 71;
// The same divide for the camera block. A game of version 75, for example, has its interface block
// in scenario.sav but its camera block still in mission.sav.
constexpr std::int32_t kCameraVersion = 82;
// The slot's description and picture lie beside the game; they are no zone states.
constexpr const char* kSlotDescriptionFiles[] = {"info.sav", "shot.sav"};

bool IsSlotDescriptionFile(const std::string& file) {
    for (const char* name : kSlotDescriptionFiles)
        if (AsciiEqualNoCase(file, name))
            return true;
    return false;
}

// Reading and writing resolve the data path to a host path first, while the folder, delete and
// rename helpers are handed the data path as it is.
class CPlatformSaveFiles : public ISaveFileOps {
public:
    bool ReadFile(const std::string& path, std::string& bytes) override {
        return ReadWholeFile(ResolveHostPath(path), bytes);
    }
    bool ReadFilePrefix(const std::string& path, std::size_t maxBytes, std::string& bytes) override {
        return ReadFileStart(ResolveHostPath(path), maxBytes, bytes);
    }
    bool WriteFile(const std::string& path, const std::string& bytes) override {
        return ReplaceFileContents(ResolveHostPath(path), bytes);
    }
    bool MakeFolder(const std::string& path) override { return MakeDataFolder(path); }
    bool FolderExists(const std::string& path) override { return DataFolderExists(path); }
    bool ListFiles(const std::string& folder, std::vector<std::string>& names) override {
        return ListDataFolderFiles(folder, names);
    }
    bool ListFolders(const std::string& folder, std::vector<std::string>& names) override {
        return ListDataSubfolders(folder, names);
    }
    bool ListLinks(const std::string& folder, std::vector<std::string>& names) override {
        return ListDataFolderLinks(folder, names);
    }
    // The helper answers 0 for success, so the result is turned into the bool the interface
    // promises.
    bool DeleteFile(const std::string& path) override { return DeleteDataFile(path) == 0; }
    bool RemoveFolder(const std::string& path) override { return RemoveDataFolder(path); }
    bool Rename(const std::string& from, const std::string& to) override { return RenameDataPath(from, to); }
};

// Copies the whole buffer from its start, wherever the stream's position stands.
std::string StreamBytes(CMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()),
                       static_cast<std::size_t>(stream.GetSize()));
}

// Wraps the payload in a chunk of the current version. On failure `bytes` keeps its former
// content, so callers must test the result before writing it out.
bool MakeChunkBytes(std::uint32_t tag, CMemoryStream& payload, std::string& bytes) {
    CMemoryStream file;
    if (!WriteSaveChunk(file, tag, kSaveChunkVersion, payload))
        return false;
    bytes = StreamBytes(file);
    return true;
}

// A difference of game hours taken as a tick count: non-finite or negative
// gives 0, the cap holds for everything above it.
int CatchUpTicks(float now, float then) {
    const double hours = static_cast<double>(now) - static_cast<double>(then);
    if (!std::isfinite(hours) || hours <= 0.0)
        return 0;
    const double ticks = std::trunc(hours * 100.0);
    // Compared while still a double, because casting a value beyond the range of int would be
    // undefined.
    if (ticks >= CGameFlow::kMaxCatchUpTicks)
        return CGameFlow::kMaxCatchUpTicks;
    return static_cast<int>(ticks);
}

} // namespace

ISaveFileOps& PlatformSaveFiles() {
    // Built on the first call and kept until the program ends, so the reference may be stored by a
    // CGameFlow.
    static CPlatformSaveFiles files;
    return files;
}

// Only references are kept, so all five objects must outlive the flow.
CGameFlow::CGameFlow(CWorldServer& world, CGameData& data, CWorldMapList& maps, ISaveFileOps& files,
                     IGameFlowShell& shell)
    : world_(world), data_(data), maps_(maps), files_(files), shell_(shell) {}

// The leading dot is refused because RecoverSaveFolders deletes or renames folders starting with
// ".new." or ".old."; a slot named that way would be taken for a leftover.
bool CGameFlow::IsSaveName(const std::string& name) {
    return IsPlainName(name) && name[0] != '.' && !AsciiEqualNoCase(name, kCurrentFolder);
}

std::string CGameFlow::GetSavesFolder() const {
    return world_.GetWorkPath() + "saves\\";
}

std::string CGameFlow::GetCurrentSaveFolder() const {
    return GetSavesFolder() + kCurrentFolder + "\\";
}

// Returns 0 so that an operation can record its reason and fail in one statement. The text stays
// readable through GetLastError until the next operation clears it.
int CGameFlow::Fail(const std::string& text) {
    error_ = text;
    EventLog << text << std::endl;
    return 0;
}

// An unknown zone gives an empty name, which KeepsZoneState then matches only against zones whose
// own thalm name is empty.
std::string CGameFlow::ThalmOf(const std::string& zone) const {
    const CWorldZoneRecord* record = maps_.FindZone(zone);
    return record ? record->thalmName : std::string();
}

bool CGameFlow::KeepsZoneState(const CWorldZoneRecord& zone, const std::string& thalm) const {
    return zone.zoneName == kAlwaysKeptZone || zone.thalmName == thalm;
}

// A folder that does not exist counts as removed. Only the files directly inside are deleted, so a
// subfolder makes the final removal fail.
bool CGameFlow::RemoveFolderWhole(const std::string& folder) {
    std::vector<std::string> names;
    if (!files_.FolderExists(folder))
        return true;
    if (!files_.ListFiles(folder, names))
        return false;
    bool ok = true;
    for (const std::string& name : names)
        ok = files_.DeleteFile(folder + "\\" + name) && ok;
    return files_.RemoveFolder(folder) && ok;
}

// Finishes or undoes a swap that was cut short. It runs before a save or load creates its own
// staging folder and covers the current-save folder as well as the named slots.
void CGameFlow::RecoverSaveFolders() {
    const std::string saves = GetSavesFolder();
    std::vector<std::string> folders;
    if (!files_.ListFolders(saves, folders))
        return;
    for (const std::string& name : folders) {
        if (name.rfind(".new.", 0) == 0) {
            RemoveFolderWhole(saves + name);
        } else if (name.rfind(".old.", 0) == 0 && name.size() > 5) {
            // Five is the length of ".old.": ".old.game1" gives "game1". If "game1" exists, the
            // swap had gone through and the old copy is surplus; if not, the old copy is the only
            // whole one and gets its name back.
            const std::string kept = name.substr(5);
            if (files_.FolderExists(saves + kept))
                RemoveFolderWhole(saves + name);
            else
                files_.Rename(saves + name, saves + kept);
        }
    }
}

// Sets the target aside, then gives the staged folder its name. An interruption between the two
// renames leaves only the `old` folder, which RecoverSaveFolders turns back into the target. On
// failure the staged folder may remain, and removing it is the caller's task.
bool CGameFlow::SwapInFolder(const std::string& staged, const std::string& target, const std::string& old) {
    const bool hadTarget = files_.FolderExists(target);
    if (hadTarget && !files_.Rename(target, old))
        return false;
    if (!files_.Rename(staged, target)) {
        if (hadTarget)
            files_.Rename(old, target);
        return false;
    }
    // A leftover is cleared before the next save or load.
    if (hadTarget)
        RemoveFolderWhole(old);
    return true;
}

// Writes the zone's state first and touches the party's variables only once the file is in place,
// so a failed write never leaves a flag pointing to a state that was not stored.
int CGameFlow::LeaveZone(CParty& party) {
    error_.clear();
    const std::string zone = world_.GetZoneName();
    // The zone name becomes part of a file name below, so it must not contain anything that leads
    // to another folder.
    if (!IsPlainName(zone))
        return Fail("Can`t write to zone state \"" + zone + "\"");
    if (world_.GetZoneType() == kZoneGame)
        shell_.StoreCameraShortcut(7);
    else if (world_.GetZoneType() == kZoneBrief)
        shell_.StoreCameraShortcut(6);
    const std::string folder = GetCurrentSaveFolder();
    const std::string path = folder + zone + ".sav";
    // A zone that cannot be written stays as it is: the party stays in it.
    if (!files_.MakeFolder(folder))
        return Fail("Can`t write to " + path);
    // The state is written with every living unit healed.
    world_.HealUnits();
    CMemoryStream payload;
    world_.SaveZone(payload);
    std::string bytes;
    if (!MakeChunkBytes(kZoneSaveTag, payload, bytes) || !files_.WriteFile(path, bytes))
        return Fail("Can`t write to " + path);
    CNamedVariables& variables = party.GetVariables();
    // EnterZone restores the state file when this flag is not 0, and counts the catch-up from the
    // game time kept under "zt.".
    variables.Set("zs." + zone, 1.0f);
    variables.Set("zt." + zone, variables.Get("gtime"));
    return 1;
}

// Restores the zone from its state file if the party has been there, otherwise builds it from the
// map and object files. A zone without a map name skips both and only has its exits set.
int CGameFlow::EnterZone(CParty& party) {
    error_.clear();
    const std::string zone = party.GetZone();
    const CWorldZoneRecord* record = maps_.FindZone(zone);
    if (!record)
        return Fail("Zone " + zone + " is not in the map list");
    CNamedVariables& variables = party.GetVariables();
    // The variable is taken as an integer: anything from 1 up to 2 counts as 1.
    const float movie = variables.Get("movie");
    // Written as a negated range so that a NaN also ends here and is removed. A value of 1 stays
    // in place until the party enters "bz3g", where the movie plays once.
    if (!(movie >= 1.0f && movie < 2.0f)) {
        variables.Remove("movie");
    } else if (zone == "bz3g") {
        shell_.PlayMovie(world_.GetCdRomPath() + "Movies\\dcity.bik");
        variables.Remove("movie");
    }

    int result = 1;
    if (!record->mapName.empty()) {
        // An empty string means the zone has no substitute map. Only "gz6g" gets one, chosen by
        // its "frozen" variable, and it applies to a restored zone as well as to a new one.
        std::string alternative;
        if (AsciiEqualNoCase(zone, "gz6g"))
            alternative = variables.Get("z.gz6g.frozen") == 0.0f ? "zone6.mpr" : "zone6_2.mpr";
        if (variables.Get("zs." + zone) != 0.0f) {
            if (!IsPlainName(zone))
                return Fail("Zone state \"" + zone + "\" is not a plain name");
            const std::string path = GetCurrentSaveFolder() + zone + ".sav";
            std::string bytes;
            if (!files_.ReadFile(path, bytes))
                return Fail("Can't open " + path);
            CMemoryStream payload;
            if (!ReadSaveChunkBytes(bytes, kZoneSaveTag, payload)) {
                world_.CloseZone();
                return Fail("Save file " + path + " is corrupt");
            }
            result = world_.LoadSave(payload, alternative.empty() ? nullptr : alternative.c_str());
            if (!result)
                return Fail(world_.GetZoneError());
            const std::int32_t exit = party.GetEntryPoint();
            // Without a valid exit there is no place to run the catch-up around, so the zone is
            // left exactly as it was stored.
            if (exit >= 0 && static_cast<std::size_t>(exit) < record->exits.size()) {
                const int ticks = CatchUpTicks(variables.Get("gtime"), variables.Get("zt." + zone));
                const CMapArea& area = record->exits[static_cast<std::size_t>(exit)];
                // The middle of the exit's deploy rectangle: corners (10, 20) and (30, 60) give
                // (20, 40).
                const Vector3 centre{(area.deploy[0] + area.deploy[2]) / 2.0f,
                                     (area.deploy[1] + area.deploy[3]) / 2.0f, 0.0f};
                for (int i = 0; i < ticks; ++i) {
                    // Repeated before each tick, so the area around the arrival point is activated
                    // anew for every step and not just for the first.
                    world_.ActivateNear(centre, 70.0f);
                    world_.WorldTick(true);
                }
            }
        } else {
            const std::string map = alternative.empty() ? record->mapName + ".mpr" : alternative;
            const std::string objects = record->objectFileName + ".mob";
            if (!world_.NewZone(map.c_str(), objects.c_str(), record->zoneName.c_str()))
                return Fail(world_.GetZoneError());
            world_.SetWorldTime(4.0f);
        }
        // Applies to new and restored zones alike: a briefing zone reads its script again from the
        // object file, any other restarts its map scripts if a script runner is attached.
        if (record->kind == CWorldZoneRecord::kKindBrief)
            world_.ReloadZoneScript(record->objectFileName + ".mob");
        else if (IScriptRunner* scripts = world_.GetLinks().scripts)
            scripts->RestartMapScripts();
    }
    world_.SetZoneExits(record->exits);
    return result;
}

// Besides the world state, chunks of older versions begin with a camera block and then an
// interface block. They must be read in that order, since LoadSave continues from where they end.
int CGameFlow::LoadMission(CStream& source) {
    shell_.StopAllSounds();
    CMemoryStream payload;
    if (!ReadSaveChunk(payload, kZoneSaveTag, kSaveChunkVersion, kOldestSaveChunkVersion, source))
        return Fail("Save file mission.sav is corrupt");
    const std::int32_t version = payload.GetVersion();
    if (version < kCameraVersion) {
        CMemoryStream camera;
        if (!payload.ReadBlock(camera) || !shell_.LoadCameraShortcuts(camera))
            return Fail("Save file mission.sav is corrupt");
    }
    if (version < kInterfaceVersion) {
        CMemoryStream screen;
        if (!payload.ReadBlock(screen) || !shell_.LoadInterfaceState(screen, version))
            return Fail("Save file mission.sav is corrupt");
    }
    payload.SetVersion(version);
    return world_.LoadSave(payload, nullptr);
}

// Everything is written to the staging folder, and the slot of that name is not touched until
// SwapInFolder. Failures before that point go through `abandon` or `restorePreset`, depending on
// whether the party preset has already been changed.
int CGameFlow::SaveGame(const std::string& name, const std::vector<ExtraFile>& extras) {
    error_.clear();
    if (world_.GetMode() != 1)
        return Fail("Saving is for single-player games only");
    if (!IsSaveName(name))
        return Fail("\"" + name + "\" is not a save name");
    shell_.SetWaitCursor(true);
    // Its destructor takes the wait cursor off on every return path below, including the failures.
    struct CursorBack {
        IGameFlowShell& shell;
        ~CursorBack() { shell.SetWaitCursor(false); }
    } cursorBack{shell_};

    const std::string saves = GetSavesFolder();
    if (!files_.MakeFolder(saves))
        return Fail("Can`t write to " + saves);
    RecoverSaveFolders();
    const std::string staged = saves + ".new." + name;
    const std::string target = saves + name;
    const std::string old = saves + ".old." + name;
    const auto abandon = [&](const std::string& text) {
        RemoveFolderWhole(staged);
        return Fail(text);
    };
    if (!RemoveFolderWhole(staged) || !files_.MakeFolder(staged))
        return abandon("Can`t write to " + staged);

    // In an edge zone the party of player 0 is stored as the preset first, because the preset is
    // what the code below reads and saves.
    if (world_.GetZoneType() == kZoneEdge)
        if (IWorldPlayer* player = world_.FindPlayer(0))
            if (CParty* party = player->GetParty())
                data_.StorePartyPreset(*party);

    // Loaded a second time as an untouched copy: `party` loses flags in the loop, and a failed
    // save must put the preset back with all of them.
    CParty before;
    before.Init();
    data_.LoadPartyPreset(before);
    CParty party;
    party.Init();
    data_.LoadPartyPreset(party);
    const std::string thalm = ThalmOf(party.GetZone());
    const std::string current = GetCurrentSaveFolder();
    for (std::size_t i = 0; i < maps_.GetZoneCount(); ++i) {
        const CWorldZoneRecord& zone = *maps_.GetZone(i);
        const std::string key = "zs." + zone.zoneName;
        if (party.GetVariables().Get(key) == 0.0f)
            continue;
        // A state that does not travel loses its flag too, otherwise the loaded game would look
        // for a file that is not in the slot. The zone is then built anew on the next visit.
        if (!KeepsZoneState(zone, thalm) || !IsPlainName(zone.zoneName)) {
            party.GetVariables().Set(key, 0.0f);
            continue;
        }
        std::string bytes;
        // A state file that cannot be read does not stop the save; the zone just counts as not
        // visited. Failing to write the copy does stop it.
        if (!files_.ReadFile(current + zone.zoneName + ".sav", bytes)) {
            party.GetVariables().Set(key, 0.0f);
            continue;
        }
        if (!files_.WriteFile(staged + "\\" + zone.zoneName + ".sav", bytes))
            return abandon("Can`t write to " + staged + "\\" + zone.zoneName + ".sav");
    }
    // Must come before data_.Save below, so that the saved game data holds the cleared flags.
    data_.StorePartyPreset(party);
    const auto restorePreset = [&](const std::string& text) {
        data_.StorePartyPreset(before);
        return abandon(text);
    };

    // The order is game data, interface block, camera block. LoadGame reads them one after the
    // other in the same order, so a change here needs a matching one there and a new version.
    CMemoryStream scenario;
    scenario.SetVersion(kSaveChunkVersion);
    data_.Save(scenario, kSaveChunkVersion);
    CMemoryStream screen;
    shell_.SaveInterfaceState(screen);
    scenario.WriteBlock(screen);
    CMemoryStream camera;
    shell_.SaveCameraShortcuts(camera);
    scenario.WriteBlock(camera);
    std::string bytes;
    if (!MakeChunkBytes(kScenarioSaveTag, scenario, bytes) ||
        !files_.WriteFile(staged + "\\" + kScenarioFile, bytes))
        return restorePreset("Can`t write to " + staged + "\\" + kScenarioFile);

    const CWorldZoneRecord* here = maps_.FindZone(party.GetZone());
    // Only game and briefing zones have a running mission to store; LoadGame demands mission.sav
    // for the same two kinds.
    if (here && (here->kind == CWorldZoneRecord::kKindGame || here->kind == CWorldZoneRecord::kKindBrief)) {
        CMemoryStream mission;
        world_.SaveZone(mission);
        if (!MakeChunkBytes(kZoneSaveTag, mission, bytes) ||
            !files_.WriteFile(staged + "\\" + kMissionFile, bytes))
            return restorePreset("Can`t write to " + staged + "\\" + kMissionFile);
    }
    for (const ExtraFile& extra : extras) {
        const std::string path = staged + "\\" + extra.name;
        if (!IsPlainName(extra.name) || !files_.WriteFile(path, extra.bytes))
            return restorePreset("Can`t write to " + path);
    }
    if (!SwapInFolder(staged, target, old))
        return restorePreset("Can`t replace the saved game " + target);
    shell_.ConsoleLog("Saved " + name);
    return 1;
}

// Works in stages: read the slot into memory, take over the game data, swap in the current-save
// folder, restore the mission. Up to the swap a failure can be answered with `putBack`; after it
// the old zone states are gone, so a failed restore ends at the main menu.
int CGameFlow::LoadGame(const std::string& name) {
    error_.clear();
    if (world_.GetMode() == 2 || world_.GetMode() == 3)
        return Fail("Loading is refused in network games");
    if (!IsSaveName(name))
        return Fail("\"" + name + "\" is not a save name");
    shell_.RunConsoleLine("exec autoexec.cfg");
    shell_.SetWaitCursor(true);
    struct CursorBack {
        IGameFlowShell& shell;
        ~CursorBack() { shell.SetWaitCursor(false); }
    } cursorBack{shell_};
    shell_.RaiseZoneChange();
    RecoverSaveFolders();

    // Every chunk is read and checked before anything changes.
    const std::string folder = GetSavesFolder() + name + "\\";
    std::string bytes;
    CMemoryStream scenario;
    if (!files_.ReadFile(folder + kScenarioFile, bytes))
        return Fail("Can't open " + folder + kScenarioFile);
    if (!ReadSaveChunkBytes(bytes, kScenarioSaveTag, scenario))
        return Fail("Save file " + folder + kScenarioFile + " is corrupt");
    std::vector<std::string> names;
    if (!files_.ListFiles(folder, names))
        return Fail("Can't open " + folder);
    std::string missionBytes;
    bool hasMission = false;
    // Holds the checked contents by zone name, so the staging below writes just what was checked
    // and does not read the slot again.
    std::map<std::string, std::string> zoneFiles;
    for (const std::string& file : names) {
        if (AsciiEqualNoCase(file, kScenarioFile) || IsSlotDescriptionFile(file))
            continue;
        // Five characters is the shortest usable name, one letter plus ".sav". The size test also
        // keeps the subtraction in substr from wrapping below zero.
        if (file.size() < 5 || !AsciiEqualNoCase(file.substr(file.size() - 4), ".sav"))
            continue;
        std::string content;
        CMemoryStream payload;
        if (!files_.ReadFile(folder + file, content) || !ReadSaveChunkBytes(content, kZoneSaveTag, payload))
            return Fail("Save file " + folder + file + " is corrupt");
        if (AsciiEqualNoCase(file, kMissionFile)) {
            hasMission = true;
            missionBytes = std::move(content);
        } else {
            zoneFiles[file.substr(0, file.size() - 4)] = std::move(content);
        }
    }

    // The game data, kept to be put back should the folder swap fail.
    CMemoryStream kept;
    data_.Save(kept, kSaveChunkVersion);
    const std::int32_t version = scenario.GetVersion();
    if (!data_.Load(scenario, version))
        return Fail("Save file " + folder + kScenarioFile + " is corrupt (game data)");
    // Rewinds the copy and loads it over the new game data. Interface state loaded meanwhile needs
    // no undoing, as it takes effect only with CommitInterfaceState.
    const auto putBack = [&](const std::string& text) {
        kept.Seek(0);
        data_.Load(kept, kSaveChunkVersion);
        return Fail(text);
    };
    if (version >= kInterfaceVersion) {
        CMemoryStream screen;
        if (!scenario.ReadBlock(screen))
            return putBack("Save file " + folder + kScenarioFile + " is corrupt");
        screen.SetVersion(version);
        screen.Seek(0);
        if (!shell_.LoadInterfaceState(screen, version))
            return putBack("Save file " + folder + kScenarioFile + " is corrupt");
    }
    if (version >= kCameraVersion) {
        CMemoryStream camera;
        if (!scenario.ReadBlock(camera))
            return putBack("Save file " + folder + kScenarioFile + " is corrupt");
        camera.Seek(0);
        shell_.LoadCameraShortcuts(camera);
    }

    CParty party;
    party.Init();
    data_.LoadPartyPreset(party);
    const std::string thalm = ThalmOf(party.GetZone());
    const CWorldZoneRecord* here = maps_.FindZone(party.GetZone());
    // A zone missing from the map list also needs the mission file, since without a record there
    // is no telling that the party stands in an edge zone.
    const bool needsMission =
        !here || here->kind == CWorldZoneRecord::kKindGame || here->kind == CWorldZoneRecord::kKindBrief;
    // Checked before staging begins, while the current-save folder is still the one of the running
    // game.
    if (needsMission && !hasMission)
        return putBack("Can't open " + folder + kMissionFile);

    // The current-save folder is staged and swapped in.
    const std::string saves = GetSavesFolder();
    const std::string staged = saves + ".new." + kCurrentFolder;
    const std::string target = saves + kCurrentFolder;
    const std::string old = saves + ".old." + kCurrentFolder;
    if (!RemoveFolderWhole(staged) || !files_.MakeFolder(staged))
        return putBack("Can`t write to " + staged);
    for (std::size_t i = 0; i < maps_.GetZoneCount(); ++i) {
        const CWorldZoneRecord& zone = *maps_.GetZone(i);
        const std::string key = "zs." + zone.zoneName;
        if (party.GetVariables().Get(key) == 0.0f)
            continue;
        // Names are compared without case because the slot's file names may be spelled differently
        // from the map list. The copy is written under the list's spelling, the one EnterZone and
        // SaveGame build their paths from.
        auto file = zoneFiles.end();
        for (auto it = zoneFiles.begin(); it != zoneFiles.end(); ++it)
            if (AsciiEqualNoCase(it->first, zone.zoneName))
                file = it;
        // The same rule as in SaveGame, with one more case: a flagged zone whose file is absent
        // from the slot loses its flag.
        if (!KeepsZoneState(zone, thalm) || file == zoneFiles.end() || !IsPlainName(zone.zoneName)) {
            party.GetVariables().Set(key, 0.0f);
            continue;
        }
        if (!files_.WriteFile(staged + "\\" + zone.zoneName + ".sav", file->second)) {
            RemoveFolderWhole(staged);
            return putBack("Can`t write to " + staged);
        }
    }
    if (!SwapInFolder(staged, target, old)) {
        RemoveFolderWhole(staged);
        return putBack("Can`t replace " + target);
    }
    // Stored only after the swap, so the preset's flags change together with the files they
    // describe.
    data_.StorePartyPreset(party);

    // An edge zone has no mission to restore, so the shell is asked to go there instead.
    if (here && here->kind == CWorldZoneRecord::kKindEdge) {
        shell_.GoToZone(party.GetZone(), 0);
    } else {
        CMemoryStream mission;
        mission.Write(missionBytes.data(), static_cast<int>(missionBytes.size()));
        mission.Seek(0);
        if (!LoadMission(mission)) {
            // LoadMission sets error_ for a bad chunk, but passes on a plain 0 when the world
            // refuses the state; the reason then lies with the world. The text is copied because
            // Fail overwrites error_.
            const std::string text = error_.empty() ? world_.GetZoneError() : error_;
            world_.CloseZone();
            shell_.GoToMainMenu(text);
            return Fail(text);
        }
        if (here)
            world_.SetZoneExits(here->exits);
    }
    // Reached only when everything has succeeded; until here the loaded interface state was merely
    // kept by the shell.
    shell_.CommitInterfaceState();
    shell_.ConsoleLog("Loaded " + name);
    return 1;
}
