#include "app/shell_lobby.h"

#include <cstdlib>
#include <optional>

#include "app/app_interface.h"
#include "app/game_flow.h"
#include "app/net_game.h"
#include "app/shell_worlds.h"
#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "net/net_environment.h"
#include "net/shim_port.h"
#include "platform/raw_file.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "world/saved_games.h"
#include "world/world_client.h"
#include "world/world_server.h"

CLobbySessions& GetLobbySessions() {
    // Outlives every static that may still hold a session at exit.
    static CLobbySessions* sessions = new CLobbySessions();
    return *sessions;
}

namespace {
// "^7" is the chat panel's default colour.
constexpr int kDefaultChatColour = 7;
} // namespace

void AttachLobbySessions(CGameFlow& flow, CWorldServer& world) {
    CLobbySessions& sessions = GetLobbySessions();
    CLobbySessions::Hooks hooks;
    hooks.lookupText = [](const std::string& key) {
        std::string text;
        CTextManager* texts = GetClientWorld().GetTextManager();
        if (!texts || key.empty() || !texts->GetString(key.c_str(), text))
            return std::string();
        return text;
    };
    hooks.selectZone = [](const std::string& zone) {
        if (CGameFlow* current = GetAppGameFlow().GetFlow())
            current->HostZone(zone);
    };
    hooks.masterHost = [] { return GetSettings().masterServerName; };
    hooks.mapsFolder = [&world] { return ResolveHostPath(world.GetMapsPath()); };
    // Lobby lines carry their own colour marks; the chat panel shows them
    // from the default colour on, and the console keeps them too.
    hooks.chatLine = [](const std::string& line) {
        ::ConsoleLog << line << std::endl;
        GetAppInterface().GetManager().AddChatLine(line, kDefaultChatColour);
    };
    // The lobby screens hear of the player list through the interface.
    hooks.playerListChanged = [](int what) { GetAppInterface().GetManager().NotifyLobbyEvent(what); };
    // Map packs, briefings and the campaign state go through the game flow.
    hooks.flow = [] { return GetAppGameFlow().GetFlow(); };
    hooks.quests = [] { return &GetQuestsDatabase(); };
    sessions.SetHooks(std::move(hooks));
    // A completed exchange goes to the interface's top screen (the exchange
    // screen moves the goods).
    sessions.GetTradeParties().SetExchangeHandler([](CParty& partner, CParty& offered, CParty& caller) {
        GetAppInterface().GetManager().NotifyExchangeDone(partner, offered, caller);
    });
    sessions.SetGamePort(CNetGame::GetGamePort());
    // Test runs may put the client session behind a seeded lossy link:
    // MORVAITH_NET_SHIM="SEED,LOSS,COPIES,REORDER".
    std::optional<ShimSettings> shim;
    if (const char* text = std::getenv("MORVAITH_NET_SHIM"); text && *text) {
        ShimSettings settings;
        if (ParseShimSettings(text, settings)) {
            shim = settings;
            NetLogLine("Datagram shim under the client session: " + std::string(text));
        } else {
            NetLogLine("MORVAITH_NET_SHIM \"" + std::string(text) + "\" ignored: not SEED,LOSS,COPIES,REORDER");
        }
    }
    sessions.SetClientShim(shim);
    sessions.SetServerWorld(&world);
    flow.SetSessions(sessions);
}

void DetachLobbySessions() {
    CLobbySessions& sessions = GetLobbySessions();
    sessions.CloseSessions();
    sessions.SetServerWorld(nullptr);
    sessions.SetHooks(CLobbySessions::Hooks());
    sessions.GetTradeParties().SetExchangeHandler(nullptr);
}
