// What the battle screen asks of the world: the client world's units under
// the mouse and their state, the party's hero records, the selection marks,
// the player's order senders, the camera, voices and the party's variables.
// Units are named by their object keys only: a unit the client world has
// deleted simply no longer resolves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"

class CBaseObject;
class IHudEquipment;
class IUnitPanelWorld;

// One hero record of the local party, in record order.
struct BattleHeroRecord {
    std::int32_t key = -1;
    bool selected = false;
};

// One player of the network session: where the player is (0 in a zone),
// the unit key of its hero (negative: none yet) and the entry's serial.
struct BattleSessionPlayer {
    std::int32_t status = 1;
    std::int32_t heroKey = -1;
    std::int32_t serial = -1;
    std::string name;
    // The prototype name of the player's hero; it comes from the session and
    // may name no prototype at all.
    std::string heroKind;
};

// The network session's players in list order, and the local player's hero
// (-1 without a live own profile or own entry).
struct BattleSessionPlayers {
    std::vector<BattleSessionPlayer> players;
    std::int32_t localHeroKey = -1;
};

// What a hero's portrait shows of its unit: hit points and mana as the
// client has them (hit points 16-bit signed, mana 16-bit unsigned), the
// model name, the body-shape coefficient (the second morph coefficient),
// the selected flag and, when the unit has a prototype, its face and head
// numbers.
struct BattleHeroLook {
    std::int32_t hitPoints = 0;
    std::int32_t maxHitPoints = 0;
    std::int32_t mana = 0;
    std::int32_t maxMana = 0;
    std::string model;
    float body = 0.5f;
    bool selected = false;
    bool hasPrototype = false;
    std::int32_t faceNumber = 0;
    std::int32_t headNumber = 0;
};

// A hero kind's head: its stats record's model name and its prototype's
// face and head numbers.
struct BattleHeroKindLook {
    std::string model;
    std::int32_t faceNumber = 0;
    std::int32_t headNumber = 0;
};

class IBattleWorld {
public:
    virtual ~IBattleWorld() = default;

    // ---- the client world ----
    // The key of the selectable unit under the display point; -1 for none.
    virtual std::int32_t PickUnit(int x, int y) = 0;
    virtual Vector3 ScreenToGround(int x, int y) = 0;
    virtual bool HasUnit(std::int32_t key) = 0;
    virtual bool IsDead(std::int32_t key) = 0;
    virtual Vector3 GetPosition(std::int32_t key) = 0;
    // The unit `key` is hostile to `other`.
    virtual bool IsEnemyOf(std::int32_t key, std::int32_t other) = 0;
    virtual int GetConsiderLevel(std::int32_t key) = 0;
    // The unit's display name parts: its own object name and its
    // prototype's name (empty when it has none).
    virtual std::string GetObjectName(std::int32_t key) = 0;
    virtual std::string GetPrototypeName(std::int32_t key) = 0;
    virtual void SelectObject(std::int32_t key) = 0;
    virtual void DeselectAll() = 0;
    // The party's hero records, and the selected bytes of the records of
    // the server's player 0, written between ticks.
    virtual std::vector<BattleHeroRecord> GetHeroRecords() = 0;
    virtual void SetHeroesSelected(const std::vector<BattleHeroRecord>& records) = 0;
    // A party variable ("q.zone.quest", "z.exit"); 0 when absent.
    virtual float GetVar(const std::string& name) = 0;
    virtual bool IsNetworkGame() = 0;
    // The client session's players; empty outside network games.
    virtual BattleSessionPlayers GetSessionPlayers() = 0;
    // The unit's look for its portrait; false when the client world has no
    // unit of that key.
    virtual bool GetHeroLook(std::int32_t key, BattleHeroLook& look) = 0;
    // The look of a hero kind by prototype name; false when the units
    // database has no such prototype.
    virtual bool GetHeroKindLook(const std::string& kind, BattleHeroKindLook& look) = 0;

    // ---- orders (nothing is sent without a player client) ----
    virtual void SendMoveOrder(const std::vector<std::int32_t>& units, const Vector3& point,
                               std::int32_t mode, bool attack) = 0;
    virtual void SendAttackOrder(const std::vector<std::int32_t>& units, std::int32_t target,
                                 std::int32_t hitLocation, std::int32_t flag) = 0;

    // ---- camera, drawing and voices ----
    // -1 stops following.
    virtual void FollowObject(std::int32_t key) = 0;
    // The key of the object the camera follows; -1 for none.
    virtual std::int32_t GetFollowedObject() = 0;
    // Turns the camera to face north.
    virtual void ResetCameraYaw() = 0;
    // The length of the game's ticks in milliseconds (55, or 27 fast).
    virtual void SetTickLength(int milliseconds) = 0;
    // Holds the camera where it stands (the screen is left) or lets it move
    // with the player's input again (the screen shows the world).
    virtual void HoldCamera(bool held) = 0;
    virtual void DrawWorld() = 0;
    // A line of the unit's voice set for an event kind, or a named line
    // (kinds 42 and 43); the line's name, empty when nothing was played.
    virtual std::string SayUnitEvent(std::int32_t key, int kind) = 0;
    virtual std::string SayUnitPhrase(std::int32_t key, const std::string& line, bool once) = 0;

    // ---- text entries ----
    // The first line of the text entry; empty when there is none.
    virtual std::string GetEntryLine(const std::string& entry) = 0;
    // The first record's text of the entry; false when there is none.
    virtual bool GetEntryText(const std::string& entry, std::string& text) = 0;
    // The names of the text entries that match a pattern ("pers *").
    virtual std::vector<std::string> ListEntries(const std::string& /*pattern*/) { return {}; }
    // In the entry "quest " + quest, the first line of the record after the
    // one that begins "#subobj " + part; empty when there is none.
    virtual std::string GetSubObjectiveText(const std::string& quest, const std::string& part) = 0;

    // ---- targeting: spells, quick items, science, bodies and following ----
    // 0 when the hero can use its spell of spell slot `slot` (with `item`,
    // its quick item of quick slot `slot`) at the point.
    virtual int CanUseAt(std::int32_t hero, int slot, const Vector3& point, bool item) = 0;
    // The hero's quick item in `slot` acts only on its user (a scroll).
    virtual bool IsSelfOnlyItem(std::int32_t hero, int slot) = 0;
    // The unit's way backwards (the y axis of its orientation; it faces -y).
    virtual Vector3 GetBackAxis(std::int32_t key) = 0;
    // The map object under the display point; -1 for none.
    virtual std::int32_t PickMapObject(int x, int y) = 0;
    // The object takes science; and whether it hides the science cursor
    // (a plain click uses only one that does not).
    virtual bool IsScienceTarget(std::int32_t key) = 0;
    virtual bool HidesScienceCursor(std::int32_t key) = 0;
    // The object accepts the science the hero offers with these words.
    virtual bool TestScience(std::int32_t key, std::int32_t hero,
                             const std::array<std::int32_t, 3>& science) = 0;
    virtual void SendUseOnObject(int slot, std::int32_t hero, std::int32_t target, int flag, bool item) = 0;
    virtual void SendUseAtPoint(int slot, std::int32_t hero, const Vector3& point, bool item) = 0;
    virtual void SendObjectAction(std::int32_t hero, std::int32_t object, int action, int parameter,
                                  int flag) = 0;
    virtual void SendBodyAction(const std::vector<std::int32_t>& heroes, std::int32_t target, int flag) = 0;
    virtual void SendFollow(std::int32_t hero, std::int32_t target) = 0;
    // The hero takes posture 0 crawl .. 3 run.
    virtual void SendMovementMode(std::int32_t hero, int posture) = 0;

    // ---- postures, initiative, the clock and the party's goods ----
    // The unit's posture (0 crawl .. 3 run) and initiative mode (1 its AI
    // may start fights, 0 not); -1 for a unit the world does not have.
    virtual int GetPosture(std::int32_t key) = 0;
    virtual int GetInitiative(std::int32_t key) = 0;
    // The hero's initiative mode goes to the server and to the client's unit at once.
    virtual void SendInitiative(std::int32_t hero, int mode) = 0;
    // The client world has a local player client (orders can go).
    virtual bool HasPlayerClient() = 0;
    // The client world's hour of the day, 0 <= h < 24.
    virtual float GetTimeOfDay() = 0;
    // The local party's money.
    virtual std::int32_t GetPartyMoney() = 0;
    // The local party's items, in the party's order: how many, whether two
    // are equal (same kind, prototype and properties), the count one stands
    // for, and the display name of an item shown with `count` pieces.
    virtual int GetPartyItemCount() = 0;
    virtual bool ArePartyItemsEqual(int a, int b) = 0;
    virtual std::int32_t GetPartyItemPieces(int index) = 0;
    virtual std::string FormatPartyItemName(int index, std::int32_t count) = 0;

    // ---- zone exits ----
    // The exit area under the ground point; -1 for none.
    virtual int FindExitArea(const Vector3& point) = 0;
    virtual std::string GetExitAreaName(int area) = 0;
    // Every hero of the party stands in the area.
    virtual bool IsPartyInExitArea(int area) = 0;
    virtual void UseZoneExit(int area) = 0;

    // ---- frame selection ----
    // The units drawn inside the display rectangle in the last frame.
    virtual std::vector<std::int32_t> GetUnitsInRect(int x1, int y1, int x2, int y2) = 0;
    virtual void SetHighlight(std::int32_t key, bool on) = 0;

    // ---- the action panels ----
    // The heroes' equipment the weapon, quick-item, spell and skill panels
    // show; none: the panels stay empty.
    virtual IHudEquipment* GetEquipment() { return nullptr; }

    // ---- pick-ups, sounds and weather ----
    // The display name of an item the party received; empty for an object
    // that is no item.
    virtual std::string GetItemName(const CBaseObject* /*object*/) { return std::string(); }
    // Every sample channel stops (and the streams with `streams`). The
    // terrain's ambient loops play from MuteAmbientSounds (the facade's name
    // for setting their flag) until ResetAmbientSounds stops them.
    virtual void StopSounds(bool /*streams*/) {}
    virtual void MuteAmbientSounds() {}
    virtual void ResetAmbientSounds() {}
    // The server world's weather: 0 none, 1 rain, 2 snow.
    virtual void SetRain(int /*kind*/, float /*intensity*/) {}

    // ---- the unit panel ----
    // What the unit panel reads of units and their figures; none: the panel
    // shows no unit.
    virtual IUnitPanelWorld* GetUnitPanelWorld() { return nullptr; }
};
