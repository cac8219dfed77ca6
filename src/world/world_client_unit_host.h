// What the client world gives the client halves of its units: its own random
// generators (never the server world's shared table, so the server tick does
// not depend on frame timing), its tick, prints, footprints, bridges and the
// camera's shake, and the way the speaking state reaches the server world.
#pragma once

#include <cstdint>

#include "foundation/random.h"
#include "units/unit_client.h"

class CWorldClient;

class CWorldClientUnitHost final : public IUnitClientWorld {
public:
    explicit CWorldClientUnitHost(CWorldClient& world) : world_(world) {}

    std::uint32_t NextRandomWord() override;
    int NextRandom15() override;
    std::int32_t GetTick() override;
    std::uint32_t GetMilliseconds() override;
    // The in-game interface is not built yet: never the dialogue.
    int GetInterfaceMode() override { return 0; }
    void AddCameraShake(const Vector3& position, float radius, float strength, float time) override;
    int GetSurfaceAt(float x, float y) override;
    float GetBridgeHeight(float x, float y, float floor) override;
    int AddFootprint(float x, float y, float wx, float wy, float angle, std::uint32_t kindAndSide, float size,
                     bool shown, int previous) override;
    void AddBloodPrint(float x, float y, float size, float length, std::uint32_t variantAndKind,
                       int fresh) override;
    void MoveObject(CUnit& unit, const Vector3& position) override;
    bool DrawsVisibleOnly() override;
    void SetUnitSpeaking(std::int32_t unitKey, bool speaking) override;

private:
    CWorldClient& world_;
    CRandom random_;
    std::uint32_t sequence_ = 1;
};
