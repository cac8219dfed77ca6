// Field-by-field reading of a saved record: a value is read only when its
// bytes are there, a float must be a number and a zero-ended text must end
// within its cap. The first failure ends the read; a derived reader words
// what it says.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/stream.h"

class CStreamFieldReader {
public:
    explicit CStreamFieldReader(CStream& stream) : s_(stream) {}
    virtual ~CStreamFieldReader() = default;
    CStreamFieldReader(const CStreamFieldReader&) = delete;
    CStreamFieldReader& operator=(const CStreamFieldReader&) = delete;

    std::int32_t Version() const { return s_.GetVersion(); }
    CStream& Stream() { return s_; }

    bool Need(std::int64_t bytes, const char* what) {
        if (!s_.IsGood() || s_.GetRemaining() < bytes)
            return Short(what);
        return true;
    }
    bool U8(std::uint8_t& v, const char* what) {
        if (!Need(1, what))
            return false;
        v = s_.ReadUInt8();
        return true;
    }
    bool I32(std::int32_t& v, const char* what) {
        if (!Need(4, what))
            return false;
        v = s_.ReadInt32();
        return true;
    }
    bool U32(std::uint32_t& v, const char* what) {
        if (!Need(4, what))
            return false;
        v = s_.ReadUInt32();
        return true;
    }
    bool F32(float& v, const char* what) {
        if (!Need(4, what))
            return false;
        v = s_.ReadFloat();
        if (!std::isfinite(v))
            return NotFinite(what);
        return true;
    }

    // A text and its zero byte, at most `maxLength` bytes before the zero.
    // On failure the position is back at the text's start and `v` is unchanged.
    bool Text(std::string& v, std::int64_t maxLength, const char* what) {
        if (!s_.IsGood())
            return Short(what);
        const int start = s_.GetPosition();
        const std::int64_t cap = std::max<std::int64_t>(maxLength, 0), left = s_.GetRemaining();
        const std::int64_t room = left > cap ? cap + 1 : left;
        std::string text;
        for (std::int64_t i = 0; i < room; ++i) {
            const std::uint8_t c = s_.ReadUInt8();
            if (c == 0) {
                v = std::move(text);
                return true;
            }
            text.push_back(static_cast<char>(c));
        }
        s_.Seek(start);
        if (static_cast<std::int64_t>(text.size()) > cap)
            return TooLong(what);
        return Short(what);
    }

protected:
    // The failures: the bytes end within `what`, `what` is not a number, or
    // the text `what` runs past its cap. All return false.
    virtual bool Short(const char* what) = 0;
    virtual bool NotFinite(const char* what) = 0;
    virtual bool TooLong(const char* what) { return Short(what); }

private:
    CStream& s_;
};
