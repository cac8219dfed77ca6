// The compiled form of a script program: command nodes grouped into numbered
// blocks, declared scripts whose if/then sections point at blocks, and typed
// variable sets for globals and script parameters, with their stream forms.
//
// Saved program state is outside input: every loader checks counts against
// the bytes left, node ids and slots against what the run-time will read, and
// block numbers against the blocks that exist, and fails as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/object_ref.h"
#include "script/script_group.h"

class CBaseObject;
class CObjectSet;
class CStream;
class IObjectResolver;
class CScriptBlock;
struct SSCCmd;

// A slot filled from a variable: type 1 float, 2 string, 3 object, 4 group;
// the slot of that type in the node; the index in that section of the set.
struct SSCBinding {
    std::int32_t type = 0;
    std::int32_t slot = 0;
    std::int32_t index = 0;
    bool operator==(const SSCBinding&) const = default;
};

// A slot computed by a function call; the call's node belongs to the record.
struct SSCCall {
    std::int32_t type = 0;
    std::int32_t slot = 0;
    std::unique_ptr<SSCCmd> node;

    SSCCall() = default;
    SSCCall(const SSCCall& other);
    SSCCall& operator=(const SSCCall& other);
    SSCCall(SSCCall&&) noexcept = default;
    SSCCall& operator=(SSCCall&&) noexcept = default;
    ~SSCCall();
};

// One command, function call (id from the keyword table), script call (8) or
// assignment (120).
struct SSCCmd {
    std::int32_t id = 0;
    std::vector<float> floats;
    std::vector<std::string> strings;
    // Filled while the node is evaluated; not owned.
    std::vector<CBaseObject*> objects;
    std::vector<CObjectSet*> groups;
    // The variable or temporary behind each object slot, so that a command
    // can write through it (the loop variable of For); not owned.
    std::vector<CObjectRef*> objectVars;
    std::vector<SSCBinding> paramBindings;
    std::vector<SSCBinding> globalBindings;
    std::vector<SSCCall> nestedCalls;
    // For and ForIf: the loop body, shared by every copy; not owned.
    CScriptBlock* body = nullptr;

    void Reset();
    void Save(CStream& stream) const;
};

class CScriptBlock {
public:
    std::vector<SSCCmd> commands;
    std::int32_t number = -1;

    void Save(CStream& stream) const;
};

struct SSCSection {
    CScriptBlock* conditionBlock = nullptr;
    CScriptBlock* statementBlock = nullptr;
};

// Typed variables: floats, strings, objects and groups, each values with names.
class CScriptVarSet {
public:
    std::vector<float> floats;
    std::vector<std::string> floatNames;
    std::vector<std::string> strings;
    std::vector<std::string> stringNames;
    std::vector<CObjectRef> objects;
    std::vector<std::string> objectNames;
    std::vector<CScriptGroup> groups;
    std::vector<std::string> groupNames;

    // Adds an empty variable of the kind (1..4) unless that kind already has
    // the name; appends the kind's letter to `signature` when given.
    bool Declare(const std::string& name, int kind, std::string* signature = nullptr);
    // Index of the name among the kind's names, or -1.
    int IndexOf(int kind, std::string_view name) const;
    bool Contains(std::string_view name) const;
    // First match through floats, strings, objects, groups.
    bool Find(std::string_view name, int& index, int& kind) const;
    std::size_t Count(int kind) const;
    void ResetValues();
    void Append(const CScriptVarSet& other);
    void PurgeRemoved();
    // Keeps the first counts of each section (undoing appends).
    void Truncate(std::size_t nFloats, std::size_t nStrings, std::size_t nObjects, std::size_t nGroups);
    void Clear() { Truncate(0, 0, 0, 0); }

    void Save(CStream& stream) const;
};

// A declared script; `finished` is set only in running copies.
struct SSCScript {
    std::int32_t finished = 0;
    std::string name;
    std::string signature;
    std::vector<SSCSection> sections;
    CScriptVarSet parameters;

    void Reset();
    void Save(CStream& stream) const;
};

// Reads the stream forms above for one load, checking as it goes; the first
// failure sticks. Body and section block numbers are kept for the caller to
// resolve once every block exists.
class SSCRecordReader {
public:
    SSCRecordReader(CStream& stream, IObjectResolver& resolver) : stream_(stream), resolver_(resolver) {}

    bool Ok() const { return ok_; }
    bool Fail() { return ok_ = false; }

    bool ReadInt(std::int32_t& value);
    bool ReadFloat(float& value);
    bool ReadText(std::string& text);
    // A count of items of at least `minBytes` each that the bytes left can back.
    bool ReadCount(std::int32_t& count, std::int64_t minBytes);

    bool ReadNode(SSCCmd& node, int depth = 0);
    bool ReadBlock(CScriptBlock& block);
    bool ReadVarSet(CScriptVarSet& set);
    // Sections come back with null blocks; their numbers go to SectionNumbers().
    bool ReadScript(SSCScript& script);

    struct BodyFixup {
        SSCCmd* node;
        std::int32_t number;
    };
    // Nodes read so far whose body number is not -1. Pointers stay valid while
    // the blocks that hold the nodes are not changed.
    std::vector<BodyFixup>& Bodies() { return bodies_; }
    std::vector<std::pair<std::int32_t, std::int32_t>>& SectionNumbers() { return sections_; }

private:
    bool ReadBindings(std::vector<SSCBinding>& bindings, const SSCCmd& node);

    CStream& stream_;
    IObjectResolver& resolver_;
    bool ok_ = true;
    std::vector<BodyFixup> bodies_;
    std::vector<std::pair<std::int32_t, std::int32_t>> sections_;
};

// Whether a node's slot arrays hold every slot its id makes the run-time read.
bool NodeSlotsFit(const SSCCmd& node);
