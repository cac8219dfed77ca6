// The server world's players as the world serves them: each new link gets a
// CPlayer of the world's player manager with its server half, and the world's
// per-tick update reaches the half's senders through CWorldPlayerEntry. The
// same object answers the half's questions about the world (login parties,
// units and orders, perception) from the server world's tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net_address.h"
#include "players/game_data.h"
#include "players/player_server.h"
#include "players/server_player.h"
#include "world/world_links.h"

class CLobbySessions;
class CMapObject;
class CWorldServer;
class CWorldServerPlayers;

// One player of the server world: its CPlayer, server half and the state
// the world keeps for it.
class CWorldPlayerEntry : public IWorldPlayer {
public:
    CWorldPlayerEntry(CWorldServerPlayers& owner, CPlayer& player, CPlayerServer& half,
                      std::unique_ptr<CPlayerServer> ownHalf);
    ~CWorldPlayerEntry() override;

    CPlayer& GetPlayer() { return player_; }
    CPlayerServer& GetHalf() { return half_; }

    int GetNumber() const override { return player_.GetNumber(); }
    CParty* GetParty() override { return &player_.GetParty(); }
    IUnitPlayer* GetUnitPlayer() override { return &player_; }
    // The console's view of the player (listvar, loadvar, give, net server).
    CServerPlayer* GetConsolePlayer() override { return &console_; }

    bool IsLinkConnected() override;
    bool Receive() override;
    void CloseLink() override;
    CNetLink* GetPeerLink() const override;
    bool GetPeerAddress(CNetAddress& address) const override;
    void TickStep() override;
    void RecomputeVisible() override;

    std::uint32_t GetResendFlags() const override;
    void SetResendFlags(std::uint32_t flags) override;
    std::int32_t GetScreenCode() const override { return player_.screen; }
    void SetScreenCode(std::int32_t code) override { player_.screen = code; }
    int GetState() const override { return half_.GetState(); }
    void SetState(int state) override { half_.SetState(state); }
    Vector3 GetViewCentre() const override;
    void SetViewCentre(const Vector3& centre) override { half_.SetViewPoint(centre); }
    std::vector<std::int32_t>& VisibleIds() override { return visible_; }
    std::vector<std::int32_t>& SentObjectIds() override { return half_.GetSentObjectKeys(); }
    std::vector<std::int32_t>& SentEffectIds() override { return half_.GetSentEffectKeys(); }
    std::vector<std::int32_t> GetUnitIds() override;
    std::vector<std::int32_t> GetRevealedIds() override { return half_.GetRevealedKeys(); }
    std::int32_t GetPartyResendCountdown() const override { return half_.GetPartyResendCountdown(); }
    void SetPartyResendCountdown(std::int32_t ticks) override { half_.SetPartyResendCountdown(ticks); }
    bool IsPartyResendBlocked() const override { return half_.IsPartyResendBlocked(); }
    int GetAlarmLevel() const override { return half_.GetAlarmLevel(); }
    bool SeesObject(std::int32_t id) const override { return half_.Knows(id); }

    bool SendSnapshot(CMemoryStream& snapshot) override;
    bool SendResendList() override;
    bool SendPrecipitation(int kind, std::int16_t intensity) override;
    bool SendClock(float hour, float speed) override;
    bool SendSun(const Vector3& direction, float intensity) override;
    bool SendWaterLevels(const CWaterRamps& ramps) override;
    bool SendScreenSwitch(std::int32_t code, std::int32_t tick) override;
    bool SendObjectDelete(std::int32_t id) override;
    bool SendObjectCreate(IWorldObject& object) override;
    bool SendObjectUpdate(IWorldObject& object) override;
    bool SendEffectDelete(std::int32_t id) override;
    bool SendEffectCreate(IWorldEffect& effect) override;
    bool SendEffectUpdate(IWorldEffect& effect) override;
    bool ResendParty() override;
    bool SendStatus() override;
    int Flush() override;
    bool SendCameraMove(const Vector3& point, int value, int zoneType) override;
    bool SendFullState() override;
    bool SendUnitEvent(std::int32_t unitId, int code) override;
    bool SendBodyFallen(std::int32_t unitId) override;

    std::int32_t GetGameTimeTick() const override { return player_.lastGameTimeTick; }
    void SetGameTimeTick(std::int32_t tick) override { player_.lastGameTimeTick = tick; }
    float GetGameTime() override { return player_.GetParty().GetVariables().Get("gtime"); }
    void SendGameTime(float hours) override { half_.SendPartyVariable("gtime", hours); }
    void AddMoney(std::int32_t amount) override;
    void AddItems(const std::vector<IWorldItem*>& items) override;
    void MarkItemChanged(CBaseObject& item) override { player_.AddActiveItem(&item); }

private:
    // Senders answer false once the half is closed: the world then drops it.
    bool Open() const { return half_.GetState() != CPlayerServer::kClosed; }

    CWorldServerPlayers& owner_;
    CPlayer& player_;
    CPlayerServer& half_;
    CPlayerConsoleView console_{player_};
    std::unique_ptr<CPlayerServer> ownHalf_;
    std::vector<std::int32_t> visible_;
    // Taken when the player is made: a link the session let go forgets it.
    CNetAddress peer_;
    bool remote_ = false;
};

class CWorldServerPlayers : public IWorldPlayers,
                            public IPlayerServerWorld,
                            public IPlayerOrderWorld,
                            public IPlayerInterestWorld {
public:
    explicit CWorldServerPlayers(CWorldServer& world);
    ~CWorldServerPlayers() override;

    // IWorldPlayers: players keep the lowest free number, 0 first.
    IWorldPlayer* CreatePlayer(CMessageLink& link) override;
    void ReleasePlayer(IWorldPlayer* player) override;
    std::vector<IWorldPlayer*> GetPlayers() override;
    CWorldPlayerEntry* FindEntry(std::int32_t number);

    // The parties uploaded by clients and the single player's presets.
    CGameData& GetGameData() { return gameData_; }
    CWorldServer& GetWorld() { return world_; }
    // Where network log lines go (standard error by default).
    void SetLogSink(std::function<void(const std::string&)> sink) { log_ = std::move(sink); }
    // A party enters and leaves the zone, and briefings are paid, through
    // the world's party code unless these replace it.
    void SetPartyPlacement(std::function<void(CPlayer&, bool)> place) { place_ = std::move(place); }
    void SetBriefingPayer(std::function<void(std::int32_t, const std::string&)> pay) {
        pay_ = std::move(pay);
    }
    // The game sessions whose server session, while one runs, decides who
    // may pause and tells its players of the leader's pause; none by default.
    void SetLobbySessions(CLobbySessions* sessions) { sessions_ = sessions; }

    // IPlayerServerWorld
    int GetGameMode() const override;
    bool PreparePartyAtLogin(CPlayer& player, std::int32_t partyId) override;
    std::int32_t StoreUploadedParty(CParty& party) override;
    std::string GetWrongVersionText() override;
    void RemovePartyFromWorld(CPlayer& player) override;
    void AddPartyToWorld(CPlayer& player) override;
    void SyncPartyFromWorld(CPlayer& player) override;
    void ClearPartyItems(CPlayer& player) override;
    void SetPaused(bool paused) override;
    std::int32_t GetWorldScreen() const override;
    std::int32_t GetTickCount() const override;
    void LogLine(const std::string& line) override;

    // IPlayerOrderWorld
    IOrderUnit* FindUnit(std::int32_t key) override;
    bool FindObject(std::int32_t key, Vector3& point) override;
    bool PlanRouteEnd(IOrderUnit& unit, const Vector3& point, int& column, int& row) override;
    // The map object of a key while it is in the server world, else none.
    CMapObject* FindObjectInWorld(std::int32_t key);
    bool GetZoneExit(std::int32_t index, std::string& zone, std::int32_t& entry) override;
    bool IsCampaignZone(const std::string& zone) override;
    std::int32_t GetZoneType() const override;
    bool IsPartyLeaderLost(CPlayer& player) override;
    void OnPartyDefeated(CPlayer& player, std::int32_t oldUnitId, std::int32_t lostMoney) override;
    bool IsIdInUse(std::int32_t id) override;
    void StorePartyPreset(CPlayer& player) override;
    void CompleteBriefing(std::int32_t playerNumber, const std::string& briefing) override;
    bool GetSessionLeader(std::int32_t& leaderId) override;
    void PostLeaderPaused(std::int32_t leaderId) override;

    // IPlayerInterestWorld
    void GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& out) override;
    bool GetAlertValues(std::int32_t unitKey, float values[5]) override;
    bool IsDead(std::int32_t key) override;
    bool IsAttacking(std::int32_t key) override;
    void GetAwareCreatures(std::int32_t key, std::vector<std::int32_t>& out) override;
    bool GetCreatureSides(std::int32_t key, std::uint32_t& firstMask, std::uint32_t& secondMask,
                          std::int32_t& attackTarget) override;
    bool IsWorldPaused() override;
    bool IsNetworkGame() override;
    void GetTeamObjects(CPlayer& player, std::vector<std::int32_t>& out) override;

private:
    class OrderUnit;
    // The length limit of the route an order's reach is judged from.
    static constexpr float kOrderRouteLimit = 1000000.0f;

    CWorldServer& world_;
    CGameData gameData_;
    std::vector<std::unique_ptr<CWorldPlayerEntry>> entries_;
    // One view per unit key: an order names several units at once, and each
    // must stay itself while the order is carried out.
    std::unordered_map<std::int32_t, std::unique_ptr<OrderUnit>> orderUnits_;
    std::function<void(const std::string&)> log_;
    std::function<void(CPlayer&, bool)> place_;
    std::function<void(std::int32_t, const std::string&)> pay_;
    CLobbySessions* sessions_ = nullptr;
};
