/*
 * Checks that typed console lines change the connection rates, and that the worlds' network tick
 * passes time to the global client session for as long as one is assigned.
 */
#include "app/app_facade.h"

#include <gtest/gtest.h>

#include "app/shell_worlds.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "services/console_commands.h"

namespace {

// A session that only counts the time it was given.
class CClockSession : public CNetSession {};

} // namespace

TEST(AppFacade, RateCommandsSetTheSessionsRates) {
    CShellAppFacade& facade = GetShellAppFacade();
    ConsoleTargets targets = GetConsoleCommands().GetTargets();
    targets.app = &facade;
    GetConsoleCommands().SetTargets(targets);
    GetConsoleCommands().ExecuteLine("rate 3000");
    GetConsoleCommands().ExecuteLine("localrate 40000");
    EXPECT_EQ(GetInternetConnectionRate(), 3000);
    EXPECT_EQ(GetLocalConnectionRate(), 40000);
    // The rates outlive this test, so the defaults are put back.
    facade.SetConnectionRate(kDefaultInternetRate);
    facade.SetLocalConnectionRate(kDefaultLocalRate);
    EXPECT_FALSE(facade.IsNetworkGame());
}

TEST(AppFacade, WorldsNetworkTickDrivesTheGlobalSessions) {
    std::uint32_t now = 50000;
    SetNetworkTickClock([&] { return now; });
    TRefHandle<CClockSession> session(new CClockSession);
    GlobalClientSession().Assign(session.Get());
    GetShellWorlds().NetworkTick();
    now += 110;
    GetShellWorlds().NetworkTick();
    // The second tick adds its 110, so the first accounts for the other 1000; dividing by 1024
    // gives the clock's unit.
    EXPECT_DOUBLE_EQ(session->GetClock(), 1110.0 / 1024);
    GlobalClientSession().Release();
    now += 110;
    GetShellWorlds().NetworkTick(); // no session: only the clock moves on
    EXPECT_DOUBLE_EQ(session->GetClock(), 1110.0 / 1024);
    // The clock function refers to a local variable and must not outlive it.
    SetNetworkTickClock(nullptr);
}
