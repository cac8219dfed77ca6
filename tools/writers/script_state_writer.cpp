/*
 * Writes a running script program as one stream: effect sources, two counters, compiled records,
 * running instances, threads and, from version 87 on, areas. WriteState does the whole job in a
 * fixed order and borrows the block, script and variable forms from scriptrecords, while
 * SampleState fills a description that can be handed to it. The version only selects the layout
 * and is not written, so whoever reads the stream has to learn it elsewhere.
 */
#include "writers/script_state_writer.h"

#include "foundation/stream.h"

namespace scriptstate {

namespace {

void Floats(CStream& stream, const float* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        stream.WriteFloat(values[i]);
}

// Writes the same form as a block list in WriteProgram: the count, then the blocks.
void Blocks(CStream& stream, const std::vector<scriptrecords::Block>& blocks) {
    stream.WriteInt32(static_cast<std::int32_t>(blocks.size()));
    for (const scriptrecords::Block& block : blocks)
        scriptrecords::WriteBlock(stream, block);
}

} // namespace

// Takes the description as it stands; numbers that refer to blocks or effects are not checked
// against the lists they point into.
void WriteState(CStream& stream, const State& state) {
    stream.WriteInt32(state.lightSlots);
    for (std::int32_t i = 0; i < state.lightSlots; ++i) {
        // The stream holds lightSlots records whatever the size of lights. With two lights and 256
        // slots, slots 2 to 255 get a default PointLight, whose effect is -1; lights beyond
        // lightSlots are left out.
        const PointLight light =
            static_cast<std::size_t>(i) < state.lights.size() ? state.lights[static_cast<std::size_t>(i)] : PointLight();
        stream.WriteInt32(light.effect);
        stream.WriteInt32(light.number);
        stream.WriteInt32(light.removeAtEnd);
        stream.WriteInt32(light.moving);
        stream.WriteInt32(light.ticksLeft);
        Floats(stream, light.velocity.data(), 3);
    }
    stream.WriteInt32(static_cast<std::int32_t>(state.particles.size()));
    for (const ParticleSource& p : state.particles) {
        stream.WriteInt32(p.effect);
        stream.WriteInt32(p.number);
        stream.WriteInt32(p.removeAtEnd);
        stream.WriteInt32(p.moving);
        stream.WriteInt32(p.ticksLeft);
        Floats(stream, p.velocity.data(), 3);
        stream.WriteInt32(p.lifetime);
    }
    stream.WriteInt32(static_cast<std::int32_t>(state.sounds.size()));
    for (const SoundSource& s : state.sounds) {
        stream.WriteInt32(s.effect);
        stream.WriteInt32(s.number);
        stream.Write(s.sound.c_str(), static_cast<int>(s.sound.size()) + 1);
        Floats(stream, s.position.data(), 3);
        stream.WriteFloat(s.minDistance);
        stream.WriteFloat(s.maxDistance);
        stream.WriteInt32(s.randomized);
        stream.WriteFloat(s.radius);
        stream.WriteInt32(s.minDelay);
        stream.WriteInt32(s.maxDelay);
        stream.WriteInt32(s.countdown);
    }
    stream.WriteInt32(static_cast<std::int32_t>(state.lightnings.size()));
    for (const Lightning& l : state.lightnings) {
        stream.WriteInt32(l.effect);
        stream.WriteInt32(l.number);
    }
    stream.WriteInt32(state.counterA);
    stream.WriteInt32(state.counterB);
    // The program is written piece by piece rather than through WriteProgram, because here the
    // instances and threads stand between its globals and its ready flag.
    Blocks(stream, state.program.blocks);
    Blocks(stream, state.program.worldBlocks);
    stream.WriteInt32(static_cast<std::int32_t>(state.program.scripts.size()));
    for (const scriptrecords::Script& script : state.program.scripts)
        scriptrecords::WriteScript(stream, script);
    scriptrecords::WriteVarSet(stream, state.program.globals);
    // Instances use the full script record, so name, signature and sections are repeated, with the
    // instance's own parameter values.
    stream.WriteInt32(static_cast<std::int32_t>(state.instances.size()));
    for (const scriptrecords::Script& instance : state.instances)
        scriptrecords::WriteScript(stream, instance);
    stream.WriteInt32(static_cast<std::int32_t>(state.threads.size()));
    for (const Thread& t : state.threads) {
        stream.WriteInt32(t.block);
        stream.WriteInt32(t.pc);
        stream.WriteInt32(t.ticks);
        stream.WriteInt32(t.sleepStart);
        stream.WriteInt32(t.killTarget);
        scriptrecords::WriteVarSet(stream, t.locals);
    }
    stream.WriteInt32(state.program.ready);
    stream.WriteInt32(state.program.textCount);
    // For an older version the stream ends after the text count, without even an area count, and
    // any areas in the description are ignored. From 87 on the count is written even when it is 0.
    if (state.version < 87)
        return;
    stream.WriteInt32(static_cast<std::int32_t>(state.areas.size()));
    for (const Area& area : state.areas) {
        stream.WriteInt32(area.number);
        stream.WriteInt32(static_cast<std::int32_t>(area.shapes.size()));
        for (const Shape& shape : area.shapes) {
            stream.WriteInt32(shape.kind);
            // Four floats go out whatever the kind, so shapes have one size.
            Floats(stream, shape.values.data(), 4);
        }
    }
}

State SampleState() {
    State s;
    s.program = scriptrecords::SampleProgram();
    PointLight light;
    light.effect = 40;
    light.number = 3;
    light.moving = 1;
    light.ticksLeft = 12;
    light.velocity = {0.5f, 0, -0.25f};
    // The default light comes first so that the used one lands in slot 1, behind an empty slot.
    s.lights = {PointLight(), light};
    ParticleSource particles;
    particles.effect = 41;
    particles.number = -2;
    particles.lifetime = 200;
    s.particles = {particles};
    SoundSource sound;
    sound.effect = 42;
    sound.number = -2;
    sound.sound = "wind";
    sound.position = {10, 20, 1};
    sound.randomized = 1;
    sound.radius = 4;
    sound.minDelay = 10;
    sound.maxDelay = 20;
    sound.countdown = 7;
    s.sounds = {sound};
    Lightning lightning;
    lightning.effect = 43;
    lightning.number = -3;
    s.lightnings = {lightning};
    s.counterA = -4;
    s.counterB = -3;
    // The script running with its parameter 2.5.
    scriptrecords::Script instance = s.program.scripts.at(0);
    instance.parameters.floats = {{2.5f, "p"}};
    s.instances = {instance};
    // The start-up block asleep in its first statement since its third run.
    Thread sleeping;
    // The same number SampleProgram gives its start-up block; the two must stay equal for the
    // thread to have a block.
    sleeping.block = static_cast<std::int32_t>(0x80000001u);
    sleeping.ticks = 4;
    sleeping.sleepStart = 3;
    // A then-block thread asleep with its own parameter copy.
    Thread body;
    body.block = 2;
    // Block 2 is the Sleep(p) block, which reads its parameter, hence the local "p" below.
    body.ticks = 1;
    body.sleepStart = 1;
    body.locals.floats = {{9.0f, "p"}};
    s.threads = {sleeping, body};
    Area area;
    area.number = 5;
    // Shape kinds 0 and 1, one of each.
    area.shapes = {{0, {1, 2, 9, 0}}, {1, {0, 0, 4, 4}}};
    s.areas = {area};
    return s;
}

} // namespace scriptstate
