// The replay digest is FNV-1a over little-endian bytes: the published test
// vectors hold, and every kind of value adds exactly its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "foundation/state_digest.h"

namespace {

// The plain definition, byte by byte, to hold the class against.
std::uint64_t Reference(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

TEST(StateDigest, PublishedVectorsHold) {
    // The FNV-1a 64-bit vectors of its authors' test suite.
    const struct {
        const char* text;
        std::uint64_t digest;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases) {
        CStateDigest d;
        d.AddBytes(c.text, std::strlen(c.text));
        EXPECT_EQ(d.Get(), c.digest) << '"' << c.text << '"';
    }
}

TEST(StateDigest, ValuesAddTheirLittleEndianBytes) {
    const struct {
        const char* name;
        void (*add)(CStateDigest&);
        std::uint8_t bytes[8];
        std::size_t size;
    } cases[] = {
        {"uint32", [](CStateDigest& d) { d.Add(std::uint32_t(0x04030201u)); }, {1, 2, 3, 4}, 4},
        {"int32 -2", [](CStateDigest& d) { d.Add(std::int32_t(-2)); }, {0xFE, 0xFF, 0xFF, 0xFF}, 4},
        {"float 1", [](CStateDigest& d) { d.Add(1.0f); }, {0x00, 0x00, 0x80, 0x3F}, 4},
        {"float -0", [](CStateDigest& d) { d.Add(-0.0f); }, {0x00, 0x00, 0x00, 0x80}, 4},
        {"uint64",
         [](CStateDigest& d) { d.Add(std::uint64_t(0x0807060504030201ull)); },
         {1, 2, 3, 4, 5, 6, 7, 8},
         8},
        {"byte", [](CStateDigest& d) { d.AddByte(0x7F); }, {0x7F}, 1},
    };
    for (const auto& c : cases) {
        CStateDigest d;
        c.add(d);
        EXPECT_EQ(d.Get(), Reference(c.bytes, c.size)) << c.name;
    }
}

TEST(StateDigest, OrderAndSignOfZeroCount) {
    CStateDigest ab, ba, plus, minus;
    ab.Add(std::int32_t(1));
    ab.Add(std::int32_t(2));
    ba.Add(std::int32_t(2));
    ba.Add(std::int32_t(1));
    EXPECT_NE(ab.Get(), ba.Get());
    plus.Add(0.0f);
    minus.Add(-0.0f);
    EXPECT_NE(plus.Get(), minus.Get());
}

} // namespace
