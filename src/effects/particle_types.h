// The effect types' set-up cases and the callbacks of the first types:
// trail smoke, smoke puffs and walls, the explosion.
#pragma once

#include "effects/particle.h"

// The atlas texture an effect type id names; none outside the ids.
const char* EffectTextureName(int type);
// Whether the id's case is built yet (the others emit nothing for now).
bool IsEffectTypeBuilt(int type);

namespace particletypes {

int FireSmokeEmit(CParticle& e, ParticleRecord& p, int index);
int FireSmokeUpdate(CParticle& e, ParticleRecord& p);
int ArrowSmokeEmit(CParticle& e, ParticleRecord& p, int index);
int ArrowSmokeUpdate(CParticle& e, ParticleRecord& p);
int AcidTrailEmit(CParticle& e, ParticleRecord& p, int index);
int AcidTrailUpdate(CParticle& e, ParticleRecord& p);
int PuffEmit(CParticle& e, ParticleRecord& p, int index);
int PuffUpdate(CParticle& e, ParticleRecord& p);
int PuffLineEmit(CParticle& e, ParticleRecord& p, int index);
void PuffLineSource(CParticle& e, ParticleSource& s);
int ExplosionEmit(CParticle& e, ParticleRecord& p, int index);
int ExplosionUpdate(CParticle& e, ParticleRecord& p);
void ExplosionSource(CParticle& e, ParticleSource& s);
// Fireball alpha by frame; frames past the table are transparent.
std::uint32_t ExplosionAlpha(int frame);
// The acid ray's spread and size tables by age, clamped into 0..18.
float AcidSpread(int age);
float AcidSize(int age);

// Fragment words of the explosion's sources.
enum FragmentWord { kPosX = 0, kVelX = 3, kRadius = 6, kExpansion = 7, kDamping = 8, kFlameKind = 9, kTrail = 10, kAge = 12 };

} // namespace particletypes
