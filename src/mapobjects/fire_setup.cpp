/*
 * Derives from a fire record the point where its flame burns, whether that point is low enough for
 * a campfire, and the settings of a torch half. An offset that is not finite fails both the
 * campfire test and the set-up.
 */
#include "mapobjects/fire_setup.h"

#include <cmath>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/torch_object.h"

Vector3 GetFlamePoint(const CMobFireRecord& record) {
    return Vector3{record.position.x + record.flameOffset.x, record.position.y + record.flameOffset.y,
                   record.position.z + record.flameOffset.z};
}

namespace {

bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

bool FireLightsCampfire(const CMobFireRecord& record) {
    const Vector3 point = GetFlamePoint(record);
    return IsFinite(point) && std::fabs(point.z) < kCampfireHeight;
}

bool SetUpFireHalf(const CMobFireRecord& record, CTorchObject& torch) {
    CTorchObjectSpecific* half = torch.GetTorchHalf();
    if (!half)
        return false;
    // Clients refuse a torch block that is not all numbers: keep the half's own.
    if (!std::isfinite(record.flameSize) || !std::isfinite(record.flameSize * 10.0f) ||
        !IsFinite(record.flameOffset)) {
        // A size such as 1e38 is finite, yet ten times it overflows a float, so the light's range
        // is tested too. Leaving before the first setter keeps the half from being partly changed.
        MapObjectLog("Fire %d: flame settings that are not numbers skipped.\n", record.id);
        return false;
    }
    half->SetFlame(kFireParticleType, record.flameOffset, record.flameSize);
    half->SetLight(record.flameOffset, record.flameSize * 10.0f, kFireLightColour);
    half->SetSound(record.sound);
    return true;
}
