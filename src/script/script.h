// A script program: the compiled blocks, declared scripts and globals of one
// or more script texts, the first compile error, and the threads started
// from WorldScript blocks. The server world holds two (map scripts, and
// console and weather scripts); compiling is here, running is the run-time's.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_lexer.h"
#include "script/script_records.h"

class CStream;
class IObjectResolver;

// One running statement sequence; the run-time drives it.
struct CScriptThread {
    CScriptBlock* block = nullptr;
    std::int32_t pc = 0;
    std::int32_t ticks = 0;
    std::int32_t sleepStart = -1;
};

class CScript {
public:
    CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    ~CScript();

    // Compiles one text into the program; 1 on success, else 0 with the
    // error in GetLastError() and the program exactly as it was before.
    // With `start` set the text's WorldScript block starts as a thread.
    int LoadText(std::string text, int start = 1);
    // Reads the file as ReadTextFile does and compiles it with the start flag
    // set; code 17 at line 0 when it cannot be read.
    int LoadFile(const std::string& path);
    const SSCError& GetLastError() const { return error_; }
    // Records an error and returns 0, so a failing parser returns it directly.
    int SetError(std::int32_t line, std::int32_t code, const std::string& text);

    // Empties the program.
    void Reset();

    // Blocks: ordinary ones numbered 1, 2, ...; start-up ones 0x80000001, ...
    CScriptBlock* AddBlock();
    CScriptBlock* AddWorldBlock();
    CScriptBlock* FindBlock(std::int32_t number) const;
    // The first script of that name; a "!n!" private name falls back to its plain part.
    int FindScript(const std::string& name) const;
    // "!n!name" for the n-th text after the first; the name itself for the first.
    std::string MangleName(std::string_view name) const;
    void StartThread(CScriptBlock* block);

    // The first global group of that plain name, or null.
    CScriptGroup* FindGlobalGroup(const std::string& name);

    int IsReady() const { return ready_; }
    int GetTextCount() const { return textCount_; }
    const std::vector<std::unique_ptr<CScriptBlock>>& GetBlocks() const { return blocks_; }
    const std::vector<std::unique_ptr<CScriptBlock>>& GetWorldBlocks() const { return worldBlocks_; }
    const std::vector<SSCScript>& GetScripts() const { return scripts_; }
    const CScriptVarSet& GetGlobals() const { return globals_; }
    CScriptVarSet& GetGlobals() { return globals_; }
    const std::list<CScriptThread>& GetThreads() const { return threads_; }

    // The compiled records in their stream forms: ordinary blocks, start-up
    // blocks, declared scripts, globals; then the ready flag and text count.
    void SaveCompiled(CStream& stream) const;
    // Replaces the compiled records from a stream; a stream that fails any
    // check fails the whole load and leaves the program as it was.
    bool LoadCompiled(CStream& stream, IObjectResolver& resolver);

private:
    struct Snapshot;
    Snapshot TakeSnapshot() const;
    void RestoreSnapshot(const Snapshot& snapshot);

    int Compile(std::string& text, int start);
    bool NextToken(SSCToken& token, bool reportEnd = true);
    int ExpectToken(std::int32_t id);
    int LoadDeclarations(SSCScript& target, bool privateNames);
    int LoadSections(SSCScript& script);
    int LoadConditions(CScriptBlock& block, const CScriptVarSet* parameters);
    int LoadStatements(CScriptBlock& block, const CScriptVarSet* parameters);
    int LoadFunction(SSCCmd& node, std::int32_t id, const CScriptVarSet* parameters, const char* signature,
                     bool singleValue, bool scriptCall);
    int LoadArgument(SSCCmd& node, char letter, const SSCToken& arg, const CScriptVarSet* parameters,
                     std::size_t slot);
    int LoadAssignOperator(SSCCmd& node, const CScriptVarSet* parameters, const std::string& name);
    int FindGlobal(int kind, std::string_view name) const;
    // The first script of exactly that name, or -1.
    int ScriptIndexOf(std::string_view name) const;
    void AddScript(const SSCScript& script);
    void RebuildScriptIndex();

    std::vector<std::unique_ptr<CScriptBlock>> blocks_;
    std::vector<std::unique_ptr<CScriptBlock>> worldBlocks_;
    std::vector<SSCScript> scripts_;
    // Name to the first script of that name: calls and bodies look scripts up
    // by name, and a zone may declare thousands.
    std::unordered_map<std::string, int> scriptIndex_;
    CScriptVarSet globals_;
    std::list<CScriptThread> threads_;
    int ready_ = 0;
    int textCount_ = 0;
    SSCError error_;

    // One compile's tokens and nesting depth.
    SSCTokenList tokens_;
    int depth_ = 0;
};

// Reads a whole text file: CR LF becomes LF, the text ends at its first NUL.
bool ReadTextFile(const std::string& path, std::string& text);
// The text that file bytes hold, as ReadTextFile makes it.
std::string TextFileContent(std::string_view raw);
