// Field-by-field reading of a saved record whose values have fixed sizes: a
// value is read only when its bytes are there, and a float must be a number.
// The first failure ends the read; a derived reader words what it says.
#pragma once

#include <cmath>
#include <cstdint>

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

protected:
    // The failures: the bytes end within `what`, or `what` is not a number.
    // Both return false.
    virtual bool Short(const char* what) = 0;
    virtual bool NotFinite(const char* what) = 0;

private:
    CStream& s_;
};
