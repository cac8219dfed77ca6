// The client half of a player's game protocol: one message to the server
// per client tick (orders and view), and the handlers of what the server
// sends. What the records change lies in the client world, reached through
// IPlayerClientWorld.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "foundation/stream.h"
#include "foundation/vector_math.h"
#include "players/game_message.h"
#include "players/object_records.h"
#include "players/player.h"
#include "terrain/water_ramps.h"

class IPlayerClientWorld {
public:
    virtual ~IPlayerClientWorld() = default;
    // The player manager moves the player to the key; false when refused.
    virtual bool SetPlayerKey(CPlayer& player, std::int32_t key) = 0;
    // Reads the world data; false when it is malformed.
    virtual bool ReadWorldData(CMemoryStream& data) = 0;
    // The camera's focus point, sent as the view position.
    virtual void GetViewFocus(float& x, float& y) = 0;
    virtual void SwitchScreen(std::int32_t screen, std::int32_t serverTick) = 0;
    virtual void RequestZoneChange(const std::string& zone, std::int32_t entry) = 0;
    virtual void OnEndOfGame() = 0;
    // The server's track to play once: a plain name without its ending.
    virtual void PlayTrack(const std::string& track) = 0;
    virtual void SetScriptEventValue(std::int32_t value) = 0;
    virtual void OnServerText(const std::string& text) = 0;
    virtual void OnPartyReceived(CPlayer& player) = 0;
    virtual void LogLine(const std::string& line) = 0;

    // World, party and interface records (player_client_records.cpp).
    // Objects of the two object managers; false when malformed.
    virtual bool ReadWorldObjects(CMemoryStream& data) = 0;
    // Object records of the two lists; false when malformed.
    virtual bool ReadObjectRecords(CMemoryStream& data) = 0;
    // An item of the client world's item manager, none when missing.
    virtual CBaseObject* FindItem(std::int32_t key) = 0;
    // The item's value field (the one active items and item values set), and
    // the second value it is measured against.
    virtual void SetItemValue(CBaseObject& item, float value) = 0;
    virtual float GetItemValue(const CBaseObject& item) = 0;
    virtual float GetItemLimit(const CBaseObject& item) = 0;
    // The interface hears of objects received, the money difference, the flag.
    virtual void OnObjectsReceived(const std::vector<CBaseObject*>& objects, std::int32_t moneyChange,
                                   int flag) = 0;
    // The interface hears that a unit joined the player (added) or left it.
    virtual void OnHeroChanged(std::int32_t unitKey, bool added) = 0;
    virtual const std::string& GetZoneName() = 0;
    // Camera: the look-at point to (x, y) keeping its height; the fixed view
    // (distance, rotation, pitch); a stored shortcut; the yaw; placement.
    virtual void SetCameraFocus(float x, float y) = 0;
    virtual void SetCameraFixedView(float distance, const Quaternion& rotation, float pitch) = 0;
    virtual void RecallCameraShortcut(int shortcut) = 0;
    virtual void SetCameraYaw(float yaw) = 0;
    virtual void PlaceCamera(const Vector3& position, const Vector3& target, bool fixed) = 0;
    // The unit's client half selects no weapon, when the unit exists.
    virtual void ClearSelectedWeapon(std::int32_t unitId) = 0;
    // Weather mode 0 clear, 1 rain, 2 snow, over the ticks.
    virtual void StartWeather(int mode, int ticks) = 0;
    // The hour length when the server sends a negative one.
    virtual float GetDefaultHourLength() = 0;
    // Sets the time rate, then the clock so that it shows the hour, then
    // updates the time of day.
    virtual void SetTimeOfDay(float hour, float rate) = 0;
    virtual void SetWind(const Vector3& direction, float strength) = 0;
    virtual void ApplyWaterLevels(const CWaterRamps& ramps) = 0;
    virtual bool IsNetworkGame() = 0;
    // The party's variables become the light switches of named objects.
    virtual void ApplyPartyVariables(const CNamedVariables& variables) = 0;
    // A quest variable ("q." names): the interface, then the objects named
    // by the part after the name's last point.
    virtual void OnScriptVariable(const std::string& name, float value) = 0;
    virtual void ApplyVariableToObjects(const std::string& objectName, float value) = 0;
};

class CPlayerClient : public CPlayerProtocol {
public:
    static constexpr int kClassCode = 60;
    enum State : std::int32_t { kNotLoggedIn = 0, kLoginSent = 1, kLoggedIn = 2, kPartyWithdrawn = 3 };
    static constexpr std::uint32_t kVersion = 100;

    explicit CPlayerClient(IPlayerClientWorld* world = nullptr);

    int Init() override;
    void Done() override { Clear(); }
    const char* GetClassName() const override { return "CPlayerClient"; }
    int GetClassCode() const override { return kClassCode; }

    void SetWorld(IPlayerClientWorld* world) { world_ = world; }
    // Where the object, effect and unit records act; without it they are
    // refused.
    void SetObjectWorld(IClientObjectWorld* world) { objects_ = world; }
    // What the last status record listed.
    const std::vector<std::int32_t>& GetKnownKeys() const { return knownKeys_; }
    const std::vector<std::int32_t>& GetTeamKeys() const { return teamKeys_; }
    std::int32_t GetState() const { return state_; }
    void SetPartyUpload(bool upload) { partyUpload_ = upload; }
    CMemoryStream& GetOutgoing() { return outgoing_; }
    // Tells the server the world data is loaded (the next message carries it).
    void SendMapLoaded() { outgoing_.WriteUInt8(0x09); }
    // Asks the server for another zone: 0x06 with the zone and its entry, or
    // 0x03 with the index of one of the zone's exits. Only one request is
    // under way at a time, from its sending until the server's answer (0x08
    // or the end of the game) or a new connection; another one meanwhile, or
    // one before the login, is refused with a log line and writes nothing.
    bool SendZoneChange(const std::string& zone, std::int32_t entry);
    bool SendZoneExit(std::int32_t index);
    bool IsZoneChangePending() const { return zoneChangePending_; }
    // Whether a zone request may go now; logs why not, naming `what`.
    bool MayRequestZone(const std::string& what);
    // Unit orders, queued for the next flush: a move of the units to a point
    // (0x30) and an order of kind `kind` against a target unit (0x31). A
    // null entry of a list goes as key -1. 1 when queued.
    int SendMoveOrder(const std::vector<std::int32_t>& unitKeys, const Vector3& point, std::int32_t flag);
    // The same move as an attack-move (0x3a): the units fight what they meet.
    int SendAttackMoveOrder(const std::vector<std::int32_t>& unitKeys, const Vector3& point,
                            std::int32_t flag);
    int SendTargetOrder(const std::vector<std::int32_t>& unitKeys, std::int32_t targetKey, std::int32_t kind,
                        std::int32_t flag);
    // A spell of spell slot `slot` (0x32 at a point, 0x33 on an object); the
    // item forms send quick slot `slot` with bit 31 set.
    static constexpr std::uint32_t kQuickSlotBit = 0x80000000u;
    int SendUseAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point, std::uint8_t flag);
    int SendItemAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point, std::uint8_t flag);
    int SendUseOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey, std::uint8_t flag);
    int SendItemOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey, std::uint8_t flag);
    // The unit's current weapon (0x34) and posture (0x35: 0 crawl .. 3 run).
    int SendWeaponChoice(std::int32_t unitKey, std::uint8_t slot);
    int SendMovementMode(std::int32_t unitKey, std::uint8_t posture);
    // 0x3b: whether the unit's AI may start fights by itself (1) or not (0).
    int SendInitiative(std::int32_t unitKey, std::uint8_t mode);
    // 0x36: one unit acts on an object (action 0 use, 1 science on a unit),
    // or the units act on a body (action kBodyAction, parameter -1).
    static constexpr std::int32_t kBodyAction = 101013;
    int SendObjectAction(std::int32_t unitKey, std::int32_t objectKey, std::int32_t action,
                         std::int32_t parameter, std::int32_t flag);
    int SendBodyAction(const std::vector<std::int32_t>& unitKeys, std::int32_t targetKey, std::int32_t flag);
    // 0x39: the unit follows the target (-1: no one).
    int SendFollow(std::int32_t unitKey, std::int32_t targetKey);

    void Clear();
    // Once per client tick after a successful Receive: the login, or the
    // view position, then Flush.
    int Update();
    // One message per call; 0 when it was malformed or the link failed. The
    // client world then closes the link and tells the player, without ending.
    int Receive();
    int Flush();
    // Parses the incoming stream from its start; 1 when all was handled.
    int Parse();
    // Puts records after those of the message being parsed, which go on to
    // be handled in the same parse; the read position stays where it is.
    // Only the server's own records may append: false, adding nothing, for a
    // record that was itself appended (records that append again could
    // never end).
    bool AppendIncoming(const std::uint8_t* bytes, int size);
    // Asks the server to send everything again (0x02, with this tick's
    // records) and has the link record what it receives from then on into
    // the file; false, asking nothing, without a link or when the file
    // cannot be made.
    bool StartRecording(const std::string& fileName);
    void StopRecording();

    // CPlayerProtocol: the client keeps no server-side tables.
    void Close() override {}
    void ClearProtocol() override { Clear(); }
    void ForgetSent() override {}
    // A lone hero's unit joining or leaving the player is published in the
    // network session's profile, which names the player by that unit.
    void OnUnitOwnerChanged(IPlayerUnit* unit) override;
    void AddObjects(const std::vector<CBaseObject*>&, int) override {}
    void ClearObjects() override {}
    void RemoveObject(std::int32_t) override {}
    int AddActiveItem(CBaseObject*) override { return 0; }
    int ForgetRevealedObjects() override { return 0; }
    void SendEvent(std::int32_t, std::int32_t) override {}
    void SendStringEvent(std::int32_t, const std::string&) override {}
    void SendWeaponBroken(std::int32_t, std::int32_t) override {}
    void SendParty() override {}
    void ResendParty() override {}
    void SendPartyVariable(const std::string&, float) override {}

private:
    int SendMove(std::uint8_t id, const std::vector<std::int32_t>& unitKeys, const Vector3& point,
                 std::int32_t flag);
    void SendAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point, std::uint8_t flag);
    void SendOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey, std::uint8_t flag);
    void SendUse(const std::vector<std::int32_t>& unitKeys, std::int32_t flag, std::int32_t action,
                 std::int32_t parameter, std::int32_t targetKey);
    // Object, effect and unit records (object_records.cpp).
    void RegisterObjectHandlers();
    void ClearObjectRecords();
    bool OnObjectCreate();
    bool OnObjectUpdate();
    bool OnObjectDelete();
    bool OnUnitNotice();
    bool OnEffectCreate();
    bool OnEffectUpdate();
    bool OnEffectDelete();
    bool OnStatus();
    bool OnUnitEvent();
    bool OnUnitEffectEvent();
    bool OnExperience();
    bool OnUnitExperience();
    bool OnSelection();

    void RegisterHandlers();
    bool OnLoginAccepted();
    bool OnClosed();
    bool OnWorldData();
    bool OnScreen();
    bool OnZoneChange();
    bool OnEndOfGame();
    bool OnObjectTaken();
    bool OnMusic();
    bool OnEvent();
    bool OnTextEvent();
    bool OnObjectsCleared();
    bool OnParty(bool withVariables);
    // World, party and interface records (player_client_records.cpp).
    void RegisterRecordHandlers();
    bool OnWorldObjects();
    bool OnCamera();
    bool OnObjectRecords();
    bool OnObjectsGiven();
    bool OnItemValues();
    bool OnCameraPlacement();
    bool OnActiveItem();
    bool OnWeaponRemoved();
    bool OnWeather();
    bool OnTimeOfDay();
    bool OnWind();
    bool OnWaterLevels();
    bool OnPartyVariable();
    bool OnPartyVariableRemoved();

    IPlayerClientWorld* world_ = nullptr;
    std::int32_t state_ = kNotLoggedIn;
    CMessageHandlerTable handlers_;
    CMemoryStream incoming_;
    // The size of the message as it arrived, while it is parsed; -1 outside a parse.
    int messageEnd_ = -1;
    CMemoryStream outgoing_;
    bool partyUpload_ = false;
    bool zoneChangePending_ = false;
    CLzCodec outCodec_;
    CLzCodec inCodec_;

    IClientObjectWorld* objects_ = nullptr;
    std::vector<std::int32_t> knownKeys_;
    std::vector<std::int32_t> teamKeys_;
};

// The embedded stream of a server record: a one-byte prefix of length·2 up
// to 254, else four bytes of length·2+1, then the bytes. Lengths above
// 100,000 are refused.
void WriteEmbeddedStream(CStream& out, const std::uint8_t* data, std::uint32_t size);
bool ReadEmbeddedStream(CStream& in, CMemoryStream& out);
