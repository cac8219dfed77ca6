/*
 * Flattens plain field structs into byte vectors by appending one field after another without
 * padding, so the order of the appends is the format. The 32-bit fields, integer and float alike,
 * end up in Put32, which fixes the byte order in one place. The Build functions share no state and
 * return a fresh vector. SampleTraces makes repeatable input for BuildStimulusSection.
 */
#include "writers/perception_writer.h"

#include <cstring>

namespace perceptionwriter {
namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    Put32(out, std::uint32_t(v));
}
void PutF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits;
    // Copies the float's bit pattern instead of converting its value: 1.0f becomes 0x3F800000 and
    // goes out as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}
// The count goes first, so an empty list is still four zero bytes and the fields after it can be
// found.
void PutIds(std::vector<std::uint8_t>& out, const std::vector<std::int32_t>& ids) {
    PutI32(out, std::int32_t(ids.size()));
    for (std::int32_t id : ids)
        PutI32(out, id);
}

} // namespace

std::vector<std::uint8_t> BuildStimulusSection(const std::vector<TraceFields>& traces) {
    std::vector<std::uint8_t> out;
    for (const TraceFields& t : traces) {
        // No trace count is written: a 1 announces another trace and the 0 after the loop ends the
        // list, so no traces at all gives a single 0 byte.
        out.push_back(1);
        PutF32(out, t.x);
        PutF32(out, t.y);
        out.insert(out.end(), t.payloadA.begin(), t.payloadA.end());
        PutI32(out, t.tick);
        out.insert(out.end(), t.payloadB.begin(), t.payloadB.end());
        PutI32(out, t.unitId);
        PutI32(out, t.side);
    }
    out.push_back(0);
    return out;
}

std::vector<TraceFields> SampleTraces(float worldWidth, float worldHeight, int count) {
    std::vector<TraceFields> out;
    for (int i = 0; i < count; ++i) {
        TraceFields t;
        // A walk over the zone that lands several traces in some cells.
        t.x = float((i * 37) % int(worldWidth > 1.0f ? worldWidth : 1.0f)) + 0.25f;
        // The size is raised to at least 1 so the modulus is never zero. With a height of 64,
        // trace 2 gets 106 % 64 = 42, so y is 42.5.
        t.y = float((i * 53) % int(worldHeight > 1.0f ? worldHeight : 1.0f)) + 0.5f;
        for (int b = 0; b < 8; ++b) {
            // The cast wraps at 256, so payloadA repeats after 32 traces.
            t.payloadA[std::size_t(b)] = std::uint8_t(i * 8 + b);
            t.payloadB[std::size_t(b)] = std::uint8_t(255 - i - b);
        }
        t.tick = 100 + 7 * i;
        t.unitId = 1000 + i % 5;
        // Sides beyond 15 share the low bits' lists.
        t.side = (i * 7) % 20;
        out.push_back(t);
    }
    return out;
}

std::vector<std::uint8_t> BuildPerceptionRecord(const RecordFields& r) {
    std::vector<std::uint8_t> out;
    PutIds(out, r.candidates);
    PutIds(out, r.seen);
    PutIds(out, r.corpses);
    PutIds(out, r.newFriendlyCorpses);
    PutF32(out, r.investigationX);
    PutF32(out, r.investigationY);
    PutI32(out, r.alert);
    PutI32(out, r.candidateCountdown);
    PutI32(out, std::int32_t(r.ignored.size()));
    for (const IgnoreFields& e : r.ignored) {
        PutI32(out, e.id);
        PutI32(out, e.ticks);
    }
    PutI32(out, std::int32_t(r.heard.size()));
    for (const HeardFields& h : r.heard) {
        PutF32(out, h.x);
        PutF32(out, h.y);
        PutF32(out, h.z);
        PutI32(out, h.delay);
        // Text carries no length; the zero byte after it marks its end, so the text itself must
        // not contain one.
        out.insert(out.end(), h.text.begin(), h.text.end());
        out.push_back(0);
        PutI32(out, h.event);
    }
    PutI32(out, r.alertStep);
    return out;
}

std::vector<std::uint8_t> BuildAlarmState(const AlarmFields& a) {
    std::vector<std::uint8_t> out;
    PutI32(out, a.passedOn);
    PutI32(out, a.request);
    PutI32(out, a.acknowledged);
    PutI32(out, a.countdown);
    return out;
}

std::vector<std::uint8_t> BuildVisibleArea(const VisibleAreaFields& a) {
    std::vector<std::uint8_t> out;
    PutI32(out, a.originX);
    PutI32(out, a.originY);
    PutI32(out, a.width);
    PutI32(out, a.height);
    // The bytes follow the four integers without a count of their own.
    out.insert(out.end(), a.bytes.begin(), a.bytes.end());
    return out;
}

} // namespace perceptionwriter
