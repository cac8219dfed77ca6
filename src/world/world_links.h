// What the server world reaches outside its own library: the objects of its
// tables, its players, the AI map, the appearance registry, effects, spells,
// the loot collector and the network session's hero owners. The map-object,
// unit, player, AI, effect and spell libraries implement these; tests use
// recording fakes. Every object is known by its id; the world never orders
// anything by where it lies in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/vector_math.h"

class CNetAddress;
class CNetLink;
class CMemoryStream;
class CMessageLink;
class CStream;
class CServerPlayer;
class IMapUnit;
class CWaterRamps;
class CBaseManager;
class CBaseObject;
class CParty;
class IUnitPlayer;
class IUnitPrototypeSource;
class IMapItemFactory;
class CMapObject;
class CMobRecord;
class CSpell;
struct SpellClassInfo;

inline constexpr int kWorldUnitClassCode = 80;
inline constexpr int kQuestItemClassCode = 20;
inline constexpr int kMagicTrapTypeCode = 59;
// Flags word bits the world reads or sets.
inline constexpr std::int32_t kWorldObjectRemoved = 0x1;
inline constexpr std::int32_t kWorldObjectHiddenInBrief = 0x10000;
inline constexpr std::int32_t kWorldObjectAttacked = 0x80000;
inline constexpr std::int32_t kWorldObjectStoredBelongings = 0x20000000;

// A map object or unit of the server world's tables. The tables hold one
// reference on each.
class IWorldObject {
public:
    virtual ~IWorldObject() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual std::int32_t GetId() const = 0;
    virtual int GetClassCode() const = 0;
    virtual int GetTypeCode() const = 0;
    virtual std::int32_t GetFlags() const = 0;
    virtual void SetFlags(std::int32_t flags) = 0;
    virtual Vector3 GetPosition() const = 0;
    virtual float GetOrientation() const = 0;
    // One tick of the object.
    virtual int Segment() = 0;
    virtual std::int32_t GetActivityCounter() const = 0;
    virtual void SetActivityCounter(std::int32_t counter) = 0;
    // The segment count when the object's replicated state last changed.
    virtual std::int32_t GetChangeTick() const = 0;
    // Lets go of what the object holds before the world forgets it.
    virtual void Detach() = 0;
    // Recomputes the perception factors after the light changed (units only).
    virtual void RefreshPerception() = 0;

    // Units. The player number, or -1 without a player.
    virtual int GetPlayerNumber() const = 0;
    // max(sight range × sight factor, sense-life range).
    virtual float GetPerceptionReach() const = 0;
    // Combat stance wanted, a living enemy in view, or the behaviour flag set.
    virtual bool IsBusy() const = 0;
    virtual bool IsDead() const = 0;
    // Tells the brain the alarm level; true when the brain's alarm flag is then set.
    virtual bool OnAlarm(int level) = 0;
    virtual int GetSide() const = 0;
    // The brain's objects currently seen.
    virtual bool SeesObject(std::int32_t id) const = 0;
    // The brain reacts to the attacker (spells that hurt).
    virtual void ReactToAttacker(IWorldObject& attacker) = 0;
    // The unit as the side relations see it, or none.
    virtual IMapUnit* GetMapUnit() { return nullptr; }
    // The map object behind the entry, or none.
    virtual CMapObject* GetMapObject() { return nullptr; }
    // False for an object of the zone's fixed scenery (kept in the static table).
    virtual bool IsDynamicObject() const { return true; }
    // Another object left the world.
    virtual void OnObjectRemoved(IWorldObject& /*removed*/) {}
};

// A replicated effect object of the transient-object table.
class IWorldEffect {
public:
    virtual ~IWorldEffect() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual std::int32_t GetId() const = 0;
    virtual std::int32_t GetFlags() const = 0;
    virtual void SetFlags(std::int32_t flags) = 0;
    // 0 when the effect is finished.
    virtual int Segment() = 0;
    virtual void SetBirthTick(std::int32_t tick) = 0;
    // Stamps the effect changed in that segment.
    virtual void MarkChanged(std::int32_t segment) = 0;
    virtual std::int32_t GetChangeTick() const = 0;
    virtual void Detach() = 0;
    // Where the viewer with that visible set (sorted ids) hears or sees it.
    virtual Vector3 GetPosition(const std::vector<std::int32_t>& visible) = 0;
    // How far away a viewer still receives it.
    virtual float GetRange() const = 0;
};

// An item the world keeps: stored belongings and ticking items.
class IWorldItem {
public:
    virtual ~IWorldItem() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual std::int32_t GetId() const = 0;
    virtual int GetClassCode() const = 0;
    // 0 when the item needs no more ticks.
    virtual int Segment() = 0;
    // The game item behind it, when it is one.
    virtual CBaseObject* GetItemObject() { return nullptr; }
};

// States of a player's server half.
enum PlayerHalfState : int {
    kHalfNotLoggedIn = 0,
    kHalfInWorld = 1,
    kHalfOtherScreen = 2,
    kHalfClosed = 3,
    kHalfAwaitingMap = 4,
};

// Resend flags of a player.
inline constexpr std::uint32_t kResendSnapshot = 0x01;
inline constexpr std::uint32_t kResendPrecipitation = 0x02;
inline constexpr std::uint32_t kResendClock = 0x04;
inline constexpr std::uint32_t kResendSun = 0x08;
inline constexpr std::uint32_t kResendScreen = 0x10;
inline constexpr std::uint32_t kResendWater = 0x20;

// A player with its server half and party, as the server world serves it.
// Senders answer false when the link refused the message.
class IWorldPlayer {
public:
    virtual ~IWorldPlayer() = default;
    virtual int GetNumber() const = 0;
    // What the console commands act on, when the player has it.
    virtual CServerPlayer* GetConsolePlayer() { return nullptr; }
    // The player's party, when the player has one.
    virtual CParty* GetParty() { return nullptr; }
    // The player as its units see it, when it has units.
    virtual IUnitPlayer* GetUnitPlayer() { return nullptr; }

    // The link; Receive takes and parses one message.
    virtual bool IsLinkConnected() = 0;
    virtual bool Receive() = 0;
    virtual void CloseLink() = 0;
    // The network link under the player's link, when it goes over the network
    // (also once the session has let it go), and the peer's address as it
    // was when the player was made.
    virtual CNetLink* GetPeerLink() const { return nullptr; }
    virtual bool GetPeerAddress(CNetAddress&) const { return false; }
    // Drops gone objects from its list and runs the half's tick.
    virtual void TickStep() = 0;
    // Recomputes the visible set and sends the pending state.
    virtual void RecomputeVisible() = 0;

    virtual std::uint32_t GetResendFlags() const = 0;
    virtual void SetResendFlags(std::uint32_t flags) = 0;
    virtual std::int32_t GetScreenCode() const = 0;
    virtual void SetScreenCode(std::int32_t code) = 0;
    virtual int GetState() const = 0;
    virtual void SetState(int state) = 0;
    virtual Vector3 GetViewCentre() const = 0;
    virtual void SetViewCentre(const Vector3& centre) = 0;
    // Sorted ids: what the player's units perceive, and what was sent last.
    virtual std::vector<std::int32_t>& VisibleIds() = 0;
    virtual std::vector<std::int32_t>& SentObjectIds() = 0;
    virtual std::vector<std::int32_t>& SentEffectIds() = 0;
    // The ids of the player's units in the player's order.
    virtual std::vector<std::int32_t> GetUnitIds() = 0;
    // The ids spells revealed to the player, until it forgets them.
    virtual std::vector<std::int32_t> GetRevealedIds() { return {}; }
    virtual std::int32_t GetPartyResendCountdown() const = 0;
    virtual void SetPartyResendCountdown(std::int32_t ticks) = 0;
    virtual bool IsPartyResendBlocked() const = 0;
    // The alarm level of the last status record (0 calm).
    virtual int GetAlarmLevel() const = 0;
    virtual bool SeesObject(std::int32_t id) const = 0;

    virtual bool SendSnapshot(CMemoryStream& snapshot) = 0;
    // Message 0x14 for every key of the resend list the party still holds.
    virtual bool SendResendList() = 0;
    virtual bool SendPrecipitation(int kind, std::int16_t intensity) = 0;
    virtual bool SendClock(float hour, float speed) = 0;
    virtual bool SendSun(const Vector3& direction, float intensity) = 0;
    virtual bool SendWaterLevels(const CWaterRamps& ramps) = 0;
    virtual bool SendScreenSwitch(std::int32_t code, std::int32_t tick) = 0;
    virtual bool SendObjectDelete(std::int32_t id) = 0;
    virtual bool SendObjectCreate(IWorldObject& object) = 0;
    virtual bool SendObjectUpdate(IWorldObject& object) = 0;
    virtual bool SendEffectDelete(std::int32_t id) = 0;
    virtual bool SendEffectCreate(IWorldEffect& effect) = 0;
    virtual bool SendEffectUpdate(IWorldEffect& effect) = 0;
    virtual bool ResendParty() = 0;
    virtual bool SendStatus() = 0;
    virtual int Flush() = 0;
    virtual bool SendCameraMove(const Vector3& point, int value, int zoneType) = 0;
    virtual bool SendFullState() = 0;
    virtual bool SendUnitEvent(std::int32_t unitId, int code) = 0;
    virtual bool SendBodyFallen(std::int32_t unitId) = 0;

    // Game time: the tick its "gtime" was last advanced, and the variable.
    virtual std::int32_t GetGameTimeTick() const = 0;
    virtual void SetGameTimeTick(std::int32_t tick) = 0;
    virtual float GetGameTime() = 0;
    // Sets "gtime" in the party and sends it to the client.
    virtual void SendGameTime(float hours) = 0;
    virtual void AddMoney(std::int32_t amount) = 0;
    // The player takes the items, each with a reference of its own.
    virtual void AddItems(const std::vector<IWorldItem*>& items) = 0;
    // An item of the player's party changed (its charges): the client hears
    // of it.
    virtual void MarkItemChanged(CBaseObject& /*item*/) {}
};

// The player manager: players in its own order.
class IWorldPlayers {
public:
    virtual ~IWorldPlayers() = default;
    // A new player on the link, or none.
    virtual IWorldPlayer* CreatePlayer(CMessageLink& link) = 0;
    virtual void ReleasePlayer(IWorldPlayer* player) = 0;
    virtual std::vector<IWorldPlayer*> GetPlayers() = 0;
};

// The zone's AI map as the server world asks it.
class IWorldAIMap {
public:
    virtual ~IWorldAIMap() = default;
    virtual int GetTilesX() const = 0;
    virtual int GetTilesY() const = 0;
    // Tile indices inside the map only.
    virtual std::uint16_t GetTileHeight(int column, int row) const = 0;
    virtual std::uint16_t GetTileWord(int column, int row) const = 0;
    virtual float GetHeightScale() const = 0;
    virtual float GetSurfaceHeight(float x, float y) const = 0;
    virtual bool IsWater(float x, float y) const = 0;
    // The largest height step along the straight line.
    virtual float GetLargestStep(const Vector3& from, const Vector3& to) const = 0;
    virtual int GetSectorsX() const = 0;
    virtual int GetSectorsY() const = 0;
    // The units of the sectors the precomputed offsets reach around the
    // sector for the radius (in sectors), appended in the offsets' order.
    virtual void CollectSectorUnits(int column, int row, float radiusInSectors,
                                    std::vector<std::int32_t>& ids) = 0;
    // The units within the radius of the point.
    virtual void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& ids) = 0;
    virtual void TickStimuli(std::int32_t tick) = 0;
    virtual void Clear() = 0;
};

// The table of unit looks the snapshot carries.
class IAppearanceTable {
public:
    virtual ~IAppearanceTable() = default;
    virtual void Clear() = 0;
    virtual void Enter(IWorldObject& unit) = 0;
    virtual void Write(CMemoryStream& stream) = 0;
};

// Gathers a dead unit's carried and worn items and money.
class ILootCollector {
public:
    virtual ~ILootCollector() = default;
    // False when there is nothing to take; items carry one reference each.
    virtual bool Collect(IWorldObject& body, std::vector<IWorldItem*>& items, std::int32_t& money) = 0;
};

// The network session's player entries.
class IHeroOwners {
public:
    virtual ~IHeroOwners() = default;
    // The owner key of the hero id, or -1 without a live session or entry.
    virtual std::int32_t GetOwnerKey(std::int32_t heroId) = 0;
};

// Weather that is more than a number.
class IWeatherEffects {
public:
    virtual ~IWeatherEffects() = default;
    // A new tornado effect on that path (one reference for the caller), or none.
    virtual IWorldEffect* CreateTornado(const Vector3& from, const Vector3& to) = 0;
    virtual void StrikeLightning(const Vector3& sky, const Vector3& ground) = 0;
};

// A spell as the world's targeting reads it.
struct WorldSpellInfo {
    std::uint32_t flags = 0;
    std::int32_t targetCount = 0;
    float radius = 0.0f;
    std::int32_t id = 0;
};

class ISpellObject {
public:
    virtual ~ISpellObject() = default;
    // Not 0 while the spell goes on.
    virtual int Update() = 0;
    virtual void Release() = 0;
    // An object left the world: true when the spell ends with it (it was
    // the spell's target; the spell then leaves the list); a spell it cast
    // forgets its caster and goes on.
    virtual bool OnObjectRemoved(std::int32_t /*id*/) { return false; }
    // Zone states carry the spell objects that have a saved form.
    virtual bool CanSave() const { return false; }
    virtual void Save(CStream& /*stream*/) const {}
};

class IWorldSpell {
public:
    virtual ~IWorldSpell() = default;
    virtual WorldSpellInfo GetInfo() const = 0;
    virtual bool AcceptsTarget(IWorldObject& target) = 0;
    // The game's spell behind it, when it is one.
    virtual const CSpell* GetSpell() const { return nullptr; }
};

// Makes spell objects and judges lines of fire.
class ISpellWorks {
public:
    virtual ~ISpellWorks() = default;
    // A new spell object (one reference for the caller).
    virtual ISpellObject* MakeSpellObject(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                          IWorldObject* target, const Vector3& point, int extra) = 0;
    virtual bool IsSpellPathFree(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                 IWorldObject& target, const Vector3& point) = 0;
    // What the spell's class record says (cast time, projectile, sight,
    // silence); false when no record is known.
    virtual bool GetSpellClassInfo(const CSpell& /*spell*/, SpellClassInfo& /*out*/) { return false; }
    // A new spell of that name from the spell manager (one reference for
    // the caller, given back with ReleaseSpell), or none.
    virtual IWorldSpell* CreateSpell(const std::string& /*name*/) { return nullptr; }
    // A copy of a game spell as the world applies it (given back with
    // ReleaseSpell), or none.
    virtual IWorldSpell* WrapSpell(const CSpell& /*spell*/) { return nullptr; }
    virtual void ReleaseSpell(IWorldSpell* /*spell*/) {}
    // A spell object read back from a zone state (one reference for the
    // caller), or none when the record cannot be taken.
    virtual ISpellObject* LoadSpellObject(CStream& /*stream*/) { return nullptr; }
};

// Runs compiled script programs (their run-time lives above the compiler).
class IScriptRunner {
public:
    virtual ~IScriptRunner() = default;
    virtual void RunMapScripts() = 0;
    virtual void RunConsoleScripts() = 0;
    // The map scripts start again from their beginning (a zone entered).
    virtual void RestartMapScripts() {}
    // Both scripts drop what they hold of the object that left the world.
    virtual void DropObject(std::int32_t /*id*/) {}
};

// Makes the effect objects of a zone's light, sound and particle sources
// (effect codes 'K', 'H', 'I', 'J') set from the record; one reference for
// the caller, or none.
struct SScriptEffect;

class IWorldSourceEffects {
public:
    virtual ~IWorldSourceEffects() = default;
    virtual IWorldEffect* CreateSourceEffect(int effectCode, const CMobRecord& record) = 0;
    // The effect a script command asks for (a sound, particle source, point
    // light or bolt); one reference for the caller, or none.
    virtual IWorldEffect* CreateScriptEffect(const SScriptEffect& /*effect*/) { return nullptr; }

    // The zone state's part of the world's effect manager: its key table,
    // its effects' records, and an effect restored under a key (none when the
    // key names no effect). A maker without a manager keeps nothing: it
    // writes an empty table and list, and refuses any other.
    virtual bool HasEffectManager() const { return false; }
    virtual void ReleaseUnreferencedEffects() {}
    virtual void SaveEffectTable(CStream& /*out*/) {}
    virtual void SaveEffectRecords(CStream& /*out*/) {}
    virtual bool LoadEffectTable(CStream& /*in*/) { return false; }
    virtual bool LoadEffectRecords(CStream& /*in*/) { return false; }
    virtual IWorldEffect* FindSavedEffect(std::int32_t /*key*/) { return nullptr; }
};

// Friendship and hostility of the sides.
class IWorldSides {
public:
    virtual ~IWorldSides() = default;
    // Bit j set: side j counts the side as a friend.
    virtual std::uint32_t GetFriendMask(int side) = 0;
    // The victim's side takes the attack into account.
    virtual void OnAttack(IWorldObject& attacker, IWorldObject& victim) = 0;
    // Each side friendly towards itself only.
    virtual void Reset() = 0;
};

// Everything above installed into the server world; any may be missing, and
// what needs a missing one does nothing.
struct WorldServerLinks {
    IWorldPlayers* players = nullptr;
    IWorldAIMap* aiMap = nullptr;
    IAppearanceTable* appearances = nullptr;
    ILootCollector* loot = nullptr;
    IHeroOwners* heroOwners = nullptr;
    IWeatherEffects* weather = nullptr;
    ISpellWorks* spells = nullptr;
    IScriptRunner* scripts = nullptr;
    IWorldSides* sides = nullptr;
    // The units database and the items of the world's map objects; a world
    // without the units database makes no map-object manager.
    IUnitPrototypeSource* prototypes = nullptr;
    IMapItemFactory* items = nullptr;
    // The program's figure manager; none gives the world one of its own.
    CBaseManager* figures = nullptr;
    // The effects of the zone's source records.
    IWorldSourceEffects* sourceEffects = nullptr;
};
