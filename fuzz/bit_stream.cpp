// Bit and byte reads over arbitrary data, driven by a script at the input's
// start: bits of every width, raw bytes, spans and length-prefixed strings, on
// a view and on a buffer. Every read must stay within the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"

namespace {

void Run(CByteStream& stream, const std::uint8_t* script, std::size_t steps) {
    CBitStream bits;
    bits.BeginRead(stream, stream.GetRemaining());
    std::vector<std::uint8_t> scratch(64);
    std::string text;
    for (std::size_t i = 0; i < steps; ++i) {
        const unsigned op = script[i] & 7u, arg = script[i] >> 3;
        switch (op) {
        case 0:
            bits.ReadBit();
            break;
        case 1:
            bits.ReadBits(static_cast<int>(arg % 25));
            break;
        case 2:
            bits.ReadBytes(scratch.data(), arg);
            break;
        case 3:
            bits.ReadSpan(arg);
            break;
        case 4:
            // Back to byte reads at the cursor, then a fresh bit cursor.
            bits.EndRead();
            stream.ReadString(text, static_cast<int>(arg) - 1);
            bits.BeginRead(stream, stream.GetRemaining());
            break;
        case 5:
            bits.EndRead();
            stream.Read(scratch.data(), static_cast<int>(arg));
            bits.BeginRead(stream, stream.GetRemaining());
            break;
        case 6:
            bits.EndRead();
            stream.Seek(arg * 3);
            bits.BeginRead(stream, stream.GetRemaining());
            break;
        default:
            bits.ReadBits(24);
            break;
        }
    }
    bits.EndRead();
    // A buffer may be sought past its data, never past its storage.
    if (stream.GetPosition() - stream.GetBase() > stream.GetWindowSize())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const std::size_t steps = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* script = data + 1;
    const std::uint8_t* payload = data + 1 + steps;
    const std::size_t payloadSize = size - 1 - steps;

    // Exactly the payload's memory, so that a stray read shows up at once.
    std::vector<std::uint8_t> copy(payload, payload + payloadSize);
    CByteView view(copy.data(), static_cast<std::int64_t>(copy.size()));
    Run(view, script, steps);

    CByteBuffer buffer;
    if (payloadSize > 0)
        buffer.Write(payload, static_cast<int>(payloadSize));
    buffer.Seek(0);
    Run(buffer, script, steps);

    const std::uint8_t* cursor = payload;
    std::string s;
    while (ReadLenCString(s, cursor, payload + payloadSize)) {
    }
    cursor = payload;
    while (ReadLenStdString(s, cursor, payload + payloadSize)) {
    }
    return 0;
}
