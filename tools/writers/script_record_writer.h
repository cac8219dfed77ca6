// Writes the stream forms of compiled script records and of named-variable
// lists from plain descriptions, so that tests and fuzz seeds can make both
// sound and damaged streams without the compiler.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CStream;

namespace scriptrecords {

struct Binding {
    std::int32_t type = 1;
    std::int32_t slot = 0;
    std::int32_t index = 0;
};

struct Call;

struct Node {
    std::int32_t id = 7;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::int32_t objectSlots = 0;
    std::int32_t groupSlots = 0;
    std::vector<Binding> params;
    std::vector<Binding> globals;
    std::vector<Call> calls;
    std::int32_t body = -1;
};

struct Call {
    std::int32_t type = 1;
    std::int32_t slot = 0;
    Node node;
};

struct Block {
    std::int32_t number = 1;
    std::vector<Node> nodes;
};

struct VarSet {
    std::vector<std::pair<float, std::string>> floats;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::int32_t, std::string>> objects;
    std::vector<std::pair<std::vector<std::int32_t>, std::string>> groups;
};

struct Script {
    std::int32_t finished = 0;
    std::string name;
    std::string signature;
    std::vector<std::pair<std::int32_t, std::int32_t>> sections;
    VarSet parameters;
};

// Ordinary blocks, start-up blocks, scripts, globals, ready flag, text count.
struct Program {
    std::vector<Block> blocks;
    std::vector<Block> worldBlocks;
    std::vector<Script> scripts;
    VarSet globals;
    std::int32_t ready = 1;
    std::int32_t textCount = 1;
};

void WriteNode(CStream& stream, const Node& node);
void WriteBlock(CStream& stream, const Block& block);
void WriteVarSet(CStream& stream, const VarSet& set);
void WriteScript(CStream& stream, const Script& script);
void WriteProgram(CStream& stream, const Program& program);

// A small sound program: a start-up block with a loop, a script with one
// section and a parameter, globals of every kind (object ids 5 and 7).
Program SampleProgram();

// Each name, a zero byte and its float; then one zero byte.
void WriteNamedVariables(CStream& stream, const std::vector<std::pair<std::string, float>>& entries);

} // namespace scriptrecords
