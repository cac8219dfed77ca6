// The client world's bird: one effect of the client's own that the world
// calls up over a hero, attaches and flies once per client tick.
#pragma once

#include "world/world_client.h"

class CEffectMoshka;

class CClientBird final : public IFlockEffect {
public:
    // Takes over one reference to the bird.
    explicit CClientBird(CEffectMoshka* bird);
    ~CClientBird() override;
    void Reset() override;
    void Attach(std::int32_t objectKey) override;
    void Segment() override;
    CEffectMoshka& GetBird() const { return *bird_; }

private:
    CEffectMoshka* bird_;
};
