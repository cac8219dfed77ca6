// Process-wide state of the network layer: the network log channel, the two
// connection rates the console sets, and the source of link ids and first
// sequence numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/net_address.h"

// The network log channel; nothing is written while it is null (before a
// network game starts).
void SetNetLog(std::ostream* log);
std::ostream* GetNetLog();
// One line: the text, then the address where one is named, then a line end.
void NetLogLine(const std::string& text);
void NetLogLine(const std::string& text, const CNetAddress& address);

// Bytes per second for peers on the local network and elsewhere.
constexpr int kDefaultLocalRate = 12500;
constexpr int kDefaultInternetRate = 2500;
int GetLocalConnectionRate();
int GetInternetConnectionRate();
void SetLocalConnectionRate(int bytesPerSecond);
void SetInternetConnectionRate(int bytesPerSecond);

// Link ids and first sequence numbers must not be guessable: a peer that can
// guess them can forge disconnect, accepted and rejected datagrams. They come
// from the system's entropy unless a test installs its own source (an empty
// function restores the system's).
using NetEntropySource = std::function<std::uint32_t()>;
void SetNetEntropySource(NetEntropySource source);
std::uint32_t NetRandom32();
