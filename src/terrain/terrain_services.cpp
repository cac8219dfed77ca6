/*
 * Turns a tick count into a clock hour and names the part of the day that hour falls in.
 */
#include "terrain/terrain_services.h"

#include <cmath>

float ClockHour(int ticks, float hoursPerTick, float startHour) {
    float hour = std::fmod(float(ticks) * hoursPerTick + startHour, 24.0f);
    // fmod keeps the dividend's sign, so -1 becomes 23.
    if (hour < 0.0f)
        hour += 24.0f;
    return hour;
}

const char* TimeOfDayName(float hour) {
    if (hour >= 6.0f && hour <= 18.0f)
        return "day";
    if (hour > 18.0f && hour < 22.0f)
        return "evening";
    if (hour > 2.0f && hour < 6.0f)
        return "morning";
    return "night";
}
