// Loading a zone into the server world: its AI map and path graph, its
// map-object file with the objects and map scripts, the separation of the
// static objects, further object files, and emptying the world again.
//
// Zone files come from map lists, downloaded map packs and saves, so a load
// that fails is reported and undone instead of ending the program; only the
// start map named on the command line is fatal.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/unit_logic.h"
#include "foundation/chunk_file.h"
#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "foundation/string_helpers.h"
#include "mapobjects/map_object.h"
#include "mapobjects/mob_file.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "players/object_records.h"
#include "render/video_playback.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

namespace {

// Tag of the top-level object-file record that carries a path graph; LoadAIGraph prefers it to the
// .grp file beside the map.
constexpr std::uint32_t kGraphRecordTag = 0x31415926;
// Container record whose body is itself a sequence of records; ReloadZoneScript searches it a
// second time for the script.
constexpr std::uint32_t kBriefScriptContainer = 0xA000;



bool ReadZoneFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    return ReadWholeFile(ResolveHostPath(path), bytes);
}

// The body of the first top-level record with the tag, in a sequence of
// [u32 tag][u32 size including the header][body] records.
bool FindTopLevelRecord(const std::string& bytes, std::uint32_t tag, std::size_t& offset, std::size_t& size) {
    std::size_t at = 0;
    // The subtraction cannot wrap: at grows only by lengths already checked against the bytes
    // left.
    while (bytes.size() - at >= 8) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        const std::uint32_t id = GetU32LE(p);
        const std::uint32_t length = GetU32LE(p + 4);
        // A length below 8 could not cover its own header, and 0 would keep the loop in place. In
        // 30 bytes, a first record of 20 leaves 10; a second one claiming 12 ends the search as
        // not found.
        if (length < 8 || length > bytes.size() - at)
            return false;
        if (id == tag) {
            offset = at + 8;
            // A record of length 8 counts as found with an empty body, which is not the same as a
            // missing record: LoadAIGraph then succeeds with an empty graph.
            size = length - 8;
            return true;
        }
        at += length;
    }
    return false;
}

// What the object-file loader needs of the world it fills.
class CZoneMobWorld : public IMobWorld {
public:
    explicit CZoneMobWorld(CWorldServer& world) : world_(world) {}
    void SetWorldTime(float hours) override { world_.SetWorldTime(hours); }
    void SetWind(const Vector3& direction, float force) override { world_.SetWind(direction, force); }
    CSideRelations& GetSideRelations() override { return world_.GetSideRelations(); }
    int AddMapRecordObject(CMobRecord& record) override { return world_.AddMapRecordObject(record); }
    // A placed unit's brain takes the behaviour records the file gave it, at
    // most five; none gives the brain its default record.
    void SetUnitBehaviours(CMobUnitRecord& record) override {
        CUnitLogic* brain = FindUnitBrain(record.created);
        if (!brain)
            return;
        // The count comes from the record, so it is held within the array: -1 reads nothing, and a
        // count above kBehaviours reads kBehaviours entries.
        const int count = std::clamp(record.behavioursRead, 0, CMobUnitRecord::kBehaviours);
        std::vector<CUnitAIParams> records;
        for (int i = 0; i < count; ++i)
            records.push_back(AIParamsFromMob(record.behaviours[std::size_t(i)]));
        brain->SetBehaviourRecords(records.data(), records.size());
    }
    void ShowLoadingStage(int stage) override { ShowLoadingMovie(stage); }
    void LoadWorldScript(const std::string& text) override { world_.GetMapScripts().LoadText(text, 1); }
    float GetDefaultWindForce() override { return GetSettings().defaultWindForce; }
    int GetAutomaticQuantization() override { return GetSettings().automaticQuantization; }

private:
    CWorldServer& world_;
};

} // namespace

// Turns a zone file name into a path under the maps directory. On refusal the path is left empty
// and the result is false, so callers must test the result before opening anything.
bool CWorldServer::GetMapFilePath(const std::string& name, std::string& path) const {
    path.clear();
    // A name starting with a slash is taken as it stands only while the start map loads; NewZone
    // sets the flag and clears it again on its way out.
    if (startMapLoad_ && !name.empty() && name[0] == '/') {
        path = name;
        return true;
    }
    if (!IsPlainName(name))
        return false;
    path = GetMapsPath() + name;
    return true;
}

// A null zone name, or one the map list does not know, leaves the name empty and ends at the
// default movie.
void CWorldServer::ChooseLoadingMovie(const char* zoneName) {
    std::string thalm;
    if (zoneName)
        if (const CWorldZoneRecord* zone = GetMapList().FindZone(zoneName))
            thalm = zone->thalmName;
    if (thalm == "tolvar")
        loadingMovie_ = "progres2.bik";
    else if (thalm == "ennsk")
        loadingMovie_ = "progres3.bik";
    else if (thalm == "dravholm")
        loadingMovie_ = "progres4.bik";
    else
        loadingMovie_ = "progres.bik";
    // These two zones override the choice made above, so the test has to come after it.
    if (zoneName && (AsciiEqualNoCase(zoneName, "gz1g") || AsciiEqualNoCase(zoneName, "bz7g")))
        loadingMovie_ = "progres1.bik";
    // The text is kept in a member, so the pointer passed here stays valid after this method
    // returns, until the next choice.
    SetLoadingMovieName(loadingMovie_.c_str());
}

// Fills the stream from the object file's graph record if there is one, otherwise from the map's
// .grp file, and leaves it rewound. True with an empty stream is a valid result: NewZone then
// computes the graph from the map. False means that neither source could be read.
bool CWorldServer::LoadAIGraph(const std::string& mapFile, const std::string& objectFile,
                               CMemoryStream& graph) {
    std::string path;
    std::string bytes;
    if (!objectFile.empty() && GetMapFilePath(objectFile, path) && ReadZoneFile(path, bytes)) {
        std::size_t offset = 0, size = 0;
        if (FindTopLevelRecord(bytes, kGraphRecordTag, offset, size)) {
            graph.Clear();
            if (size > 0)
                graph.Write(bytes.data() + offset, static_cast<int>(size));
            graph.Seek(0);
            return true;
        }
    }
    if (mapFile.empty() || !GetMapFilePath(mapFile, path))
        return false;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("\\/");
    // Only a dot after the last slash starts an extension. In "maps.v2/zone" the dot is at 4 and
    // the slash at 7, so nothing is cut and the result is "maps.v2/zone.grp"; "maps/zone.map"
    // becomes "maps/zone.grp".
    if (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    path += ".grp";
    if (!ReadZoneFile(path, bytes))
        return false;
    // The stream takes its byte count as an int, so a larger file is refused before the cast
    // below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    graph.Clear();
    if (!bytes.empty())
        graph.Write(bytes.data(), static_cast<int>(bytes.size()));
    graph.Seek(0);
    return true;
}

// Common exit for a load that fails after the current zone has been touched. It returns 0 so that
// callers can return its result directly.
int CWorldServer::FailZoneLoad(const std::string& text) {
    if (startMapLoad_) {
        // Cleared before reporting, because ReportError may not come back; if it does, the world
        // is still emptied below.
        startMapLoad_ = false;
        ReportError("%s", text.c_str());
    }
    zoneError_ = text;
    EventLog << text << std::endl;
    CloseZone();
    // Nothing half-loaded: the next load starts from an empty world.
    ReleaseContents();
    mapReady_ = 0;
    return 0;
}

// Loads a zone and returns 1, or 0 on failure. Names and files are checked first, while the
// objects and AI map of the current zone are still untouched; from the graph load on, every
// failure goes through FailZoneLoad, which empties the world.
int CWorldServer::NewZone(const char* mapFile, const char* objectFile, const char* zoneName, bool startMap) {
    zoneError_.clear();
    caveFlag_ = 0;
    startMapLoad_ = startMap;
    ChooseLoadingMovie(zoneName);
    ShowLoadingMovie(0);

    const std::string map = mapFile ? mapFile : "";
    const std::string objects = objectFile ? objectFile : "";
    for (const std::string* name : {&map, &objects}) {
        if (name->empty())
            continue;
        std::string path;
        if (!GetMapFilePath(*name, path)) {
            zoneError_ = "Zone file name \"" + *name + "\" is not a plain name";
            EventLog << zoneError_ << std::endl;
            startMapLoad_ = false;
            return 0;
        }
        if (!DataFileExists(path)) {
            startMapLoad_ = false;
            return 0;
        }
    }

    CMemoryStream graph;
    if (!LoadAIGraph(map, objects, graph))
        return FailZoneLoad("CWorldServer::LoadMap.\n Can't load AIGraph.\n");

    addedObjectFiles_.clear();
    CAIMap& ai = aiMap_.GetMap();
    ai.BeginUpdate();
    mapReady_ = 0;
    // The map stays marked as not ready until its path graph is in place, read or computed. On a
    // failure CloseZone leaves it that way.
    ai.SetReady(false);
    alarms_.fill(WorldAlarm{});

    if (!LoadZoneData(map, objects, graph, false))
        return FailZoneLoad("CWorldServer::NewZone()\n Can't load map.\n");

    ShowLoadingMovie(6);
    mapReady_ = 1;
    ai.EndUpdate();
    // An empty graph stream would leave every link unset and every long route
    // failing: the graph is computed from the map instead.
    if (graph.GetSize() == 0 && ai.IsLoaded())
        ai.GetPathFinder().RebuildAll(&ai);
    ShowLoadingMovie(7);
    ai.SetReady(true);
    // Without a name the previous zone name stays, as happens when EnsureZone calls this.
    if (zoneName)
        zoneName_ = zoneName;
    mapScriptsFlag_ = 0;
    startMapLoad_ = false;
    return 1;
}

// Shared by NewZone and, with restore set, by LoadSave. An AI map or static objects already loaded
// under the same names are reused. A restore wants only the static part of the object file, since
// dynamic objects, scripts and side relations come from the saved state.
int CWorldServer::LoadZoneData(const std::string& mapFile, const std::string& objectFile,
                               CMemoryStream& graph, bool restore) {
    CAIMap& ai = aiMap_.GetMap();
    if (!AsciiEqualNoCase(mapFile, mapName_) || !ai.IsLoaded()) {
        std::string path;
        if (!GetMapFilePath(mapFile, path))
            return 0;
        ai.Reset();
        ai.BeginUpdate();
        if (aiMap_.Load(path, GetResourcePath()) != 1) {
            if (!ai.GetLastError().empty())
                EventLog << ai.GetLastError() << std::endl;
            return 0;
        }
        mapName_ = mapFile;
        // Forgetting the object file forces the whole clear below, so static objects made for the
        // former map are never reused on the new one.
        objectFileName_.clear();
    }

    graph.Seek(0);
    // An empty graph is passed over here; NewZone computes one after this method returns.
    if (graph.GetSize() > 0 && !ai.GetPathFinder().Load(graph))
        return 0;

    // Same object file: the static objects and their description stay, and only the dynamic
    // contents are cleared.
    if (!objectFile.empty() && AsciiEqualNoCase(objectFile, objectFileName_)) {
        mapScripts_.Reset();
        consoleScripts_.Reset();
        Sides().Reset();
        RemoveAllObjects();
        ClearTransients();
        objectFileNew_ = 0;
        scriptsFromObjectFile_ = restore ? 0 : 1;
    } else {
        // A whole clear keeps the AI map just loaded and the map's name.
        const std::string keepMap = mapName_;
        ReleaseObjectTables();
        ClearTransients();
        // Each stored item holds a reference that must be given back before the list is cleared.
        for (StoredBelongings& record : belongings_)
            for (IWorldItem* item : record.items)
                item->Release();
        belongings_.clear();
        waterRamps_.RemoveAll();
        mapAreas_.clear();
        mapScripts_.Reset();
        consoleScripts_.Reset();
        Sides().Reset();
        objectFileName_.clear();
        mapName_ = keepMap;
        objectFileNew_ = 1;
        scriptsFromObjectFile_ = restore ? 0 : 1;
    }

    SetPlayerFlags(0xFFFFFFFFu);
    zoneValid_ = 1;
    precipitationKind_ = 0;
    precipitationIntensity_ = 0.0f;

    // A new file is always read. The same file is read again for NewZone, to bring back its
    // objects and scripts, but not for a restore, where both flags are 0 and the static objects
    // are already in place.
    if ((objectFileNew_ || scriptsFromObjectFile_) && !objectFile.empty()) {
        objectFileName_ = objectFile;
        if (!LoadMapObjects(objectFile, scriptsFromObjectFile_ == 0)) {
            objectFileNew_ = scriptsFromObjectFile_ = 1;
            return 0;
        }
        // On a restore, whatever the file put into the scripts and side relations is dropped, as
        // LoadSave reads both from the state later.
        if (!scriptsFromObjectFile_) {
            mapScripts_.Reset();
            Sides().Reset();
        }
        if (objectFileNew_)
            SeparateStaticObjects();
    }
    // This must follow the separation: RemoveAllObjects walks only the dynamic table, so the
    // static objects survive. In the opposite order a restored zone would lose them.
    if (restore) {
        RemoveAllObjects();
        ClearTransients();
    }
    // Both flags go back to 1 on success and on a failed object load, so a choice made for one
    // load does not leak into later ones.
    objectFileNew_ = scriptsFromObjectFile_ = 1;
    return 1;
}

// Reads one object file into the world. A failure sets and logs zoneError_ but undoes nothing
// here: NewZone and LoadSave empty the world, while LoadMap lets the zone go on.
int CWorldServer::LoadMapObjects(const std::string& objectFile, bool skipScripts) {
    std::string path;
    if (!GetMapFilePath(objectFile, path)) {
        zoneError_ = "CWorldServer::LoadMapObjects()\nUnable to read file \"" + objectFile + "\"\n";
        EventLog << zoneError_ << std::endl;
        return 0;
    }
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead)) {
        zoneError_ = "CWorldServer::LoadMapObjects()\nUnable to read file \"" + objectFile + "\"\n";
        EventLog << zoneError_ << std::endl;
        return 0;
    }
    CZoneMobWorld loader(*this);
    if (!LoadMobFile(file, loader, skipScripts)) {
        zoneError_ = "CWorldServer::LoadMapObjects\nUnable to read file \"" + objectFile + "\"\n";
        EventLog << zoneError_ << std::endl;
        return 0;
    }
    file.Close();
    return 1;
}

// Adds a further object file to the zone already loaded. A name already in the list returns 1
// without reading, so its objects are not made twice; unlike in LoadZoneData, the comparison is
// case-sensitive.
int CWorldServer::LoadMap(const std::string& objectFile) {
    for (const std::string& added : addedObjectFiles_)
        if (added == objectFile)
            return 1;
    // The object-file loader reports its stages through ShowLoadingStage, which would show the
    // loading movie over a running zone.
    SetLoadingMovieSuppressed(true);
    const int read = LoadMapObjects(objectFile, false);
    SetLoadingMovieSuppressed(false);
    if (!read) {
        // The zone goes on without the file; the text is kept for the caller.
        zoneValid_ = 0;
        zoneError_ = "CWorldServer::LoadMap.\n Can't load .mob file \"" + objectFile + "\".\n";
        EventLog << zoneError_ << std::endl;
        return 0;
    }
    // Recorded only after a successful read, so a failed file can be tried again. SaveZone writes
    // this list into the state.
    addedObjectFiles_.push_back(objectFile);
    return 1;
}

// Moves objects that never change from the dynamic tables to the static one and writes the create
// messages describing them; objects_ keeps them all. The description is rebuilt from the objects
// moved in this pass alone, so a second run on the same zone would leave it empty.
void CWorldServer::SeparateStaticObjects() {
    staticDescription_.Resize(0);
    staticDescription_.SetGood(true);
    std::vector<IWorldObject*> moved;
    for (const auto& entry : objects_.GetMap()) {
        IWorldObject* object = entry.second;
        if (dynamic_.Find(entry.first) && !object->IsDynamicObject())
            moved.push_back(object);
    }
    for (IWorldObject* object : moved) {
        static_.Set(object->GetId(), object);
        dynamic_.Remove(object->GetId());
        dynamicNonUnit_.Remove(object->GetId());
    }
    // Only map objects have a record a client can make its copy from.
    for (IWorldObject* object : moved)
        if (CMapObject* mapObject = object->GetMapObject()) {
            staticDescription_.WriteUInt8(objrec::kObjectCreate);
            mapObject->WriteCreateMessage(staticDescription_);
        }
}

void CWorldServer::ClearTransients() {
    for (ISpellObject* spell : activeSpells_)
        spell->Release();
    activeSpells_.clear();
    // This is a copy. The table is emptied before any effect is detached, so a call back into the
    // world during Detach or Release cannot disturb the loop.
    const auto effects = transient_.GetMap();
    transient_.Clear();
    for (const auto& entry : effects) {
        entry.second->Detach();
        entry.second->Release();
    }
}

// Clears the dynamic objects, active spells, ticking items and water ramps. Static objects stay,
// which lets LoadZoneData reuse them.
void CWorldServer::RemoveAllObjects() {
    for (std::int32_t id : dynamic_.Ids())
        RemoveObject(id);
    for (ISpellObject* spell : activeSpells_)
        spell->Release();
    activeSpells_.clear();
    for (IWorldItem* item : tickingItems_)
        item->Release();
    tickingItems_.clear();
    waterRamps_.RemoveAll();
}

// Ends the zone for its players and drops its dynamic contents. The AI map, the static objects and
// both file names remain, so a later load of the same files can skip that work; FailZoneLoad adds
// ReleaseContents to drop them too.
void CWorldServer::CloseZone() {
    if (links_.players)
        for (IWorldPlayer* player = nullptr;;) {
            // The list is fetched again on each turn because releasing a player changes it. The
            // loop ends only when the list is empty, so ReleasePlayer has to take the player out.
            const std::vector<IWorldPlayer*> players = links_.players->GetPlayers();
            if (players.empty())
                break;
            player = players.front();
            player->CloseLink();
            links_.players->ReleasePlayer(player);
        }
    zoneValid_ = 0;
    for (StoredBelongings& record : belongings_)
        for (IWorldItem* item : record.items)
            item->Release();
    belongings_.clear();
    addedObjectFiles_.clear();
    aiMap_.GetMap().SetReady(false);
    mapScripts_.Reset();
    consoleScripts_.Reset();
    Sides().Reset();
    RemoveAllObjects();
    ClearTransients();
    DropNetLinkFactory();
    worldMode_ = 0;
    zoneType_ = kZoneNone;
}

// Prepares a zone without opening it: the load followed by the close leaves the AI map and static
// objects ready for the next NewZone or LoadSave with these names. CloseZone runs even if the load
// failed.
void CWorldServer::EnsureZone(const std::string& mapFile, const std::string& objectFile) {
    if (mapFile == mapName_ && objectFile == objectFileName_)
        return;
    NewZone(mapFile.c_str(), objectFile.c_str(), nullptr);
    CloseZone();
}

// Replaces the map scripts with those in the object file and leaves the objects alone. If the file
// or its script record cannot be read, the zone ends up with no map scripts.
void CWorldServer::ReloadZoneScript(const std::string& objectFile) {
    std::string text;
    std::string path;
    std::string bytes;
    if (GetMapFilePath(objectFile, path) && ReadZoneFile(path, bytes)) {
        std::size_t offset = 0, size = 0;
        if (FindTopLevelRecord(bytes, kBriefScriptContainer, offset, size)) {
            // The container's body is cut out so that the same search can run on it, with offsets
            // counted from the body's start.
            const std::string body = bytes.substr(offset, size);
            std::size_t at = 0, length = 0;
            // The scrambled form wins if both are present. Plain text is cut at its first zero
            // byte, so a body of "abc" and two zeros gives "abc".
            if (FindTopLevelRecord(body, mobchunk::kScrambledScript, at, length))
                text = UnscrambleText(reinterpret_cast<const std::uint8_t*>(body.data() + at),
                                      static_cast<std::int64_t>(length));
            else if (FindTopLevelRecord(body, mobchunk::kScript, at, length))
                text = std::string(body.data() + at, length).c_str();
        }
    }
    mapScripts_.Reset();
    if (!text.empty())
        mapScripts_.LoadText(text, 1);
}

namespace {

// Passes only the object file's light, sound and particle sources to the
// world; the clock, sides and scripts of the file stay as the state gave them.
class CSourceOnlyMobWorld : public IMobWorld {
public:
    explicit CSourceOnlyMobWorld(CWorldServer& world) : world_(world) {}
    void SetWorldTime(float /*hours*/) override {}
    void SetWind(const Vector3& /*direction*/, float /*force*/) override {}
    // The file's side relations land in this throwaway object, so those of the world are not
    // changed.
    CSideRelations& GetSideRelations() override { return scratch_; }
    int AddMapRecordObject(CMobRecord& record) override {
        const int type = record.GetTypeCode();
        // For other record types -1 is returned and nothing is made, because LoadSave has already
        // restored those objects from the state.
        if (type != mobrecordtype::kLight && type != mobrecordtype::kSound &&
            type != mobrecordtype::kParticleSource)
            return -1;
        return world_.AddMapRecordObject(record);
    }
    void SetUnitBehaviours(CMobUnitRecord& /*record*/) override {}
    void ShowLoadingStage(int /*stage*/) override {}
    void LoadWorldScript(const std::string& /*text*/) override {}
    float GetDefaultWindForce() override { return 0.4f; }
    int GetAutomaticQuantization() override { return 0; }

private:
    CWorldServer& world_;
    CSideRelations scratch_;
};

} // namespace

// Called by LoadSave when the world has no effect manager and so cannot restore saved effects. A
// file that cannot be opened is passed over silently: the zone is then restored without these
// sources.
void CWorldServer::RecreateSourceEffects(const std::string& objectFile) {
    std::string path;
    if (objectFile.empty() || !GetMapFilePath(objectFile, path))
        return;
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead))
        return;
    // The flag is held at 1 during the read and then put back, so the caller's setting survives.
    const std::uint8_t keep = scriptsFromObjectFile_;
    scriptsFromObjectFile_ = 1;
    CSourceOnlyMobWorld sources(*this);
    LoadMobFile(file, sources, false);
    scriptsFromObjectFile_ = keep;
    file.Close();
}
