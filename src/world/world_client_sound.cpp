/*
 * Forwards the questions of the music system and the voice chooser to the client world, the random
 * sources and the global sound manager, keeping no state beyond the world reference.
 */
#include "world/world_client_sound.h"

#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "sound/sound_services.h"
#include "world/world_client.h"

int CWorldClientSound::GetCombatState() {
    return world_.GetCombatState();
}

std::uint32_t CWorldClientSound::NextRandom() {
    // Looked up on each call, so the source switches as soon as the effects exist.
    if (CClientEffects* effects = world_.GetEffects())
        return IsaacNextRandom(effects->GetRandom());
    return IsaacNextRandom();
}

std::uint32_t CWorldClientSound::GetSituationMask(int requestedPosture) {
    return world_.GetSituationMask(requestedPosture);
}

int CWorldClientSound::Rand15() {
    return RuntimeRand();
}

ISoundManager& CWorldClientSound::Sounds() {
    return GetSoundManager();
}
