// Start-up in its fixed order, LoadStartMap, and shutdown in its own order.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "services/console_commands.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "app/shell.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "foundation/string_helpers.h"
#include "net/net_environment.h"
#include "platform/window_messages.h"
#include "players/hero_outfitter.h"
#include "players/party_item_support.h"
#include "players/player_halves.h"
#include "render/video_playback.h"
#include "units/unit_halves.h"

// The order is fixed: RunGame shows entry 0 when the graphics check fails and entry 1 when disk
// space is low. Lines of the start-up text file replace them by the same positions.
const char* const kBuiltInStartupTexts[kStartupTextCount] = {
    "This Game requires DX7 in order to run!",
    "Not enough free disk space - play on your own risk!",
};

namespace {

// Filled by NoteMissing during start-up, cleared at the start of RunGame and printed to the
// console once its targets are set.
std::vector<std::string> g_missing;

// A decimal number as the C library reads it: leading digits, 0 when none,
// held within int.
int ParseDecimal(const char* text) {
    // strtoll stops at the first non-digit and saturates on overflow, so "12x" gives 12 and
    // "99999999999" is cut to 2147483647 below.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > 2147483647LL)
        value = 2147483647LL;
    if (value < -2147483647LL - 1)
        value = -2147483647LL - 1;
    return static_cast<int>(value);
}

bool StartsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the very start, so the rest of a long
    // string is not scanned.
    return s.rfind(prefix, 0) == 0;
}

// Notes a subsystem that is not there yet: said at once on standard error and
// again on the console once it exists.
void NoteMissing(const std::string& what) {
    g_missing.push_back(what);
    std::fprintf(stderr, "Morvaith: %s: not there yet.\n", what.c_str());
}

class CShellControlImpl : public CShellControl {
public:
    // The leading :: is needed: without it the member would call itself. The result is false while
    // quitting is not allowed.
    bool RequestQuit(int exitCode) override { return ::RequestQuit(exitCode); }
    void SetSpeedTrace(bool on) override { GetLoopState().speedTrace = on; }
};

// Used twice by RunGame, once the device exists and again after the start map is loaded.
void SetGamma(IShellRenderDevice& device, const CSettings& s) {
    device.SetGamma(s.brightness, s.contrast, s.gamma);
}

// What movie playback needs, taken from the shell's systems.
class CShellMovieHost : public IMovieHost {
public:
    // The methods look the systems up at call time, so this host keeps no pointers.
    // FillMissingSystems must have run before a movie plays, as nothing here checks for null.
    CDXDirectDraw* GetDirectDraw() override { return GetShellSystems().device->GetDirectDraw(); }
    std::string GetWorkPath() override { return GetSettings().workPath; }
    void NetworkTick() override { GetShellSystems().worlds->NetworkTick(); }
    void SetCursorVisible(bool visible) override { GetShellSystems().ui->SetCursorVisible(visible); }
    void SaveCursorBackground(bool fromPrimary) override {
        GetShellSystems().ui->SaveCursorBackground(fromPrimary);
    }
    void LockCursor() override { GetShellSystems().ui->LockCursor(); }
    void UnlockCursor() override { GetShellSystems().ui->UnlockCursor(); }
    void SetQuitAllowed(bool allowed) override { ::SetQuitAllowed(allowed); }
    void StopAllSounds() override { GetShellSystems().sound->StopAll(true); }
    void ClearDevice() override { GetShellSystems().device->Clear(); }
    void PresentPrimary() override { GetShellSystems().device->PresentPrimary(); }
    void HandleWindowMessage(const platform::WindowMessage& message) override { MainWindowProc(message); }
};

} // namespace

// All or nothing: an unreadable file or one with too few lines leaves both built-in texts, never a
// mix. Lines beyond the needed count are ignored.
std::vector<std::string> LoadStartupTexts(IShellHost& host, const std::string& path) {
    std::vector<std::string> texts(kBuiltInStartupTexts, kBuiltInStartupTexts + kStartupTextCount);
    std::string content;
    if (!host.ReadTextFile(path, &content))
        return texts;
    // Must come before the split, or texts from a file with Windows line ends would keep a
    // trailing carriage return.
    RemoveCarriageReturns(content);
    std::vector<std::string> lines;
    SplitFields(content.c_str(), lines, '\n');
    if (lines.size() < static_cast<std::size_t>(kStartupTextCount))
        return texts;
    for (int i = 0; i < kStartupTextCount; ++i)
        texts[i] = lines[i];
    return texts;
}

// The first matching test wins, and extensions are found anywhere in a word, so "a.mob.mpr" counts
// as map objects. When an option is repeated the last word wins, and unknown words are ignored.
StartOptions ParseCommandLineWords(const std::vector<std::string>& words) {
    StartOptions options;
    for (const std::string& word : words) {
        if (word.find(".scr") != std::string::npos)
            options.startScript = word;
        else if (word.find(".mob") != std::string::npos)
            options.startMapObjects = word;
        else if (word.find(".mpr") != std::string::npos)
            options.startMap = word;
        else if (StartsWith(word, "-benchmark_"))
            options.benchmarkFrames = ParseDecimal(word.c_str() + 11);
        else if (StartsWith(word, "-devicetarget_"))
            options.drawingTarget = ParseDecimal(word.c_str() + 14);
        else if (word == "-newgame")
            options.newGame = true;
    }
    return options;
}

// Words are split at spaces only, with no handling of quotes here, so a file name containing a
// space falls apart into several words.
StartOptions ParseCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    SplitFields(commandLine.c_str(), words, ' ');
    return ParseCommandLineWords(words);
}

// Keeps the old values before overriding them, so it must run after settings.Load and only once: a
// second call would keep the overrides as if they were the user's own.
void CCommandLineSettings::Apply(const StartOptions& options, CSettings& settings) {
    applied_ = true;
    createOutputInfo_ = settings.createOutputInfo;
    numberOfFrames_ = settings.numberOfFrames;
    drawingTarget_ = settings.drawingTarget;
    benchmark_ = options.benchmarkFrames.has_value();
    deviceTarget_ = options.drawingTarget.has_value();
    if (benchmark_) {
        settings.createOutputInfo = 1;
        settings.numberOfFrames = *options.benchmarkFrames;
    }
    if (deviceTarget_)
        settings.drawingTarget = *options.drawingTarget;
}

// Puts back only the fields the command line replaced, so other settings changed during the run
// survive. With drawingTarget 0 and "-devicetarget_2" the run sees 2 and the settings get 0 again.
// Does nothing if Apply never ran.
void CCommandLineSettings::Restore(CSettings& settings) const {
    if (!applied_)
        return;
    if (benchmark_) {
        settings.createOutputInfo = createOutputInfo_;
        settings.numberOfFrames = numberOfFrames_;
    }
    if (deviceTarget_)
        settings.drawingTarget = drawingTarget_;
}

CStringTokenizer::CStringTokenizer(std::string source, std::string separator)
    : source_(std::move(source)), separator_(std::move(separator)) {}

const char* CStringTokenizer::First() {
    position_ = 0;
    return Next();
}

// Returns the next piece, or null at the end. With the separator "," the text "a,,b" gives "a", an
// empty piece, "b", then null; "a," gives just "a", since a separator at the very end leaves no
// last piece.
const char* CStringTokenizer::Next() {
    if (position_ >= source_.size())
        return nullptr;
    // An empty separator would be found at once without moving forward, so it is treated as not
    // found and the whole rest comes back as one piece.
    std::size_t found = separator_.empty() ? std::string::npos : source_.find(separator_, position_);
    if (found == std::string::npos) {
        piece_ = source_.substr(position_);
        position_ = source_.size();
    } else {
        piece_ = source_.substr(position_, found - position_);
        position_ = found + separator_.size();
    }
    // The pointer is into piece_ and holds only until the next call of First or Next; copy the
    // text to keep it.
    return piece_.c_str();
}

// Drops every carriage return, not just those before a line feed: "a\r\nb" becomes "a\nb".
void RemoveCarriageReturns(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            out.push_back(c);
    text.swap(out);
}

ShellValues& GetShellValues() {
    static ShellValues values;
    return values;
}

// Posts the quit only while quitAllowed is set and otherwise returns false with no effect; the
// request is not remembered for later. Movie playback switches the flag through its host.
bool RequestQuit(int exitCode) {
    if (!GetShellValues().quitAllowed)
        return false;
    GetShellSystems().host->PostQuit(exitCode);
    return true;
}

void SetQuitAllowed(bool allowed) {
    GetShellValues().quitAllowed = allowed;
}

double GetDiskFreeBytes(const std::string& path) {
    return GetShellSystems().host->GetFreeDiskBytes(path);
}

// Reads no real version: being able to create a graphics context counts as 0x700, the least
// RunGame accepts, and failure as 0.
unsigned ProbeDirectXVersion() {
    return GetShellSystems().host->CanCreateGraphicsContext() ? 0x700u : 0u;
}

// Refers to the live list, which the next RunGame clears; copy it to keep it.
const std::vector<std::string>& GetMissingSubsystems() {
    return g_missing;
}

// Needs values.start and the settings, so RunGame calls it after both are filled. The return value
// is 1 on both paths and says nothing about success.
int LoadStartMap() {
    ShellSystems& sys = GetShellSystems();
    ShellValues& values = GetShellValues();
    std::string map = values.start.startMap.empty() ? GetSettings().defaultMapName : values.start.startMap;
    // The map objects file decides the path. Without one the game flow takes over and a map named
    // on the command line is not used; with one, the map falls back to the default name and
    // newGame has no effect.
    if (values.start.startMapObjects.empty()) {
        sys.worlds->QuitNetworkGame();
        if (values.start.newGame)
            sys.worlds->StartNewGame();
        sys.worlds->GameFlowUpdate();
        return 1;
    }
    if (!sys.worlds->NewZone(map, values.start.startMapObjects))
        ReportError("Can't load map \"%s\".\n", map.c_str());
    sys.worlds->StartCommandLineZone();
    if (!values.start.startScript.empty()) {
        std::string error;
        int line = 0;
        // The script word is taken as relative to the Scripts folder under the work path, which
        // must end in a separator.
        std::string path = GetSettings().workPath + "Scripts\\" + values.start.startScript;
        if (!sys.worlds->LoadMapScript(path, &error, &line))
            ReportError("%s, line %i", error.c_str(), line);
    }
    return 1;
}

// Test runs fix the shared random table with MORVAITH_SEED (a decimal
// number) before any world seeds it from the system; anything else is
// refused with a message and changes nothing.
static void SeedFromEnvironment() {
    const char* text = std::getenv("MORVAITH_SEED");
    if (!text || !*text)
        return;
    char* stop = nullptr;
    const unsigned long long seed = std::strtoull(text, &stop, 10);
    // Refuses trailing characters, as in "12x", and values over 32 bits; strtoull returns its
    // maximum on overflow, so that is caught too. The minus test is needed because strtoull
    // accepts a sign and wraps the value round.
    if (*stop || text[0] == '-' || seed > 0xFFFFFFFFull) {
        std::fprintf(stderr, "MORVAITH_SEED: not a seed \"%s\"\n", text);
        return;
    }
    SharedRandom().SeedFrom(std::uint32_t(seed));
}

// Runs the whole program and returns the exit code. Steps depend on earlier ones, and each early
// return must undo what is in place by then: from step 10 on the old out-of-memory handler, and
// after step 16 the window as well.
int RunGame(const std::string& commandLine) {
    SeedFromEnvironment();
    ShellSystems& sys = GetShellSystems();
    // Must come before the first use of a system: apart from the host and the window, null
    // pointers are replaced here and not checked again where they are used.
    FillMissingSystems(sys);
    ShellValues& values = GetShellValues();
    CSettings& settings = GetSettings();
    g_missing.clear();

    // 1-2. Start-up texts and the graphics check.
    std::vector<std::string> texts = LoadStartupTexts(*sys.host);
    if (ProbeDirectXVersion() < 0x700) {
        sys.host->ShowBox("CRITICAL ERROR", texts[0], MessageBoxIcon::Warning, MessageBoxButtons::Ok);
        return kExitNoGraphics;
    }

    // 3. Archive classes. Parties made from here on (presets, traders, the
    // players' parties) hold the game's own items, and their heroes are made
    // from the units database.
    InstallPartyItems();
    InstallHeroOutfitter();
    if (sys.newGameDataRecord)
        RegisterArchiveClass(1, sys.newGameDataRecord);
    else
        NoteMissing("archive class 1 (game data trader record)");
    if (sys.newPartyRecord)
        RegisterArchiveClass(2, sys.newPartyRecord);
    else
        NoteMissing("archive class 2 (party preset)");

    // 4-5. Command line, caption.
    values.start = ParseCommandLine(commandLine);
    SetMessageBoxCaption(values.caption);

    // 7. One copy per user.
    if (!sys.host->AcquireInstanceLock()) {
        std::fprintf(stderr, "Morvaith is already running.\n");
        return kExitAnotherInstance;
    }

    // 8-9. Paths, rules, settings; the command line's values for this run.
    values.applicationFolder = sys.host->GetCurrentFolder() + "\\";
    if (!sys.worlds->IsPresent())
        NoteMissing("client world and game flow");
    sys.worlds->SetApplicationPath();
    sys.worlds->LoadRulesConfig(values.applicationFolder + "config\\ai.reg");
    settings.Load(kSettingsKeyPath);
    CCommandLineSettings commandLineSettings;
    // Has to follow Load, which would otherwise overwrite the command line's values, and come
    // before the steps that read the settings.
    commandLineSettings.Apply(values.start, settings);

    // 10. Out-of-memory handler.
    std::new_handler previousHandler = InstallOutOfMemoryHandler();

    // 11-12. Worlds and camera. Both worlds' map-object managers make units
    // with their halves.
    RegisterUnitClasses();
    RegisterPlayerHalves();
    // The game protocol's log lines (players accepted and dropped, bad
    // messages with the peer's address) go to standard error.
    if (!GetNetLog())
        SetNetLog(&std::cerr);
    // Test runs read what scripts and commands say on standard error.
    if (platform::TestInputScript::IsTestRun())
        SetConsoleMirror(&std::cerr);
    sys.worlds->ClientInit();
    sys.worlds->ServerCreate();
    if (!sys.camera->IsPresent())
        NoteMissing("camera");
    sys.camera->InitFromSettings(settings, settings.nearClipDistance, settings.farClipDistance,
                                 static_cast<float>(2.0 * M_PI / 7.0));
    sys.worlds->SetCamera(true);

    // 13. Disk space of the work path.
    double freeBytes = GetDiskFreeBytes(settings.workPath);
    // A result of exactly 0 gives no warning. Below the limit the user may go on with OK; Cancel
    // ends the run before any window exists.
    if (freeBytes != 0.0 && freeBytes < kLowDiskBytes) {
        if (sys.host->ShowBox("Warning", texts[1], MessageBoxIcon::Warning, MessageBoxButtons::OkCancel) ==
            MessageBoxResult::Cancel) {
            std::set_new_handler(previousHandler);
            return kExitNoGraphics;
        }
    }

    // 14-16. Mouse device, folders, window.
    if (!sys.ui->IsPresent())
        NoteMissing("interface, mouse and cursor");
    for (const std::string& part : sys.ui->GetMissingParts())
        NoteMissing(part);
    sys.ui->CreateMouseDevice();
    sys.host->CreateFolder(settings.workPath + "saves\\");
    sys.host->CreateFolder(settings.workPath + "mp\\");
    sys.host->CreateFolder(settings.workPath + "textures\\");
    std::string error;
    if (!sys.window->Create(values.caption, settings.videoWidth, settings.videoHeight, &error)) {
        sys.host->ShowBox(values.caption, "Can't create the game window.\n" + error, MessageBoxIcon::Error,
                          MessageBoxButtons::Ok);
        std::set_new_handler(previousHandler);
        return kExitNoDisplay;
    }
    sys.window->HideSystemCursor();

    // 17-20. Camera position, render device, memory flags, gamma.
    sys.camera->SetPosition(settings.cameraDefaultXDeploy, settings.cameraDefaultYDeploy,
                            settings.cameraDefaultHeight);
    if (!sys.device->IsPresent())
        NoteMissing("3D render device (frames go straight to the display)");
    if (!sys.device->Create(settings, &error)) {
        sys.host->ShowBox(values.caption, "Can't create the render device.\n" + error, MessageBoxIcon::Error,
                          MessageBoxButtons::Ok);
        // The window already exists at this point, so this exit has to destroy it, unlike the one
        // above.
        sys.window->Destroy();
        std::set_new_handler(previousHandler);
        return kExitNoDisplay;
    }
    std::uint64_t video = 0, texture = 0;
    sys.device->GetAvailableMemory(&video, &texture);
    values.lowTextureMemory = texture <= kLowMemoryBytes;
    // Compares what is left of video memory after the texture part, guarding the unsigned
    // subtraction: 64 MB and 48 MB leave 16 MB, while a texture size at or above the video size
    // leaves the video size whole instead of wrapping.
    values.lowVideoMemory = (texture < video ? video - texture : video) <= kLowMemoryBytes;
    // Read after the command line's values are applied, so a "-devicetarget_" option counts as
    // well. The cursor shapes below get the opposite of this flag.
    values.drawingTargetSet = settings.drawingTarget != 0;
    SetGamma(*sys.device, settings);

    // 21. Sound.
    if (settings.audio != 0) {
        if (!sys.sound->IsPresent())
            NoteMissing("sound");
        sys.sound->Start(44100, 16);
        sys.sound->InitStreams(settings.workPath + "stream\\", settings.resourcesPath + "streamsn.reg");
        sys.sound->ClearSampleBanks();
        sys.sound->LoadSampleBank(settings.resourcesPath + "sfx.res");
        sys.sound->LoadSampleBank(settings.cdRomPath + "res\\speech.res");
        sys.sound->SetVolumes(settings.audioSfx, settings.audioSpeech, settings.audioStreaming);
    }

    // 22-23. Start-up movies and the first stage of the loading movie.
    static CShellMovieHost movieHost;
    // Set before the first movie, since playback reaches the shell only through this host. It is
    // static because the pointer stays in use after this step, until shutdown clears it.
    SetMovieHost(&movieHost);
    PlayMovieList("Start", true, true, 1, 1);
    SetLoadingMovieName("Progres.bik");
    ShowLoadingMovie(0);
    CloseLoadingMovie();

    // 24. Databases.
    if (!sys.databases->IsPresent())
        NoteMissing("databases");
    for (const std::string& step : sys.databases->GetMissingSteps())
        NoteMissing(step);
    const std::string& res = settings.resourcesPath;
    sys.databases->LoadPerks(res, "database.res");
    sys.databases->LoadQuests(res);
    sys.databases->LoadUnits(res, "database.res");
    sys.databases->LoadSpells(res, "database.res");
    sys.databases->LoadItems(res, "database.res");
    sys.databases->LoadLevers(res);
    sys.databases->LoadAcks(res);
    sys.databases->LoadPrints(res);

    // 25-27. Mouse, cursor shapes, interface.
    sys.ui->StartMouse();
    sys.worlds->AttachDisplay(sys.device->GetDirectDraw());
    sys.ui->LoadCursorShapes(settings.fpsIndependentCursor != 0, false, !values.drawingTargetSet);
    sys.ui->Create(sys.device->GetDirectDraw());

    static CShellControlImpl shellControl;
    // Takes a copy of the current targets and changes only the shell entry, so targets set earlier
    // by others are kept.
    ConsoleTargets targets = GetConsoleCommands().GetTargets();
    targets.shell = &shellControl;
    GetConsoleCommands().SetTargets(targets);
    // Repeats the notes gathered so far; anything noted after this loop would reach standard error
    // only.
    for (const std::string& what : g_missing)
        ConsoleLog << what << ": not there yet." << std::endl;

    // 28-30. Campaign map list, start map, gamma again.
    sys.worlds->LoadWorldMapList();
    LoadStartMap();
    SetGamma(*sys.device, settings);

    // 31. The main loop.
    int exitCode = RunMainLoop();

    // Shutdown.
    sys.device->DeleteGeneratedTextures();
    sys.ui->Destroy();
    sys.ui->ShutdownCursor();
    sys.ui->ReleaseMouseDevice();
    sys.device->SetGamma(0, 0, 0);
    ReleaseLoadingMovie();
    SetMovieHost(nullptr);
    sys.device->Destroy();
    // Must come before Save, or values given on the command line for this run would be stored as
    // the user's settings.
    commandLineSettings.Restore(settings);
    settings.Save(kSettingsKeyPath);
    sys.worlds->SetCamera(false);
    sys.worlds->ServerDestroy();
    sys.worlds->ClientDone();
    if (sys.sound)
        sys.sound->Stop();
    std::set_new_handler(previousHandler);
    sys.window->Destroy();
    return exitCode;
}
