/*
 * Compresses a list of messages into one run of bytes, in list order.
 */
#include "writers/squeeze_writer.h"

#include "foundation/byte_stream.h"
#include "foundation/lz_codec.h"

namespace writers {

std::vector<std::uint8_t> BuildSqueezedBlocks(const std::vector<std::vector<std::uint8_t>>& messages) {
    // One codec for the whole list: its state carries over, so the order of the messages matters.
    CLzCodec codec;
    CByteBuffer out;
    for (const std::vector<std::uint8_t>& message : messages) {
        CByteBuffer input;
        // An empty message still goes through Compress, with an empty input.
        if (!message.empty())
            input.Write(message.data(), static_cast<int>(message.size()));
        codec.Compress(input, out);
    }
    return std::vector<std::uint8_t>(out.GetData(), out.GetData() + out.GetDataEnd());
}

} // namespace writers
