// The client world's particle emitters: made by effect type id for every
// caller, ticked once per client tick, drawn back to front once per frame,
// and the particle records all of them share, pooled first in, first out.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "effects/particle.h"
#include "foundation/base_manager.h"
#include "render/visualizator.h"

class CParticleManager : public CBaseManager, public IParticleManager {
public:
    CParticleManager() = default;
    ~CParticleManager() override;

    int Init() override { return CBaseManager::Init(); }
    void Done() override;
    const char* GetClassName() const override { return "CParticleManager"; }
    int GetClassCode() const override { return 44; }
    CBaseObject* CreateInstant(int type) override;

    // A new emitter of the type, held once by the manager; none (logged once
    // per id) for an id outside the effect types.
    CParticle* CreateParticle(int type) override;
    ParticleRecord* AllocParticle();
    void FreeParticle(ParticleRecord* record);
    void TickAll(bool paused);
    // A zone load: drops the manager's hold on emitters nobody else keeps.
    void Clear();
    int DrawAll(CVisualizator& device);

    void SetEffectsWorld(IEffectsWorld* world) { world_ = world; }
    IEffectsWorld* GetEffectsWorld() const { return world_; }
    bool HoldsKey(std::int32_t key) const { return emitterMap_.count(key) != 0; }
    int GetHeldCount() const { return int(emitterMap_.size()); }
    int GetPoolSize() const { return int(pool_.size()); }
    int GetRecordCount() const { return int(records_.size()); }
    // Blend switches of the last draw pass (tests).
    int GetBlendChanges() const { return blendChanges_; }

private:
    struct SortEntry {
        float depth;
        std::int32_t key;
        CParticle* emitter;
    };

    IEffectsWorld* world_ = nullptr;
    std::deque<ParticleRecord*> pool_;
    std::vector<std::unique_ptr<ParticleRecord>> records_;
    std::unordered_map<std::int32_t, CParticle*> emitterMap_;
    std::set<int> reportedIds_;
    std::vector<SortEntry> sort_;
    std::vector<std::int32_t> noted_;
    int blendChanges_ = 0;
};

// The drawing batches every emitter shares (grown to 4096 at least, kept).
struct ParticleBatches {
    std::vector<PointRecord> positions;
    std::vector<SpriteRecord> sprites;
};
ParticleBatches& SharedParticleBatches();
// Binds the reference's texture to stage 0; 0 when there is none or the
// device refuses it.
int BindEffectTexture(CVisualizator& device, TextureReference& reference);
