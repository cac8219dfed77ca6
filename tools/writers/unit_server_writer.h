// Writes the saved state of a unit's server half, field by field at a given
// format version (113, or the older layouts of 104, 79, 70 and what lies
// between): the bytes a unit's save holds between its map-object part and
// its own fields. Counts and the format mark can be given apart from the
// lists to make damaged images.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "writers/brain_writer.h"
#include "writers/route_writer.h"
#include "writers/unit_stats_writer.h"

namespace unitserverwriter {

using Bytes = std::vector<std::uint8_t>;

struct StepFields {
    std::uint8_t first = 0xFF, second = 0xFF, tag = 0, frame = 0;
    std::int32_t ticks = 0;
    std::int32_t mode = 0;
};

struct SequenceFields {
    std::vector<StepFields> steps;
    std::int32_t start = -1;
    std::optional<std::int64_t> count;
};

struct OrderFields {
    std::int32_t type = 9;
    std::int32_t parameter = 0;
    std::int32_t targetKey = -1;
    float point[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t extra = 0;
    std::uint8_t runFlag = 0;
    // Written from version 72 on.
    std::uint8_t pointFlag = 0;
};

struct PostureFields {
    std::int32_t posture = 2;
    std::uint8_t combatStance = 0;
    std::uint8_t runBits = 0;
};

struct SpellItemFields {
    std::int32_t key = -1;
    std::int32_t value = 0;
};

// Defaults are the values of a freshly reset half.
struct HalfFields {
    std::uint8_t held = 0, delayed = 0;
    SequenceFields currentSequence;
    routewriter::RouteFields route;
    SequenceFields planSequence;
    std::int32_t planStart = 0, planStrike = 0, planTarget = -1, planHitLocation = 1;
    float planRange = 1e38f;
    std::uint8_t planCast = 0, planCalledShot = 0;
    std::int32_t planProjectile = 8;
    // Written from version 72 on.
    float planDirection[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t interrupted = 0, unreachable = 0, replan = 0, resume = 0;
    SequenceFields savedSequence;
    std::int32_t requestedAnimation = -1;
    std::int32_t actionState = 6;
    PostureFields currentPosture, wantedPosture;
    std::int32_t nextStrike = 0, pursuit = 0, runCheck = 0;
    OrderFields current = [] {
        OrderFields o;
        o.type = 0;
        return o;
    }();
    OrderFields pending;
    // Written as long as the version's parameter-block image.
    unitstatswriter::StatsFields stats = unitstatswriter::WholeBody();
    float perception[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t tameState = 0, sideBeforeTaming = -1, tamerSide = -1, stepNoiseMask = 15;
    std::uint32_t knownEnemySides = 0;
    // The brain, written at the half's version; or these bytes as they stand.
    brainwriter::BrainFields brain;
    std::optional<Bytes> brainImage;
    // Passed on, request, acknowledged, countdown.
    std::int32_t alarm[4] = {0, 0, 0, 0};
    std::uint8_t orderDone = 0, deathHandled = 0;
    float fallSpeed = 0.0f;
    std::int32_t effectKey = -1;
    std::vector<SpellItemFields> spellItems;
    std::optional<std::int64_t> spellItemCount;
    std::uint8_t waiting = 0;
    std::int32_t blockingKey = -1;
    // From 68.
    std::int32_t layerRefreshTick = -1;
    // From 72.
    std::int32_t formatMark = 2;
    // From 74.
    std::uint8_t postureForAction = 0;
    // From 76: the defence word, then seven armour values.
    std::array<std::uint16_t, 8> armour{};
    // From 84.
    std::int32_t idleCounter = 0;
    // From 105.
    unitstatswriter::HitFields blow = [] {
        unitstatswriter::HitFields h;
        h.skill = 3.4028236e36f;
        h.amount = 3.4028236e36f;
        return h;
    }();
};

// The image a stream of format version `version` holds.
Bytes WriteServerHalf(const HalfFields& half, std::int32_t version);

// Offsets of single fields in an image, for tests that damage one value.
// The offset of the action state in an image of `half` at `version`.
std::size_t ActionStateOffset(const HalfFields& half, std::int32_t version);

} // namespace unitserverwriter
