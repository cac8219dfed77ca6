/*
 * Keeps the network layer's process-wide settings in plain variables behind getters and setters,
 * with no locking, and draws random 32-bit values from an installed source or the system.
 */
#include "net/net_environment.h"

#include "platform/entropy.h"

namespace {

// Borrowed, not owned: the stream must live until another one or null is set.
std::ostream* g_netLog = nullptr;
int g_localRate = kDefaultLocalRate;
int g_internetRate = kDefaultInternetRate;
NetEntropySource g_entropy;

} // namespace

void SetNetLog(std::ostream* log) {
    g_netLog = log;
}
std::ostream* GetNetLog() {
    return g_netLog;
}

void NetLogLine(const std::string& text) {
    if (g_netLog)
        *g_netLog << text << std::endl;
}

void NetLogLine(const std::string& text, const CNetAddress& address) {
    if (g_netLog)
        *g_netLog << text << NetAddressToText(address) << std::endl;
}

int GetLocalConnectionRate() {
    return g_localRate;
}
int GetInternetConnectionRate() {
    return g_internetRate;
}
void SetLocalConnectionRate(int bytesPerSecond) {
    g_localRate = bytesPerSecond;
}
void SetInternetConnectionRate(int bytesPerSecond) {
    g_internetRate = bytesPerSecond;
}

void SetNetEntropySource(NetEntropySource source) {
    g_entropy = std::move(source);
}

std::uint32_t NetRandom32() {
    // An empty std::function tests false, so the system's entropy is used then.
    if (g_entropy)
        return g_entropy();
    std::uint32_t value = 0;
    if (!GetEntropyBytes(&value, sizeof value))
        value = 0x9E3779B9u; // the system always has entropy; this only keeps the value defined
    return value;
}
