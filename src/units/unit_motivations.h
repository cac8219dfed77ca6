// The motivations through which a unit obeys a player: the Player
// motivation of every unit a player commands, and the Tamed motivation that
// taming gives, whose power outbids every motivation of the unit's own.
#pragma once

#include <cstdint>

#include "ai/motivations.h"
#include "foundation/object_ref.h"

class CPlayerMotivation : public CActiveMotivation {
public:
    void Clear() override;
    CSharedObject* Clone() const override;
    std::int32_t GetPower(CUnitLogic&) override { return 10; }
    // The owner's orders reach the server half directly; the motivation
    // keeps the brain's own motivations from acting meanwhile.
    void Act(CUnitLogic&) override {}
    std::int32_t GetKind() const override { return kMotivationPlayer; }
    void OnObjectRemoved(const CBaseObject* object) override;

    CObjectRef first;
    CObjectRef second;
    std::int32_t values[5] = {};

protected:
    void CopyFrom(const CPlayerMotivation& other);
};

class CTamedMotivation : public CPlayerMotivation {
public:
    void Clear() override;
    CSharedObject* Clone() const override;
    std::int32_t GetPower(CUnitLogic&) override { return 100000000; }
    std::int32_t GetKind() const override { return kMotivationTamed; }
};
