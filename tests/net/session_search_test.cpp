/*
 * Checks how a client finds servers: parsing of session records, descriptions and master answers,
 * the client's session list with its lifetimes and pings, and the saved address book. Most search
 * tests feed hand-built datagrams to a client session on a recording port, then read the list and
 * the requests it sent. The last groups use real loopback sockets, stepping both sides in turn
 * from one thread, and check the sample data. Time is whatever the test passes to Update or Poll,
 * so expiry needs no waiting.
 */
#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "foundation/text_manager.h"
#include "master_server.h"
#include "net/game_server_session.h"
#include "net/master_list.h"
#include "net/session_info.h"
#include "net_fixtures.h"
#include "platform/replace_file.h"
#include "test_support.h"
#include "writers/sample_shell_data.h"
#include "writers/sample_texts.h"
#include "writers/session_writer.h"

using namespace nettest;

namespace {

// The cast is needed because the value doesn't fit a signed 32-bit literal, while the protocol
// keeps the magic as a signed number.
constexpr std::int32_t kMagic = static_cast<std::int32_t>(0xDEC0AD07u);

// The view only points into the bytes, so they must outlive the read.
bool ReadRecord(const Bytes& bytes, CSessionRecord& record) {
    CByteView view(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return record.Read(view);
}

// A client session on a recording port whose datagrams the test feeds.
struct SearchFixture : ::testing::Test {
    // The raw pointer is taken before the port moves into the session, which owns it from then on;
    // it is valid as long as the client is.
    SearchFixture() {
        auto recording = std::make_unique<RecordingPort>();
        port = recording.get();
        client = MakeSession<CNetClientSession>();
        client->SetProtocolMagic(kMagic);
        client->SetPort(std::move(recording));
    }
    // An info answer from `from` echoing `echo`.
    void Answer(const CNetAddress& from, float echo = 0, std::int32_t magic = kMagic,
                const writers::SessionFields& fields = {}) {
        // With the defaults the echoed clock is 0 and the magic matches, so the answer counts as
        // one from a server of the same version.
        Bytes datagram = writers::InfoDatagram(echo, magic, fields);
        client->HandleDatagram(from, datagram.data(), datagram.size());
    }
    // Walks the list until GetSessionInfo returns null at its end. The pointer is good only while
    // the entry stays listed, so tests look it up again after each Update.
    CSessionInfo* Entry(const CNetAddress& address) {
        for (int i = 0; CSessionInfo* info = client->GetSessionInfo(i); ++i)
            if (info->address == address)
                return info;
        return nullptr;
    }
    // Takes the number of datagrams sent before the step under test and returns, in order, the
    // addresses that got an info request since then. Datagrams of other kinds are passed over.
    std::vector<CNetAddress> AskedSince(std::size_t first) {
        std::vector<CNetAddress> asked;
        for (std::size_t i = first; i < port->sent.size(); ++i)
            if (!port->sent[i].bytes.empty() && port->sent[i].bytes[0] == kDatagramGetInfo)
                asked.push_back(port->sent[i].to);
        return asked;
    }

    LogCapture log;
    RecordingPort* port = nullptr;
    TRefHandle<CNetClientSession> client;
};

} // namespace

TEST(SessionRecord, ReadsWhatTheWriterWroteAndRefusesBadTexts) {
    struct Case {
        const char* what;
        writers::RecordFields fields;
        std::size_t cut; // bytes taken off the end
        bool ok;
        // Null means the name must come back exactly as written; otherwise this is the expected
        // text after masking.
        const char* name; // as read
    };
    writers::RecordFields plain;
    plain.serverName = "Hall";
    plain.mapName = "Keep";
    writers::RecordFields lineFeed = plain;
    // The line feed and the byte 1 each become a bar on reading, so a name can't break a line
    // where it is shown or logged.
    lineFeed.serverName = "Ha\nll\x01";
    writers::RecordFields longName = plain;
    longName.serverName = std::string(300, 'x');
    writers::RecordFields longest = plain;
    // The longest text still accepted; 257 and more are refused, not shortened.
    longest.serverName = std::string(256, 'y');
    const Case cases[] = {
        {"plain", plain, 0, true, "Hall"},
        {"control bytes masked", lineFeed, 0, true, "Ha|ll|"},
        {"256 bytes kept", longest, 0, true, nullptr},
        {"300 bytes refused", longName, 0, false, nullptr},
        {"magic cut short", plain, 2, false, nullptr},
        {"only the ids", plain, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        Bytes bytes = writers::SessionRecord(c.fields);
        // The magic is the record's last field, so cutting 2 bytes leaves half of it.
        bytes.resize(bytes.size() - c.cut);
        if (std::string(c.what) == "only the ids")
            bytes.resize(8);
        CSessionRecord record;
        EXPECT_EQ(ReadRecord(bytes, record), c.ok) << c.what;
        // A refused record has no contents worth comparing.
        if (!c.ok)
            continue;
        if (c.name)
            EXPECT_EQ(record.serverName, c.name) << c.what;
        else
            EXPECT_EQ(record.serverName, c.fields.serverName) << c.what;
        EXPECT_EQ(record.mapName, "Keep");
        EXPECT_EQ(record.sessionId, c.fields.sessionId);
        EXPECT_EQ(record.magic, kMagic);
        // Written again, it reads the same.
        CByteBuffer again;
        // Masking happens on reading, so the rewritten record already holds the bars and the
        // second read must change nothing.
        record.Write(again);
        CSessionRecord copy;
        Bytes rewritten(again.GetData(), again.GetData() + again.GetDataEnd());
        ASSERT_TRUE(ReadRecord(rewritten, copy));
        EXPECT_EQ(copy.serverName, record.serverName);
        EXPECT_EQ(copy.gameType, c.fields.gameType);
    }
}

TEST(GameSessionInfo, ReadsDescriptionsAndRefusesUnterminatedOrLongTexts) {
    writers::SessionFields fields;
    // The tab is a control byte too, and is expected back as a bar.
    fields.serverName = "Inn\tA";
    fields.mapName = "Marsh";
    fields.players = 3;
    fields.maxPlayers = 6;
    fields.password = 1;
    Bytes good = writers::SessionDescription(fields);
    writers::SessionFields tooLong = fields;
    tooLong.serverName = std::string(257, 'n');
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    Bytes cut = good;
    cut.pop_back();
    // The three bytes "Inn" end before the text's closing zero; the reader must stop at the end of
    // the data instead of running past it.
    Bytes unterminated(good.begin(), good.begin() + 3);
    const Case cases[] = {
        {"whole", good, true},
        {"last byte missing", cut, false},
        {"name without zero", unterminated, false},
        {"name of 257 bytes", writers::SessionDescription(tooLong), false},
        {"empty", Bytes{}, false},
    };
    for (const Case& c : cases) {
        CGameSessionInfo info;
        CByteView view(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(info.Read(view), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(info.serverName, "Inn|A");
            EXPECT_EQ(info.mapName, "Marsh");
            EXPECT_EQ(info.players, 3);
            EXPECT_EQ(info.maxPlayers, 6);
            EXPECT_EQ(info.password, 1);
        } else {
            // A question mark is the name of an info that was never filled. Finding it after a
            // failed read shows that the name was not stored before the rest had been checked,
            // even when only the last byte is missing.
            EXPECT_EQ(info.serverName, "?") << c.what; // nothing half-applied
        }
    }
}

TEST_F(SearchFixture, LanAnswerIsListedFromTheLanAndLeavesTwentySecondsAfterItsLastAnswer) {
    const CNetAddress lan = Peer(5);
    Answer(lan);
    ASSERT_NE(Entry(lan), nullptr);
    EXPECT_EQ(Entry(lan)->source, kSourceLan);
    EXPECT_FLOAT_EQ(Entry(lan)->timeToLive, 20.0f);
    // Leaves 5 of the 20 seconds. The second answer sets them back to 20, so 15 more seconds leave
    // 5 again, and the 5.5 s step ends the entry. Without the renewal it would have gone during
    // the second step.
    client->Update(15);
    Answer(lan); // renewed
    client->Update(15);
    ASSERT_NE(Entry(lan), nullptr);
    client->Update(5.5);
    EXPECT_EQ(Entry(lan), nullptr);
}

TEST_F(SearchFixture, VersionsOfTheSameFamilyAreFlaggedAndOtherFamiliesIgnored) {
    struct Case {
        std::int32_t magic;
        bool listed;
        std::uint8_t otherVersion;
    };
    // The low byte is the version and the upper three bytes are the family. A differing low byte
    // is listed with a flag, a differing upper byte is not listed, and the same bytes in reverse
    // order count as foreign.
    const Case cases[] = {
        {kMagic, true, 0},
        {static_cast<std::int32_t>(0xDEC0AD01u), true, 1},
        {static_cast<std::int32_t>(0xDEC0AE07u), false, 0},
        {0x07ADC0DE, false, 0},
    };
    int n = 1;
    for (const Case& c : cases) {
        // A new address per case, so an entry left by one case can't pass for the result of the
        // next.
        const CNetAddress from = Peer(n++);
        Answer(from, 0, c.magic);
        CSessionInfo* info = Entry(from);
        EXPECT_EQ(info != nullptr, c.listed) << std::hex << c.magic;
        if (info) {
            EXPECT_EQ(info->otherVersion, c.otherVersion);
        }
    }
}

TEST_F(SearchFixture, PingIsTheSessionClockMinusTheEchoedClock) {
    client->Update(1.0);
    // Taken after the Update, which may send datagrams of its own.
    const std::size_t before = port->sent.size();
    client->SendGetInfo(Peer(9));
    ASSERT_EQ(port->sent.size(), before + 1);
    const Bytes request = port->sent.back().bytes;
    // One kind byte and the client's clock as a 32-bit float, low byte first.
    ASSERT_EQ(request.size(), 5u);
    EXPECT_EQ(request[0], kDatagramGetInfo);
    float echo = 0;
    // The bits go through an integer to get the byte order right, then are copied into the float,
    // since reading them through a cast pointer would not be valid C++.
    const std::uint32_t bits = GetU32LE(&request[1]);
    std::memcpy(&echo, &bits, 4);
    EXPECT_FLOAT_EQ(echo, 1.0f);
    // The clock is now 1.25 and the echo says 1.0, so the ping is 0.25 s. The server's own clock
    // plays no part.
    client->Update(0.25);
    Answer(Peer(9), echo);
    ASSERT_NE(Entry(Peer(9)), nullptr);
    EXPECT_NEAR(Entry(Peer(9))->ping, 0.25f, 1e-6);
}

TEST_F(SearchFixture, KnownServersAreAskedInTurnAndTheWatchedAddressEverySecondStep) {
    // The port now reports addresses as not being on the LAN, so entries come from the address
    // book and not from LAN answers.
    port->lan = false;
    const CNetAddress known[3] = {Peer(1), Peer(2), Peer(3)};
    for (const CNetAddress& address : known)
        client->AddKnownServer(address);
    // Added servers are asked at once and listed from the address book.
    EXPECT_EQ(AskedSince(0), std::vector<CNetAddress>(known, known + 3));
    EXPECT_EQ(Entry(Peer(2))->source, kSourceKnown);

    std::size_t mark = port->sent.size();
    for (int i = 0; i < 4; ++i)
        client->SearchSessions();
    // One request per step, going round the list: the fourth step is back at the first server.
    EXPECT_EQ(AskedSince(mark), (std::vector<CNetAddress>{known[0], known[1], known[2], known[0]}));

    const CNetAddress watched = Peer(40);
    client->SetWatchedAddress(watched);
    mark = port->sent.size();
    for (int i = 0; i < 4; ++i)
        client->SearchSessions();
    // The round goes on from where it stood, at the second server, and the watched address takes
    // every other step without using up a turn of the known servers.
    EXPECT_EQ(AskedSince(mark), (std::vector<CNetAddress>{known[1], watched, known[2], watched}));
}

TEST_F(SearchFixture, SilentKnownServerStaysWithTheSilentPingAndUnaskedRemoteHostsAreIgnored) {
    port->lan = false;
    client->AddKnownServer(Peer(1));
    client->AddKnownServer(Peer(2));
    // Echoing the present clock gives a ping of 0, so the later jump to the silent ping is plain
    // to see.
    Answer(Peer(1), static_cast<float>(client->GetClock()));
    ASSERT_NE(Entry(Peer(1)), nullptr);
    EXPECT_FLOAT_EQ(Entry(Peer(1))->timeToLive, 21.0f); // 20 s + 0.5 s per known server
    EXPECT_FLOAT_EQ(Entry(Peer(1))->ping, 0.0f);
    // The answer's description is cached for the address book.
    EXPECT_EQ(client->GetKnownServers().servers[0].description, writers::SessionDescription({}));
    // A description longer than the book keeps is listed but not cached, and
    // the shorter one cached before it goes.
    writers::SessionFields longName;
    // 250 + 20 letters pass the 256 bytes the book keeps for a whole description, while each text
    // alone is still within its own limit. So the answer can be read and listed but not cached.
    longName.serverName = std::string(250, 'N');
    longName.mapName = std::string(20, 'm');
    ASSERT_GT(writers::SessionDescription(longName).size(), 256u);
    Answer(Peer(1), static_cast<float>(client->GetClock()), kMagic, longName);
    ASSERT_NE(Entry(Peer(1)), nullptr);
    EXPECT_EQ(static_cast<CGameSessionInfo*>(Entry(Peer(1)))->serverName, longName.serverName);
    // Keeping the old description would leave the book showing data that the server has since
    // replaced.
    EXPECT_TRUE(client->GetKnownServers().servers[0].description.empty());
    Answer(Peer(1), static_cast<float>(client->GetClock()));
    EXPECT_EQ(client->GetKnownServers().servers[0].description, writers::SessionDescription({}));
    // Passes the 21 s lifetime. A LAN entry would leave the list here; a known server stays and
    // only its ping changes.
    client->Update(22);
    ASSERT_NE(Entry(Peer(1)), nullptr);
    EXPECT_FLOAT_EQ(Entry(Peer(1))->ping, CSessionInfo::kSilentPing);
    client->Update(100);
    EXPECT_NE(Entry(Peer(1)), nullptr);

    // This address is neither known, nor on the LAN, nor from a master list, so its answer must
    // not make an entry.
    Answer(Peer(77));
    EXPECT_EQ(Entry(Peer(77)), nullptr);

    client->RemoveKnownServer(Peer(1));
    // Removal takes the server out of the visible list as well as the book; Peer(2) stays in both.
    EXPECT_EQ(Entry(Peer(1)), nullptr);
    EXPECT_EQ(client->GetKnownServers().servers.size(), 1u);
}

TEST_F(SearchFixture, MasterEntriesAreQueuedAndTheirAnswersKeepSourceTwo) {
    port->lan = false;
    std::vector<writers::MasterEntry> entries(2);
    entries[0].address = writers::StoredAddress(10, 0, 0, 21, 8888);
    entries[0].record.serverName = "North";
    entries[1].address = writers::StoredAddress(10, 0, 0, 22, 8888);
    entries[1].record.serverName = "South";
    const Bytes answer = writers::MasterAnswer(entries);
    ASSERT_TRUE(ReadMasterAnswer(answer, [&](CGameSessionInfo* info) { client->AddMasterListEntry(info); }));
    ASSERT_NE(Entry(Peer(21)), nullptr);
    EXPECT_EQ(Entry(Peer(21))->source, kSourceMaster);
    EXPECT_EQ(static_cast<CGameSessionInfo*>(Entry(Peer(22)))->serverName, "South");
    // Being listed by the master is not an answer from the server itself, so each address is also
    // queued to be asked.
    EXPECT_EQ(client->GetSearchQueue(), (std::vector<CNetAddress>{Peer(21), Peer(22)}));
    const std::size_t mark = port->sent.size();
    client->SearchSessions();
    client->SearchSessions();
    // Each step takes one address from the front of the queue.
    EXPECT_EQ(AskedSince(mark), (std::vector<CNetAddress>{Peer(21), Peer(22)}));
    writers::SessionFields fields;
    fields.serverName = "North 2";
    Answer(Peer(21), 0, kMagic, fields);
    // The server's own answer replaces the description but not the source, so the entry still
    // counts as one from the master.
    EXPECT_EQ(Entry(Peer(21))->source, kSourceMaster);
    EXPECT_EQ(static_cast<CGameSessionInfo*>(Entry(Peer(21)))->serverName, "North 2");
}

TEST_F(SearchFixture, SilentMasterListServersLeaveTheSearchAfterThreeQueries) {
    port->lan = false;
    constexpr int kCount = 1000;
    auto address = [](int i) {
        return CNetAddress::FromParts(10, 3, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i),
                                      8888);
    };
    const CNetAddress answering = address(7);
    auto list = [&] {
        for (int i = 0; i < kCount; ++i) {
            // The handle gives up its reference at the end of each round; what stays listed is
            // held by the client.
            TRefHandle<CGameSessionInfo> info(new CGameSessionInfo);
            info->address = address(i);
            client->AddMasterListEntry(info.Get());
        }
    };
    const std::size_t mark = port->sent.size();
    // The master list comes again and again, each time naming every host.
    for (int pass = 0; pass < 5; ++pass) {
        list();
        // Empties the queue before the next list comes, so each pass asks a queued host once. From
        // the fourth pass on the silent hosts must not be queued again.
        while (!client->GetSearchQueue().empty())
            client->SearchSessions();
        // Answers after being asked, which keeps this host's count of unanswered queries from
        // reaching the limit.
        Answer(answering, static_cast<float>(client->GetClock()));
    }
    std::map<CNetAddress, int> asked;
    for (const CNetAddress& to : AskedSince(mark))
        ++asked[to];
    // Every host was asked at least once, so the limit does not work by skipping some from the
    // start.
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        if (address(i) == answering) {
            EXPECT_EQ(asked[address(i)], 5); // it answers, so it is asked on every pass
            EXPECT_NE(Entry(address(i)), nullptr);
        } else {
            EXPECT_EQ(asked[address(i)], CNetClientSession::kMasterQueryLimit);
            // The clock never moves in this test, so these entries left because of their
            // unanswered queries and not because of age.
            EXPECT_EQ(Entry(address(i)), nullptr);
        }
    }
}

TEST(MasterAnswer, BadAnswersAreIgnoredAndEntriesBounded) {
    writers::MasterEntry entry;
    entry.address = writers::StoredAddress(10, 1, 2, 3, 8888);
    writers::MasterEntry foreign = entry;
    foreign.address[0] = 1; // not family 2
    writers::MasterEntry padded = entry;
    padded.address[12] = 9; // the eight zero bytes are not zero
    struct Case {
        const char* what;
        Bytes answer;
        bool ok;
        int entries;
    };
    Bytes many;
    // Five entries over the bound. The index is split over two address bytes, so all the addresses
    // differ and none could be dropped as a repeat.
    for (int i = 0; i < kMaxMasterEntries + 5; ++i) {
        Bytes address = writers::StoredAddress(10, 2, static_cast<std::uint8_t>(i >> 8),
                                               static_cast<std::uint8_t>(i), 8888);
        many.insert(many.end(), address.begin(), address.end());
        Bytes record = writers::SessionRecord({});
        many.insert(many.end(), record.begin(), record.end());
    }
    // One whole entry, then a second address followed by just 6 bytes of its record.
    Bytes cutRecord;
    {
        Bytes record = writers::SessionRecord({});
        cutRecord = entry.address;
        cutRecord.insert(cutRecord.end(), record.begin(), record.end());
        cutRecord.insert(cutRecord.end(), entry.address.begin(), entry.address.end());
        cutRecord.insert(cutRecord.end(), record.begin(), record.begin() + 6);
    }
    Bytes oversize = writers::MasterAnswerOfData(Bytes(kMaxMasterAnswer, 0));
    Bytes huge(kMaxMasterAnswer + 1, 0);
    // The length field counts the whole answer, itself included. It is set correctly here so that
    // the size bound is the reason for the refusal, not a wrong length.
    PutU32LE(huge.data(), static_cast<std::uint32_t>(huge.size()));
    // Two kinds of trouble are kept apart. An answer that is wrong as a whole, by its length, size
    // or packing, is refused with no entries at all. A bad entry inside a sound answer is skipped,
    // or ends the list if its record is cut short, and the read still succeeds with the entries
    // that were good.
    const Case cases[] = {
        {"two entries", writers::MasterAnswer({entry, entry}), true, 2},
        {"length one too long", writers::MasterAnswer({entry}, 1), false, 0},
        {"length one too short", writers::MasterAnswer({entry}, -1), false, 0},
        {"foreign family skipped", writers::MasterAnswer({foreign, entry}), true, 1},
        {"nonzero padding skipped", writers::MasterAnswer({padded}), true, 0},
        {"record cut short ends the list", writers::MasterAnswerOfData(cutRecord), true, 1},
        {"entries bounded", writers::MasterAnswerOfData(many), true, kMaxMasterEntries},
        {"answer over 1 MiB", huge, false, 0},
        {"not squeezed", Bytes{8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, false, 0},
        {"empty", Bytes{}, false, 0},
        {"empty list", writers::MasterAnswerOfData({}), true, 0},
    };
    EXPECT_LE(oversize.size(), kMaxMasterAnswer); // a 1 MiB run squeezes well
    for (const Case& c : cases) {
        // Counted in the callback, so a refused answer must not have handed out a single entry
        // before the fault was found.
        int seen = 0;
        const bool ok = ReadMasterAnswer(c.answer, [&](CGameSessionInfo* info) {
            ++seen;
            EXPECT_EQ(info->address.GetPort(), 8888) << c.what;
        });
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(seen, c.entries) << c.what;
    }
}

TEST(KnownServerList, AddressBookRoundTripsAndDropsUnusableAddresses) {
    writers::SessionFields fields;
    fields.serverName = "Cached";
    const Bytes description = writers::SessionDescription(fields);
    Bytes badFamily = writers::StoredAddress(10, 0, 0, 2, 8888);
    // Any family other than 2 makes the address unusable, even though its other bytes are fine.
    badFamily[0] = 23;
    const Bytes file = writers::AddressBook({{writers::StoredAddress(127, 0, 0, 1, 8888), description},
                                             {badFamily, {}},
                                             {writers::StoredAddress(10, 0, 0, 3, 9000), {}},
                                             {writers::StoredAddress(10, 0, 0, 3, 9000), {}}},
                                            77);
    CMemoryStream stream;
    stream.Write(file.data(), static_cast<int>(file.size()));
    // Writing leaves the position at the end; reading has to start at the beginning.
    stream.Seek(0);
    CTaggedArchive archive;
    archive.Open(stream, true, 1);
    CKnownServerList list;
    // An entry from before the load. It must be gone afterwards, as a list found in the file
    // replaces the one in memory.
    list.servers.push_back({Peer(99), {}});
    list.Serialize(archive);
    archive.Close(stream);
    ASSERT_EQ(list.servers.size(), 2u); // the bad address and the repeat are dropped
    EXPECT_EQ(list.servers[0].address, Loopback(8888));
    EXPECT_EQ(list.servers[0].description, description);
    EXPECT_EQ(list.servers[1].address, CNetAddress::FromParts(10, 0, 0, 3, 9000));
    EXPECT_EQ(list.stamp, 77);

    // Saved again and loaded, it is the same list; the client lists the
    // cached description under the server's address.
    CMemoryStream saved;
    CTaggedArchive out;
    // The second argument picks the direction: false writes the list and true reads it, through
    // the same Serialize.
    out.Open(saved, false, 1);
    list.Serialize(out);
    out.Close(saved);
    saved.Seek(0);
    CTaggedArchive in;
    in.Open(saved, true, 1);
    CKnownServerList again;
    again.Serialize(in);
    in.Close(saved);
    ASSERT_EQ(again.servers.size(), 2u);
    EXPECT_EQ(again.servers[0].description, description);
    EXPECT_EQ(again.stamp, 77);

    auto client = MakeSession<CNetClientSession>();
    // Servers from the book are listed at once, before any of them has answered.
    client->LoadKnownServers(again);
    auto* cached = static_cast<CGameSessionInfo*>(client->GetSessionInfo(0));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->serverName, "Cached");
    EXPECT_EQ(cached->source, kSourceKnown);
    EXPECT_EQ(cached->address, Loopback(8888));
    // The second server had no cached description, so it is listed with the name of an unfilled
    // info.
    EXPECT_EQ(static_cast<CGameSessionInfo*>(client->GetSessionInfo(1))->serverName, "?");
}

TEST(KnownServerList, AFileWithoutTheListKeepsTheListAndReadsTheStamp) {
    CMemoryStream saved;
    CTaggedArchive out;
    out.Open(saved, false, 1);
    std::int32_t stamp = 5;
    // Writes the stamp under its own tag and leaves the list's tag out of the file.
    out.SerializeInt32(2, stamp);
    out.Close(saved);
    saved.Seek(0);
    CTaggedArchive in;
    in.Open(saved, true, 1);
    CKnownServerList list;
    list.servers.push_back({Peer(1), {}});
    list.Serialize(in);
    in.Close(saved);
    // A missing list is not the same as an empty one: the entry in memory stays, while the stamp
    // that is in the file is still taken.
    EXPECT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.stamp, 5);
}

// A server on a real loopback socket that describes itself.
class CDescribedServer : public CNetServerSession {
public:
    // Supplies the description the server sends in its info answers; returning true says there is
    // one.
    bool MakeSessionInfo(std::vector<std::uint8_t>& out) override {
        out = writers::SessionDescription(fields);
        return true;
    }
    writers::SessionFields fields;
};

TEST(SessionSearchOnLoopback, BroadcastThroughTheInjectedHostAddressFindsTheServer) {
    LogCapture log;
    auto server = MakeSession<CDescribedServer>();
    server->fields.serverName = "Server";
    server->SetProtocolMagic(kMagic);
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    auto client = MakeSession<CNetClientSession>();
    client->SetProtocolMagic(kMagic);
    // The search takes its address from this function instead of the machine's own network setup,
    // so the broadcast stays on loopback and the test works without a network.
    auto injected = std::make_unique<CUdpDatagramPort>(
        [] { return std::optional<CNetAddress>(CNetAddress::FromParts(127, 0, 0, 1, 0)); });
    ASSERT_TRUE(injected->GetSocket().OpenLoopback(0));
    client->SetPort(std::move(injected));
    // The server's port was picked by the system, so the client has to be told where to search.
    client->SetSearchPort(serverPort);
    CSessionInfo* found = nullptr;
    // The client sends, the server answers in its own Update, and the client picks the answer up
    // one step later, so at least two steps are needed. The short sleeps give the datagrams time
    // to arrive. A new search goes out every 10 steps, or 0.5 s of session time, in case one is
    // lost.
    for (int step = 0; step < 200 && !found; ++step) {
        if (step % 10 == 0)
            client->SearchSessions();
        client->Update(0.05);
        ::usleep(500);
        server->Update(0.05);
        ::usleep(500);
        found = client->GetSessionInfo(0);
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address, Loopback(serverPort));
    EXPECT_EQ(found->source, kSourceLan);
    EXPECT_EQ(static_cast<CGameSessionInfo*>(found)->serverName, "Server");
}

TEST(MasterStandIn, RegistersServersAndServesTheirListOverTcp) {
    LogCapture log;
    CMasterServerStandIn master;
    // Port 0 lets the system pick free ports, so parallel runs don't collide; the real numbers are
    // asked for afterwards.
    ASSERT_TRUE(master.Open(0, 0, true));
    CUdpSocket server([] { return std::optional<CNetAddress>(); });
    ASSERT_TRUE(server.OpenLoopback(0));
    writers::RecordFields fields;
    fields.sessionId = 42;
    fields.serverName = "Server";
    const Bytes record = writers::SessionRecord(fields);
    const CNetAddress masterUdp = Loopback(master.GetUdpPort());
    Bytes answer;
    for (int i = 0; i < 200 && answer.empty(); ++i) {
        // Repeated every 50 rounds because a datagram may be lost. A repeat renews the same server
        // and does not add a second one.
        if (i % 50 == 0)
            server.SendTo(masterUdp, record.data(), record.size());
        ::usleep(1000);
        master.Poll(1.0);
        CNetAddress from;
        server.Receive(from, answer);
    }
    // One kind byte of 255, then the session id the server sent, then the id given by the master,
    // both as 32-bit numbers with the low byte first.
    ASSERT_EQ(answer.size(), 9u);
    EXPECT_EQ(answer[0], 255);
    EXPECT_EQ(GetU32LE(&answer[1]), 42u);
    EXPECT_EQ(GetU32LE(&answer[5]), 1u); // master ids count from 1

    // A malformed record gets no answer and no entry.
    Bytes cut(record.begin(), record.begin() + 10);
    server.SendTo(masterUdp, cut.data(), cut.size());
    ::usleep(2000);
    master.Poll(2.0);
    EXPECT_EQ(master.GetServers().size(), 1u);

    auto client = MakeSession<CNetClientSession>();
    client->SetProtocolMagic(kMagic);
    int clientPort = 0;
    client->SetPort(OpenLoopbackPort(clientPort));
    CMasterListRequest request;
    request.Start(Loopback(master.GetTcpPort()), 3);
    // The request and the master are polled in turn in one thread; neither may wait for the other,
    // or the test would hang. The loop also ends on failure, so the assertion below reports it.
    for (int i = 0; i < 2000 && request.Poll(*client.Get()) != CTcpClient::kFinished &&
                    request.GetState() != CTcpClient::kFailed;
         ++i) {
        master.Poll(3.0);
        ::usleep(500);
    }
    ASSERT_EQ(request.GetState(), CTcpClient::kFinished);
    // A finished transfer only says that the bytes arrived; this says that they were also a
    // readable list.
    EXPECT_TRUE(request.WasRead());
    auto* listed = static_cast<CGameSessionInfo*>(client->GetSessionInfo(0));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->serverName, "Server");
    EXPECT_EQ(listed->source, kSourceMaster);
    // The master lists the address the record came from, which is the one players have to reach.
    EXPECT_EQ(listed->address, Loopback(server.GetLocalPort()));

    // 60 s after its last record the server leaves the list.
    master.Poll(61.5);
    EXPECT_TRUE(master.GetServers().empty());
}

TEST(MasterStandIn, AnswerLongerThanTheBoundIsCutOff) {
    CMasterServerStandIn master;
    ASSERT_TRUE(master.Open(0, 0, true));
    CTcpClient tcp;
    tcp.SetReplyLimit(3); // the stand-in's empty answer is longer
    tcp.Connect(Loopback(master.GetTcpPort()), Bytes(4, 0));
    // The bound on the rounds only matters if the connection hangs; the state check below then
    // fails instead of the test running on.
    for (int i = 0;
         i < 2000 && (tcp.GetState() == CTcpClient::kConnecting || tcp.GetState() == CTcpClient::kReceiving);
         ++i) {
        tcp.Poll();
        master.Poll(0);
        ::usleep(500);
    }
    EXPECT_EQ(tcp.GetState(), CTcpClient::kFailed);
    // The bytes that came before the limit was passed are thrown away, so a cut-off reply can't be
    // taken for a whole one.
    EXPECT_TRUE(tcp.GetReply().empty());
}

TEST(SampleData, TheAddressBookNamesThisMachineAndTheLobbyTextsAreThere) {
    testsupport::TempDir work;
    shellwriter::WriteSampleShellData(work.path().string());
    std::string file;
    ASSERT_TRUE(ReadWholeFile(work.file("config/addrbook.ini"), file));
    CMemoryStream stream;
    stream.Write(file.data(), static_cast<int>(file.size()));
    stream.Seek(0);
    CTaggedArchive archive;
    archive.Open(stream, true, 1);
    CKnownServerList list;
    list.Serialize(archive);
    archive.Close(stream);
    // The sample book goes through the same reader as a player's file, so a change to the format
    // that misses the sample writer shows up here.
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.servers[0].address, Loopback(8888));

    textwriter::WriteSampleTextPacks(work.file("res"));
    CTextManager texts;
    texts.Init();
    // AddPack must report 1 for both packs; without them the lookups below would have no texts to
    // find.
    ASSERT_EQ(texts.AddPack(work.file("res/texts.res").c_str()), 1);
    ASSERT_EQ(texts.AddPack(work.file("res/textsLmp.res").c_str()), 1);
    // Every event with an argument has exactly one text place.
    const struct {
        const char* key;
        // Tells whether the event fills in a text, such as a name, and so whether its format must
        // have a place for one.
        bool argument;
    } keys[] = {
        {"lmp_player_connected", true}, {"lmp_player_disconnected", true},    {"lmp_player_kicked", true},
        {"lmp_player_banned", true},    {"lmp_player_lost_connection", true}, {"lmp_quest_taken", true},
        {"lmp_quest_canceled", true},   {"lmp_quest_completed", false},       {"lmp_zone_enabled", true},
        {"lmp_zone_disabled", true},    {"lmp_trade_requested", true},        {"lmp_trade_canceled", true},
        {"reserved_02", true},          {"lmp_you_are_banned", false},        {"lmp_wrong_password", false},
        {"lmp_server_full", false},
    };
    for (const auto& key : keys) {
        const std::string text = texts.GetString(key.key);
        EXPECT_FALSE(text.empty()) << key.key;
        // A missing text could come back as its own key, which is not empty, so the check above
        // would not catch it.
        EXPECT_NE(text, key.key) << key.key;
        // The allowed arguments are spelled as format letters: "s" for one text, and an empty list
        // when the event passes nothing. A place without an argument would make the formatting
        // read a value that was not passed.
        EXPECT_TRUE(CTextManager::IsSafeFormat(text, key.argument ? "s" : "")) << key.key;
        EXPECT_EQ(text.find("%s") != std::string::npos, key.argument) << key.key;
    }
}
