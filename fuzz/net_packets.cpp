// Data packets into a linked peer whose session knows two replicated types,
// one of them with references. Each packet is [uint16 length][bytes after the
// kind byte]. The peer is either kept or dropped cleanly; objects the link
// received stay within bounds, and dropping the peer removes every one.
#include <cstddef>
#include <cstdint>

#include "net/net_limits.h"
#include "net_fuzz_support.h"

namespace {

class CCountingSession : public CNetSession {
public:
    CCountingSession() {
        netfuzz::RegisterTypes(*this);
        for (std::uint8_t type : {1, 2}) {
            AddHandler(kOnCreate, type, [this](CNetSession&, CReplicatedObject&) { ++live; });
            AddHandler(kOnRemove, type, [this](CNetSession&, CReplicatedObject&) { --live; });
        }
    }
    int live = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    TRefHandle<CCountingSession> session(new CCountingSession);
    session->SetPort(std::make_unique<netfuzz::CQuietPort>());
    const CNetAddress peer = CNetAddress::FromParts(10, 0, 0, 1, 1);
    session->AddClient(peer, 1, 50000);
    std::size_t at = 0;
    std::vector<std::uint8_t> datagram;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        datagram.assign(1, 0);
        datagram.insert(datagram.end(), data + at, data + at + take);
        at += take;
        session->HandleDatagram(peer, datagram.data(), datagram.size());
        CNetLink* link = session->FindLinkObject(peer);
        if (!link)
            break;
        if (link->GetReceivedEntryCount() > kMaxReceivedEntries ||
            link->GetEarlyBlockCount() > kMaxEarlyBytes)
            __builtin_trap();
        std::vector<std::uint8_t> stream;
        link->TakeIncoming(stream);
        session->Update(0.01);
    }
    if (CNetLink* link = session->FindLinkObject(peer)) {
        (void)link;
        session->RemoveClient(session->FindLink(peer));
    }
    // Every object the peer made was removed with it (created minus removed).
    if (session->live > 0)
        __builtin_trap();
    return 0;
}
