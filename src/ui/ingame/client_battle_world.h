// IBattleWorld over the program's client world: its units, picks, selection
// marks, camera and voices, its player's order senders, and the local
// party's hero records and variables and the text table, both reached
// through sources the program gives.
#pragma once

#include <functional>

#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/ingame/client_unit_panel_world.h"

// Forward declarations suffice here because these classes appear only as pointers, references and
// std::function result types.
class CItem;
class CParty;
class CTextManager;
class CUnit;
class CWorldClient;

// One object serves both interfaces: GetEquipment hands out this same object through its second
// base, and GetUnitPanelWorld the address of a member. Neither pointer transfers ownership, and
// both die with this object.
class CClientBattleWorld final : public IBattleWorld, public IHudEquipment {
public:
    // The program's callbacks. An empty std::function throws std::bad_function_call when called,
    // so the inline forwarders below test theirs first and a program may leave those out.
    struct Sources {
        std::function<CParty*()> party;
        // The panel world gets its own copy of this callback and calls it again for each
        // GetTextTable, so there a text table replaced later is picked up without rebuilding
        // anything.
        std::function<CTextManager*()> texts;
        std::function<void()> drawWorld;
        std::function<void(std::int32_t)> follow;
        std::function<void(int)> tickLength;
        // Writes the records' selected bytes into the server's party between
        // ticks; none: nothing is written.
        std::function<void(const std::vector<BattleHeroRecord>&)> writeSelection;
        // Takes the party out through a zone exit; none: nothing happens.
        std::function<void(int)> useZoneExit;
        // The client session's players; none: no players.
        std::function<BattleSessionPlayers()> sessionPlayers;
        // The sound manager's channels (and streams) stop; the terrain's
        // ambient loops are let play, or stopped; the server world's
        // weather. None: nothing.
        std::function<void(bool)> stopSounds;
        std::function<void()> muteAmbientSounds;
        std::function<void()> resetAmbientSounds;
        std::function<void(int, float)> rain;
    };

    // Reads sources_.texts, the member, because the parameter has already been moved from by then.
    // This works only while sources_ is declared before panelWorld_, since members are initialised
    // in declaration order, whatever the order written here. The world is kept by reference and
    // must outlive this object.
    CClientBattleWorld(CWorldClient& world, Sources sources)
        : world_(world), sources_(std::move(sources)), panelWorld_(world, sources_.texts) {}

    std::int32_t PickUnit(int x, int y) override;
    Vector3 ScreenToGround(int x, int y) override;
    // Relies on Unit giving null when the key names no unit.
    bool HasUnit(std::int32_t key) override { return Unit(key) != nullptr; }
    bool IsDead(std::int32_t key) override;
    Vector3 GetPosition(std::int32_t key) override;
    bool IsEnemyOf(std::int32_t key, std::int32_t other) override;
    int GetConsiderLevel(std::int32_t key) override;
    std::string GetObjectName(std::int32_t key) override;
    std::string GetPrototypeName(std::int32_t key) override;
    void SelectObject(std::int32_t key) override;
    void DeselectAll() override;
    std::vector<BattleHeroRecord> GetHeroRecords() override;
    void SetHeroesSelected(const std::vector<BattleHeroRecord>& records) override;
    float GetVar(const std::string& name) override;
    // The clock panel asks this when it builds its tips and again at each click on a speed sector,
    // where a true answer blocks the speed change.
    bool IsNetworkGame() override;
    // Without a source the caller gets a value-initialised BattleSessionPlayers, so it need not
    // test for a missing session itself.
    BattleSessionPlayers GetSessionPlayers() override {
        return sources_.sessionPlayers ? sources_.sessionPlayers() : BattleSessionPlayers{};
    }
    bool GetHeroLook(std::int32_t key, BattleHeroLook& look) override;
    bool GetHeroKindLook(const std::string& kind, BattleHeroKindLook& look) override;
    void SendMoveOrder(const std::vector<std::int32_t>& units, const Vector3& point, std::int32_t mode,
                       bool attack) override;
    void SendAttackOrder(const std::vector<std::int32_t>& units, std::int32_t target,
                         std::int32_t hitLocation, std::int32_t flag) override;
    void FollowObject(std::int32_t key) override;
    std::int32_t GetFollowedObject() override;
    void ResetCameraYaw() override;
    // The clock panel sends its normal or fast tick length from Init as well as from a click, so
    // the same length may arrive twice in a row.
    void SetTickLength(int milliseconds) override;
    void HoldCamera(bool held) override;
    void DrawWorld() override;
    std::string SayUnitEvent(std::int32_t key, int kind) override;
    std::string SayUnitPhrase(std::int32_t key, const std::string& line, bool once) override;
    std::string GetEntryLine(const std::string& entry) override;
    bool GetEntryText(const std::string& entry, std::string& text) override;
    std::string GetSubObjectiveText(const std::string& quest, const std::string& part) override;
    std::vector<std::string> ListEntries(const std::string& pattern) override;

    int CanUseAt(std::int32_t hero, int slot, const Vector3& point, bool item) override;
    bool IsSelfOnlyItem(std::int32_t hero, int slot) override;
    Vector3 GetBackAxis(std::int32_t key) override;
    std::int32_t PickMapObject(int x, int y) override;
    bool IsScienceTarget(std::int32_t key) override;
    bool HidesScienceCursor(std::int32_t key) override;
    bool TestScience(std::int32_t key, std::int32_t hero,
                     const std::array<std::int32_t, 3>& science) override;
    void SendUseOnObject(int slot, std::int32_t hero, std::int32_t target, int flag, bool item) override;
    void SendUseAtPoint(int slot, std::int32_t hero, const Vector3& point, bool item) override;
    void SendObjectAction(std::int32_t hero, std::int32_t object, int action, int parameter,
                          int flag) override;
    void SendBodyAction(const std::vector<std::int32_t>& heroes, std::int32_t target, int flag) override;
    void SendFollow(std::int32_t hero, std::int32_t target) override;
    void SendMovementMode(std::int32_t hero, int posture) override;
    int GetPosture(std::int32_t key) override;
    int GetInitiative(std::int32_t key) override;
    void SendInitiative(std::int32_t hero, int mode) override;
    bool HasPlayerClient() override;
    // The clock panel turns this into a face angle at pi/12 per unit, so it reads the value as
    // hours with 24 to a full turn. It replaces a value that is not finite by hour 0.
    float GetTimeOfDay() override;
    std::int32_t GetPartyMoney() override;
    int GetPartyItemCount() override;
    bool ArePartyItemsEqual(int a, int b) override;
    std::int32_t GetPartyItemPieces(int index) override;
    std::string FormatPartyItemName(int index, std::int32_t count) override;
    int FindExitArea(const Vector3& point) override;
    std::string GetExitAreaName(int area) override;
    bool IsPartyInExitArea(int area) override;
    void UseZoneExit(int area) override;
    std::vector<std::int32_t> GetUnitsInRect(int x1, int y1, int x2, int y2) override;
    void SetHighlight(std::int32_t key, bool on) override;
    std::string GetItemName(const CBaseObject* object) override;
    // Passes the flag on unchanged; the test makes a missing source a silent no-op instead of an
    // exception.
    void StopSounds(bool streams) override {
        if (sources_.stopSounds)
            sources_.stopSounds(streams);
    }
    // Independent of ResetAmbientSounds: each has its own source, so a program that supplies one
    // should consider the other too, or sounds stopped here have no matching call to let them play
    // again.
    void MuteAmbientSounds() override {
        if (sources_.muteAmbientSounds)
            sources_.muteAmbientSounds();
    }
    void ResetAmbientSounds() override {
        if (sources_.resetAmbientSounds)
            sources_.resetAmbientSounds();
    }
    // Kind and intensity go through as given, with no range check here, so limits are up to the
    // caller or the source.
    void SetRain(int kind, float intensity) override {
        if (sources_.rain)
            sources_.rain(kind, intensity);
    }
    // The panel world lives inside this object, so callers must neither delete the pointer nor
    // keep it longer than this object.
    IUnitPanelWorld* GetUnitPanelWorld() override { return &panelWorld_; }
    // The conversion to the second base may change the pointer's value, so it must not be cast
    // back to this class through void*.
    IHudEquipment* GetEquipment() override { return this; }

    // ---- IHudEquipment ----
    bool GetWeapon(std::int32_t hero, int slot, HudItem& item) override;
    bool GetQuickItem(std::int32_t hero, int slot, HudItem& item) override;
    bool GetSpellItem(std::int32_t hero, int slot, HudItem& item) override;
    int GetCurrentWeapon(std::int32_t hero) override;
    std::vector<HudItem> GetQuestItems() override;
    bool IsOwnHero(std::int32_t hero) override;
    int GetScienceSkill(std::int32_t hero) override;
    std::int32_t FindNearestEnemy(std::int32_t hero) override;
    void SendWeaponChoice(std::int32_t hero, int slot) override;

private:
    // The item's shown facts; false for no item.
    bool Describe(const CItem* item, HudItem& out);
    // Const, yet it gives a unit that can be changed: world_ is a reference, and constness of this
    // object does not reach what it refers to.
    CUnit* Unit(std::int32_t key) const;
    // The local party's item at `index`; null outside the list or for an
    // object that is no item.
    CItem* PartyItem(int index) const;
    // A scroll is used up on the client as its order goes.
    void UseUpScroll(std::int32_t hero, int slot);

    // Not owned. A reference member also means this class cannot be assigned to.
    CWorldClient& world_;
    // Must stay above panelWorld_, whose construction reads the texts callback from it.
    Sources sources_;
    // Holds a copy of the texts callback made at construction; changing sources_.texts afterwards
    // would not reach it.
    CClientUnitPanelWorld panelWorld_;
};
