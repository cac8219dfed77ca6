// Splits a fuzz input into messages of [uint16 length][bytes] each (the last
// one cut at the input's end) and hands each, as a stream at its start, to
// `read` until it answers false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/stream.h"

namespace fuzzframes {

template <class Read>
void ForEachMessage(const std::uint8_t* data, std::size_t size, Read&& read) {
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t n = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
        at += 2;
        const std::size_t take = n < size - at ? n : size - at;
        CMemoryStream message;
        if (take > 0)
            message.Write(data + at, static_cast<int>(take));
        message.Seek(0);
        at += take;
        if (!read(message))
            break;
    }
}

} // namespace fuzzframes
