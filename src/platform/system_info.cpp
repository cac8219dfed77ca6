/*
 * Gathers start-up facts about the machine by asking the kernel and C library directly: uname,
 * sysinfo, getrlimit, cpuid, sysconf, gethostname and the password database. The queries share no
 * state and can be called in any order. QueryOsVersion and QueryMemory answer false when their
 * main system call fails; the others fall back to default facts or an empty string.
 */
#include "platform/system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Counts bytes, so a multi-byte character at the limit can be split.
std::string Cut(std::string text, std::size_t maxLength) {
    if (text.size() > maxLength)
        text.resize(maxLength);
    return text;
}

// The "VmSize:" line of /proc/self/status in bytes, or 0.
std::uint64_t ProcessVirtualSize() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        unsigned long long kb = 0;
        // The blank in the format matches any run of spaces or tabs. The result is 1 only for a
        // line that starts with "VmSize:", and "VmSize: 2048 kB" gives 2097152 bytes.
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) {
            bytes = static_cast<std::uint64_t>(kb) * 1024u;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

} // namespace

// Reads up to three dot-separated numbers and stops at the first character that fits neither digit
// nor dot. "6.1.0-13-amd64" gives 6, 1, 0, while "6.1-rc3" stops at the dash and gives 6, 1, 0 as
// well. All three outputs are written, even for an empty text.
void ParseReleaseNumbers(const std::string& release, std::uint32_t& major, std::uint32_t& minor,
                         std::uint32_t& build) {
    std::uint32_t numbers[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (pos >= release.size() || release[pos] < '0' || release[pos] > '9')
            break;
        std::uint64_t value = 0;
        while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(release[pos] - '0');
            // Capping after each digit keeps the next value * 10 + 9 well inside 64 bits, however
            // long the run of digits is.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
            ++pos;
        }
        numbers[i] = static_cast<std::uint32_t>(value);
        if (pos >= release.size() || release[pos] != '.')
            break;
        ++pos;
    }
    major = numbers[0];
    minor = numbers[1];
    build = numbers[2];
}

bool QueryOsVersion(OsVersionFacts& out) {
    utsname names{};
    if (::uname(&names) != 0)
        return false;
    out.name = names.sysname;
    out.release = names.release;
    out.version = names.version;
    ParseReleaseNumbers(out.release, out.major, out.minor, out.build);
    return true;
}

bool QueryMemory(MemoryFacts& out) {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return false;
    // sysinfo counts memory in blocks of mem_unit bytes; 0 is read as 1 so that the sizes do not
    // all become 0.
    const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    out.totalPhysical = static_cast<std::uint64_t>(info.totalram) * unit;
    // Buffers count as available because the kernel can reclaim them; the sum is scaled by the
    // same unit as the total.
    out.availablePhysical = static_cast<std::uint64_t>(info.freeram + info.bufferram) * unit;
    out.totalPageFile = static_cast<std::uint64_t>(info.totalswap) * unit;
    out.availablePageFile = static_cast<std::uint64_t>(info.freeswap) * unit;
    // Multiplying before dividing keeps the fraction: 8000 total with 2000 available gives 6000 *
    // 100 / 8000 = 75. The test avoids dividing by zero.
    out.loadPercent = out.totalPhysical
                          ? static_cast<std::uint32_t>((out.totalPhysical - out.availablePhysical) * 100 /
                                                       out.totalPhysical)
                          : 0;

    // The process's address space: its limit when one is set, else the usual
    // user half of a 48-bit address space.
    std::uint64_t total = std::uint64_t{1} << 47;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        total = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t used = ProcessVirtualSize();
    out.totalVirtual = total;
    // Unsigned subtraction would wrap to a huge number if usage exceeded the limit, so that case
    // gives 0.
    out.availableVirtual = used < total ? total - used : 0;
    return true;
}

ProcessorFacts QueryProcessor() {
    ProcessorFacts facts;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when function 1 is not supported, which leaves the three flags false.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        facts.hasIdentification = true;
        facts.mmx = (edx >> 23) & 1u;
        facts.sse = (edx >> 25) & 1u;
    }
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, so the default of one processor then stays.
    if (online > 0)
        facts.count = static_cast<std::uint32_t>(online);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0)
        facts.pageSize = static_cast<std::uint32_t>(page);
    utsname names{};
    if (::uname(&names) == 0)
        facts.architecture = names.machine;
    return facts;
}

std::string QueryComputerName(std::size_t maxLength) {
    // Zero filling and passing one byte less than the size keep the name terminated even if
    // gethostname cuts it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return Cut(name, maxLength);
}

std::string QueryUserName(std::size_t maxLength) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // The strings of the entry lie in the local buffer, so the name is copied before returning. A
    // zero result with a null found means the user has no entry, and USER is tried next.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return Cut(found->pw_name, maxLength);
    if (const char* user = std::getenv("USER"))
        return Cut(user, maxLength);
    return {};
}
