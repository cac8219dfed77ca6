// What the shell reaches of the subsystems it starts, drives and takes down:
// the worlds and the game flow, the camera, the render device, sound, the
// databases, the interface with its mouse and cursor, the window and the
// host system. Each subsystem implements its interface and is installed in
// the shell's systems before start-up; one that is not installed is a quiet
// stand-in that start-up names in the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tagged_archive.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

class CDXDirectDraw;
class CSettings;

// The worlds, the game flow and the network tick.
class IShellWorlds {
public:
    virtual ~IShellWorlds() = default;
    virtual bool IsPresent() { return true; }
    virtual void SetApplicationPath() = 0;
    virtual void LoadRulesConfig(const std::string& path) = 0;
    virtual void ClientInit() = 0;
    virtual void ServerCreate() = 0;
    virtual void SetCamera(bool attached) = 0;
    virtual void AttachDisplay(CDXDirectDraw* display) = 0;
    virtual void LoadWorldMapList() = 0;
    virtual void ServerDestroy() = 0;
    virtual void ClientDone() = 0;
    // LoadStartMap's steps.
    virtual bool NewZone(const std::string& map, const std::string& mapObjects) = 0;
    virtual void StartCommandLineZone() = 0; // mode 1, local player connected, zone type 7
    // 1 on success; else the error text and line.
    virtual int LoadMapScript(const std::string& path, std::string* error, int* line) = 0;

    virtual void NetworkTick() = 0;
    virtual int ServerSegment() = 0;
    virtual int ClientSegment() = 0;
    virtual bool HasServerTick() = 0;
    virtual bool IsNetworked() = 0;
    virtual int GetBufferedServerTicks() = 0;
    virtual bool IsServerLinkLost() = 0;
    virtual int GetClientTickCounter() = 0;
    virtual bool IsClientPaused() = 0;
    virtual void SetInterpolationFactor(float factor) = 0;

    virtual void GameFlowUpdate() = 0;
    virtual bool IsNetworkGame() = 0;
    virtual void ResetClientSession() = 0;
    virtual void QuitNetworkGame() = 0;
    // The game flow's next request is a new game: the campaign's zone of the
    // party preset, with fresh game data and no zone states.
    virtual void StartNewGame() = 0;
};

// The camera's time input and start-up placement.
class IShellCamera {
public:
    virtual ~IShellCamera() = default;
    virtual bool IsPresent() { return true; }
    virtual void InitFromSettings(const CSettings& settings, float nearClip, float farClip,
                                  float fieldOfView) = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    // One motion step of `ticks` ticks (a tick is 55 ms).
    virtual void Advance(float ticks) = 0;
    virtual bool IsRecordingPath() = 0;
    virtual bool IsPlayingPath() = 0;
    virtual void RecordPathStep(float time) = 0;
    virtual void PlayPathStep(float time) = 0;
};

// The render device and the texture manager's generated files.
class IShellRenderDevice {
public:
    virtual ~IShellRenderDevice() = default;
    virtual bool IsPresent() { return true; }
    // False with a reason when the device cannot be made.
    virtual bool Create(const CSettings& settings, std::string* error) = 0;
    virtual void Destroy() = 0;
    virtual CDXDirectDraw* GetDirectDraw() = 0;
    virtual void SetGamma(float brightness, float contrast, float gamma) = 0;
    // Free bytes of video memory and of texture memory.
    virtual void GetAvailableMemory(std::uint64_t* video, std::uint64_t* texture) = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsFullScreen() = 0;
    virtual void RestoreAllSurfaces() = 0;
    virtual void RestoreSurfaces() = 0;
    virtual void RestoreDisplayMode() = 0;
    // False when the flip failed.
    virtual bool Flip() = 0;
    virtual void Clear() = 0;
    // Blanks the primary surface's viewport and shows it.
    virtual void BlankScreen() = 0;
    virtual void PresentPrimary() = 0;
    virtual void DeleteGeneratedTextures() = 0;
};

class IShellSound {
public:
    virtual ~IShellSound() = default;
    virtual bool IsPresent() { return true; }
    virtual void Start(int frequency, int bits) = 0;
    virtual void InitStreams(const std::string& folder, const std::string& table) = 0;
    virtual void ClearSampleBanks() = 0;
    virtual void LoadSampleBank(const std::string& pack) = 0;
    virtual void SetVolumes(int sfx, int speech, int streaming) = 0;
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    virtual void StopAll(bool withMusic) = 0;
    // Closes the output at shutdown, once the worlds have let go of their
    // samples: a device left open is torn down by the audio library's own exit
    // handler while its mixer thread may still run.
    virtual void Stop() = 0;
};

// The game databases, in their loading order.
class IShellDatabases {
public:
    virtual ~IShellDatabases() = default;
    virtual bool IsPresent() { return true; }
    virtual void LoadPerks(const std::string& resources, const char* pack) = 0;
    virtual void LoadQuests(const std::string& resources) = 0;
    virtual void LoadUnits(const std::string& resources, const char* pack) = 0;
    virtual void LoadSpells(const std::string& resources, const char* pack) = 0;
    virtual void LoadItems(const std::string& resources, const char* pack) = 0;
    virtual void LoadLevers(const std::string& resources) = 0;
    virtual void LoadAcks(const std::string& resources) = 0;
    virtual void LoadPrints(const std::string& resources) = 0;
    // Steps that load nothing yet, for start-up to name.
    virtual std::vector<std::string> GetMissingSteps() { return {}; }
};

// The interface: screens, input entries, the mouse device and the cursor.
class IShellInterface {
public:
    virtual ~IShellInterface() = default;
    virtual bool IsPresent() { return true; }
    virtual void Create(CDXDirectDraw* display) = 0;
    virtual void Destroy() = 0;
    virtual void Update() = 0;
    virtual void Draw3D() = 0;
    virtual void Draw2D() = 0;
    virtual bool HasTopScreen() = 0;
    virtual bool IsDrawingAllowed() = 0;

    virtual void OnKeyDown(std::uint32_t key, int repeat, int flags) = 0;
    virtual void OnKeyUp(std::uint32_t key, int repeat, int flags) = 0;
    virtual void OnChar(std::uint32_t character, int repeat, int flags) = 0;
    virtual void OnMouseMove(std::uint32_t keys, int x, int y) = 0;
    virtual void OnLButtonDown(std::uint32_t keys, int x, int y) = 0;
    virtual void OnLButtonUp(std::uint32_t keys, int x, int y) = 0;
    virtual void OnLButtonDblClk(std::uint32_t keys, int x, int y) = 0;
    virtual void OnRButtonDown(std::uint32_t keys, int x, int y) = 0;
    virtual void OnRButtonUp(std::uint32_t keys, int x, int y) = 0;
    virtual void OnRButtonDblClk(std::uint32_t keys, int x, int y) = 0;
    virtual void OnMouseWheel(std::uint32_t keys, int delta, int x, int y) = 0;
    virtual void ProcessPendingPopAll() = 0;
    virtual void ResetInputState() = 0;

    // Mouse device and cursor.
    virtual void CreateMouseDevice() = 0;
    virtual void StartMouse() = 0;
    virtual void SetMouseAcquired(bool acquired) = 0;
    virtual void ReleaseMouseDevice() = 0;
    virtual void LoadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) = 0;
    virtual void ReloadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void LockCursor() = 0;
    virtual void UnlockCursor() = 0;
    virtual void DrawCursorToFrame() = 0;
    virtual void SaveCursorBackground(bool fromPrimary) = 0;
    virtual void ShutdownCursor() = 0;
    // Parts that do nothing yet, for start-up to name.
    virtual std::vector<std::string> GetMissingParts() { return {}; }
};

// An interface that is not there: it draws nothing, ignores input and has no
// screens. Interfaces that handle only some of it start from this.
class CQuietInterface : public IShellInterface {
public:
    bool IsPresent() override { return false; }
    void Create(CDXDirectDraw*) override {}
    void Destroy() override {}
    void Update() override {}
    void Draw3D() override {}
    void Draw2D() override {}
    bool HasTopScreen() override { return false; }
    bool IsDrawingAllowed() override { return true; }
    void OnKeyDown(std::uint32_t, int, int) override {}
    void OnKeyUp(std::uint32_t, int, int) override {}
    void OnChar(std::uint32_t, int, int) override {}
    void OnMouseMove(std::uint32_t, int, int) override {}
    void OnLButtonDown(std::uint32_t, int, int) override {}
    void OnLButtonUp(std::uint32_t, int, int) override {}
    void OnLButtonDblClk(std::uint32_t, int, int) override {}
    void OnRButtonDown(std::uint32_t, int, int) override {}
    void OnRButtonUp(std::uint32_t, int, int) override {}
    void OnRButtonDblClk(std::uint32_t, int, int) override {}
    void OnMouseWheel(std::uint32_t, int, int, int) override {}
    void ProcessPendingPopAll() override {}
    void ResetInputState() override {}
    void CreateMouseDevice() override {}
    void StartMouse() override {}
    void SetMouseAcquired(bool) override {}
    void ReleaseMouseDevice() override {}
    void LoadCursorShapes(bool, bool, bool) override {}
    void ReloadCursorShapes(bool, bool, bool) override {}
    void SetCursorVisible(bool) override {}
    void LockCursor() override {}
    void UnlockCursor() override {}
    void DrawCursorToFrame() override {}
    void SaveCursorBackground(bool) override {}
    void ShutdownCursor() override {}
};

// The game window.
class IShellWindow {
public:
    virtual ~IShellWindow() = default;
    // False with a reason when the window cannot be made.
    virtual bool Create(const std::string& caption, int width, int height, std::string* error) = 0;
    virtual void Destroy() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual bool IsMinimized() = 0;
    virtual void HideSystemCursor() = 0;
    // The window system's handle of the window (for the mouse device and
    // the pointer); null while there is no window.
    virtual void* GetNativeWindow() { return nullptr; }
};

// The host system.
class IShellHost {
public:
    virtual ~IShellHost() = default;
    // The whole text of a file (a data path); false when it cannot be read.
    virtual bool ReadTextFile(const std::string& path, std::string* text) = 0;
    // OpenGL 3.3 context available.
    virtual bool CanCreateGraphicsContext() = 0;
    // False when another copy of the game holds the instance lock.
    virtual bool AcquireInstanceLock() = 0;
    virtual double GetFreeDiskBytes(const std::string& path) = 0;
    virtual void CreateFolder(const std::string& path) = 0;
    virtual MessageBoxResult ShowBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                                     MessageBoxButtons buttons) = 0;
    virtual std::string GetCurrentFolder() = 0;
    virtual std::uint32_t Now() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The message queue of the window.
    virtual bool PeekMessage() = 0;
    // False for the quit message (its code in *exitCode).
    virtual bool GetMessage(platform::WindowMessage* message, int* exitCode) = 0;
    virtual void WaitMessage(int milliseconds) = 0;
    virtual void PostMessage(const platform::WindowMessage& message) = 0;
    virtual void PostQuit(int exitCode) = 0;
};

// Every subsystem the shell drives; none is ever null once the shell has
// filled the gaps with stand-ins.
struct ShellSystems {
    IShellWorlds* worlds = nullptr;
    IShellCamera* camera = nullptr;
    IShellRenderDevice* device = nullptr;
    IShellSound* sound = nullptr;
    IShellDatabases* databases = nullptr;
    IShellInterface* ui = nullptr;
    IShellWindow* window = nullptr;
    IShellHost* host = nullptr;
    // The two archive classes registered at start: the trader record of the
    // game data and the party preset.
    ArchiveCreateFunction newGameDataRecord = nullptr;
    ArchiveCreateFunction newPartyRecord = nullptr;
};

// Fills every missing entry with the quiet stand-in of that subsystem.
void FillMissingSystems(ShellSystems& systems);

// The systems the running shell uses.
ShellSystems& GetShellSystems();
