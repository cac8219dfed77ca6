// The server world's spells in the program: the game's spells as the world's
// targeting reads them, the spell objects the world keeps, and the world as
// those objects reach it (units, the AI map, effects, players' views).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ai/footprints.h"
#include "gamedata/spell.h"
#include "spells/spell_classes.h"
#include "spells/spell_object.h"
#include "spells/spell_world.h"
#include "world/world_links.h"

class CMapObject;
class CUnit;
class CUnitServer;
class CWorldServer;
struct HitRecord;

// A copy of a game spell behind the world's spell interface.
class CWorldSpell : public IWorldSpell {
public:
    explicit CWorldSpell(const CSpell& spell);
    WorldSpellInfo GetInfo() const override;
    // The world's candidates are filtered again when the spell hits.
    bool AcceptsTarget(IWorldObject&) override { return true; }
    const CSpell* GetSpell() const override { return &spell_; }

private:
    CSpell spell_;
};

// Makes the effect objects spell objects ask for. The effects library
// implements it; without one every creator gets none and the spell goes on.
class ISpellEffectMaker {
public:
    virtual ~ISpellEffectMaker() = default;
    // A new effect (one reference for the caller) that the maker has
    // registered with the world, or none.
    virtual ISpellEffect* MakeEffect(const SpellEffectSetup& setup) = 0;
};

// A spell's hit as the unit's hit record reads the same fields: the shares
// are the damage-kind factors, the distance limit the attack skill (a hit
// that always lands), the rate the armour factor, the kind word the hit
// location (6, the whole body), the lasting flag the direction override and
// the factor the backstab power. False when a value is not finite.
bool SpellHitToHitRecord(const SpellHit& hit, HitRecord& out);

// The server world as spell objects reach it: its units' hits, healing and
// taming, the stimulus map and perception. The players' viewed unit and the
// AI map's spell marks are not kept by the world yet; effects come only from
// an installed maker.
class CServerSpellWorld : public ISpellWorld {
public:
    explicit CServerSpellWorld(CWorldServer& world) : world_(world) {}

    void SetEffectMaker(ISpellEffectMaker* maker) { maker_ = maker; }

    std::int32_t GetTick() const override;
    float GetGroundHeight(float x, float y) override;
    const SpellPrototype* FindPrototype(int index) override;
    int GetClassCode(std::int32_t key) override;
    Vector3 GetPosition(std::int32_t key) override;
    Vector3 GetAimPoint(std::int32_t key) override;
    float GetFigureSize(std::int32_t key) override;
    bool IsDead(std::int32_t key) override;
    // A unit without its server half cannot hold a link.
    bool BreaksLink(std::int32_t key) override;
    int GetPlayerNumber(std::int32_t key) override;
    std::int32_t GetFlags(std::int32_t key) override;
    void SetFlags(std::int32_t key, std::int32_t flags) override;
    bool IsSpellTarget(std::int32_t key) override;
    void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& keys) override;
    bool CanAffect(const CSpell& spell, std::int32_t casterKey, std::int32_t unitKey) override;
    void Hit(std::int32_t unitKey, const SpellHit& hit, std::int32_t attackerKey, std::int32_t sourceKey) override;
    void Heal(std::int32_t unitKey, float amount) override;
    void GetHitPoints(std::int32_t unitKey, int& current, int& maximum) override;
    bool TameStep(std::int32_t unitKey, std::int32_t tamerKey, float power) override;
    // The caster's taming skill with its items.
    float GetTameBonus(std::int32_t unitKey) override;
    void NotifyPlayer(std::int32_t unitKey, int event) override;
    void AddEffectRecord(std::int32_t key, const SpellEffectRecord& record) override;
    bool CanStandAt(std::int32_t key, const Vector3& point) override;
    void MoveObject(std::int32_t key, const Vector3& point) override;
    void StopUnit(std::int32_t key) override;
    void EmitNoise(std::int32_t unitKey, const Vector3& point, float loudness, int kind) override;
    void ActivateArea(const Vector3& point, float radius) override;
    void SetInvestigation(std::int32_t unitKey, const Vector3& point, std::int32_t alert) override;
    void GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& keys) override;
    float GetPerceptionRange(std::int32_t key) override;
    bool InsertVisible(int player, std::int32_t key) override;
    void RemoveVisible(int player, std::int32_t key) override;
    // The unit each player views through a spell (-1 for none).
    std::int32_t GetViewedUnit(int player) override;
    void SetViewedUnit(int player, std::int32_t key) override;
    // The areas lasting spells mark, each with the tick it was marked at:
    // their tiles go onto the zone's AI map (walkers shun them) and come off
    // again with the mark.
    void MarkArea(const SpellAreaMark& mark, std::int32_t tick) override;
    void UnmarkArea(const SpellAreaMark& mark) override;
    struct MarkedArea {
        SpellAreaMark mark;
        std::int32_t tick = 0;
        // What went onto the AI map; empty without a loaded map.
        CFootprintList tiles;
    };
    const std::vector<MarkedArea>& GetMarkedAreas() const { return marks_; }
    ISpellEffect* CreateEffect(const SpellEffectSetup& setup) override {
        return maker_ ? maker_->MakeEffect(setup) : nullptr;
    }
    ISpellEffect* FindEffect(std::int32_t key) override;
    void RemoveEffect(ISpellEffect& effect) override;

private:
    CMapObject* MapObject(std::int32_t key) const;
    CUnit* Unit(std::int32_t key) const;
    CUnitServer* Half(std::int32_t key) const;

    CWorldServer& world_;
    ISpellEffectMaker* maker_ = nullptr;
    std::map<int, std::int32_t> viewed_;
    std::vector<MarkedArea> marks_;
};

// A spell object as the world's list keeps it.
class CWorldSpellObject : public ISpellObject {
public:
    explicit CWorldSpellObject(CSpellObject* object) : object_(object) {}
    int Update() override { return object_->Segment(); }
    void Release() override;
    bool OnObjectRemoved(std::int32_t id) override { return object_->OnObjectRemoved(id) == 0; }
    bool CanSave() const override { return true; }
    // The object's saved form, then its creation value (4 bytes).
    void Save(CStream& stream) const override;
    CSpellObject& GetObject() { return *object_; }

private:
    ~CWorldSpellObject() override { object_->ReleaseRef(); }
    CSpellObject* object_;
};

// The world's spell link: spell objects over the server world, spells by
// name from the world's spell manager.
class CSpellWorks : public ISpellWorks {
public:
    explicit CSpellWorks(CWorldServer& world) : world_(world), spellWorld_(world) {}
    ISpellObject* MakeSpellObject(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                  IWorldObject* target, const Vector3& point, int extra) override;
    // The line of fire on the zone's AI map, from the caster's eye (its
    // figure height over the ground at the origin) to the target unit's eye
    // or 1 above the ground at the point. Free at once for a spell whose
    // class needs no sight, and on a world without a loaded AI map.
    bool IsSpellPathFree(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin, IWorldObject& target,
                         const Vector3& point) override;
    bool GetSpellClassInfo(const CSpell& spell, SpellClassInfo& out) override;
    // The class records in force (none: every class needs sight and is heard).
    void SetClassTable(const CSpellClassTable* table) { classes_ = table; }
    IWorldSpell* CreateSpell(const std::string& name) override;
    IWorldSpell* WrapSpell(const CSpell& spell) override { return new CWorldSpell(spell); }
    void ReleaseSpell(IWorldSpell* spell) override;
    ISpellObject* LoadSpellObject(CStream& stream) override;
    CServerSpellWorld& GetSpellWorld() { return spellWorld_; }

private:
    CWorldServer& world_;
    CServerSpellWorld spellWorld_;
    const CSpellClassTable* classes_ = nullptr;
};
