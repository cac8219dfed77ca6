/*
 * Tests the data a compiled script consists of and its binary form. Variable sets and command
 * nodes are checked first for naming, copying and object references. Whole programs are then
 * saved, loaded and saved again, and two programs are compared by their saved bytes. Streams from
 * a separate record writer can hold contents that the compiler would not produce, such as bad
 * indices or loops that contain themselves. A load either succeeds completely or leaves the
 * program and the reference counts of objects as they were.
 */
#include "script/script_records.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/object_fakes.h"
#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "script/script.h"
#include "writers/script_record_writer.h"
#include "writers/script_text_writer.h"

namespace {

// Copies the whole buffer wherever the stream's position is, so the result outlives the stream.
std::vector<std::uint8_t> Bytes(CMemoryStream& stream) {
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The saved bytes stand for the program's state, which lets a test check in one comparison that
// nothing changed.
std::vector<std::uint8_t> Compiled(const CScript& program) {
    CMemoryStream stream;
    program.SaveCompiled(stream);
    return Bytes(stream);
}

bool Load(CScript& program, const std::vector<std::uint8_t>& bytes, IObjectResolver& resolver) {
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so it must go back to 0 before loading.
    stream.Seek(0);
    return program.LoadCompiled(stream, resolver);
}

// Builds the stream from plain records without going through CScript, so a test can put any value
// into it.
std::vector<std::uint8_t> Written(const scriptrecords::Program& p) {
    CMemoryStream stream;
    scriptrecords::WriteProgram(stream, p);
    return Bytes(stream);
}

// Random(Random(...Random(1)...)) with `levels` calls in all.
scriptrecords::Node RandomCalls(int levels) {
    // The innermost call has a plain argument of 1, and each pass of the loop wraps one more call
    // round it. The loop therefore runs levels - 1 times.
    scriptrecords::Node node;
    node.id = 95;
    node.floats = {1};
    for (int i = 1; i < levels; ++i) {
        scriptrecords::Node outer;
        outer.id = 95;
        outer.floats = {0};
        // The outer call keeps one float slot, and the nested call in slot 0 supplies its value.
        outer.calls.push_back({1, 0, node});
        node = outer;
    }
    return node;
}

} // namespace

TEST(ScriptVarSet, DeclareFindAndReset) {
    FakeResolver world;
    CScriptVarSet set;
    std::string signature;
    EXPECT_TRUE(set.Declare("x", kTypeString, &signature));
    // A name must be unique only among variables of its own type, so x can be both a string and a
    // float.
    EXPECT_TRUE(set.Declare("x", kTypeFloat, &signature));
    EXPECT_FALSE(set.Declare("x", kTypeFloat, &signature));
    EXPECT_TRUE(set.Declare("u", kTypeObject, &signature));
    EXPECT_TRUE(set.Declare("g", kTypeGroup, &signature));
    EXPECT_FALSE(set.Declare("bad", 5, &signature));
    // The two refused declarations add no letter, so six calls leave four letters.
    EXPECT_EQ(signature, "sfog");
    int index = 0, kind = 0;
    ASSERT_TRUE(set.Find("x", index, kind));
    // When both a string and a float are called x, Find returns the float, although the string was
    // declared first.
    EXPECT_EQ(kind, kTypeFloat);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(set.Find("X", index, kind));
    // A failed search sets the index to -1 and does not leave the earlier 0 in place.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(set.Contains("g"));
    set.floats[0] = 4;
    set.strings[0] = "t";
    set.objects[0].Attach(world.Add(3));
    set.groups[0].Insert(world.Add(4));
    // Clears the values but keeps the declarations. Objects must be released as well, which is why
    // the count of object 3 falls back to 0.
    set.ResetValues();
    EXPECT_EQ(set.floats[0], 0.0f);
    EXPECT_EQ(set.strings[0], "");
    EXPECT_TRUE(set.objects[0].IsEmpty());
    EXPECT_TRUE(set.groups[0].IsEmpty());
    EXPECT_EQ(world.Get(3)->GetRefCount(), 0);
    EXPECT_EQ(set.floatNames, (std::vector<std::string>{"x"}));
}

TEST(ScriptVarSet, AppendPurgeAndTruncate) {
    FakeResolver world;
    CScriptVarSet a, b;
    a.Declare("x", kTypeFloat);
    b.Declare("y", kTypeFloat);
    b.Declare("u", kTypeObject);
    b.Declare("g", kTypeGroup);
    b.objects[0].Attach(world.Add(1));
    b.groups[0].InsertList({world.Add(2), world.Get(1)});
    a.Append(b);
    // Appending a set to itself must copy just the entries it had at the start, although the lists
    // grow meanwhile. Repeated names are allowed here, unlike in Declare.
    a.Append(a);
    EXPECT_EQ(a.floatNames, (std::vector<std::string>{"x", "y", "x", "y"}));
    EXPECT_EQ(a.Count(kTypeObject), 2u);
    // Object 1 is held once as an object and once in a group. Set b has one such pair and a has
    // two after doubling, which makes 6 references.
    EXPECT_EQ(world.Get(1)->GetRefCount(), 6);
    world.Get(1)->MarkRemoved();
    a.PurgeRemoved();
    EXPECT_TRUE(a.objects[0].IsEmpty());
    // Purging takes out only the removed object 1; object 2 stays in the group.
    EXPECT_EQ(a.groups[1].GetSize(), 1);
    // Keeps one float and drops all other variables, releasing what they held. Object 2 had 3
    // references and is left with the one in b.
    a.Truncate(1, 0, 0, 0);
    EXPECT_EQ(a.Count(kTypeFloat), 1u);
    EXPECT_EQ(a.Count(kTypeGroup), 0u);
    EXPECT_EQ(world.Get(2)->GetRefCount(), 1);
}

TEST(ScriptRecords, CopiedNodesOwnTheirNestedCallsAndShareBodies) {
    // Nodes only point at a body and do not own it, so the block has to outlive both nodes.
    CScriptBlock body;
    SSCCmd node;
    node.id = 107;
    node.body = &body;
    SSCCall call;
    call.type = 1;
    call.node = std::make_unique<SSCCmd>();
    call.node->id = 95;
    call.node->floats = {5};
    // A call owns its node through a unique_ptr, so it is moved into the list.
    node.nestedCalls.push_back(std::move(call));
    SSCCmd copy = node;
    // Changing the copy's nested node must not reach the original, which proves that the node was
    // cloned.
    copy.nestedCalls[0].node->floats[0] = 9;
    EXPECT_EQ(node.nestedCalls[0].node->floats[0], 5.0f);
    EXPECT_EQ(copy.body, &body);
    // A command added to the block is seen through both nodes, because they share one body.
    body.commands.emplace_back();
    EXPECT_EQ(copy.body->commands.size(), node.body->commands.size());
}

TEST(ScriptRecords, NodeStreamFormKeepsEmptySlotCounts) {
    SSCCmd node;
    node.id = 2;
    node.floats = {10, 20};
    // The slot has no object yet but must still be counted in the stream, since bindings refer to
    // slots by position.
    node.objects.assign(1, nullptr);
    node.globalBindings = {{3, 0, 4}};
    CMemoryStream stream;
    node.Save(stream);
    // The node takes up 14 values of four bytes each, 56 bytes in all.
    std::vector<std::uint8_t> bytes = Bytes(stream);
    // id, 2 floats, no strings, 1 object slot, 0 group slots, 0 params,
    // 1 global binding, no calls, no body.
    ASSERT_EQ(bytes.size(), 4u * (1 + 1 + 2 + 1 + 1 + 1 + 1 + 1 + 3 + 1 + 1));
    // The last value is the number of the body block, with -1 for none.
    std::int32_t last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, -1);
    stream.Seek(0);
    FakeResolver world;
    SSCRecordReader reader(stream, world);
    SSCCmd loaded;
    ASSERT_TRUE(reader.ReadNode(loaded));
    EXPECT_EQ(loaded.objects.size(), 1u);
    EXPECT_EQ(loaded.objects[0], nullptr);
    EXPECT_EQ(loaded.body, nullptr);
    EXPECT_EQ(loaded.globalBindings, node.globalBindings);
    // A node without a body leaves nothing in the reader's list of bodies.
    EXPECT_TRUE(reader.Bodies().empty());
}

TEST(ScriptRecords, CompiledProgramsSaveLoadAndSaveAgainIdentically) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        CScript program;
        ASSERT_EQ(program.LoadText(MakeScriptText(seed, 300)), 1)
            << seed << " " << program.GetLastError().text << " line " << program.GetLastError().line;
        // A second text makes sure that a program built from several texts survives the round trip
        // too.
        ASSERT_EQ(program.LoadText("GlobalVars( more : float ) WorldScript( more = 2 )"), 1);
        std::vector<std::uint8_t> first = Compiled(program);
        FakeResolver world;
        CScript loaded;
        ASSERT_TRUE(Load(loaded, first, world)) << seed;
        EXPECT_EQ(Compiled(loaded), first) << seed;
        EXPECT_EQ(loaded.GetTextCount(), 2);
        EXPECT_EQ(loaded.IsReady(), 1);
        // Sections and bodies point at the blocks of the same numbers.
        ASSERT_EQ(loaded.GetScripts().size(), program.GetScripts().size());
        for (std::size_t i = 0; i < program.GetScripts().size(); ++i)
            for (std::size_t s = 0; s < program.GetScripts()[i].sections.size(); ++s) {
                const SSCSection& a = program.GetScripts()[i].sections[s];
                const SSCSection& b = loaded.GetScripts()[i].sections[s];
                EXPECT_EQ(a.conditionBlock->number, b.conditionBlock->number);
                // Compares pointers inside the loaded program: the section must point at that
                // program's own block, not at an equal copy.
                EXPECT_EQ(b.statementBlock, loaded.FindBlock(a.statementBlock->number));
            }
    }
}

TEST(ScriptRecords, WrittenProgramLoadsWithObjectsResolved) {
    FakeResolver world;
    // Only object 5 exists, so the reference to 7 below cannot be resolved.
    world.Add(5);
    scriptrecords::Program p = scriptrecords::SampleProgram();
    p.globals.groups = {{{5, -1, 7}, "g"}};
    CScript program;
    ASSERT_TRUE(Load(program, Written(p), world));
    const CScriptVarSet& g = program.GetGlobals();
    EXPECT_EQ(g.objects[0].Get(), world.Get(5));
    // [5, -1, 7] with 7 gone: one object and no empty member.
    ASSERT_EQ(g.groups[0].GetSize(), 1);
    EXPECT_EQ(g.groups[0].GetAt(0), world.Get(5));
    // One reference comes from the global object and one from the group.
    EXPECT_EQ(world.Get(5)->GetRefCount(), 2);
    const SSCCmd& loop = program.GetWorldBlocks()[0]->commands[1];
    EXPECT_EQ(loop.body, program.FindBlock(3));
    EXPECT_EQ(program.GetScripts()[0].sections[0].statementBlock, program.FindBlock(2));
    // The lookup returns the program's own group, not a copy.
    EXPECT_EQ(program.FindGlobalGroup("g"), &g.groups[0]);
}

TEST(ScriptRecords, EveryCutOfAStreamFailsAndChangesNothing) {
    FakeResolver world;
    world.Add(5);
    world.Add(7);
    std::vector<std::uint8_t> bytes = Written(scriptrecords::SampleProgram());
    CScript program;
    // Gives the program some content, so that a failed load which cleared or replaced it would be
    // noticed.
    ASSERT_EQ(program.LoadText("GlobalVars( keep : float )"), 1);
    std::vector<std::uint8_t> before = Compiled(program);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // Keeps the first n bytes, from an empty stream up to one byte short of the full one, so
        // the data breaks off at every possible place.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(Load(program, cut, world)) << n;
        ASSERT_EQ(Compiled(program), before) << n;
    }
    // Must come before the complete load, which takes references of its own.
    EXPECT_EQ(world.Get(5)->GetRefCount(), 0);
    EXPECT_TRUE(Load(program, bytes, world));
}

TEST(ScriptRecords, DamagedProgramsAreRefused) {
    using scriptrecords::Program;
    // Each entry makes one kind of damage to a fresh sample. The command used as a condition also
    // gets its one float, so the slot count is not the reason for the refusal. The loop that
    // contains itself is made by adding the loop node to block 3, which is its own body. The
    // nesting entry goes just one level past the limit.
    const std::vector<std::pair<const char*, std::function<void(Program&)>>> damage = {
        {"unknown node id", [](Program& p) { p.blocks[0].nodes[0].id = 21; }},
        {"punctuation as node", [](Program& p) { p.blocks[2].nodes[0].id = 109; }},
        {"command as condition",
         [](Program& p) { p.blocks[0].nodes[0].id = 7, p.blocks[0].nodes[0].floats = {1}; }},
        {"function as statement", [](Program& p) { p.worldBlocks[0].nodes[0].id = 95; }},
        {"binding slot past the node", [](Program& p) { p.blocks[2].nodes[0].globals[0].slot = 1; }},
        {"binding of no type", [](Program& p) { p.blocks[2].nodes[0].globals[0].type = 9; }},
        {"negative binding index", [](Program& p) { p.blocks[1].nodes[0].params[0].index = -1; }},
        {"call slot past the node", [](Program& p) { p.worldBlocks[0].nodes[0].calls[0].slot = 3; }},
        {"call of the wrong type", [](Program& p) { p.worldBlocks[0].nodes[0].calls[0].node.id = 93; }},
        {"too few slots for the command", [](Program& p) { p.blocks[2].nodes[0].objectSlots = 0; }},
        {"assignment of no value type", [](Program& p) { p.worldBlocks[0].nodes[2].floats[1] = 7; }},
        {"assignment without its value", [](Program& p) { p.worldBlocks[0].nodes[2].floats.pop_back(); }},
        {"signature letter", [](Program& p) { p.scripts[0].signature = "fx"; }},
        {"body that is no block", [](Program& p) { p.worldBlocks[0].nodes[1].body = 9; }},
        {"loop without a body", [](Program& p) { p.worldBlocks[0].nodes[1].body = -1; }},
        {"section without its block", [](Program& p) { p.scripts[0].sections[0].second = 4; }},
        {"block numbered out of place", [](Program& p) { p.blocks[1].number = 1; }},
        {"start-up block numbered as ordinary", [](Program& p) { p.worldBlocks[0].number = 1; }},
        {"huge slot count", [](Program& p) { p.blocks[0].nodes[0].groupSlots = 0x7fffffff; }},
        {"negative slot count", [](Program& p) { p.blocks[0].nodes[0].objectSlots = -1; }},
        {"ready flag", [](Program& p) { p.ready = 2; }},
        {"loop body that contains itself",
         [](Program& p) { p.blocks[2].nodes.push_back(p.worldBlocks[0].nodes[1]); }},
        {"nesting past the limit",
         [](Program& p) { p.worldBlocks[0].nodes[0].calls[0].node = RandomCalls(kMaxNesting + 1); }},
    };
    FakeResolver world;
    world.Add(5);
    // Loads the undamaged sample first, so the later refusals can only come from the damage. The
    // program lives inside the lambda and is destroyed there, which releases object 5 before its
    // count is checked at the end.
    ASSERT_TRUE([&] {
        CScript program;
        return Load(program, Written(scriptrecords::SampleProgram()), world);
    }());
    for (const auto& [name, change] : damage) {
        // A new sample each time keeps one entry's damage out of the next.
        scriptrecords::Program p = scriptrecords::SampleProgram();
        change(p);
        CScript program;
        ASSERT_EQ(program.LoadText("GlobalVars( keep : float )"), 1);
        std::vector<std::uint8_t> before = Compiled(program);
        EXPECT_FALSE(Load(program, Written(p), world)) << name;
        EXPECT_EQ(Compiled(program), before) << name;
    }
    // Refused loads may have attached object 5 on the way, but none may keep it.
    EXPECT_EQ(world.Get(5)->GetRefCount(), 0);
}

TEST(ScriptRecords, NestingUpToTheLimitLoads) {
    // The counterpart of the nesting entry above: one level fewer has to load.
    scriptrecords::Program p = scriptrecords::SampleProgram();
    // The Sleep node is depth 0; its argument chain reaches depth 64.
    p.worldBlocks[0].nodes[0].calls[0].node = RandomCalls(kMaxNesting);
    // The world has no objects at all, so references that cannot be resolved do not make a load
    // fail.
    FakeResolver world;
    CScript program;
    EXPECT_TRUE(Load(program, Written(p), world));
}
