// A script program: the compiled blocks, declared scripts and globals of one
// or more script texts, the first compile error, and the threads started
// from WorldScript blocks. The server world holds two (map scripts, and
// console and weather scripts); compiling is here, running is the run-time's.
#pragma once

#include <cstdint>
#include <deque>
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
class IScriptWorld;
struct SScriptEffect;

// One running statement sequence; the run-time drives it.
struct CScriptThread {
    CScriptBlock* block = nullptr;
    std::int32_t pc = 0;
    std::int32_t ticks = 0;
    std::int32_t sleepStart = -1;
    // The finished flag of the instance whose then-block this thread runs for
    // the first time; null otherwise.
    std::int32_t* killTarget = nullptr;
    CScriptVarSet locals;
};

// A named area: circles (kind 0: cx, cy, squared radius, 0) and rectangles
// (kind 1: x1, y1, x2, y2), each five 32-bit words.
struct CScriptArea {
    std::int32_t number = 0;
    struct Shape {
        std::int32_t kind = 0;
        float values[4] = {0, 0, 0, 0};
    };
    std::vector<Shape> shapes;
};

// Sources a program made; each holds one reference to its world effect.
struct CScriptPointLight {
    CObjectRef effect; // empty slot when none
    std::int32_t number = 0;
    std::int32_t removeAtEnd = 0;
    std::int32_t moving = 0;
    std::int32_t ticksLeft = 0;
    float velocity[3] = {0, 0, 0};
};

struct CScriptParticleSource {
    CObjectRef effect;
    std::int32_t number = 0;
    std::int32_t removeAtEnd = 0;
    std::int32_t moving = 0;
    std::int32_t ticksLeft = 0;
    float velocity[3] = {0, 0, 0};
    std::int32_t lifetime = -1;
};

struct CScriptFXSource {
    CObjectRef effect;
    std::int32_t number = 0;
    std::string sound;
    float position[3] = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    std::int32_t randomized = 0;
    float radius = 0.0f;
    std::int32_t minDelay = 0;
    std::int32_t maxDelay = 0;
    std::int32_t countdown = 0;
};

struct CScriptLightning {
    CObjectRef effect;
    std::int32_t number = 0;
};

// Script floats as integers: NaN gives 0, values beyond int32 clamp.
std::int32_t ScriptTrunc(float value);
// Nearest integer, ties to even, with the same clamping.
std::int32_t ScriptRound(float value);

// The quest under construction, shared by every program of the process.
struct SScriptQuest {
    struct Objective {
        std::int32_t id = 0;
        std::string text;
        float value = 0.0f;
    };
    std::string name;
    std::vector<Objective> objectives;
};
SScriptQuest& ScriptQuest();
// The program text that watches the quest's objectives one after another.
std::string BuildQuestText(const SScriptQuest& quest);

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

    // ---- running ----
    // Limits of one program; beyond them a start does nothing and says so.
    static constexpr std::size_t kMaxThreads = 4096;
    static constexpr std::size_t kMaxInstances = 4096;
    static constexpr std::size_t kMaxAreas = 1024;
    static constexpr std::size_t kMaxAreaShapes = 256;
    static constexpr std::size_t kPointLights = 256;
    // Node evaluations one tick may make; loops nested in loops over a saved
    // program's groups could otherwise run for ages. Beyond it loops stop
    // and threads wait for the next tick.
    static constexpr std::int64_t kWorkBudget = 200000;
    static constexpr std::size_t kMaxSources = 1024;
    // Effect class codes of the sources.
    static constexpr int kSoundEffect = 72;
    static constexpr int kParticleEffect = 74;
    static constexpr int kPointLightEffect = 75;
    static constexpr int kLightningEffect = 77;

    // The world the commands act on; null runs without one.
    void SetWorld(IScriptWorld* world) { world_ = world; }
    IScriptWorld* GetWorld() const { return world_; }
    // One tick of the program.
    void Segment();
    // Runs the thread until it ends or waits; false when it had already ended.
    bool RunThread(CScriptThread& thread);
    void RunThenBlock(CScriptBlock* block, SSCScript& instance);
    void EvaluateSection(const SSCSection& section, SSCScript& instance);
    // Adds a running copy of script `index`; null when refused.
    SSCScript* AddInstance(int index);
    void FreeTemporaries();
    // Drops objects that have left the world from every variable.
    void PurgeRemoved();
    void StopAll();
    void Restart();
    CScriptArea* GetArea(std::int32_t number);
    void DeleteArea(std::int32_t number);
    const std::vector<CScriptArea>& GetAreas() const { return areas_; }
    const std::list<SSCScript>& GetInstances() const { return instances_; }
    const CScriptPointLight* GetPointLights() const { return lights_; }
    const std::list<CScriptParticleSource>& GetParticleSources() const { return particles_; }
    const std::list<CScriptFXSource>& GetSoundSources() const { return sounds_; }
    const std::list<CScriptLightning>& GetLightnings() const { return lightnings_; }
    // Removes every source and takes its effect out of the world.
    void RemoveSources();
    std::list<CScriptThread>& GetThreads() { return threads_; }
    int GetLoopDepth() const { return loopDepth_; }
    // Whether this tick's evaluations went past the budget (said once a tick).
    bool OverBudget();
    std::size_t GetTemporaryCount() const { return tempObjects_.size() + tempGroups_.size(); }

    // Argument evaluation of one node against the locals and the globals.
    void PrepareNode(SSCCmd& node, CScriptVarSet* locals);
    float CalcFunction(SSCCmd& node, CScriptVarSet* locals);
    CObjectRef* CalcObjectFunction(SSCCmd& node, CScriptVarSet* locals);
    CScriptGroup* CalcGroupFunction(SSCCmd& node, CScriptVarSet* locals);
    // Runs one statement; true when the thread is to wait.
    bool Execute(CScriptThread& thread, SSCCmd& node);
    // Lights, sources, environment and presentation; false for other ids.
    bool ExecuteSourceCommand(SSCCmd& node);
    // Players, parties, items and units; false for other ids.
    bool ExecutePlayerCommand(SSCCmd& node);
    // One tick of the sources: randomized sounds, moving lights, particles.
    void StepSources();
    // Compiles the quest under construction into this program.
    int CompileQuest();
    // Whether the text is exactly one expression of the kind (object or
    // group) in this program: the test a quest objective's text must pass
    // before it is pasted into generated source. Leaves the program as it was.
    bool CheckExpression(const std::string& text, int kind);

    // The whole running state (sources, blocks, scripts, globals, instances,
    // threads, areas) in its stream form.
    void SaveState(CStream& stream) const;
    // Replaces the running state from a stream of the given format version;
    // a stream that fails any check leaves the program as it was.
    bool LoadState(CStream& stream, IObjectResolver& resolver, std::int32_t version = 87);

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
    // Appended to by the compiler when a text declares globals: slots that
    // point into the globals are stale after that.
    std::uint32_t GetGlobalsEpoch() const { return globalsEpoch_; }

    // The compiled records in their stream forms: ordinary blocks, start-up
    // blocks, declared scripts, globals; then the ready flag and text count.
    void SaveCompiled(CStream& stream) const;
    // Replaces the compiled records from a stream; a stream that fails any
    // check fails the whole load and leaves the program as it was.
    bool LoadCompiled(CStream& stream, IObjectResolver& resolver);

private:
    struct Snapshot;
    struct Records;
    // Blocks, start-up blocks, scripts and globals as SaveCompiled writes
    // them, every number resolved and every block checked.
    static bool ReadRecords(SSCRecordReader& reader, Records& out);
    void TakeRecords(Records& records);
    // Takes the effect out of the world and releases it.
    void DropEffect(CObjectRef& effect);
    static SScriptEffect SoundEffect(const CScriptFXSource& source, float dx, float dy);
    // Compiles the text and puts the program back as it was: 1 when it compiled.
    int DryCompile(std::string text);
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
    std::list<SSCScript> instances_;
    CScriptPointLight lights_[kPointLights];
    std::list<CScriptParticleSource> particles_;
    std::list<CScriptFXSource> sounds_;
    std::list<CScriptLightning> lightnings_;
    std::int32_t counterA_ = -2;
    std::int32_t counterB_ = -2;
    std::vector<CScriptArea> areas_;
    std::deque<CObjectRef> tempObjects_;
    std::deque<CScriptGroup> tempGroups_;
    int loopDepth_ = 0;
    std::int64_t work_ = 0;
    bool overBudgetLogged_ = false;
    std::uint32_t globalsEpoch_ = 0;
    IScriptWorld* world_ = nullptr;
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
