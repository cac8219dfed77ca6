// Who voices a mood change. Any code may request a level during a tick; the
// unit's step acknowledges the highest request once, then for the next ticks
// passes the level on to the friendly units around it, which stay quiet for
// requests that do not exceed it. A group that spots an intruder thus says
// "to Aggression" once, not once per unit.
#pragma once

#include <cstdint>

class CStream;
class IPerceptionUnit;
class IPerceptionWorld;

// Ticks the acknowledged level is passed on for (the acknowledging tick included).
inline constexpr std::int32_t kAlarmPassTicks = 20;

class CAlarmState {
public:
    CAlarmState() = default;
    void Init() { *this = CAlarmState(); }
    void Raise(std::int32_t level) {
        if (level > request)
            request = level;
    }
    // Once per tick of a living unit, before its brain.
    void Step(IPerceptionUnit& unit, IPerceptionWorld& world);
    void Save(CStream& stream) const;
    // False (unchanged) when the 16 bytes are not all there.
    bool Load(CStream& stream);

    // The log text of a level ("error... :)" for unknown levels).
    static const char* LevelText(std::int32_t level);
    // The unit event a level sends to players, 0 for none.
    static int LevelEvent(std::int32_t level);

    std::int32_t passedOn = 0;
    std::int32_t request = 0;
    std::int32_t acknowledged = 0;
    std::int32_t countdown = 0;
};
