// The effect types' set-up cases and their callbacks: trail smoke, smoke
// puffs and walls, the explosion, and the effects of spells at a point and
// around a unit.
#pragma once

#include "effects/particle.h"

// The atlas texture an effect type id names; none outside the ids.
const char* EffectTextureName(int type);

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

// Bounds on what server-given sizes may make: the poison cloud's disc radius,
// healing points, modifier ring points and body-burst rays. A link beam
// shorter than the least length emits nothing.
inline constexpr float kPoisonCloudMaxSize = 32.0f;
inline constexpr int kHealingMaxPoints = 64;
inline constexpr int kModifierMaxPoints = 256;
inline constexpr int kBodyBurstMaxRays = 64;
inline constexpr float kLinkBeamMinLength = 0.001f;

int HealingPointCount(float size);
int ModifierPointCount(float size);
int BodyBurstRayCount(float intensity);

// Point effects.
int RisingCloudEmit(CParticle& e, ParticleRecord& p, int index);
int RisingCloudUpdate(CParticle& e, ParticleRecord& p);
void RisingCloudSource(CParticle& e, ParticleSource& s);
int AcidRainEmit(CParticle& e, ParticleRecord& p, int index);
int AcidRainUpdate(CParticle& e, ParticleRecord& p);
void AcidRainSource(CParticle& e, ParticleSource& s);
int VulkanEmit(CParticle& e, ParticleRecord& p, int index);
int VulkanUpdate(CParticle& e, ParticleRecord& p);
int FireworksEmit(CParticle& e, ParticleRecord& p, int index);
int FireworksUpdate(CParticle& e, ParticleRecord& p);
void FireworksSource(CParticle& e, ParticleSource& s);
void SetUpTornadoSpine(CParticle& e, float columnHeight, float bend, float damping);
int TornadoEmit(CParticle& e, ParticleRecord& p, int index);
int TornadoUpdate(CParticle& e, ParticleRecord& p);
void TornadoSource(CParticle& e, ParticleSource& s);
int PoisonCloudEmit(CParticle& e, ParticleRecord& p, int index);
int PoisonCloudUpdate(CParticle& e, ParticleRecord& p);
void SetUpClayRing(CParticle& e);
int ClayRingEmit(CParticle& e, ParticleRecord& p, int index);
int ClayRingUpdate(CParticle& e, ParticleRecord& p);
void ClayRingSource(CParticle& e, ParticleSource& s);
int TeleportEmit(CParticle& e, ParticleRecord& p, int index);
int TeleportUpdate(CParticle& e, ParticleRecord& p);
void TeleportSource(CParticle& e, ParticleSource& s);

// Effects around a unit.
void NoSource(CParticle& e, ParticleSource& s);
int CastingEmit(CParticle& e, ParticleRecord& p, int index);
int CastingUpdate(CParticle& e, ParticleRecord& p);
void CastingSource(CParticle& e, ParticleSource& s);
int HealingEmit(CParticle& e, ParticleRecord& p, int index);
int HealingUpdate(CParticle& e, ParticleRecord& p);
void HealingSource(CParticle& e, ParticleSource& s);
int BansheeEmit(CParticle& e, ParticleRecord& p, int index);
int BansheeUpdate(CParticle& e, ParticleRecord& p);
void BansheeSource(CParticle& e, ParticleSource& s);
int StenchEmit(CParticle& e, ParticleRecord& p, int index);
int StenchUpdate(CParticle& e, ParticleRecord& p);
int ShieldEmit(CParticle& e, ParticleRecord& p, int index);
int ShieldUpdate(CParticle& e, ParticleRecord& p);
int LinkBeamEmit(CParticle& e, ParticleRecord& p, int index);
int LinkBeamUpdate(CParticle& e, ParticleRecord& p);
void LinkBeamSource(CParticle& e, ParticleSource& s);
int BodyBurstEmit(CParticle& e, ParticleRecord& p, int index);
int BodyBurstUpdate(CParticle& e, ParticleRecord& p);
void BodyBurstSource(CParticle& e, ParticleSource& s);
int SplashEmit(CParticle& e, ParticleRecord& p, int index);
int SplashUpdate(CParticle& e, ParticleRecord& p);
void SplashSource(CParticle& e, ParticleSource& s);

// Spells laid and cast.
int ModifierEmit(CParticle& e, ParticleRecord& p, int index);
int ModifierUpdate(CParticle& e, ParticleRecord& p);
void ModifierSource(CParticle& e, ParticleSource& s);
int OrbitEmit(CParticle& e, ParticleRecord& p, int index);
int OrbitUpdate(CParticle& e, ParticleRecord& p);
void OrbitSource(CParticle& e, ParticleSource& s);
int SwarmEmit(CParticle& e, ParticleRecord& p, int index);
int SwarmUpdate(CParticle& e, ParticleRecord& p);
void SwarmSource(CParticle& e, ParticleSource& s);

// Places, orders and states: teleport column and swirl, tendril light,
// zone exits, route and target, bag sparkles.
int ColumnEmit(CParticle& e, ParticleRecord& p, int index);
int ColumnUpdate(CParticle& e, ParticleRecord& p);
void ColumnSource(CParticle& e, ParticleSource& s);
int SwirlEmit(CParticle& e, ParticleRecord& p, int index);
int SwirlUpdate(CParticle& e, ParticleRecord& p);
void SwirlSource(CParticle& e, ParticleSource& s);
int TendrilEmit(CParticle& e, ParticleRecord& p, int index);
int TendrilUpdate(CParticle& e, ParticleRecord& p);
void TendrilSource(CParticle& e, ParticleSource& s);
int ExitAreaEmit(CParticle& e, ParticleRecord& p, int index);
int ExitAreaUpdate(CParticle& e, ParticleRecord& p);
int ExitGatherEmit(CParticle& e, ParticleRecord& p, int index);
int ExitGatherUpdate(CParticle& e, ParticleRecord& p);
void ExitGatherSource(CParticle& e, ParticleSource& s);
int RouteEmit(CParticle& e, ParticleRecord& p, int index);
int RouteUpdate(CParticle& e, ParticleRecord& p);
void RouteSource(CParticle& e, ParticleSource& s);
int TargetEmit(CParticle& e, ParticleRecord& p, int index);
int TargetUpdate(CParticle& e, ParticleRecord& p);
void TargetSource(CParticle& e, ParticleSource& s);
int BagEmit(CParticle& e, ParticleRecord& p, int index);
int BagUpdate(CParticle& e, ParticleRecord& p);
void BagSource(CParticle& e, ParticleSource& s);
// The route dots' fade by life: entries past the table read 1.0.
float RouteFade(int life);
// The route colour by the route kind held in the half width (grey for any
// kind but 1 and 2).
std::uint32_t RouteColour(float kind);

// Casting accents, stun markers, link, healing and vision fog.
int GlowEmit(CParticle& e, ParticleRecord& p, int index);
int GlowUpdate(CParticle& e, ParticleRecord& p);
int FlashEmit(CParticle& e, ParticleRecord& p, int index);
int FlashUpdate(CParticle& e, ParticleRecord& p);
int BurstEmit(CParticle& e, ParticleRecord& p, int index);
int BurstUpdate(CParticle& e, ParticleRecord& p);
int SpiralEmit(CParticle& e, ParticleRecord& p, int index);
int SpiralUpdate(CParticle& e, ParticleRecord& p);
void SpiralSource(CParticle& e, ParticleSource& s);
int SymbolEmit(CParticle& e, ParticleRecord& p, int index);
int SymbolUpdate(CParticle& e, ParticleRecord& p);
int PairEmit(CParticle& e, ParticleRecord& p, int index);
int PairUpdate(CParticle& e, ParticleRecord& p);
int OrbEmit(CParticle& e, ParticleRecord& p, int index);
int OrbUpdate(CParticle& e, ParticleRecord& p);
int SparkleEmit(CParticle& e, ParticleRecord& p, int index);
int SparkleUpdate(CParticle& e, ParticleRecord& p);
int LinkEmit(CParticle& e, ParticleRecord& p, int index);
int LinkUpdate(CParticle& e, ParticleRecord& p);
int HealEmit(CParticle& e, ParticleRecord& p, int index);
int HealUpdate(CParticle& e, ParticleRecord& p);
int FogEmit(CParticle& e, ParticleRecord& p, int index);
int FogUpdate(CParticle& e, ParticleRecord& p);
void FogSource(CParticle& e, ParticleSource& s);
// The least spiral radius (a carrier of no size still gets a circle).
inline constexpr float kSpiralMinRadius = 0.01f;

// Fragment words of the explosion's sources.
enum FragmentWord { kPosX = 0, kVelX = 3, kRadius = 6, kExpansion = 7, kDamping = 8, kFlameKind = 9, kTrail = 10, kAge = 12 };

} // namespace particletypes
