/*
 * Turns plain descriptions of compiled script records into their stream form, field by field and
 * without checking them, so contradictory records go out as given. WriteProgram is the outermost
 * call: blocks pass through WriteBlock to WriteNode, and scripts and globals through WriteScript
 * and WriteVarSet. Lists carry a 32-bit count ahead of their entries and texts end in a zero byte,
 * so the order of the writes is the format itself.
 */
#include "writers/script_record_writer.h"

#include "foundation/stream.h"

namespace scriptrecords {

namespace {

// The length is one more than size(), so the zero that c_str() guarantees goes out too: "Wait"
// takes five bytes.
void Text(CStream& stream, const std::string& text) {
    stream.Write(text.c_str(), static_cast<int>(text.size()) + 1);
}

void Count(CStream& stream, std::size_t n) {
    stream.WriteInt32(static_cast<std::int32_t>(n));
}

void Bindings(CStream& stream, const std::vector<Binding>& bindings) {
    Count(stream, bindings.size());
    for (const Binding& b : bindings) {
        stream.WriteInt32(b.type);
        stream.WriteInt32(b.slot);
        stream.WriteInt32(b.index);
    }
}

} // namespace

// Recurses through the calls, so a nested call lies complete inside its caller's record, ahead of
// the caller's body number.
void WriteNode(CStream& stream, const Node& node) {
    stream.WriteInt32(node.id);
    Count(stream, node.floats.size());
    for (float f : node.floats)
        stream.WriteFloat(f);
    Count(stream, node.strings.size());
    for (const std::string& s : node.strings)
        Text(stream, s);
    // These two are bare numbers with no entries after them, unlike the counts around them.
    stream.WriteInt32(node.objectSlots);
    stream.WriteInt32(node.groupSlots);
    Bindings(stream, node.params);
    Bindings(stream, node.globals);
    Count(stream, node.calls.size());
    for (const Call& call : node.calls) {
        stream.WriteInt32(call.type);
        stream.WriteInt32(call.slot);
        WriteNode(stream, call.node);
    }
    stream.WriteInt32(node.body);
}

void WriteBlock(CStream& stream, const Block& block) {
    stream.WriteInt32(block.number);
    Count(stream, block.nodes.size());
    for (const Node& node : block.nodes)
        WriteNode(stream, node);
}

void WriteVarSet(CStream& stream, const VarSet& set) {
    Count(stream, set.floats.size());
    for (const auto& [value, name] : set.floats) {
        stream.WriteFloat(value);
        Text(stream, name);
    }
    Count(stream, set.strings.size());
    for (const auto& [value, name] : set.strings) {
        Text(stream, value);
        Text(stream, name);
    }
    Count(stream, set.objects.size());
    for (const auto& [id, name] : set.objects) {
        stream.WriteInt32(id);
        Text(stream, name);
    }
    Count(stream, set.groups.size());
    for (const auto& [ids, name] : set.groups) {
        // A group's value is itself a counted list: {5, 7} named "g" goes out as 2, 5, 7 and then
        // the name.
        Count(stream, ids.size());
        for (std::int32_t id : ids)
            stream.WriteInt32(id);
        Text(stream, name);
    }
}

void WriteScript(CStream& stream, const Script& script) {
    stream.WriteInt32(script.finished);
    Text(stream, script.name);
    Text(stream, script.signature);
    Count(stream, script.sections.size());
    for (const auto& [condition, statements] : script.sections) {
        stream.WriteInt32(condition);
        stream.WriteInt32(statements);
    }
    WriteVarSet(stream, script.parameters);
}

void WriteProgram(CStream& stream, const Program& program) {
    // Both lists have the same form and no tag between them, so the ordinary blocks must come
    // first. The loop runs over pointers, which avoids copying the vectors.
    for (const auto* list : {&program.blocks, &program.worldBlocks}) {
        Count(stream, list->size());
        for (const Block& block : *list)
            WriteBlock(stream, block);
    }
    Count(stream, program.scripts.size());
    for (const Script& script : program.scripts)
        WriteScript(stream, script);
    WriteVarSet(stream, program.globals);
    stream.WriteInt32(program.ready);
    stream.WriteInt32(program.textCount);
}

Program SampleProgram() {
    Program p;
    // Block 1: condition IsNight(); block 2: Sleep(p) bound to the parameter;
    // block 3: the loop body KillUnit(u).
    Node isNight;
    isNight.id = 170;
    Node sleepParam;
    sleepParam.id = 7;
    sleepParam.floats = {0};
    sleepParam.params = {{1, 0, 0}};
    Node kill;
    kill.id = 53;
    kill.objectSlots = 1;
    kill.globals = {{3, 0, 0}};
    p.blocks = {{1, {isNight}}, {2, {sleepParam}}, {3, {kill}}};
    // Start-up block: Sleep(Random(5)), For(u, g) ( block 3 ), x = 3.
    Node random;
    random.id = 95;
    random.floats = {5};
    Node sleep;
    sleep.id = 7;
    sleep.floats = {0};
    // Slot 0 is the one float of Sleep, so floats must keep an entry there although the nested
    // Random supplies the value.
    sleep.calls = {{1, 0, random}};
    Node loop;
    loop.id = 107;
    loop.objectSlots = 1;
    loop.groupSlots = 1;
    loop.globals = {{3, 0, 0}, {4, 0, 0}};
    loop.body = 3;
    Node assign;
    assign.id = 120;
    assign.floats = {0, 0, 3};
    // The high bit keeps this number apart from ordinary block 1; as a signed value it is
    // -2147483647.
    p.worldBlocks = {{static_cast<std::int32_t>(0x80000001u), {sleep, loop, assign}}};
    Script script;
    script.name = "Wait";
    script.signature = "f";
    // Condition block 1 and statement block 2, both from p.blocks above.
    script.sections = {{1, 2}};
    script.parameters.floats = {{0.0f, "p"}};
    p.scripts = {script};
    p.globals.floats = {{1.5f, "x"}};
    p.globals.strings = {{"text", "s"}};
    p.globals.objects = {{5, "u"}};
    p.globals.groups = {{{5, 7}, "g"}};
    return p;
}

// There is no count: the list ends with a zero byte where the next name would start. An empty list
// is that single byte, and an entry with an empty name would look like the end.
void WriteNamedVariables(CStream& stream, const std::vector<std::pair<std::string, float>>& entries) {
    for (const auto& [name, value] : entries) {
        Text(stream, name);
        stream.WriteFloat(value);
    }
    stream.WriteUInt8(0);
}

} // namespace scriptrecords
