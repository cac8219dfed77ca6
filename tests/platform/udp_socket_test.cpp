/*
 * Exercises the UDP socket class and its address helpers, partly with real sockets on the loopback
 * interface. Each socket is built with a callback that supplies the host's own address, so the
 * address tests can pose as any network without depending on the machine. The datagram tests open
 * two sockets, send from one to the other's port and poll the receiver until something arrives. A
 * poll tells apart three outcomes: nothing waiting, a datagram, and a refused one.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::optional<CNetAddress> Host(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return CNetAddress::FromParts(a, b, c, d, 0);
}

CNetAddress Loopback(int port) {
    return CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port));
}

// Receives on the socket, retrying until a datagram arrives (loopback
// delivery is immediate but not synchronous with sendto).
CUdpSocket::ReceiveResult PollSoon(CUdpSocket& socket, CNetAddress& from, std::vector<std::uint8_t>& bytes) {
    // 2000 tries with a 500 microsecond sleep give up after about a second or a little more, so a
    // lost datagram fails the test instead of hanging it.
    for (int i = 0; i < 2000; ++i) {
        CUdpSocket::ReceiveResult r = socket.Poll(from, bytes);
        if (r != CUdpSocket::ReceiveResult::kNone)
            return r;
        ::usleep(500);
    }
    return CUdpSocket::ReceiveResult::kNone;
}

} // namespace

TEST(UdpSocket, BroadcastListFollowsTheAddressClass) {
    struct Case {
        std::optional<CNetAddress> host;
        const char* expect; // empty: no entry
    };
    // The first octet picks how much of the host is kept: 192 keeps three octets, 172 two and 10
    // one, with 255 in the rest. Loopback and 230.x stand for themselves.
    const Case cases[] = {
        {Host(192, 168, 1, 20), "192.168.1.255:0"},
        {Host(10, 1, 2, 3), "10.255.255.255:0"},
        {Host(172, 16, 4, 5), "172.16.255.255:0"},
        {Host(127, 0, 0, 1), "127.0.0.1:0"},
        {Host(230, 1, 2, 3), "230.1.2.3:0"},
        {Host(0, 0, 0, 0), ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::vector<CNetAddress> list = BroadcastListFor(c.host);
        if (*c.expect == 0) {
            EXPECT_TRUE(list.empty());
        } else {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(NetAddressToText(list[0]), c.expect);
        }
    }
}

TEST(UdpSocket, LanTestUsesTheHostPartOfTheBroadcastEntry) {
    CUdpSocket home([] { return Host(192, 168, 1, 20); });
    EXPECT_TRUE(home.IsLanAddress(CNetAddress::FromParts(192, 168, 1, 77, 8888)));
    EXPECT_FALSE(home.IsLanAddress(CNetAddress::FromParts(192, 168, 2, 1, 8888)));
    // Loopback counts as LAN although it lies outside 192.168.1.
    EXPECT_TRUE(home.IsLanAddress(Loopback(8888)));
    CNetAddress broadcast;
    // The entry itself has port 0; the port asked for is put in its place. Index 1 is past the
    // single entry and must fail.
    ASSERT_TRUE(home.GetBroadcastAddresses(0, 8888, broadcast));
    EXPECT_EQ(NetAddressToText(broadcast), "192.168.1.255:8888");
    EXPECT_FALSE(home.GetBroadcastAddresses(1, 8888, broadcast));

    CUdpSocket office([] { return Host(10, 1, 2, 3); });
    EXPECT_TRUE(office.IsLanAddress(CNetAddress::FromParts(10, 200, 7, 9, 1)));
    EXPECT_FALSE(office.IsLanAddress(CNetAddress::FromParts(11, 1, 2, 3, 1)));

    CUdpSocket alone([] { return std::optional<CNetAddress>(); });
    EXPECT_TRUE(alone.GetBroadcastList().empty());
    EXPECT_TRUE(alone.IsLanAddress(Loopback(1)));
    EXPECT_FALSE(alone.IsLanAddress(CNetAddress::FromParts(127, 0, 0, 2, 1)));
    EXPECT_FALSE(alone.IsLanAddress(CNetAddress::FromParts(192, 168, 1, 1, 1)));
}

TEST(UdpSocket, DefaultHostSourceNeverYieldsLoopback) {
    std::optional<CNetAddress> host = FirstInterfaceAddress();
    // A machine with no other interface may have no address to give, which is a valid result.
    if (host) {
        EXPECT_NE(host->GetByte(0), 127);
    }
}

TEST(UdpSocket, CarriesDatagramsIncludingEmptyOnes) {
    CUdpSocket a([] { return std::optional<CNetAddress>(); });
    CUdpSocket b([] { return std::optional<CNetAddress>(); });
    // Port 0 lets the system choose, so parallel runs do not collide; the real port is read back
    // below.
    ASSERT_TRUE(a.OpenLoopback(0));
    ASSERT_TRUE(b.OpenLoopback(0));
    ASSERT_NE(a.GetLocalPort(), 0);
    ASSERT_NE(b.GetLocalPort(), a.GetLocalPort());

    CNetAddress from;
    std::vector<std::uint8_t> got;
    EXPECT_FALSE(b.Receive(from, got)); // nothing waits

    const std::vector<std::uint8_t> payload = {0, 1, 2, 250, 7};
    ASSERT_TRUE(a.SendTo(Loopback(b.GetLocalPort()), payload.data(), payload.size()));
    ASSERT_EQ(PollSoon(b, from, got), CUdpSocket::ReceiveResult::kDatagram);
    EXPECT_EQ(got, payload);
    EXPECT_EQ(from, Loopback(a.GetLocalPort()));

    // A zero-length datagram must still be reported as one, and it must clear the five bytes left
    // in the buffer from before.
    ASSERT_TRUE(a.SendTo(Loopback(b.GetLocalPort()), nullptr, 0));
    ASSERT_EQ(PollSoon(b, from, got), CUdpSocket::ReceiveResult::kDatagram);
    EXPECT_TRUE(got.empty());
}

TEST(UdpSocket, RefusesDatagramsLongerThan2048BytesAndKeepsReceiving) {
    CUdpSocket a([] { return std::optional<CNetAddress>(); });
    CUdpSocket b([] { return std::optional<CNetAddress>(); });
    ASSERT_TRUE(a.OpenLoopback(0));
    ASSERT_TRUE(b.OpenLoopback(0));
    std::vector<std::uint8_t> big(3000, 0xAB);
    std::vector<std::uint8_t> exact(2048, 0xCD);
    ASSERT_TRUE(a.SendTo(Loopback(b.GetLocalPort()), big.data(), big.size()));
    ASSERT_TRUE(a.SendTo(Loopback(b.GetLocalPort()), exact.data(), exact.size()));
    CNetAddress from;
    std::vector<std::uint8_t> got;
    // The refused datagram has to be consumed, or it would block the 2048-byte one queued behind
    // it.
    EXPECT_EQ(PollSoon(b, from, got), CUdpSocket::ReceiveResult::kRefused);
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(PollSoon(b, from, got), CUdpSocket::ReceiveResult::kDatagram);
    EXPECT_EQ(got, exact);
}

TEST(UdpSocket, ClosedSocketSendsAndReceivesNothing) {
    CUdpSocket a([] { return std::optional<CNetAddress>(); });
    std::uint8_t byte = 1;
    EXPECT_FALSE(a.SendTo(Loopback(9), &byte, 1));
    CNetAddress from;
    std::vector<std::uint8_t> got;
    EXPECT_FALSE(a.Receive(from, got));
    EXPECT_EQ(a.GetLocalPort(), 0);
    ASSERT_TRUE(a.OpenLoopback(0));
    EXPECT_TRUE(a.IsOpen());
    a.Close();
    EXPECT_FALSE(a.IsOpen());
}
