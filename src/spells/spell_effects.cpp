/*
 * Connects the world's effect classes with the spell objects that ask for them. MakeEffect picks a
 * class by the request's code, keeps the request in the new effect, copies the fields that class
 * uses, enters it into the world and hands the caller a reference. GetSetup later returns that
 * request with the effect's present place and shape laid over it, and HasArrived reports on
 * projectiles. Create makes an effect from its class code alone, without a request.
 */
#include "spells/spell_effects.h"

#include <type_traits>

// Rebuilds the answer in a mutable member on each call. The returned reference is therefore
// overwritten by the next call on the same effect and lasts no longer than the effect; copy what
// must be kept.
template <class T> const SpellEffectSetup& CSpellEffect<T>::GetSetup() const {
    current_ = setup;
    current_.classCode = T::GetClassCode();
    current_.position = this->position;
    current_.velocity = this->velocity;
    // Decided at compile time because only wall classes have this member; for the others the
    // extent stays as requested.
    if constexpr (std::is_base_of_v<CEffectWall, T>)
        current_.extent = this->wallVector;
    if constexpr (std::is_base_of_v<CEffectLightning, T>) {
        // A bolt's place is its start point, which replaces the general position set above.
        current_.position = this->startPoint;
        current_.end = this->endPoint;
    }
    return current_;
}

// Only projectile classes have an arrival mark; for the rest this is a constant false.
template <class T> bool CSpellEffect<T>::HasArrived() const {
    if constexpr (std::is_base_of_v<CEffectProjectile, T>)
        return this->arrived != 0;
    return false;
}

// Makes the effect in its spell form, so that a spell object can later find it and use it through
// ISpellEffect. A class code without an effect gives null.
CEffect* CSpellWorldEffects::Create(int classCode) {
    CEffect* effect = NewEffectOfClass<CSpellEffect>(classCode);
    if (!effect)
        return nullptr;
    effect->SetType(classCode);
    effect->SetHost(this);
    return effect;
}

namespace {

// The cast gives null both for a null effect and for one that is not in the spell form of T, so
// the single test in each case below covers both failures. The request is stored before the case
// fills in the class's own fields.
template <class T> CSpellEffect<T>* Filled(CEffect* effect, const SpellEffectSetup& request) {
    auto* made = dynamic_cast<CSpellEffect<T>*>(effect);
    if (made)
        made->setup = request;
    return made;
}

} // namespace

// `effect` is set only once a case has filled its object, so a failed creation falls through to
// the null return and nothing enters the world. On success the caller owns one reference and has
// to release it.
ISpellEffect* CSpellWorldEffects::MakeEffect(const SpellEffectSetup& request) {
    CEffect* effect = nullptr;
    switch (request.classCode) {
    case kEffectSound:
        if (auto* sound = Filled<CEffectSound>(Make<CEffectSound>(effectclass::kSound), request)) {
            sound->position = request.position;
            sound->SetName(request.sound);
            sound->minDistance = request.nearDistance;
            sound->maxDistance = request.farDistance;
            // A sound the spell does not keep plays once.
            sound->loop = request.keep;
            sound->SetVelocity(request.velocity);
            effect = sound;
        }
        break;
    case kEffectSoundSequence:
        if (auto* sequence =
                Filled<CEffectSoundSeq>(Make<CEffectSoundSeq>(effectclass::kSoundSeq), request)) {
            sequence->position = request.position;
            sequence->name = request.sound;
            sequence->names = request.names;
            // The list is cut at the class's limit, and names beyond it are dropped without an
            // error.
            if (sequence->names.size() > static_cast<std::size_t>(CEffectSoundSeq::kMaxNames))
                sequence->names.resize(static_cast<std::size_t>(CEffectSoundSeq::kMaxNames));
            sequence->minDistance = request.nearDistance;
            sequence->maxDistance = request.farDistance;
            sequence->SetVelocity(request.velocity);
            effect = sequence;
        }
        break;
    case kEffectParticle:
    case kEffectWall: {
        // Walls are built on the particle source, so both share the filling code below; only the
        // wall's vector has to be set while the exact class is still known.
        const bool wall = request.classCode == kEffectWall;
        CEffectParticle* source = nullptr;
        if (wall) {
            auto* made = Filled<CEffectWall>(Make<CEffectWall>(effectclass::kWall), request);
            if (made)
                made->SetWallVector(request.extent);
            source = made;
        } else {
            source = Filled<CEffectParticle>(Make<CEffectParticle>(effectclass::kParticle), request);
        }
        if (source) {
            source->typeId = request.appearance;
            source->position = request.position;
            source->size = request.size;
            // The second size sets the strength of a print, the radius its
            // extent (the emitter's two half sides).
            source->param1 = request.secondSize;
            source->param2 = request.radius;
            source->SetVelocity(request.velocity);
            // Passes on the object the source is attached to; spell objects use -1 for none.
            source->SetCarrier(request.carrierKey);
            effect = source;
        }
        break;
    }
    case kEffectPointLight:
        if (auto* light =
                Filled<CEffectPointLight>(Make<CEffectPointLight>(effectclass::kPointLight), request)) {
            light->colour = request.colour;
            light->position = request.position;
            light->range = request.range;
            light->lightFlags = request.kind;
            light->SetVelocity(request.velocity);
            effect = light;
        }
        break;
    case kEffectLightning:
        if (auto* bolt = Filled<CEffectLightning>(Make<CEffectLightning>(effectclass::kLightning), request)) {
            bolt->SetEndPoints(request.position, request.end, request.thickness);
            bolt->SetObjects(request.casterKey, request.targetKey);
            // Any variant other than 0 becomes 1.
            bolt->SetDemon(static_cast<std::uint8_t>(request.variant != 0 ? 1 : 0));
            effect = bolt;
        }
        break;
    case kEffectMissile:
        if (auto* missile = Filled<CEffectArrow>(Make<CEffectArrow>(effectclass::kArrow), request)) {
            missile->lightColour = request.colour;
            missile->lightRange = request.range;
            missile->position = request.position;
            missile->SetTarget(request.targetKey);
            missile->particleType = request.appearance;
            missile->particleSize = request.size;
            missile->soundName = request.sound;
            // Without a caster the missile's launch mark and shooter keep the values they were
            // made with.
            if (request.hasCaster) {
                missile->launched = 1;
                missile->shooterId = request.casterKey;
            }
            effect = missile;
        }
        break;
    case kEffectShowVisibility:
        if (auto* sight = Filled<CEffectShowVisibility>(
                Make<CEffectShowVisibility>(effectclass::kShowVisibility), request)) {
            // The target's eyes show what it sees; the caster's sight values
            // enter the computation.
            sight->position = request.end;
            sight->SetUnits(request.casterKey, request.targetKey);
            effect = sight;
        }
        break;
    default:
        return nullptr;
    }
    if (!effect)
        return nullptr;
    AddToWorld(*effect);
    // The cast succeeds because `effect` was set only from a CSpellEffect, which implements this
    // interface.
    auto* made = dynamic_cast<ISpellEffect*>(effect);
    made->AddRef();
    return made;
}
