/*
 * Turns a set of machine facts into stored values, flag bits and a ready-made text report. One
 * constructor queries the platform and the other takes facts from the caller; both end in the same
 * Collect. Collect may run again on the same object: it replaces the earlier values and builds the
 * report last, from what it has just stored.
 */
#include "foundation/sys_info.h"

#include <cstdio>

namespace {

std::string ThreeNumbers(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    char text[48];
    // Three ten-digit numbers, two dots and the zero need 33 bytes, so the text always fits.
    std::snprintf(text, sizeof text, "%u.%u.%u", a, b, c);
    return text;
}

std::string Decimal(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

std::string Cut(const std::string& text, std::size_t maxLength) {
    return text.substr(0, maxLength);
}

} // namespace

SysInfoFacts GatherSysInfoFacts() {
    SysInfoFacts facts;
    facts.platform = OsPlatform::Other;
    QueryOsVersion(facts.version);
    // The kernel's build text stands where a service pack would.
    facts.servicePack = facts.version.version;
    QueryMemory(facts.memory);
    facts.processor = QueryProcessor();
    facts.computerName = QueryComputerName(CSysInfo::kComputerNameLength);
    facts.userName = QueryUserName(CSysInfo::kUserNameLength);
    return facts;
}

CSysInfo::CSysInfo() {
    Collect();
}

CSysInfo::CSysInfo(const SysInfoFacts& facts) {
    Collect(facts);
}

int CSysInfo::Collect() {
    return Collect(GatherSysInfoFacts());
}

int CSysInfo::Collect(const SysInfoFacts& facts) {
    version_ = facts.version;
    memory_ = facts.memory;
    processor_ = facts.processor;

    // The processor's streaming extensions.
    if (processor_.hasIdentification && processor_.sse)
        flags_ |= kHasSse;
    else
        flags_ &= ~kHasSse;
    flags_ |= kCollected;

    // The family bits are cleared before the switch sets one, so a second collection with another
    // platform cannot leave two families marked. Other leaves them all clear.
    const std::int32_t familyBits = kWin32s | kWindows95 | kWindows98 | kWindowsNT;
    flags_ &= ~familyBits;
    switch (facts.platform) {
    case OsPlatform::Win32s:
        systemName_ = "Windows 3.11/Win32s";
        systemVersion_ = ThreeNumbers(version_.major, version_.minor, version_.build & 0xFFFFu);
        flags_ |= kWin32s;
        break;
    case OsPlatform::Windows95:
        // Only the low 16 bits of the build decide: 0x040A07CE gives 0x07CE, which is 1998, and so
        // Windows 98.
        if ((version_.build & 0xFFFFu) > 1997) {
            systemName_ = "Windows 98";
            flags_ |= kWindows98;
        } else {
            systemName_ = "Windows 95";
            flags_ |= kWindows95;
        }
        // With no version text, the first report line ends after "build ".
        systemVersion_.clear();
        break;
    case OsPlatform::WindowsNT:
        systemName_ = "Windows NT";
        systemVersion_ = ThreeNumbers(version_.major, version_.minor, version_.build);
        flags_ |= kWindowsNT;
        break;
    case OsPlatform::Other:
        if (version_.name.empty()) {
            systemName_ = "UNKNOWN OS";
            systemVersion_ = "UNKNOWN VERSION";
        } else {
            systemName_ = version_.name;
            systemVersion_ = ThreeNumbers(version_.major, version_.minor, version_.build);
        }
        break;
    }

    servicePack_ = facts.servicePack;
    // Cut here as well, because prepared facts may carry names longer than the limits given to the
    // platform queries.
    computerName_ = Cut(facts.computerName, kComputerNameLength);
    userName_ = Cut(facts.userName, kUserNameLength);

    report_ = "OS\t\t\t" + systemName_ + " build " + systemVersion_ + "\n";
    report_ += "Total physical memory\t" + Decimal(memory_.totalPhysical) + "\n";
    report_ += "Available physical memory\t" + Decimal(memory_.availablePhysical) + "\n";
    report_ += "Total virtual memory\t\t" + Decimal(memory_.totalVirtual) + "\n";
    report_ += "Available virtual memory\t" + Decimal(memory_.availableVirtual) + "\n";
    return 1;
}

CSysInfo& TheSysInfo() {
    // The first call constructs the object and so collects; later calls return it without
    // collecting again.
    static CSysInfo info;
    return info;
}
