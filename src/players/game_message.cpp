/*
 * Packs game records into one squeezed block for the link and, at the other end, expands the block
 * and hands each record to its handler. The codec carries state from message to message, so blocks
 * must be expanded in the order they were squeezed. Parse reads only the id byte; a handler takes
 * no stream argument, so it must read its whole payload from the very stream being parsed, or the
 * next id comes from the wrong byte.
 */
#include "players/game_message.h"

#include <string>

#include "foundation/byte_stream.h"
#include "net/message_link.h"
#include "net/net_limits.h"
#include "players/player_protocol.h"

std::int64_t LargestSqueezedMessage(CMessageLink* link) {
    // A framed link refuses more than its largest frame; an in-process link
    // takes whatever the raw bound can squeeze to (nine bits per byte at worst).
    if (dynamic_cast<CFramedLink*>(link))
        return kMaxMessageBytes;
    // For the 512 KiB raw bound this gives 16 + 589,824 + 1 = 589,841 bytes. A null link ends here
    // too, because the cast of a null pointer yields null.
    return 16 + static_cast<std::int64_t>(kMaxRawGameMessage) * 9 / 8 + 1;
}

bool SqueezeMessage(CMemoryStream& records, CLzCodec& codec, CMemoryStream& out, std::int64_t maxSqueezed) {
    const std::int64_t size = records.GetSize();
    out.Resize(0);
    if (size > static_cast<std::int64_t>(kMaxRawGameMessage))
        return false;
    static const std::uint8_t kNothing = 0;
    // For an empty stream the view gets a real address with length 0, whatever GetBuffer returns
    // then.
    CByteView input(size > 0 ? records.GetBuffer() : &kNothing, size);
    CByteBuffer squeezed;
    codec.Compress(input, squeezed);
    squeezed.UpdateEnd();
    const std::int64_t squeezedSize = squeezed.GetDataEnd();
    if (squeezedSize > maxSqueezed)
        return false;
    out.Write(squeezed.GetData(), static_cast<int>(squeezedSize));
    out.Seek(0);
    out.SetGood(true);
    return true;
}

bool UnsqueezeMessage(CMemoryStream& message, CLzCodec& codec, CMemoryStream& out) {
    out.Resize(0);
    out.SetGood(true);
    static const std::uint8_t kNothing = 0;
    const std::int64_t size = message.GetSize();
    CByteView input(size > 0 ? message.GetBuffer() : &kNothing, size);
    CByteBuffer expanded;
    if (!codec.Decompress(input, expanded, kMaxRawGameMessage) || input.GetRemaining() != 0)
        return false;
    expanded.UpdateEnd();
    const std::int64_t raw = expanded.GetDataEnd();
    if (raw > 0)
        out.Write(expanded.GetData(), static_cast<int>(raw));
    out.Seek(0);
    out.SetGood(true);
    return true;
}

bool IsPrintableText(const char* text, int fieldSize, int minLength) {
    for (int i = 0; i < fieldSize; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes after the first zero are not looked at. With minLength 1, "ab", zero, 0xFF passes
        // at index 2, while a field that starts with zero fails because 0 is below 1.
        if (c == 0)
            return i >= minLength;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

bool ReadMessageText(CStream& in, std::string& out, int maxLength) {
    out.clear();
    for (;;) {
        std::uint8_t c = 0;
        if (in.Read(&c, 1) != 1) {
            in.SetGood(false);
            return false;
        }
        if (c == 0)
            return true;
        // The terminator is tested first, so a text of exactly maxLength passes: with maxLength 3,
        // "abc" and its zero are read, but "abcd" fails at the d.
        if (static_cast<int>(out.size()) >= maxLength) {
            in.SetGood(false);
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
}

void WriteMessageText(CStream& out, const std::string& text) {
    // The extra byte is the terminator. The text must hold no zero of its own, since the reader
    // would stop there and leave the rest to be read as the next field.
    out.Write(text.c_str(), static_cast<int>(text.size()) + 1);
}

void CMessageHandlerTable::Clear() {
    for (Handler& h : handlers_)
        h = nullptr;
}

void CMessageHandlerTable::Register(std::uint8_t id, Handler handler) {
    handlers_[id] = std::move(handler);
}

CMessageHandlerTable::Outcome CMessageHandlerTable::Parse(CMemoryStream& in, const MessageReportTexts& texts,
                                                          const std::function<bool(std::uint8_t)>& gate,
                                                          const std::function<bool()>& stop) const {
    in.Seek(0);
    in.SetGood(true);
    std::int32_t previous = 0xFF;
    std::int32_t current = 0xFF;
    for (;;) {
        // A handler that read past the end is caught here, before the next record.
        if (!in.IsGood()) {
            // The ids have not moved on yet: after records 5 and 9, an overrun in 9 reports 5 and
            // 9.
            ReportProtocolError(texts.readError, previous, current);
            return Outcome::kError;
        }
        previous = current;
        std::uint8_t id = 0;
        if (in.Read(&id, 1) != 1)
            return Outcome::kDone;
        current = id;
        // Asked before the handler lookup, so a refused id without a handler drops the message and
        // reports no error.
        if (gate && !gate(id))
            return Outcome::kDropped;
        if (!handlers_[id]) {
            ReportProtocolError(texts.noHandler, previous, current);
            return Outcome::kError;
        }
        if (!handlers_[id]()) {
            ReportProtocolError(texts.handlerFailed, previous, current);
            return Outcome::kError;
        }
        if (stop && stop())
            return Outcome::kStopped;
    }
}

Vector3 ReadVector(CStream& in) {
    Vector3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}
