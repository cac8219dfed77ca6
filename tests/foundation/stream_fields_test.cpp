/*
 * Checks how a CStreamFieldReader reads zero-ended texts under a length cap and which failure it
 * reports. The two subclasses store the message of the failure hook that was called, so a test can
 * compare it along with the text and the stream position. RecordingReader words the over-long case
 * itself, while PlainReader leaves that hook to the base class.
 */
#include "foundation/stream_fields.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the failure that ended the read.
class RecordingReader : public CStreamFieldReader {
public:
    explicit RecordingReader(CStream& s) : CStreamFieldReader(s) {}
    std::string failure;

protected:
    bool Short(const char* what) override {
        failure = std::string("short ") + what;
        return false;
    }
    bool NotFinite(const char* what) override {
        failure = std::string("not finite ") + what;
        return false;
    }
    bool TooLong(const char* what) override {
        failure = std::string("too long ") + what;
        return false;
    }
};

// Words only the two required failures: a text over its cap is then short.
class PlainReader : public CStreamFieldReader {
public:
    explicit PlainReader(CStream& s) : CStreamFieldReader(s) {}
    std::string failure;

protected:
    bool Short(const char* what) override {
        failure = std::string("short ") + what;
        return false;
    }
    bool NotFinite(const char* what) override {
        failure = std::string("not finite ") + what;
        return false;
    }
};

// Writes where the stream stands without clearing it first, so it expects a new stream.
void Fill(CMemoryStream& s, const std::string& bytes) {
    if (!bytes.empty())
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
    s.Seek(0);
}

TEST(StreamFieldReader, AZeroEndedTextIsReadWithinItsCap) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t cap;
        bool ok;
        std::string text;    // when read
        int position;        // after the read
        std::string failure; // when refused
    };
    using namespace std::string_literals;
    // The cap counts characters without the zero: four characters fit a cap of 4 and the position
    // ends at 5. Where no zero comes, the amount of data decides: two bytes under a cap of 8 are
    // short, eight under a cap of 4 are too long. The s suffix keeps the zero bytes inside the
    // literals.
    const Case cases[] = {
        {"normal, with a byte after it", "abc\0z"s, 8, true, "abc", 4, ""},
        {"empty text", "\0"s, 8, true, "", 1, ""},
        {"exactly at the cap", "abcd\0"s, 4, true, "abcd", 5, ""},
        {"cut: no bytes at all", "", 8, false, "", 0, "short name"},
        {"unterminated", "ab", 8, false, "", 0, "short name"},
        {"over-long, with its zero", "abcdef\0"s, 4, false, "", 0, "too long name"},
        {"over-long, without a zero", "abcdefgh", 4, false, "", 0, "too long name"},
        {"a negative cap takes only the empty text", "a\0"s, -3, false, "", 0, "too long name"},
    };
    for (const Case& c : cases) {
        CMemoryStream s;
        Fill(s, c.bytes);
        RecordingReader r(s);
        // A refused read must leave this value in place and the position at the start of the text.
        std::string text = "unchanged";
        EXPECT_EQ(r.Text(text, c.cap, "name"), c.ok) << c.what;
        EXPECT_EQ(text, c.ok ? c.text : "unchanged") << c.what;
        EXPECT_EQ(s.GetPosition(), c.position) << c.what;
        EXPECT_EQ(r.failure, c.failure) << c.what;
    }
}

TEST(StreamFieldReader, ATextAfterOtherFieldsStartsWhereTheyEnd) {
    CMemoryStream s;
    s.WriteInt32(7);
    s.WriteCString("line\n");
    s.WriteUInt8(1);
    s.Seek(0);
    RecordingReader r(s);
    std::int32_t n = 0;
    std::string text;
    std::uint8_t flag = 0;
    // The && chain stops at the first field that fails, so r.failure names that field.
    ASSERT_TRUE(r.I32(n, "count") && r.Text(text, 100, "log") && r.U8(flag, "flag")) << r.failure;
    EXPECT_EQ(n, 7);
    EXPECT_EQ(text, "line\n");
    EXPECT_EQ(flag, 1);
    // A refused text leaves the position at its start, so nothing after it is misread.
    CMemoryStream t;
    t.WriteInt32(7);
    t.WriteCString("toolong");
    t.Seek(0);
    RecordingReader q(t);
    ASSERT_TRUE(q.I32(n, "count"));
    EXPECT_FALSE(q.Text(text, 3, "log"));
    EXPECT_EQ(t.GetPosition(), 4);
}

TEST(StreamFieldReader, AReaderThatDoesNotWordTheCapCallsAnOverLongTextShort) {
    CMemoryStream s;
    Fill(s, std::string("abcdef") + '\0');
    PlainReader r(s);
    std::string text;
    // Six characters against a cap of 2 are over-long, yet the message comes from Short, because
    // the base class sends the case there when TooLong is not overridden.
    EXPECT_FALSE(r.Text(text, 2, "title"));
    EXPECT_EQ(r.failure, "short title");
}

TEST(StreamFieldReader, AFailedStreamReadsNoText) {
    CMemoryStream s;
    Fill(s, std::string("ok") + '\0');
    // The bytes are a complete text within the cap, so it is the stream's failed state alone that
    // refuses the read.
    s.SetGood(false);
    RecordingReader r(s);
    std::string text = "unchanged";
    EXPECT_FALSE(r.Text(text, 8, "name"));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(r.failure, "short name");
}

} // namespace
