// Game messages between the two protocol halves of a player. A message is
// one squeezed block of records [byte id][payload] with no lengths: only the
// handler of an id knows how long its payload is, so a bad record ends the
// whole message and the link with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/string_helpers.h"
#include "foundation/lz_codec.h"
#include "foundation/stream.h"
#include "foundation/vector_math.h"

// The largest unsqueezed message either side accepts.
inline constexpr std::uint32_t kMaxRawGameMessage = 512u * 1024u;

// The largest squeezed message the link takes.
class CMessageLink;
std::int64_t LargestSqueezedMessage(CMessageLink* link);

// Squeezes the whole content of `records` with the codec (which continues
// from the previous message of this direction) into `out`, rewound. False,
// with `out` emptied, when the records exceed the largest raw message or the
// result exceeds maxSqueezed; the codec is then out of step with the peer's,
// so the caller must close the link.
bool SqueezeMessage(CMemoryStream& records, CLzCodec& codec, CMemoryStream& out, std::int64_t maxSqueezed);

// Unsqueezes one received message into `out`, rewound with its good flag set.
// False when the block is bad, too large or leaves bytes over.
bool UnsqueezeMessage(CMemoryStream& message, CLzCodec& codec, CMemoryStream& out);

// True when, within the first fieldSize bytes, every byte before the first
// zero is plain printable ASCII (0x20 to 0x7E) and that zero lies at index
// minLength or later. A field without a zero in it counts as valid.
bool IsPrintableText(const char* text, int fieldSize, int minLength);

// Reads a zero-terminated text of at most maxLength bytes (terminator not
// counted). False, with the stream's good flag cleared, when it runs out or
// the text is longer.
bool ReadMessageText(CStream& in, std::string& out, int maxLength);
void WriteMessageText(CStream& out, const std::string& text);
// Three float32 values x, y, z; the caller tests the stream.
Vector3 ReadVector(CStream& in);

// The texts a parse loop reports with; each holds two %x places.
struct MessageReportTexts {
    const char* readError;
    const char* noHandler;
    const char* handlerFailed;
};

// The handler table of one protocol half: one entry per id byte.
class CMessageHandlerTable {
public:
    using Handler = std::function<bool()>;

    void Clear();
    void Register(std::uint8_t id, Handler handler);
    bool Has(std::uint8_t id) const { return static_cast<bool>(handlers_[id]); }

    enum class Outcome {
        kDone,    // every record handled
        kError,   // reported as a protocol error
        kDropped, // the gate refused an id: the rest of the message is dropped
        kStopped, // the stop test held after a handler
    };

    // Parses the stream from its start. `gate` (may be empty) says whether
    // an id is accepted in the half's state; `stop` (may be empty) is asked
    // after each handler that succeeded. The ids of the failing record and
    // of the one before it (0xFF for none) go to the report.
    Outcome Parse(CMemoryStream& in, const MessageReportTexts& texts,
                  const std::function<bool(std::uint8_t)>& gate, const std::function<bool()>& stop) const;

private:
    std::array<Handler, 256> handlers_{};
};

