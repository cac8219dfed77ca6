/*
 * Collects session records from game servers over UDP and hands the current table to TCP clients
 * as one length-prefixed, compressed block. Poll drives everything on the caller's thread and in a
 * fixed order: records first, then expiry, then new clients, then transfers, so a list built in a
 * poll already includes the records read in it. The TCP sockets do not block; an unfinished
 * transfer keeps its state in its Client entry until the next poll. Open has to succeed before the
 * first Poll.
 */
#include "master_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "foundation/lz_codec.h"
#include "net/session_info.h"

CMasterServerStandIn::~CMasterServerStandIn() {
    for (Client& client : clients_)
        ::close(client.socket);
    if (listener_ >= 0)
        ::close(listener_);
}

bool CMasterServerStandIn::Open(int udpPort, int tcpPort, bool loopbackOnly) {
    if (!(loopbackOnly ? udp_.OpenLoopback(udpPort) : udp_.Open(udpPort)))
        return false;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        return false;
    // Lets a restarted server bind its port while connections of the previous run still linger in
    // the TCP stack.
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        return false;
    ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
    // With tcpPort 0 the number is chosen at bind, so the bound address is read back to learn it.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    tcpPort_ = ntohs(address.sin_port);
    return true;
}

void CMasterServerStandIn::Poll(double now) {
    CNetAddress from;
    std::vector<std::uint8_t> datagram;
    // The cap of 256 datagrams keeps a steady stream of records from holding up expiry and the TCP
    // clients; what is left waits for the next poll.
    for (int i = 0; i < 256 && udp_.Receive(from, datagram); ++i)
        OnRecord(from, datagram, now);
    for (auto it = servers_.begin(); it != servers_.end();) {
        // The limit itself still counts as fresh: a server last heard 60.0 seconds ago stays, one
        // at 60.1 goes.
        if (now - it->second.lastHeard > kKeepSeconds)
            it = servers_.erase(it);
        else
            ++it;
    }
    AcceptClients();
    ServeClients();
}

void CMasterServerStandIn::OnRecord(const CNetAddress& from, const std::vector<std::uint8_t>& datagram,
                                    double now) {
    CByteView in(datagram.data(), static_cast<std::int64_t>(datagram.size()));
    CSessionRecord record;
    if (!record.Read(in))
        return;
    // A first record creates the entry with masterId 0, which marks it as new; real ids start at
    // 1. Later records with the same address and session id keep the id and refresh the data and
    // the time. A server that returns after expiry gets a new id.
    Server& server = servers_[{from, record.sessionId}];
    if (server.masterId == 0)
        server.masterId = nextMasterId_++;
    record.masterId = server.masterId;
    // The record is written out again, not copied from the datagram, so that the stored bytes
    // carry the master id set above.
    CByteBuffer stored;
    record.Write(stored);
    server.record.assign(stored.GetData(), stored.GetData() + stored.GetDataEnd());
    server.lastHeard = now;
    // Byte 0 is the marker, bytes 1..4 hold the session id and bytes 5..8 the master id, low byte
    // first: master id 1 goes out as 1, 0, 0, 0.
    std::vector<std::uint8_t> answer(9);
    answer[0] = 255;
    PutU32LE(&answer[1], static_cast<std::uint32_t>(record.sessionId));
    PutU32LE(&answer[5], static_cast<std::uint32_t>(server.masterId));
    udp_.SendTo(from, answer.data(), answer.size());
}

std::vector<std::uint8_t> CMasterServerStandIn::ListData() const {
    std::vector<std::uint8_t> data;
    // Entries come in key order, by address and then session id. No count or length is put between
    // them, so a reader must tell from each record where it ends.
    for (const auto& [key, server] : servers_) {
        const auto& address = key.first.GetBytes();
        data.insert(data.end(), address.begin(), address.end());
        data.insert(data.end(), server.record.begin(), server.record.end());
    }
    return data;
}

void CMasterServerStandIn::AcceptClients() {
    for (;;) {
        // The listener does not block, so an empty queue gives a negative result and ends the
        // loop.
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0)
            return;
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
        clients_.push_back({socket, {}, {}, 0});
    }
}

void CMasterServerStandIn::ServeClients() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& client = *it;
        bool done = false;
        if (client.request.size() < 4) {
            std::uint8_t bytes[4];
            // The four request bytes may arrive in pieces, so only the missing ones are asked for:
            // after one byte, three more. A result of 0 means the client has closed its side; an
            // error other than "would block" also ends it.
            const ssize_t got = ::recv(client.socket, bytes, 4 - client.request.size(), 0);
            if (got > 0)
                client.request.insert(client.request.end(), bytes, bytes + got);
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                done = true;
            // Runs once for a client, since the outer test fails when four bytes are in. The list
            // is fixed here: servers that register during a slow transfer do not change it. The
            // value of the stamp is not looked at.
            if (client.request.size() == 4) {
                std::vector<std::uint8_t> data = ListData();
                CByteView input(data.data(), static_cast<std::int64_t>(data.size()));
                CByteBuffer squeezed;
                CLzCodec codec;
                if (data.empty())
                    squeezed.WriteUInt32(0); // an empty block: the codec takes no empty input
                else
                    codec.Compress(input, squeezed);
                squeezed.UpdateEnd();
                client.answer.resize(4);
                // The length counts its own four bytes as well: a block of 100 bytes is announced
                // as 104.
                PutU32LE(client.answer.data(), static_cast<std::uint32_t>(4 + squeezed.GetDataEnd()));
                client.answer.insert(client.answer.end(), squeezed.GetData(),
                                     squeezed.GetData() + squeezed.GetDataEnd());
            }
        }
        if (!done && !client.answer.empty()) {
            // Sending resumes at client.sent after a partial write. MSG_NOSIGNAL turns a vanished
            // client into an error result; without it SIGPIPE could end the process.
            const ssize_t put = ::send(client.socket, client.answer.data() + client.sent,
                                       client.answer.size() - client.sent, MSG_NOSIGNAL);
            if (put > 0)
                client.sent += static_cast<std::size_t>(put);
            else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                done = true;
            if (client.sent == client.answer.size())
                done = true;
        }
        if (done) {
            ::close(client.socket);
            // erase gives the next client, so the iterator must not be advanced as well.
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}
