// A data packet with an acknowledgement and a full 204-byte stream block,
// built, sent, received, dispatched and applied by two peer links over the
// loopback sockets, beside raw sendto and recvfrom of datagrams of the same
// size on the same sockets in the same run. Each iteration moves one packet
// each way, so both links send, acknowledge and take stream bytes.
//
// Counters: packets_per_second for both; the link figure should stay within
// 1.5 times the raw cost per packet.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "net/datagram_port.h"
#include "net/net_limits.h"
#include "net/net_session.h"

namespace {

struct LoopbackPair {
    TRefHandle<CNetSession> a{new CNetSession};
    TRefHandle<CNetSession> b{new CNetSession};
    CUdpSocket* socketA = nullptr;
    CUdpSocket* socketB = nullptr;
    CNetLink* linkA = nullptr;
    CNetLink* linkB = nullptr;

    LoopbackPair() {
        a->SetPort(std::make_unique<CUdpDatagramPort>([] { return std::optional<CNetAddress>(); }));
        b->SetPort(std::make_unique<CUdpDatagramPort>([] { return std::optional<CNetAddress>(); }));
        socketA = a->GetSocket();
        socketB = b->GetSocket();
        socketA->OpenLoopback(0);
        socketB->OpenLoopback(0);
        const CNetAddress toA =
            CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(socketA->GetLocalPort()));
        const CNetAddress toB =
            CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(socketB->GetLocalPort()));
        linkA = a->AddClient(toB, 1, 50000);
        linkB = b->AddClient(toA, 1, 50000);
    }
};

// One packet from `from` taken in by `to`'s session (waiting for loopback delivery).
void Move(CNetLink& from, CNetSession& toSession, CNetLink& to, const std::vector<std::uint8_t>& block,
          std::vector<std::uint8_t>& drain) {
    from.AppendOutgoing(block.data(), block.size());
    from.SendDataPacket(kPacketSizeLimit);
    const std::int64_t before = to.GetHighestReceived();
    while (to.GetHighestReceived() == before)
        toSession.Update(0.0);
    drain.clear();
    to.TakeIncoming(drain);
}

void BM_PeerLinkPackets(benchmark::State& state) {
    LoopbackPair pair;
    const std::vector<std::uint8_t> block(kMaxBlockBytes, 0x5A);
    std::vector<std::uint8_t> drain;
    for (auto _ : state) {
        Move(*pair.linkA, *pair.b.Get(), *pair.linkB, block, drain);
        Move(*pair.linkB, *pair.a.Get(), *pair.linkA, block, drain);
        benchmark::DoNotOptimize(drain.data());
    }
    if (drain.size() != block.size() || pair.linkA->GetPendingPacketCount() > 2)
        state.SkipWithError("stream bytes or acknowledgements went missing");
    state.counters["packets_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerLinkPackets);

// The same sockets and datagram size with nothing but sendto and recvfrom.
void BM_RawDatagrams(benchmark::State& state) {
    LoopbackPair pair;
    const std::size_t size = 1 + kPacketHeaderBytes + kMaxBlockBytes; // what a link packet here weighs
    const std::vector<std::uint8_t> datagram(size, 0x5A);
    const CNetAddress toA =
        CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(pair.socketA->GetLocalPort()));
    const CNetAddress toB =
        CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(pair.socketB->GetLocalPort()));
    std::vector<std::uint8_t> got;
    CNetAddress from;
    for (auto _ : state) {
        pair.socketA->SendTo(toB, datagram.data(), datagram.size());
        while (!pair.socketB->Receive(from, got)) {
        }
        pair.socketB->SendTo(toA, datagram.data(), datagram.size());
        while (!pair.socketA->Receive(from, got)) {
        }
        benchmark::DoNotOptimize(got.data());
    }
    if (got.size() != size)
        state.SkipWithError("datagram size changed on the way");
    state.counters["packets_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawDatagrams);

} // namespace

BENCHMARK_MAIN();
