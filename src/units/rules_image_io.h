// Reads or writes the fixed little-endian byte images of the rule records
// field by field, so that one listing of a layout serves both directions.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/little_endian.h"

namespace rulesimage {

class ImageIo {
public:
    ImageIo(std::uint8_t* image, std::size_t size, bool writing)
        : p_(image), size_(size), writing_(writing) {}

    void Bytes(std::uint8_t* v, std::size_t n) {
        if (writing_)
            std::memcpy(p_ + pos_, v, n);
        else
            std::memcpy(v, p_ + pos_, n);
        pos_ += n;
    }
    void U8(std::uint8_t& v) { Bytes(&v, 1); }
    void U16(std::uint16_t& v) {
        if (writing_)
            PutU16LE(p_ + pos_, v);
        else
            v = GetU16LE(p_ + pos_);
        pos_ += 2;
    }
    void I16(std::int16_t& v) {
        std::uint16_t u = static_cast<std::uint16_t>(v);
        U16(u);
        v = static_cast<std::int16_t>(u);
    }
    void U32(std::uint32_t& v) {
        if (writing_)
            PutU32LE(p_ + pos_, v);
        else
            v = GetU32LE(p_ + pos_);
        pos_ += 4;
    }
    void I32(std::int32_t& v) {
        std::uint32_t u = static_cast<std::uint32_t>(v);
        U32(u);
        v = static_cast<std::int32_t>(u);
    }
    // `checked`: a value the rules compute with, which must be finite.
    void F32(float& v, bool checked = true) {
        if (writing_)
            PutF32LE(p_ + pos_, v);
        else
            v = GetF32LE(p_ + pos_);
        if (checked && !std::isfinite(v))
            finite_ = false;
        pos_ += 4;
    }
    template <std::size_t N> void F32s(float (&v)[N], bool checked = true) {
        for (float& f : v)
            F32(f, checked);
    }
    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return size_; }
    bool AllFinite() const { return finite_; }

private:
    std::uint8_t* p_;
    std::size_t size_;
    bool writing_;
    std::size_t pos_ = 0;
    bool finite_ = true;
};

// The image of a record, written by `visit` (ImageIo&, Record&).
template <std::size_t N, class Record, class Visit>
std::array<std::uint8_t, N> WriteImage(Record copy, Visit visit) {
    std::array<std::uint8_t, N> image{};
    ImageIo io(image.data(), N, true);
    visit(io, copy);
    return image;
}

// Reads the first `length` (at most N) bytes of an image into `record`;
// false when a value the rules compute with is not finite.
template <std::size_t N, class Record, class Visit>
bool ReadImage(const std::uint8_t* image, std::size_t length, Record& record, Visit visit) {
    std::array<std::uint8_t, N> buffer{};
    std::memcpy(buffer.data(), image, length);
    ImageIo io(buffer.data(), length, false);
    visit(io, record);
    return io.AllFinite();
}

} // namespace rulesimage
