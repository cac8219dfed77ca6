// The server world's two script programs running over the world: the map
// program while the zone's scripts are on, the console program every tick.
// What their commands ask of the world is answered here from the world's
// objects, units and brains, sides and alarms; the rest answers neutrally.
#pragma once

#include "script/script_world.h"
#include "world/world_links.h"

class CWorldServer;
class CMapObject;
class CAIMap;
class CUnitLogic;
class CWorldPlayerEntry;
class CGameData;
class CParty;
class CHeroRecord;
class CLobbySessions;

// The application's movies and camera paths as the scripts ask for them.
class IScriptPresentation {
public:
    virtual ~IScriptPresentation() = default;
    // False without a display to play on.
    virtual bool CanPlayMovie() = 0;
    // Plays "Movies\<file>" under the data folder full screen and returns
    // when it has ended or was skipped; the game waits meanwhile.
    virtual void PlayMovie(const std::string& file) = 0;
    // Starts the camera along the path of that name.
    virtual void PlayCamera(const std::string& path) = 0;
    virtual bool IsCameraPlaying() = 0;
    // The render device's background colour (0xAARRGGBB); nothing without one.
    virtual void SetBackgroundColour(std::uint32_t colour) = 0;
};

class CWorldScriptHost : public IScriptWorld {
public:
    explicit CWorldScriptHost(CWorldServer& world) : world_(world) {}

    CBaseObject* FindObject(std::int32_t key) override;
    bool GetPosition(CBaseObject* object, float& x, float& y, float& z) override;
    float GetObjectZ(CBaseObject* object) override;
    bool GetHalfStats(CBaseObject* object, float& hp, float& maxHp, float& mana, float& maxMana,
                      bool& dead) override;
    std::int32_t GetTick() override;
    float GroundHeight(float x, float y) override;
    void InvokeAlarm(std::int32_t level, float x, float y) override;
    std::int32_t GetSide(CBaseObject* unit) override;
    std::int32_t GetRelation(std::int32_t a, std::int32_t b) override;
    void SetRelation(std::int32_t a, std::int32_t b, std::int32_t relation) override;
    std::uint32_t GetHostileMask(std::int32_t side) override;
    bool HasBrain(CBaseObject* unit) override;
    std::int32_t GetActionState(CBaseObject* unit) override;
    void MoveTo(CBaseObject* unit, float x, float y) override;
    void RotateTo(CBaseObject* unit, float dx, float dy, float dz) override;
    void ApproachObject(CBaseObject* unit, CBaseObject* target) override;
    void AttackTarget(CBaseObject* unit, CBaseObject* target) override;
    void StopAction(CBaseObject* unit) override;

    // Environment, players and the world's objects.
    void SetWaterLevel(std::int32_t level, float height, std::int32_t ticks) override;
    void SetWorldTime(float time, bool running) override;
    float GetWorldTime() override;
    bool HasPlayer(std::int32_t player) override;
    void PlayMusic(std::int32_t player, const std::string& music) override;
    void SendEvent(std::int32_t value) override;
    void SendStringEvent(const std::string& text) override;
    std::int32_t GetMoney(std::int32_t player) override;
    void SetMoney(std::int32_t player, std::int32_t money) override;
    void SetGodMode(std::int32_t player, std::uint8_t flag) override;
    void RemoveObject(CBaseObject* object) override;
    void LoadMap(const std::string& file) override;
    void RecalcMercBriefings() override;
    // Built from the descriptor and cast by no caster from (x1, y1) to (x2, y2),
    // or at the target where there is one; a descriptor that builds nothing,
    // or a target that left the world, casts nothing.
    void CastSpell(const std::string& spell, float x1, float y1, float x2, float y2,
                   CBaseObject* target) override;

    // Party variables, levers, quests and items of players.
    float GetPartyVariable(std::int32_t player, const std::string& name) override;
    CBaseObject* GetHeroUnit(std::int32_t player, std::int32_t index) override;
    void SendPartyVariable(std::int32_t player, const std::string& name, float value) override;
    void DeletePartyVariable(std::int32_t player, const std::string& name) override;
    std::int32_t GetLeverState(CBaseObject* lever) override;
    void SwitchLever(CBaseObject* lever, std::int32_t state, float time) override;
    void QuestComplete(std::int32_t player, const std::string& quest) override;
    bool GiveItem(std::int32_t player, const std::string& item) override;

    // Presets of the game data, and units the scripts place.
    std::int32_t FindPreset(const std::string& name) override;
    void AddPreset(const std::string& name) override;
    void RemovePreset(const std::string& name) override;
    void SetNextPreset(const std::string& name) override;
    void CreateUnitAt(std::int32_t unitId, const std::string& prototype, const std::string& name, float x,
                      float y, float z) override;

    // Effects the programs make: entered into the world's effect table,
    // moved, resized, carried and taken out again.
    CBaseObject* CreateEffect(const SScriptEffect& effect) override;
    void RemoveEffect(CBaseObject* effect) override;
    bool GetEffectPosition(CBaseObject* effect, float& x, float& y, float& z) override;
    void ShiftEffect(CBaseObject* effect, float dx, float dy, float dz) override;
    void SetEffectCarrier(CBaseObject* effect, std::int32_t key) override;
    void SetEffectSize(CBaseObject* effect, float size) override;

    // Units: brains, motivations and patrols, the server half's postures
    // and animations, sides and control, what a unit sees, and hits.
    void UseAtPoint(CBaseObject* unit, float x, float y, float z) override;
    void SetGuardBehaviour(CBaseObject* unit, float x, float y, float radius) override;
    void SetSentryBehaviour(CBaseObject* unit, float x, float y) override;
    void ResetBrain(CBaseObject* unit) override;
    void RebuildMotivations(CBaseObject* unit) override;
    void AddMotivation(CBaseObject* unit, const SScriptMotivation& m) override;
    void RemoveMotivationsOfKind(CBaseObject* unit, std::int32_t kind) override;
    void ClearPatrol(CBaseObject* unit) override;
    void AddPatrolPoint(CBaseObject* unit, float x, float y) override;
    void AddPatrolLook(CBaseObject* unit, float heading, float stay, std::uint32_t turn) override;
    void PlayAnimation(CBaseObject* unit, const std::string& name) override;
    void SetPosture(CBaseObject* unit, std::int32_t posture) override;
    void Rest(CBaseObject* unit) override;
    std::uint32_t GetEnemyMask(CBaseObject* unit) override;
    std::uint32_t GetTargetMask(CBaseObject* unit) override;
    void SetSide(CBaseObject* unit, std::int32_t side) override;
    void SetEnemySides(CBaseObject* unit, std::uint32_t mask) override;
    void SetController(CBaseObject* unit, std::int32_t player) override;
    std::int32_t GetAIClass(CBaseObject* unit) override;
    void GetSideUnits(std::int32_t side, CObjectSet& out) override;
    void GetSeen(CBaseObject* unit, CObjectSet& out) override;
    // A unit takes the hit through its half with no attacker; any other
    // object on its map half.
    void Hit(CBaseObject* object, const SScriptHit& hit) override;
    void Attacked(CBaseObject* unit, const SScriptHit& hit) override;
    bool PredictPosition(CBaseObject* object, std::int32_t tick, float& x, float& y) override;
    float SurfaceHeight(float x, float y) override;
    bool IsWater(float x, float y) override;
    float GetNightLevel() override;
    bool GetAlarm(std::int32_t level, SScriptAlarm& alarm) override;

    // A player's living heroes, alarm level, objects and quest items.
    std::int32_t GetLivingHeroCount(std::int32_t player) override;
    std::int32_t GetDangerState(std::int32_t player) override;
    std::int32_t GetLootCount(std::int32_t player) override;
    bool HaveQuestItem(std::int32_t player, std::int32_t parameter) override;
    void MarkChanged(CBaseObject* object, int block) override;
    // A network game hosted here keeps the campaign variables and the
    // leader in its server session.
    void SetSessions(CLobbySessions* sessions) { sessions_ = sessions; }
    // The game data whose presets the scripts use; by default that of the
    // world's players.
    void SetGameData(CGameData* data) { gameData_ = data; }
    bool IsNetworkHost() override;
    float GetSessionVariable(const std::string& name) override;
    void SetSessionVariable(const std::string& name, float value) override;
    void DeleteSessionVariable(const std::string& name) override;
    bool IsVisibleToFirstPlayer(CBaseObject* object) override;
    // Player 0's first hero outside hosted network games.
    CBaseObject* GetLeader() override;
    // Through the sector grid when the zone's AI map is loaded; a unit is
    // stopped. Any other object, unless moved fast, pushes the units within
    // twice its radius that it boxes in to free places.
    void MoveObject(CBaseObject* object, float x, float y, float z, bool fast) override;
    void GiveUnitQuestItem(CBaseObject* unit, const std::string& item) override;
    void RemoveQuestItem(CBaseObject* unit, std::int32_t parameter) override;
    void GiveUnitSpell(CBaseObject* unit, const std::string& spell) override;
    void SetScience(CBaseObject* lever, std::int32_t a, std::int32_t b, std::uint32_t flags) override;
    // The unit's statistics' own raises, experience accounted.
    void RaiseSkill(CBaseObject* unit, std::int32_t skill, std::uint8_t points) override;
    void RaiseAttribute(CBaseObject* unit, std::int32_t attribute, std::int32_t points) override;

    // Heroes of a player's party or of a preset, loot between presets,
    // quest items taken back, items mended, and zone changes.
    bool HasHero(std::int32_t player, std::int32_t party, std::int32_t unitId) override;
    void AddHero(std::int32_t player, std::int32_t party, const std::string& name, const std::string& text) override;
    void RemoveHero(std::int32_t player, std::int32_t party, std::int32_t unitId) override;
    void CopyHeroStats(std::int32_t player, std::int32_t partyA, std::int32_t a, std::int32_t partyB,
                       std::int32_t b) override;
    void CopyHeroItems(std::int32_t player, std::int32_t partyA, std::int32_t a, std::int32_t partyB,
                       std::int32_t b) override;
    void CopyLoot(std::int32_t a, std::int32_t b, bool add) override;
    void EraseQuestItem(std::int32_t player, std::int32_t parameter) override;
    void FixItems() override;
    void LeaveToZone(std::int32_t player, const std::string& zone, std::int32_t entry) override;
    // The party leaves the world with its places, goes into the current
    // preset and comes back from the next one to the same places, with no
    // camera move and no script passes.
    void RedeployParty(std::int32_t player) override;
    // What spells revealed to the player, its units and what they see.
    void GetPlayerView(std::int32_t player, CObjectSet& out) override;

    // Movies and camera paths, through the application once it has set its
    // presentation; a network game plays no movie (its peers would time out).
    void SetPresentation(IScriptPresentation* presentation) { presentation_ = presentation; }
    bool CanPlayMovie() override;
    void PlayMovie(const std::string& file) override;
    void PlayCamera(const std::string& path) override;
    bool IsCameraPlaying() override;

    // The world's environment.
    void SetWind(float x, float y, float z, float strength) override;
    void SetBackgroundColour(std::uint32_t colour) override;

private:
    CGameData* GameData();

    CUnitLogic* Brain(CBaseObject* unit);
    void PushUnitsAside(CAIMap& ai, CMapObject& object);
    // The player's own party (kOwnParty) or the preset of that index.
    CParty* ScriptParty(std::int32_t player, std::int32_t party);
    // Two different heroes named by party and unit id, and the party of
    // the second; false unless both are found.
    struct HeroPair {
        CHeroRecord* source = nullptr;
        CHeroRecord* target = nullptr;
        CParty* targetParty = nullptr;
    };
    bool FindHeroPair(std::int32_t player, std::int32_t partyA, std::int32_t a, std::int32_t partyB,
                      std::int32_t b, HeroPair& out);
    CWorldPlayerEntry* Entry(std::int32_t player);

    CWorldServer& world_;
    CLobbySessions* sessions_ = nullptr;
    IScriptPresentation* presentation_ = nullptr;
    CGameData* gameData_ = nullptr;
};

class CWorldScriptRunner : public IScriptRunner {
public:
    // Points both of the world's programs at this runner's host.
    explicit CWorldScriptRunner(CWorldServer& world);

    void RunMapScripts() override;
    void RunConsoleScripts() override;
    void RestartMapScripts() override;
    void DropObject(std::int32_t id) override;
    // The lobby's sessions the scripts ask for a hosted network game.
    void SetSessions(CLobbySessions* sessions) { host_.SetSessions(sessions); }
    // The application's movies and camera paths.
    void SetPresentation(IScriptPresentation* presentation) { host_.SetPresentation(presentation); }

private:
    CWorldServer& world_;
    CWorldScriptHost host_;
};
