// Writes the running state of a script program (sources, compiled records,
// running instances, threads, areas) from plain descriptions, for tests and
// fuzz seeds; format versions before 87 have no areas.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/script_record_writer.h"

class CStream;

namespace scriptstate {

struct PointLight {
    std::int32_t effect = -1;
    std::int32_t number = 0;
    std::int32_t removeAtEnd = 0;
    std::int32_t moving = 0;
    std::int32_t ticksLeft = 0;
    std::array<float, 3> velocity = {0, 0, 0};
};

struct ParticleSource {
    std::int32_t effect = -1;
    std::int32_t number = 0;
    std::int32_t removeAtEnd = 0;
    std::int32_t moving = 0;
    std::int32_t ticksLeft = 0;
    std::array<float, 3> velocity = {0, 0, 0};
    std::int32_t lifetime = -1;
};

struct SoundSource {
    std::int32_t effect = -1;
    std::int32_t number = 0;
    std::string sound;
    std::array<float, 3> position = {0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10.0f;
    std::int32_t randomized = 0;
    float radius = 0.0f;
    std::int32_t minDelay = 0;
    std::int32_t maxDelay = 0;
    std::int32_t countdown = 0;
};

struct Lightning {
    std::int32_t effect = -1;
    std::int32_t number = 0;
};

struct Thread {
    std::int32_t block = 1;
    std::int32_t pc = 0;
    std::int32_t ticks = 0;
    std::int32_t sleepStart = -1;
    std::int32_t killTarget = -1;
    scriptrecords::VarSet locals;
};

struct Shape {
    std::int32_t kind = 1;
    std::array<float, 4> values = {0, 0, 0, 0};
};

struct Area {
    std::int32_t number = 0;
    std::vector<Shape> shapes;
};

struct State {
    // Written as `lightSlots` slots: these first, then empty ones.
    std::vector<PointLight> lights;
    std::int32_t lightSlots = 256;
    std::vector<ParticleSource> particles;
    std::vector<SoundSource> sounds;
    std::vector<Lightning> lightnings;
    std::int32_t counterA = -2;
    std::int32_t counterB = -2;
    // Blocks, start-up blocks, scripts and globals; its ready flag and text
    // count are written where the state keeps them.
    scriptrecords::Program program;
    std::vector<scriptrecords::Script> instances;
    std::vector<Thread> threads;
    std::vector<Area> areas;
    std::int32_t version = 87;
};

void WriteState(CStream& stream, const State& state);

// The sample compiled program running: a start-up thread asleep in its
// first statement, a running instance of its script, one source of each
// kind (effect keys 40 to 43), an area of both shapes.
State SampleState();

} // namespace scriptstate
