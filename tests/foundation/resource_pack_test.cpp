/*
 * Checks how packs are opened, searched, listed, cached and written back, whether they come from a
 * file, from an image in memory or from a mapped file, and how a stream reads a loose file. Most
 * tests build a small pack with the writer, open it and compare the text of its entries. Damaged
 * packs are made by building a sound image and then overwriting one field or cutting the end off.
 * The fixture owns a temporary directory and a throwing fatal handler; packs are locals of the
 * test body and so are closed before the directory goes.
 */
#include "foundation/error_report.h"
#include "foundation/resource_pack.h"
#include "test_support.h"
#include "writers/res_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using reswriter::ResPackWriter;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

class ResourcePackTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Returns the path so that a test can write and open in one expression; the temporary string
    // lives until that open call has returned.
    std::string Write(const ResPackWriter& writer, const std::string& name = "pack.res") {
        writer.WriteFile(dir_.file(name));
        return dir_.file(name);
    }

    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
};

// The number of entries matters: the listing test expects all 7, and the damage table uses 7 as
// the first index that is out of range.
ResPackWriter SamplePack() {
    ResPackWriter w;
    w.Add("abc", "first");
    w.Add("maps\\a.mob", "mob a");
    w.Add("b.mob", "mob b");
    w.Add("c.grp", "group");
    w.Add("empty", "");
    // Same byte sum as "abc": shares its home slot.
    w.Add("cba", "second");
    w.Add("bca", "third");
    return w;
}

std::string Text(const void* data, int size) {
    return std::string(static_cast<const char*>(data), size_t(size));
}

TEST(ResourceDirectory, HashFoldsUpperCaseLetters) {
    // The hash is the sum of the bytes: 97 + 98 + 99 = 294. Upper case is folded first, so both
    // spellings give the same value.
    EXPECT_EQ(CResourceDirectory::HashName("abc"), 294u);
    EXPECT_EQ(CResourceDirectory::HashName("ABC"), 294u);
    // A byte above 127 must count as unsigned, here 196; read as a signed char it would be
    // negative. It is not a letter from A to Z, so it is not folded.
    EXPECT_EQ(CResourceDirectory::HashName("\xC4"), 0xC4u);
}

TEST_F(ResourcePackTest, FindsEveryEntryInAnyLetterCaseAlsoAlongSharedChains) {
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(Write(SamplePack()).c_str(), 0), 1);
    struct Case {
        const char* name;
        const char* data;
    } cases[] = {{"abc", "first"},         {"ABC", "first"},   {"cba", "second"}, {"BcA", "third"},
                 {"MAPS\\A.MOB", "mob a"}, {"b.mob", "mob b"}, {"c.GRP", "group"}};
    for (const Case& c : cases) {
        // Starts at a value no entry can have, so a size that was not written would show.
        int size = -1;
        void* data = pack.OpenFile(c.name, &size);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(Text(data, size), c.data) << c.name;
    }
    // One name differs from "abc" in its last letter and the other is only its beginning, so
    // neither a near match nor a prefix may count as found.
    EXPECT_EQ(pack.OpenFile("abd", nullptr), nullptr);
    EXPECT_EQ(pack.OpenFile("ab", nullptr), nullptr);
    EXPECT_EQ(pack.FindEntry("nothing"), -1);
}

TEST_F(ResourcePackTest, EmptyPackOpensAndFindsNothing) {
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(Write(ResPackWriter()).c_str(), 0), 1);
    EXPECT_EQ(pack.OpenFile("abc", nullptr), nullptr);
    EXPECT_EQ(pack.FindEntry("abc"), -1);
    // The old content shows that ListNames replaces what is in the vector, even when it has
    // nothing to put there.
    std::vector<std::string> names{"stale"};
    pack.ListNames(names, nullptr);
    EXPECT_TRUE(names.empty());
}

TEST_F(ResourcePackTest, UseCountsShareOneBufferUntilTheLastClose) {
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(Write(SamplePack()).c_str(), 0), 1);
    void* first = pack.OpenFile("abc", nullptr);
    void* second = pack.OpenFile("ABC", nullptr);
    ASSERT_NE(first, nullptr);
    // Both spellings lead to one cached buffer with a use count of 2. The first close takes it to
    // 1 and the data stays readable; the second takes it to 0 and drops the buffer.
    EXPECT_EQ(first, second);
    EXPECT_EQ(pack.GetCachedCount(), 1u);
    EXPECT_TRUE(pack.CloseFile(first));
    EXPECT_EQ(pack.GetCachedCount(), 1u);
    EXPECT_EQ(std::memcmp(first, "first", 5), 0);
    EXPECT_TRUE(pack.CloseFile(first));
    EXPECT_EQ(pack.GetCachedCount(), 0u);
    // The buffer is gone, so the pointer serves only as a key that no longer matches anything.
    EXPECT_FALSE(pack.CloseFile(first));
    EXPECT_FALSE(pack.CloseFile(nullptr));
    int dummy = 0;
    EXPECT_FALSE(pack.CloseFile(&dummy));
}

TEST_F(ResourcePackTest, EmptyEntryIsAValidPointerOfSizeZero) {
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(Write(SamplePack()).c_str(), 0), 1);
    int size = -1;
    void* data = pack.OpenFile("empty", &size);
    // A non-null pointer is what tells an empty entry from a missing one, for which OpenFile gives
    // null.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(pack.CloseFile(data));
}

TEST_F(ResourcePackTest, DiscardCacheFreesEverythingAndWritesNothing) {
    std::string path = Write(SamplePack());
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(path.c_str(), 1), 1);
    auto* data = static_cast<char*>(pack.OpenFile("abc", nullptr));
    data[0] = 'F';
    // The changed entry is never closed. Write-back belongs to the last CloseFile, so discarding
    // the cache loses the change, and the Close that follows has nothing left to write.
    pack.DiscardCache();
    EXPECT_EQ(pack.GetCachedCount(), 0u);
    pack.Close();
    CMappedResource again;
    ASSERT_EQ(again.OpenResource(path.c_str(), 0), 1);
    int size = 0;
    void* entry = again.OpenFile("abc", &size);
    EXPECT_EQ(Text(entry, size), "first");
}

TEST_F(ResourcePackTest, WritablePackWritesTheEntryBackAtTheLastClose) {
    std::string path = Write(SamplePack());
    {
        CMappedResource pack;
        ASSERT_EQ(pack.OpenResource(path.c_str(), 1), 1);
        auto* data = static_cast<char*>(pack.OpenFile("cba", nullptr));
        data[0] = 'S';
        // The use count falls from 1 to 0, which writes the buffer back. The inner scope then ends
        // the writable pack before the file is opened again.
        EXPECT_TRUE(pack.CloseFile(data));
    }
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(path.c_str(), 0), 1);
    int size = 0;
    void* data = pack.OpenFile("cba", &size);
    EXPECT_EQ(Text(data, size), "Second");
}

TEST_F(ResourcePackTest, ListNamesMatchesWildcardsPartByPart) {
    CMappedResource pack;
    ASSERT_EQ(pack.OpenResource(Write(SamplePack()).c_str(), 0), 1);
    auto list = [&](const char* pattern) {
        std::vector<std::string> names;
        pack.ListNames(names, pattern);
        // Sorted so that the expected lists do not depend on the order of the directory.
        std::sort(names.begin(), names.end());
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(list("*.mob"), (V{"b.mob", "maps\\a.mob"}));
    // A directory in the pattern has to match the directory of the entry, which leaves out b.mob.
    EXPECT_EQ(list("maps\\*.*"), (V{"maps\\a.mob"}));
    EXPECT_EQ(list("*.MOB"), (V{"b.mob", "maps\\a.mob"}));
    // Without a directory in the pattern only the file name is compared: "maps\\a.mob" is tested
    // as "a.mob", where the question mark takes the "a".
    EXPECT_EQ(list("?.mob"), (V{"b.mob", "maps\\a.mob"}));
    EXPECT_EQ(list("a?c"), (V{"abc"}));
    EXPECT_EQ(list(nullptr).size(), 7u);
}

TEST(ResourceWildcards, TrailingQuestionMarkMatchesAnEmptyRest) {
    ResPackWriter w;
    w.Add("tex1.mmp", "1");
    w.Add("tex.mmp", "2");
    w.Add("tex12.mmp", "3");
    w.Add("tex1.bmp", "4");
    std::vector<std::uint8_t> image = w.Build();
    CMappedResource pack;
    ASSERT_EQ(pack.Attach(image.data(), image.size()), 1);
    std::vector<std::string> names;
    // The question mark takes "1" in tex1.mmp and nothing in tex.mmp. In tex12.mmp one character
    // is left over, and tex1.bmp fails on its extension.
    pack.ListNames(names, "tex?.mmp");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tex.mmp", "tex1.mmp"}));
}

TEST_F(ResourcePackTest, AttachedImageHandsOutPointersIntoTheImageAndTheirSizes) {
    std::vector<std::uint8_t> image = SamplePack().Build();
    // The pack uses the caller's image without copying it, so the image must outlive the pack and
    // must not be resized while pointers into it are in use.
    CMappedResource pack;
    ASSERT_EQ(pack.Attach(image.data(), image.size()), 1);
    int size = -1;
    auto* data = static_cast<std::uint8_t*>(pack.OpenFile("b.mob", &size));
    ASSERT_NE(data, nullptr);
    EXPECT_GE(data, image.data());
    EXPECT_LT(data, image.data() + image.size());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(Text(data, size), "mob b");
    EXPECT_TRUE(pack.CloseFile(data));
    // An attached image has no buffers to give back, so even null closes with true, unlike in a
    // pack read from a file.
    EXPECT_TRUE(pack.CloseFile(nullptr));
}

TEST_F(ResourcePackTest, MappedPackFindsEntriesAndAlwaysClosesTrue) {
    CMappedResourceFile pack;
    ASSERT_EQ(pack.OpenResource(Write(SamplePack()).c_str(), 0), 1);
    int size = -1;
    void* data = pack.OpenFile("MAPS\\a.mob", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Text(data, size), "mob a");
    EXPECT_TRUE(pack.CloseFile(data));
    // A mapped pack keeps no use counts, so a repeated close of the same pointer succeeds as well.
    EXPECT_TRUE(pack.CloseFile(data));
    EXPECT_EQ(pack.OpenFile("missing", &size), nullptr);
}

TEST_F(ResourcePackTest, MappedPackMissingFileGivesZeroSilently) {
    CMappedResourceFile pack;
    // Unlike CMappedResource, whose ordinary open makes a missing file a fatal report, this class
    // just returns 0. Lookups on the unopened pack then give null.
    EXPECT_EQ(pack.OpenResource(dir_.file("none.res").c_str(), 0), 0);
    EXPECT_EQ(pack.OpenFile("abc", nullptr), nullptr);
}

TEST_F(ResourcePackTest, MissingFilePackIsAFatalReportWithTheName) {
    CMappedResource pack;
    std::string path = dir_.file("none.res");
    try {
        pack.OpenResource(path.c_str(), 0);
        // FAIL records the failure and returns from the test, so the check after the catch block
        // runs only when the report was thrown.
        FAIL() << "no report";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()),
                  "CMappedResource::OpenResource()\nUnable to open file \"" + path + "\"");
    }
    EXPECT_FALSE(pack.HasDirectory());
}

// Damaged packs: each is refused by the non-fatal open with a reason, and by
// the ordinary open with a fatal report; nothing is read out of bounds.
struct Damage {
    const char* what;
    std::size_t offset; // from the start (header) or, with `inDirectory`, from the directory
    bool inDirectory;
    std::uint32_t value;
    // When this is set, the image is only cut short, and offset and value are not used.
    std::size_t truncateTo; // 0 keeps the size
};

class DamagedPackTest : public ResourcePackTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedPackTest, IsRefusedWithAReason) {
    std::vector<std::uint8_t> image = SamplePack().Build();
    const Damage& d = GetParam();
    // The directory offset is a little-endian number in header bytes 8 to 11. It is read here,
    // before the image may be cut to 10 bytes. The cast keeps the top byte from being shifted into
    // the sign of an int.
    std::uint32_t directoryOffset =
        image[8] | (image[9] << 8) | (image[10] << 16) | (std::uint32_t(image[11]) << 24);
    if (d.truncateTo)
        image.resize(d.truncateTo);
    else
        reswriter::PutU32(image, d.offset + (d.inDirectory ? directoryOffset : 0), d.value);
    testsupport::WriteBytes(dir_.file("bad.res"), image);

    CMappedResource pack;
    // The same bytes go to all three ways of opening. The Try calls return 0, and a refused pack
    // must behave like a closed one; the ordinary open then throws on that same object.
    EXPECT_EQ(pack.TryOpenResource(dir_.file("bad.res").c_str(), 0), 0) << d.what;
    EXPECT_FALSE(pack.GetLastError().empty());
    EXPECT_FALSE(pack.HasDirectory());
    EXPECT_EQ(pack.OpenFile("abc", nullptr), nullptr);
    EXPECT_THROW(pack.OpenResource(dir_.file("bad.res").c_str(), 0), FatalReport) << d.what;

    CMappedResource attached;
    EXPECT_EQ(attached.TryAttach(image.data(), image.size()), 0) << d.what;
    EXPECT_THROW(attached.Attach(image.data(), image.size()), FatalReport);

    CMappedResourceFile mapped;
    EXPECT_EQ(mapped.TryOpenResource(dir_.file("bad.res").c_str(), 0), 0) << d.what;
    EXPECT_THROW(mapped.OpenResource(dir_.file("bad.res").c_str(), 0), FatalReport);
}

// Directory offsets count from the first 22-byte entry: 0 is the next link, 4 the data size, 8 the
// data offset, 18 the name offset. Since 0xFFFFFFFF ends a chain, 0xFFFFFFFE is the nearest link
// value that must be refused. The directory offset 0xFFFFFFF0 tests overflow: adding 7 * 22 bytes
// in 32 bits would wrap to 138 and seem to fit.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedPackTest,
                         ::testing::Values(Damage{"wrong magic", 0, false, 0x12345678, 0},
                                           Damage{"huge count", 4, false, 0x40000000, 0},
                                           Damage{"directory past the end", 8, false, 0xFFFFFFF0, 0},
                                           Damage{"name block past the end", 12, false, 0x7FFFFFFF, 0},
                                           Damage{"next out of range", 0, true, 7, 0},
                                           Damage{"negative next", 0, true, 0xFFFFFFFE, 0},
                                           Damage{"data size past the end", 4, true, 0x10000, 0},
                                           Damage{"data offset past the end", 8, true, 0xFFFFFFFF, 0},
                                           Damage{"name offset past the block", 18, true, 0x1000, 0},
                                           Damage{"truncated header", 0, false, 0, 10},
                                           Damage{"truncated directory", 0, false, 0, 60}));

TEST_F(ResourcePackTest, WrongMagicFatalTextNamesTheFile) {
    std::vector<std::uint8_t> image = SamplePack().Build();
    // Flipping all bits of one byte makes the magic wrong whatever its value is.
    image[0] ^= 0xFF;
    testsupport::WriteBytes(dir_.file("bad.res"), image);
    CMappedResource pack;
    try {
        pack.OpenResource(dir_.file("bad.res").c_str(), 0);
        FAIL();
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Wrong format resource file \"" + dir_.file("bad.res") + "\"");
    }
    try {
        pack.Attach(image.data(), image.size());
        FAIL();
    } catch (const FatalReport& report) {
        // An attached image has no file name, so the text is fixed and ends in a line break.
        EXPECT_STREQ(report.what(), "Wrong format resource\n");
    }
}

TEST_F(ResourcePackTest, LoopingChainEndsAsNotFound) {
    // Two entries whose chains point at each other; a name of neither must not hang.
    ResPackWriter w;
    w.Add("a", "1");
    w.Add("b", "2");
    std::vector<std::uint8_t> image = w.Build();
    std::uint32_t directoryOffset =
        image[8] | (image[9] << 8) | (image[10] << 16) | (std::uint32_t(image[11]) << 24);
    // The link is the first field of an entry and entries are 22 bytes long, so these two writes
    // make entry 0 point to 1 and entry 1 point to 0. Both links are in range, so the pack is
    // accepted and the lookup itself has to stop.
    reswriter::PutU32(image, directoryOffset, 1);
    reswriter::PutU32(image, directoryOffset + 22, 0);
    CMappedResource pack;
    ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1);
    EXPECT_EQ(pack.FindEntry("c"), -1);
    EXPECT_EQ(pack.FindEntry("zz"), -1);
    EXPECT_GE(pack.FindEntry("a"), 0);
    EXPECT_GE(pack.FindEntry("b"), 0);
}

TEST_F(ResourcePackTest, StreamReadsAndSeeksALooseFile) {
    testsupport::WriteBytes(dir_.file("Track.wav"), Bytes("0123456789"));
    CResourceStream stream;
    char buffer[4] = {};
    // A stream that is not open answers -1 to both calls, and does so again after Close.
    EXPECT_EQ(stream.Read(buffer, 4), -1);
    EXPECT_EQ(stream.Seek(0, 0), -1);
    int size = 0;
    // The path differs from the file on disk in letter case and uses a backslash, and the open
    // still has to find it.
    ASSERT_EQ(stream.Open((dir_.path().string() + "\\track.WAV").c_str(), &size), 1);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Origin 2 counts from the end, and the result is the new position: 10 - 3 = 7. Only three
    // bytes are left there, so the next read returns 3 and leaves the last byte of the buffer as
    // it was.
    EXPECT_EQ(stream.Seek(-3, 2), 7);
    EXPECT_EQ(stream.Read(buffer, 4), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(stream.Seek(2, 0), 2);
    // The target would be 10 - 20 = -10, before the start of the file, so the seek is refused.
    EXPECT_EQ(stream.Seek(-20, 2), -1);
    stream.Close();
    EXPECT_EQ(stream.Read(buffer, 1), -1);
    EXPECT_EQ(stream.Open(dir_.file("none.wav").c_str(), &size), 0);
}

} // namespace
