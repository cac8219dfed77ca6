// Where a session's datagrams go and come from: the UDP socket in the game,
// a shim around it in tests that drops, copies or holds back datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/udp_socket.h"

class IDatagramPort {
public:
    virtual ~IDatagramPort() = default;
    virtual bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) = 0;
    virtual CUdpSocket::ReceiveResult Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) = 0;
    virtual bool IsLanAddress(const CNetAddress& address) = 0;
    // Where a session search broadcasts (port 0); none by default.
    virtual std::vector<CNetAddress> GetBroadcastList() { return {}; }
};

class CUdpDatagramPort : public IDatagramPort {
public:
    CUdpDatagramPort() = default;
    explicit CUdpDatagramPort(const HostAddressSource& hostSource) : socket_(hostSource) {}

    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        return socket_.SendTo(address, data, size);
    }
    CUdpSocket::ReceiveResult Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) override {
        return socket_.Poll(from, datagram);
    }
    bool IsLanAddress(const CNetAddress& address) override { return socket_.IsLanAddress(address); }
    std::vector<CNetAddress> GetBroadcastList() override { return socket_.GetBroadcastList(); }

    CUdpSocket& GetSocket() { return socket_; }

private:
    CUdpSocket socket_;
};
