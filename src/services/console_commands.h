// The console's command interpreter. A line is a command word with arguments
// or a script fragment for the server world's console script. Commands live in
// a public map, always available, and a developer map that opens only after
// the unlock word has been typed in this run and never works in a network
// game. All output goes to the console log channel, one line per message.
//
// Lines come from the player only: the console window, "exec" files the player
// names and the game's own start file. Nothing received from the network is
// ever passed here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/world_facades.h"

class CConsoleCommands {
public:
    using Arguments = std::vector<std::string>;

    // How deeply "exec" files may run one another.
    static constexpr int kMaxExecDepth = 8;
    // Lines one top-level "exec" may run in all, nested files included.
    static constexpr int kMaxExecLines = 100000;

    explicit CConsoleCommands(const ConsoleTargets& targets = ConsoleTargets());
    CConsoleCommands(const CConsoleCommands&) = delete;
    CConsoleCommands& operator=(const CConsoleCommands&) = delete;

    void SetTargets(const ConsoleTargets& targets) { m_targets = targets; }
    const ConsoleTargets& GetTargets() const { return m_targets; }

    void ExecuteLine(const std::string& line);

    // Runs prefix + word + (" " + argument)... + suffix as console script;
    // 1 on success, else 0 after writing "Script error: " and the error text.
    int RunConsoleScript(const std::string& prefix, const std::string& word, const Arguments& arguments,
                         const std::string& suffix);

    bool IsDeveloperUnlocked() const { return m_developerUnlocked; }

private:
    using Handler = void (CConsoleCommands::*)(const Arguments&);

    void FillMaps();
    bool IsNetworkGame();
    bool IsUnlockWord(const std::string& word) const;

    // Public commands.
    void Console(const Arguments& args);
    void LastFps(const Arguments& args);
    void Exec(const Arguments& args);
    void Kick(const Arguments& args);
    void Ban(const Arguments& args);
    void Fps(const Arguments& args);
    void Rate(const Arguments& args);
    void LocalRate(const Arguments& args);

    // Developer commands.
    void Help(const Arguments& args);
    void DebugInfo(const Arguments& args);
    void History(const Arguments& args);
    void Filter(const Arguments& args);
    void Show(const Arguments& args);
    void ListVar(const Arguments& args);
    void LoadVar(const Arguments& args);
    void Give(const Arguments& args);
    void FadeOut(const Arguments& args);
    void Join(const Arguments& args);
    void Server(const Arguments& args);
    void MemUsage(const Arguments& args);
    void LootAll(const Arguments& args);
    void Net(const Arguments& args);
    void Disconnect(const Arguments& args);
    void GenerateAcks(const Arguments& args);
    void Days(const Arguments& args);
    void PartyResend(const Arguments& args);

    void PostPlayerRequest(int code, const Arguments& args);

    ConsoleTargets m_targets;
    std::map<std::string, Handler> m_publicCommands;
    std::map<std::string, Handler> m_developerCommands;
    bool m_developerUnlocked = false;

    int m_execDepth = 0;
    int m_execLinesLeft = 0;
    bool m_execStopped = false;
};

// The game's one interpreter.
CConsoleCommands& GetConsoleCommands();

// Executes one console line with the game's interpreter.
void ExecuteConsoleLine(const std::string& line);
int RunConsoleScript(const std::string& prefix, const std::string& word,
                     const std::vector<std::string>& arguments, const std::string& suffix);
