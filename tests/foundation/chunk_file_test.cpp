/*
 * Checks a nested chunk format in both directions. A chunk is a 32-bit id and a 32-bit size,
 * lowest byte first, followed by a body; the size includes the eight header bytes. CChunkFile is
 * the outermost container, and each CChunk cursor reads or writes inside its parent, whose
 * consumed count moves along. Reading opens the file, reads the root header and lets ReadChildren
 * call Handle for each child. Writing is compared byte by byte, reading uses files built by
 * helpers or by hand, and the damaged ones must end with the error flag set.
 */
#include "foundation/chunk_file.h"

#include "test_support.h"
#include "writers/chunk_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A reader cursor whose handler is a test's lambda.
class LambdaCursor : public CChunk {
public:
    LambdaCursor(CChunk* parent, std::function<void(CChunk&)> handler)
        : CChunk(parent), handler_(std::move(handler)) {}
    // Called by ReadChildren after a child's header has been read. The lambda gets the cursor
    // itself, so it can ask for the id and read the body through it.
    void Handle() override { handler_(*this); }

private:
    std::function<void(CChunk&)> handler_;
};

// Opens `path`, reads the outermost header and hands every top-level child to
// `handler`. Returns whether the file read without damage.
bool ReadTopLevel(const std::string& path, const std::function<void(CChunk&)>& handler) {
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead))
        return false;
    if (!file.ReadHeader())
        return false;
    // Uses the file as parent, so the children are taken from the root's body. False can mean a
    // failed open, a bad root header or damage found later; callers cannot tell these apart.
    LambdaCursor cursor(&file, handler);
    cursor.ReadChildren();
    return !file.HasError();
}

class ChunkFileTest : public testing::Test {
protected:
    // Must stay ahead of path, whose initializer uses it: members are initialized in the order
    // they are declared. GoogleTest builds a new fixture for every test, so no file is shared
    // between tests.
    testsupport::TempDir dir;
    std::string path = dir.file("test.mob");
};

TEST_F(ChunkFileTest, WriteIntWritesTwelveBytesAndAdvancesTheContainer) {
    {
        // The block matters here and in the other writing tests: nothing closes the file
        // explicitly, so it has to be destroyed before its bytes are read back.
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        file.WriteInt(7, 5);
        // Eight header bytes plus a four-byte value. No BeginWrite came before, so the file starts
        // directly with chunk 7.
        EXPECT_EQ(file.GetConsumed(), 12);
    }
    EXPECT_THAT(testsupport::ReadBytes(path), ElementsAre(7, 0, 0, 0, 0x0C, 0, 0, 0, 5, 0, 0, 0));
}

TEST_F(ChunkFileTest, ContainerSizeIsFilledInWhenClosed) {
    {
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        CChunk container(&file);
        container.BeginWrite(0xB000);
        container.WriteInt(1, -2);
        // The size is not known when BeginWrite puts down the header, so EndWrite goes back and
        // stores it: 8 for the container's own header plus 12 for the int chunk. The bytes also
        // count in the parent, which is why the file shows 20.
        container.EndWrite();
        EXPECT_EQ(container.GetConsumed(), 20);
        EXPECT_EQ(file.GetConsumed(), 20);
    }
    EXPECT_THAT(testsupport::ReadBytes(path),
                ElementsAre(0x00, 0xB0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF));
}

TEST_F(ChunkFileTest, StringArrayRepeatsTheIdForEveryElement) {
    {
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        // The array is one chunk whose body is a count followed by a chunk for each string, all
        // with id 3. That gives 8 + 4 + (8 + 2) + (8 + 0) = 30; the empty string still costs a
        // header.
        file.WriteStringArray(3, {"ab", ""});
        EXPECT_EQ(file.GetConsumed(), 30);
    }
    EXPECT_THAT(testsupport::ReadBytes(path), ElementsAre(3, 0, 0, 0, 30, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 10,
                                                          0, 0, 0, 'a', 'b', 3, 0, 0, 0, 8, 0, 0, 0));
}

TEST_F(ChunkFileTest, ValueChunksHaveTheirFixedSizes) {
    {
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        file.WriteByte(1, 0xAB);
        file.WriteVec3(2, Vector3{1.0f, 2.0f, 3.0f});
        file.WriteQuat(3, Quaternion{1.0f, 0.0f, 0.0f, 0.0f});
        file.WriteString(4, "xyz");
        const std::uint8_t raw[2] = {9, 8};
        file.WriteBytes(5, raw, 2);
        // Each term is a header of 8 plus the body: 1 byte, three floats, four floats, three
        // characters without a terminating zero, and two raw bytes. The sum is 74.
        EXPECT_EQ(file.GetConsumed(), 9 + 20 + 24 + 11 + 10);
    }
    Bytes bytes = testsupport::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 74u);
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 9), ElementsAre(1, 0, 0, 0, 9, 0, 0, 0, 0xAB));
    // 1.0f, 2.0f, 3.0f little-endian
    EXPECT_THAT(Bytes(bytes.begin() + 9, bytes.begin() + 29),
                ElementsAre(2, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40));
    // The rotation chunk begins at 9 + 20 = 29 and its size field is four bytes further on. Only
    // its low byte is checked.
    EXPECT_EQ(bytes[29 + 4], 24);
    EXPECT_THAT(Bytes(bytes.begin() + 53, bytes.end()),
                ElementsAre(4, 0, 0, 0, 11, 0, 0, 0, 'x', 'y', 'z', 5, 0, 0, 0, 10, 0, 0, 0, 9, 8));
}

TEST_F(ChunkFileTest, WriteHeaderAdvancesByTheWholeChunkAtOnce) {
    {
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        CChunk container(&file);
        container.BeginWrite(0x10);
        // The second argument is the body length without the header. The container is charged for
        // the full 12 bytes now, before any of the body exists.
        container.WriteHeader(0x20, 4);
        EXPECT_EQ(container.GetConsumed(), 8 + 12);
        const std::uint8_t body[4] = {1, 2, 3, 4};
        // Written straight to the stream, so it is not counted again. The caller must write
        // exactly the announced four bytes, or the sizes no longer match the content.
        container.GetFile().Write(body, 4);
        container.EndWrite();
    }
    EXPECT_THAT(testsupport::ReadBytes(path),
                ElementsAre(0x10, 0, 0, 0, 20, 0, 0, 0, 0x20, 0, 0, 0, 12, 0, 0, 0, 1, 2, 3, 4));
}

TEST_F(ChunkFileTest, ReadStringEndsAtTheFirstZeroAndConsumesTheBody) {
    ASSERT_TRUE(WriteChunkFile(path, ChunkFields::Container(0x1, {ChunkFields::String(0x2, ""),
                                                                  ChunkFields::Raw(0x3, {'a', 'b', 0, 'c'}),
                                                                  ChunkFields::Int(0x4, 77)})));
    std::map<std::uint32_t, std::string> strings;
    std::int32_t last = 0;
    ASSERT_TRUE(ReadTopLevel(path, [&](CChunk& c) {
        if (c.GetId() == 4) {
            last = c.ReadInt();
            return;
        }
        strings[c.GetId()] = c.ReadString();
        // The text "ab" ends at the zero, yet all four body bytes count as read. The empty string
        // has no body at all and must pass without an error.
        EXPECT_EQ(c.GetConsumed(), c.GetSize());
    }));
    EXPECT_EQ(strings[2], "");
    EXPECT_EQ(strings[3], "ab");
    EXPECT_EQ(last, 77);
}

TEST_F(ChunkFileTest, IgnoredAndPartlyReadChildrenAreSteppedOver) {
    ASSERT_TRUE(WriteChunkFile(
        path, ChunkFields::Container(0x1, {ChunkFields::Vec3(0x10, 1, 2, 3),                // ignored
                                           ChunkFields::Quat(0x11, 0.5f, 0.5f, 0.5f, 0.5f), // half read
                                           ChunkFields::Int(0x12, 42)})));
    std::vector<std::uint32_t> seen;
    std::int32_t value = 0;
    float first = 0;
    ASSERT_TRUE(ReadTopLevel(path, [&](CChunk& c) {
        seen.push_back(c.GetId());
        // Reads four of the sixteen body bytes. ReadChildren steps over the other twelve, and over
        // the whole body of chunk 0x10, so a handler may ignore ids it does not know.
        if (c.GetId() == 0x11)
            first = c.ReadFloat();
        if (c.GetId() == 0x12)
            value = c.ReadInt();
    }));
    EXPECT_THAT(seen, ElementsAre(0x10, 0x11, 0x12));
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(value, 42);
}

TEST_F(ChunkFileTest, SkipBodyStepsOverAnUnreadBodyOnly) {
    ASSERT_TRUE(
        WriteChunkFile(path, ChunkFields::Container(0x1, {ChunkFields::Int(0x2, 5), ChunkFields::Raw(0x3, {}),
                                                          ChunkFields::Int(0x4, 6)})));
    CChunkFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeRead));
    ASSERT_TRUE(file.ReadHeader());
    CChunk child(&file);
    ASSERT_TRUE(child.ReadHeader());
    EXPECT_TRUE(child.SkipBody());
    EXPECT_EQ(child.GetConsumed(), 12);
    // The body is already behind the cursor, so there is nothing left to skip. False only reports
    // that; it is not an error, as the last check shows.
    EXPECT_FALSE(child.SkipBody());
    // One cursor can be used for sibling after sibling: reading the next header replaces its id
    // and size.
    ASSERT_TRUE(child.ReadHeader());
    EXPECT_EQ(child.GetId(), 3u);
    EXPECT_FALSE(child.SkipBody()); // no body
    ASSERT_TRUE(child.ReadHeader());
    EXPECT_EQ(child.ReadInt(), 6);
    // The children's bytes were charged to the file as they went: 8 + 12 + 8 + 12 = 40, the root's
    // full size.
    EXPECT_EQ(file.GetConsumed(), file.GetSize());
    EXPECT_FALSE(file.HasError());
}

// A reader for a two-level file: every kind of value chunk, and a nested
// container read by a cursor of its own.
struct Record {
    std::int32_t number = 0;
    std::uint8_t flag = 0;
    float scale = 0;
    Vector3 position;
    Quaternion rotation{0, 0, 0, 0};
    std::string name;
    std::string script;
    std::vector<std::string> names;
    Bytes blob;
    std::vector<std::int32_t> nested;
};

class NestedCursor : public CChunk {
public:
    NestedCursor(CChunk* parent, Record& record) : CChunk(parent), record_(record) {}
    // Reads each child as an int without looking at its id, which fits the nested container
    // written below.
    void Handle() override { record_.nested.push_back(ReadInt()); }

private:
    Record& record_;
};

class RecordCursor : public CChunk {
public:
    RecordCursor(CChunk* parent, Record& record) : CChunk(parent), record_(record) {}
    void Handle() override {
        // Ids not listed here are left unread, and ReadChildren moves past them.
        switch (GetId()) {
        case 1:
            record_.number = ReadInt();
            break;
        case 2:
            record_.flag = ReadByte();
            break;
        case 3:
            record_.scale = ReadFloat();
            break;
        case 4:
            record_.position = ReadVec3();
            break;
        case 5:
            record_.rotation = ReadQuat();
            break;
        case 6:
            record_.name = ReadString();
            break;
        case 7:
            record_.script = ReadScrambledString();
            break;
        case 8:
            EXPECT_TRUE(ReadStringArray(record_.names));
            break;
        case 9:
            // Raw bytes carry no length of their own, so the size comes from what is left of the
            // chunk. The vector must be resized before its data pointer is handed to ReadBytes.
            record_.blob.resize(GetRemaining());
            EXPECT_TRUE(ReadBytes(record_.blob.data(), std::int64_t(record_.blob.size())));
            break;
        case 10: {
            // The parent is this cursor and not the file, so the nested reader is confined to the
            // body of chunk 10 and what it consumes counts there.
            NestedCursor nested(this, record_);
            nested.ReadChildren();
            break;
        }
        }
    }

private:
    Record& record_;
};

TEST_F(ChunkFileTest, EveryValueKindRoundTrips) {
    {
        CChunkFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        file.BeginWrite(0xABCD);
        file.WriteInt(1, -123456);
        file.WriteByte(2, 200);
        file.WriteHeader(3, 4);
        // The bytes of 0.5f (0x3F000000), lowest first. The float chunk is put together from
        // WriteHeader and a direct write.
        const std::uint8_t half[4] = {0, 0, 0, 0x3F};
        file.GetFile().Write(half, 4);
        file.WriteVec3(4, Vector3{-1.5f, 0.25f, 1e6f});
        file.WriteQuat(5, Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
        file.WriteString(6, "Tower");
        // The result already contains the seed in front of the scrambled text, so it goes out as
        // plain bytes and is read back with ReadScrambledString.
        std::vector<std::uint8_t> body = ScrambleText(99, "say \"hi\"");
        file.WriteBytes(7, body.data(), std::int64_t(body.size()));
        file.WriteStringArray(8, {"north", "", "south"});
        const std::uint8_t blob[3] = {0, 255, 7};
        file.WriteBytes(9, blob, 3);
        CChunk nested(&file);
        nested.BeginWrite(10);
        nested.WriteInt(1, 11);
        nested.WriteInt(1, 22);
        // Inner containers have to end before the outer one, because file.EndWrite stores a size
        // that must include this one.
        nested.EndWrite();
        file.EndWrite();
        EXPECT_FALSE(file.HasError());
    }
    Record record;
    CChunkFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CChunkFile::kModeRead));
    ASSERT_TRUE(file.ReadHeader());
    EXPECT_EQ(file.GetId(), 0xABCDu);
    // The root must span the entire file, its own header included.
    EXPECT_EQ(std::int64_t(file.GetSize()), std::int64_t(testsupport::ReadBytes(path).size()));
    RecordCursor cursor(&file, record);
    cursor.ReadChildren();
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(record.number, -123456);
    EXPECT_EQ(record.flag, 200);
    EXPECT_EQ(record.scale, 0.5f);
    EXPECT_EQ(record.position.x, -1.5f);
    EXPECT_EQ(record.position.y, 0.25f);
    EXPECT_EQ(record.position.z, 1e6f);
    // The first member of the initializer is w, so the {0, 1, 0, 0} written above comes back as w
    // = 0 and x = 1. The floats used here have exact binary values or come back bit for bit, so
    // comparing with == is fine.
    EXPECT_EQ(record.rotation.w, 0.0f);
    EXPECT_EQ(record.rotation.x, 1.0f);
    EXPECT_EQ(record.name, "Tower");
    EXPECT_EQ(record.script, "say \"hi\"");
    EXPECT_THAT(record.names, ElementsAre("north", "", "south"));
    EXPECT_THAT(record.blob, ElementsAre(0, 255, 7));
    EXPECT_THAT(record.nested, ElementsAre(11, 22));
}

TEST_F(ChunkFileTest, ScrambledTextUsesTheDocumentedGenerator) {
    // seed 0x12345678, state := state * 1103515245 + 12345, byte ^= bits 16..23
    EXPECT_THAT(ScrambleText(0x12345678, "Hi!"), ElementsAre(0x78, 0x56, 0x34, 0x12, 0x39, 0x2E, 0x3C));
    const Bytes body = {0x78, 0x56, 0x34, 0x12, 0x39, 0x2E, 0x3C};
    EXPECT_EQ(UnscrambleText(body.data(), std::int64_t(body.size())), "Hi!");
}

TEST_F(ChunkFileTest, UnscrambledTextEndsAtItsFirstZero) {
    // The explicit length keeps the zero inside the text, so the zero is scrambled like any
    // character and appears only after decoding.
    Bytes body = ScrambleText(7, std::string("ab\0cd", 5));
    EXPECT_EQ(UnscrambleText(body.data(), std::int64_t(body.size())), "ab");
    // Three bytes cannot hold the four-byte seed, so the result is empty, just as for no data at
    // all.
    EXPECT_EQ(UnscrambleText(body.data(), 3), "");
    EXPECT_EQ(UnscrambleText(nullptr, 0), "");
}

TEST_F(ChunkFileTest, OpenRefusesMissingFilesAndUnknownModes) {
    CChunkFile file;
    EXPECT_FALSE(file.Open(dir.file("missing.mob").c_str(), CChunkFile::kModeRead));
    ASSERT_TRUE(WriteChunkFile(path, ChunkFields::Int(1, 1)));
    // The file exists by now, so the refusal can only come from the mode. The same object is then
    // opened successfully, so a failed Open does not spoil it.
    EXPECT_FALSE(file.Open(path.c_str(), 0x0100));
    // Only the low 16 bits of the mode count.
    EXPECT_TRUE(file.Open(path.c_str(), 0x70000 | CChunkFile::kModeRead));
}

// ---- damaged files ----

Bytes Header(std::uint32_t id, std::uint32_t size) {
    Bytes b;
    AppendU32(b, id);
    AppendU32(b, size);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct DamageCase {
    const char* name;
    Bytes bytes;
    // Top-level children handed to the handler before the reader stopped.
    std::vector<std::uint32_t> seen;
};

TEST_F(ChunkFileTest, DamagedFilesEndTheReadWithAnError) {
    // One complete, valid chunk. Placed before a damaged one, it shows that the reader hands over
    // good children until it reaches the damage.
    const Bytes intChunk = Cat({Header(5, 12), {1, 0, 0, 0}});
    // Where a child is damaged, the root's size matches the bytes present, so the child alone is
    // at fault. For example, "child beyond its parent" leaves 8 bytes for chunk 6, which claims 9.
    // A size of zero matters in particular, since stepping by it would never move forward.
    const std::vector<DamageCase> cases = {
        {"empty file", {}, {}},
        {"header cut short", {1, 0, 0, 0, 20}, {}},
        {"root larger than the file", Cat({Header(1, 40), intChunk}), {}},
        {"child size below 8", Cat({Header(1, 8 + 12 + 8), intChunk, Header(6, 4)}), {5}},
        {"child size zero", Cat({Header(1, 8 + 8), Header(6, 0)}), {}},
        {"child beyond its parent", Cat({Header(1, 8 + 12 + 8), intChunk, Header(6, 9)}), {5}},
        {"child header beyond its parent", Cat({Header(1, 8 + 12 + 4), intChunk, {6, 0, 0, 0}}), {5}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteBytes(path, c.bytes);
        std::vector<std::uint32_t> seen;
        EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& chunk) { seen.push_back(chunk.GetId()); }));
        // The damaged chunk itself must not reach the handler: only id 5 may appear, and nothing
        // at all when the damage is in the root or the first child.
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(ChunkFileTest, ReadsBeyondTheChunkGiveZerosAndStopTheReader) {
    // The int chunk holds one byte only; the chunk after it must not be read
    // as the rest of the int.
    testsupport::WriteBytes(path,
                            Cat({Header(1, 8 + 9 + 12), Header(5, 9), {0x7F}, Header(6, 12), {1, 2, 3, 4}}));
    std::vector<std::int32_t> values;
    // The missing three bytes read as zero, so the value is 0x0000007F. Chunk 6 is intact but is
    // never handed over, because the error stops the loop.
    EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& c) { values.push_back(c.ReadInt()); }));
    EXPECT_THAT(values, ElementsAre(0x7F));
}

TEST_F(ChunkFileTest, ShortVectorsReadAsZeroAndIdentity) {
    // Eight bytes are too few for either type, which need 12 and 16. Kept partial values would
    // show up as about 3.0, the float made of four 0x40 bytes.
    ASSERT_TRUE(WriteChunkFile(path, ChunkFields::Container(1, {ChunkFields::Raw(2, Bytes(8, 0x40))})));
    Quaternion q{0, 9, 9, 9};
    Vector3 v{9, 9, 9};
    EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& c) { q = c.ReadQuat(); }));
    // A short rotation becomes the identity, w = 1 and the rest 0, and not all zeros. The odd
    // start values prove that the result was really assigned.
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& c) { v = c.ReadVec3(); }));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(ChunkFileTest, StringArrayCountIsBoundedByTheBytesLeft) {
    struct Case {
        const char* name;
        std::int32_t count;
    };
    for (const Case& c :
         {Case{"huge count", 0x7FFFFFFF}, Case{"negative count", -1}, Case{"one too many", 2}}) {
        SCOPED_TRACE(c.name);
        Bytes body;
        AppendU32(body, std::uint32_t(c.count));
        // After the count, 9 bytes are left, and an element needs at least its 8-byte header. A
        // count of 2 would need 16 and can be refused before any element is read; the same limit
        // stops the huge count.
        Bytes element = Cat({Header(3, 9), {'z'}});
        body.insert(body.end(), element.begin(), element.end());
        ASSERT_TRUE(WriteChunkFile(path, ChunkFields::Container(1, {ChunkFields::Raw(3, body)})));
        std::vector<std::string> names = {"stale"};
        bool ok = true;
        EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& chunk) { ok = chunk.ReadStringArray(names); }));
        EXPECT_FALSE(ok);
        // A refused array also clears the old entry, so the caller cannot mistake stale names for
        // loaded ones.
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(ChunkFileTest, StringArrayElementBeyondTheArrayIsRefused) {
    Bytes body;
    AppendU32(body, 1);
    // The count of 1 is plausible for the 9 bytes left, so it passes; it is the element's own size
    // of 20 that reaches beyond the array. This covers the check made per element.
    Bytes element = Cat({Header(3, 20), {'z'}});
    body.insert(body.end(), element.begin(), element.end());
    ASSERT_TRUE(WriteChunkFile(path, ChunkFields::Container(1, {ChunkFields::Raw(3, body)})));
    std::vector<std::string> names;
    bool ok = true;
    EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& chunk) { ok = chunk.ReadStringArray(names); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(names.empty());
}

TEST_F(ChunkFileTest, HugeClaimedStringInATruncatedFileIsRefusedBeforeReading) {
    // A string chunk that claims 4 GB in a file of a few bytes.
    testsupport::WriteBytes(path, Cat({Header(1, 0xFFFFFFF0u), Header(2, 0xFFFFFFE0u), {'a'}}));
    std::string text = "unchanged";
    EXPECT_FALSE(ReadTopLevel(path, [&](CChunk& c) { text = c.ReadString(); }));
    // The file has 17 bytes while the root claims almost 4 GB, so reading stops at the root
    // header. The handler is not called, ReadString never sees the claimed length, and the text
    // keeps its value.
    EXPECT_EQ(text, "unchanged");
}

} // namespace
