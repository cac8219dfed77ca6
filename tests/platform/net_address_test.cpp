/*
 * Checks how address text is turned into a socket address, how the result prints, and that its 16
 * bytes have the layout socket calls expect. Parsing may look a host name up, so one test depends
 * on a name that cannot resolve.
 */
#include "platform/net_address.h"

#include <gtest/gtest.h>

TEST(NetAddress, ParsesDottedAddressesWithAndWithoutPort) {
    struct Case {
        const char* text;
        int defaultPort;
        const char* expect;
    };
    const Case cases[] = {
        {"10.0.0.7:9000", 8888, "10.0.0.7:9000"},    {"10.0.0.7", 8888, "10.0.0.7:8888"},
        {"192.168.0.5:8888", 1, "192.168.0.5:8888"}, {"127.0.0.1:0", 5, "127.0.0.1:0"},
        {"localhost:77", 5, "127.0.0.1:77"},
    };
    for (const Case& c : cases) {
        // Starts filled in, so a Parse that left old values behind would show.
        CNetAddress address = CNetAddress::FromParts(1, 2, 3, 4, 5);
        ASSERT_TRUE(address.Parse(c.text, c.defaultPort)) << c.text;
        EXPECT_EQ(NetAddressToText(address), c.expect);
    }
}

TEST(NetAddress, UnresolvableHostAnswersFalse) {
    CNetAddress address;
    EXPECT_FALSE(address.Parse("no-such-host.invalid", 8888));
    EXPECT_FALSE(address.Parse(":8888", 8888));
}

TEST(NetAddress, LayoutIsFamilyPortAddressAndZeroTail) {
    CNetAddress address = CNetAddress::FromParts(192, 168, 1, 20, 8888);
    const auto& b = address.GetBytes();
    // The family, AF_INET, is stored low byte first, unlike the port after it.
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0x22); // 8888 = 0x22B8, network order
    EXPECT_EQ(b[3], 0xB8);
    EXPECT_EQ(b[4], 192);
    EXPECT_EQ(b[7], 20);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(b[i], 0);
    EXPECT_EQ(address, CNetAddress::FromParts(192, 168, 1, 20, 8888));
    EXPECT_NE(address, CNetAddress::FromParts(192, 168, 1, 20, 8889));
    EXPECT_TRUE(CNetAddress::FromParts(127, 0, 0, 1, 3).IsLoopback());
}
