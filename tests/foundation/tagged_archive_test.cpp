/*
 * Archives are saved to bytes, compared with the expected layout and loaded again, or loaded from
 * bytes put together by hand. A file consists of three sections: the root record (tag 1), the
 * object table (tag 0) and the object records (tag 2), and every field is a tag byte, a coded
 * length and data. The root callback given to Load runs between Open and Close, so that is where
 * fields and objects are read. The fixture counts live Node objects and expects none after each
 * test, which makes every object test a check of ownership as well.
 */
#include "foundation/tagged_archive.h"

#include "foundation/error_report.h"
#include "test_support.h"
#include "writers/tagged_archive_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A record has no header for its content; it is just its fields laid end to end, so joining byte
// strings is enough to build one.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An archive file around a hand-made root record (section 1), with empty
// object table and object records.
Bytes FileWithRoot(const Bytes& root) {
    // The field with tag 2 in the last section is the stored version, here 1.
    return Cat({ArchiveField(1, root), ArchiveField(0, {}), ArchiveField(2, ArchiveIntField(2, 1))});
}

// Loads `bytes` and runs `readRoot` on the root record.
void Load(const Bytes& bytes, const std::function<void(CTaggedArchive&)>& readRoot, int version = 1) {
    // Nothing here rewinds the stream between the write and Open. The default version 1 lets the
    // stored version stand; another value replaces it.
    CMemoryStream in;
    // An empty vector may return a null data pointer, so nothing is written for it and the archive
    // gets an empty stream.
    if (!bytes.empty())
        in.Write(bytes.data(), int(bytes.size()));
    CTaggedArchive archive;
    archive.Open(in, true, version);
    readRoot(archive);
    // Close deletes recreated objects that nobody holds. A callback that wants to keep one must
    // have put it into a TRefHandle by now.
    archive.Close(in);
}

// ---- objects used by the tests (class ids 100 and up) ----

int g_nodesAlive = 0;

// Test object with a number, a name and a link to another Node, enough to build chains and cycles.
// One Serialize serves both directions, so the tags for saving and loading can't drift apart; only
// the link needs a branch, since reading returns a pointer and writing takes one.
class Node : public CRefObject {
public:
    // Together with the destructor this keeps g_nodesAlive equal to the number of existing nodes,
    // including those of derived classes.
    Node() { ++g_nodesAlive; }
    ~Node() override { --g_nodesAlive; }
    void Serialize(CTaggedArchive& archive) override {
        archive.SerializeInt32(1, value);
        archive.SerializeStdString(2, name);
        if (archive.IsLoading())
            other.Assign(static_cast<Node*>(archive.ReadObject(3)));
        else
            archive.WriteObject(3, other.Get());
    }
    std::int32_t value = 0;
    std::string name;
    TRefHandle<Node> other;
};

// No test registers this class, so the registry finds no id for it and the archive stores -1 in
// its place.
class Unregistered : public CRefObject {
public:
    void Serialize(CTaggedArchive& archive) override {
        std::int32_t v = 5;
        archive.SerializeInt32(1, v);
    }
};

// Installs a fatal handler that throws, so that a program error reaches the test as a FatalReport,
// and puts the former handler back afterwards.
class TaggedArchiveTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registration holds for the whole suite. Loading needs it to turn class id 100 in an
        // object table into a new Node.
        RegisterArchiveClass(100, []() -> CRefObject* { return new Node; });
    }
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        g_nodesAlive = 0;
    }
    void TearDown() override {
        SetFatalHandler(previous_);
        // A node left over here means a leak or a reference cycle that the test didn't break.
        EXPECT_EQ(g_nodesAlive, 0);
    }
    FatalHandler previous_ = nullptr;
};

// ---- layout ----

TEST_F(TaggedArchiveTest, EmptyArchiveIsTwelveBytes) {
    // The bytes read as root (tag 1, length 0), object table (tag 0, length 0) and object records
    // (tag 2, 0x0C = 2 * 6). Those six bytes are the version field: tag 2, 0x08 = 2 * 4 and the
    // value 1.
    EXPECT_THAT(SaveArchiveBytes(1, nullptr),
                ElementsAre(0x01, 0x00, 0x00, 0x00, 0x02, 0x0C, 0x02, 0x08, 0x01, 0x00, 0x00, 0x00));
}

TEST_F(TaggedArchiveTest, StringFieldKeepsItsTerminatingZero) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::string s = "abc";
        a.SerializeCString(7, s);
    });
    // The string takes four bytes with its zero, coded as 8. With its two header bytes the root
    // record has six, coded as 12.
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 8), ElementsAre(0x01, 12, 7, 8, 0x61, 0x62, 0x63, 0x00));
}

TEST_F(TaggedArchiveTest, LengthCodingSwitchesToFourBytesAt128) {
    struct Case {
        int n;
        Bytes header;
    };
    // 2n below 128; else 2n + 1 in four bytes: 200 -> 401 = 0x191.
    const std::vector<Case> cases = {
        {0, {9, 0x00}},
        {127, {9, 0xFE}},
        {128, {9, 0x01, 0x01, 0x00, 0x00}},
        {200, {9, 0x91, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Bytes data(c.n);
        // Every byte depends on its position, so shifted or lost data shows up in the comparison
        // below.
        for (int i = 0; i < c.n; ++i)
            data[i] = std::uint8_t(i * 7);
        Bytes bytes = SaveArchiveBytes(1, [&](CTaggedArchive& a) { a.SerializeData(9, data.data(), c.n); });
        // The root section around the field has a header of its own, which follows the same rule.
        // For n = 127 the content is 127 + 2 = 129 bytes, so the field has the short header but
        // the section already the long one of five bytes.
        const std::size_t sectionHeader = c.n + c.header.size() < 128 ? 2 : 5;
        ASSERT_GT(bytes.size(), sectionHeader + c.header.size());
        EXPECT_EQ(Bytes(bytes.begin() + sectionHeader, bytes.begin() + sectionHeader + c.header.size()),
                  c.header);
        Bytes back(c.n, 0xEE);
        Load(bytes, [&](CTaggedArchive& a) {
            a.SerializeData(9, back.data(), c.n);
            EXPECT_TRUE(a.IsGood());
        });
        EXPECT_EQ(back, data);
    }
}

// ---- fields ----

TEST_F(TaggedArchiveTest, OrdinalPicksTheOccurrenceOfATag) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::int32_t first = 11, other = 99, second = 22;
        a.SerializeInt32(5, first);
        a.SerializeInt32(6, other);
        a.SerializeInt32(5, second);
    });
    Load(bytes, [](CTaggedArchive& a) {
        EXPECT_EQ(a.CountFields(5), 2);
        std::int32_t v = -1;
        // Ordinals start at 1 and count only fields with the tag asked for, so the field with tag
        // 6 in between doesn't matter. Going from 2 back to 1 must work too, and an ordinal past
        // the last occurrence reads as a missing field, not as an error.
        a.SetOrdinal(2);
        a.SerializeInt32(5, v);
        EXPECT_EQ(v, 22);
        a.SetOrdinal(1);
        a.SerializeInt32(5, v);
        EXPECT_EQ(v, 11);
        a.SetOrdinal(3);
        a.SerializeInt32(5, v);
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(a.IsGood());
    });
}

// An empty field has length 0 and a missing one -1, so a caller can tell them apart before it sets
// up a buffer.
TEST_F(TaggedArchiveTest, FieldLengthIsThatOfTheFieldTheNextReadTakes) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::uint8_t small[3] = {1, 2, 3};
        a.SerializeData(7, small, 3);
        Bytes large(200, 9);
        a.SerializeData(7, large.data(), 200);
        a.SerializeData(8, small, 0);
    });
    Load(bytes, [](CTaggedArchive& a) {
        EXPECT_EQ(a.FieldLength(7), 3);
        a.SetOrdinal(2);
        EXPECT_EQ(a.FieldLength(7), 200); // past the one-byte length coding
        a.SetOrdinal(3);
        EXPECT_EQ(a.FieldLength(7), -1);
        a.SetOrdinal(1);
        EXPECT_EQ(a.FieldLength(8), 0);
        EXPECT_EQ(a.FieldLength(9), -1);
        // 7 + 256 = 263 = 0x107, whose low byte is 7 again.
        EXPECT_EQ(a.FieldLength(7 + 256), 3); // tags are bytes
    });
}

TEST_F(TaggedArchiveTest, RepeatedTagsReadInAnyOrder) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        // The two tags alternate, so the nth occurrence of one is never simply the nth field of
        // the record.
        for (std::int32_t i = 1; i <= 300; ++i) {
            a.SerializeInt32(3, i);
            std::uint8_t filler = std::uint8_t(i);
            a.SerializeUInt8(4, filler);
        }
    });
    Load(bytes, [](CTaggedArchive& a) {
        ASSERT_EQ(a.CountFields(3), 300);
        for (int n = 1; n <= 300; ++n) {
            std::int32_t v = 0;
            a.SetOrdinal(n);
            a.SerializeInt32(3, v);
            ASSERT_EQ(v, n);
        }
        // Goes backwards through 300, 263, 226 and so on down to 4. A lookup that only searches
        // onward from its last hit would fail here.
        for (int n = 300; n >= 1; n -= 37) {
            std::int32_t v = 0;
            a.SetOrdinal(n);
            a.SerializeInt32(3, v);
            ASSERT_EQ(v, n);
        }
        std::uint8_t b = 0;
        a.SetOrdinal(299);
        a.SerializeUInt8(4, b);
        // The filler was cut to a byte when it was written: 299 - 256 = 43.
        EXPECT_EQ(b, 299 & 0xFF);
    });
}

// A missing field overwrites the variable with zero or an empty string instead of leaving the old
// value, which is why all three start with something else. Absence doesn't count as damage, so the
// archive stays good.
TEST_F(TaggedArchiveTest, MissingFieldsReadAsZeroAndEmpty) {
    Load(SaveArchiveBytes(1, nullptr), [](CTaggedArchive& a) {
        std::int32_t i = 5;
        float f = 2.0f;
        std::string s = "old";
        a.SerializeInt32(1, i);
        a.SerializeFloat(2, f);
        a.SerializeCString(3, s);
        EXPECT_EQ(i, 0);
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(s, "");
        EXPECT_EQ(a.ReadObject(4), nullptr);
        EXPECT_FALSE(a.OpenRecord(5));
        EXPECT_TRUE(a.IsGood());
    });
}

TEST_F(TaggedArchiveTest, ShortFieldIsReadAsFarAsItGoesAndFlagged) {
    Load(FileWithRoot(ArchiveField(1, {0xAA, 0xBB})), [](CTaggedArchive& a) {
        std::uint8_t out[4] = {1, 2, 3, 4};
        // Two bytes are there and four are asked for: the rest of the buffer is cleared, not left
        // at 3 and 4. Unlike a missing field, a short one marks the archive as bad.
        a.SerializeData(1, out, 4);
        EXPECT_THAT(out, ElementsAre(0xAA, 0xBB, 0, 0));
        EXPECT_FALSE(a.IsGood());
    });
}

TEST_F(TaggedArchiveTest, LongFieldGivesExactlyTheBytesAsked) {
    Load(FileWithRoot(ArchiveField(1, {1, 2, 3, 4, 5})), [](CTaggedArchive& a) {
        std::uint8_t out[3] = {};
        std::uint8_t guard = 0x5A;
        // Surplus bytes are ignored and, other than missing ones, don't mark the archive as bad.
        a.SerializeData(1, out, 3);
        EXPECT_THAT(out, ElementsAre(1, 2, 3));
        EXPECT_EQ(guard, 0x5A);
        EXPECT_TRUE(a.IsGood());
    });
}

TEST_F(TaggedArchiveTest, StringsRoundTripAndStopAtTheirZero) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::string empty, name = "Tower of \"Dusk\"";
        a.SerializeCString(1, empty);
        a.SerializeStdString(2, name);
    });
    Load(bytes, [](CTaggedArchive& a) {
        std::string empty = "x", name;
        a.SerializeCString(1, empty);
        a.SerializeStdString(2, name);
        EXPECT_EQ(empty, "");
        EXPECT_EQ(name, "Tower of \"Dusk\"");
    });
    // A string ends at its first zero or at the end of its field, whichever comes first: "ab\0c"
    // gives "ab", and "xy" needs no zero at all.
    Load(FileWithRoot(Cat({ArchiveField(1, {'a', 'b', 0, 'c'}), ArchiveField(2, {'x', 'y'})})),
         [](CTaggedArchive& a) {
             std::string s1, s2;
             a.SerializeCString(1, s1);
             a.SerializeStdString(2, s2);
             EXPECT_EQ(s1, "ab");
             EXPECT_EQ(s2, "xy");
         });
}

TEST_F(TaggedArchiveTest, ValuesAreLittleEndian) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::int32_t i = 0x01020304;
        std::int16_t h = -2;
        float f = 1.0f;
        a.SerializeInt32(1, i);
        a.SerializeInt16(2, h);
        a.SerializeFloat(3, f);
    });
    // The root holds 6 + 4 + 6 = 16 bytes, coded as 32. The float 1.0 is 0x3F800000, stored from
    // its low byte up. The last two zeros are already the header of the empty object table.
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 20),
                ElementsAre(1, 32, 1, 8, 4, 3, 2, 1, 2, 4, 0xFE, 0xFF, 3, 8, 0, 0, 0x80, 0x3F, 0, 0));
}

// ---- records ----

TEST_F(TaggedArchiveTest, NestedRecordsRoundTripWithBothLengthForms) {
    // With 150 bytes of data, record 21 has 155 bytes and needs the long length form, and so does
    // record 10 around it, while record 20 with its six bytes keeps the short one. A record's
    // length is known only after its content is written, so both header sizes have to come out
    // right when it is closed.
    Bytes big(150, 0x42);
    Bytes bytes = SaveArchiveBytes(1, [&](CTaggedArchive& a) {
        std::int32_t top = 1;
        a.SerializeInt32(1, top);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(a.OpenRecord(10));
            std::int32_t v = 100 + i;
            a.SerializeInt32(1, v);
            EXPECT_TRUE(a.OpenRecord(20)); // short inner record
            std::int32_t w = 200 + i;
            a.SerializeInt32(1, w);
            a.CloseRecord();
            EXPECT_TRUE(a.OpenRecord(21)); // inner record past 127 bytes
            a.SerializeData(2, big.data(), int(big.size()));
            a.CloseRecord();
            a.CloseRecord();
        }
        std::int32_t after = 7;
        a.SerializeInt32(2, after);
    });
    Load(bytes, [&](CTaggedArchive& a) {
        EXPECT_EQ(a.CountFields(10), 2);
        for (int i = 0; i < 2; ++i) {
            // The ordinal selects which record 10 is opened but doesn't apply inside it: in the
            // second round, tag 1 within the record is still read as its first occurrence and
            // gives 101.
            a.SetOrdinal(i + 1);
            ASSERT_TRUE(a.OpenRecord(10));
            std::int32_t v = 0, w = 0;
            a.SerializeInt32(1, v);
            EXPECT_EQ(v, 100 + i);
            ASSERT_TRUE(a.OpenRecord(20));
            a.SerializeInt32(1, w);
            EXPECT_EQ(w, 200 + i);
            a.CloseRecord();
            ASSERT_TRUE(a.OpenRecord(21));
            Bytes back(big.size());
            a.SerializeData(2, back.data(), int(back.size()));
            EXPECT_EQ(back, big);
            a.CloseRecord();
            // A failed OpenRecord opens nothing, so it gets no CloseRecord. The next line closes
            // record 10.
            EXPECT_FALSE(a.OpenRecord(22));
            a.CloseRecord();
        }
        // Fields 1 and 2 occur once in the root, so the ordinal goes back to 1 before they are
        // read.
        a.SetOrdinal(1);
        std::int32_t top = 0, after = 0;
        a.SerializeInt32(1, top);
        a.SerializeInt32(2, after);
        EXPECT_EQ(top, 1);
        EXPECT_EQ(after, 7);
        EXPECT_TRUE(a.IsGood());
    });
}

TEST_F(TaggedArchiveTest, MissingRecordLeavesTheCurrentRecord) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& a) {
        std::int32_t v = 3;
        a.SerializeInt32(1, v);
    });
    Load(bytes, [](CTaggedArchive& a) {
        EXPECT_FALSE(a.OpenRecord(9));
        std::int32_t v = 0;
        a.SerializeInt32(1, v);
        EXPECT_EQ(v, 3);
    });
}

TEST_F(TaggedArchiveTest, ClosingARecordThatIsNotOpenIsAProgramError) {
    // In the callback the root is current and no record has been opened. EXPECT_THROW catches the
    // report inside the callback, so Load still goes on to Close.
    Load(SaveArchiveBytes(1, nullptr), [](CTaggedArchive& a) { EXPECT_THROW(a.CloseRecord(), FatalReport); });
}

TEST_F(TaggedArchiveTest, StreamsRoundTripAsNestedRecords) {
    CMemoryStream source;
    for (int i = 0; i < 300; ++i)
        source.WriteUInt8(std::uint8_t(i));
    Bytes bytes = SaveArchiveBytes(1, [&](CTaggedArchive& a) { a.SerializeStream(4, source); });
    CMemoryStream target;
    // Old content that must be gone after loading: the size has to be 300, not 304.
    target.WriteInt32(77);
    Load(bytes, [&](CTaggedArchive& a) {
        CMemoryStream untouched;
        untouched.WriteInt32(5);
        // A missing stream field leaves the target as it was, unlike missing numbers and strings,
        // which are cleared.
        a.SerializeStream(5, untouched);
        EXPECT_EQ(untouched.GetSize(), 4);
        a.SerializeStream(4, target);
        EXPECT_TRUE(a.IsGood());
    });
    ASSERT_EQ(target.GetSize(), 300);
    // The position is back at the start, so the content can be read at once.
    EXPECT_EQ(target.GetPosition(), 0);
    EXPECT_EQ(std::memcmp(target.GetBuffer(), source.GetBuffer(), 300), 0);
}

TEST_F(TaggedArchiveTest, StoredStreamSizeCannotExceedTheData) {
    // A stored stream is a record with its size under tag 1 and its data under tag 2. Here the
    // size claims almost 2 GB against two bytes of data, and the stream must not grow to the
    // claimed size.
    const Bytes root = ArchiveField(4, Cat({ArchiveIntField(1, 0x7FFFFFF0), ArchiveField(2, {9, 8})}));
    CMemoryStream target;
    Load(FileWithRoot(root), [&](CTaggedArchive& a) {
        a.SerializeStream(4, target);
        EXPECT_FALSE(a.IsGood());
    });
    EXPECT_LE(target.GetSize(), 2);
    // The size is given but the data field is missing altogether; the stream then gets three zero
    // bytes.
    const Bytes missingBytes = ArchiveField(4, ArchiveIntField(1, 3));
    Load(FileWithRoot(missingBytes), [&](CTaggedArchive& a) { a.SerializeStream(4, target); });
    ASSERT_EQ(target.GetSize(), 3);
    EXPECT_THAT(Bytes(target.GetBuffer(), target.GetBuffer() + 3), ElementsAre(0, 0, 0));
}

// ---- objects ----

TEST_F(TaggedArchiveTest, ObjectsReferringToEachOtherAreWrittenOnceAndRelinked) {
    Bytes bytes;
    {
        TRefHandle<Node> a(new Node), b(new Node);
        a->value = 1;
        a->name = "first";
        b->value = 2;
        // Each node now holds a reference to the other, so the handles alone can't bring either
        // count to zero. One link has to be released by hand before the block ends.
        a->other.Assign(b.Get());
        b->other.Assign(a.Get());
        bytes = SaveArchiveBytes(1, [&](CTaggedArchive& ar) {
            ar.WriteObject(1, a.Get());
            ar.WriteObject(2, b.Get());
            // The second reference to the same object adds a field to the root but no further
            // entry to the object table.
            ar.WriteObject(1, a.Get());
        });
        a->other.Release(); // break the cycle
    }
    ASSERT_EQ(g_nodesAlive, 0);
    // Object table: two pairs (class 100, identifier) after the root section.
    const std::size_t rootSection = 2 + bytes[1] / 2;
    EXPECT_EQ(bytes[rootSection], 0);
    // A pair takes 8 bytes, so two pairs are 16 bytes, and the length is coded as twice that.
    EXPECT_EQ(bytes[rootSection + 1], 2 * 16);
    EXPECT_EQ(bytes[rootSection + 2], 100);

    // Declared outside the callback, so that the handle keeps the object alive beyond Close.
    TRefHandle<Node> first;
    Load(bytes, [&](CTaggedArchive& ar) {
        EXPECT_EQ(ar.CountFields(1), 2);
        first.Assign(static_cast<Node*>(ar.ReadObject(1)));
        ar.SetOrdinal(2);
        EXPECT_EQ(ar.ReadObject(1), first.Get());
        ar.SetOrdinal(1);
        Node* second = static_cast<Node*>(ar.ReadObject(2));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->other.Get(), second);
    });
    ASSERT_NE(first.Get(), nullptr);
    // The first node lives through the handle and the second through the link from the first.
    EXPECT_EQ(g_nodesAlive, 2);
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(first->name, "first");
    Node* second = first->other.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(second->other.Get(), first.Get());
    // The loaded nodes form the same cycle as the saved ones. Cutting the link back lets the
    // release of the first node delete it, and that frees the second.
    second->other.Release();
    first.Release();
}

TEST_F(TaggedArchiveTest, RecreatedObjectsNobodyTookAreDeletedAtClose) {
    Bytes bytes;
    {
        TRefHandle<Node> a(new Node), b(new Node);
        a->other.Assign(b.Get()); // a holds b: releasing a first must not free b twice
        bytes = SaveArchiveBytes(1, [&](CTaggedArchive& ar) { ar.WriteObject(1, a.Get()); });
    }
    Load(bytes, [&](CTaggedArchive& ar) {
        EXPECT_NE(ar.ReadObject(1), nullptr);
        // Both nodes exist as long as the archive is open, although no handle outside it was
        // taken. The plain pointer from ReadObject is therefore valid only until Close.
        EXPECT_EQ(g_nodesAlive, 2);
    });
    EXPECT_EQ(g_nodesAlive, 0);
}

TEST_F(TaggedArchiveTest, UnregisteredClassIsNotRecreated) {
    Bytes bytes;
    {
        TRefHandle<Unregistered> u(new Unregistered);
        TRefHandle<Node> n(new Node);
        n->value = 6;
        bytes = SaveArchiveBytes(1, [&](CTaggedArchive& ar) {
            ar.WriteObject(1, u.Get());
            ar.WriteObject(2, n.Get());
        });
    }
    const std::size_t rootSection = 2 + bytes[1] / 2;
    // class id -1 for the unregistered object
    EXPECT_THAT(Bytes(bytes.begin() + rootSection + 2, bytes.begin() + rootSection + 6),
                ElementsAre(0xFF, 0xFF, 0xFF, 0xFF));
    Load(bytes, [&](CTaggedArchive& ar) {
        // The reference to the unknown object reads as null, and the object stored after it must
        // still load with its value.
        EXPECT_EQ(ar.ReadObject(1), nullptr);
        Node* n = static_cast<Node*>(ar.ReadObject(2));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->value, 6);
    });
}

TEST_F(TaggedArchiveTest, NullObjectReadsBackAsNone) {
    Bytes bytes = SaveArchiveBytes(1, [](CTaggedArchive& ar) { ar.WriteObject(1, nullptr); });
    Load(bytes, [](CTaggedArchive& ar) {
        // A null is stored as a field of its own, so it counts as an occurrence and later ones
        // with the same tag keep their ordinals.
        EXPECT_EQ(ar.CountFields(1), 1);
        EXPECT_EQ(ar.ReadObject(1), nullptr);
    });
}

// Opening with version 1 leaves the stored number in place, so 42 comes back; opening with 7 gives
// 7 instead. The last case has only a root section, so there is no stored version and the result
// is 0.
TEST_F(TaggedArchiveTest, VersionArgumentOtherThanOneReplacesTheStoredVersion) {
    Bytes bytes = SaveArchiveBytes(42, nullptr);
    Load(bytes, [](CTaggedArchive& a) { EXPECT_EQ(a.GetVersion(), 42); });
    Load(
        bytes, [](CTaggedArchive& a) { EXPECT_EQ(a.GetVersion(), 7); }, 7);
    Load(FileWithRoot({}), [](CTaggedArchive& a) { EXPECT_EQ(a.GetVersion(), 1); });
    Load(Cat({ArchiveField(1, {})}), [](CTaggedArchive& a) { EXPECT_EQ(a.GetVersion(), 0); });
}

TEST_F(TaggedArchiveTest, ObjectsSeeTheVersionWhileLoading) {
    // Static, because the member functions of a local class can't use automatic variables of the
    // function around it.
    static std::int32_t seen;
    seen = -1;
    struct Probe : Node {
        void Serialize(CTaggedArchive& archive) override { seen = archive.GetVersion(); }
    };
    RegisterArchiveClass(101, []() -> CRefObject* { return new Probe; });
    Bytes bytes;
    {
        TRefHandle<Probe> p(new Probe);
        bytes = SaveArchiveBytes(9, [&](CTaggedArchive& ar) { ar.WriteObject(1, p.Get()); });
    }
    Load(bytes, [](CTaggedArchive&) {});
    EXPECT_EQ(seen, 9);
}

// Registering creates one object to learn its class, and the live count shows that it is gone
// afterwards. The registry works both ways: from an object to its id, with -1 for none, and from
// an id to its create function, with null for none.
TEST_F(TaggedArchiveTest, RegistrationDeletesItsPrototype) {
    const int before = g_nodesAlive;
    RegisterArchiveClass(100, []() -> CRefObject* { return new Node; });
    EXPECT_EQ(g_nodesAlive, before);
    Node probe;
    probe.AddRef(); // on the stack: must never reach zero through a release
    EXPECT_EQ(CArchiveClassRegistry::Instance().FindClassId(probe), 100);
    Unregistered other;
    EXPECT_EQ(CArchiveClassRegistry::Instance().FindClassId(other), -1);
    EXPECT_EQ(CArchiveClassRegistry::Instance().FindCreate(12345), nullptr);
}

TEST_F(TaggedArchiveTest, ReadsFromAFileStream) {
    testsupport::TempDir dir;
    const std::string path = dir.file("units.db");
    ASSERT_TRUE(WriteArchiveFile(path, 3, [](CTaggedArchive& a) {
        std::string s = "unit";
        a.SerializeStdString(1, s);
    }));
    // Load always goes through a CMemoryStream; here the same Open and Close calls run on a real
    // file.
    CFileStream in;
    ASSERT_TRUE(in.Open(path.c_str(), CFileStream::kModeRead));
    CTaggedArchive archive;
    archive.Open(in, true, 1);
    std::string s;
    archive.SerializeStdString(1, s);
    EXPECT_EQ(s, "unit");
    EXPECT_EQ(archive.GetVersion(), 3);
    archive.Close(in);
}

// One archive object saves twice and then loads. The second save must come out as the bare twelve
// bytes, which shows that nothing of the first one is left in the archive.
TEST_F(TaggedArchiveTest, ArchiveCanBeOpenedAgainAfterClosing) {
    CMemoryStream first, second;
    CTaggedArchive archive;
    archive.Open(first, false, 1);
    std::int32_t v = 1;
    archive.SerializeInt32(1, v);
    archive.Close(first);
    archive.Open(second, false, 1);
    archive.Close(second);
    EXPECT_EQ(second.GetSize(), 12);
    archive.Open(first, true, 1);
    v = 0;
    archive.SerializeInt32(1, v);
    EXPECT_EQ(v, 1);
    archive.Close(first);
}

// ---- damaged files ----

TEST_F(TaggedArchiveTest, SectionsAreLimitedToTenMillionBytes) {
    for (std::int64_t length : {std::int64_t(10000000), std::int64_t(10000001)}) {
        SCOPED_TRACE(length);
        // The first field takes 6 bytes and the header of the second 5, so length - 11 data bytes
        // give exactly the wanted total. The value stands at the very front: reading 0 for the
        // longer section shows that it is refused as a whole and not just cut at the limit.
        const Bytes root = Cat({ArchiveIntField(1, 5), ArchiveField(9, Bytes(std::size_t(length - 11)))});
        ASSERT_EQ(std::int64_t(root.size()), length);
        std::int32_t v = -1;
        Load(ArchiveField(1, root), [&](CTaggedArchive& a) { a.SerializeInt32(1, v); });
        EXPECT_EQ(v, length <= CTaggedArchive::kMaxSectionLength ? 5 : 0);
    }
}

struct DamageCase {
    const char* name;
    Bytes bytes;
};

TEST_F(TaggedArchiveTest, DamagedFilesReadAsEmptyWithoutFault) {
    // An odd first length byte announces four length bytes, so 0x01 and 0x81 here run out of data.
    // Even ones give half their value: 0x40 claims 32 bytes where 2 follow, and 0x7E claims 63
    // where 3 follow. Four bytes of 0xFF claim 2147483647. The partial pair has 3 of its 8 bytes.
    const std::vector<DamageCase> cases = {
        {"empty stream", {}},
        {"one byte", {1}},
        {"section length cut short", {1, 0x01, 0x02}},
        {"section longer than the stream", {1, 0x40, 1, 8}},
        {"field longer than its record", FileWithRoot({1, 0x7E, 1, 2, 3})},
        {"long length cut by the record end", FileWithRoot({1, 0x81, 0})},
        {"long length claiming 2 GB", FileWithRoot({1, 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        {"object table with a partial pair",
         Cat({ArchiveField(1, {}), ArchiveField(0, {100, 0, 0}), ArchiveField(2, {})})},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.bytes, [](CTaggedArchive& a) {
            // Starting values other than zero and empty prove that the reads really write their
            // results.
            std::int32_t v = -1;
            a.SerializeInt32(1, v);
            EXPECT_EQ(v, 0);
            std::string s = "old";
            a.SerializeStdString(1, s);
            EXPECT_EQ(s, "");
            EXPECT_FALSE(a.OpenRecord(1));
        });
    }
}

// The table decides which objects exist and the records fill them in. So a bad table entry makes
// the reference null (-1), while a bad or missing record leaves a Node with the value 0 from its
// constructor.
TEST_F(TaggedArchiveTest, DamagedObjectTablesAndRecordsAreSkipped) {
    struct Case {
        const char* name;
        Bytes table;
        Bytes records;
        int expectedValue; // the value of object 1 after loading, -1 for none
    };
    // An object record has the identifier under tag 0 and the object's own fields under tag 1; the
    // inner tag 1 is the value of Node.
    const Bytes record1 =
        ArchiveField(1, Cat({ArchiveIntField(0, 1), ArchiveField(1, ArchiveIntField(1, 33))}));
    const Bytes tablePair = {100, 0, 0, 0, 1, 0, 0, 0};
    // The class id is 0x3039 = 12345, for which no class is registered.
    const Bytes unknownPair = {0x39, 0x30, 0, 0, 1, 0, 0, 0};
    const Bytes zeroId = {100, 0, 0, 0, 0, 0, 0, 0};
    // In the last case record1 loses 3 of its 16 bytes. Its header still claims 14 bytes where
    // only 11 are left, so the whole record is skipped, though its identifier is intact.
    const std::vector<Case> cases = {
        {"sound", tablePair, record1, 33},
        {"duplicate identifiers", Cat({tablePair, tablePair}), record1, 33},
        {"unknown class id", unknownPair, record1, -1},
        {"identifier zero", zeroId, record1, -1},
        {"record without identifier", tablePair, ArchiveField(1, ArchiveField(1, ArchiveIntField(1, 33))), 0},
        {"record for an unknown identifier", tablePair,
         ArchiveField(1, Cat({ArchiveIntField(0, 2), ArchiveField(1, ArchiveIntField(1, 33))})), 0},
        {"record cut short", tablePair, Bytes(record1.begin(), record1.end() - 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root refers to object 1.
        const Bytes rootWithRef = ArchiveIntField(5, 1);
        Bytes file =
            Cat({ArchiveField(1, rootWithRef), ArchiveField(0, c.table), ArchiveField(2, c.records)});
        Load(file, [&](CTaggedArchive& a) {
            Node* n = static_cast<Node*>(a.ReadObject(5));
            if (c.expectedValue < 0) {
                EXPECT_EQ(n, nullptr);
            } else {
                // A failed ASSERT returns only from the lambda, so Load still closes the archive
                // and frees its objects.
                ASSERT_NE(n, nullptr);
                EXPECT_EQ(n->value, c.expectedValue);
            }
        });
    }
}

} // namespace
