/*
 * Tests the reading and writing of save chunks: a tag and a version, from version 108 a check
 * value, then the payload, raw up to version 100 and squeezed from 101. Files built in memory by
 * writers::BuildSaveChunk go through ReadInto or a direct call, and the tests look at what reached
 * the destination. Destination starts with known content, position and version, so a refused read
 * can be shown to have changed nothing. The writing tests compare WriteSaveChunk's output with the
 * same builder's bytes or read it back, and a stream with limited room forces write failures.
 */
#include "foundation/save_chunk.h"

#include "foundation/stream.h"
#include "writers/save_chunk_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A payload long and varied enough to need several windows of the codec.
Bytes LongPayload() {
    Bytes out;
    std::uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        // Unsigned arithmetic wraps by definition, so the payload is the same on each run.
        x = x * 1103515245u + 12345u;
        // Every seventh byte comes from bits 16 to 23 of the generator and the others cycle
        // through 'a' to 'm', so the payload can be squeezed without being one plain repeat. Its
        // 5000 bytes are 1250 whole words, so the check value covers them all.
        out.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? (x >> 16) : 'a' + i % 13));
    }
    return out;
}

// Leaves the stream holding exactly `bytes` and rewound to the start, since Write leaves the
// position behind the last byte. An empty vector skips Write because its data() may be null.
void Fill(CMemoryStream& stream, const Bytes& bytes) {
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
}

// Copies the buffer from its first byte whatever the position is, so the position can still be
// tested afterwards.
Bytes Content(CMemoryStream& stream) {
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Reads `file` with the callers' bounds into a destination that already holds
// something; on refusal checks that the destination is untouched.
bool ReadInto(const Bytes& file, std::uint32_t tag, CMemoryStream& destination,
              int newest = kSaveChunkVersion) {
    CMemoryStream source;
    Fill(source, file);
    // Returns only ReadSaveChunk's verdict; the caller looks at the destination, for instance
    // through ExpectUnchanged. With the default `newest` the accepted versions are 66 to 113, both
    // included.
    return ReadSaveChunk(destination, tag, newest, kOldestSaveChunkVersion, source);
}

// Content, position and version are all set to values a new stream does not have, so whatever a
// refused read touches shows up.
class Destination : public CMemoryStream {
public:
    Destination() {
        Fill(*this, Text("previous content"));
        // Fill leaves position 0, which a read that rewinds would leave too, so the position is
        // moved to 3.
        Seek(3);
        SetVersion(77);
    }
    void ExpectUnchanged() {
        EXPECT_EQ(Content(*this), Text("previous content"));
        EXPECT_EQ(GetPosition(), 3);
        EXPECT_EQ(GetVersion(), 77);
    }
};

// The value is taken over four-byte words: three bytes give 0 just as no bytes do, and "abcdefg"
// gives the value of "abcd" because "efg" is not a whole word.
TEST(SaveChunkCheckValue, KnownValues) {
    struct Case {
        std::string bytes;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"", 0u},
        {"abc", 0u},
        {"abcd", 0xD26F0B83u},
        {"abcdefgh", 0xDD9B2A8Au},
        {"abcdefg", 0xD26F0B83u},
        // The bytes after the last whole word take no part.
        {"abcd\xff\xff\xff", 0xD26F0B83u},
    };
    for (const Case& c : cases) {
        const Bytes b = Text(c.bytes);
        EXPECT_EQ(SaveChunkCheckValue(b.data(), b.size()), c.expected) << "\"" << c.bytes << "\"";
    }
}

TEST(ReadSaveChunk, VersionsDecideBodyAndCheckValue) {
    const Bytes payload = Text("zone state payload, zone state payload, zone state payload!");
    struct Case {
        int version;
        bool accepted;
        std::size_t headerSize; // tag, version and check value as the file holds them
        bool squeezed;
    };
    // The cases stand on both sides of each border: 65 and 66 for the oldest accepted version, 100
    // and 101 for raw or squeezed, 107 and 108 for the check value, 113 and 114 for the newest
    // accepted version.
    const Case cases[] = {
        {65, false, 8, false}, {66, true, 8, false},  {100, true, 8, false}, {101, true, 8, true},
        {107, true, 8, true},  {108, true, 12, true}, {113, true, 12, true}, {114, false, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Bytes file = writers::BuildSaveChunk(kZoneSaveTag, c.version, payload);
        // The payload repeats one phrase, so a squeezed body must come out smaller than the
        // payload. A raw body follows the eight header bytes unchanged.
        if (c.squeezed)
            EXPECT_LT(file.size(), c.headerSize + payload.size());
        else
            EXPECT_EQ(Bytes(file.begin() + 8, file.end()), payload);
        Destination destination;
        ASSERT_EQ(ReadInto(file, kZoneSaveTag, destination), c.accepted);
        if (!c.accepted) {
            destination.ExpectUnchanged();
            continue;
        }
        EXPECT_EQ(Content(destination), payload);
        EXPECT_EQ(destination.GetPosition(), 0);
        EXPECT_EQ(destination.GetVersion(), c.version);
    }
}

// Version 90 has neither a check value nor a squeezed body, so nothing in the body can be found
// wrong and arbitrary bytes come through as they are.
TEST(ReadSaveChunk, RawBodyIsTakenWhateverItHolds) {
    const Bytes junk = {0xFF, 0x00, 0x13, 0x37, 0x00};
    Destination destination;
    ASSERT_TRUE(ReadInto(writers::BuildSaveChunk(kScenarioSaveTag, 90, junk), kScenarioSaveTag, destination));
    EXPECT_EQ(Content(destination), junk);
}

TEST(ReadSaveChunk, DamagedChunksAreRefusedLeavingTheDestination) {
    const Bytes payload = LongPayload();
    const Bytes good = writers::BuildSaveChunk(kZoneSaveTag, kSaveChunkVersion, payload);
    // Stored as check + 1 in one case below, which leaves a chunk that is whole except for its
    // check value.
    const std::uint32_t check = SaveChunkCheckValue(payload.data(), payload.size());

    // Overwrites the codec's own length field, held low byte first in bytes 12 to 15, right after
    // the tag, version and check value of four bytes each. For 2^31 these bytes become 00 00 00
    // 80.
    auto withLength = [&](std::uint32_t length) {
        Bytes b = good;
        b[12] = static_cast<std::uint8_t>(length);
        b[13] = static_cast<std::uint8_t>(length >> 8);
        b[14] = static_cast<std::uint8_t>(length >> 16);
        b[15] = static_cast<std::uint8_t>(length >> 24);
        return b;
    };
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes cut = good;
    cut.resize(cut.size() - 3);
    // Ten bytes hold the tag, the version and only two of the check value's four bytes.
    Bytes headerOnly(good.begin(), good.begin() + 10);

    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t tag;
    };
    const Case cases[] = {
        {"wrong tag", good, kScenarioSaveTag},
        {"party tag", good, kPartyFileTag},
        {"check value off by one", writers::BuildSaveChunk(kZoneSaveTag, 113, payload, check + 1),
         kZoneSaveTag},
        {"a trailing byte", trailing, kZoneSaveTag},
        {"block cut short", cut, kZoneSaveTag},
        {"check value cut short", headerOnly, kZoneSaveTag},
        {"declared length 2^31", withLength(0x80000000u), kZoneSaveTag},
        {"declared length above the bound", withLength(kMaxSaveChunkPayload + 1), kZoneSaveTag},
        {"declared length one short", withLength(static_cast<std::uint32_t>(payload.size() - 1)),
         kZoneSaveTag},
        {"empty file", Bytes{}, kZoneSaveTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destination destination;
        EXPECT_FALSE(ReadInto(c.file, c.tag, destination));
        destination.ExpectUnchanged();
    }
    // The unchanged chunk is accepted, which ties the refusals above to the damage and not to the
    // chunk the cases share.
    Destination destination;
    ASSERT_TRUE(ReadInto(good, kZoneSaveTag, destination));
    EXPECT_EQ(Content(destination), payload);
}

TEST(ReadSaveChunk, RawBodyAboveTheBoundIsRefused) {
    // A raw chunk has no length field: its body is whatever follows the eight header bytes. The
    // empty chunk is therefore grown to one byte over the bound, and taking that byte off again
    // gives the largest body still accepted.
    Bytes file = writers::BuildSaveChunk(kZoneSaveTag, 100, {});
    file.resize(file.size() + kMaxSaveChunkPayload + 1, 0x20);
    Destination destination;
    EXPECT_FALSE(ReadInto(file, kZoneSaveTag, destination));
    destination.ExpectUnchanged();
    file.pop_back();
    ASSERT_TRUE(ReadInto(file, kZoneSaveTag, destination));
    EXPECT_EQ(destination.GetSize(), static_cast<int>(kMaxSaveChunkPayload));
}

TEST(ReadSaveChunk, ScenarioFileIsNotAZoneFile) {
    const Bytes file = writers::BuildSaveChunk(kScenarioSaveTag, kSaveChunkVersion, Text("scenario"));
    Destination destination;
    EXPECT_FALSE(ReadInto(file, kZoneSaveTag, destination));
    destination.ExpectUnchanged();
    EXPECT_TRUE(ReadInto(file, kScenarioSaveTag, destination));
    EXPECT_EQ(Content(destination), Text("scenario"));
}

// A whole file's bytes: the chunk of the asked tag within the versions, or a
// refusal that leaves the destination as it was.
TEST(ReadSaveChunkBytes, ReadsAWholeFileOrRefusesIt) {
    const Bytes zone = writers::BuildSaveChunk(kZoneSaveTag, kSaveChunkVersion, LongPayload());
    const Bytes old = writers::BuildSaveChunk(kZoneSaveTag, kOldestSaveChunkVersion, Text("old zone"));
    // One version below the oldest, with the right tag, so it is the version range that refuses
    // it.
    const Bytes tooOld = writers::BuildSaveChunk(kZoneSaveTag, kOldestSaveChunkVersion - 1, Text("x"));
    Bytes cut = zone;
    cut.resize(cut.size() / 2);
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t tag;
        bool read;
        Bytes payload;
    };
    const Case cases[] = {
        {"current zone", zone, kZoneSaveTag, true, LongPayload()},
        {"oldest zone", old, kZoneSaveTag, true, Text("old zone")},
        {"other tag", zone, kScenarioSaveTag, false, {}},
        {"too old", tooOld, kZoneSaveTag, false, {}},
        {"cut short", cut, kZoneSaveTag, false, {}},
        {"empty", {}, kZoneSaveTag, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destination destination;
        // Built from iterators, so zero bytes in the file do not end the string.
        const std::string bytes(c.file.begin(), c.file.end());
        ASSERT_EQ(ReadSaveChunkBytes(bytes, c.tag, destination), c.read);
        if (c.read) {
            EXPECT_EQ(Content(destination), c.payload);
            EXPECT_EQ(destination.GetPosition(), 0);
        } else {
            destination.ExpectUnchanged();
        }
    }
}

TEST(ReadSaveChunk, ChunkStartsAtTheSourcePosition) {
    Bytes file = Text("JUNK");
    const Bytes chunk = writers::BuildSaveChunk(kPartyFileTag, kSaveChunkVersion, Text("party"));
    file.insert(file.end(), chunk.begin(), chunk.end());
    CMemoryStream source;
    Fill(source, file);
    // Skips the four bytes of JUNK; a read that rewound the source would take them for the tag.
    source.Seek(4);
    CMemoryStream destination;
    ASSERT_TRUE(
        ReadSaveChunk(destination, kPartyFileTag, kSaveChunkVersion, kOldestSaveChunkVersion, source));
    EXPECT_EQ(Content(destination), Text("party"));
}

TEST(ReadSaveChunk, ChangedTailBytesOfAnUnevenPayloadStillPass) {
    // Only whole words are checked: a chunk whose last three bytes changed
    // after its check value was taken is still accepted.
    const Bytes original = Text("0123456789");
    Bytes changed = original;
    // Ten bytes make two whole words, bytes 0 to 7, and a tail of bytes 8 and 9 that the check
    // value ignores.
    changed[9] = 'X';
    const std::uint32_t check = SaveChunkCheckValue(original.data(), original.size());
    Destination destination;
    ASSERT_TRUE(
        ReadInto(writers::BuildSaveChunk(kZoneSaveTag, 113, changed, check), kZoneSaveTag, destination));
    EXPECT_EQ(Content(destination), changed);
    // Byte 7 is the last one of the second word, so the stored check value no longer matches.
    changed[7] = 'Y';
    EXPECT_FALSE(
        ReadInto(writers::BuildSaveChunk(kZoneSaveTag, 113, changed, check), kZoneSaveTag, destination));
}

TEST(WriteSaveChunk, WritesTheLayoutTheVersionAsks) {
    const Bytes payload = LongPayload();
    // One version for each layout: the newest is squeezed with a check value, 107 is squeezed
    // without one, and 100 is raw.
    for (int version : {kSaveChunkVersion, 107, 100}) {
        SCOPED_TRACE(version);
        CMemoryStream source;
        Fill(source, payload);
        // The payload is the whole source, so a position of 10 must not cost its first ten bytes.
        source.Seek(10);
        CMemoryStream out;
        // The chunk is written where the output stands and must leave the bytes before it alone.
        out.Write("HDR", 3);
        ASSERT_TRUE(WriteSaveChunk(out, kZoneSaveTag, version, source));
        EXPECT_EQ(out.GetVersion(), version);
        const Bytes written = Content(out);
        ASSERT_GE(written.size(), 3u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), Text("HDR"));
        EXPECT_EQ(Bytes(written.begin() + 3, written.end()),
                  writers::BuildSaveChunk(kZoneSaveTag, version, payload));

        out.Seek(3);
        CMemoryStream back;
        ASSERT_TRUE(ReadSaveChunk(back, kZoneSaveTag, kSaveChunkVersion, kOldestSaveChunkVersion, out));
        EXPECT_EQ(Content(back), payload);
    }
}

// A stream that was never written to is a valid payload: the read succeeds and replaces the
// previous content with nothing, which differs from a refusal.
TEST(WriteSaveChunk, EmptyPayloadRoundTrips) {
    CMemoryStream empty;
    CMemoryStream out;
    ASSERT_TRUE(WriteSaveChunk(out, kPartyFileTag, kSaveChunkVersion, empty));
    out.Seek(0);
    Destination destination;
    ASSERT_TRUE(ReadSaveChunk(destination, kPartyFileTag, kSaveChunkVersion, kOldestSaveChunkVersion, out));
    EXPECT_EQ(destination.GetSize(), 0);
    EXPECT_EQ(destination.GetVersion(), kSaveChunkVersion);
}

// A stream that takes only its first `room` bytes, like a disk that fills up.
class FullDisk : public CStream {
public:
    explicit FullDisk(int room) : room_(room) {}
    int Read(void*, int) override { return 0; }
    // Takes bytes one at a time until the room is used up, then clears good_ and drops the rest,
    // so a write may be taken in part. The result is the total held, not the count of this call;
    // as Seek does nothing, that is also the position.
    int Write(const void* src, int n) override {
        const auto* p = static_cast<const std::uint8_t*>(src);
        for (int i = 0; i < n; ++i) {
            if (static_cast<int>(data_.size()) >= room_) {
                good_ = 0;
                break;
            }
            data_.push_back(p[i]);
        }
        return static_cast<int>(data_.size());
    }
    void Seek(int) override {}
    int GetSize() override { return static_cast<int>(data_.size()); }
    int GetPosition() override { return static_cast<int>(data_.size()); }
    void Clear() override { data_.clear(); }

private:
    int room_;
    Bytes data_;
};

TEST(WriteSaveChunk, ReportsAWriteThatFails) {
    const Bytes payload = LongPayload();
    const int whole =
        static_cast<int>(writers::BuildSaveChunk(kZoneSaveTag, kSaveChunkVersion, payload).size());
    // The rooms run out at the start of a field or inside it: 0 and 3 in the tag, 4 and 7 in the
    // version, 8 and 11 in the check value, 12 and 13 in the codec's data. The last one lacks a
    // single byte.
    for (int room : {0, 3, 4, 7, 8, 11, 12, 13, whole - 1}) {
        SCOPED_TRACE(room);
        CMemoryStream source;
        Fill(source, payload);
        FullDisk disk(room);
        EXPECT_FALSE(WriteSaveChunk(disk, kZoneSaveTag, kSaveChunkVersion, source));
    }
    CMemoryStream source;
    Fill(source, payload);
    FullDisk roomy(whole);
    EXPECT_TRUE(WriteSaveChunk(roomy, kZoneSaveTag, kSaveChunkVersion, source));
    EXPECT_EQ(roomy.GetSize(), whole);
}

TEST(WriteSaveChunk, PayloadNoReaderTakesIsNotWritten) {
    CMemoryStream source;
    // One byte over the bound that readers put on a payload. The size has to be tested before the
    // header goes out, since `out` must stay empty.
    source.Resize(static_cast<int>(kMaxSaveChunkPayload) + 1);
    CMemoryStream out;
    EXPECT_FALSE(WriteSaveChunk(out, kZoneSaveTag, kSaveChunkVersion, source));
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(WriteSaveChunk, FileRoundTrip) {
    testsupport::TempDir dir;
    const std::string path = dir.file("mission.sav");
    const Bytes payload = LongPayload();
    {
        // This scope ends the writing stream before the file is opened again for reading.
        CMemoryStream source;
        Fill(source, payload);
        CFileStream file;
        ASSERT_TRUE(file.Open(path.c_str(), CFileStream::kModeCreateWrite));
        ASSERT_TRUE(WriteSaveChunk(file, kZoneSaveTag, kSaveChunkVersion, source));
    }
    CFileStream file;
    ASSERT_TRUE(file.Open(path.c_str(), CFileStream::kModeRead));
    CMemoryStream destination;
    ASSERT_TRUE(ReadSaveChunk(destination, kZoneSaveTag, kSaveChunkVersion, kOldestSaveChunkVersion, file));
    EXPECT_EQ(Content(destination), payload);
}

} // namespace
