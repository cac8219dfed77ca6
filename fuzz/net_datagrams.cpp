// Datagrams from anywhere into a server session and a client session in each
// state. The first byte picks the state; the rest is a list of datagrams,
// each [uint8 sender][uint16 length][bytes]. Sessions never send more than a
// datagram, keep their links and received objects within bounds, and survive
// updates in between.
#include <cstddef>
#include <cstdint>

#include "net/net_limits.h"
#include "net_fuzz_support.h"

namespace {

constexpr std::int32_t kMagic = 0x00C0FFEE;

void Check(CNetSession& session) {
    if (session.GetLinks().size() > 256)
        __builtin_trap();
    for (auto& link : session.GetLinks())
        if (link.Get() && link->GetReceivedEntryCount() > kMaxReceivedEntries)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const int state = data[0] % 5;
    TRefHandle<CNetSession> session;
    CNetClientSession* client = nullptr;
    if (state <= 1) {
        auto* server = new CNetServerSession;
        session.Assign(server);
        if (state == 1) { // an accepted login waits for its first packet
            std::uint8_t login[13] = {kDatagramLogin, 0xEE, 0xFF, 0xC0, 0x00, 7, 0, 0, 0, 0xD4, 0x30, 0, 0};
            server->SetProtocolMagic(kMagic);
            server->HandleDatagram(CNetAddress::FromParts(10, 0, 0, 1, 1), login, sizeof login);
        }
    } else if (state <= 3) {
        client = new CNetClientSession;
        session.Assign(client);
    } else {
        session.Assign(new CNetSession);
    }
    session->SetProtocolMagic(kMagic);
    session->SetPort(std::make_unique<netfuzz::CQuietPort>());
    netfuzz::RegisterTypes(*session.Get());
    const CNetAddress server = CNetAddress::FromParts(10, 0, 0, 1, 1);
    if (client) {
        client->Connect(server, {1, 2, 3});
        if (state == 3) {
            std::uint8_t accepted[5] = {kDatagramAccepted};
            const std::uint32_t id = static_cast<std::uint32_t>(client->GetOwnLinkId());
            for (int i = 0; i < 4; ++i)
                accepted[1 + i] = static_cast<std::uint8_t>(id >> (8 * i));
            client->HandleDatagram(server, accepted, sizeof accepted);
        }
    } else if (state == 4) {
        session->AddClient(server, 7, 12500);
    }
    std::size_t at = 1;
    int count = 0;
    while (at + 3 <= size && count < 2000) {
        const int sender = data[at] % 4;
        const std::size_t length = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        const std::size_t take = length < size - at ? length : size - at;
        const CNetAddress from = CNetAddress::FromParts(10, 0, 0, static_cast<std::uint8_t>(1 + sender), 1);
        session->HandleDatagram(from, data + at, take);
        at += take;
        if (++count % 8 == 0)
            session->Update(0.05);
        Check(*session.Get());
    }
    session->Update(1.0);
    Check(*session.Get());
    return 0;
}
