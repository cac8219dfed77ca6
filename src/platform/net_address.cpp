/*
 * Builds, parses and prints IPv4 addresses kept in the byte form of a socket address. Parse splits
 * off the port, has ResolveHost turn the host into four bytes and stores both through the setters
 * that FromParts uses. Nothing here writes the last eight bytes, which stay zero from
 * construction.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

CNetAddress::CNetAddress() {
    bytes_[0] = static_cast<std::uint8_t>(kFamilyInternet & 0xFF);
    bytes_[1] = static_cast<std::uint8_t>(kFamilyInternet >> 8);
}

CNetAddress CNetAddress::FromParts(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                   std::uint16_t port) {
    CNetAddress address;
    address.SetByte(0, a);
    address.SetByte(1, b);
    address.SetByte(2, c);
    address.SetByte(3, d);
    address.SetPort(port);
    return address;
}

std::uint16_t CNetAddress::GetPort() const {
    return static_cast<std::uint16_t>((bytes_[2] << 8) | bytes_[3]);
}

// High byte first: port 8080 is 0x1F90 and is stored as 1F, 90.
void CNetAddress::SetPort(std::uint16_t port) {
    bytes_[2] = static_cast<std::uint8_t>(port >> 8);
    bytes_[3] = static_cast<std::uint8_t>(port & 0xFF);
}

namespace {

// Dotted addresses are tried first and need no name lookup, which can block. The bytes are copied
// as they stand because they are already in network order. `out` is written only on success.
bool ResolveHost(const std::string& host, std::uint8_t out[4]) {
    in_addr dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        std::memcpy(out, &dotted.s_addr, 4);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the list from repeating each address for every type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* it = found; it; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            std::memcpy(&in, it->ai_addr, sizeof in);
            std::memcpy(out, &in.sin_addr.s_addr, 4);
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

} // namespace

bool CNetAddress::Parse(const std::string& text, int defaultPort) {
    *this = CNetAddress();
    std::string host = text;
    int port = defaultPort;
    std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        // A colon with nothing after it gives port 0, not the default.
        port = std::atoi(text.c_str() + colon + 1);
    }
    std::uint8_t raw[4];
    if (host.empty() || !ResolveHost(host, raw))
        return false;
    for (int i = 0; i < 4; ++i)
        SetByte(i, raw[i]);
    SetPort(static_cast<std::uint16_t>(port));
    return true;
}

std::string NetAddressToText(const CNetAddress& address) {
    char text[32];
    std::snprintf(text, sizeof text, "%i.%i.%i.%i:%i", address.GetByte(0), address.GetByte(1),
                  address.GetByte(2), address.GetByte(3), address.GetPort());
    return text;
}
