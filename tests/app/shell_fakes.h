// Recording fakes of every system the shell drives. Each call is written to
// one shared journal as "system.Call" (with arguments where tests look at
// them), so that tests can check order as well as presence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/settings.h"
#include "app/shell.h"
#include "app/shell_services.h"

using Journal = std::vector<std::string>;

// Gives the position of the first entry equal to the whole string, or -1 when there is none.
// Entries that carry arguments must be given with them. For the journal a, b, a the result is 0
// for a, 1 for b and -1 for c, so two results can be compared to check order once both are known
// to be present.
inline std::ptrdiff_t IndexOf(const Journal& j, const std::string& entry) {
    auto it = std::find(j.begin(), j.end(), entry);
    return it == j.end() ? -1 : it - j.begin();
}
// Counts exact matches only, so the same call journaled with different arguments is counted
// separately.
inline int CountOf(const Journal& j, const std::string& entry) {
    return static_cast<int>(std::count(j.begin(), j.end(), entry));
}

// Stands in for both game worlds. Most calls only leave a journal entry, while the answers the
// shell acts on come from public fields that a test sets beforehand. Polling calls and the network
// tick stay out of the journal.
class FakeWorlds : public IShellWorlds {
public:
    explicit FakeWorlds(Journal& j) : j_(j) {}
    void SetApplicationPath() override { j_.push_back("worlds.SetApplicationPath"); }
    void LoadRulesConfig(const std::string& path) override { j_.push_back("worlds.LoadRulesConfig " + path); }
    void ClientInit() override { j_.push_back("worlds.ClientInit"); }
    void ServerCreate() override { j_.push_back("worlds.ServerCreate"); }
    void SetCamera(bool attached) override {
        j_.push_back(attached ? "worlds.SetCamera" : "worlds.SetCamera none");
    }
    void AttachDisplay(CDXDirectDraw*) override { j_.push_back("worlds.AttachDisplay"); }
    void LoadWorldMapList() override { j_.push_back("worlds.LoadWorldMapList"); }
    void ServerDestroy() override { j_.push_back("worlds.ServerDestroy"); }
    void ClientDone() override { j_.push_back("worlds.ClientDone"); }
    bool NewZone(const std::string& map, const std::string& mob) override {
        j_.push_back("worlds.NewZone " + map + " " + mob);
        return newZoneResult;
    }
    void StartCommandLineZone() override { j_.push_back("worlds.StartCommandLineZone"); }
    void StartNewGame() override { j_.push_back("worlds.StartNewGame"); }
    int LoadMapScript(const std::string& path, std::string* error, int* line) override {
        j_.push_back("worlds.LoadMapScript " + path);
        *error = "syntax error";
        *line = 7;
        return scriptResult;
    }
    // Counted instead of journaled, so frequent ticks do not crowd the entries whose order is
    // checked.
    void NetworkTick() override { ++networkTicks; }
    int ServerSegment() override {
        j_.push_back("worlds.ServerSegment");
        // The entry is already in the journal when the exception leaves, so a test can see that
        // the segment was entered.
        if (throwInSegment)
            throw std::runtime_error("segment failed");
        return serverResult;
    }
    int ClientSegment() override {
        j_.push_back("worlds.ClientSegment");
        // Each client segment moves the counter by one even when clientResult reports something
        // other than 1.
        ++tickCounter;
        return clientResult;
    }
    // Follows bufferedTicks, which nothing in this class lowers. A test that sets it to 3 keeps
    // getting true until it changes the field itself.
    bool HasServerTick() override { return bufferedTicks > 0; }
    bool IsNetworked() override { return networked; }
    int GetBufferedServerTicks() override { return bufferedTicks; }
    bool IsServerLinkLost() override { return linkLost; }
    int GetClientTickCounter() override { return tickCounter; }
    bool IsClientPaused() override { return paused; }
    void SetInterpolationFactor(float f) override { factor = f; }
    void GameFlowUpdate() override { j_.push_back("worlds.GameFlowUpdate"); }
    // Shares the networked flag with IsNetworked, so a test cannot make the two answers differ.
    bool IsNetworkGame() override { return networked; }
    void ResetClientSession() override { j_.push_back("worlds.ResetClientSession"); }
    void QuitNetworkGame() override { j_.push_back("worlds.QuitNetworkGame"); }

    bool throwInSegment = false;
    bool newZoneResult = true;
    int scriptResult = 1;
    int serverResult = 1;
    int clientResult = 1;
    bool networked = false;
    int bufferedTicks = 0;
    bool linkLost = false;
    bool paused = false;
    int tickCounter = 0;
    // Starts at a negative value so that a test can tell whether a factor was ever set.
    float factor = -1.0f;
    int networkTicks = 0;

private:
    Journal& j_;
};

// Records camera calls in two ways: set-up and positioning go to the shared journal, while the
// tick amounts go to vectors, where tests can compare them as numbers.
class FakeCamera : public IShellCamera {
public:
    explicit FakeCamera(Journal& j) : j_(j) {}
    void InitFromSettings(const CSettings&, float nearClip, float farClip, float fov) override {
        j_.push_back("camera.InitFromSettings");
        // The parameters hide the fields of the same name, so this-> is needed to store the clip
        // distances and field of view.
        this->nearClip = nearClip;
        this->farClip = farClip;
        this->fov = fov;
    }
    void SetPosition(float, float, float) override { j_.push_back("camera.SetPosition"); }
    void Advance(float ticks) override { advances.push_back(ticks); }
    bool IsRecordingPath() override { return recording; }
    bool IsPlayingPath() override { return playing; }
    // Recording and playing a path append to the same pathSteps vector; the steps alone do not
    // tell which of the two was called.
    void RecordPathStep(float t) override { pathSteps.push_back(t); }
    void PlayPathStep(float t) override { pathSteps.push_back(t); }

    std::vector<float> advances;
    std::vector<float> pathSteps;
    bool recording = false;
    bool playing = false;
    float nearClip = 0, farClip = 0, fov = 0;

private:
    Journal& j_;
};

// Imitates the render device without a display. The result fields let a test make creation, the
// start of a scene or the flip fail, and each of those calls is journaled before its result is
// returned.
class FakeDevice : public IShellRenderDevice {
public:
    explicit FakeDevice(Journal& j) : j_(j) {}
    bool Create(const CSettings&, std::string* error) override {
        j_.push_back("device.Create");
        *error = "no adapter";
        // The error text is filled in even when createResult is true, so it means something only
        // after a false result.
        return createResult;
    }
    void Destroy() override { j_.push_back("device.Destroy"); }
    // There is no display object behind this fake, so whoever receives the pointer must not use
    // it.
    CDXDirectDraw* GetDirectDraw() override { return nullptr; }
    void SetGamma(float b, float c, float g) override {
        // std::to_string prints floats with six decimals, so SetGamma(1, 0.5, 1) is journaled as
        // "device.SetGamma 1.000000 0.500000 1.000000".
        j_.push_back("device.SetGamma " + std::to_string(b) + " " + std::to_string(c) + " " +
                     std::to_string(g));
    }
    void GetAvailableMemory(std::uint64_t* v, std::uint64_t* t) override {
        *v = video;
        *t = texture;
    }
    bool BeginScene() override {
        j_.push_back("device.BeginScene");
        return beginResult;
    }
    void EndScene() override { j_.push_back("device.EndScene"); }
    // Only the flag changes. Activation is checked through the active field or IsActive, not
    // through the journal.
    void SetActive(bool a) override { active = a; }
    bool IsActive() override { return active; }
    bool IsFullScreen() override { return fullScreen; }
    void RestoreAllSurfaces() override { j_.push_back("device.RestoreAllSurfaces"); }
    void RestoreSurfaces() override { j_.push_back("device.RestoreSurfaces"); }
    void RestoreDisplayMode() override { j_.push_back("device.RestoreDisplayMode"); }
    bool Flip() override {
        j_.push_back("device.Flip");
        return flipResult;
    }
    void Clear() override { j_.push_back("device.Clear"); }
    void BlankScreen() override { j_.push_back("device.BlankScreen"); }
    void PresentPrimary() override {}
    void DeleteGeneratedTextures() override { j_.push_back("device.DeleteGeneratedTextures"); }

    bool createResult = true;
    bool beginResult = true;
    bool flipResult = true;
    bool active = false;
    bool fullScreen = false;
    // The shift by 20 turns mebibytes into bytes: 64 becomes 67108864 here, and the 32 below
    // becomes 33554432.
    std::uint64_t video = 64ull << 20;
    std::uint64_t texture = 32ull << 20;

private:
    Journal& j_;
};

// Journals the sound calls and has no state of its own. Start, InitStreams and LoadSampleBank keep
// their arguments in the entry; SetVolumes and StopAll drop theirs, so tests can check only that
// they happened and when.
class FakeSound : public IShellSound {
public:
    explicit FakeSound(Journal& j) : j_(j) {}
    void Start(int f, int b) override {
        j_.push_back("sound.Start " + std::to_string(f) + " " + std::to_string(b));
    }
    void InitStreams(const std::string& folder, const std::string& table) override {
        j_.push_back("sound.InitStreams " + folder + " " + table);
    }
    void ClearSampleBanks() override { j_.push_back("sound.ClearSampleBanks"); }
    void LoadSampleBank(const std::string& pack) override { j_.push_back("sound.LoadSampleBank " + pack); }
    void SetVolumes(int, int, int) override { j_.push_back("sound.SetVolumes"); }
    void PauseAll() override { j_.push_back("sound.PauseAll"); }
    void ResumeAll() override { j_.push_back("sound.ResumeAll"); }
    void StopAll(bool) override { j_.push_back("sound.StopAll"); }
    void Stop() override { j_.push_back("sound.Stop"); }

private:
    Journal& j_;
};

// Journals each database load without reading a file. Where a pack name is passed it becomes part
// of the entry, which lets tests tell a start-up load from a later pack switch; the folder is
// dropped.
class FakeDatabases : public IShellDatabases {
public:
    explicit FakeDatabases(Journal& j) : j_(j) {}
    void LoadPerks(const std::string&, const char* pack) override {
        // The pack name is appended as a C string, so it must not be null.
        j_.push_back(std::string("db.Perks ") + pack);
    }
    void LoadQuests(const std::string&) override { j_.push_back("db.Quests"); }
    void LoadUnits(const std::string&, const char* pack) override {
        j_.push_back(std::string("db.Units ") + pack);
    }
    void LoadSpells(const std::string&, const char* pack) override {
        j_.push_back(std::string("db.Spells ") + pack);
    }
    void LoadItems(const std::string&, const char* pack) override {
        j_.push_back(std::string("db.Items ") + pack);
    }
    void LoadLevers(const std::string&) override { j_.push_back("db.Levers"); }
    void LoadAcks(const std::string&) override { j_.push_back("db.Acks"); }
    void LoadPrints(const std::string&) override { j_.push_back("db.Prints"); }

private:
    Journal& j_;
};

// Journals the interface, mouse and cursor calls. The input handlers pass through Input, which
// gives them one entry format, and the two public flags decide what the shell is told about the
// top screen and drawing.
class FakeInterface : public IShellInterface {
public:
    explicit FakeInterface(Journal& j) : j_(j) {}
    void Create(CDXDirectDraw*) override { j_.push_back("ui.Create"); }
    void Destroy() override { j_.push_back("ui.Destroy"); }
    void Update() override { j_.push_back("ui.Update"); }
    void Draw3D() override { j_.push_back("ui.Draw3D"); }
    void Draw2D() override { j_.push_back("ui.Draw2D"); }
    bool HasTopScreen() override { return topScreen; }
    bool IsDrawingAllowed() override { return drawingAllowed; }
    void OnKeyDown(std::uint32_t k, int r, int f) override { Input("OnKeyDown", k, r, f); }
    void OnKeyUp(std::uint32_t k, int r, int f) override { Input("OnKeyUp", k, r, f); }
    void OnChar(std::uint32_t k, int r, int f) override { Input("OnChar", k, r, f); }
    void OnMouseMove(std::uint32_t k, int x, int y) override { Input("OnMouseMove", k, x, y); }
    void OnLButtonDown(std::uint32_t k, int x, int y) override { Input("OnLButtonDown", k, x, y); }
    void OnLButtonUp(std::uint32_t k, int x, int y) override { Input("OnLButtonUp", k, x, y); }
    void OnLButtonDblClk(std::uint32_t k, int x, int y) override { Input("OnLButtonDblClk", k, x, y); }
    void OnRButtonDown(std::uint32_t k, int x, int y) override { Input("OnRButtonDown", k, x, y); }
    void OnRButtonUp(std::uint32_t k, int x, int y) override { Input("OnRButtonUp", k, x, y); }
    void OnRButtonDblClk(std::uint32_t k, int x, int y) override { Input("OnRButtonDblClk", k, x, y); }
    // Has four values where Input takes three, so it builds its entry itself, with the wheel
    // amount between the key flags and the position.
    void OnMouseWheel(std::uint32_t k, int d, int x, int y) override {
        j_.push_back("ui.OnMouseWheel " + std::to_string(k) + " " + std::to_string(d) + " " +
                     std::to_string(x) + " " + std::to_string(y));
    }
    void ProcessPendingPopAll() override { j_.push_back("ui.ProcessPendingPopAll"); }
    void ResetInputState() override { j_.push_back("ui.ResetInputState"); }
    void CreateMouseDevice() override { j_.push_back("ui.CreateMouseDevice"); }
    void StartMouse() override { j_.push_back("ui.StartMouse"); }
    // The two states get entries of their own, so a test can search for either without parsing an
    // argument.
    void SetMouseAcquired(bool a) override { j_.push_back(a ? "ui.Acquire" : "ui.Unacquire"); }
    void ReleaseMouseDevice() override { j_.push_back("ui.ReleaseMouseDevice"); }
    void LoadCursorShapes(bool, bool, bool) override { j_.push_back("ui.LoadCursorShapes"); }
    void ReloadCursorShapes(bool, bool, bool) override { j_.push_back("ui.ReloadCursorShapes"); }
    void SetCursorVisible(bool v) override { j_.push_back(v ? "ui.ShowCursor" : "ui.HideCursor"); }
    void LockCursor() override { j_.push_back("ui.LockCursor"); }
    void UnlockCursor() override { j_.push_back("ui.UnlockCursor"); }
    void DrawCursorToFrame() override { j_.push_back("ui.DrawCursorToFrame"); }
    void SaveCursorBackground(bool) override { j_.push_back("ui.SaveCursorBackground"); }
    void ShutdownCursor() override { j_.push_back("ui.ShutdownCursor"); }

    bool topScreen = true;
    bool drawingAllowed = true;

private:
    // Builds the entry from the handler name and its three numbers: OnKeyDown(27, 1, 0) gives
    // "ui.OnKeyDown 27 1 0". For the mouse handlers the last two numbers are x and y.
    void Input(const char* name, std::uint32_t a, int b, int c) {
        j_.push_back(std::string("ui.") + name + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                     std::to_string(c));
    }
    Journal& j_;
};

// Imitates the main window. Minimize and Restore keep the minimized flag in step with the journal,
// so the shell's later questions get a matching answer; a test may also set the flag directly.
class FakeWindow : public IShellWindow {
public:
    explicit FakeWindow(Journal& j) : j_(j) {}
    bool Create(const std::string& caption, int w, int h, std::string* error) override {
        // Caption and size form one entry, for example "window.Create Game 800x600".
        j_.push_back("window.Create " + caption + " " + std::to_string(w) + "x" + std::to_string(h));
        *error = "no display";
        return createResult;
    }
    void Destroy() override { j_.push_back("window.Destroy"); }
    void Minimize() override {
        minimized = true;
        j_.push_back("window.Minimize");
    }
    void Restore() override {
        minimized = false;
        j_.push_back("window.Restore");
    }
    bool IsMinimized() override { return minimized; }
    void HideSystemCursor() override { j_.push_back("window.HideSystemCursor"); }

    bool createResult = true;
    bool minimized = false;

private:
    Journal& j_;
};

// A host with a clock that tests move and a message queue they fill.
class FakeHost : public IShellHost {
public:
    explicit FakeHost(Journal& j) : j_(j) {}
    bool ReadTextFile(const std::string& path, std::string* text) override {
        j_.push_back("host.ReadTextFile " + path);
        // With fileExists false the caller's text stays as it was. Otherwise every path yields the
        // same fileText.
        if (!fileExists)
            return false;
        *text = fileText;
        return true;
    }
    bool CanCreateGraphicsContext() override { return graphics; }
    bool AcquireInstanceLock() override {
        j_.push_back("host.AcquireInstanceLock");
        return instanceFree;
    }
    double GetFreeDiskBytes(const std::string& path) override {
        j_.push_back("host.GetFreeDiskBytes " + path);
        return freeBytes;
    }
    void CreateFolder(const std::string& path) override { j_.push_back("host.CreateFolder " + path); }
    MessageBoxResult ShowBox(const std::string& caption, const std::string& text, MessageBoxIcon,
                             MessageBoxButtons) override {
        // The text goes into the journal, but the icon and buttons do not. The answer is always
        // boxAnswer, whatever buttons were offered.
        j_.push_back("host.ShowBox " + caption + ": " + text);
        return boxAnswer;
    }
    std::string GetCurrentFolder() override { return "/game"; }
    std::uint32_t Now() override {
        // The clock moves before it is read: with now at 1000 and autoAdvance at 10, the first
        // reading is 1010 and the second 1020. With autoAdvance left at 0, time passes only
        // through Sleep or when a test changes now.
        now += autoAdvance;
        return now;
    }
    // Moves the fake clock instead of blocking, so waiting code sees the time pass at once.
    void Sleep(std::uint32_t ms) override {
        j_.push_back("host.Sleep " + std::to_string(ms));
        now += ms;
    }
    bool PeekMessage() override { return !messages.empty(); }
    // Must be called only after PeekMessage has returned true, because front() on an empty deque
    // is undefined. The message is taken off the queue whether or not it is the quit message.
    bool GetMessage(platform::WindowMessage* m, int* exitCode) override {
        *m = messages.front();
        messages.pop_front();
        // The quit message ends the loop with false, and its wParam is the exit code. For other
        // messages exitCode is left untouched.
        if (m->message == platform::kMsgQuit) {
            *exitCode = static_cast<int>(m->wParam);
            return false;
        }
        return true;
    }
    // Returns at once. A real wait would hang the test, since nothing else would fill the queue.
    void WaitMessage(int) override { j_.push_back("host.WaitMessage"); }
    void PostMessage(const platform::WindowMessage& m) override { messages.push_back(m); }
    void PostQuit(int code) override {
        j_.push_back("host.PostQuit " + std::to_string(code));
        // The quit message joins the end of the queue, so messages posted earlier are still
        // delivered first. The cast through 32 bits keeps a negative code from being
        // sign-extended: -1 is stored as 4294967295, and GetMessage's cast to int makes it -1
        // again.
        messages.push_back(
            {platform::kMsgQuit, static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)), 0});
    }

    bool fileExists = true;
    std::string fileText = "First text\nSecond text\n";
    bool graphics = true;
    bool instanceFree = true;
    double freeBytes = 1e12;
    MessageBoxResult boxAnswer = MessageBoxResult::Ok;
    std::uint32_t now = 1000;
    // Milliseconds the clock moves at each reading.
    std::uint32_t autoAdvance = 0;
    std::deque<platform::WindowMessage> messages;

private:
    Journal& j_;
};

// All fakes, installed as the shell's systems for the life of the object;
// the loop state and shell values start fresh.
class FakeShellSystems {
public:
    FakeShellSystems()
        : worlds(journal), camera(journal), device(journal), sound(journal), databases(journal), ui(journal),
          window(journal), host(journal) {
        // The copy has to be taken before anything is replaced, since the destructor puts it back.
        saved_ = GetShellSystems();
        ShellSystems& s = GetShellSystems();
        // Clears every field first, so systems or record factories set by earlier code do not leak
        // into a test that leaves them unset.
        s = ShellSystems();
        s.worlds = &worlds;
        s.camera = &camera;
        s.device = &device;
        s.sound = &sound;
        s.databases = &databases;
        s.ui = &ui;
        s.window = &window;
        s.host = &host;
        GetLoopState() = LoopState();
        GetShellValues() = ShellValues();
    }
    // Puts the earlier systems back before the fakes are destroyed, so the global pointers do not
    // outlive the objects they point to.
    ~FakeShellSystems() {
        GetShellSystems() = saved_;
        GetLoopState() = LoopState();
        GetShellValues() = ShellValues();
    }
    // A copy would hold fakes whose references still point to the first object's journal, and its
    // destructor would restore the global systems a second time.
    FakeShellSystems(const FakeShellSystems&) = delete;
    FakeShellSystems& operator=(const FakeShellSystems&) = delete;

    // Declared before the fakes because members are built in declaration order and each fake takes
    // a reference to it; it is also destroyed after them.
    Journal journal;
    FakeWorlds worlds;
    FakeCamera camera;
    FakeDevice device;
    FakeSound sound;
    FakeDatabases databases;
    FakeInterface ui;
    FakeWindow window;
    FakeHost host;

private:
    ShellSystems saved_;
};
