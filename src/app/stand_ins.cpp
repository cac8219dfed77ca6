// Quiet stand-ins for subsystems that are not installed: they do nothing and
// answer as an empty game would (no map, no network, no screens).
#include "app/shell_services.h"

namespace {

// RunGame calls the worlds without asking whether they are real: IsPresent only decides whether
// they are noted as missing. So each call here must be harmless and each answer must be one the
// caller can go on with.
class CAbsentWorlds : public IShellWorlds {
public:
    bool IsPresent() override { return false; }
    void SetApplicationPath() override {}
    void LoadRulesConfig(const std::string&) override {}
    void ClientInit() override {}
    void ServerCreate() override {}
    void SetCamera(bool) override {}
    void AttachDisplay(CDXDirectDraw*) override {}
    void LoadWorldMapList() override {}
    void ServerDestroy() override {}
    void ClientDone() override {}
    // False makes LoadStartMap report that the map can't be loaded.
    bool NewZone(const std::string&, const std::string&) override { return false; }
    void StartCommandLineZone() override {}
    int LoadMapScript(const std::string&, std::string* error, int* line) override {
        *error = "no worlds";
        *line = 0;
        return 0;
    }
    void NetworkTick() override {}
    int ServerSegment() override { return 1; }
    int ClientSegment() override { return 1; }
    bool HasServerTick() override { return false; }
    bool IsNetworked() override { return false; }
    int GetBufferedServerTicks() override { return 0; }
    bool IsServerLinkLost() override { return false; }
    int GetClientTickCounter() override { return 0; }
    bool IsClientPaused() override { return false; }
    void SetInterpolationFactor(float) override {}
    void GameFlowUpdate() override {}
    bool IsNetworkGame() override { return false; }
    void ResetClientSession() override {}
    void QuitNetworkGame() override {}
    void StartNewGame() override {}
};

// Start-up still sets the clip distances and the default position on this camera; the values are
// dropped.
class CAbsentCamera : public IShellCamera {
public:
    bool IsPresent() override { return false; }
    void InitFromSettings(const CSettings&, float, float, float) override {}
    void SetPosition(float, float, float) override {}
    void Advance(float) override {}
    bool IsRecordingPath() override { return false; }
    bool IsPlayingPath() override { return false; }
    void RecordPathStep(float) override {}
    void PlayPathStep(float) override {}
};

class CAbsentDevice : public IShellRenderDevice {
public:
    bool IsPresent() override { return false; }
    // Fails with a text that RunGame puts in its error box before it ends the start-up. The error
    // pointer must not be null.
    bool Create(const CSettings&, std::string* error) override {
        *error = "no render device";
        return false;
    }
    void Destroy() override {}
    // Callers that pass this pointer on, such as the movie host, hand over a null.
    CDXDirectDraw* GetDirectDraw() override { return nullptr; }
    void SetGamma(float, float, float) override {}
    // Both pointers must be valid. Zero for both sizes would count as low memory in RunGame's two
    // tests.
    void GetAvailableMemory(std::uint64_t* video, std::uint64_t* texture) override { *video = *texture = 0; }
    // Refuses the scene, while Flip below answers true, so a caller that checks both skips the
    // drawing but sees no failed flip.
    bool BeginScene() override { return false; }
    void EndScene() override {}
    // The only state this class keeps: IsActive answers with the last value set here, and false
    // before the first call.
    void SetActive(bool active) override { active_ = active; }
    bool IsActive() override { return active_; }
    bool IsFullScreen() override { return false; }
    void RestoreAllSurfaces() override {}
    void RestoreSurfaces() override {}
    void RestoreDisplayMode() override {}
    bool Flip() override { return true; }
    void Clear() override {}
    void BlankScreen() override {}
    void PresentPrimary() override {}
    void DeleteGeneratedTextures() override {}

private:
    bool active_ = false;
};

// RunGame notes this one as missing only when the audio setting is on; with audio off it never
// calls Start but still calls Stop at shutdown.
class CAbsentSound : public IShellSound {
public:
    bool IsPresent() override { return false; }
    void Start(int, int) override {}
    void InitStreams(const std::string&, const std::string&) override {}
    void ClearSampleBanks() override {}
    void LoadSampleBank(const std::string&) override {}
    void SetVolumes(int, int, int) override {}
    void PauseAll() override {}
    void ResumeAll() override {}
    void StopAll(bool) override {}
    void Stop() override {}
};

// Loading does nothing and reports nothing. GetMissingSteps, which RunGame also calls, is not
// overridden here and comes from the interface.
class CAbsentDatabases : public IShellDatabases {
public:
    bool IsPresent() override { return false; }
    void LoadPerks(const std::string&, const char*) override {}
    void LoadQuests(const std::string&) override {}
    void LoadUnits(const std::string&, const char*) override {}
    void LoadSpells(const std::string&, const char*) override {}
    void LoadItems(const std::string&, const char*) override {}
    void LoadLevers(const std::string&) override {}
    void LoadAcks(const std::string&) override {}
    void LoadPrints(const std::string&) override {}
};

} // namespace

void FillMissingSystems(ShellSystems& s) {
    static CAbsentWorlds worlds;
    static CAbsentCamera camera;
    static CAbsentDevice device;
    static CAbsentSound sound;
    static CAbsentDatabases databases;
    static CQuietInterface ui;
    if (!s.worlds)
        s.worlds = &worlds;
    if (!s.camera)
        s.camera = &camera;
    if (!s.device)
        s.device = &device;
    if (!s.sound)
        s.sound = &sound;
    if (!s.databases)
        s.databases = &databases;
    if (!s.ui)
        s.ui = &ui;
}

// Every caller shares this one object, made on first use. Systems put in before RunGame are kept;
// the gaps are filled at its start.
ShellSystems& GetShellSystems() {
    static ShellSystems systems;
    return systems;
}
