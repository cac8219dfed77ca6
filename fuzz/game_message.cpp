// Game messages as a peer may send them. The first byte picks the receiving
// half (server in states 0 to 4, or client) and whether the rest arrives
// squeezed as it is (any bytes through the unsqueeze) or as plain records
// squeezed here with a fresh codec (any records through the parse). Nothing
// may crash, and a refused message leaves a server half that still answers.
// The server's orders reach a few units of the player and of nobody.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "foundation/named_variables.h"
#include "net/message_link.h"
#include "players/player_client.h"
#include "players/player_orders.h"
#include "players/player_server.h"
#include "writers/game_message_writer.h"

namespace {

// A server world that does next to nothing. Only the login can fail, for a negative party id, so
// both outcomes of that step can be reached.
class ServerWorld : public IPlayerServerWorld {
public:
    int GetGameMode() const override { return 2; }
    bool PreparePartyAtLogin(CPlayer&, std::int32_t partyId) override { return partyId >= 0; }
    std::int32_t StoreUploadedParty(CParty&) override { return 1; }
    std::string GetWrongVersionText() override { return "wrong version"; }
    void RemovePartyFromWorld(CPlayer&) override {}
    void AddPartyToWorld(CPlayer&) override {}
    void SetPaused(bool) override {}
    std::int32_t GetWorldScreen() const override { return 1; }
    std::int32_t GetTickCount() const override { return 0; }
    void LogLine(const std::string&) override {}
};

// Stands in for the game on the client side. Most calls do nothing; a few trap when a value that
// the receiving half should have stopped gets this far.
class ClientWorld : public IPlayerClientWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t key) override { return key >= 0; }
    bool ReadWorldData(CMemoryStream&) override { return true; }
    void GetViewFocus(float& x, float& y) override { x = y = 0; }
    void SwitchScreen(std::int32_t, std::int32_t) override {}
    // The zone name comes from the peer, so the client must have refused anything but a plain name
    // before it asks for the change.
    void RequestZoneChange(const std::string& zone, std::int32_t) override {
        if (!IsPlainName(zone))
            __builtin_trap();
    }
    void OnEndOfGame() override {}
    void PlayTrack(const std::string&) override {}
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string&) override {}
    void OnPartyReceived(CPlayer&) override {}
    void LogLine(const std::string&) override {}
    // Success depends on the size of the data, so the input can steer the caller into either
    // branch: here even sizes pass. For object records below, 4 bytes fail while 5 and 6 pass.
    bool ReadWorldObjects(CMemoryStream& data) override { return data.GetSize() % 2 == 0; }
    bool ReadObjectRecords(CMemoryStream& data) override { return data.GetSize() % 3 != 1; }
    CBaseObject* FindItem(std::int32_t) override { return nullptr; }
    void SetItemValue(CBaseObject&, float) override {}
    float GetItemValue(const CBaseObject&) override { return 0; }
    float GetItemLimit(const CBaseObject&) override { return 0; }
    void OnObjectsReceived(const std::vector<CBaseObject*>&, std::int32_t, int) override {}
    void OnHeroChanged(std::int32_t, bool) override {}
    const std::string& GetZoneName() override { return zone; }
    void SetCameraFocus(float, float) override {}
    void SetCameraFixedView(float, const Quaternion&, float) override {}
    void RecallCameraShortcut(int) override {}
    void SetCameraYaw(float) override {}
    void PlaceCamera(const Vector3&, const Vector3&, bool) override {}
    void ClearSelectedWeapon(std::int32_t) override {}
    // The weather mode must already be limited to 0, 1 or 2 when it arrives.
    void StartWeather(int mode, int) override {
        if (mode < 0 || mode > 2)
            __builtin_trap();
    }
    float GetDefaultHourLength() override { return 2; }
    // Only the rate is checked: an infinite or NaN rate must not get through.
    void SetTimeOfDay(float, float rate) override {
        if (!std::isfinite(rate))
            __builtin_trap();
    }
    void SetWind(const Vector3&, float) override {}
    void ApplyWaterLevels(const CWaterRamps&) override {}
    bool IsNetworkGame() override { return true; }
    void ApplyPartyVariables(const CNamedVariables&) override {}
    void OnScriptVariable(const std::string&, float) override {}
    void ApplyVariableToObjects(const std::string&, float) override {}

    std::string zone = "gz20g";
};

// A few units for the orders: two of the player's, one of nobody's.
class OrderUnit : public IOrderUnit, public IUnitOrders {
public:
    OrderUnit(std::int32_t key, CPlayer* owner, Vector3 at) : key_(key), owner_(owner), at_(at) {}
    std::int32_t GetKey() const override { return key_; }
    CPlayer* GetOwner() const override { return owner_; }
    // Unit 3 belongs to the player but is marked as not controllable, so orders meet a unit that
    // passes the owner test and fails this one.
    std::uint32_t GetFlags() const override { return key_ == 3 ? kNotControllable : 0; }
    bool IsDead() const override { return false; }
    Vector3 GetPosition() const override { return at_; }
    // The unit is its own order receiver, so the pointer is valid just as long as the unit.
    IUnitOrders* GetPlayerOrders() override { return this; }
    void SetStanceValue(std::uint8_t) override {}
    void SetPosture(std::uint8_t) override {}
    void SetInitiativeMode(std::uint8_t) override {}
    bool CanReachTarget(std::int32_t, std::int32_t) override { return false; }
    bool CanReachTargetFrom(std::int32_t, std::int32_t, const Vector3&) override { return false; }
    // A direction must lie flat and be no longer than one. The length is left squared, which makes
    // no difference against a limit of one; 1.001 leaves room for rounding. A zero direction
    // passes.
    void OrderMove(int, const Vector3&, bool, bool, const Vector3& direction) override {
        const float length = direction.x * direction.x + direction.y * direction.y;
        if (direction.z != 0.0f || length > 1.001f)
            __builtin_trap();
    }
    void OrderTarget(std::int32_t, std::int32_t, bool) override {}
    void OrderUse(std::int32_t, std::int32_t, std::int32_t, bool) override {}
    void OrderActionAtPoint(std::int32_t, const Vector3&, bool) override {}
    void OrderActionOnObject(std::int32_t, std::int32_t, bool) override {}
    void SetTarget(std::int32_t) override {}

private:
    std::int32_t key_;
    CPlayer* owner_;
    Vector3 at_;
};

class OrderWorld : public IPlayerOrderWorld {
public:
    // Units 1 and 2 can be ordered by the player, 3 is the player's but not controllable, and 4
    // has no owner. The list is never changed afterwards, so the pointers that FindUnit returns
    // stay valid.
    explicit OrderWorld(CPlayer* player)
        : units_{{1, player, {0, 0, 0}},
                 {2, player, {1, 1, 0}},
                 {3, player, {1, 1, 0}},
                 {4, nullptr, {5, 5, 0}}} {}
    IOrderUnit* FindUnit(std::int32_t key) override {
        for (OrderUnit& unit : units_)
            if (unit.GetKey() == key)
                return &unit;
        return nullptr;
    }
    // Key 50 is an object that is no unit: it is reported as found, but the point keeps whatever
    // the caller put there.
    bool FindObject(std::int32_t key, Vector3& point) override {
        if (IOrderUnit* unit = FindUnit(key)) {
            point = unit->GetPosition();
            return true;
        }
        return key == 50;
    }
    // A route is found for unit 2 alone, so a group order mixes units with and without one. Column
    // and row are written even on failure.
    bool PlanRouteEnd(IOrderUnit& unit, const Vector3&, int& column, int& row) override {
        column = row = 3;
        return unit.GetKey() == 2;
    }
    // Only exit 0 exists, and it leads to the one zone that IsCampaignZone accepts. The outputs
    // are filled in for other indices too, so the return value decides.
    bool GetZoneExit(std::int32_t index, std::string& zone, std::int32_t& entry) override {
        zone = "gz02";
        entry = 0;
        return index == 0;
    }
    bool IsCampaignZone(const std::string& zone) override {
        if (!IsPlainName(zone))
            __builtin_trap();
        return zone == "gz02";
    }
    std::int32_t GetZoneType() const override { return 1; }
    bool IsPartyLeaderLost(CPlayer&) override { return false; }
    void OnPartyDefeated(CPlayer&, std::int32_t, std::int32_t) override {}
    void StorePartyPreset(CPlayer&) override {}
    void CompleteBriefing(std::int32_t, const std::string&) override {}
    bool GetSessionLeader(std::int32_t& leaderId) override {
        leaderId = 1;
        return true;
    }
    void PostLeaderPaused(std::int32_t) override {}

private:
    std::vector<OrderUnit> units_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    // The side comes from the whole byte and the form from its top bit, so each side can be had in
    // both forms: 0x85 is 133, which gives server state 1 with plain records.
    const int side = data[0] % 6; // 0..4 server states, 5 client
    const bool plain = (data[0] & 0x80) != 0;
    gamemsgwriter::Bytes body(data + 1, data + size);
    if (plain) {
        CLzCodec codec;
        // Squeezing here yields a body that unsqueezes properly, so the input's bytes reach the
        // record parser instead of mostly failing one step earlier.
        body = gamemsgwriter::Squeeze(body, codec);
    }

    ServerWorld serverWorld;
    ClientWorld clientWorld;
    CPlayerServer server(&serverWorld);
    CPlayerClient client(&clientWorld);
    CLocalLinkFactory factory;
    // Connecting returns the client's end; the matching server end waits in the factory until
    // TakeNewLinks collects it, and is then serverEnds[0].
    TRefHandle<CLocalLink> clientEnd = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> serverEnds;
    factory.TakeNewLinks(serverEnds);
    {
        // The inner block makes the player and the order world die before the two halves, which
        // were declared outside it.
        CPlayer player;
        player.Init();
        OrderWorld orders(&player);
        server.SetOrderWorld(&orders);
        CMemoryStream message;
        if (!body.empty())
            message.Write(body.data(), static_cast<int>(body.size()));
        if (side < 5) {
            // Half, link and state are all set before the message is sent, so Receive finds the
            // server in the chosen state. What goes in at the client's end comes out at the
            // server's.
            player.SetHalf(&server);
            player.SetLink(serverEnds[0].Get());
            server.SetState(side);
            clientEnd->Send(message);
            const bool kept = server.Receive();
            if (!kept && server.GetState() != CPlayerServer::kClosed)
                server.Receive(); // a second call must not crash either
        } else {
            player.SetHalf(&client);
            player.SetLink(clientEnd.Get());
            // The same path the other way round: the server's end sends and the client half reads.
            serverEnds[0]->Send(message);
            client.Receive();
        }
        // The player and the orders are about to be destroyed, so both ties are cut while the
        // objects still exist; otherwise the server would keep a pointer to a dead order world.
        player.SetHalf(nullptr);
        server.SetOrderWorld(nullptr);
    }
    return 0;
}
