// The program's lights, particle, sound and lightning sources over a
// recording world, their per-tick step, and the environment and presentation
// commands.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/script.h"
#include "script_world_fake.h"

namespace {

// Unit 1 at (3, 4); u holds it, none is empty.
struct Stage : ScriptStage {
    // Run has already spent one tick on the statements, so these ticks come on top of it.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            program.Segment();
    }
    // Counts the recorded calls that begin with the prefix; rfind with position 0 can match only
    // at the start. A longer call name matches too, so "Light" would also count "Lightning" calls.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : world.calls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Point lights live in a fixed array of slots, and a slot is in use while it holds an effect.
    // The numbers come out in slot order.
    std::vector<std::int32_t> LightNumbers() const {
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i < CScript::kPointLights; ++i)
            if (program.GetPointLights()[i].effect)
                out.push_back(program.GetPointLights()[i].number);
        return out;
    }
    // Works for particle, sound and lightning lists alike, as it needs nothing but a number in
    // each record. List order is kept, so tests can also check the order of creation.
    template <typename List>
    static std::vector<std::int32_t> Numbers(const List& list) {
        std::vector<std::int32_t> out;
        for (const auto& record : list)
            out.push_back(record.number);
        return out;
    }
};

struct CommandCase {
    const char* statements;
    // The complete log that the statements should leave, in order; an empty list means that the
    // world must not be touched.
    std::vector<std::string> calls;
    // Runs before the statements, for cases that need the world to refuse something. Left out, it
    // is an empty function and is skipped.
    std::function<void(FakeScriptWorld&)> setup = nullptr;
};

// Each case gets a stage of its own, which is why effect keys start again at 1000 in the expected
// calls. The whole log is compared, so an extra call fails a case just as a missing one does.
void RunCommandCases(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.statements);
        Stage stage;
        if (c.setup)
            c.setup(stage.world);
        // The log is compared only when Run succeeds, since statements that did not load would
        // merely add a misleading second failure.
        if (stage.Run(c.statements)) {
            EXPECT_EQ(stage.world.calls, c.calls);
        }
    }
}

} // namespace

// Colours are given from 0 to 255 and reach the world from 0 to 1, so 51 becomes 0.2. Light
// numbers are rounded: the light made as 1.6 is deleted as 2. Deleting or moving a number that is
// not held does nothing.
TEST(ScriptPointLights, CreateReplaceDeleteAndRefuse) {
    RunCommandCases({
        {"CreatePointLight(1, 1, 2, 3, 5, 255, 0, 51)", {"Light 1000 1 2 3 5 1 0 0.2"}},
        // The second light of one number replaces the first.
        {"CreatePointLight(1, 1, 2, 3, 5, 0, 0, 0) CreatePointLight(1, 4, 5, 6, 5, 0, 0, 0)",
         {"Light 1000 1 2 3 5 0 0 0", "RemoveEffect 1000", "Light 1001 4 5 6 5 0 0 0"}},
        {"CreatePointLight(1.6, 1, 2, 3, 5, 0, 0, 0) DeletePointLight(2)",
         {"Light 1000 1 2 3 5 0 0 0", "RemoveEffect 1000"}},
        {"CreatePointLight(1, 1, 2, 3, 5, 0, 0, 0) DeletePointLight(3) MovePointLight(3, 0, 0, 0, 4, 1)",
         {"Light 1000 1 2 3 5 0 0 0"}},
        {"CreatePointLight(1, 1, 2, 3, 5, 0, 0, 0)", {}, [](FakeScriptWorld& w) { w.makeEffects = false; }},
    });

    Stage same;
    ASSERT_TRUE(same.Run("CreatePointLight(7, 1, 2, 3, 5, 0, 0, 0) CreatePointLight(7, 4, 5, 6, 5, 0, 0, 0)"));
    // Replacing keeps one slot for the number, and the slot now refers to the second effect.
    EXPECT_EQ(same.LightNumbers(), std::vector<std::int32_t>{7});
    EXPECT_FLOAT_EQ(same.world.Get(1001)->x, 4.0f);

    Stage none;
    none.world.makeEffects = false;
    ASSERT_TRUE(none.Run("CreatePointLight(7, 1, 2, 3, 5, 0, 0, 0)"));
    // When the world makes no effect, the slot must stay free; otherwise failed lights would use
    // up the array.
    EXPECT_TRUE(none.LightNumbers().empty());

    // 257 lights of different numbers: the last is refused with one line.
    std::string many;
    // The loop runs one past the limit, giving numbers 0 to 256. None of them repeats, so no light
    // can take over another's slot.
    for (int i = 0; i <= static_cast<int>(CScript::kPointLights); ++i)
        many += "CreatePointLight(" + std::to_string(i) + ", 0, 0, 0, 1, 0, 0, 0)\n";
    Stage full;
    ASSERT_TRUE(full.Run(many));
    EXPECT_EQ(full.LightNumbers().size(), CScript::kPointLights);
    // The refusal comes before the world is asked, so the refused light leaves no call behind.
    EXPECT_EQ(full.Count("Light"), static_cast<int>(CScript::kPointLights));
    EXPECT_EQ(full.console.Lines(), std::vector<std::string>{"All 256 script point lights are in use: light 256 not made\n"});
}

// A move is spread evenly over its passes: from x = 1 to 11 in 10 passes, each shifts the light by
// 1. The pass count is rounded, so 4.4 gives 4. With a count of zero or less the light stays at 1,
// and the last argument still decides whether it is removed.
TEST(ScriptPointLights, MovesEndAndRemove) {
    struct Case {
        const char* move;
        int passes;     // passes of the step the move shifts the light
        bool removed;   // at the pass after them
        float x;        // where the light ends
    } cases[] = {
        {"MovePointLight(1, 11, 2, 3, 10, 1)", 10, true, 11},
        {"MovePointLight(1, 11, 2, 3, 10, 0)", 10, false, 11},
        {"MovePointLight(1, 11, 2, 3, 0, 1)", 0, true, 1},
        {"MovePointLight(1, 11, 2, 3, -4, 1)", 0, true, 1},
        {"MovePointLight(1, 11, 2, 3, 0, 0)", 0, false, 1},
        {"MovePointLight(1, 11, 2, 3, 4.4, 1)", 4, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Stage stage;
        // The first pass of the step runs in the tick that made the light.
        ASSERT_TRUE(stage.Run(std::string("CreatePointLight(1, 1, 2, 3, 5, 0, 0, 0) ") + c.move));
        // One pass is already done, so passes - 1 remain; max keeps the cases without passes from
        // asking for a negative number of ticks.
        stage.Ticks(std::max(c.passes - 1, 0));
        EXPECT_EQ(stage.Count("Shift"), c.passes);
        if (c.passes > 0) {
            EXPECT_EQ(stage.Count("RemoveEffect"), 0) << "removed before the move ended";
        }
        // Removal takes a pass of its own after the last shift, so the light is still there when
        // the move has just ended. Without any passes it happens in the making tick, and no
        // further tick is needed.
        stage.Ticks(c.passes == 0 ? 0 : 1);
        EXPECT_EQ(stage.Count("RemoveEffect"), c.removed ? 1 : 0);
        EXPECT_EQ(stage.LightNumbers().empty(), c.removed);
        // This reads the light's object even after its removal, so the fake world has to keep it
        // reachable through Get.
        EXPECT_NEAR(stage.world.Get(1000)->x, c.x, 1e-4f);
        // Start and target share this y, so it must not drift during the move.
        EXPECT_FLOAT_EQ(stage.world.Get(1000)->y, 2.0f);
        stage.Ticks(3);
        EXPECT_EQ(stage.Count("Shift"), c.passes) << "a light moves on after its move ended";
    }
}

// Kind names are matched without regard to case but have to be complete: "Smok" and an empty name
// make nothing. A carrier number is rounded, 77.6 to 78, while a size is passed on as given. An
// empty object and source numbers that are not held are ignored.
TEST(ScriptParticles, KindsNumbersAndCommands) {
    RunCommandCases({
        {"CreateParticleSource(4, 1, 2, 3, 0.5, \"Smoke\")", {"Particles 1000 1 2 3 8196 0.5"}},
        {"CreateParticleSource(4, 1, 2, 3, 0.5, \"fIREsTAR\")", {"Particles 1000 1 2 3 8257 0.5"}},
        {"CreateParticleSource(4, 1, 2, 3, 0.5, \"Transform\")", {"Particles 1000 1 2 3 8274 0.5"}},
        {"CreateParticleSource(4, 1, 2, 3, 0.5, \"Smok\")", {}},
        {"CreateParticleSource(4, 1, 2, 3, 0.5, \"\")", {}},
        {"CreateParticleSource(4, 0, 0, 0, 1, \"Fire\") CreateParticleSource(4, 5, 0, 0, 1, \"Geyser\")",
         {"Particles 1000 0 0 0 8195 1", "RemoveEffect 1000", "Particles 1001 5 0 0 8201 1"}},
        {"CreateParticleSource(4, 0, 0, 0, 1, \"Fire\") AttachParticleSource(4, 77.6) AttachParticles(4, u) "
         "AttachParticles(4, none) AttachParticleSource(5, 1) SetParticleSourceSize(4, 2.5) "
         "SetParticleSourceSize(9, 2)",
         {"Particles 1000 0 0 0 8195 1", "Carrier 1000 78", "Carrier 1000 1", "Size 1000 2.5"}},
        {"CreateParticleSource(4, 0, 0, 0, 1, \"Fire\") DeleteParticleSource(3) DeleteParticleSource(4)",
         {"Particles 1000 0 0 0 8195 1", "RemoveEffect 1000"}},
        {"CreateParticleSource(4, 0, 0, 0, 1, \"Fire\")", {}, [](FakeScriptWorld& w) { w.makeEffects = false; }},
    });

    Stage counted;
    // A negative number asks the program to choose one, whatever its value: -1 gets -2 and -7 gets
    // -3. An unknown kind adds no record, and the explicit 3 is kept as written.
    ASSERT_TRUE(counted.Run("CreateParticleSource(-1, 0, 0, 0, 1, \"Fire\") CreateParticleSource(-7, 0, 0, 0, 1, "
                            "\"Fire\") CreateParticleSource(-1, 0, 0, 0, 1, \"Nope\") CreateParticleSource(3, 0, 0, "
                            "0, 1, \"Fire\")"));
    EXPECT_EQ(Stage::Numbers(counted.program.GetParticleSources()), (std::vector<std::int32_t>{-2, -3, 3}));

    Stage failed;
    failed.world.makeEffects = false;
    ASSERT_TRUE(failed.Run("CreateParticleSource(4, 0, 0, 0, 1, \"Fire\")"));
    // A source the world could not make leaves no record, so later commands for its number find
    // nothing.
    EXPECT_TRUE(failed.program.GetParticleSources().empty());
}

// A source ends at its kind's lifetime or at the end of a removing move, whichever comes first.
// FireStar lasts 20 ticks after its making, Sparks 60 and Healing 200, while Smoke is still there
// after 1000. Healing with a move of 300 passes is therefore gone at 200. Pairs of cases one tick
// apart pin the exact tick.
TEST(ScriptParticles, LifetimesAndMovesEndSources) {
    struct Case {
        const char* statements;
        int ticks;      // ticks after the one that made the source
        bool present;
    } cases[] = {
        {"CreateParticleSource(1, 0, 0, 0, 1, \"FireStar\")", 19, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"FireStar\")", 20, false},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Sparks\")", 59, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Sparks\")", 60, false},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Healing\")", 199, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Healing\")", 200, false},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\")", 1000, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\") MoveParticleSource(1, 5, 0, 0, 5, 1)", 4, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\") MoveParticleSource(1, 5, 0, 0, 5, 1)", 5, false},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\") MoveParticleSource(1, 5, 0, 0, 5, 0)", 50, true},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\") MoveParticleSource(1, 5, 0, 0, 0, 1)", 0, false},
        {"CreateParticleSource(1, 0, 0, 0, 1, \"Healing\") MoveParticleSource(1, 5, 0, 0, 300, 1)", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.statements) + " +" + std::to_string(c.ticks));
        Stage stage;
        ASSERT_TRUE(stage.Run(c.statements));
        stage.Ticks(c.ticks);
        EXPECT_EQ(stage.program.GetParticleSources().size(), c.present ? 1u : 0u);
        // The record and the effect must go together: a record that vanished alone would leave its
        // effect in the world with nothing to remove it.
        EXPECT_EQ(stage.Count("RemoveEffect"), c.present ? 0 : 1);
    }
    // A finished move leaves the source where it went.
    Stage moved;
    ASSERT_TRUE(moved.Run("CreateParticleSource(1, 0, 0, 0, 1, \"Smoke\") MoveParticleSource(1, 5, 10, 0, 5, 0)"));
    // Ten ticks are more than the move needs. Five shifts of 1 in x and 2 in y end at (5, 10), and
    // the later ticks must add no more.
    moved.Ticks(10);
    EXPECT_NEAR(moved.world.Get(1000)->x, 5.0f, 1e-4f);
    EXPECT_NEAR(moved.world.Get(1000)->y, 10.0f, 1e-4f);
    EXPECT_EQ(moved.Count("Shift"), 5);
}

// CreateFX plays a sound without keeping a source for it, so DeleteFXSource(-2) finds nothing to
// remove. A source made under a number already in use takes the first effect away before making
// the new one.
TEST(ScriptSounds, SourcesAndOneOffSounds) {
    RunCommandCases({
        {"CreateFXSource(2, 1, 2, 3, 4, 50, \"drip\")", {"Sound drip 1000 1 2 3 4 50"}},
        {"CreateFXSource(2, 1, 2, 3, 4, 50, \"drip\") CreateFXSource(2, 1, 2, 3, 4, 50, \"wind\") DeleteFXSource(2)",
         {"Sound drip 1000 1 2 3 4 50", "RemoveEffect 1000", "Sound wind 1001 1 2 3 4 50", "RemoveEffect 1001"}},
        {"CreateFX(1, 2, 3, 4, 50, \"bang\") DeleteFXSource(-2)", {"Sound bang 1000 1 2 3 4 50"}},
        {"CreateFXSource(2, 1, 2, 3, 4, 50, \"drip\")", {}, [](FakeScriptWorld& w) { w.makeEffects = false; }},
    });

    // Counter B hands out its own numbers; counter A is the particles'.
    Stage counted;
    ASSERT_TRUE(counted.Run("CreateFXSource(-1, 0, 0, 0, 1, 2, \"a\") CreateParticleSource(-1, 0, 0, 0, 1, \"Fire\") "
                            "CreateRandomizedFXSource(-5, 0, 0, 0, 1, 2, 10, 10, 0, \"b\") CreateFX(0, 0, 0, 1, 2, "
                            "\"c\") CreateLightning(-1, 0, 0, 0, 1, 1, 1, 1)"));
    // Plain and randomized sources share one list and one counter; the CreateFX between them adds
    // no record.
    EXPECT_EQ(Stage::Numbers(counted.program.GetSoundSources()), (std::vector<std::int32_t>{-2, -3}));
    EXPECT_EQ(Stage::Numbers(counted.program.GetParticleSources()), (std::vector<std::int32_t>{-2}));
    // The bolt gets -3 because lightning draws on the same counter as particles, which had already
    // given out -2.
    EXPECT_EQ(Stage::Numbers(counted.program.GetLightnings()), (std::vector<std::int32_t>{-3}));
}

// The first sound plays in the making tick, and each further one follows after the delay: with 10
// and 10 that means ticks 1, 11, 21 and 31. A delay of 0 plays once a tick, never several times in
// one.
TEST(ScriptSounds, RandomizedSourcesPlayAgainAfterTheirDelay) {
    struct Case {
        const char* statement;
        int ticks;  // in all, the making tick included
        std::vector<int> soundTicks;
    } cases[] = {
        {"CreateRandomizedFXSource(1, 10, 20, 3, 1, 9, 10, 10, 2, \"owl\")", 31, {1, 11, 21, 31}},
        // A maximum below the minimum waits the minimum.
        {"CreateRandomizedFXSource(1, 10, 20, 3, 1, 9, 5, 2, 2, \"owl\")", 16, {1, 6, 11, 16}},
        {"CreateRandomizedFXSource(1, 10, 20, 3, 1, 9, 0, 0, 2, \"owl\")", 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Stage stage;
        std::vector<int> heard;
        ASSERT_TRUE(stage.Run(c.statement));
        for (int tick = 1; tick <= c.ticks; ++tick) {
            // Run has already performed tick 1, so the first round only reads its calls. Later
            // rounds clear the log first, so that Count sees a single tick.
            if (tick > 1) {
                stage.world.calls.clear();
                stage.program.Segment();
            }
            if (stage.Count("Sound owl") != 0)
                heard.push_back(tick);
            // Each new sound replaces the one before.
            EXPECT_EQ(stage.Count("RemoveEffect"), stage.Count("Sound owl") != 0 && tick > 1 ? 1 : 0);
        }
        EXPECT_EQ(heard, c.soundTicks);
        // The source stands at (10, 20, 3) with a spread of 2, so x lies from 8 to 12 and y from
        // 18 to 22, while the height is not varied.
        for (const auto& [key, effect] : stage.world.effects) {
            EXPECT_EQ(effect.sound, "owl");
            EXPECT_GE(effect.position[0], 8.0f);
            EXPECT_LE(effect.position[0], 12.0f);
            EXPECT_GE(effect.position[1], 18.0f);
            EXPECT_LE(effect.position[1], 22.0f);
            EXPECT_FLOAT_EQ(effect.position[2], 3.0f);
            EXPECT_FLOAT_EQ(effect.maxDistance, 9.0f);
        }
        // However often the sound has played, only the latest effect may remain in the world.
        EXPECT_EQ(stage.world.effects.size(), 1u);
    }
    // Random offsets differ from one sound to the next.
    Stage spread;
    // A delay of 1 gives a sound in each of the five ticks, and the wide spread of 100 makes equal
    // positions unlikely.
    ASSERT_TRUE(spread.Run("CreateRandomizedFXSource(1, 0, 0, 0, 1, 9, 1, 1, 100, \"owl\")"));
    spread.Ticks(4);
    std::vector<float> xs;
    // The x value is cut out of the recorded text. "Sound owl " is 10 characters long, so the
    // search from there skips the effect key and stops at the space before x; a sound name of
    // another length would need another offset.
    for (const std::string& call : spread.world.calls)
        if (call.rfind("Sound", 0) == 0)
            xs.push_back(std::stof(call.substr(call.find(' ', 10) + 1)));
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_NE(xs[0], xs[1]);
}

// Unlike lights and particles, bolts of one number do not replace each other: they pile up and are
// deleted together. Their numbers are truncated, not rounded, so 5.9 joins number 5 and
// DeleteLightning(5.2) removes both, leaving 6 alone.
TEST(ScriptLightning, BoltsAppendAndDeleteByNumber) {
    RunCommandCases({
        {"CreateLightning(5, 1, 2, 3, 4, 5, 6, 0.5)", {"Lightning 1000 1 2 3 4 5 6 0.5"}},
        {"CreateLightning(5, 0, 0, 0, 1, 1, 1, 1) CreateLightning(5.9, 0, 0, 0, 2, 2, 2, 1) "
         "CreateLightning(6, 0, 0, 0, 3, 3, 3, 1) DeleteLightning(5.2)",
         {"Lightning 1000 0 0 0 1 1 1 1", "Lightning 1001 0 0 0 2 2 2 1", "Lightning 1002 0 0 0 3 3 3 1",
          "RemoveEffect 1000", "RemoveEffect 1001"}},
        {"CreateLightning(5, 0, 0, 0, 1, 1, 1, 1)", {}, [](FakeScriptWorld& w) { w.makeEffects = false; }},
    });
    Stage stage;
    ASSERT_TRUE(stage.Run("CreateLightning(5, 0, 0, 0, 1, 1, 1, 1) CreateLightning(5, 0, 0, 0, 1, 1, 1, 1) "
                          "CreateLightning(-1, 0, 0, 0, 1, 1, 1, 1) CreateLightning(Div(0, 0), 0, 0, 0, 1, 1, 1, 1)"));
    // Div(0, 0) is no usable number and is treated like a negative one: that bolt gets the next
    // number of the counter, -3.
    EXPECT_EQ(Stage::Numbers(stage.program.GetLightnings()), (std::vector<std::int32_t>{5, 5, -2, -3}));
    // A second Run on the same stage goes on with the sources already there, so the command meets
    // the bolts made above.
    ASSERT_TRUE(stage.Run("DeleteLightning(5)"));
    EXPECT_EQ(Stage::Numbers(stage.program.GetLightnings()), (std::vector<std::int32_t>{-2, -3}));
}

// One source of each kind is made. Restart has to remove the effects from the world as well as the
// records, since without its record an effect could no longer be reached.
TEST(ScriptSources, RestartAndResetTakeEveryEffectOutOfTheWorld) {
    Stage stage;
    ASSERT_TRUE(stage.Run("CreatePointLight(1, 0, 0, 0, 1, 0, 0, 0) CreateParticleSource(1, 0, 0, 0, 1, \"Fire\") "
                          "CreateFXSource(1, 0, 0, 0, 1, 2, \"a\") CreateLightning(1, 0, 0, 0, 1, 1, 1, 1)"));
    ASSERT_EQ(stage.world.effects.size(), 4u);
    stage.program.Restart();
    EXPECT_TRUE(stage.world.effects.empty());
    EXPECT_TRUE(stage.LightNumbers().empty());
    EXPECT_TRUE(stage.program.GetParticleSources().empty());
    EXPECT_TRUE(stage.program.GetSoundSources().empty());
    EXPECT_TRUE(stage.program.GetLightnings().empty());
}

// Water takes a rounded first number and a rounded last one of at least 1, so 0 and -9 both arrive
// as 1. Colour parts are rounded and held within 0 to 255: 300 gives FF and 127.4 gives 7F, while
// NaN gives 00 and the two infinities give the ends of the range. Commands with an empty list are
// accepted but make no call to the world.
TEST(ScriptEnvironment, WorldOperationsAndTheirArguments) {
    RunCommandCases({
        {"SetWind(1, 2, 3, 0.5)", {"Wind 1 2 3 0.5"}},
        {"SetSunLight(1, 2, 3, 4, 5, 6, 7, 8, 9)", {}},
        {"SetWaterLevel(1.4, 2.5, 7.6)", {"Water 1 2.5 8"}},
        {"SetWaterLevel(2, 2.5, 0)", {"Water 2 2.5 1"}},
        {"SetWaterLevel(2, 2.5, -9)", {"Water 2 2.5 1"}},
        {"RunWorldTime(12.5)", {"Time 12.5 1"}},
        {"FixWorldTime(6)", {"Time 6 0"}},
        {"SetBackGroundColor(255, 128, 0)", {"Background FFFF8000"}},
        {"SetBackGroundColor(300, -5, 127.4)", {"Background FFFF007F"}},
        {"SetBackGroundColor(Div(0, 0), Div(1, 0), Div(-1, 0))", {"Background FF00FF00"}},
        {"StartAnimation(u, \"a\") SetCameraPosition(1, 2, 3) PlayFX(1, 2, 3, 4, \"x\") ShowCredits(\"c\")", {}},
    });
}

// Movie and camera names may not contain a path, so "../intro.bik" and "a/flyby" never reach the
// world. Music plays for a first argument of 0 and not for 1. An event number is truncated, 7.9 to
// 7.
TEST(ScriptPresentation, MoviesCamerasMusicAndEvents) {
    RunCommandCases({
        {"PlayMovie(\"intro.bik\")", {"Movie intro.bik"}},
        {"PlayMovie(\"../intro.bik\")", {}},
        {"PlayMovie(\"/tmp/intro.bik\")", {}},
        {"PlayMovie(\"intro.bik\")", {}, [](FakeScriptWorld& w) { w.moviesAllowed = false; }},
        {"PlayCamera(\"flyby\")", {"Camera flyby"}},
        {"PlayCamera(\"a/flyby\")", {}},
        {"PlayMusic(0, \"battle\")", {"Music battle 0"}},
        {"PlayMusic(1, \"battle\")", {}},
        {"SendEvent(3, 7.9)", {"Event 7"}},
        {"SendStringEvent(3, \"Hello there\")", {"StringEvent Hello there"}},
    });
    Stage skipped;
    skipped.world.moviesAllowed = false;
    ASSERT_TRUE(skipped.Run("PlayMovie(\"intro.bik\") PlayMovie(\"..\")"));
    // The name is checked before the display: even with movies switched off, ".." gets the line
    // about plain names, not the one about skipping.
    EXPECT_EQ(skipped.console.Lines(),
              (std::vector<std::string>{"Script movie \"intro.bik\" skipped: no display or a network game\n",
                                        "Script movie \"..\" is not a plain name: not played\n"}));
}

// Fills each kind with one statement more than the limit, numbers 0 to 1024, so that the last is
// refused. Randomized and plain sounds share a list, and therefore a limit and a message.
TEST(ScriptSources, EachKindHoldsAtMostItsLimit) {
    struct Case {
        const char* kind;
        std::function<std::string(int)> statement;
        std::function<std::size_t(const CScript&)> count;
        std::string logged;
    } cases[] = {
        {"particles", [](int i) { return "CreateParticleSource(" + std::to_string(i) + ", 0, 0, 0, 1, \"Fire\")"; },
         [](const CScript& p) { return p.GetParticleSources().size(); },
         "Script particle source limit of 1024 reached: source 1024 not made\n"},
        {"sounds", [](int i) { return "CreateFXSource(" + std::to_string(i) + ", 0, 0, 0, 1, 2, \"a\")"; },
         [](const CScript& p) { return p.GetSoundSources().size(); },
         "Script sound source limit of 1024 reached: source 1024 not made\n"},
        {"randomized sounds",
         [](int i) { return "CreateRandomizedFXSource(" + std::to_string(i) + ", 0, 0, 0, 1, 2, 50, 60, 1, \"a\")"; },
         [](const CScript& p) { return p.GetSoundSources().size(); },
         "Script sound source limit of 1024 reached: source 1024 not made\n"},
        {"lightning", [](int) { return std::string("CreateLightning(1, 0, 0, 0, 1, 1, 1, 1)"); },
         [](const CScript& p) { return p.GetLightnings().size(); },
         "Script lightning limit of 1024 reached: bolt not made\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string statements;
        for (int i = 0; i <= static_cast<int>(CScript::kMaxSources); ++i)
            statements += c.statement(i) + "\n";
        // A number already held is reused even at the limit.
        statements += c.statement(5) + "\n";
        Stage stage;
        ASSERT_TRUE(stage.Run(statements));
        // Repeating number 5 replaces a source and leaves the count alone. For lightning it is one
        // more bolt and is refused again, which is why only the first console line is compared
        // below.
        EXPECT_EQ(c.count(stage.program), CScript::kMaxSources);
        const std::vector<std::string> lines = stage.console.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.logged);
        // Reset must also take out effects from a list filled to its limit, leaving none in the
        // world.
        stage.program.Reset();
        EXPECT_EQ(stage.world.effects.size(), 0u);
    }
}
