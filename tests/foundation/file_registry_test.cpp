/*
 * Checks a reader of binary registry images, in which keys hold named ints, floats, strings and
 * arrays. RegFileWriter builds most images, and a hand-written 41-byte example fixes the layout
 * independently of it. A test first passes an image to IsValidBuffer, or a path to IsValid, and
 * then queries the same CFileRegistry. The reader points into the caller's buffer, so the buffer
 * must stay alive and unchanged while lookups run. Damaged images must be refused as a whole,
 * after which getters return their defaults.
 */
#include "foundation/error_report.h"
#include "foundation/file_registry.h"
#include "test_support.h"
#include "writers/reg_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using regwriter::RegFileWriter;

// One key "General" holding the int "Width" = 640, byte for byte.
const std::vector<std::uint8_t> kExample = {
    0xFB, 0x3E, 0xAB, 0x45, 0x01, 0x00,                          // magic, K = 1
    0xFF, 0xFF, 0x0C, 0x00, 0x00, 0x00,                          // key slot: end, record at 12
    0x01, 0x00, 0x07, 0x00, 'G',  'e',  'n', 'e', 'r', 'a', 'l', // V = 1, "General"
    0xFF, 0xFF, 0x11, 0x00, 0x00, 0x00,                          // value slot: end, record at 12 + 17
    0x00, 0x05, 0x00, 'W',  'i',  'd',  't', 'h',                // int "Width"
    0x80, 0x02, 0x00, 0x00,                                      // 640
};

TEST(FileRegistry, WriterLaysOutTheExampleByteForByte) {
    // 6 header bytes, a 6-byte key slot, 11 for the value count and key name, a 6-byte value slot,
    // 8 for type and value name, and 4 of data make 41. The offsets in the damage table below rely
    // on these positions.
    ASSERT_EQ(kExample.size(), 41u);
    RegFileWriter w;
    w.AddInt("General", "Width", 640);
    EXPECT_EQ(w.Build(), kExample);
}

TEST(FileRegistry, ExampleThroughEveryGetter) {
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(kExample.data(), kExample.size()), 1);
    EXPECT_EQ(reg.GetInt("General", "Width", 0), 640);
    // Key and value names match without regard to case.
    EXPECT_EQ(reg.GetInt("GENERAL", "width", 0), 640);
    EXPECT_FLOAT_EQ(reg.GetFloat("general", "WIDTH", 0.0f), 640.0f);
    // An int is not turned into a string, so the default comes back, although GetFloat does
    // convert it.
    EXPECT_EQ(reg.GetString("General", "Width", "dflt"), "dflt");
    char buffer[8];
    // length goes in as the buffer's capacity and comes back as the number of characters stored,
    // without the terminator: 8 in, 3 out for "abc".
    int length = sizeof buffer;
    reg.GetStringBuffer("General", "Width", buffer, length, "abc");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(length, 3);

    std::vector<std::int32_t> ints{9, 9};
    // A single int counts as an array of one, and the old contents {9, 9} are replaced.
    EXPECT_EQ(reg.GetIntArray("General", "Width", ints), 1);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{640}));
    std::vector<float> floats{1.0f};
    // Array getters do not convert between int and float. A failed call returns 0 and empties the
    // vector.
    EXPECT_EQ(reg.GetFloatArray("General", "Width", floats), 0);
    EXPECT_TRUE(floats.empty());
    std::vector<std::string> strings{"x"};
    EXPECT_EQ(reg.GetStringArray("General", "Width", strings), 0);
    EXPECT_TRUE(strings.empty());

    std::vector<std::string> keys;
    EXPECT_EQ(reg.GetKeyNames(keys), 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"General"}));

    int scalar = -1;
    // With no value name the key's own record is returned. Offset 12 follows the 6-byte header and
    // the one 6-byte slot.
    const std::uint8_t* record = reg.FindData("general", nullptr, 0, nullptr);
    EXPECT_EQ(record, kExample.data() + 12);
    // The result points at the data, past the type byte, name length and name: 29 + 1 + 2 + 5 =
    // 37. The flag is set to 1 because a single value answered an array request.
    EXPECT_EQ(reg.FindData("General", "Width", CFileRegistry::kIntArray, &scalar), kExample.data() + 37);
    EXPECT_EQ(scalar, 1);
    EXPECT_EQ(reg.FindData("General", "Width", CFileRegistry::kString, &scalar), nullptr);
    EXPECT_EQ(reg.FindData("General", "Height", CFileRegistry::kInt, nullptr), nullptr);
    EXPECT_EQ(reg.FindData("Other", "Width", CFileRegistry::kInt, nullptr), nullptr);
    EXPECT_EQ(reg.GetInt("Other", "Width", -5), -5);
}

TEST(FileRegistry, FloatsTruncateTowardZeroAsInts) {
    RegFileWriter w;
    w.AddFloat("k", "pos", 2.75f);
    w.AddFloat("k", "neg", -2.75f);
    w.AddFloat("k", "huge", 1e30f);
    w.AddFloat("k", "nan", std::nanf(""));
    std::vector<std::uint8_t> image = w.Build();
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    EXPECT_EQ(reg.GetInt("k", "pos", 0), 2);
    EXPECT_EQ(reg.GetInt("k", "neg", 0), -2);
    // 1e30 does not fit an int and NaN has no integer value. A plain cast of either is undefined
    // in C++, so the result INT32_MIN is pinned here.
    EXPECT_EQ(reg.GetInt("k", "huge", 0), INT32_MIN);
    EXPECT_EQ(reg.GetInt("k", "nan", 0), INT32_MIN);
    EXPECT_FLOAT_EQ(reg.GetFloat("k", "neg", 0.0f), -2.75f);
}

TEST(FileRegistry, ArraysOfEveryKind) {
    RegFileWriter w;
    w.AddIntArray("k", "none", {});
    w.AddIntArray("k", "ints", {1, -2, 3});
    w.AddFloatArray("k", "floats", {0.5f, -1.25f});
    w.AddFloat("k", "onefloat", 4.5f);
    w.AddStringArray("k", "strings", {"alpha", "", "gamma"});
    w.AddString("k", "text", std::string("a\0b", 3));
    std::vector<std::uint8_t> image = w.Build();
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);

    std::vector<std::int32_t> ints{7};
    // An empty array is found and returns 1, unlike a missing value, which returns 0 with the same
    // empty vector.
    EXPECT_EQ(reg.GetIntArray("k", "none", ints), 1);
    EXPECT_TRUE(ints.empty());
    EXPECT_EQ(reg.GetIntArray("k", "ints", ints), 1);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{1, -2, 3}));
    std::vector<float> floats;
    EXPECT_EQ(reg.GetFloatArray("k", "floats", floats), 1);
    EXPECT_EQ(floats, (std::vector<float>{0.5f, -1.25f}));
    // A single float also reads as a one-element array, replacing the two floats from the call
    // before.
    EXPECT_EQ(reg.GetFloatArray("k", "onefloat", floats), 1);
    EXPECT_EQ(floats, (std::vector<float>{4.5f}));
    EXPECT_EQ(reg.GetIntArray("k", "floats", ints), 0);
    std::vector<std::string> strings;
    EXPECT_EQ(reg.GetStringArray("k", "strings", strings), 1);
    EXPECT_EQ(strings, (std::vector<std::string>{"alpha", "", "gamma"}));
    // A single string reads as a one-element array. Its length is stored, so the zero byte inside
    // does not end it.
    EXPECT_EQ(reg.GetStringArray("k", "text", strings), 1);
    EXPECT_EQ(strings, (std::vector<std::string>{std::string("a\0b", 3)}));
    EXPECT_EQ(reg.GetString("k", "text", ""), std::string("a\0b", 3));
    EXPECT_EQ(reg.GetInt("k", "text", 11), 11);
    // The reverse does not hold: GetString refuses an array and returns the default.
    EXPECT_EQ(reg.GetString("k", "strings", "d"), "d");

    std::vector<std::string> values;
    EXPECT_EQ(reg.GetValueNames("K", values), 1);
    EXPECT_EQ(values.size(), 6u);
}

TEST(FileRegistry, StringBufferCutsToTheBuffer) {
    RegFileWriter w;
    w.AddString("k", "six", "abcdef");
    std::vector<std::uint8_t> image = w.Build();
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    char buffer[4];
    int length = 4;
    // A capacity of 4 leaves three characters and the terminator, so "abcdef" becomes "abc".
    reg.GetStringBuffer("k", "six", buffer, length, "");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(length, 3);
    length = 4;
    // The default is cut by the same rule as a stored string: "wxyz" becomes "wxy".
    reg.GetStringBuffer("k", "absent", buffer, length, "wxyz");
    EXPECT_STREQ(buffer, "wxy");
    EXPECT_EQ(length, 3);
    // A capacity of 0 has no room even for a terminator, and the reported length stays 0.
    length = 0;
    reg.GetStringBuffer("k", "six", buffer, length, "");
    EXPECT_EQ(length, 0);
}

TEST(FileRegistry, ManyKeysAndValuesAreAllFoundThroughTheirChains) {
    RegFileWriter w;
    // The 1000 numbers are distinct because v stays below 100: Key39 with Value24 holds 3924. A
    // lookup that ends at the wrong entry therefore shows up.
    for (int k = 0; k < 40; ++k)
        for (int v = 0; v < 25; ++v)
            w.AddInt("Key" + std::to_string(k), "Value" + std::to_string(v), k * 100 + v);
    std::vector<std::uint8_t> image = w.Build();
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    for (int k = 0; k < 40; ++k)
        for (int v = 0; v < 25; ++v)
            ASSERT_EQ(
                reg.GetInt(("KEY" + std::to_string(k)).c_str(), ("value" + std::to_string(v)).c_str(), -1),
                k * 100 + v);
}

TEST(FileRegistry, NoKeysOrNoValuesMeanNotFound) {
    RegFileWriter empty;
    std::vector<std::uint8_t> image = empty.Build();
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    // With zero slots there is no chain to start from, so the lookup must stop before it picks
    // one.
    EXPECT_EQ(reg.GetInt("a", "b", 3), 3);
    EXPECT_EQ(reg.FindData("a", nullptr, 0, nullptr), nullptr);

    RegFileWriter keyOnly;
    keyOnly.AddKey("a");
    // This replaces the bytes reg was reading, so IsValidBuffer has to run again before the next
    // lookup.
    image = keyOnly.Build();
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    EXPECT_NE(reg.FindData("a", nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(reg.GetInt("a", "b", 4), 4);
    std::vector<std::int32_t> ints{1};
    EXPECT_EQ(reg.GetIntArray("a", "b", ints), 0);
    EXPECT_TRUE(ints.empty());
}

TEST(FileRegistry, FileMappedFromDiskAndForeignFilesRefusedQuietly) {
    // With this handler a fatal report would surface as an exception and fail the test. Refusing a
    // file must therefore only return 0.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("quest.reg"), kExample);
    CFileRegistry reg;
    ASSERT_EQ(reg.IsValid(dir.file("quest.reg").c_str()), 1);
    EXPECT_EQ(reg.GetInt("General", "Width", 0), 640);

    std::vector<std::uint8_t> foreign = kExample;
    foreign[0] = 0;
    testsupport::WriteBytes(dir.file("foreign.reg"), foreign);
    EXPECT_EQ(reg.IsValid(dir.file("foreign.reg").c_str()), 0);
    EXPECT_FALSE(reg.IsOpen());
    // A refused file also drops the one opened before: the default 1 comes back, not 640.
    EXPECT_EQ(reg.GetInt("General", "Width", 1), 1);
    EXPECT_EQ(reg.IsValid(dir.file("missing.reg").c_str()), 0);
    testsupport::WriteBytes(dir.file("empty.reg"), {});
    EXPECT_EQ(reg.IsValid(dir.file("empty.reg").c_str()), 0);
    SetFatalHandler(previous);
}

// Damaged files: each field that points somewhere pointed outside the file.
struct RegDamage {
    const char* what;
    std::size_t offset;
    // Written over the example at offset; when empty, the image is cut to offset bytes instead.
    std::vector<std::uint8_t> bytes;
};

class DamagedRegistryTest : public ::testing::TestWithParam<RegDamage> {};

TEST_P(DamagedRegistryTest, IsRefusedAndNothingIsReadOutside) {
    std::vector<std::uint8_t> image = kExample;
    const RegDamage& d = GetParam();
    if (d.bytes.empty())
        image.resize(d.offset);
    else
        std::copy(d.bytes.begin(), d.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(d.offset));
    CFileRegistry reg;
    EXPECT_EQ(reg.IsValidBuffer(image.data(), image.size()), 0) << d.what;
    // A refusal must leave a reason in GetLastError, and later lookups must behave as if nothing
    // were open.
    EXPECT_FALSE(reg.GetLastError().empty());
    EXPECT_EQ(reg.GetInt("General", "Width", 9), 9);
}

// The patched fields are read in the example's layout. A key count of 2 makes bytes 12 to 17 a
// second slot, whose offset 0x65470007 lies far outside. For the two patches at 29 the name stays
// intact and only the type changes, so the stored 640 is taken as a string length or an element
// count, more than the 41 bytes can hold. The cut at 39 leaves two of the four data bytes.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedRegistryTest,
                         ::testing::Values(RegDamage{"key count too large", 4, {0x02, 0x00}},
                                           RegDamage{"key next out of range", 6, {0x01, 0x00}},
                                           RegDamage{"key offset outside", 8, {0xF0, 0xFF, 0x00, 0x00}},
                                           RegDamage{"key name too long", 14, {0xFF, 0x00}},
                                           RegDamage{"value count too large", 12, {0x09, 0x00}},
                                           RegDamage{"value next out of range", 23, {0x03, 0x00}},
                                           RegDamage{"value offset outside", 25, {0xFF, 0xFF, 0xFF, 0x7F}},
                                           RegDamage{"value name too long", 30, {0x40, 0x00}},
                                           RegDamage{"string longer than the file", 29, {0x02, 0x05, 0x00}},
                                           RegDamage{"array count past the end", 29, {0x80}},
                                           RegDamage{"truncated in the data", 39, {}},
                                           RegDamage{"truncated header", 5, {}}));

TEST(FileRegistry, LoopingChainsEndAsNotFound) {
    RegFileWriter w;
    w.AddInt("a", "x", 1);
    w.AddInt("b", "y", 2);
    std::vector<std::uint8_t> image = w.Build();
    // Key slots 0 and 1 link to each other.
    image[6] = 1;
    // Bytes 6 and 7 are slot 0's next index, now 1; bytes 12 and 13 are slot 1's, now 0.
    image[7] = 0;
    image[12] = 0;
    image[13] = 0;
    CFileRegistry reg;
    // Both indexes are in range, so validation accepts the loop, and the lookup itself has to
    // limit its steps. "c" would otherwise circle for ever, while "a" and "b" can be reached from
    // either slot.
    ASSERT_EQ(reg.IsValidBuffer(image.data(), image.size()), 1);
    EXPECT_EQ(reg.GetInt("c", "x", 7), 7);
    EXPECT_EQ(reg.GetInt("a", "x", 0), 1);
    EXPECT_EQ(reg.GetInt("b", "y", 0), 2);
}

} // namespace
