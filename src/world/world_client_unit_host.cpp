/*
 * Connects the client halves of units to the client world, the clock, the camera and the settings.
 * Most calls pass straight through, with a neutral answer where the terrain or the prints are
 * absent. The random state is kept here, so separate hosts do not share a sequence.
 */
#include "world/world_client_unit_host.h"

#include "platform/clock.h"
#include "render/camera.h"
#include "services/settings.h"
#include "terrain/terrain.h"
#include "terrain/terrain_prints.h"
#include "units/unit.h"
#include "world/world_client.h"

std::uint32_t CWorldClientUnitHost::NextRandomWord() {
    random_.Seed();
    return IsaacNextRandom(random_);
}

int CWorldClientUnitHost::NextRandom15() {
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. From the starting value
    // 1 the state becomes 2745024, and its bits 16 to 30 give 41.
    sequence_ = sequence_ * 214013u + 2531011u;
    return int((sequence_ >> 16) & 0x7FFFu);
}

std::int32_t CWorldClientUnitHost::GetTick() {
    return world_.GetCurrentTick();
}

std::uint32_t CWorldClientUnitHost::GetMilliseconds() {
    return GetMillisecondTime();
}

void CWorldClientUnitHost::AddCameraShake(const Vector3& position, float radius, float strength, float time) {
    GetCamera().AddShake(position, radius, strength, time);
}

int CWorldClientUnitHost::GetSurfaceAt(float x, float y) {
    CTerrain* terrain = world_.GetTerrain();
    // Surface 0 also stands in for a terrain that is absent or not yet loaded.
    return terrain && terrain->IsLoaded() ? terrain->GetMaterialAt(x, y) : 0;
}

float CWorldClientUnitHost::GetBridgeHeight(float x, float y, float floor) {
    return world_.GetBridges().GetHeight(Vector3{x, y, floor}, floor);
}

int CWorldClientUnitHost::AddFootprint(float x, float y, float wx, float wy, float angle,
                                       std::uint32_t kindAndSide, float size, bool shown, int previous) {
    CTerrainPrints* prints = world_.GetPrints();
    // Without prints the result is -1, not an index.
    return prints ? prints->AddFootPrint(x, y, wx, wy, angle, kindAndSide, size, shown, previous) : -1;
}

void CWorldClientUnitHost::AddBloodPrint(float x, float y, float size, float length,
                                         std::uint32_t variantAndKind, int fresh) {
    if (CTerrainPrints* prints = world_.GetPrints())
        prints->AddBloodPrint(x, y, size, length, variantAndKind, fresh != 0);
}

void CWorldClientUnitHost::MoveObject(CUnit& unit, const Vector3& position) {
    world_.MoveObject(unit, position);
}

bool CWorldClientUnitHost::DrawsVisibleOnly() {
    return GetSettings().drawVisibleOnly != 0;
}

void CWorldClientUnitHost::SetUnitSpeaking(std::int32_t unitKey, bool speaking) {
    // The hook is optional; while it is unset the speaking state goes nowhere.
    if (world_.GetHooks().setUnitSpeaking)
        world_.GetHooks().setUnitSpeaking(unitKey, speaking);
}
