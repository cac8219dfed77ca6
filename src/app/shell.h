// The shell: the entry point's start-up and shutdown, the process-wide values
// the rest of the shell reads, the main loop, the window procedure with the
// input router, frame drawing, the movie list and the graphics probe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_services.h"
#include "platform/window_messages.h"

class CSettings;

// ---- start-up texts ----

constexpr const char* kStartupTextsFile = ".\\res\\sysmsg.txt";
constexpr int kStartupTextCount = 2;
// Built-in texts: no graphics, low disk space.
extern const char* const kBuiltInStartupTexts[kStartupTextCount];

// One text per line of the file; every text the built-in one when the file
// is missing or has fewer lines than there are texts.
std::vector<std::string> LoadStartupTexts(IShellHost& host, const std::string& path = kStartupTextsFile);

// ---- command line ----

struct StartOptions {
    std::string startMap;
    std::string startMapObjects;
    std::string startScript;
    std::optional<int> benchmarkFrames; // "-benchmark_N"
    std::optional<int> drawingTarget;   // "-devicetarget_N"
    // "-newgame": without a map-object file, a new game of the campaign
    // (from the party preset) in place of the main menu.
    bool newGame = false;
};

// Words at single blanks; the first rule that matches a word applies.
StartOptions ParseCommandLine(const std::string& commandLine);
StartOptions ParseCommandLineWords(const std::vector<std::string>& words);

// The command line's settings hold for this run only: they win over the
// stored values, and the stored values are what is written back at exit.
class CCommandLineSettings {
public:
    void Apply(const StartOptions& options, CSettings& settings);
    // Puts the values that were loaded back before the settings are saved.
    void Restore(CSettings& settings) const;

private:
    bool applied_ = false;
    std::int32_t createOutputInfo_ = 0;
    std::int32_t numberOfFrames_ = 0;
    std::int32_t drawingTarget_ = 0;
    bool benchmark_ = false;
    bool deviceTarget_ = false;
};

// ---- tokenizer ----

class CStringTokenizer {
public:
    CStringTokenizer(std::string source, std::string separator);
    // Restarts at position 0 and returns Next.
    const char* First();
    // The next piece, or null at the end.
    const char* Next();

private:
    std::string source_;
    std::string separator_;
    std::size_t position_ = 0;
    std::string piece_;
};

void RemoveCarriageReturns(std::string& text);

// ---- process-wide values ----

constexpr int kExitNoGraphics = 57005; // 0xDEAD
constexpr int kExitAnotherInstance = -1;
// The window or the render device could not be made.
constexpr int kExitNoDisplay = 1;
constexpr double kLowDiskBytes = 314572800.0;
constexpr std::uint64_t kLowMemoryBytes = 8388608;
constexpr int kTickLength = 55;

struct ShellValues {
    std::string caption = "Morvaith";
    std::string className = "Morvaith";
    std::string applicationFolder;
    StartOptions start;
    bool quitAllowed = true;
    bool lowTextureMemory = false;
    bool lowVideoMemory = false;
    bool drawingTargetSet = false;
};
ShellValues& GetShellValues();

// Posts the quit message when quitting is allowed.
bool RequestQuit(int exitCode);
void SetQuitAllowed(bool allowed);

// Free bytes on the file system of a path; 0 when the query fails.
double GetDiskFreeBytes(const std::string& path);

// The graphics version the game finds: 0x700 when an OpenGL 3.3 context can
// be made, else 0.
unsigned ProbeDirectXVersion();

// ---- start-up and shutdown ----

// Runs the whole game: start-up, the main loop and shutdown. Returns the
// process's exit code.
int RunGame(const std::string& commandLine);

// Loads the map named on the command line; 1 on success.
int LoadStartMap();

// The subsystems start-up found missing, in the order it reached them.
const std::vector<std::string>& GetMissingSubsystems();

// ---- main loop ----

struct LoopState {
    std::uint32_t serverAccumulator = 0;
    std::uint32_t clientAccumulator = 0;
    float clientSpeed = 1.0f;
    std::uint32_t lastTime = 0;
    bool frameDrawn = false;
    bool active = false;
    bool activationPending = false;
    bool speedTrace = false;
    // The game's tick: kTickLength, or shorter while the player speeds the
    // game up. The camera keeps real time either way.
    std::uint32_t tickLength = kTickLength;
};
LoopState& GetLoopState();

// The client speed for a number of buffered server ticks and the current
// interpolation factor; *balance receives n - factor.
float ComputeClientSpeed(int bufferedTicks, float factor, float* balance);

// One pass of the main loop; false once the quit message is taken (its code
// in *exitCode).
bool MainLoopPass(int* exitCode);
// The frame part of a pass (ticks, game flow, speed, camera, drawing) for
// `elapsed` milliseconds of real time.
void RunFrame(std::uint32_t elapsed);
// Passes until the quit message; an exception ends the loop with the
// "General Game Error" box. Returns the quit code.
int RunMainLoop();

// ---- window procedure and input ----

std::int64_t MainWindowProc(const platform::WindowMessage& message);
int RouteInputMessage(const platform::WindowMessage& message);
void PumpMessages();

// ---- frame drawing ----

void RenderFrame(bool present, bool overlay);

// ---- movie list ----

// How a movie of a list is played (tests replace it).
using MoviePlayer = bool (*)(const char* path, std::uint32_t frameTime, bool keysEnd, bool keysAdvance,
                             bool clearFirst, bool stopSounds, bool useFourCC);
void SetMoviePlayer(MoviePlayer player);
// One movie through the same player.
bool PlayOneMovie(const char* path, std::uint32_t frameTime, bool keysEnd, bool keysAdvance, bool clearFirst,
                  bool stopSounds, bool useFourCC);

void PlayMovieList(const char* list, bool clearBefore, bool clearAfterEach, int optionA, int optionB);
