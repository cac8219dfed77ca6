// Zone changes and saved games of the game flow: a zone left keeps its state
// in the current-save folder, a zone entered takes it back and catches up on
// the time the party was away; a saved game is a folder of save chunks.
//
// Nothing is lost on the way: zone state files are replaced atomically, a
// saved game is written into a staging folder that is swapped in by renames,
// and a loaded game is checked whole before the current-save folder is
// staged and swapped the same way. Every file operation goes through
// ISaveFileOps, so that tests can make any single one fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameData;
class CMemoryStream;
class CParty;
class CStream;
class CWorldMapList;
class CWorldServer;
struct CWorldZoneRecord;

// File operations on data paths (backslashes allowed).
class ISaveFileOps {
public:
    virtual ~ISaveFileOps() = default;
    virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;
    // Replaces the file's contents whole or leaves it as it was.
    virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
    virtual bool MakeFolder(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& path) = 0;
    virtual bool ListFiles(const std::string& folder, std::vector<std::string>& names) = 0;
    virtual bool ListFolders(const std::string& folder, std::vector<std::string>& names) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // Removes an empty folder.
    virtual bool RemoveFolder(const std::string& path) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
};

// The platform's files.
ISaveFileOps& PlatformSaveFiles();

// What the game flow asks of the interface, the camera, the sound and the
// console; a quiet default until those exist.
class IGameFlowShell {
public:
    virtual ~IGameFlowShell() = default;
    virtual void StoreCameraShortcut(int /*slot*/) {}
    virtual void SaveCameraShortcuts(CStream& /*stream*/) {}
    virtual bool LoadCameraShortcuts(CStream& /*stream*/) { return true; }
    // The interface state and the saved screen state.
    virtual void SaveInterfaceState(CStream& /*stream*/) {}
    virtual bool LoadInterfaceState(CStream& /*stream*/, std::int32_t /*version*/) { return true; }
    virtual void SetWaitCursor(bool /*on*/) {}
    virtual void RaiseZoneChange() {}
    // A restore failed midway: the zone is closed, the main menu shows the text.
    virtual void GoToMainMenu(const std::string& /*message*/) {}
    // A loaded game whose party stands in an edge zone goes there.
    virtual void GoToZone(const std::string& /*zone*/, int /*zoneType*/) {}
    virtual void PlayMovie(const std::string& /*path*/) {}
    virtual void StopAllSounds() {}
    virtual void RunConsoleLine(const std::string& /*line*/) {}
    virtual void ConsoleLog(const std::string& /*text*/) {}
};

class CGameFlow {
public:
    // At most this many catch-up ticks for a zone entered again.
    static constexpr int kMaxCatchUpTicks = 1000;

    CGameFlow(CWorldServer& world, CGameData& data, const CWorldMapList& maps, ISaveFileOps& files,
              IGameFlowShell& shell);

    // 1 entered, 0 failed (unknown zone, unreadable or refused state).
    int EnterZone(CParty& party);
    // 1 written; 0 (the party stays in its zone) when the state file could
    // not be written.
    int LeaveZone(CParty& party);
    // 1 saved; 0 with the previous save of the name whole and the game running.
    int SaveGame(const std::string& name);
    // 1 loaded; 0 refused before anything changed, or (the message at the
    // main menu) a restore that failed midway.
    int LoadGame(const std::string& name);
    // The source's position starts a "mission.sav" chunk: LoadSave's result, or 0.
    int LoadMission(CStream& source);

    // A save name is a plain name, not "current" in any case and not
    // beginning with '.'.
    static bool IsSaveName(const std::string& name);
    std::string GetSavesFolder() const;
    std::string GetCurrentSaveFolder() const;
    // Why the last operation answered 0.
    const std::string& GetLastError() const { return error_; }

private:
    int Fail(const std::string& text);
    // Leftover staging folders go; a folder set aside without its
    // replacement comes back.
    void RecoverSaveFolders();
    bool RemoveFolderWhole(const std::string& folder);
    // Replaces `target` by the finished `staged` folder through renames.
    bool SwapInFolder(const std::string& staged, const std::string& target, const std::string& old);
    // Whether a zone's state file travels with a saved game of a party on thalm T.
    bool KeepsZoneState(const CWorldZoneRecord& zone, const std::string& thalm) const;
    std::string ThalmOf(const std::string& zone) const;

    CWorldServer& world_;
    CGameData& data_;
    const CWorldMapList& maps_;
    ISaveFileOps& files_;
    IGameFlowShell& shell_;
    std::string error_;
};
