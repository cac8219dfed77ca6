/*
 * Checks CNamedVariables, a set of named floats, and the functions that turn names into hashes and
 * object ids. Setting a zero or a NaN removes an entry, whereas Lookup and Load can leave an entry
 * whose value is zero. The save tests fix the exact byte layout, and the load tests require that a
 * list is taken over completely or not at all. Saved and Feed move bytes between a set, a memory
 * stream and a vector for comparison.
 */
#include "foundation/named_variables.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"

namespace {

std::vector<std::uint8_t> Saved(const CNamedVariables& set) {
    CMemoryStream stream;
    set.Save(stream);
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Writing leaves the position behind the last byte, so the stream is rewound for Load to start at
// the first.
void Feed(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes) {
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
}

} // namespace

TEST(NamedVariables, ZeroMeansAbsent) {
    CNamedVariables set;
    set.Set("q.a", 0.0f);
    EXPECT_FALSE(set.Contains("q.a"));
    set.Set("q.a", 2.0f);
    EXPECT_EQ(set.Get("q.a"), 2.0f);
    // Negative zero compares equal to zero, so it removes the 2.0 stored before; Get then gives 0
    // for the absent name.
    set.Set("q.a", -0.0f);
    EXPECT_FALSE(set.Contains("q.a"));
    EXPECT_EQ(set.Get("q.a"), 0.0f);
    set.Set("n", 1.0f);
    set.Set("n", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(set.Contains("n"));
    set.Set("", 5.0f);
    EXPECT_EQ(set.GetCount(), 0u);
    set.Set("Case", 1.0f);
    set.Set("case", 2.0f);
    EXPECT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.Get("Case"), 1.0f);
    set.Remove("Case");
    set.Remove("absent");
    EXPECT_EQ(set.GetCount(), 1u);
    // Unlike Set with 0, Lookup creates the missing entry, and it counts as present with the value
    // 0.
    set.Lookup("zero");
    EXPECT_TRUE(set.Contains("zero"));
    EXPECT_EQ(set.Get("zero"), 0.0f);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
}

TEST(NamedVariables, HashTakesBytesAsSigned) {
    EXPECT_EQ(CNamedVariables::HashName(""), 0u);
    EXPECT_EQ(CNamedVariables::HashName("a"), 97u);
    // Each step multiplies the hash by 5 and adds the next byte: 97 * 5 + 98 = 583.
    EXPECT_EQ(CNamedVariables::HashName("ab"), 97u * 5 + 98);
    // 0xFF counts as -1, 0x80 as -128.
    EXPECT_EQ(CNamedVariables::HashName("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(CNamedVariables::HashName("a\x80"), 97u * 5 - 128);
    std::string longName(40, 'z');
    std::uint32_t h = 0;
    // The letter z is below 0x80, so this cast gives the same value whether plain char is signed
    // or not.
    for (char c : longName)
        h = h * 5u + static_cast<std::uint32_t>(c);
    EXPECT_EQ(CNamedVariables::HashName(longName), h);
}

TEST(NamedVariables, ObjectIdsFromNames) {
    EXPECT_EQ(NameToObjectId("hero"), NameToObjectId("HERO"));
    EXPECT_EQ(NameToObjectId("Hero"), NameToObjectId("hERO"));
    EXPECT_EQ(NameToObjectId(""), 1000000000);
    // The letter A is 65, added to the base of 1000000000. Case folds to upper, so a lower-case a
    // would give the same id.
    EXPECT_EQ(NameToObjectId("A"), 1000000065);
    // Bytes above 0x7F do not fold and count unsigned.
    EXPECT_EQ(NameToObjectId("\xe9"), 1000000000 + 0xe9);
    EXPECT_NE(NameToObjectId("\xe9"), NameToObjectId("\xc9"));
    // h wraps modulo 2^32 before the remainder is taken.
    std::string name(20, 'Z');
    // The name is already in upper case, so this loop needs no folding to match NameToObjectId.
    std::uint32_t h = 0;
    for (char c : name)
        h = h * 5u + static_cast<unsigned char>(c);
    EXPECT_EQ(NameToObjectId(name), static_cast<std::int32_t>(h % 1000000000u + 1000000000u));
    for (const char* n : {"", "x", "Bjorn", "\xff\xff\xff\xff\xff\xff\xff\xff"})
        EXPECT_TRUE(IsNameObjectId(NameToObjectId(n))) << n;
    // The remainder lies between 0 and 999999999, so ids made from names run from 1000000000 to
    // 1999999999; the values just outside on both sides must be refused.
    EXPECT_FALSE(IsNameObjectId(999999999));
    EXPECT_FALSE(IsNameObjectId(2000000000));
    EXPECT_TRUE(IsNameObjectId(1999999999));
}

TEST(NamedVariables, CopyPrefixedReplacesTheDestination) {
    CNamedVariables set, dest;
    set.Set("q.one", 1);
    set.Set("q.two", 2);
    set.Set("qx", 3);
    set.Set("z", 4);
    dest.Set("old", 9);
    set.CopyPrefixed("q.", dest);
    EXPECT_EQ(dest.GetCount(), 2u);
    EXPECT_EQ(dest.Get("q.two"), 2.0f);
    EXPECT_FALSE(dest.Contains("old"));
    set.CopyPrefixed("", dest);
    EXPECT_EQ(dest.GetCount(), 4u);
    // Source and destination are the same set here. The matches q.one, q.two and qx must survive
    // the replacement, and only z goes.
    set.CopyPrefixed("q", set);
    EXPECT_EQ(set.GetCount(), 3u);
}

TEST(NamedVariables, SavesAndLoads) {
    CNamedVariables set;
    EXPECT_EQ(Saved(set), (std::vector<std::uint8_t>{0}));
    set.Set("b", 1.0f);
    set.Set("a", -2.0f);
    std::vector<std::uint8_t> bytes = Saved(set);
    // Each entry is the name, a zero byte and the float in little-endian order: -2.0 is 0xC0000000
    // and 1.0 is 0x3F800000. Entries come out sorted by name, although b was set first, and a lone
    // zero byte, an empty name, ends the list.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 0, 0, 0, 0, 0xc0, 'b', 0, 0, 0, 0x80, 0x3f, 0}));
    CNamedVariables loaded;
    loaded.Set("gone", 1.0f);
    CMemoryStream stream;
    Feed(stream, bytes);
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(Saved(loaded), bytes);
    EXPECT_FALSE(loaded.Contains("gone"));
    // A stored zero stays an entry.
    CMemoryStream zero;
    Feed(zero, {'z', 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(loaded.Load(zero));
    EXPECT_TRUE(loaded.Contains("z"));
}

TEST(NamedVariables, ATruncatedListChangesNothing) {
    // The cuts fall before any byte, inside a name, before a value, inside a value, before the end
    // marker and after a second name. In the last two the entry a is already complete, yet it must
    // not reach the set.
    const std::vector<std::vector<std::uint8_t>> cuts = {
        {},
        {'a'},
        {'a', 0},
        {'a', 0, 1, 2, 3},
        {'a', 0, 0, 0, 0x80, 0x3f},
        {'a', 0, 0, 0, 0x80, 0x3f, 'b', 0},
    };
    for (const auto& cut : cuts) {
        CNamedVariables set;
        set.Set("keep", 7.0f);
        CMemoryStream stream;
        Feed(stream, cut);
        EXPECT_FALSE(set.Load(stream)) << cut.size();
        EXPECT_EQ(set.GetCount(), 1u);
        EXPECT_EQ(set.Get("keep"), 7.0f);
    }
}
