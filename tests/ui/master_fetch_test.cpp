#include "ui/screens/lobby/master_fetch.h"

#include "master_server.h"
#include "net/net_fixtures.h"
#include "net/session_info.h"
#include "writers/session_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace nettest;

namespace {

constexpr std::int32_t kMagic = static_cast<std::int32_t>(0xDEC0AD07u);

struct MasterFetchFixture : ::testing::Test {
    MasterFetchFixture() {
        client = MakeSession<CNetClientSession>();
        client->SetProtocolMagic(kMagic);
        int port = 0;
        client->SetPort(OpenLoopbackPort(port));
    }
    // Frames until the fetch asks to close, the stand-in served between
    // them; -1 when it never did within the bound.
    int FramesUntilClosed(CMasterListFetch& fetch, CMasterServerStandIn* master) {
        // Each frame sleeps 500 microseconds, so the bound allows at least two seconds. Frames
        // count from 1, which lets callers tell a close from the -1 of a timeout with a plain ">=
        // 1".
        for (int frame = 1; frame <= 4000; ++frame) {
            if (master)
                master->Poll(1.0);
            if (fetch.Update(*client.Get()))
                return frame;
            ::usleep(500);
        }
        return -1;
    }

    LogCapture log;
    TRefHandle<CNetClientSession> client;
};

TEST_F(MasterFetchFixture, UnusableHostsStartNothingAndCloseAtTheFirstUpdate) {
    // 4294995300 is 2^32 + 28004, so a port parsed with 32-bit wraparound would pass as the valid
    // 28004.
    const std::vector<std::string> hosts = {
        "",
        ":28004",
        "127.0.0.1:",
        "127.0.0.1:0",
        "127.0.0.1:65536",
        "127.0.0.1:99999",
        "127.0.0.1:4294995300",
        "127.0.0.1:12ab",
        "127.0.0.1:-5",
        "127.0.0.1: 80",
    };
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        CMasterListFetch fetch;
        EXPECT_FALSE(fetch.Start(host, 7));
        // A refused Start still leaves Update usable: it asks to close at once, so the caller's
        // frame loop needs no separate path for a bad host.
        EXPECT_TRUE(fetch.Update(*client.Get()));
        EXPECT_FALSE(fetch.WasRead());
        EXPECT_EQ(fetch.GetProgress(), 0.0f);
    }
    EXPECT_TRUE(client->GetSearchQueue().empty());

    CNetAddress parsed;
    ASSERT_TRUE(CMasterListFetch::ParseMasterHost("127.0.0.1", parsed));
    EXPECT_EQ(parsed, Loopback(28004));
    ASSERT_TRUE(CMasterListFetch::ParseMasterHost("127.0.0.1:65535", parsed));
    EXPECT_EQ(parsed, Loopback(65535));
}

TEST_F(MasterFetchFixture, AnswerOfTheMasterServerQueuesItsServersAndCloses) {
    CMasterServerStandIn master;
    ASSERT_TRUE(master.Open(0, 0, true));
    // Register one server with the stand-in over UDP.
    CUdpSocket server([] { return std::optional<CNetAddress>(); });
    ASSERT_TRUE(server.OpenLoopback(0));
    writers::RecordFields fields;
    fields.sessionId = 42;
    fields.serverName = "Listed";
    const Bytes record = writers::SessionRecord(fields);
    for (int i = 0; i < 400 && master.GetServers().empty(); ++i) {
        if (i % 50 == 0)
            server.SendTo(Loopback(master.GetUdpPort()), record.data(), record.size());
        ::usleep(1000);
        master.Poll(1.0);
    }
    ASSERT_EQ(master.GetServers().size(), 1u);

    CMasterListFetch fetch;
    ASSERT_TRUE(fetch.Start("127.0.0.1:" + std::to_string(master.GetTcpPort()), 3));
    EXPECT_GE(FramesUntilClosed(fetch, &master), 1);
    EXPECT_TRUE(fetch.WasRead());
    const auto& queue = client->GetSearchQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0], Loopback(server.GetLocalPort()));
    const float progress = fetch.GetProgress();
    EXPECT_GE(progress, 0.0f);
    EXPECT_LE(progress, 1.0f);
}

TEST_F(MasterFetchFixture, UnreachableMasterServerClosesWithoutNewServers) {
    int port = 0;
    {
        CMasterServerStandIn gone;
        ASSERT_TRUE(gone.Open(0, 0, true));
        port = gone.GetTcpPort();
    }
    CMasterListFetch fetch;
    // Start accepts the well-formed address; the failure shows later, through Update closing with
    // nothing read.
    ASSERT_TRUE(fetch.Start("127.0.0.1:" + std::to_string(port), 3));
    EXPECT_GE(FramesUntilClosed(fetch, nullptr), 1);
    EXPECT_FALSE(fetch.WasRead());
    EXPECT_TRUE(client->GetSearchQueue().empty());
}

} // namespace
