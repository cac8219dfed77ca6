// The UDP socket of a network session: non-blocking datagrams, broadcast, and
// the local-network test that picks a peer's connection rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/net_address.h"

// The host's own IPv4 address that the broadcast list is made from; tests
// inject one. The default takes the first IPv4 address, other than loopback,
// of an interface that is up (the host name often resolves to 127.0.1.1,
// which gives no broadcast); none on a loopback-only machine.
using HostAddressSource = std::function<std::optional<CNetAddress>()>;
std::optional<CNetAddress> FirstInterfaceAddress();

// The broadcast list of a host address by its class: 1..126 a.255.255.255,
// 128..191 a.b.255.255, 192..223 a.b.c.255; other first bytes give the address
// itself; 0.0.0.0 or none gives an empty list. Port 0. 127.0.0.1 keeps
// itself, so a search from a loopback-only host still reaches 127.0.0.1.
std::vector<CNetAddress> BroadcastListFor(const std::optional<CNetAddress>& host);

// 127.0.0.1 is local; otherwise an address is local when it equals a list
// entry outside the trailing run of 255 bytes of that entry.
bool IsLanAddressIn(const std::vector<CNetAddress>& broadcastList, const CNetAddress& address);

class CUdpSocket {
public:
    static constexpr std::size_t kMaxDatagram = 2048;

    enum class ReceiveResult { kNone, kDatagram, kRefused };

    CUdpSocket();
    explicit CUdpSocket(const HostAddressSource& hostSource);
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Closes a socket already open, then opens one bound to any local address
    // at `port` (0 leaves it to the system), non-blocking, broadcast enabled.
    bool Open(int port);
    // The same bound to 127.0.0.1 at `port` (0: the system picks; GetLocalPort tells).
    bool OpenLoopback(int port);
    void Close();
    bool IsOpen() const { return socket_ >= 0; }
    // The bound port in host order; 0 when closed or unbound.
    int GetLocalPort() const;

    // One datagram; true only when every byte was accepted.
    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size);
    // One waiting datagram of at most kMaxDatagram bytes. kRefused for a longer
    // one (it is consumed) or a receive error; kNone when nothing waits.
    ReceiveResult Poll(CNetAddress& from, std::vector<std::uint8_t>& datagram);
    // True for a datagram (possibly empty), false when none waits, on an error
    // and for a datagram longer than kMaxDatagram.
    bool Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) {
        return Poll(from, datagram) == ReceiveResult::kDatagram;
    }

    // The index-th broadcast address with the port (host order); false past the end.
    bool GetBroadcastAddresses(int index, int port, CNetAddress& out) const;
    bool IsLanAddress(const CNetAddress& address) const { return IsLanAddressIn(broadcast_, address); }
    const std::vector<CNetAddress>& GetBroadcastList() const { return broadcast_; }

private:
    bool OpenBound(std::uint32_t hostOrderAddress, int port, bool bindAlways);

    int socket_ = -1;
    std::vector<CNetAddress> broadcast_;
};
