// The server world's spells in the program: the game's spells as the world's
// targeting reads them, the spell objects the world keeps, and the world as
// those objects reach it (units, the AI map, effects, players' views).
#pragma once

#include <memory>

#include "gamedata/spell.h"
#include "spells/spell_object.h"
#include "spells/spell_world.h"
#include "world/world_links.h"

class CMapObject;
class CUnit;
class CWorldServer;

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

// The server world as spell objects reach it. What units cannot do yet
// (spell hits, taming, the link's state query, perception lists) answers as
// a unit that does nothing; effects come only from an installed maker.
class CServerSpellWorld : public ISpellWorld {
public:
    explicit CServerSpellWorld(CWorldServer& world) : world_(world) {}

    std::int32_t GetTick() const override;
    float GetGroundHeight(float x, float y) override;
    const SpellPrototype* FindPrototype(int index) override;
    int GetClassCode(std::int32_t key) override;
    Vector3 GetPosition(std::int32_t key) override;
    Vector3 GetAimPoint(std::int32_t key) override;
    float GetFigureSize(std::int32_t key) override;
    bool IsDead(std::int32_t key) override;
    bool BreaksLink(std::int32_t) override { return false; }
    int GetPlayerNumber(std::int32_t key) override;
    std::int32_t GetFlags(std::int32_t key) override;
    void SetFlags(std::int32_t key, std::int32_t flags) override;
    bool IsSpellTarget(std::int32_t key) override;
    void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& keys) override;
    bool CanAffect(const CSpell& spell, std::int32_t casterKey, std::int32_t unitKey) override;
    void Hit(std::int32_t, const SpellHit&, std::int32_t, std::int32_t) override {}
    void Heal(std::int32_t unitKey, float amount) override;
    void GetHitPoints(std::int32_t unitKey, int& current, int& maximum) override;
    bool TameStep(std::int32_t, std::int32_t, float) override { return false; }
    float GetTameBonus(std::int32_t) override { return 0.0f; }
    void NotifyPlayer(std::int32_t unitKey, int event) override;
    void AddEffectRecord(std::int32_t key, const SpellEffectRecord& record) override;
    bool CanStandAt(std::int32_t key, const Vector3& point) override;
    void MoveObject(std::int32_t, const Vector3&) override {}
    void StopUnit(std::int32_t key) override;
    void EmitNoise(std::int32_t, const Vector3&, float, int) override {}
    void ActivateArea(const Vector3& point, float radius) override;
    void SetInvestigation(std::int32_t, const Vector3&, std::int32_t) override {}
    void GetPerceived(std::int32_t, std::vector<std::int32_t>&) override {}
    float GetPerceptionRange(std::int32_t key) override;
    bool InsertVisible(int player, std::int32_t key) override;
    void RemoveVisible(int player, std::int32_t key) override;
    std::int32_t GetViewedUnit(int) override { return -1; }
    void SetViewedUnit(int, std::int32_t) override {}
    void MarkArea(const SpellAreaMark&, std::int32_t) override {}
    void UnmarkArea(const SpellAreaMark&) override {}
    ISpellEffect* CreateEffect(const SpellEffectSetup&) override { return nullptr; }
    ISpellEffect* FindEffect(std::int32_t key) override;
    void RemoveEffect(ISpellEffect& effect) override;

private:
    CMapObject* MapObject(std::int32_t key) const;
    CUnit* Unit(std::int32_t key) const;

    CWorldServer& world_;
};

// A spell object as the world's list keeps it.
class CWorldSpellObject : public ISpellObject {
public:
    explicit CWorldSpellObject(CSpellObject* object) : object_(object) {}
    int Update() override { return object_->Segment(); }
    void Release() override;
    bool OnObjectRemoved(std::int32_t id) override { return object_->OnObjectRemoved(id) == 0; }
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
    // Lines of fire are not judged yet: every path is free.
    bool IsSpellPathFree(IWorldSpell&, IWorldObject*, const Vector3&, IWorldObject&,
                         const Vector3&) override {
        return true;
    }
    IWorldSpell* CreateSpell(const std::string& name) override;
    void ReleaseSpell(IWorldSpell* spell) override;
    ISpellWorld& GetSpellWorld() { return spellWorld_; }

private:
    CWorldServer& world_;
    CServerSpellWorld spellWorld_;
};
