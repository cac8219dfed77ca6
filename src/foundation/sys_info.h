// Facts about the machine gathered at start-up, and a short text report of
// the operating system and memory.
#pragma once

#include "foundation/base_object.h"
#include "platform/system_info.h"

#include <cstdint>
#include <string>

// Which family of operating system the facts describe. The Windows families
// keep their naming rules for reports built from their facts; this program
// itself always runs on another platform.
enum class OsPlatform { Win32s, Windows95, WindowsNT, Other };

// Everything the report is built from.
struct SysInfoFacts {
    OsPlatform platform = OsPlatform::Other;
    OsVersionFacts version;
    std::string servicePack;
    MemoryFacts memory;
    ProcessorFacts processor;
    std::string computerName;
    std::string userName;
};

class CSysInfo : public CBaseObject {
public:
    static constexpr int kClassCode = 13;

    // Flag bits of the root flags field, set by collection.
    static constexpr std::int32_t kCollected = 1 << 3;
    static constexpr std::int32_t kHasSse = 1 << 4;
    static constexpr std::int32_t kWin32s = 1 << 5;
    static constexpr std::int32_t kWindows95 = 1 << 6;
    static constexpr std::int32_t kWindows98 = 1 << 7;
    static constexpr std::int32_t kWindowsNT = 1 << 8;

    // Longest names kept (the buffers' sizes less the terminator).
    static constexpr std::size_t kComputerNameLength = 15;
    static constexpr std::size_t kUserNameLength = 256;

    // Collects from this machine.
    CSysInfo();
    // Collects from the given facts (reports prepared elsewhere; tests).
    explicit CSysInfo(const SysInfoFacts& facts);

    int Init() override { return Collect(); }
    void Done() override {}
    const char* GetClassName() const override { return "CSysInfo"; }
    int GetClassCode() const override { return kClassCode; }

    // Gathers the facts of this machine and applies them; returns 1.
    int Collect();
    // Applies prepared facts; returns 1.
    int Collect(const SysInfoFacts& facts);

    const std::string& GetComputerName() const { return computerName_; }
    const std::string& GetUserName() const { return userName_; }
    const std::string& GetSystemName() const { return systemName_; }
    const std::string& GetSystemVersion() const { return systemVersion_; }
    const std::string& GetServicePack() const { return servicePack_; }
    const MemoryFacts& GetMemoryStatus() const { return memory_; }
    const ProcessorFacts& GetSystemInfo() const { return processor_; }
    const OsVersionFacts& GetVersionInfo() const { return version_; }
    // Five lines: the system and the four memory totals.
    const std::string& GetReport() const { return report_; }

private:
    std::string computerName_;
    std::string userName_;
    std::string systemName_;
    std::string systemVersion_;
    std::string servicePack_;
    MemoryFacts memory_;
    ProcessorFacts processor_;
    OsVersionFacts version_;
    std::string report_;
};

// The one report of this run, collected on first use.
CSysInfo& TheSysInfo();

// The facts of this machine, as the platform reports them.
SysInfoFacts GatherSysInfoFacts();
