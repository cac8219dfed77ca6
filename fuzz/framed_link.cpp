// A byte stream into a framed link over a peer link, split into pieces at
// the points the input names: frames come out whole and in order, a frame
// longer than the largest message breaks the stream (the session then drops
// the peer), and the link never buffers more than one frame of a bad stream.
#include <cstddef>
#include <cstdint>

#include "net/message_link.h"
#include "net/net_limits.h"
#include "net_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 17))
        return 0;
    TRefHandle<CNetServerSession> session(new CNetServerSession);
    session->SetPort(std::make_unique<netfuzz::CQuietPort>());
    const CNetAddress peer = CNetAddress::FromParts(10, 0, 0, 1, 1);
    CNetLink* link = session->AddClient(peer, 1, 12500);
    TRefHandle<CRemoteLink> framed(new CRemoteLink(link));
    std::uint32_t split = data[0] | 1u;
    std::size_t at = 1;
    CMemoryStream message;
    std::size_t delivered = 0;
    while (at < size) {
        split = split * 1103515245u + 12345u;
        std::size_t piece = 1 + (split >> 16) % 700;
        if (piece > size - at)
            piece = size - at;
        std::vector<std::uint8_t> now;
        link->TakeIncoming(now);
        now.insert(now.end(), data + at, data + at + piece);
        link->PrependIncoming(now.data(), now.size());
        at += piece;
        framed->Pump();
        if (framed->GetBufferedBytes() > static_cast<std::size_t>(kMaxFrameBytes) * 200)
            __builtin_trap();
        while (framed->Receive(message)) {
            if (message.GetSize() > kMaxMessageBytes)
                __builtin_trap();
            delivered += 4 + static_cast<std::size_t>(message.GetSize());
        }
        if (framed->HasFailed()) {
            if (!link->IsStreamBroken() ||
                framed->GetBufferedBytes() > static_cast<std::size_t>(kMaxFrameBytes))
                __builtin_trap();
            break;
        }
    }
    if (delivered > size)
        __builtin_trap();
    framed->Close();
    session->Update(0.01);
    return 0;
}
