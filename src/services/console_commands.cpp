/*
 * Turns typed text into game actions. A line is split into words, and the first word selects a
 * script fragment, the quit request or a handler from one of two command tables. Public handlers
 * are open to everyone, while script fragments and developer handlers need a typed unlock word
 * first and do nothing in a network game. Handlers act through target pointers that may be null
 * and through the interface host, and they answer in ConsoleLog. Command files feed their lines
 * back through the same entry point, so one shared object holds the nesting depth, the remaining
 * line budget and the unlocked state.
 */
#include "services/console_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/string_helpers.h"
#include "platform/ascii.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "services/debug_info.h"
#include "services/interface_host.h"
#include "services/log_channels.h"

namespace {

// The unlock word, each byte exclusive-or'ed with kUnlockKey. It only gates
// cheats; it guards nothing.
constexpr unsigned char kUnlockKey = 0x5C;
constexpr unsigned char kUnlockWord[] = {0x3D, 0x32, 0x2A, 0x35, 0x30, 0x34, 0x39, 0x3D, 0x2E, 0x28};

// Both rate commands clamp to this range in bytes per second, so "rate 100" sets 500, and text
// without a number parses as 0 and also sets 500.
constexpr int kMinRate = 500;
constexpr int kMaxRate = 100000;

// Flushes after every message, so the text reaches the log before the next command runs.
void Print(const std::string& text) {
    ConsoleLog << text << '\n' << std::flush;
}

// The leading decimal integer like atoi, but held to the int range instead of
// overflowing.
int ParseInt(const std::string& text) {
    // strtoll itself saturates at the long long limits, so the clamp below sees a usable value
    // however many digits were typed: "3000000000" becomes 2147483647. Text without a leading
    // number gives 0, which the player commands then take as player 0.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Reads the leading number and ignores what follows it; text with no number gives 0.
float ParseFloat(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

// "%g" keeps six significant digits, so 1234567 is written as 1.23457e+06. ListVar uses this for
// the file that LoadVar reads, so a dumped value comes back with that precision. The longest
// result is far shorter than the buffer.
std::string FormatFloat(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// Resolves the path the same way as WriteTextFile, so a name given to listvar finds the same file
// when given to loadvar.
bool ReadTextFile(const std::string& path, std::string& text) {
    return ReadWholeFile(ResolveHostPath(path), text);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    return ReplaceFileContents(ResolveHostPath(path), text);
}

// Together with IsSwitchOff this splits words three ways. A word that matches neither must be
// handled by the caller: Fps and Show leave the setting as it is, Filter reports an error.
bool IsSwitchOn(const std::string& word) {
    return word == "1" || word == "on";
}
bool IsSwitchOff(const std::string& word) {
    return word == "0" || word == "off";
}

// Days since 1 January 1970 of a proleptic Gregorian date; a day past the end
// of its month runs on into the next month.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from 1 March, so January and February belong to the year before. That puts
    // the leap day at the very end of the year, where it cannot shift the months before it.
    year -= month <= 2;
    // Subtracting 399 makes the division round down for negative years. January of year 0 becomes
    // year -1, which must fall in era -1 with yearOfEra 399, not in era 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Gives the days before the month, counted from March, without a table: March (0) gives 0,
    // April (1) gives 155 / 5 = 31, May (2) gives 308 / 5 = 61.
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1
    // January 1970. For that date era is 4 and dayOfEra is 135080, so 584388 + 135080 - 719468
    // gives 0. The day is added unchecked, which lets it run past the end of the month.
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

// "ddmmyyyy": eight digits, month 1..12, day 1..31.
bool ParseDate(const std::string& text, std::int64_t& days) {
    // The digit test must come before the std::stoi calls, which throw on text that does not start
    // with a number. It also rules out signs and spaces, which std::stoi would accept.
    if (text.size() != 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int day = std::stoi(text.substr(0, 2));
    const int month = std::stoi(text.substr(2, 2));
    const int year = std::stoi(text.substr(4, 4));
    // The day is not checked against the length of the month: "31022000" passes and counts as 2
    // March 2000. The output is written only when the date is accepted.
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return false;
    days = DaysFromCivil(year, month, day);
    return true;
}

// Join and Server pass these fields along with the server or map name; the two differ only in the
// last one.
const HeroFields kJoinHero{"Human Hero", "F", "Hercules"};
const HeroFields kServerHero{"Human Hero", "F", "Serv"};

// One row of a placement table. The rectangle holds left, top, right and bottom edges, not a width
// and height: "right" spans 600 to 800 on an 800 by 600 screen.
struct NamedRect {
    const char* name;
    ScreenRect rect;
};

// Each place has a long and a short name with equal rectangles, so a change to one row must be
// made to its twin. Names must be lower case, because ExecuteLine lower-cases the arguments before
// they are compared.
constexpr NamedRect kConsolePlaces[] = {
    {"left", {0, 0, 200, 600}},     {"l", {0, 0, 200, 600}},          {"right", {600, 0, 800, 600}},
    {"r", {600, 0, 800, 600}},      {"top", {0, 0, 800, 150}},        {"t", {0, 0, 800, 150}},
    {"bottom", {0, 450, 800, 600}}, {"b", {0, 450, 800, 600}},        {"center", {200, 150, 600, 450}},
    {"c", {200, 150, 600, 450}},    {"fullscreen", {0, 0, 800, 600}}, {"f", {0, 0, 800, 600}},
};

// The panels keep a margin of 10 from the screen edges: the right-hand ones span 510 to 790 on a
// width of 800. Long and short names are paired as in the console table.
constexpr NamedRect kDebugInfoPlaces[] = {
    {"left", {10, 10, 290, 590}},      {"l", {10, 10, 290, 590}},       {"right", {510, 10, 790, 590}},
    {"r", {510, 10, 790, 590}},        {"lefttop", {10, 10, 290, 290}}, {"lt", {10, 10, 290, 290}},
    {"righttop", {510, 10, 790, 290}}, {"rt", {510, 10, 790, 290}},
};

// The array reference lets the compiler supply the table size, so rows can be added freely. The
// result points into the table, which lives as long as the program; null means the name is
// unknown, and the callers report that.
template <std::size_t N> const ScreenRect* FindPlace(const NamedRect (&places)[N], const std::string& name) {
    for (const NamedRect& place : places)
        if (name == place.name)
            return &place.rect;
    return nullptr;
}

// Ties a name typed after "filter" to the bits it sets or clears in LogFilterMask.
struct FilterChannel {
    const char* name;
    std::uint32_t bits;
};

// "none" has no bits, so it has an effect only as the single argument, where it clears the whole
// mask; "filter none on" changes nothing. "all" covers the low eight bits.
constexpr FilterChannel kFilterChannels[] = {
    {"none", 0},      {"ai", kLogAi},   {"event", kLogEvent},       {"graphics", kLogGraphics},
    {"rpg", kLogRpg}, {"net", kLogNet}, {"unitacks", kLogUnitAcks}, {"all", 255},
};

// Printed row by row by Help. This text is separate from the command tables, so a new command
// needs its row here as well as its entry in FillMaps.
const char* const kHelpLines[] = {
    "Commands are:",
    "HELP",
    "  show this screen",
    "DEBUGINFO [pos]",
    "  change debug info position; <pos> = l<eft>, r<ight>, rt, righttop, lt, lefttop",
    "CONSOLE [pos]",
    "  change console position; <pos> = l<eft>, r<ight>, t<op>, b<ottom>, c<enter>, f<ullscreen>",
    "HISTORY [N lines]",
    "  change console history depth",
    "FILTER <[type] [1|on|0|off]]>",
    "  filter system messages; [type] = none, ai, event, graphics, rpg, net, unitacks, all",
    "LISTVAR [N player] <[output file name]>",
    "  dump list of global script variables to console and to file if needed",
    "LOADVAR [N player] [input file name]",
    "  load previously dumped list of global script variables from file",
    "LASTFPS",
    "  show last fps",
    "EXEC<UTE> [input file name]",
    "  execute text file with console commands",
    "QUIT, EXIT",
    "  exit game",
};

} // namespace

// Any pointer in the targets may be null. Handlers test the one they need before using it, and a
// new handler has to do the same.
CConsoleCommands::CConsoleCommands(const ConsoleTargets& targets) : m_targets(targets) {}

// Runs at the start of each ExecuteLine and writes the same handlers under the same keys, so
// repeating it is harmless, also when an exec file calls ExecuteLine again from inside a handler.
// Keys must be lower case to be found. The table chosen here decides whether a command needs the
// unlock word and whether it is blocked in a network game.
void CConsoleCommands::FillMaps() {
    m_publicCommands["console"] = &CConsoleCommands::Console;
    m_publicCommands["lastfps"] = &CConsoleCommands::LastFps;
    m_publicCommands["exec"] = &CConsoleCommands::Exec;
    m_publicCommands["execute"] = &CConsoleCommands::Exec;
    m_publicCommands["kick"] = &CConsoleCommands::Kick;
    m_publicCommands["ban"] = &CConsoleCommands::Ban;
    m_publicCommands["fps"] = &CConsoleCommands::Fps;
    m_publicCommands["rate"] = &CConsoleCommands::Rate;
    m_publicCommands["localrate"] = &CConsoleCommands::LocalRate;

    m_developerCommands["help"] = &CConsoleCommands::Help;
    m_developerCommands["debuginfo"] = &CConsoleCommands::DebugInfo;
    m_developerCommands["history"] = &CConsoleCommands::History;
    m_developerCommands["filter"] = &CConsoleCommands::Filter;
    m_developerCommands["show"] = &CConsoleCommands::Show;
    m_developerCommands["listvar"] = &CConsoleCommands::ListVar;
    m_developerCommands["loadvar"] = &CConsoleCommands::LoadVar;
    m_developerCommands["give"] = &CConsoleCommands::Give;
    m_developerCommands["fadeout"] = &CConsoleCommands::FadeOut;
    m_developerCommands["join"] = &CConsoleCommands::Join;
    m_developerCommands["server"] = &CConsoleCommands::Server;
    m_developerCommands["memusage"] = &CConsoleCommands::MemUsage;
    m_developerCommands["lootall"] = &CConsoleCommands::LootAll;
    m_developerCommands["net"] = &CConsoleCommands::Net;
    m_developerCommands["disconnect"] = &CConsoleCommands::Disconnect;
    m_developerCommands["generateacks"] = &CConsoleCommands::GenerateAcks;
    m_developerCommands["days"] = &CConsoleCommands::Days;
    m_developerCommands["partyresend"] = &CConsoleCommands::PartyResend;
}

// False when there is no app, so a true result also tells the caller that m_targets.app can be
// dereferenced; PostPlayerRequest relies on that.
bool CConsoleCommands::IsNetworkGame() {
    return m_targets.app && m_targets.app->IsNetworkGame();
}

bool CConsoleCommands::IsUnlockWord(const std::string& word) const {
    // sizeof equals the number of letters because each element is one byte and the table has no
    // terminator. Checking the length first keeps the loop inside the table.
    if (word.size() != sizeof kUnlockWord)
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) ^ kUnlockKey) != kUnlockWord[i])
            return false;
    return true;
}

// The checks run in a fixed order: script fragments, quit, public commands, the unlock word, then
// developer commands. Public names are therefore found before the lock is looked at, and while
// locked a developer command gets the same "Unknown command" as a misspelt word.
void CConsoleCommands::ExecuteLine(const std::string& line) {
    FillMaps();
    std::vector<std::string> words;
    SplitWords(line.c_str(), words);
    if (words.empty())
        return;
    std::string command = words.front();
    Arguments arguments(words.begin() + 1, words.end());

    // Script fragments keep their letter case.
    const char first = command.front();
    if (first == '@' || first == '#' || first == '$') {
        // Refused without a message, both before unlocking and in a network game.
        if (!m_developerUnlocked || IsNetworkGame())
            return;
        // The marker is dropped and the rest is wrapped in a call: "@Foo 1 2" becomes
        // "WorldScript(Foo 1 2)" and "#x" becomes "WorldScript( ConsoleFloat( x ))".
        const std::string word = command.substr(1);
        if (first == '@')
            RunConsoleScript("WorldScript(", word, arguments, ")");
        else if (first == '#')
            RunConsoleScript("WorldScript( ConsoleFloat( ", word, arguments, " ))");
        else
            RunConsoleScript("WorldScript( ConsoleString( ", word, arguments, " ))");
        return;
    }

    // The tables and the handlers compare against lower-case text. Arguments are folded too, so
    // file, map and player names also reach the handlers in lower case.
    command = AsciiToLower(command);
    for (std::string& argument : arguments)
        argument = AsciiToLower(argument);

    if (command == "quit" || command == "exit") {
        if (m_targets.shell)
            m_targets.shell->RequestQuit(0);
        return;
    }
    if (auto found = m_publicCommands.find(command); found != m_publicCommands.end()) {
        (this->*found->second)(arguments);
        return;
    }
    if (!m_developerUnlocked) {
        // The word only unlocks; it runs nothing itself. The flag stays set for later lines, and
        // nothing here clears it.
        if (IsUnlockWord(command)) {
            m_developerUnlocked = true;
            Print("Activated!");
        } else {
            Print("Unknown command");
        }
        return;
    }
    if (auto found = m_developerCommands.find(command); found != m_developerCommands.end()) {
        // In a network game a known developer command is dropped silently rather than reported as
        // unknown.
        if (!IsNetworkGame())
            (this->*found->second)(arguments);
        return;
    }
    Print("Unknown command");
}

// Joins the pieces into one script text with a single space before each argument, and runs it on
// the server. Returns 1 on success and 0 when there is no server or the script failed; only the
// failure prints a message.
int CConsoleCommands::RunConsoleScript(const std::string& prefix, const std::string& word,
                                       const Arguments& arguments, const std::string& suffix) {
    std::string text = prefix + word;
    for (const std::string& argument : arguments)
        text += " " + argument;
    text += suffix;
    if (!m_targets.server)
        return 0;
    ConsoleScriptError error;
    if (m_targets.server->RunConsoleScript(text, true, &error) == 0) {
        Print("Script error: " + error.text);
        return 0;
    }
    return 1;
}

// ---- public commands ----

void CConsoleCommands::Console(const Arguments& args) {
    const ScreenRect* place = args.empty() ? nullptr : FindPlace(kConsolePlaces, args[0]);
    if (!place) {
        Print("Invalid console position");
        return;
    }
    if (CInterfaceHost* host = GetInterfaceHost())
        host->SetConsolePlacement(*place);
}

void CConsoleCommands::LastFps(const Arguments&) {
    if (!m_targets.frameTime)
        return;
    // A frame shorter than the clock's resolution counts as 1 ms.
    const std::uint32_t frameTime = std::max<std::uint32_t>(m_targets.frameTime->GetFrameTime(), 1);
    // Whole-number division: a frame of 16 ms shows 62, and one longer than a second shows 0.
    Print("Current FPS: " + std::to_string(1000 / frameTime));
}

// Runs each line of a file through ExecuteLine, which may come back here for a nested exec.
// m_execDepth, m_execLinesLeft and m_execStopped are shared by all levels, so the limits hold for
// the whole run and not for each file.
void CConsoleCommands::Exec(const Arguments& args) {
    if (args.empty()) {
        Print("usage: exec<ute> [input file name]");
        return;
    }
    std::string name = args[0];
    // The two quotes are removed independently, so a name with only one of them is accepted as
    // well.
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    if (!name.empty() && name.back() == '"')
        name.pop_back();

    if (m_execDepth >= kMaxExecDepth) {
        // A file that runs itself (or a longer cycle) ends here, and so does
        // every file above it.
        Print("Cannot execute " + name + ": exec files nested more than " + std::to_string(kMaxExecDepth) +
              " deep");
        m_execStopped = true;
        return;
    }
    std::string text;
    if (!ReadTextFile(name, text)) {
        Print("Cannot open file " + name + " for reading");
        return;
    }
    // Only the outermost file sets the budget. Resetting it in a nested file would let files that
    // call each other run without a bound on the total.
    if (m_execDepth == 0) {
        m_execLinesLeft = kMaxExecLines;
        m_execStopped = false;
    }
    ++m_execDepth;
    for (const std::string& line : SplitTextLines(text)) {
        // Tested before every line, so a stop raised in a nested file ends each enclosing loop as
        // control returns to it.
        if (m_execStopped)
            break;
        if (m_execLinesLeft <= 0) {
            Print("Cannot execute " + name + ": more than " + std::to_string(kMaxExecLines) +
                  " lines run by one exec");
            m_execStopped = true;
            break;
        }
        // Charged before the line runs, so that a nested exec sees the reduced budget. Blank lines
        // count too.
        --m_execLinesLeft;
        ExecuteLine(line);
    }
    --m_execDepth;
    // The flag must stay set until the outermost file is left, otherwise a file further up would
    // carry on with its remaining lines.
    if (m_execDepth == 0)
        m_execStopped = false;
}

// Shared by Kick and Ban, which differ only in the request code. It needs exactly one argument and
// ignores anything else silently, as it does outside a network game.
void CConsoleCommands::PostPlayerRequest(int code, const Arguments& args) {
    if (args.size() != 1 || args[0].empty())
        return;
    std::string name = args[0];
    // Only a matching pair of quotes is removed; the length test keeps a lone quote from being
    // counted as both ends. A pair with nothing between leaves an empty name, which is dropped
    // below.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return;
    // The server decides whether the player may do this.
    if (IsNetworkGame())
        m_targets.app->PostRequest(code, name);
}

void CConsoleCommands::Kick(const Arguments& args) {
    PostPlayerRequest(2, args);
}

void CConsoleCommands::Ban(const Arguments& args) {
    PostPlayerRequest(3, args);
}

void CConsoleCommands::Fps(const Arguments& args) {
    if (args.empty()) {
        Print("Invalid number of parameters for command \"FPS\"");
        return;
    }
    CInterfaceHost* host = GetInterfaceHost();
    if (!host)
        return;
    if (IsSwitchOn(args[0]))
        host->ShowFps(true);
    else if (IsSwitchOff(args[0]))
        host->ShowFps(false);
}

void CConsoleCommands::Rate(const Arguments& args) {
    if (args.size() != 1) {
        Print("Rate has one parameter - connection rate in bytes per second");
        return;
    }
    if (m_targets.app)
        m_targets.app->SetConnectionRate(std::clamp(ParseInt(args[0]), kMinRate, kMaxRate));
}

void CConsoleCommands::LocalRate(const Arguments& args) {
    if (args.size() != 1) {
        Print("LocalRate has one parameter - connection rate in bytes per second");
        return;
    }
    if (m_targets.app)
        m_targets.app->SetLocalConnectionRate(std::clamp(ParseInt(args[0]), kMinRate, kMaxRate));
}

// ---- developer commands ----

void CConsoleCommands::Help(const Arguments&) {
    for (const char* line : kHelpLines)
        Print(line);
}

// Places the panel through the interface host when there is one, and otherwise sets the position
// directly on the debug info object.
void CConsoleCommands::DebugInfo(const Arguments& args) {
    const ScreenRect* place = args.empty() ? nullptr : FindPlace(kDebugInfoPlaces, args[0]);
    if (!place) {
        Print("Invalid debug info position");
        return;
    }
    if (CInterfaceHost* host = GetInterfaceHost())
        host->SetDebugPanelPlacement(*place);
    else
        GetDebugInfo().SetPosition(*place);
}

void CConsoleCommands::History(const Arguments& args) {
    if (args.empty()) {
        Print("Invalid parameters");
        return;
    }
    // A negative depth would mean nothing to the console window.
    if (CInterfaceHost* host = GetInterfaceHost())
        host->SetConsoleHistory(std::max(0, ParseInt(args[0])));
}

// Without arguments it prints the state of each channel. With a channel alone it replaces the
// whole mask, so "filter ai" silences the others, while "filter ai on" and "filter ai off" change
// only that channel's bits.
void CConsoleCommands::Filter(const Arguments& args) {
    if (args.empty()) {
        auto state = [](std::uint32_t bit) { return (LogFilterMask & bit) ? "on" : "off"; };
        Print(std::string("AI: ") + state(kLogAi) + "\nEVENT: " + state(kLogEvent) +
              "\nGRAPHICS: " + state(kLogGraphics) + "\nRPG: " + state(kLogRpg) +
              "\nUNITACKS: " + state(kLogUnitAcks) + "\nNET: " + state(kLogNet));
        return;
    }
    const FilterChannel* channel = nullptr;
    for (const FilterChannel& candidate : kFilterChannels)
        if (args[0] == candidate.name)
            channel = &candidate;
    if (!channel) {
        Print("Invalid parameters");
        return;
    }
    if (args.size() == 1) {
        LogFilterMask = channel->bits;
    } else if (IsSwitchOn(args[1])) {
        LogFilterMask |= channel->bits;
    } else if (IsSwitchOff(args[1])) {
        LogFilterMask &= ~channel->bits;
    } else {
        Print("Invalid parameters");
    }
}

void CConsoleCommands::Show(const Arguments& args) {
    if (args.size() < 2) {
        Print("Invalid number of parameters for command \"show\"");
        return;
    }
    // Left unset here because each branch below either assigns it or returns; a new branch must do
    // one of the two.
    DebugDisplay display;
    if (args[0] == "fps")
        display = DebugDisplay::Fps;
    else if (args[0] == "render_info")
        display = DebugDisplay::RenderInfo;
    else if (args[0] == "managers")
        display = DebugDisplay::Managers;
    else if (args[0] == "world_data")
        display = DebugDisplay::WorldData;
    else {
        Print("Invalid parameters in command 'show'");
        return;
    }
    if (!m_targets.client)
        return;
    if (IsSwitchOn(args[1]))
        m_targets.client->SetDebugDisplay(display, true);
    else if (IsSwitchOff(args[1]))
        m_targets.client->SetDebugDisplay(display, false);
}

void CConsoleCommands::ListVar(const Arguments& args) {
    if (args.empty()) {
        Print("usage: listvar [Nplayer] <[output file name]>");
        return;
    }
    PartyVariables variables;
    if (IsNetworkGame()) {
        if (!m_targets.client || !m_targets.client->GetLocalPartyVariables(variables)) {
            Print("Wrong player number");
            return;
        }
    } else {
        // A missing server and an unknown player both end as null and give the same message.
        CServerPlayer* player = m_targets.server ? m_targets.server->FindPlayer(ParseInt(args[0])) : nullptr;
        if (!player) {
            Print("Wrong player number");
            return;
        }
        player->GetPartyVariables(variables);
    }
    // Builds the file text while printing, one "name value" pair per line. The file leaves out the
    // "=" shown on the console, because LoadVar takes the second field as the value.
    std::string fileText;
    for (const auto& [name, value] : variables) {
        Print(name + " = " + FormatFloat(value));
        fileText += name + " " + FormatFloat(value) + "\n";
    }
    if (args.size() >= 2 && !WriteTextFile(args[1], fileText))
        Print("Cannot open file " + args[1] + " for writing");
}

void CConsoleCommands::LoadVar(const Arguments& args) {
    if (args.size() < 2) {
        Print("usage: loadvar [N player] [input file name]");
        return;
    }
    CServerPlayer* player = m_targets.server ? m_targets.server->FindPlayer(ParseInt(args[0])) : nullptr;
    // Sending variables needs a player with a server half, so one without it is refused like an
    // unknown number, before the file is opened.
    if (!player || !player->HasServerHalf()) {
        Print("Wrong player number");
        return;
    }
    std::string text;
    if (!ReadTextFile(args[1], text)) {
        Print("Cannot open file " + args[1] + " for reading");
        return;
    }
    for (const std::string& line : SplitTextLines(text)) {
        std::vector<std::string> fields;
        SplitFieldsSkipEmpty(line.c_str(), fields, ' ');
        // Lines with fewer than two fields are skipped, and fields after the second are ignored. A
        // value that is not a number is sent as 0.
        if (fields.size() >= 2)
            player->SendPartyVariable(fields[0], ParseFloat(fields[1]));
    }
}

// The player is looked up before the kind is examined, so even "assortment", which does not use
// the player, needs a valid number. "money" or "exp" without an amount falls through to "Give
// what?".
void CConsoleCommands::Give(const Arguments& args) {
    if (args.size() < 2) {
        Print("IMPORTANT: use only from global map");
        Print("give [NPlayer] money [NMoney]");
        Print("give [NPlayer] exp [NExp]");
        return;
    }
    CServerPlayer* player = m_targets.server ? m_targets.server->FindPlayer(ParseInt(args[0])) : nullptr;
    if (!player) {
        Print("Wrong player number");
        return;
    }
    const std::string& kind = args[1];
    if (kind == "money" && args.size() >= 3) {
        player->AddPartyMoney(ParseInt(args[2]));
        player->SendParty();
    } else if (kind == "exp" && args.size() >= 3) {
        const int heroes = player->GetHeroCount();
        // Guards the division below. The amount is split evenly and not given in full to each
        // hero: 1000 among 4 heroes is 250 each.
        if (heroes > 0) {
            const float share = static_cast<float>(ParseInt(args[2])) / static_cast<float>(heroes);
            for (int hero = 0; hero < heroes; ++hero)
                player->AddHeroExperience(hero, share);
        }
        player->SendParty();
    } else if (kind == "assortment") {
        if (CInterfaceHost* host = GetInterfaceHost())
            host->RebuildTopScreenAssortment();
    } else {
        Print("Give what?");
    }
}

void CConsoleCommands::FadeOut(const Arguments& args) {
    if (args.empty()) {
        Print("FADEOUT nMillSec");
        return;
    }
    if (CInterfaceHost* host = GetInterfaceHost())
        host->StartFade(ParseInt(args[0]));
    Print("Ok");
}

void CConsoleCommands::Join(const Arguments& args) {
    if (args.size() != 1) {
        Print("Join has 1 parameter, server name");
        return;
    }
    if (m_targets.app)
        m_targets.app->RequestJoin(args[0], kJoinHero);
}

void CConsoleCommands::Server(const Arguments& args) {
    if (args.size() != 1) {
        Print("Join has 1 parameter, map name");
        return;
    }
    Print("Starting up a server");
    if (m_targets.app)
        m_targets.app->RequestHost(args[0], kServerHero);
}

void CConsoleCommands::MemUsage(const Arguments&) {}

void CConsoleCommands::LootAll(const Arguments&) {
    Print("Looting...");
    if (m_targets.server)
        m_targets.server->LootAll();
}

// The value is read as a number, so the words "on" and "off" both count as 0 here, unlike in fps,
// show and filter. Client and server pass the number on as it is, while time only asks whether it
// is nonzero.
void CConsoleCommands::Net(const Arguments& args) {
    if (args.size() != 2) {
        Print("net client 0/1 - show client traffic");
        Print("net server 0/1 - show server traffic");
        Print("net time 0/1   - show client time counting info");
        return;
    }
    const std::string& item = args[0];
    if (item == "client") {
        if (m_targets.client)
            m_targets.client->SetLocalTrafficLog(ParseInt(args[1]));
    } else if (item == "server") {
        if (CServerPlayer* player = m_targets.server ? m_targets.server->FindPlayer(0) : nullptr)
            player->SetTrafficLog(ParseInt(args[1]));
    } else if (item == "time") {
        if (m_targets.shell)
            m_targets.shell->SetSpeedTrace(ParseInt(args[1]) != 0);
    } else if (item == "zone") {
        if (IsNetworkGame())
            m_targets.app->PostRequest(0, args[1]);
    }
}

void CConsoleCommands::Disconnect(const Arguments&) {
    if (m_targets.app)
        m_targets.app->Disconnect();
}

// Writes a two-line block for each entry that has text, "#say" with the label and then the line
// itself, and skips entries without text.
void CConsoleCommands::GenerateAcks(const Arguments&) {
    if (!m_targets.app)
        return;
    std::vector<std::pair<std::string, std::string>> entries;
    m_targets.app->GetAckEntries(entries);
    std::string text;
    for (const auto& [label, line] : entries) {
        if (line.empty())
            continue;
        text += "#say " + label + "\n" + line + "\n";
    }
    // The file name is appended directly, so the work path has to end with a separator.
    const std::string path = m_targets.app->GetWorkPath() + "scenack.txt";
    if (!WriteTextFile(path, text))
        Print("Cannot open file " + path + " for writing");
}

void CConsoleCommands::Days(const Arguments& args) {
    std::int64_t birth = 0;
    std::int64_t today = 0;
    // Evaluated left to right, so the dates are parsed only when there are exactly two arguments;
    // any failure falls through to the usage text.
    if (args.size() == 2 && ParseDate(args[0], birth) && ParseDate(args[1], today)) {
        // Born at 6:00, counted at 7:01:01.
        const std::int64_t seconds = (today * 86400 + 7 * 3600 + 61) - (birth * 86400 + 6 * 3600);
        // The fixed times of day add 3661 seconds, less than a day, so equal dates give 0 and a
        // later second date gives the plain difference in days.
        Print("Your age: " + std::to_string(seconds / 86400) + " days");
        return;
    }
    Print("usage: days [ddmmyyyy] [DDMMYYYY]");
    Print("ddmmyyyy - date of birth");
    Print("DDMMYYYY - current date");
    Print("example:");
    Print("> days 25011978 01072000");
    Print("Your age: 8192 days");
}

void CConsoleCommands::PartyResend(const Arguments&) {
    if (CServerPlayer* player = m_targets.server ? m_targets.server->FindPlayer(0) : nullptr)
        player->ResendParty();
}

// Created on first use and kept until the program ends. Both free functions below go through it,
// so the unlocked state carries over from one line to the next.
CConsoleCommands& GetConsoleCommands() {
    static CConsoleCommands commands;
    return commands;
}

void ExecuteConsoleLine(const std::string& line) {
    GetConsoleCommands().ExecuteLine(line);
}

// Lets other code run a script with the same text building and error report as the typed
// fragments, but without ExecuteLine's checks for the unlock word and a network game.
int RunConsoleScript(const std::string& prefix, const std::string& word,
                     const std::vector<std::string>& arguments, const std::string& suffix) {
    return GetConsoleCommands().RunConsoleScript(prefix, word, arguments, suffix);
}
