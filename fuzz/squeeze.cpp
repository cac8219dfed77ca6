// Squeezed blocks as a link receives them: one decoder state across several
// blocks of one input, each bounded by a largest raw length. Then the input
// itself is coded and decoded back in pieces through one state per direction.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/lz_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    // The first byte chooses the largest raw length accepted (1 to 2^20).
    const std::uint32_t maxRaw = 1u << (data[0] % 21);
    CByteView wire(data + 1, static_cast<std::int64_t>(size - 1));
    CLzCodec decoder;
    CByteBuffer received;
    for (int block = 0; block < 64 && wire.GetRemaining() > 0; ++block) {
        const std::int64_t before = wire.GetPosition();
        const std::int64_t outBefore = received.GetDataEnd();
        if (!decoder.Decompress(wire, received, maxRaw)) {
            // A refused block moves nothing and leaves the codec closed until reset.
            if (wire.GetPosition() != before || received.GetDataEnd() != outBefore || !decoder.IsBroken())
                __builtin_trap();
            decoder.Reset();
            break;
        }
        if (wire.GetPosition() < before + 4 || received.GetDataEnd() - outBefore > maxRaw)
            __builtin_trap();
    }

    // Round trip of the input, cut into messages by its own bytes.
    CLzCodec encoder, back;
    CByteBuffer squeezed;
    std::size_t at = 0;
    while (at < size) {
        std::size_t n = std::min<std::size_t>(size - at, 1 + data[at] * 4u);
        CByteBuffer message;
        message.Write(data + at, static_cast<int>(n));
        encoder.Compress(message, squeezed);
        at += n;
    }
    squeezed.Seek(0);
    CByteBuffer unsqueezed;
    while (squeezed.GetRemaining() > 0)
        if (!back.Decompress(squeezed, unsqueezed, 1u << 16))
            __builtin_trap();
    if (unsqueezed.GetDataEnd() != static_cast<std::int64_t>(size) ||
        std::memcmp(unsqueezed.GetData(), data, size) != 0)
        __builtin_trap();
    return 0;
}
