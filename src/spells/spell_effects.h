// The effects spell objects make: every class of the world's effect table in
// a form that also answers the spell object (what it was made with, where
// it is, whether its missile arrived), and the maker that fills each class
// from a spell's request and enters it into the world.
#pragma once

#include "spells/spell_works.h"
#include "world/world_effects.h"

template <class T> class CSpellEffect final : public CServerEffect<T>, public ISpellEffect {
public:
    void AddRef() override { T::AddRef(); }
    void Release() override { T::Release(); }
    std::int32_t GetKey() const override { return this->key_; }
    int GetClassCode() const override { return T::GetClassCode(); }
    using CServerEffect<T>::GetPosition;
    Vector3 GetPosition() const override { return this->position; }
    void SetVelocity(const Vector3& v) override { T::SetVelocity(v); }
    // What the spell asked for; the ends, extent and place as they are now
    // (a restored effect carries no request of its own).
    const SpellEffectSetup& GetSetup() const override;
    bool HasArrived() const override;

    SpellEffectSetup setup;

private:
    mutable SpellEffectSetup current_;
};

// The server world's effect manager with spell effects: the classes are made
// in their spell form, and spell requests become effects in the world.
class CSpellWorldEffects : public CWorldEffects, public ISpellEffectMaker {
public:
    explicit CSpellWorldEffects(CWorldServer& world) : CWorldEffects(world) {}

    CEffect* Create(int classCode) override;
    // A sound, sound sequence, particle source, wall, point light, bolt,
    // missile or visibility area filled from the request and entered into
    // the world; one reference for the caller, or none for any other class.
    ISpellEffect* MakeEffect(const SpellEffectSetup& setup) override;
};
