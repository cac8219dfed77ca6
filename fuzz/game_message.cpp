// Game messages as a peer may send them. The first byte picks the receiving
// half (server in states 0 to 4, or client) and whether the rest arrives
// squeezed as it is (any bytes through the unsqueeze) or as plain records
// squeezed here with a fresh codec (any records through the parse). Nothing
// may crash, and a refused message leaves a server half that still answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "net/message_link.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "writers/game_message_writer.h"

namespace {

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

class ClientWorld : public IPlayerClientWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t key) override { return key >= 0; }
    bool ReadWorldData(CMemoryStream&) override { return true; }
    void GetViewFocus(float& x, float& y) override { x = y = 0; }
    void SwitchScreen(std::int32_t, std::int32_t) override {}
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
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const int side = data[0] % 6; // 0..4 server states, 5 client
    const bool plain = (data[0] & 0x80) != 0;
    gamemsgwriter::Bytes body(data + 1, data + size);
    if (plain) {
        CLzCodec codec;
        body = gamemsgwriter::Squeeze(body, codec);
    }

    ServerWorld serverWorld;
    ClientWorld clientWorld;
    CPlayerServer server(&serverWorld);
    CPlayerClient client(&clientWorld);
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> clientEnd = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> serverEnds;
    factory.TakeNewLinks(serverEnds);
    {
        CPlayer player;
        player.Init();
        CMemoryStream message;
        if (!body.empty())
            message.Write(body.data(), static_cast<int>(body.size()));
        if (side < 5) {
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
            serverEnds[0]->Send(message);
            client.Receive();
        }
        player.SetHalf(nullptr);
    }
    return 0;
}
