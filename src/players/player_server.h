// The server half of a player's game protocol: it parses what the client
// sends (orders, view, login) and collects the records of the next message
// to the client, which one Flush per tick sends as one squeezed block.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/delta_state.h"
#include "foundation/lz_codec.h"
#include "foundation/stream.h"
#include "players/game_message.h"
#include "players/interest_sets.h"
#include "players/object_records.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_orders.h"
#include "terrain/water_ramps.h"

// What the server half needs of the server world; the world implements it.
class IPlayerServerWorld {
public:
    virtual ~IPlayerServerWorld() = default;
    // 1 single player, 2 to 4 the network modes.
    virtual int GetGameMode() const = 0;
    // Gives the logged-in player its party for the game mode; false when the
    // party id names no stored party.
    virtual bool PreparePartyAtLogin(CPlayer& player, std::int32_t partyId) = 0;
    // Stores an uploaded party (exactly one hero) under a new party id, which
    // it returns; the hero gets a fresh unit id.
    virtual std::int32_t StoreUploadedParty(CParty& party) = 0;
    // The error text for a client of the wrong version.
    virtual std::string GetWrongVersionText() = 0;
    virtual void RemovePartyFromWorld(CPlayer& player) = 0;
    virtual void AddPartyToWorld(CPlayer& player) = 0;
    virtual void SetPaused(bool paused) = 0;
    // The screen a returning party gets (1 the battle screen).
    virtual std::int32_t GetWorldScreen() const = 0;
    // The value that travels with a screen record.
    virtual std::int32_t GetTickCount() const = 0;
    // Writes a line to the network log.
    virtual void LogLine(const std::string& line) = 0;
    // The object an object carries inside it (an item's contained object),
    // none for most.
    virtual CBaseObject* GetContainedObject(CBaseObject&) { return nullptr; }
    // Around a resent party: the party takes its heroes' current state and
    // the player's objects, and after the send lets go of its loose items.
    virtual void SyncPartyFromWorld(CPlayer&) {}
    virtual void ClearPartyItems(CPlayer&) {}
};

// The incoming stream all server halves share: they parse one message at a time.
CMemoryStream& ServerIncomingStream();

class CPlayerServer : public CPlayerProtocol {
public:
    static constexpr int kClassCode = 59;
    static constexpr std::uint32_t kClientVersion = 100;
    enum State : std::int32_t {
        kLoggingIn = 0,
        kInGame = 1,
        kWithdrawn = 2,
        kClosed = 3,
        kAwaitingWorld = 4
    };

    explicit CPlayerServer(IPlayerServerWorld* world = nullptr);
    ~CPlayerServer() override;

    int Init() override;
    void Done() override { Clear(); }
    const char* GetClassName() const override { return "CPlayerServer"; }
    int GetClassCode() const override { return kClassCode; }

    void SetWorld(IPlayerServerWorld* world) { world_ = world; }
    std::int32_t GetState() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }
    float GetViewX() const { return viewX_; }
    float GetViewY() const { return viewY_; }
    float GetViewZ() const { return viewZ_; }
    bool IsPartyInWorld() const { return partyInWorld_ != 0; }
    void SetPartyInWorld(bool inWorld) { partyInWorld_ = inWorld ? 1 : 0; }
    CMemoryStream& GetOutgoing() { return outgoing_; }

    // Fresh state and codecs, a new link's start.
    void Clear();
    // Handles every message waiting on the link. False when the half is or
    // becomes closed, the link fails, or a message is malformed: the server
    // world then closes the link and removes the player.
    bool Receive();
    // Sends the collected records as one message. False when there is no
    // link or the link refused it; a refused message has advanced the codec,
    // so the link is closed then.
    bool Flush();

    // Records the server world writes.
    void SendScreen(std::int32_t screen, std::int32_t value);
    // The zone's world data (0x02), which the client loads before it
    // answers that its map is loaded.
    void SendWorldData(CMemoryStream& data);
    // The player's own objects (0x03), each with its saved form.
    void SendFullState(const std::vector<CBaseObject*>& objects);
    // 0x14 for every active item the party's item manager still holds; the
    // number of records written.
    int ResendActiveItems();
    // Ticks until the party goes to the client again; each sending of the
    // party draws 900 to 1800 anew from the shared random table.
    std::int32_t GetPartyResendCountdown() const { return partyResendCountdown_; }
    void SetPartyResendCountdown(std::int32_t ticks) { partyResendCountdown_ = ticks; }
    bool IsPartyResendBlocked() const { return partyResendBlocked_; }
    void SetPartyResendBlocked(bool blocked) { partyResendBlocked_ = blocked; }
    // The party's leader is gone as the zone is left: outside network games
    // the game ends (0x09); in network games a lone hero comes back under a
    // new unit id, poorer, with the party sent again.
    void OnPartyDefeated() override;
    // Where the client's camera looks; z -1313 means no camera move.
    void SetViewPoint(const Vector3& point) {
        viewX_ = point.x;
        viewY_ = point.y;
        viewZ_ = point.z;
    }

    // Units, zones and briefings for the orders (player_server_orders.cpp).
    // Without it orders act on nothing, no zone can be entered and no
    // briefing is paid.
    void SetOrderWorld(IPlayerOrderWorld* orders) { orders_ = orders; }
    // Leaves the zone for the named one (in the game only); also used by
    // scripts. The target stays with the half until the world changes zone.
    void ChangeZone(const std::string& zone, std::int32_t entry);
    const std::string& GetTargetZone() const { return targetZone_; }
    std::int32_t GetTargetEntry() const { return targetEntry_; }

    // World, camera, party and variable news (player_server_news.cpp). The
    // camera records also move the view point to the position.
    void SendCameraMove(const Vector3& position, float yaw, std::int32_t mode);
    void SendCameraPlacement(const Vector3& position, const Vector3& target, bool fixed);
    // The party without its variables, when it leaves the world.
    void SendPartyUpdate();
    // Sets the variable to the larger of its value (0 when absent) and the
    // given one, and sends it when that changed it.
    void RaisePartyVariable(const std::string& name, float value);
    void RemovePartyVariable(const std::string& name);
    // Mode 0 clear, 1 rain, 2 snow; the duration in ticks is rounded and its
    // low 16 bits travel.
    void SendWeather(std::uint8_t mode, float durationTicks);
    // The hour of the clock (modulo 24) and the hour length 1/(15 · rate).
    void SendTimeOfDay(float clockHours, float rate);
    void SendWind(const Vector3& direction, float strength);
    void SendWaterLevels(const CWaterRamps& ramps);
    // The track's plain name; the client adds ".mp3".
    void SendMusic(const std::string& track);
    // Objects given to the player (in the game only): their records, the
    // objects they carry first, then the party's money, the flag and their
    // keys. Records that would pass the client's embedded-stream limit go in
    // further object records.
    void SendObjects(const std::vector<CBaseObject*>& objects, int flag);

    // CPlayerProtocol
    void Close() override;
    // The link is gone: the party leaves the world and the half closes with
    // nothing sent (there is no one to send it to).
    void Drop();
    void ClearProtocol() override { Clear(); }
    void ForgetSent() override;
    void OnUnitOwnerChanged(IPlayerUnit*) override {}
    void AddObjects(const std::vector<CBaseObject*>& objects, int flag) override {
        SendObjects(objects, flag);
    }
    void ClearObjects() override { outgoing_.WriteUInt8(0x17); }
    void RemoveObject(std::int32_t key) override;
    int AddActiveItem(CBaseObject* item) override;
    int ForgetRevealedObjects() override;
    void SendEvent(std::int32_t event, std::int32_t value) override;
    void SendStringEvent(std::int32_t event, const std::string& text) override;
    void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) override;
    void SendParty() override;
    // In the game with the party placed: the party again, with a log line.
    void ResendParty() override;
    void SendPartyVariable(const std::string& name, float value) override;

    // Interest and object records (player_interest.cpp, object_records.cpp).
    void SetInterestWorld(IPlayerInterestWorld* world) { interest_ = world; }
    // Keys of what the client holds, in set order; the per-tick update
    // merges its candidates into these.
    std::vector<std::int32_t>& GetSentObjectKeys() { return sentObjects_; }
    std::vector<std::int32_t>& GetSentEffectKeys() { return sentEffects_; }
    // Spells reveal objects to the player until it forgets them.
    void RevealObject(std::int32_t key);
    // What spells reveal, until the player forgets it.
    const std::vector<std::int32_t>& GetRevealedKeys() const { return revealed_; }
    // -1, or the key of the object whose sight the player shares next tick.
    void SetSharedSight(std::int32_t key) { sharedSight_ = key; }
    std::int32_t GetSharedSight() const { return sharedSight_; }
    void UpdateKnownSet();
    bool Knows(std::int32_t key) const { return SetHasKey(known_, key); }
    const std::vector<std::int32_t>& GetKnownKeys() const { return known_; }
    // Writes the status record and computes the alarm level: 0 calm, 1 a
    // unit on alert, 2 a known object in combat with the player.
    void SendStatus();
    int GetAlarmLevel() const { return alarmLevel_; }
    // An object left the world: its delete record when the client holds it.
    void OnObjectRemoved(std::int32_t key);
    // The per-tick object pass over the candidates (duplicates allowed):
    // deletes for what left, creates for what came, then updates of the
    // kept objects changed in that tick.
    void UpdateObjects(const std::vector<CMapObject*>& candidates, std::int32_t tick);
    void SendObjectCreates(const std::vector<CMapObject*>& objects);
    // Only objects changed in that tick get a record.
    void SendObjectUpdates(const std::vector<CMapObject*>& objects, std::int32_t tick);
    void SendObjectDeletes(const std::vector<std::int32_t>& keys);
    void SendEffectCreates(const std::vector<IReplicatedEffect*>& effects);
    void SendEffectUpdates(const std::vector<IReplicatedEffect*>& effects, std::int32_t tick);
    void SendEffectDeletes(const std::vector<std::int32_t>& keys);
    bool HasSentObject(std::int32_t key) const { return sentObjectTable_.count(key) != 0; }
    bool HasSentEffect(std::int32_t key) const { return sentEffectTable_.count(key) != 0; }
    void SendUnitNotice(std::int32_t unitKey);
    void SendUnitEvent(std::int32_t unitKey, std::int32_t code) override;
    // `writePlan` writes the unit's route into a fresh block with a reset
    // write; it is not called for the kind without a route.
    void SendUnitEffectEvent(const UnitEffectEvent& feedback,
                             const std::function<void(CDeltaStateBlock&)>& writePlan);
    void SendExperience(float amount);
    void SendUnitExperience(std::int32_t unitKey, float amount);
    void SendSelection(std::uint8_t operation, std::int32_t unitKey);

private:
    void ClearInterest();
    void ReleaseSentTables();
    void DrawPartyResendCountdown();
    void RegisterHandlers();
    bool OnLogin();
    bool OnLeave();
    bool OnResendAll();
    bool OnWithdrawParty();
    bool OnReturnParty();
    bool OnPartyUpload();
    bool OnWorldLoaded();
    bool OnPause();
    bool OnIgnoredValue();
    bool OnViewPosition();
    bool OnParty();
    // Orders and zone records (player_server_orders.cpp).
    void RegisterOrderHandlers();
    bool ReadOrderUnits(std::vector<IOrderUnit*>& units);
    bool OnUseZoneExit();
    bool OnChangeZone();
    // In a single-player game the game's one party (its preset) is player
    // 0's: another player may not take the game to another zone.
    bool MayChangeZone();
    bool OnBriefingCompleted();
    bool OnMove(int kind);
    bool OnTargetObject();
    bool OnActionAtPoint();
    bool OnActionOnObject();
    bool OnStanceValue();
    bool OnPosture();
    bool OnUseObject();
    bool OnSetTarget();
    bool OnInitiative();
    // The unit of the key when this player may order it.
    IOrderUnit* FindOwnUnit(std::int32_t key, bool controllableOnly, bool livingOnly);
    bool AfterLogin() const { return state_ == kInGame || state_ == kWithdrawn || state_ == kAwaitingWorld; }

    IPlayerServerWorld* world_ = nullptr;
    std::int32_t state_ = kLoggingIn;
    CMessageHandlerTable handlers_;
    float viewX_ = 0, viewY_ = 0, viewZ_ = 0;
    CMemoryStream outgoing_;
    std::uint8_t partyInWorld_ = 0;
    // A party came with this connection's login already.
    bool partyUploaded_ = false;
    CLzCodec outCodec_;
    CLzCodec inCodec_;
    IPlayerOrderWorld* orders_ = nullptr;
    std::string targetZone_;
    std::int32_t targetEntry_ = 0;

    IPlayerInterestWorld* interest_ = nullptr;
    std::vector<std::int32_t> sentObjects_;
    std::vector<std::int32_t> sentEffects_;
    std::vector<std::int32_t> revealed_;
    std::vector<std::int32_t> known_;
    // What the client holds, by key, each with a reference.
    std::map<std::int32_t, CMapObject*> sentObjectTable_;
    std::map<std::int32_t, IReplicatedEffect*> sentEffectTable_;
    std::int32_t alarmLevel_ = 0;
    std::int32_t sharedSight_ = -1;
    std::int32_t partyResendCountdown_ = 0;
    bool partyResendBlocked_ = false;
};
