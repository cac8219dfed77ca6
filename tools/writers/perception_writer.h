// Writes the AI's perception images: the stimulus section of a zone save, a
// brain's perception record, a unit's alarm state and a visible area, field
// by field, little-endian, in the layouts the AI reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace perceptionwriter {

struct TraceFields {
    float x = 0.0f;
    float y = 0.0f;
    std::array<std::uint8_t, 8> payloadA{};
    std::int32_t tick = 0;
    std::array<std::uint8_t, 8> payloadB{};
    std::int32_t unitId = 0;
    std::int32_t side = 0;
};

// Each trace as a 1 byte and its 36 bytes, then the closing 0 byte.
std::vector<std::uint8_t> BuildStimulusSection(const std::vector<TraceFields>& traces);
// Traces of several sides spread over the cells of a zone of the given size
// (world units), with distinct payloads, ticks and unit ids.
std::vector<TraceFields> SampleTraces(float worldWidth, float worldHeight, int count);

struct IgnoreFields {
    std::int32_t id = -1;
    std::int32_t ticks = 0;
};

struct HeardFields {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::int32_t delay = 0;
    std::string text;
    std::int32_t event = 0;
};

struct RecordFields {
    std::vector<std::int32_t> candidates, seen, corpses, newFriendlyCorpses;
    float investigationX = 0.0f;
    float investigationY = 0.0f;
    std::int32_t alert = 0;
    std::int32_t candidateCountdown = 0;
    std::vector<IgnoreFields> ignored;
    std::vector<HeardFields> heard;
    std::int32_t alertStep = 0;
};

std::vector<std::uint8_t> BuildPerceptionRecord(const RecordFields& record);

struct AlarmFields {
    std::int32_t passedOn = 0;
    std::int32_t request = 0;
    std::int32_t acknowledged = 0;
    std::int32_t countdown = 0;
};

std::vector<std::uint8_t> BuildAlarmState(const AlarmFields& alarm);

struct VisibleAreaFields {
    std::int32_t originX = 0x7FFFFFFF;
    std::int32_t originY = 0x7FFFFFFF;
    std::int32_t width = 1;
    std::int32_t height = 1;
    // Written as given (a count that disagrees with the size makes a bad image).
    std::vector<std::uint8_t> bytes{0};
};

std::vector<std::uint8_t> BuildVisibleArea(const VisibleAreaFields& area);

} // namespace perceptionwriter
