// The client world as the music system and the say-event chooser see it: the
// combat state the server reports, the client's own random streams (never
// the server's), and the situation a unit speaks in.
#pragma once

#include <cstdint>

#include "sound/music_system.h"
#include "sound/voices/say_events.h"

class CWorldClient;

class CWorldClientSound : public IMusicWorld, public voices::IVoiceWorld {
public:
    explicit CWorldClientSound(CWorldClient& world) : world_(world) {}

    // IMusicWorld
    int GetCombatState() override;
    // The client effects' ISAAC stream; the shared table before they exist.
    std::uint32_t NextRandom() override;

    // voices::IVoiceWorld
    std::uint32_t GetSituationMask(int requestedPosture) override;
    // The program's 15-bit sequence.
    int Rand15() override;
    ISoundManager& Sounds() override;

private:
    CWorldClient& world_;
};
