// What a running script program asks of the world it runs in. The server
// world implements it (the script library sits below the world); every
// operation has a neutral answer, so a program without a world, or a world
// that lacks a part, runs its scripts without effect.
//
// Objects are the map objects the program's variables hold; class code 80 is
// a unit. "Unit" operations do nothing for other objects or for units
// without their server half or brain.
#pragma once

#include <cstdint>
#include <string>

class CBaseObject;
class CObjectSet;

// A motivation handed to a unit's brain; the kinds follow the brain's own.
struct SScriptMotivation {
    enum Kind : std::int32_t {
        Sentry,
        Guard,
        Patrol,
        Aggression,
        Suspection,
        CorpseWatcher,
        Player,
        Fear,
        Follow,
    };
    Kind kind = Sentry;
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float stay = -1.0f;
    std::int32_t mode = 0; // aggression mode, fear kind
    CBaseObject* target = nullptr;
};

// A hit dealt by a script: damage-kind factors, skill, damage, backstab
// power, hit location (6 all, 1 body); never a called shot.
struct SScriptHit {
    float factors[7] = {0, 0, 0, 0, 0, 0, 0};
    float attackSkill = 0.0f;
    float damage = 0.0f;
    float backstab = 1.0f;
    std::int32_t location = 0;
};

struct SScriptAlarm {
    std::int32_t set = 0;
    std::int32_t tick = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// An effect the program asks the world for: a point light (radius,
// colour 0..1), particles (type id, size), a sound (name, distances, never
// looping) or a lightning bolt (from `position` to `end`, value).
struct SScriptEffect {
    std::int32_t classCode = 0;
    float position[3] = {0, 0, 0};
    float radius = 0.0f;
    float colour[3] = {0, 0, 0};
    std::int32_t particleType = 0;
    float size = 0.0f;
    std::string sound;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float end[3] = {0, 0, 0};
    float value = 0.0f;
};

class IScriptWorld {
public:
    virtual ~IScriptWorld() = default;

    // ---- objects ----
    virtual CBaseObject* FindObject(std::int32_t /*key*/) { return nullptr; }
    virtual bool GetPosition(CBaseObject* /*object*/, float& /*x*/, float& /*y*/, float& /*z*/) { return false; }
    // Ground height under the object plus its own z.
    virtual float GetObjectZ(CBaseObject* /*object*/) { return 0.0f; }
    virtual bool PredictPosition(CBaseObject* /*object*/, std::int32_t /*tick*/, float& /*x*/, float& /*y*/) {
        return false;
    }
    // The object's map half: false without one.
    virtual bool GetHalfStats(CBaseObject* /*object*/, float& /*hp*/, float& /*maxHp*/, float& /*mana*/,
                              float& /*maxMana*/, bool& /*dead*/) {
        return false;
    }
    virtual std::int32_t GetAIClass(CBaseObject* /*unit*/) { return -1; }
    virtual std::int32_t GetLeverState(CBaseObject* /*lever*/) { return 0; }
    // Marks one of the object's replicated state blocks changed.
    virtual void MarkChanged(CBaseObject* /*object*/, int /*block*/) {}
    // Moves the object through the sector grid. Fast: no footprint stamping
    // and nobody pushed aside. A unit is stopped after the move.
    virtual void MoveObject(CBaseObject* /*object*/, float /*x*/, float /*y*/, float /*z*/, bool /*fast*/) {}
    // Takes an effect the program made out of the world.
    virtual void RemoveEffect(CBaseObject* /*effect*/) {}
    // Makes an effect and adds it to the world; null when the world cannot
    // make that class (the program then keeps no record).
    virtual CBaseObject* CreateEffect(const SScriptEffect& /*effect*/) { return nullptr; }
    virtual bool GetEffectPosition(CBaseObject* /*effect*/, float& /*x*/, float& /*y*/, float& /*z*/) { return false; }
    // Moves the effect by the step and marks it changed.
    virtual void ShiftEffect(CBaseObject* /*effect*/, float /*dx*/, float /*dy*/, float /*dz*/) {}
    // Particles follow the object of that key.
    virtual void SetEffectCarrier(CBaseObject* /*effect*/, std::int32_t /*key*/) {}
    // Particle size; the effect is marked changed.
    virtual void SetEffectSize(CBaseObject* /*effect*/, float /*size*/) {}
    virtual void Hit(CBaseObject* /*object*/, const SScriptHit& /*hit*/) {}
    virtual void Attacked(CBaseObject* /*unit*/, const SScriptHit& /*hit*/) {}

    // ---- the world ----
    virtual std::int32_t GetTick() { return 0; }
    virtual float GroundHeight(float /*x*/, float /*y*/) { return 0.0f; }
    virtual float SurfaceHeight(float /*x*/, float /*y*/) { return 0.0f; }
    virtual bool IsWater(float /*x*/, float /*y*/) { return false; }
    virtual bool IsCameraPlaying() { return false; }
    virtual float GetNightLevel() { return 0.0f; }
    // Hours of the day, 0..24.
    virtual float GetWorldTime() { return 0.0f; }
    // Alarm records 0..4; the program checks the level first.
    virtual bool GetAlarm(std::int32_t /*level*/, SScriptAlarm& /*alarm*/) { return false; }
    virtual void InvokeAlarm(std::int32_t /*level*/, float /*x*/, float /*y*/) {}
    // Wind direction and strength (0..1, clamped by the world).
    virtual void SetWind(float /*x*/, float /*y*/, float /*z*/, float /*strength*/) {}
    // Water level `level` moves linearly to the height over the ticks (at
    // least 1); a level the world lacks is ignored.
    virtual void SetWaterLevel(std::int32_t /*level*/, float /*height*/, std::int32_t /*ticks*/) {}
    // World time in hours; running at the normal speed or stopped.
    virtual void SetWorldTime(float /*time*/, bool /*running*/) {}
    // 0xAARRGGBB.
    virtual void SetBackgroundColour(std::uint32_t /*colour*/) {}

    // ---- presentation and messages to players ----
    // Whether a full-screen movie may stop the game now (a display, no peers).
    virtual bool CanPlayMovie() { return false; }
    virtual void PlayMovie(const std::string& /*file*/) {}
    virtual void PlayCamera(const std::string& /*path*/) {}
    virtual void PlayMusic(std::int32_t /*player*/, const std::string& /*music*/) {}
    virtual void SendEvent(std::int32_t /*value*/) {}
    virtual void SendStringEvent(const std::string& /*text*/) {}

    // ---- sides ----
    virtual std::int32_t GetSide(CBaseObject* /*unit*/) { return 0; }
    virtual std::uint32_t GetEnemyMask(CBaseObject* /*unit*/) { return 0; }
    virtual std::uint32_t GetTargetMask(CBaseObject* /*unit*/) { return 0; }
    virtual void SetSide(CBaseObject* /*unit*/, std::int32_t /*side*/) {}
    virtual void SetEnemySides(CBaseObject* /*unit*/, std::uint32_t /*mask*/) {}
    // Sides 0..31; relation 0 friendly, 1 neutral, 2 hostile.
    virtual std::int32_t GetRelation(std::int32_t /*a*/, std::int32_t /*b*/) { return 1; }
    virtual void SetRelation(std::int32_t /*a*/, std::int32_t /*b*/, std::int32_t /*relation*/) {}
    virtual std::uint32_t GetHostileMask(std::int32_t /*side*/) { return 0; }
    // Every unit whose side number is `side`.
    virtual void GetSideUnits(std::int32_t /*side*/, CObjectSet& /*out*/) {}
    // The unit's perception's seen list.
    virtual void GetSeen(CBaseObject* /*unit*/, CObjectSet& /*out*/) {}

    // ---- unit orders and brains ----
    virtual bool HasBrain(CBaseObject* /*unit*/) { return false; }
    // The brain's action state; 0 idle.
    virtual std::int32_t GetActionState(CBaseObject* /*unit*/) { return 0; }
    virtual void MoveTo(CBaseObject* /*unit*/, float /*x*/, float /*y*/) {}
    virtual void RotateTo(CBaseObject* /*unit*/, float /*dx*/, float /*dy*/, float /*dz*/) {}
    virtual void ApproachObject(CBaseObject* /*unit*/, CBaseObject* /*target*/) {}
    virtual void AttackTarget(CBaseObject* /*unit*/, CBaseObject* /*target*/) {}
    virtual void UseAtPoint(CBaseObject* /*unit*/, float /*x*/, float /*y*/, float /*z*/) {}
    virtual void SetGuardBehaviour(CBaseObject* /*unit*/, float /*x*/, float /*y*/, float /*radius*/) {}
    virtual void SetSentryBehaviour(CBaseObject* /*unit*/, float /*x*/, float /*y*/) {}
    virtual void ResetBrain(CBaseObject* /*unit*/) {}
    virtual void StopAction(CBaseObject* /*unit*/) {}
    virtual void RebuildMotivations(CBaseObject* /*unit*/) {}
    virtual void AddMotivation(CBaseObject* /*unit*/, const SScriptMotivation& /*m*/) {}
    virtual void RemoveMotivationsOfKind(CBaseObject* /*unit*/, std::int32_t /*kind*/) {}
    virtual void ClearPatrol(CBaseObject* /*unit*/) {}
    virtual void AddPatrolPoint(CBaseObject* /*unit*/, float /*x*/, float /*y*/) {}
    // Look stop on the last patrol point: heading, stay, turn bits as given.
    virtual void AddPatrolLook(CBaseObject* /*unit*/, float /*heading*/, float /*stay*/, std::uint32_t /*turn*/) {}
    virtual void PlayAnimation(CBaseObject* /*unit*/, const std::string& /*name*/) {}
    // 0 lie, 1 crawl, 2 stand, 3 run.
    virtual void SetPosture(CBaseObject* /*unit*/, std::int32_t /*posture*/) {}
    virtual void Rest(CBaseObject* /*unit*/) {}
    // Player -1 takes the unit out of any player's control.
    virtual void SetController(CBaseObject* /*unit*/, std::int32_t /*player*/) {}

    // ---- levers ----
    virtual void SwitchLever(CBaseObject* /*lever*/, std::int32_t /*state*/, float /*time*/) {}
    virtual void SetScience(CBaseObject* /*lever*/, std::int32_t /*a*/, std::int32_t /*b*/, std::uint32_t /*flags*/) {}

    // ---- skills, items and spells of units ----
    // Skill -1 science, 0..7 combat skills; attribute 0 strength, 1 dexterity, 2 intelligence.
    virtual void RaiseSkill(CBaseObject* /*unit*/, std::int32_t /*skill*/, std::uint8_t /*points*/) {}
    virtual void RaiseAttribute(CBaseObject* /*unit*/, std::int32_t /*attribute*/, std::int32_t /*points*/) {}
    virtual void GiveUnitQuestItem(CBaseObject* /*unit*/, const std::string& /*item*/) {}
    virtual void RemoveQuestItem(CBaseObject* /*unit*/, std::int32_t /*parameter*/) {}
    virtual void GiveUnitSpell(CBaseObject* /*unit*/, const std::string& /*spell*/) {}
    // From (x1, y1) to (x2, y2) or to the target when given.
    virtual void CastSpell(const std::string& /*spell*/, float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/,
                           CBaseObject* /*target*/) {}

    // ---- players and their parties ----
    virtual bool HasPlayer(std::int32_t /*player*/) { return false; }
    // A hosted network game: campaign variables live in the session.
    virtual bool IsNetworkHost() { return false; }
    virtual float GetSessionVariable(const std::string& /*name*/) { return 0.0f; }
    virtual void SetSessionVariable(const std::string& /*name*/, float /*value*/) {}
    virtual void DeleteSessionVariable(const std::string& /*name*/) {}
    virtual float GetPartyVariable(std::int32_t /*player*/, const std::string& /*name*/) { return 0.0f; }
    // Stores the value (0 removes the name) and tells the player.
    virtual void SendPartyVariable(std::int32_t /*player*/, const std::string& /*name*/, float /*value*/) {}
    virtual void DeletePartyVariable(std::int32_t /*player*/, const std::string& /*name*/) {}
    virtual bool HaveQuestItem(std::int32_t /*player*/, std::int32_t /*parameter*/) { return false; }
    // 0 safe, 2 in danger; -1 without player.
    virtual std::int32_t GetDangerState(std::int32_t /*player*/) { return -1; }
    virtual std::int32_t GetLivingHeroCount(std::int32_t /*player*/) { return 0; }
    virtual std::int32_t GetLootCount(std::int32_t /*player*/) { return 0; }
    virtual std::int32_t GetMoney(std::int32_t /*player*/) { return 0; }
    virtual bool IsVisibleToFirstPlayer(CBaseObject* /*object*/) { return false; }
    virtual CBaseObject* GetHeroUnit(std::int32_t /*player*/, std::int32_t /*index*/) { return nullptr; }
    // The session leader's unit, or the first hero of player 0; null for none.
    virtual CBaseObject* GetLeader() { return nullptr; }
    // What the player's server half shows its player, its units and what they see.
    virtual void GetPlayerView(std::int32_t /*player*/, CObjectSet& /*out*/) {}
    virtual void QuestComplete(std::int32_t /*player*/, const std::string& /*quest*/) {}

    // ---- items, money and god mode of players ----
    // False when the text names no item.
    virtual bool GiveItem(std::int32_t /*player*/, const std::string& /*item*/) { return false; }
    virtual void EraseQuestItem(std::int32_t /*player*/, std::int32_t /*parameter*/) {}
    // Stores the party's money and sends the party again.
    virtual void SetMoney(std::int32_t /*player*/, std::int32_t /*money*/) {}
    virtual void SetGodMode(std::int32_t /*player*/, std::uint8_t /*flag*/) {}
    virtual void FixItems() {}

    // ---- party presets and heroes ----
    // Parties are named by number: kOwnParty for the player's own, else the
    // index of a preset of the game data.
    static constexpr std::int32_t kOwnParty = -2;
    // The preset of that name, else the last with the empty name, else -1.
    virtual std::int32_t FindPreset(const std::string& /*name*/) { return -1; }
    virtual void AddPreset(const std::string& /*name*/) {}
    virtual void RemovePreset(const std::string& /*name*/) {}
    virtual void SetNextPreset(const std::string& /*name*/) {}
    virtual void RedeployParty(std::int32_t /*player*/) {}
    // b loses its items (unless `add`) and takes a's; its money becomes a's
    // (or adds a's).
    virtual void CopyLoot(std::int32_t /*a*/, std::int32_t /*b*/, bool /*add*/) {}
    virtual bool HasHero(std::int32_t /*player*/, std::int32_t /*party*/, std::int32_t /*unitId*/) { return false; }
    virtual void AddHero(std::int32_t /*player*/, std::int32_t /*party*/, const std::string& /*name*/,
                         const std::string& /*text*/) {}
    virtual void RemoveHero(std::int32_t /*player*/, std::int32_t /*party*/, std::int32_t /*unitId*/) {}
    // Hero b takes hero a's parameter block and first text, or its item lists.
    virtual void CopyHeroStats(std::int32_t /*player*/, std::int32_t /*partyA*/, std::int32_t /*a*/,
                               std::int32_t /*partyB*/, std::int32_t /*b*/) {}
    virtual void CopyHeroItems(std::int32_t /*player*/, std::int32_t /*partyA*/, std::int32_t /*a*/,
                               std::int32_t /*partyB*/, std::int32_t /*b*/) {}

    // ---- zones and units ----
    virtual void LeaveToZone(std::int32_t /*player*/, const std::string& /*zone*/, std::int32_t /*entry*/) {}
    // One unit of that id from a temporary party's hero record (texts as given).
    virtual void CreateUnitAt(std::int32_t /*unitId*/, const std::string& /*text2*/, const std::string& /*text3*/,
                              float /*x*/, float /*y*/, float /*z*/) {}
    virtual void RemoveObject(CBaseObject* /*object*/) {}
    // Loads one more map-object file into the zone unless it is loaded.
    virtual void LoadMap(const std::string& /*file*/) {}
    virtual void RecalcMercBriefings() {}
};
