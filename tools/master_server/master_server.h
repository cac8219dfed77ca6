// A small master server for tests and local play: servers register with a
// session record over UDP and get [255][session id][master id] back; clients
// connect over TCP, send their list stamp and receive the list of servers
// heard from within the last 60 seconds, then the connection closes.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/udp_socket.h"

class CMasterServerStandIn {
public:
    static constexpr int kDefaultPort = 28004;
    static constexpr double kKeepSeconds = 60.0;

    CMasterServerStandIn() = default;
    ~CMasterServerStandIn();
    CMasterServerStandIn(const CMasterServerStandIn&) = delete;
    CMasterServerStandIn& operator=(const CMasterServerStandIn&) = delete;

    // Binds UDP and TCP on 127.0.0.1 (loopbackOnly) or every address; port 0
    // lets the system pick (each may then differ).
    bool Open(int udpPort, int tcpPort, bool loopbackOnly);
    int GetUdpPort() const { return udp_.GetLocalPort(); }
    int GetTcpPort() const { return tcpPort_; }

    // Answers waiting registrations and list requests; `now` in seconds.
    void Poll(double now);

    struct Server {
        std::int32_t masterId = 0;
        std::vector<std::uint8_t> record; // as received, master id filled in
        double lastHeard = 0;
    };
    // Registered servers by (address, session id).
    const std::map<std::pair<CNetAddress, std::int32_t>, Server>& GetServers() const { return servers_; }
    // The data part of a list answer (before squeezing).
    std::vector<std::uint8_t> ListData() const;

private:
    void OnRecord(const CNetAddress& from, const std::vector<std::uint8_t>& datagram, double now);
    void AcceptClients();
    void ServeClients();

    struct Client {
        int socket = -1;
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> answer;
        std::size_t sent = 0;
    };
    CUdpSocket udp_{[] { return std::optional<CNetAddress>(); }};
    int listener_ = -1;
    int tcpPort_ = 0;
    std::int32_t nextMasterId_ = 1;
    std::map<std::pair<CNetAddress, std::int32_t>, Server> servers_;
    std::vector<Client> clients_;
};
