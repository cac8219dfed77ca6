#include "players/player_halves.h"

#include "foundation/client_half_manager.h"
#include "mapobjects/server_halves.h"
#include "players/player_client.h"
#include "players/player_server.h"

void RegisterPlayerHalves() {
    // The halves find their world when the world takes the player.
    RegisterClientHalfKind(kHalfKindPlayer, []() -> CBaseObject* { return new CPlayerClient; });
    CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind,
                                             []() -> CBaseObject* { return new CPlayerServer; });
}
