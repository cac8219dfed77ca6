// A recording server world for spell objects: units and points by key,
// effects it makes and can be told to have arrived, and every call the spell
// makes into it, in order.
#pragma once

#include <algorithm>

#include <cmath>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamedata/spell.h"
#include "gamedata/spells_database.h"
#include "spells/spell_world.h"

// An effect that does nothing by itself: a test sets arrived or position to play its flight.
// Release only counts, as the world's map owns the object. SetVelocity changes this effect's own
// setup, so the copy in the world's list of made setups keeps the velocity it was created with.
class FakeEffect : public ISpellEffect {
public:
    FakeEffect(std::int32_t key, const SpellEffectSetup& setup) : key_(key), setup_(setup) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetKey() const override { return key_; }
    int GetClassCode() const override { return setup_.classCode; }
    const SpellEffectSetup& GetSetup() const override { return setup_; }
    Vector3 GetPosition() const override { return position; }
    void SetVelocity(const Vector3& v) override { setup_.velocity = v; }
    bool HasArrived() const override { return arrived; }

    int refs = 1; // the caller's
    // Cleared by RemoveEffect, while the object stays alive for whoever still holds a reference.
    bool registered = true;
    bool arrived = false;
    Vector3 position{};

private:
    std::int32_t key_;
    SpellEffectSetup setup_;
};

// The defaults describe a living unit that can be targeted and affected, at full hit points and
// belonging to no player, so a test sets only what it is about.
struct FakeUnit {
    int classCode = kSpellUnitClassCode;
    Vector3 position{};
    float figureSize = 1.0f;
    bool dead = false;
    bool breaksLink = false;
    int player = -1;
    std::int32_t flags = 0;
    bool spellTarget = true;
    bool affectable = true;
    int hp = 10;
    int maxHp = 10;
    float tameBonus = 0.0f;
    std::vector<std::int32_t> perceived;
    float perceptionRange = 10.0f;
    bool canStand = true;
};

struct HitCall {
    std::int32_t unit;
    SpellHit hit;
    std::int32_t attacker;
    std::int32_t source;
};

// Answers a spell's questions from public fields that a test fills in beforehand, and appends the
// calls that act on the world to lists it reads afterwards. Apart from healing, taming, moving,
// flags, visibility and effects, those calls are recorded without changing any state.
class FakeSpellWorld : public ISpellWorld {
public:
    FakeSpellWorld() {
        prototypes.resize(64);
        for (std::size_t i = 0; i < prototypes.size(); ++i) {
            prototypes[i].effect = 10.0f;
            prototypes[i].area = 3.1415927f;
            prototypes[i].lightColour = {1.0f, 0.5f, 0.25f};
            prototypes[i].lightRange = 8.0f;
            prototypes[i].lightDivisor = 4.0f;
        }
    }

    std::int32_t GetTick() const override { return tick; }
    float GetGroundHeight(float, float) override { return ground; }
    const SpellPrototype* FindPrototype(int index) override {
        // prototypeCount is separate from the vector's size, so a test can shorten the table
        // without resizing it. It must not exceed that size, or an index could run past the end.
        return index >= 0 && std::size_t(index) < prototypeCount ? &prototypes[std::size_t(index)] : nullptr;
    }
    int GetClassCode(std::int32_t key) override {
        // Looks the key up without creating it, so an unknown key stays unknown and gives -1.
        auto it = units.find(key);
        return it == units.end() ? -1 : it->second.classCode;
    }
    Vector3 GetPosition(std::int32_t key) override { return Unit(key).position; }
    Vector3 GetAimPoint(std::int32_t key) override {
        Vector3 p = Unit(key).position;
        p.z += 1.5f;
        return p;
    }
    float GetFigureSize(std::int32_t key) override { return Unit(key).figureSize; }
    bool IsDead(std::int32_t key) override { return Unit(key).dead; }
    bool BreaksLink(std::int32_t key) override { return Unit(key).breaksLink; }
    int GetPlayerNumber(std::int32_t key) override { return units.count(key) ? Unit(key).player : -1; }
    std::int32_t GetFlags(std::int32_t key) override { return Unit(key).flags; }
    void SetFlags(std::int32_t key, std::int32_t flags) override { Unit(key).flags = flags; }
    bool IsSpellTarget(std::int32_t key) override { return Unit(key).spellTarget; }
    // Measures on the ground plane and ignores height. The edge counts as inside: an offset of 3
    // and 4 is found with radius 5, as 25 <= 25. Keys are appended in ascending order without
    // clearing the list, and dead units are included.
    void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& keys) override {
        queries.push_back({point, radius});
        for (auto& [key, unit] : units) {
            const float dx = unit.position.x - point.x;
            const float dy = unit.position.y - point.y;
            if (dx * dx + dy * dy <= radius * radius)
                keys.push_back(key);
        }
    }
    bool CanAffect(const CSpell&, std::int32_t, std::int32_t unitKey) override {
        return Unit(unitKey).affectable;
    }
    // Takes no hit points and kills nobody; a test that needs a dead unit sets its dead field.
    void Hit(std::int32_t unitKey, const SpellHit& hit, std::int32_t attacker, std::int32_t source) override {
        hits.push_back({unitKey, hit, attacker, source});
    }
    // Each amount is recorded, even one that is not finite, which then leaves the hit points
    // alone. From 8 of 10 a heal of 5 stops at 10, and a negative amount takes points away. The
    // lower bound keeps the result within what an int can hold, since converting a larger float
    // would be undefined.
    void Heal(std::int32_t unitKey, float amount) override {
        healed.push_back({unitKey, amount});
        FakeUnit& u = Unit(unitKey);
        // Worked out in floats: a loaded spell's strength can be any finite value.
        if (std::isfinite(amount))
            u.hp = int(std::clamp(float(u.hp) + amount, -1.0e9f, float(u.maxHp)));
    }
    void GetHitPoints(std::int32_t unitKey, int& current, int& maximum) override {
        current = Unit(unitKey).hp;
        maximum = Unit(unitKey).maxHp;
    }
    // Steps are counted over all units together. With tameCompletesAfter at 3, the first two calls
    // return tameAnswer, and the third hands the unit to the tamer's player and returns true. A
    // negative value turns completion off.
    bool TameStep(std::int32_t unitKey, std::int32_t tamerKey, float power) override {
        ++tameSteps;
        tamePower = power;
        if (tameCompletesAfter >= 0 && tameSteps >= tameCompletesAfter) {
            Unit(unitKey).player = Unit(tamerKey).player;
            return true;
        }
        return tameAnswer;
    }
    float GetTameBonus(std::int32_t key) override { return Unit(key).tameBonus; }
    void NotifyPlayer(std::int32_t unitKey, int event) override { events.push_back({unitKey, event}); }
    void AddEffectRecord(std::int32_t key, const SpellEffectRecord& record) override {
        records.push_back({key, record});
    }
    // The point plays no part: the answer is the same wherever the unit is to stand.
    bool CanStandAt(std::int32_t key, const Vector3&) override { return Unit(key).canStand; }
    void MoveObject(std::int32_t key, const Vector3& point) override {
        // The position really changes, so later queries find the unit at its new place.
        Unit(key).position = point;
        moves.push_back({key, point});
    }
    void StopUnit(std::int32_t key) override { stopped.push_back(key); }
    void EmitNoise(std::int32_t key, const Vector3& point, float loudness, int kind) override {
        noises.push_back({key, point, loudness, kind});
    }
    void ActivateArea(const Vector3& point, float radius) override { activations.push_back({point, radius}); }
    void SetInvestigation(std::int32_t key, const Vector3&, std::int32_t alert) override {
        investigations.push_back({key, alert});
    }
    void GetPerceived(std::int32_t key, std::vector<std::int32_t>& keys) override {
        for (std::int32_t k : Unit(key).perceived)
            keys.push_back(k);
    }
    float GetPerceptionRange(std::int32_t key) override { return Unit(key).perceptionRange; }
    // True only if the key was not yet visible to that player. Inserts are not counted, so a
    // single RemoveVisible undoes however many there were.
    bool InsertVisible(int player, std::int32_t key) override { return visible[player].insert(key).second; }
    void RemoveVisible(int player, std::int32_t key) override { visible[player].erase(key); }
    // The count check keeps a mere question from adding an entry for the player.
    std::int32_t GetViewedUnit(int player) override { return viewed.count(player) ? viewed[player] : -1; }
    void SetViewedUnit(int player, std::int32_t key) override { viewed[player] = key; }
    void MarkArea(const SpellAreaMark& mark, std::int32_t t) override {
        marks.push_back({mark, t});
        ++marked;
    }
    // Does not compare the mark with those set before. Only the balance is kept, and marked
    // returns to 0 when there were as many unmarks as marks.
    void UnmarkArea(const SpellAreaMark&) override {
        ++unmarks;
        --marked;
    }
    ISpellEffect* CreateEffect(const SpellEffectSetup& setup) override {
        // Recorded before the refusal is checked, so made also lists effects that were never
        // created. A refused one uses up no key.
        made.push_back(setup);
        if (refuseEffects.count(setup.classCode))
            return nullptr;
        auto effect = std::make_unique<FakeEffect>(nextKey++, setup);
        effect->position = setup.position;
        effect->refs = 2; // the world's and the caller's
        FakeEffect* raw = effect.get();
        effects[raw->GetKey()] = std::move(effect);
        return raw;
    }
    // Finds registered effects only and adds no reference for the caller.
    ISpellEffect* FindEffect(std::int32_t key) override {
        auto it = effects.find(key);
        return it == effects.end() || !it->second->registered ? nullptr : it->second.get();
    }
    // Gives up the world's reference once, however often it is called, though every call is listed
    // in removed. The entry stays in the map so that a spell's remaining reference still points to
    // a live object. A key this world never handed out makes at() throw.
    void RemoveEffect(ISpellEffect& effect) override {
        auto& e = *effects.at(effect.GetKey());
        if (e.registered) {
            e.registered = false;
            --e.refs;
        }
        removed.push_back(effect.GetKey());
    }

    // Creates a default unit for an unknown key. Even a getter built on it does so, and the new
    // unit then turns up in QueryRadius at its default position.
    FakeUnit& Unit(std::int32_t key) { return units[key]; }
    // The effects the world still has registered.
    int RegisteredCount() const {
        int n = 0;
        for (const auto& [key, effect] : effects)
            n += effect->registered ? 1 : 0;
        return n;
    }
    // No effect holds a reference beyond the world's registration.
    bool NothingHeld() const {
        // A registered effect must have exactly 1 reference and a removed one 0, so releasing too
        // often fails here as well. A new effect starts at 2 and fails until its creator lets go.
        for (const auto& [key, effect] : effects)
            if (effect->refs != (effect->registered ? 1 : 0))
                return false;
        return true;
    }
    // Also returns effects that were removed, unlike FindEffect, so a test can look at them
    // afterwards.
    FakeEffect* Effect(std::int32_t key) { return effects.count(key) ? effects[key].get() : nullptr; }
    // Made setups of one class, in order.
    std::vector<SpellEffectSetup> MadeOf(int classCode) const {
        std::vector<SpellEffectSetup> out;
        for (const auto& s : made)
            if (s.classCode == classCode)
                out.push_back(s);
        return out;
    }
    // Names appear in the order the sounds were asked for, refused ones included.
    std::vector<std::string> SoundNames() const {
        std::vector<std::string> out;
        for (const auto& s : made)
            if (s.classCode == kEffectSound)
                out.push_back(s.sound);
        return out;
    }

    std::int32_t tick = 100;
    float ground = 2.0f;
    std::vector<SpellPrototype> prototypes;
    std::size_t prototypeCount = 64;
    std::map<std::int32_t, FakeUnit> units;
    std::map<std::int32_t, std::unique_ptr<FakeEffect>> effects;
    std::int32_t nextKey = 500;
    std::set<int> refuseEffects;
    std::vector<SpellEffectSetup> made;
    std::vector<std::int32_t> removed;
    std::vector<HitCall> hits;
    std::vector<std::pair<std::int32_t, float>> healed;
    std::vector<std::pair<std::int32_t, int>> events;
    std::vector<std::pair<std::int32_t, SpellEffectRecord>> records;
    std::vector<std::pair<std::int32_t, Vector3>> moves;
    std::vector<std::int32_t> stopped;
    struct Noise {
        std::int32_t key;
        Vector3 point;
        float loudness;
        int kind;
    };
    std::vector<Noise> noises;
    std::vector<std::pair<Vector3, float>> activations;
    std::vector<std::pair<Vector3, float>> queries;
    std::vector<std::pair<std::int32_t, std::int32_t>> investigations;
    std::map<int, std::set<std::int32_t>> visible;
    std::map<int, std::int32_t> viewed;
    std::vector<std::pair<SpellAreaMark, std::int32_t>> marks;
    int marked = 0;
    int unmarks = 0;
    int tameSteps = 0;
    int tameCompletesAfter = -1;
    bool tameAnswer = true;
    float tamePower = 0.0f;
};

// A spell of the type with the given numbers.
inline void MakeSpell(CSpell& spell, int type, float strength, std::int32_t duration, float radius = 3.0f,
                      float speed = 0.0f) {
    // Comes first so that the numbers set below stand, whatever Init puts there.
    spell.Init();
    // The type goes into the upper 16 bits and a fixed 7 into the lower: type 5 gives 0x00050007.
    // The shift is done unsigned so that a large type cannot overflow a signed value.
    spell.SetIdentifier(std::int32_t(std::uint32_t(type) << 16 | 7u));
    // Only the low 8 bits of the type are kept here, so types have to stay below 256 for both
    // numbers to agree.
    spell.effect.prototypeIndex = std::uint8_t(type);
    spell.effect.strength = strength;
    spell.effect.duration = duration;
    spell.effect.radius = radius;
    spell.carriedFirst = speed;
}
