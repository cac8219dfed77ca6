// Facts about the machine for the start-up report: operating system, names,
// memory and processor features.
#pragma once

#include <cstdint>
#include <string>

struct OsVersionFacts {
    std::string name;    // kernel name, e.g. "Linux"
    std::string release; // release text, e.g. "6.1.0-13-amd64"
    std::string version; // build text of the kernel
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0; // the third number of the release, 0 when absent
};

struct MemoryFacts {
    std::uint32_t loadPercent = 0; // share of physical memory in use
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
    std::uint64_t totalPageFile = 0; // swap
    std::uint64_t availablePageFile = 0;
    std::uint64_t totalVirtual = 0; // address space of this process
    std::uint64_t availableVirtual = 0;
};

struct ProcessorFacts {
    bool hasIdentification = false; // the processor identification instruction exists
    bool mmx = false;               // function 1, feature bit 23
    bool sse = false;               // function 1, feature bit 25
    std::uint32_t count = 1;        // processors online
    std::uint32_t pageSize = 4096;
    std::string architecture; // machine name, e.g. "x86_64"
};

// False (and the facts left as constructed) when the system refuses.
bool QueryOsVersion(OsVersionFacts& out);
bool QueryMemory(MemoryFacts& out);
ProcessorFacts QueryProcessor();

// The host name cut to `maxLength` characters; empty when unknown.
std::string QueryComputerName(std::size_t maxLength);
// The login name of the user running the process, cut to `maxLength`.
std::string QueryUserName(std::size_t maxLength);

// The leading "major.minor.build" numbers of a release text such as
// "6.1.0-13-amd64"; missing numbers are 0.
void ParseReleaseNumbers(const std::string& release, std::uint32_t& major, std::uint32_t& minor,
                         std::uint32_t& build);
