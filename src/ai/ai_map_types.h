// Small value types shared by the AI map and its route searches.
#pragma once

#include <cstdint>

// What a step costs a walker: type costs by 4-bit movement code (negative =
// closed), slope costs by signed height difference around the centre entry
// (negative = too steep), the code's bit shift and the walker's speeds.
struct StepCostContext {
    const std::int32_t* stepCost = nullptr;
    const std::int32_t* slopeCentre = nullptr;
    int shift = 0;
    float moveSpeed = 0.1f;
    float turnSpeed = 0.1f;
    float turnCostFactor = 10.0f;
};
