// The server half's saved state as read from a stream, kept aside until
// the unit that owns the half has read its own part too.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "units/unit_server.h"

// Everything the stream holds, before it is taken in. References stay keys
// until then: the objects are looked up when the state is applied.
struct SavedServerHalf {
    std::int32_t version = kServerHalfSaveVersion;
    std::uint8_t held = 0, delayed = 0;
    AnimSequence currentSequence;
    CRoute route;
    AnimSequence planSequence;
    std::int32_t planStart = 0, planStrike = 0, planTarget = -1, planHitLocation = 1;
    float planRange = 1e38f;
    std::uint8_t planCast = 0, planCalledShot = 0;
    std::int32_t planProjectile = 8;
    bool hasDirection = false;
    Vector3 planDirection{0.0f, 0.0f, 0.0f};
    std::uint8_t interrupted = 0, unreachable = 0, replan = 0, resume = 0;
    AnimSequence savedSequence;
    std::int32_t requestedAnimation = -1, actionState = kActionStopped;
    PostureState currentPosture, wantedPosture;
    std::int32_t nextStrike = 0, pursuit = 0, runCheck = 0;
    struct Order {
        CUnitOrder order; // its target stays empty here
        std::int32_t targetKey = -1;
        bool hasPointFlag = false;
    } current, pending;
    CUnitStats stats;
    float perception[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t tameState = 0, sideBeforeTaming = -1, tamerSide = -1, stepNoiseMask = 15;
    std::uint32_t knownEnemySides = 0;
    CUnitLogic::SavedImage brain;
    CAlarmState alarm;
    std::uint8_t orderDone = 0, deathHandled = 0;
    float fallSpeed = 0.0f;
    std::int32_t effectKey = -1;
    std::vector<std::pair<std::int32_t, std::int32_t>> spellItems; // key, value
    std::uint8_t waiting = 0;
    std::int32_t blockingKey = -1;
    bool hasLayerRefresh = false, hasPostureForAction = false, hasArmour = false, hasIdle = false,
         hasBlow = false;
    std::int32_t layerRefreshTick = -1;
    std::uint8_t postureForAction = 0;
    ArmourSummary armour;
    std::int32_t idleCounter = 0;
    HitRecord blow;
};

