// Players made by a world's player manager carry the half that world's half
// manager makes: the server half on the server, the client half on a client.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/client_half_manager.h"
#include "mapobjects/server_halves.h"
#include "players/player.h"
#include "players/player_client.h"
#include "players/player_halves.h"
#include "players/player_server.h"

namespace {

// Runs the same player creation against a server and a client half manager, first with no half
// makers registered and then with them. Each round builds its own managers, creates one player
// through them, checks the half it got and takes everything down again. The makers are registered
// outside the managers, so they outlast a round and are cleared at the end.
TEST(PlayerHalvesTest, EachWorldsManagerMakesItsOwnHalf) {
    struct Case {
        const char* what;
        std::unique_ptr<CBaseManager> (*make)();
        int classCode;
        const char* className;
    } const cases[] = {
        {"server world", [] { return std::unique_ptr<CBaseManager>(new CServerSpecificManager); },
         CPlayerServer::kClassCode, "CPlayerServer"},
        {"client world", [] { return std::unique_ptr<CBaseManager>(new CClientSpecificManager); },
         CPlayerClient::kClassCode, "CPlayerClient"},
    };
    // The order matters: registration stays in force for later rounds, so the case without makers
    // has to come first.
    for (bool registered : {false, true}) {
        if (registered)
            RegisterPlayerHalves();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (registered ? ", makers installed" : ", no makers"));
            std::unique_ptr<CBaseManager> halves = c.make();
            halves->Init();
            CPlayerManager players;
            players.Init();
            // Set before CreatePlayer, since the new player's half is checked right after that
            // call.
            players.SetHalfManager(halves.get());
            CPlayer* player = players.CreatePlayer();
            ASSERT_NE(player, nullptr);
            // The player manager is new in each round, so its first player is number 0 every time.
            EXPECT_EQ(player->GetNumber(), 0);
            if (!registered) {
                // Without a maker the player still exists, without a half.
                EXPECT_EQ(player->GetHalf(), nullptr);
            } else {
                CPlayerProtocol* half = player->GetHalf();
                ASSERT_NE(half, nullptr);
                EXPECT_EQ(half->GetClassCode(), c.classCode);
                EXPECT_STREQ(half->GetClassName(), c.className);
                EXPECT_EQ(half->GetPlayer(), player);
                // The two owners differ: the half belongs to the manager that made it, the player
                // to the player manager.
                EXPECT_EQ(half->GetOwner(), halves.get());
                EXPECT_EQ(player->GetOwner(), &players);
            }
            ReleasePlayer(player);
            players.Done();
            halves->Done();
        }
    }
    // Null makers undo the registration, so tests run later in this process don't inherit it.
    CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
    RegisterClientHalfKind(kHalfKindPlayer, nullptr);
}

} // namespace
