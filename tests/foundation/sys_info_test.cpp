/*
 * Most tests fill a SysInfoFacts by hand and check the names, version texts, flags and report that
 * CSysInfo derives from it, so the results don't depend on the machine. Facts enter through the
 * constructor or through a later Collect on the same object. The last test uses the shared object
 * of TheSysInfo and checks only what holds on the machine at hand.
 */
#include "foundation/sys_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives a complete set of facts whose single fields a test then overrides. TheReport expects these
// memory sizes digit by digit, so a change here must be repeated there.
SysInfoFacts Facts(OsPlatform platform, std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    SysInfoFacts facts;
    facts.platform = platform;
    facts.version.major = major;
    facts.version.minor = minor;
    facts.version.build = build;
    facts.memory.totalPhysical = 268435456;
    facts.memory.availablePhysical = 100000000;
    facts.memory.totalVirtual = 2147352576;
    facts.memory.availableVirtual = 2000000000;
    facts.processor.hasIdentification = true;
    facts.processor.sse = true;
    return facts;
}

} // namespace

TEST(SysInfo, FamilyNamesVersionsAndFlags) {
    // The flags also carry kCollected and, with the defaults of Facts, kHasSse. The mask leaves
    // only the family bits for the comparison.
    constexpr std::int32_t kFamilies =
        CSysInfo::kWin32s | CSysInfo::kWindows95 | CSysInfo::kWindows98 | CSysInfo::kWindowsNT;
    struct Case {
        OsPlatform platform;
        std::uint32_t major, minor, build;
        const char* linuxName;
        const char* name;
        const char* version;
        std::int32_t family;
    } cases[] = {
        {OsPlatform::Win32s, 3, 11, 0x00070123, "", "Windows 3.11/Win32s", "3.11.291", CSysInfo::kWin32s},
        {OsPlatform::Windows95, 4, 10, 0x040A07CE, "", "Windows 98", "",
         CSysInfo::kWindows98}, // low word 1998
        {OsPlatform::Windows95, 4, 0, 0x040007CD, "", "Windows 95", "",
         CSysInfo::kWindows95}, // low word 1997
        {OsPlatform::WindowsNT, 5, 0, 2195, "", "Windows NT", "5.0.2195", CSysInfo::kWindowsNT},
        {OsPlatform::WindowsNT, 4, 0, 0x00010565, "", "Windows NT", "4.0.66917", CSysInfo::kWindowsNT},
        {OsPlatform::Other, 6, 1, 0, "Linux", "Linux", "6.1.0", 0},
        {OsPlatform::Other, 0, 0, 0, "", "UNKNOWN OS", "UNKNOWN VERSION", 0},
    };
    // Win32s shows only the low word of the build, 0x00070123 -> 0x0123 = 291, while Windows NT
    // shows all of it, 0x00010565 = 66917. Windows 95 and 98 have an empty version text.
    for (const Case& c : cases) {
        SysInfoFacts facts = Facts(c.platform, c.major, c.minor, c.build);
        facts.version.name = c.linuxName;
        const CSysInfo info(facts);
        EXPECT_EQ(info.GetSystemName(), c.name);
        EXPECT_EQ(info.GetSystemVersion(), c.version) << c.name;
        EXPECT_EQ(info.GetFlags() & kFamilies, c.family) << c.name;
        EXPECT_TRUE(info.GetFlags() & CSysInfo::kCollected);
    }
}

TEST(SysInfo, TheReport) {
    SysInfoFacts facts = Facts(OsPlatform::WindowsNT, 5, 1, 2600);
    facts.servicePack = "Service Pack 1";
    const CSysInfo info(facts);
    EXPECT_EQ(info.GetReport(), "OS\t\t\tWindows NT build 5.1.2600\n"
                                "Total physical memory\t268435456\n"
                                "Available physical memory\t100000000\n"
                                "Total virtual memory\t\t2147352576\n"
                                "Available virtual memory\t2000000000\n");
    // The service pack is kept apart and does not show up in the report above.
    EXPECT_EQ(info.GetServicePack(), "Service Pack 1");

    facts = Facts(OsPlatform::Windows95, 4, 0, 950);
    facts.memory.totalPhysical = 5000000000ull; // beyond 32 bits
    const std::string report = CSysInfo(facts).GetReport();
    // With no version text for Windows 95, the line ends right after "build ". The size must come
    // out in full, though it exceeds the 32-bit limit of 4294967295.
    const std::string head = "OS\t\t\tWindows 95 build \nTotal physical memory\t5000000000\n";
    EXPECT_EQ(report.substr(0, head.size()), head);
}

// Names that are too long are cut, the computer name to 15 characters and the user name to 256.
// The SSE flag needs both hasIdentification and sse.
TEST(SysInfo, ProcessorFlagAndNames) {
    SysInfoFacts facts = Facts(OsPlatform::Other, 1, 2, 3);
    facts.processor.sse = false;
    facts.computerName = "A-VERY-LONG-COMPUTER-NAME";
    facts.userName = std::string(300, 'u');
    CSysInfo info(facts);
    EXPECT_FALSE(info.GetFlags() & CSysInfo::kHasSse);
    EXPECT_EQ(info.GetComputerName(), "A-VERY-LONG-COM");
    EXPECT_EQ(info.GetUserName(), std::string(256, 'u'));
    facts.processor.sse = true;
    info.Collect(facts);
    EXPECT_TRUE(info.GetFlags() & CSysInfo::kHasSse);
    // No identification instruction: no feature bits to trust.
    facts.processor.hasIdentification = false;
    // The object still has kHasSse from the call before, so Collect must rebuild the flags and not
    // just add to them; sse itself is still true in the facts.
    info.Collect(facts);
    EXPECT_FALSE(info.GetFlags() & CSysInfo::kHasSse);
    EXPECT_TRUE(info.GetFlags() & CSysInfo::kCollected);
}

TEST(SysInfo, ThisMachine) {
    const CSysInfo& info = TheSysInfo();
    EXPECT_STREQ(info.GetClassName(), "CSysInfo");
    EXPECT_EQ(info.GetClassCode(), 13);
    EXPECT_STREQ(info.GetName(), "noname");
    EXPECT_EQ(info.GetKey(), -1);
    EXPECT_EQ(info.GetRefCount(), 0);
    EXPECT_EQ(info.GetOwner(), nullptr);
    EXPECT_TRUE(info.GetFlags() & CSysInfo::kCollected);
#ifdef __linux__
    EXPECT_EQ(info.GetSystemName(), "Linux");
#endif
#ifdef __x86_64__
    // SSE belongs to the base instruction set of x86-64, so the flag can be demanded there.
    EXPECT_TRUE(info.GetFlags() & CSysInfo::kHasSse);
#endif
    // With start position 0, rfind can match only at the very beginning, so the result 0 means
    // that the report starts with this line.
    EXPECT_EQ(info.GetReport().rfind(
                  "OS\t\t\t" + info.GetSystemName() + " build " + info.GetSystemVersion() + "\n", 0),
              0u);
    EXPECT_GT(info.GetMemoryStatus().totalPhysical, 0u);
    EXPECT_LE(info.GetComputerName().size(), CSysInfo::kComputerNameLength);
    EXPECT_EQ(TheSysInfo().Init(), 1);
}
