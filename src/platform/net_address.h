// IPv4 socket addresses as the network layer stores and compares them.
//
// The 16 bytes follow the classic socket-address layout: family (2, little
// endian), port in network order, four address bytes in network order, eight
// zero bytes. Addresses are keys (peers, pending logins, known servers), so
// every address kept has its last eight bytes zeroed and compares bytewise.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CNetAddress {
public:
    static constexpr std::uint16_t kFamilyInternet = 2;

    // Family 2, address 0.0.0.0, port 0.
    CNetAddress();
    // a.b.c.d with the port in host order.
    static CNetAddress FromParts(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                 std::uint16_t port);

    // Zeroes the address and sets family 2. "host:port" takes the port after
    // the colon (decimal, as atoi reads it); otherwise the default port. The
    // host is a dotted IPv4 address or a name resolved to its first IPv4
    // address. False when the host cannot be resolved.
    bool Parse(const std::string& text, int defaultPort);

    std::uint16_t GetPort() const; // host order
    void SetPort(std::uint16_t port);
    std::uint8_t GetByte(int index) const { return bytes_[4 + index]; } // address byte 0..3
    void SetByte(int index, std::uint8_t value) { bytes_[4 + index] = value; }
    bool IsLoopback() const {
        return GetByte(0) == 127 && GetByte(1) == 0 && GetByte(2) == 0 && GetByte(3) == 1;
    }

    const std::array<std::uint8_t, 16>& GetBytes() const { return bytes_; }
    bool operator==(const CNetAddress& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const CNetAddress& other) const { return bytes_ != other.bytes_; }
    bool operator<(const CNetAddress& other) const { return bytes_ < other.bytes_; }

private:
    std::array<std::uint8_t, 16> bytes_{};
};

// "a.b.c.d:port" with the port in host order, as every log line names a peer.
std::string NetAddressToText(const CNetAddress& address);
