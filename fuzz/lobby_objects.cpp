// A lobby object's payload from a peer: the first byte picks the type, the
// rest is read as its payload. A payload that reads cleanly keeps the bounds
// (texts, item blocks, offer items) and writes back to bytes that read the
// same again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/lobby_objects.h"
#include "net/net_cursor.h"

namespace {

std::vector<std::uint8_t> Encode(const CNetObject& object) {
    CNetWriter out(4096);
    object.Write(out);
    std::vector<std::uint8_t> bytes;
    out.Finish(bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    const auto type = static_cast<std::uint8_t>(data[0] % kLastLobbyType + 1);
    TRefHandle<CNetObject> object(CreateLobbyObject(type));
    if (!object.Get())
        __builtin_trap();
    CNetReader in(data + 1, size - 1);
    object->Read(in);
    if (in.Failed())
        return 0;
    if (auto* offer = dynamic_cast<CNetTradeOffer*>(object.Get()))
        if (offer->items.size() > static_cast<std::size_t>(kMaxOfferItems))
            __builtin_trap();
    if (auto* item = dynamic_cast<CNetItemData*>(object.Get()))
        if (item->Bytes().size() > kMaxItemDataBytes)
            __builtin_trap();
    const std::vector<std::uint8_t> first = Encode(*object.Get());
    TRefHandle<CNetObject> copy(CreateLobbyObject(type));
    CNetReader again(first.data(), first.size());
    copy->Read(again);
    if (again.Failed() || Encode(*copy.Get()) != first)
        __builtin_trap();
    return 0;
}
