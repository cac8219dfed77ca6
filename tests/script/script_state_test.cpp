/*
 * Checks that a script program's saved state survives a round trip and that bad state is refused.
 * Byte vectors link the steps: a sample state is turned into bytes by the separate state writer,
 * loaded into a program through a fake world that resolves object keys, then saved again and
 * compared. Because the expected bytes come from that writer and not from the program's own save,
 * a mistake shared by saving and loading would still show. The fake world must hold the objects a
 * state names before the load, since keys are resolved while loading. Failed loads are judged by
 * saving the program before and after.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "script/script.h"
#include "script_world_fake.h"
#include "writers/script_state_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Saved(const CScript& program) {
    // The stream is local, so its bytes are copied into a vector that outlives it and can be
    // compared with ==.
    CMemoryStream stream;
    program.SaveState(stream);
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

Bytes Written(const scriptstate::State& state) {
    CMemoryStream stream;
    scriptstate::WriteState(stream, state);
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The version travels beside the bytes as an argument. A caller testing another version has to set
// it both here and in the state given to the writer, as the round-trip test does.
bool Load(CScript& program, const Bytes& bytes, IObjectResolver& resolver, std::int32_t version = 87) {
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the stream position at the end, so without this rewind the load would start
    // past the data.
    stream.Seek(0);
    return program.LoadState(stream, resolver, version);
}

// The objects the sample state names: globals 5 and 7, effects 40 to 43.
void AddSampleObjects(FakeScriptWorld& world) {
    world.Add(5);
    world.Add(7);
    // The class codes matter as much as the keys: a light accepts only a point-light effect, a
    // particle source only a particle effect, and so on. An object added with the default code
    // would leave the reference empty.
    world.Add(40, CScript::kPointLightEffect);
    world.Add(41, CScript::kParticleEffect);
    world.Add(42, CScript::kSoundEffect);
    world.Add(43, CScript::kLightningEffect);
}

} // namespace

TEST(ScriptState, TheWritersStateLoadsAndSavesToTheSameBytes) {
    FakeScriptWorld world;
    AddSampleObjects(world);
    for (std::int32_t version : {87, 86}) {
        SCOPED_TRACE(version);
        scriptstate::State state = scriptstate::SampleState();
        state.version = version;
        // This program gets no SetWorld call. The effects it finds come through the resolver
        // passed to Load.
        CScript program;
        ASSERT_TRUE(Load(program, Written(state), world, version));
        EXPECT_EQ(program.GetThreads().size(), 2u);
        EXPECT_EQ(program.GetInstances().size(), 1u);
        EXPECT_EQ(program.GetPointLights()[1].effect.Get(), world.Get(40));
        EXPECT_EQ(program.GetParticleSources().front().effect.Get(), world.Get(41));
        EXPECT_EQ(program.GetSoundSources().front().sound, "wind");
        EXPECT_EQ(program.GetLightnings().front().number, -3);
        // Areas take part only from version 87 on, so the same sample with its one area loads at
        // 86 with none.
        EXPECT_EQ(program.GetAreas().size(), version >= 87 ? 1u : 0u);
        // SaveState takes no version, so its output is compared with the writer's only for 87.
        if (version >= 87) {
            EXPECT_EQ(Saved(program), Written(state));
        }
    }
}

TEST(ScriptState, ASleepResumesWithItsRemainingWaitAfterSaveAndLoad) {
    // The save has to fall while scripts are waiting. The world script sets mark to 100 only after
    // Sleep(6), and S has a Sleep(2) of its own, so a lost or restarted wait would shift later
    // changes to mark.
    const char* text = "GlobalVars( mark : float, u : object, g : group )\n"
                       "DeclareScript S( p : float )\n"
                       "Script S( if ( IsGreater(p, mark) ) then ( Sleep(2) mark = Add(mark, 1) ) )\n"
                       "WorldScript( u = GetObject(5) AddObject(g, u) AddRoundToArea(2, 1, 1, 3) S(4) Sleep(6) "
                       "mark = 100 )";
    FakeScriptWorld world;
    world.Add(5);
    CScript original;
    original.SetWorld(&world);
    ASSERT_EQ(original.LoadText(text), 1);
    for (int i = 0; i < 3; ++i)
        original.Segment();
    const Bytes saved = Saved(original);

    CScript copy;
    copy.SetWorld(&world);
    ASSERT_TRUE(Load(copy, saved, world));
    EXPECT_EQ(Saved(copy), saved);
    // Both run alike from here: same globals and the same bytes every tick.
    for (int tick = 0; tick < 8; ++tick) {
        original.Segment();
        copy.Segment();
        // A fatal assertion stops at the first tick that differs, which is the one worth looking
        // at; later ticks would only repeat the difference.
        ASSERT_EQ(Saved(copy), Saved(original)) << "tick " << tick;
    }
    // The copy must have passed Sleep(6) by itself: 3 segments ran before the save and 8 after it,
    // and 100 is assigned only behind that wait.
    EXPECT_EQ(copy.GetGlobals().floats.at(0), 100.0f);
    EXPECT_EQ(copy.GetGlobals().objects.at(0).Get(), world.Get(5));
}

TEST(ScriptState, EffectKeysTakeOnlyEffectsOfTheirClass) {
    FakeScriptWorld world;
    AddSampleObjects(world);
    // Keys 40..43 rotated: each now names an effect of another class.
    scriptstate::State state = scriptstate::SampleState();
    state.lights[1].effect = 41;
    state.particles[0].effect = 42;
    state.sounds[0].effect = 43;
    // Key 99 was never added to the world, so this row covers a key that resolves to nothing,
    // while the three above resolve to an object of the wrong class.
    state.lightnings[0].effect = 99;
    CScript program;
    // A bad effect key is not a damaged state: the load succeeds and just that reference is left
    // empty.
    ASSERT_TRUE(Load(program, Written(state), world));
    EXPECT_TRUE(program.GetPointLights()[1].effect.IsEmpty());
    EXPECT_TRUE(program.GetParticleSources().front().effect.IsEmpty());
    EXPECT_TRUE(program.GetSoundSources().front().effect.IsEmpty());
    EXPECT_TRUE(program.GetLightnings().front().effect.IsEmpty());
}

TEST(ScriptState, DamagedStatesFailWholeAndChangeNothing) {
    using scriptstate::State;
    struct Case {
        const char* what;
        // Each function spoils one thing in an otherwise good sample, so a refusal can be put down
        // to that one change.
        std::function<void(State&)> damage;
    } cases[] = {
        {"255 light slots", [](State& s) { s.lightSlots = 255; }},
        {"a light's moving flag of 2", [](State& s) { s.lights[1].moving = 2; }},
        {"1,025 particle sources", [](State& s) { s.particles.resize(1025); }},
        {"a sound's randomized flag of -1", [](State& s) { s.sounds[0].randomized = -1; }},
        {"a thread's kill target", [](State& s) { s.threads[1].killTarget = 0; }},
        {"a thread of a missing block", [](State& s) { s.threads[0].block = 99; }},
        {"a thread of block -1", [](State& s) { s.threads[0].block = -1; }},
        {"a negative pc", [](State& s) { s.threads[0].pc = -1; }},
        {"a sleep start below -1", [](State& s) { s.threads[0].sleepStart = -7; }},
        {"an instance's missing section block", [](State& s) { s.instances[0].sections = {{1, 9}}; }},
        {"a condition that is a command", [](State& s) { s.instances[0].sections = {{2, 2}}; }},
        {"an instance finished flag of 3", [](State& s) { s.instances[0].finished = 3; }},
        {"a ready flag of 2", [](State& s) { s.program.ready = 2; }},
        {"a negative text count", [](State& s) { s.program.textCount = -1; }},
        {"an area shape of kind 2", [](State& s) { s.areas[0].shapes[0].kind = 2; }},
        {"257 shapes", [](State& s) { s.areas[0].shapes.resize(257); }},
        {"1,025 areas", [](State& s) { s.areas.resize(1025); }},
        {"4,097 threads", [](State& s) { s.threads.resize(4097, s.threads[0]); }},
    };
    FakeScriptWorld world;
    AddSampleObjects(world);
    CScript program;
    program.SetWorld(&world);
    // The program gets a script and a global of its own first, so a load that failed halfway would
    // leave a visible trace in the saved bytes.
    ASSERT_EQ(program.LoadText("GlobalVars( a : float ) WorldScript( a = 4 Sleep(9) )"), 1);
    program.Segment();
    const Bytes before = Saved(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sample per case keeps one damage from adding to the next.
        State state = scriptstate::SampleState();
        c.damage(state);
        EXPECT_FALSE(Load(program, Written(state), world));
        EXPECT_EQ(Saved(program), before);
    }
    // Every cut of a sound stream fails the same way.
    const Bytes whole = Written(scriptstate::SampleState());
    // Cut lengths run 0, 7, 14 and so on, always short of the full size, because the whole stream
    // would load.
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        EXPECT_FALSE(Load(program, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), world))
            << length;
    }
    EXPECT_EQ(Saved(program), before);
    // A refused load must not touch the world either, for example by removing effects before the
    // data has been checked.
    EXPECT_TRUE(world.calls.empty());
}

TEST(ScriptState, LoadingReplacesTheSourcesAndTheirEffects) {
    FakeScriptWorld world;
    AddSampleObjects(world);
    CScript program;
    program.SetWorld(&world);
    ASSERT_TRUE(Load(program, Written(scriptstate::SampleState()), world));
    // The program held no effects before its first load, so there was nothing to remove.
    EXPECT_TRUE(world.calls.empty());
    // A second load takes the first load's effects out of the world.
    ASSERT_TRUE(Load(program, Written(scriptstate::SampleState()), world));
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"RemoveEffect 40", "RemoveEffect 41", "RemoveEffect 42", "RemoveEffect 43"}));
    world.calls.clear();
    program.Restart();
    // The fake's RemoveEffect leaves objects findable by key, so the second load resolved 40 to 43
    // again and Restart has four effects to remove.
    EXPECT_EQ(world.calls.size(), 4u);
    EXPECT_TRUE(program.GetParticleSources().empty());
    EXPECT_TRUE(program.GetPointLights()[1].effect.IsEmpty());
}

TEST(ScriptState, ALoadedProgramRuns) {
    FakeScriptWorld world;
    AddSampleObjects(world);
    CScript program;
    program.SetWorld(&world);
    ASSERT_TRUE(Load(program, Written(scriptstate::SampleState()), world));
    // The sample thread sleeps Random(5) ticks at most, then loops over g and
    // sets x = 3.
    for (int i = 0; i < 8; ++i)
        program.Segment();
    EXPECT_EQ(program.GetGlobals().floats.at(0), 3.0f);
}
