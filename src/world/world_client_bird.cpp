/*
 * Forwards reset, attach and segment calls to one effect, which it resets before giving up its
 * reference on destruction.
 */
#include "world/world_client_bird.h"

#include "effects/objects/bird_effect.h"

CClientBird::CClientBird(CEffectMoshka* bird) : bird_(bird) {}

CClientBird::~CClientBird() {
    bird_->Reset();
    bird_->Release();
}

void CClientBird::Reset() {
    bird_->Reset();
}

void CClientBird::Attach(std::int32_t objectKey) {
    bird_->Attach(objectKey);
}

void CClientBird::Segment() {
    bird_->Segment();
}
