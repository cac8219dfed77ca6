// The emitters' manager: creation by type id, the tick and draw passes and
// the shared record pool.
#include "effects/particle_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effects_world.h"
#include "foundation/error_report.h"
#include "mapobjects/object3d.h"
#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/texture.h"
#include "services/log_channels.h"

// Keeps the emitters that the client creates, drives them through the tick and draw passes, and
// owns the particle records they share. CreateParticle puts an emitter in emitterMap_ together
// with one reference; TickAll drops that reference when the emitter's Segment returns 0, Clear
// when no one else holds the emitter, and Done for whatever is left. Records belong to records_
// for as long as the manager runs, and pool_ lists the ones free for reuse. DrawAll sorts the
// emitters by depth along the camera axis and switches the blend modes as it goes.
ParticleBatches& SharedParticleBatches() {
    static ParticleBatches batches;
    return batches;
}

// The stage block is applied only on a CD3DVisualizator that has a device; with another
// visualizator the texture is set and the result is still 1.
int BindEffectTexture(CVisualizator& device, TextureReference& reference) {
    if (!reference.texture)
        return 0;
    FinishTextureLoad(reference);
    CTexture* texture = reference.texture->GetTexture();
    if (!texture)
        return 0;
    if (!device.SetTexture(0, texture))
        return 0;
    // Texture times the vertex colour, alpha included: the fading and tints.
    if (auto* d3d = dynamic_cast<CD3DVisualizator*>(&device))
        if (CDXDirect3DDevice* direct = d3d->GetDirect3DDevice())
            direct->ApplyStageZeroBlock(kBlockModulateDiffuse);
    return 1;
}

CParticleManager::~CParticleManager() {
    for (auto& entry : emitterMap_)
        (void)entry;
    emitterMap_.clear();
}

CBaseObject* CParticleManager::CreateInstant(int type) {
    if (type < kFirstEffectType || type > kLastEffectType)
        return nullptr;
    auto* emitter = new CParticle(this);
    return emitter;
}

CParticle* CParticleManager::CreateParticle(int type) {
    if (type < kFirstEffectType || type > kLastEffectType) {
        // Ids come from servers, map objects and units: an unknown one is
        // told once and the caller goes on without an emitter.
        if (reportedIds_.insert(type).second)
            GraphicsLog << "CParticle::Create().\nUnknown ETypeID.\n (" << type << ")" << std::endl;
        return nullptr;
    }
    auto* emitter = dynamic_cast<CParticle*>(RegisterInstant(type, -1));
    if (!emitter)
        return nullptr;
    // This reference is the one the map entry stands for, so whoever drops the entry has to
    // release it once.
    emitter->AddRef();
    emitterMap_[emitter->GetKey()] = emitter;
    return emitter;
}

// A pooled record is handed out with its old contents; only a newly made one is zeroed.
ParticleRecord* CParticleManager::AllocParticle() {
    if (!pool_.empty()) {
        ParticleRecord* record = pool_.front();
        pool_.pop_front();
        return record;
    }
    // New records start zero-filled: some callbacks read fields that they
    // never wrote.
    records_.push_back(std::make_unique<ParticleRecord>());
    ParticleRecord* record = records_.back().get();
    *record = ParticleRecord{};
    return record;
}

// Null is ignored. A record must come back only once: listed twice, it would be handed to two
// particles.
void CParticleManager::FreeParticle(ParticleRecord* record) {
    if (record)
        pool_.push_back(record);
}

void CParticleManager::TickAll(bool paused) {
    noted_.clear();
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next()) {
        auto* emitter = static_cast<CParticle*>(object);
        if (paused && !emitter->HasFlag(CParticle::kPauseProof))
            continue;
        // A nonzero result keeps the emitter; 0 ends the manager's hold on it.
        if (emitter->Segment())
            continue;
        auto found = emitterMap_.find(emitter->GetKey());
        if (found != emitterMap_.end() && found->second == emitter) {
            noted_.push_back(emitter->GetKey());
            // Emptied before Release, which may destroy the emitter, so the map keeps no dangling
            // pointer. The keys are erased once the walk is over.
            found->second = nullptr;
            emitter->Release();
        }
    }
    for (std::int32_t key : noted_)
        emitterMap_.erase(key);
}

void CParticleManager::Clear() {
    noted_.clear();
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next()) {
        auto found = emitterMap_.find(object->GetKey());
        // A count of 1 with a matching entry means that the manager's reference is the last; at 2
        // or more the emitter stays.
        if (object->GetRefCount() == 1 && found != emitterMap_.end() && found->second == object) {
            noted_.push_back(object->GetKey());
            found->second = nullptr;
            object->Release();
        }
    }
    for (std::int32_t key : noted_)
        emitterMap_.erase(key);
}

void CParticleManager::Done() {
    std::vector<CParticle*> held;
    for (auto& entry : emitterMap_)
        if (entry.second)
            held.push_back(entry.second);
    emitterMap_.clear();
    // An unordered map has no set order, so sorting by key releases the emitters in a repeatable
    // one.
    std::sort(held.begin(), held.end(), [](CParticle* a, CParticle* b) { return a->GetKey() < b->GetKey(); });
    for (CParticle* emitter : held)
        emitter->Release();
    // Emitters others still hold give their records back before the records go.
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next())
        static_cast<CParticle*>(object)->Kill();
    CBaseManager::Done();
    // pool_ only points into records_, so it is emptied before the owners free the memory.
    pool_.clear();
    records_.clear();
}

int CParticleManager::DrawAll(CVisualizator& device) {
    blendChanges_ = 0;
    // The sort array keeps its storage: a steady frame allocates nothing.
    sort_.clear();
    // Without a world the depth is measured along the world's z axis.
    Vector3 axis{0.0f, 0.0f, 1.0f};
    if (world_)
        QuaternionAxisZ(axis, world_->GetCameraOrientation());
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next()) {
        auto* emitter = static_cast<CParticle*>(object);
        const Vector3 p = emitter->GetWorldPosition();
        // The camera's position is left out: it would shift each depth by the same amount and
        // leave the order as it is.
        const float depth = VectorDot(axis, p);
        // An emitter whose position is not finite has no place in the order.
        if (!std::isfinite(depth))
            continue;
        sort_.push_back(SortEntry{depth, emitter->GetKey(), emitter});
    }
    std::sort(sort_.begin(), sort_.end(), [](const SortEntry& a, const SortEntry& b) {
        if (a.depth != b.depth)
            return a.depth > b.depth;
        // std::sort may reorder equals, so the key keeps emitters of equal depth in the same order
        // from frame to frame.
        return a.key < b.key;
    });
    // The pass sets no blend mode up front, so it relies on the device arriving with source alpha
    // and inverse source alpha.
    bool additiveSet = false;
    for (const SortEntry& entry : sort_) {
        CParticle* emitter = entry.emitter;
        if (emitter->HasFlag(CParticle::kHidden))
            continue;
        if (CObject3D* carrier = emitter->GetCarrier())
            if (carrier->GetClassCode() == kClassCodeUnit && !(carrier->GetFlags() & (1 << 22)))
                continue;
        if (emitter->additive == 1 && !additiveSet) {
            device.SetBlendModes(platform::rs::kBlendSrcAlpha, platform::rs::kBlendOne);
            additiveSet = true;
            ++blendChanges_;
        } else if (emitter->additive == 0 && additiveSet) {
            device.SetBlendModes(platform::rs::kBlendSrcAlpha, platform::rs::kBlendInvSrcAlpha);
            additiveSet = false;
            ++blendChanges_;
        }
        // A failed draw ends the whole pass; the nearer emitters are not drawn.
        if (!emitter->Draw(device))
            return 0;
    }
    return 1;
}
