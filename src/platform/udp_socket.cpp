/*
 * Sends and receives UDP datagrams over a non-blocking IPv4 socket and works out which addresses
 * count as the local network. The broadcast list is derived once, when a CUdpSocket is
 * constructed, from the host address its source supplies. Both ways of opening go through
 * OpenBound, which closes any earlier socket first. Without an open socket, sending fails and
 * polling reports nothing.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const CNetAddress& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(address.GetPort());
    // Bytes are copied in reading order, which already is network order, so only the port needs
    // swapping.
    std::uint8_t raw[4] = {address.GetByte(0), address.GetByte(1), address.GetByte(2), address.GetByte(3)};
    std::memcpy(&in.sin_addr.s_addr, raw, 4);
    return in;
}

CNetAddress FromSockaddr(const sockaddr_in& in) {
    std::uint8_t raw[4];
    std::memcpy(raw, &in.sin_addr.s_addr, 4);
    return CNetAddress::FromParts(raw[0], raw[1], raw[2], raw[3], ntohs(in.sin_port));
}

bool SetNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// Returns the first IPv4 address on an interface that is up and not loopback, with port 0, or
// nothing when there is none.
std::optional<CNetAddress> FirstInterfaceAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<CNetAddress> found;
    for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        sockaddr_in in{};
        std::memcpy(&in, it->ifa_addr, sizeof in);
        CNetAddress address = FromSockaddr(in);
        address.SetPort(0);
        // A 127.x.x.x address can sit on an interface without the loopback flag; it is passed over
        // and the search goes on.
        if (address.GetByte(0) != 127)
            found = address;
    }
    ::freeifaddrs(list);
    return found;
}

std::vector<CNetAddress> BroadcastListFor(const std::optional<CNetAddress>& host) {
    if (!host)
        return {};
    CNetAddress entry =
        CNetAddress::FromParts(host->GetByte(0), host->GetByte(1), host->GetByte(2), host->GetByte(3), 0);
    if (entry.GetByte(0) == 0 && entry.GetByte(1) == 0 && entry.GetByte(2) == 0 && entry.GetByte(3) == 0)
        return {};
    int first = entry.GetByte(0);
    int hostBytes = first >= 1 && first <= 126     ? 3
                    : first >= 128 && first <= 191 ? 2
                    : first >= 192 && first <= 223 ? 1
                                                   : 0;
    for (int i = 4 - hostBytes; i < 4; ++i)
        entry.SetByte(i, 255);
    return {entry};
}

bool IsLanAddressIn(const std::vector<CNetAddress>& broadcastList, const CNetAddress& address) {
    if (address.IsLoopback())
        return true;
    for (const CNetAddress& entry : broadcastList) {
        int netBytes = 4;
        while (netBytes > 0 && entry.GetByte(netBytes - 1) == 255)
            --netBytes;
        bool same = true;
        for (int i = 0; i < netBytes; ++i)
            same = same && entry.GetByte(i) == address.GetByte(i);
        if (same)
            return true;
    }
    return false;
}

CUdpSocket::CUdpSocket() : CUdpSocket(HostAddressSource(FirstInterfaceAddress)) {}

CUdpSocket::CUdpSocket(const HostAddressSource& hostSource) {
    // An empty source is treated like an unknown host. Interfaces that change later are not
    // noticed, as the list is not rebuilt.
    broadcast_ = BroadcastListFor(hostSource ? hostSource() : std::nullopt);
}

CUdpSocket::~CUdpSocket() {
    Close();
}

bool CUdpSocket::OpenBound(std::uint32_t hostOrderAddress, int port, bool bindAlways) {
    Close();
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ < 0)
        return false;
    // Without a port the socket may stay unbound, and the system assigns a port at the first send.
    // bindAlways makes port 0 bind at once to a free port.
    if (port >= 1 || bindAlways) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<std::uint16_t>(port));
        in.sin_addr.s_addr = htonl(hostOrderAddress);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
            Close();
            return false;
        }
    }
    int on = 1;
    // Linux refuses sends to a broadcast address unless SO_BROADCAST is set, so failing to set it
    // fails the whole open.
    if (!SetNonBlocking(socket_) || ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        Close();
        return false;
    }
    return true;
}

bool CUdpSocket::Open(int port) {
    return OpenBound(INADDR_ANY, port, false);
}

bool CUdpSocket::OpenLoopback(int port) {
    // Binds even for port 0, since an unbound socket would not be confined to the loopback
    // address. GetLocalPort then tells which port was given.
    return OpenBound(INADDR_LOOPBACK, port, true);
}

void CUdpSocket::Close() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

int CUdpSocket::GetLocalPort() const {
    if (socket_ < 0)
        return 0;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&in), &length) != 0)
        return 0;
    return ntohs(in.sin_port);
}

bool CUdpSocket::SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) {
    if (socket_ < 0)
        return false;
    sockaddr_in to = ToSockaddr(address);
    ssize_t sent;
    do {
        sent = ::sendto(socket_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    // A full send buffer also gives false, because the socket does not wait and only interrupted
    // calls are repeated.
    return sent >= 0 && static_cast<std::size_t>(sent) == size;
}

// Takes at most one waiting datagram. from is written only together with kDatagram, and datagram
// is left empty for the other results.
CUdpSocket::ReceiveResult CUdpSocket::Poll(CNetAddress& from, std::vector<std::uint8_t>& datagram) {
    datagram.clear();
    if (socket_ < 0)
        return ReceiveResult::kNone;
    // The buffer needs its full size before the call, as recvfrom writes straight into it; it is
    // cut to the real length afterwards.
    datagram.resize(kMaxDatagram);
    sockaddr_in in{};
    socklen_t length = sizeof in;
    ssize_t got;
    do {
        // MSG_TRUNC answers the datagram's real length, so a longer one is seen
        // (and refused) instead of being read cut short.
        got = ::recvfrom(socket_, datagram.data(), datagram.size(), MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&in), &length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        datagram.clear();
        // Nothing waiting is the normal case for a non-blocking socket and is kept apart from real
        // errors.
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReceiveResult::kNone : ReceiveResult::kRefused;
    }
    if (static_cast<std::size_t>(got) > kMaxDatagram || in.sin_family != AF_INET) {
        datagram.clear();
        return ReceiveResult::kRefused;
    }
    // A length of 0 is valid in UDP, so an empty datagram still comes back as kDatagram.
    datagram.resize(static_cast<std::size_t>(got));
    from = FromSockaddr(in);
    return ReceiveResult::kDatagram;
}

// Callers can count index up from 0 until false is returned; out is untouched then. The stored
// entries have port 0, so the wanted port is set on the copy.
bool CUdpSocket::GetBroadcastAddresses(int index, int port, CNetAddress& out) const {
    if (index < 0 || static_cast<std::size_t>(index) >= broadcast_.size())
        return false;
    out = broadcast_[static_cast<std::size_t>(index)];
    out.SetPort(static_cast<std::uint16_t>(port));
    return true;
}
