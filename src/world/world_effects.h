// The server world's replicated effects: each effect class in the form the
// world's effect table and the players' senders take it, the world's effect
// manager that makes them, and what the effects ask of the server world
// (objects, units, strikes, sight). The manager also makes the effects of
// the zone's source records and the weather's tornadoes.
#pragma once

#include <vector>

#include "effects/objects/effect_classes.h"
#include "players/object_records.h"
#include "world/world_links.h"

class CWorldServer;
class CLightning;

// An effect class as the server world's table and the senders hold it.
template <class T> class CServerEffect : public T, public IWorldEffect, public IReplicatedEffect {
public:
    void AddRef() override { T::AddRef(); }
    void Release() override { T::Release(); }
    std::int32_t GetId() const override { return this->key_; }
    std::int32_t GetKey() const override { return this->key_; }
    std::int32_t GetFlags() const override { return this->flags_; }
    void SetFlags(std::int32_t flags) override { this->flags_ = flags; }
    int Segment() override { return T::Segment(); }
    void SetBirthTick(std::int32_t tick) override { this->birthTick = tick; }
    using T::MarkChanged;
    void MarkChanged(std::int32_t segment) override {
        this->flags_ |= kEffectChanged;
        this->changeTick = segment;
    }
    std::int32_t GetChangeTick() const override { return this->changeTick; }
    void Detach() override { T::Detach(); }
    Vector3 GetPosition(const std::vector<std::int32_t>& visible) override { return T::GetPosition(visible); }
    float GetRange() const override { return T::GetRange(); }
    std::int32_t GetEffectClass() const override { return this->type_; }
    void WriteChanges(CMemoryStream& out, bool creation) override {
        // A change not yet written goes into both change streams first.
        if (this->flags_ & kEffectChanged)
            this->WriteUpdate();
        CDeltaBytes& bytes = this->GetChanges(creation);
        out.Write(bytes.GetBuffer(), bytes.GetSize());
    }
};

class CWorldEffects : public CEffectManager,
                      public IEffectHost,
                      public IWorldSourceEffects,
                      public IWeatherEffects {
public:
    explicit CWorldEffects(CWorldServer& world);

    CEffect* Create(int classCode) override;
    // A new effect of the class registered under the key (-1 for a fresh
    // one), not yet in the world's table; none for an unknown class.
    template <class T> T* Make(int classCode, std::int32_t key = -1) {
        return dynamic_cast<T*>(RegisterInstant(classCode, key));
    }
    // Enters the effect into the world's table (stamping its birth tick).
    void AddToWorld(CEffect& effect);

    // IWorldSourceEffects: lights, sounds and particle sources of the zone.
    IWorldEffect* CreateSourceEffect(int effectCode, const CMobRecord& record) override;
    IWorldEffect* CreateScriptEffect(const SScriptEffect& effect) override;
    // IWeatherEffects.
    IWorldEffect* CreateTornado(const Vector3& from, const Vector3& to) override;
    void StrikeLightning(const Vector3& sky, const Vector3& ground) override;
    // The zone state: the manager's key table and records.
    bool HasEffectManager() const override { return true; }
    void ReleaseUnreferencedEffects() override { ReleaseUnreferenced(); }
    void SaveEffectTable(CStream& out) override { SaveInstants(out); }
    void SaveEffectRecords(CStream& out) override { SaveObjects(out); }
    bool LoadEffectTable(CStream& in) override;
    bool LoadEffectRecords(CStream& in) override { return LoadObjects(in) && in.IsGood(); }
    IWorldEffect* FindSavedEffect(std::int32_t key) override;
    // A bow's or crossbow's arrow carrying the blow (60-byte image) from the
    // shooter's shot origin to the target; false when none can be made.
    bool ShootArrow(std::int32_t shooterId, std::int32_t targetId, const Vector3& from,
                    const std::uint8_t* hitImage);

    // IEffectHost
    bool IsServer() const override { return true; }
    std::int32_t GetTickCount() override;
    std::int32_t GetChangeTick() override;
    float GetSurfaceHeight(float x, float y) override;
    CRandom& GetRandom() override;
    bool GetObjectPosition(std::int32_t id, Vector3& out) override;
    // The z of the object's bounds centre plus half its box's top; 0 for an
    // object without a figure.
    float GetObjectAimHeight(std::int32_t id) override;
    bool IsUnit(std::int32_t id) override;
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
    void QueryUnits(const Vector3& centre, float radius, std::vector<std::int32_t>& out) override;
    bool HasPlayer(std::int32_t unitId) override;
    void StrikeUnit(std::int32_t unitId, float skill, float damage, std::int32_t kind) override;
    void HitObject(std::int32_t targetId, const std::uint8_t* hitInfo, std::int32_t shooterId) override;
    // The cells of the zone's AI map the viewer's eyes cover, with the other
    // unit's sight values; the empty area while no AI map is loaded.
    bool ComputeSightArea(std::int32_t viewerId, std::int32_t otherId,
                          std::vector<std::uint8_t>& area) override;

private:
    CWorldServer& world_;
};
