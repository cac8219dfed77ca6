/*
 * Tests saving and loading the list of known servers as a binary file, and giving that list its
 * stamp. Files are built with the fixture writer and loaded through LoadAddressBook, or saved and
 * compared with the writer's bytes, so both directions are held against a second account of the
 * format. A load either replaces the list or returns false and leaves it unchanged, while damage
 * inside one server entry costs that entry's description and not the book. The file tests work in
 * temporary folders of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "net/address_book.h"
#include "net/session_info.h"
#include "test_support.h"
#include "writers/session_writer.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

CNetAddress Address(std::uint8_t last, std::uint16_t port) {
    return CNetAddress::FromParts(10, 0, 0, last, port);
}

} // namespace

TEST(AddressBookFile, SavedBookLoadsBackAndReplacesALongerOne) {
    testsupport::TempDir dir;
    const std::string path = dir.file("addrbook.ini");

    // A longer book first, so a save that only overwrote the start would
    // leave its tail behind.
    CKnownServerList longer;
    // Twenty entries of 300 bytes each make this file far longer than the two-entry one saved over
    // it next.
    for (std::uint8_t i = 1; i <= 20; ++i)
        longer.servers.push_back({Address(i, 9000), Bytes(300, i)});
    longer.stamp = 11;
    ASSERT_TRUE(SaveAddressBook(path, longer));

    writers::SessionFields fields;
    fields.serverName = "Cached";
    CKnownServerList list;
    list.servers.push_back({Address(7, 8888), writers::SessionDescription(fields)});
    // An empty description has to survive the round trip as empty, right after an entry that has
    // one.
    list.servers.push_back({Address(8, 8889), {}});
    list.stamp = -123456;
    std::string error;
    ASSERT_TRUE(SaveAddressBook(path, list, &error)) << error;

    CKnownServerList loaded;
    loaded.servers.push_back({Address(99, 1), {}}); // replaced by the file's list
    ASSERT_TRUE(LoadAddressBook(path, loaded));
    ASSERT_EQ(loaded.servers.size(), 2u);
    EXPECT_EQ(loaded.servers[0].address, Address(7, 8888));
    EXPECT_EQ(loaded.servers[0].description, list.servers[0].description);
    EXPECT_EQ(loaded.servers[1].address, Address(8, 8889));
    EXPECT_TRUE(loaded.servers[1].description.empty());
    EXPECT_EQ(loaded.stamp, -123456);

    // The bytes are those the fixture writer makes for the same book.
    const Bytes expected =
        writers::AddressBook({{writers::StoredAddress(10, 0, 0, 7, 8888), list.servers[0].description},
                              {writers::StoredAddress(10, 0, 0, 8, 8889), {}}},
                             -123456);
    // Comparing whole files catches a layout change that save and load share, which the round trip
    // above would not notice.
    EXPECT_EQ(testsupport::ReadBytes(path), expected);
}

TEST(AddressBookFile, MissingOrDamagedFileLeavesTheListAlone) {
    testsupport::TempDir dir;
    const Bytes whole = writers::AddressBook({{writers::StoredAddress(10, 0, 0, 1, 80), {}}}, 5);
    struct Case {
        const char* name;
        Bytes bytes;
        // False leaves the file uncreated, which sets "missing" apart from "empty", a file of zero
        // bytes.
        bool write;
    };
    const std::vector<Case> cases = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"text", Bytes{'[', 's', 'e', 'r', 'v', 'e', 'r', 's', ']', '\n'}, true},
        {"cut short", Bytes(whole.begin(), whole.end() - 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".ini");
        if (c.write)
            testsupport::WriteBytes(path, c.bytes);
        // The list starts with one server and stamp 42, so a loader that cleared or partly filled
        // it before finding the damage would be caught.
        CKnownServerList list;
        list.servers.push_back({Address(3, 3000), {}});
        list.stamp = 42;
        EXPECT_FALSE(LoadAddressBook(path, list));
        ASSERT_EQ(list.servers.size(), 1u);
        EXPECT_EQ(list.servers[0].address, Address(3, 3000));
        EXPECT_EQ(list.stamp, 42);
    }
    // The whole fixture itself loads, so the cases above fail for their damage.
    const std::string good = dir.file("whole.ini");
    testsupport::WriteBytes(good, whole);
    CKnownServerList list;
    ASSERT_TRUE(LoadAddressBook(good, list));
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.stamp, 5);
}

// A description is kept when its stated length matches and is within 256 bytes; otherwise the
// address stays with an empty description. A wrong length in one entry must not shift the reading
// of the next, since the entries after it are checked as well.
TEST(AddressBookFile, DamagedServerEntriesKeepTheirAddressOnly) {
    testsupport::TempDir dir;
    writers::SessionFields fields;
    fields.serverName = "Kept";
    const Bytes good = writers::SessionDescription(fields);
    // Being within the bound, this description can be refused below for its stated length alone
    // and not for its size.
    ASSERT_LE(good.size(), 256u);
    fields.serverName = std::string(250, 'L');
    const Bytes overLong = writers::SessionDescription(fields);
    ASSERT_GT(overLong.size(), 256u);
    // The bound is inclusive: 256 bytes are kept, while the longer description above is not.
    const Bytes exactBound(256, 'x');

    struct Case {
        const char* name;
        Bytes description;
        std::int32_t statedLength; // -1: the description's own length
        bool kept;
    };
    const std::vector<Case> cases = {
        {"whole", good, -1, true},
        {"at the bound", exactBound, -1, true},
        {"states fewer bytes", good, static_cast<std::int32_t>(good.size()) - 1, false},
        {"states more bytes", good, static_cast<std::int32_t>(good.size()) + 1, false},
        {"states bytes, has none", {}, 12, false},
        {"over the bound", overLong, -1, false},
    };
    std::vector<writers::KnownServer> servers;
    for (std::size_t i = 0; i < cases.size(); ++i)
        servers.push_back({writers::StoredAddress(10, 0, 1, static_cast<std::uint8_t>(i + 1), 7000),
                           cases[i].description, cases[i].statedLength});
    // A server of another address family is dropped whole.
    Bytes foreign = writers::StoredAddress(10, 0, 2, 1, 7000);
    // The family sits in the first byte of a stored address, so changing that byte is enough to
    // make the loader pass over the entry.
    foreign[0] = 10;
    servers.push_back({foreign, good});
    const std::string path = dir.file("addrbook.ini");
    testsupport::WriteBytes(path, writers::AddressBook(servers, 3));

    CKnownServerList list;
    ASSERT_TRUE(LoadAddressBook(path, list));
    // Seven servers were written and six come back; dropping the foreign one does not fail the
    // load.
    ASSERT_EQ(list.servers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(list.servers[i].address,
                  CNetAddress::FromParts(10, 0, 1, static_cast<std::uint8_t>(i + 1), 7000));
        if (cases[i].kept)
            EXPECT_EQ(list.servers[i].description, cases[i].description);
        else
            EXPECT_TRUE(list.servers[i].description.empty());
    }
    EXPECT_EQ(list.stamp, 3);
}

// Servers past the first thousand are skipped, not treated as damage: the load succeeds and the
// stamp still comes through.
TEST(AddressBookFile, AtMostAThousandServersAreRead) {
    testsupport::TempDir dir;
    std::vector<writers::KnownServer> servers;
    for (int i = 0; i < 1005; ++i)
        servers.push_back({writers::StoredAddress(10, 1, static_cast<std::uint8_t>(i / 256),
                                                  static_cast<std::uint8_t>(i % 256), 6000),
                           {}});
    const std::string path = dir.file("addrbook.ini");
    testsupport::WriteBytes(path, writers::AddressBook(servers, 8));
    CKnownServerList list;
    ASSERT_TRUE(LoadAddressBook(path, list));
    ASSERT_EQ(list.servers.size(), 1000u);
    EXPECT_EQ(list.servers.front().address, CNetAddress::FromParts(10, 1, 0, 0, 6000));
    EXPECT_EQ(list.servers.back().address, CNetAddress::FromParts(10, 1, 3, 231, 6000));
    EXPECT_EQ(list.stamp, 8);
}

TEST(AddressBookFile, FailedSaveKeepsWhatWasThere) {
    testsupport::TempDir dir;
    // The book's name is taken by a folder with a file in it: the rename
    // over it fails.
    const std::filesystem::path taken = dir.path() / "addrbook.ini";
    std::filesystem::create_directories(taken);
    testsupport::WriteBytes((taken / "keep").string(), Bytes{1, 2, 3});

    CKnownServerList list;
    list.servers.push_back({Address(1, 1), {}});
    list.stamp = 9;
    std::string error;
    // The failure has to be reported with a reason, and the folder and the file in it must come
    // through unchanged.
    EXPECT_FALSE(SaveAddressBook(taken.string(), list, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_EQ(testsupport::ReadBytes((taken / "keep").string()), (Bytes{1, 2, 3}));
    // Nothing half-written is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The one entry is the folder itself; a leftover temporary file would make it two.
    EXPECT_EQ(entries, 1);

    // A folder that does not exist cannot hold the book either.
    EXPECT_FALSE(SaveAddressBook((dir.path() / "no" / "addrbook.ini").string(), list));
}

// EnsureListStamp returns the list's stamp, first drawing one from the given source if it is still
// 0 and storing it in the list. Since 0 stands for "no stamp yet", it must not be the result.
TEST(AddressBookFile, ListStampIsNeverZero) {
    // A stored stamp stays.
    CKnownServerList stored;
    stored.stamp = 77;
    EXPECT_EQ(EnsureListStamp(stored, [] { return 5u; }), 77);

    // A source that gives 0 first is asked again.
    std::vector<std::uint32_t> words = {0, 0, 0xdeadbeefu};
    // Counts the draws: two zeros are thrown away and the third word is taken. A fourth draw would
    // read past the end of the vector.
    std::size_t next = 0;
    CKnownServerList fresh;
    // The word is taken bit for bit, so 0xdeadbeef becomes the negative stamp -559038737, which is
    // as good as a positive one.
    EXPECT_EQ(EnsureListStamp(fresh, [&] { return words[next++]; }), static_cast<std::int32_t>(0xdeadbeefu));
    EXPECT_EQ(next, 3u);

    // A source that only ever gives 0 still ends with a non-zero stamp.
    int calls = 0;
    CKnownServerList stuck;
    // This call has to return at all, so the retries must be bounded and end in a fallback value.
    EXPECT_NE(EnsureListStamp(stuck,
                              [&] {
                                  ++calls;
                                  return 0u;
                              }),
              0);
    // The fallback must be stored in the list too, not just returned.
    EXPECT_NE(stuck.stamp, 0);
    EXPECT_GT(calls, 0);

    // The system's source: two new lists, non-zero, and (with overwhelming
    // odds) not the same, unlike a fixed first-run id.
    CKnownServerList a, b;
    EXPECT_NE(EnsureListStamp(a), 0);
    EXPECT_NE(EnsureListStamp(b), 0);
    EXPECT_NE(a.stamp, b.stamp);
}
