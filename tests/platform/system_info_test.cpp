/*
 * Checks the queries for system version, memory, processor and names. Release parsing gets fixed
 * inputs with exact results; the rest depends on the machine, so those tests check only limits and
 * relations that hold between the values.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

TEST(SystemInfo, ReleaseNumbers) {
    // Parsing stops at the first part that is not a number, so "3.x.7" gives 3, 0, 0 and its 7 is
    // not used. A part too large for 32 bits is held at the maximum, and the parts after it are
    // still read.
    struct Case {
        const char* release;
        std::uint32_t major, minor, build;
    } cases[] = {
        {"6.1.0-13-amd64", 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
        {"4.19", 4, 19, 0},
        {"10", 10, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"3.x.7", 3, 0, 0},
        {"99999999999.2.3", 0xFFFFFFFFu, 2, 3},
    };
    for (const Case& c : cases) {
        // No case expects 7, so an output left unset is noticed.
        std::uint32_t major = 7, minor = 7, build = 7;
        ParseReleaseNumbers(c.release, major, minor, build);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
        EXPECT_EQ(build, c.build) << c.release;
    }
}

TEST(SystemInfo, OperatingSystemAndMemory) {
    OsVersionFacts os;
    ASSERT_TRUE(QueryOsVersion(os));
#ifdef __linux__
    EXPECT_EQ(os.name, "Linux");
    EXPECT_GE(os.major, 2u);
#endif
    EXPECT_FALSE(os.release.empty());

    MemoryFacts memory;
    ASSERT_TRUE(QueryMemory(memory));
    EXPECT_GT(memory.totalPhysical, 0u);
    EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
    EXPECT_LE(memory.availablePageFile, memory.totalPageFile);
    EXPECT_GT(memory.totalVirtual, 0u);
    EXPECT_LE(memory.availableVirtual, memory.totalVirtual);
    EXPECT_LE(memory.loadPercent, 100u);
}

TEST(SystemInfo, Processor) {
    const ProcessorFacts cpu = QueryProcessor();
    EXPECT_GE(cpu.count, 1u);
    EXPECT_GT(cpu.pageSize, 0u);
#if defined(__x86_64__)
    // Every 64-bit x86 processor has both.
    EXPECT_TRUE(cpu.hasIdentification);
    EXPECT_TRUE(cpu.mmx);
    EXPECT_TRUE(cpu.sse);
    EXPECT_EQ(cpu.architecture, "x86_64");
#endif
}

TEST(SystemInfo, NamesAreCutToTheirBuffers) {
    const std::string host = QueryComputerName(255);
    const std::string cut = QueryComputerName(3);
    EXPECT_LE(cut.size(), 3u);
    EXPECT_EQ(host.substr(0, cut.size()), cut);
    const std::string user = QueryUserName(256);
    EXPECT_FALSE(user.empty());
    // The limit counts characters without a terminator: 1 gives the first letter, not an empty
    // name.
    EXPECT_EQ(QueryUserName(1), user.substr(0, 1));
}
