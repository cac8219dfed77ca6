// The particle emitters the map objects' client halves show (flames, spell
// visuals). The effects subsystem implements the manager; until it installs
// one the program uses the quiet manager, which makes no emitter, so objects
// show no particles and go on.
#pragma once

#include "foundation/vector_math.h"
#include "mapobjects/map_object_services.h"

// One emitter, counted: the maker holds the first reference.
class CParticleEmitter : public CCarriedEmitter {
public:
    // Where a free-standing emitter emits from.
    virtual void SetPosition(const Vector3& position) = 0;
    // Scales the sizes of the particles it emits.
    virtual void ScaleSize(float factor) = 0;
    // Stops emitting and lets the particles it has die out.
    virtual void StopEmitting() = 0;
    virtual void ResumeEmitting() = 0;
    // Runs the emitter that many steps at once.
    virtual void Advance(int steps) = 0;
    // The two values a particle type reads as it likes (strength, fading).
    virtual void SetTypeParameters(float /*first*/, float /*second*/) {}
    // Which anchor of its carrier the emitter follows (0 the carrier itself).
    virtual void SetAnchor(int /*code*/) {}
    // The size its particle type draws at scale 1 (spell visuals scale by it).
    virtual float GetBaseSize() const { return 1.0f; }
};

class IParticleManager {
public:
    virtual ~IParticleManager() = default;
    // A new emitter of a particle type; none when the type is unknown or
    // the manager cannot make one.
    virtual CParticleEmitter* CreateParticle(int type) = 0;
};

// Makes no emitter.
class CQuietParticleManager final : public IParticleManager {
public:
    CParticleEmitter* CreateParticle(int) override { return nullptr; }
};

// The manager the client halves make their emitters with; the quiet one until
// another is installed. Install null to go back to it; the installer keeps
// ownership.
IParticleManager& GetParticleManager();
void InstallParticleManager(IParticleManager* manager);
