// Two sessions on loopback sockets with a seeded shim between each and its
// socket: loss, copies and reordering. Both directions carry a message stream
// through framed links and replicated objects that keep changing; everything
// must arrive intact, once and in order, and the replicas end at the last
// versions.
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "net/message_link.h"
#include "net/net_limits.h"
#include "net_fixtures.h"

using namespace nettest;

namespace {

constexpr std::int32_t kMagic = 0x5A5A0001;
// Each side stops sending once its count reaches this, and the last message may carry it past. The
// end checks therefore compare one side's received total with the other's sent total, not with
// this number.
constexpr std::size_t kStreamBytes = 300000;

// Messages of a seeded size and content; the receiver regenerates them to compare.
class MessageSource {
public:
    explicit MessageSource(std::uint32_t seed) : random_(seed) {}
    // The result depends only on the seed and on how many calls came before. The receiver must
    // therefore call this exactly once per arriving message, or every later comparison is made
    // against the wrong message.
    Bytes Next() {
        std::uniform_int_distribution<int> pick(0, 99);
        int roll = pick(random_);
        // Rolls 0 and 1 give the largest message, 2 to 9 give 1 to 3961 bytes, the rest 1 to 298.
        // Drawn sizes start at 1 because Pump reads an empty buffer as "nothing waiting".
        int size = roll < 2 ? kMaxMessageBytes : roll < 10 ? 1 + pick(random_) * 40 : 1 + pick(random_) * 3;
        Bytes message(static_cast<std::size_t>(size));
        // The start value moves by 7 per message, so neighbours of equal size still differ:
        // message 0 begins 13, 26, 39 and message 1 begins 20, 33, 46.
        std::uint8_t x = static_cast<std::uint8_t>(count_++ * 7);
        for (auto& b : message)
            b = x += 13;
        return message;
    }

private:
    std::mt19937 random_;
    int count_ = 0;
};

// One end of the conversation. Its `expected` source must have the same seed as the peer's
// `toSend`, since the two are stepped separately and never exchange anything but the messages
// themselves.
struct Side {
    MessageSource toSend;
    MessageSource expected;
    Bytes pending; // next message not yet accepted by the link
    std::size_t sent = 0;
    std::size_t received = 0;
    int messagesReceived = 0;
    bool corrupt = false;
    Side(std::uint32_t seed, std::uint32_t peerSeed) : toSend(seed), expected(peerSeed) {}

    void Pump(CMessageLink& link, CNetLink& transport) {
        CMemoryStream message;
        // The cap on the transport's outgoing size hands the stream over in portions across many
        // steps instead of queueing it all at once.
        while (sent < kStreamBytes && transport.GetOutgoingSize() < 20000) {
            if (pending.empty())
                pending = toSend.Next();
            message.Clear();
            message.Write(pending.data(), static_cast<int>(pending.size()));
            // A refused message stays in `pending` and is offered again on the next call. Drawing
            // a new one instead would leave a gap that the peer's `expected` source knows nothing
            // about.
            if (!link.Send(message))
                break;
            // Counts what the link accepted, not what has arrived.
            sent += pending.size();
            pending.clear();
        }
        while (link.Receive(message)) {
            Bytes want = expected.Next();
            Bytes got(message.GetBuffer(), message.GetBuffer() + message.GetSize());
            // The flag stays set after the first mismatch. The vector comparison covers length as
            // well as content, so a truncated message is caught too.
            corrupt = corrupt || got != want;
            received += got.size();
            ++messagesReceived;
        }
    }
};

// Changes one randomly picked object. The list must not be empty, because the distribution would
// then get an upper bound of -1.
void ChangeSome(std::vector<CPlainObject*>& objects, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(objects.size()) - 1);
    CPlainObject* object = objects[static_cast<std::size_t>(pick(random))];
    object->value += 1;
    // The blob's length changes along with its content: value 39 gives 39 bytes of 39, value 40 an
    // empty blob, value 41 a single byte of 41.
    object->blob.assign(static_cast<std::size_t>(object->value % 40),
                        static_cast<std::uint8_t>(object->value));
    object->MarkChanged();
}

// The peer's copies of `objects` hold their last values.
bool Converged(CNetLink& receiver, const std::vector<CPlainObject*>& objects, CNetLink& publisher) {
    for (CPlainObject* object : objects) {
        const CNetReplicaEntry* replica = publisher.FindReplica(object);
        // No entry, or an id still 0, means there is nothing to look up at the receiver yet. That
        // counts as not converged, and the caller's loop asks again on its next step.
        if (!replica || replica->id == 0)
            return false;
        // The cast gives null both for a copy that is absent and for one of another type.
        auto* copy = dynamic_cast<CPlainObject*>(receiver.FindReceived(CPlainObject::kType, replica->id));
        if (!copy || copy->value != object->value || copy->blob != object->blob)
            return false;
    }
    return true;
}

void RunSoak(std::uint32_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LogCapture log;
    // Seed 5, for example, gives 0xFFF5, which is 11 below 0x10000.
    FixedEntropy entropy(0xFFF0u + seed % 8); // first sequences just below the wrap
    SetLocalConnectionRate(50000);
    auto server = MakeSession<TestServer>();
    auto client = MakeSession<TestClient>();
    server->SetProtocolMagic(kMagic);
    client->SetProtocolMagic(kMagic);
    int serverPort = 0;
    int clientPort = 0;
    // Seed 3 gives the shims 7 and 8, so no two shims share a seed, within a run or between runs.
    // The raw pointers are kept to read the counters at the end; the sessions take ownership
    // below.
    auto* serverShim = new ShimPort(OpenLoopbackPort(serverPort), seed * 2 + 1, 0.2, 0.1, 8);
    auto* clientShim = new ShimPort(OpenLoopbackPort(clientPort), seed * 2 + 2, 0.2, 0.1, 8);
    server->SetPort(std::unique_ptr<IDatagramPort>(serverShim));
    client->SetPort(std::unique_ptr<IDatagramPort>(clientShim));
    GlobalServerSession().Assign(server.Get());

    std::mt19937 random(seed);
    std::vector<CPlainObject*> serverObjects, clientObjects;
    for (int i = 0; i < 5; ++i) {
        serverObjects.push_back(new CPlainObject);
        server->Publish(serverObjects.back(), static_cast<std::uint8_t>(i * 2));
    }
    for (int i = 0; i < 3; ++i) {
        clientObjects.push_back(new CPlainObject);
        client->Publish(clientObjects.back(), 1);
    }
    // Taken from the back so that the later pop_back removes this same object; ChangeSome never
    // reorders the list.
    CPlainObject* withdrawn = serverObjects.back();

    client->Connect(Loopback(serverPort), {});
    CNetLinkFactory serverFactory, clientFactory;
    TRefHandle<CRemoteLink> clientLink;
    TRefHandle<CMessageLink> serverLink;
    // The seeds are crossed: with seed 1 the client sends from 11 and expects 12, and the server
    // the reverse.
    Side clientSide(seed * 10 + 1, seed * 10 + 2), serverSide(seed * 10 + 2, seed * 10 + 1);
    bool withdrawnDone = false;
    int step = 0;
    // The step limit ends a stalled run, which then fails the first check after the loop.
    for (; step < 40000; ++step) {
        client->Update(0.01);
        server->Update(0.01);
        if (step % 64 == 0)
            ::usleep(100); // let loopback deliveries land now and then
        if (!clientLink.Get() && client->GetServerLink())
            clientLink.Assign(clientFactory.ConnectToServer(client->GetServerLink()).Get());
        serverFactory.Update(server.Get());
        clientFactory.Update(client.Get());
        std::vector<TRefHandle<CMessageLink>> fresh;
        serverFactory.TakeNewLinks(fresh);
        if (!fresh.empty())
            serverLink.Assign(fresh[0].Get());
        if (clientLink.Get())
            clientSide.Pump(*clientLink.Get(), *client->GetServerLink());
        if (serverLink.Get() && !server->GetLinks().empty())
            serverSide.Pump(*serverLink.Get(), *server->GetLinks().front().Get());
        // Changes end once the server's stream is fully handed over, so the replicas have fixed
        // final values to converge on.
        if (step % 5 == 0 && serverSide.sent < kStreamBytes) {
            ChangeSome(serverObjects, random);
            ChangeSome(clientObjects, random);
        }
        if (!withdrawnDone && serverSide.sent > kStreamBytes / 2) {
            server->Withdraw(withdrawn);
            // Once withdrawn, the object must be neither changed nor compared, as Converged would
            // look for its replica.
            serverObjects.pop_back();
            withdrawnDone = true;
        }
        bool streamsDone = clientSide.sent >= kStreamBytes && serverSide.sent >= kStreamBytes &&
                           clientSide.received == serverSide.sent && serverSide.received == clientSide.sent;
        // The checks for a link on both sides come first because the calls after them dereference
        // those links.
        if (streamsDone && withdrawnDone && !server->GetLinks().empty() && client->GetServerLink() &&
            Converged(*client->GetServerLink(), serverObjects, *server->GetLinks().front().Get()) &&
            Converged(*server->GetLinks().front().Get(), clientObjects, *client->GetServerLink()))
            break;
    }
    EXPECT_LT(step, 40000);
    EXPECT_FALSE(clientSide.corrupt);
    EXPECT_FALSE(serverSide.corrupt);
    EXPECT_GE(clientSide.received, kStreamBytes);
    EXPECT_EQ(clientSide.received, serverSide.sent);
    EXPECT_EQ(serverSide.received, clientSide.sent);
    // Shows that the shims really interfered; without losses and copies the run would prove
    // little.
    EXPECT_GT(serverShim->dropped, 0);
    EXPECT_GT(clientShim->copied, 0);
    EXPECT_EQ(log.Count("TIMEOUT"), 0);
    EXPECT_EQ(log.Count("ERROR: client"), 0);
    // The withdrawn object is gone at the client: its remove handler ran once.
    int removes = 0;
    for (auto& e : client->events)
        removes += e.kind == CNetSession::kOnRemove ? 1 : 0;
    EXPECT_EQ(removes, 1);
    // Both links are still the first ones: nobody was dropped on the way.
    EXPECT_EQ(server->GetLinks().size(), 1u);
    EXPECT_EQ(client->GetState(), CNetClientSession::kConnected);

    if (clientLink.Get())
        clientLink->Close();
    GlobalServerSession().Release();
    // The rate was set through a free function and outlives this run, so the default is put back
    // for later tests.
    SetLocalConnectionRate(kDefaultLocalRate);
}

} // namespace

class Soak : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Soak, StreamsMessagesAndReplicasSurviveTheShim) {
    RunSoak(GetParam());
}

// The end of the range is exclusive: seeds 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Range<std::uint32_t>(1, 13));

TEST(ShimSettings, TheGamesShimTakesASeedTwoChancesAndAWindowOrNothing) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t seed;
        double loss, copies;
        int reorder;
    };
    // Rejected rows sit next to accepted limits: a window of 0 or 65 against 1 and 64, a loss of 1
    // against 0.999, a seed of 4294967296 against 4294967295.
    const Case cases[] = {
        {"7,0.05,0.05,3", true, 7, 0.05, 0.05, 3},
        {"4294967295,0,0,1", true, 4294967295u, 0.0, 0.0, 1},
        {"0,0.999,0.5,64", true, 0, 0.999, 0.5, 64},
        {"", false, 0, 0, 0, 0},
        {"7,0.05,0.05", false, 0, 0, 0, 0},
        {"7,0.05,0.05,3,", false, 0, 0, 0, 0},
        {"7,1,0,3", false, 0, 0, 0, 0},
        {"7,0,-0.1,3", false, 0, 0, 0, 0},
        {"7,0,0,0", false, 0, 0, 0, 0},
        {"7,0,0,65", false, 0, 0, 0, 0},
        {"7,0,0,2.5", false, 0, 0, 0, 0},
        {"-1,0,0,2", false, 0, 0, 0, 0},
        {"4294967296,0,0,2", false, 0, 0, 0, 0},
        {"7,nan,0,2", false, 0, 0, 0, 0},
        {"7, 0.1x,0,2", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ShimSettings s;
        // A marker that no row uses, so a failed parse that still wrote the seed would show.
        s.seed = 99;
        ASSERT_EQ(ParseShimSettings(c.text, s), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(s.seed, 99u) << c.text;
            continue;
        }
        EXPECT_EQ(s.seed, c.seed) << c.text;
        EXPECT_DOUBLE_EQ(s.loss, c.loss) << c.text;
        EXPECT_DOUBLE_EQ(s.copies, c.copies) << c.text;
        EXPECT_EQ(s.reorder, c.reorder) << c.text;
    }
}

TEST(ShimSettings, TheSameSeedLosesCopiesAndHoldsBackTheSameDatagrams) {
    // Two shims of one seed over recording ports send the same datagrams in
    // the same order; another seed differs.
    auto run = [](std::uint32_t seed) {
        auto inner = std::make_unique<RecordingPort>();
        // The shim takes ownership of the port, so this pointer is good only while the shim lives;
        // the order is copied out before the lambda returns.
        RecordingPort* record = inner.get();
        CShimDatagramPort shim(std::move(inner), ShimSettings{seed, 0.2, 0.2, 4});
        const CNetAddress to = CNetAddress::FromParts(127, 0, 0, 1, 9);
        // Each datagram carries its own index as its single byte. 200 fits in eight bits, so the
        // values are distinct and the loop ends.
        for (std::uint8_t i = 0; i < 200; ++i)
            shim.SendTo(to, &i, 1);
        std::vector<std::uint8_t> order;
        // A copy sent right behind its original, as in 0, 0, 1, still counts as sorted. Only a
        // later index ahead of an earlier one, as in 1, 0, shows holding back.
        for (const auto& sent : record->sent)
            order.push_back(sent.bytes[0]);
        EXPECT_GT(shim.dropped, 0);
        EXPECT_GT(shim.copied, 0);
        return order;
    };
    const std::vector<std::uint8_t> a = run(5);
    EXPECT_EQ(a, run(5));
    EXPECT_NE(a, run(6));
    // Held back: some datagram goes out after a later one.
    EXPECT_FALSE(std::is_sorted(a.begin(), a.end()));
}
