/*
 * Tests how a manager creates, keys, finds, pools, saves and deletes the objects it owns. Small
 * test classes count their Init, Done, construction and destruction, so a test can tell a reused
 * object from a new one. Objects enter through RegisterInstant, leave for a pool per kind when
 * their last reference is released, and come back out on a later registration of that kind. Saving
 * is in two parts: a table of keys, kinds and user words, and a stream of object states that is
 * loaded into objects already registered.
 */
#include "foundation/base_manager.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "platform/runtime_rand.h"

namespace {

// Counts destructor calls across the whole file, so a test must reset it or compare with an
// earlier reading. SetUp sets it to 0.
int g_destroyed = 0;

class Thing : public CBaseObject {
public:
    ~Thing() override { ++g_destroyed; }
    int Init() override {
        ++initCalls;
        return 1;
    }
    void Done() override { ++doneCalls; }
    void Load(CStream& s) override { state = s.ReadInt32(); }
    void Save(CStream& s) override { s.WriteInt32(state); }
    const char* GetClassName() const override { return "Thing"; }
    int GetClassCode() const override { return 3; }

    int initCalls = 0;
    int doneCalls = 0;
    std::int32_t state = 0;
};

// Kinds 1 and 2 are known; anything else creates nothing.
class ThingManager : public CBaseManager {
public:
    // Counts the call before looking at the kind, so an unchanged count proves that the manager
    // never asked for a new object.
    CBaseObject* CreateInstant(int type) override {
        ++created;
        return (type == 1 || type == 2) ? new Thing : nullptr;
    }
    const char* GetClassName() const override { return "ThingManager"; }
    int GetClassCode() const override { return 100; }
    int created = 0;
};

class FailingManager : public ThingManager {
public:
    // Runs the base setup in full and then reports failure, so that Create has something to undo.
    int Init() override {
        CBaseManager::Init();
        return 0;
    }
};

// A key of -1 asks the manager to choose one. A refused registration comes back as null, since the
// cast keeps null.
Thing* Reg(CBaseManager& m, int type, int key = -1) {
    return static_cast<Thing*>(m.RegisterInstant(type, key));
}

// Lists keys in the order the iterator gives them, which the tests expect to be the order of
// registration, not of key value.
std::vector<int> KeysInOrder(CBaseManager& m) {
    std::vector<int> keys;
    CInstantIterator it;
    for (CBaseObject* o = it.First(&m); o; o = it.Next())
        keys.push_back(o->GetKey());
    return keys;
}

std::vector<std::uint8_t> Le32(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> out;
    // The cast to unsigned comes before the shift so that negative values split into well-defined
    // bytes: -5 becomes FB FF FF FF.
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return out;
}

void Fill(CMemoryStream& s, const std::vector<std::uint8_t>& bytes) {
    s.Clear();
    s.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end; without the seek the following load would find no
    // data.
    s.Seek(0);
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_destroyed = 0;
        m.Create(nullptr);
    }
    ThingManager m;
};

TEST_F(ManagerTest, FreshKeysAndPoolReuse) {
    Thing* a = Reg(m, 1);
    Thing* b = Reg(m, 1);
    Thing* c = Reg(m, 1);
    EXPECT_EQ(a->GetKey(), 1);
    EXPECT_EQ(b->GetKey(), 2);
    EXPECT_EQ(c->GetKey(), 3);
    EXPECT_EQ(b->GetOwner(), &m);
    EXPECT_EQ(b->GetType(), 1);
    EXPECT_EQ(b->initCalls, 1);
    b->SetUserWord(77);
    b->SetFlags(0x30);
    b->AddRef();
    // This drops the count from 1 to 0, which runs Done, clears key and owner, and puts the object
    // in the pool for kind 1.
    b->Release();
    EXPECT_EQ(b->GetKey(), -1);
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_EQ(b->doneCalls, 1);
    EXPECT_EQ(m.GetPooledCount(1), 1);
    EXPECT_EQ(m.GetPooledTally(1), 1);

    int createdBefore = m.created;
    Thing* d = Reg(m, 1);
    EXPECT_EQ(d, b);
    EXPECT_EQ(m.created, createdBefore);
    // Key 2 is free again but is not handed out; new keys go on from the last one, 3.
    EXPECT_EQ(d->GetKey(), 4);
    EXPECT_EQ(d->GetOwner(), &m);
    EXPECT_EQ(d->GetFlags(), 0);
    // Reuse clears the flags but not the user word, so a caller that needs a clean user word must
    // set it.
    EXPECT_EQ(d->GetUserWord(), 77);
    EXPECT_EQ(d->initCalls, 2);
    EXPECT_EQ(m.GetPooledCount(1), 0);
    EXPECT_EQ(m.GetPooledTally(1), 1); // the tally does not go down
    EXPECT_EQ(KeysInOrder(m), (std::vector<int>{1, 3, 4}));
}

TEST_F(ManagerTest, PoolIsPerKind) {
    Thing* a = Reg(m, 1);
    a->AddRef();
    a->Release();
    Thing* other = Reg(m, 2);
    EXPECT_NE(other, a);
    EXPECT_EQ(m.GetPooledCount(1), 1);
}

TEST_F(ManagerTest, ExplicitKeyThenNewKey) {
    EXPECT_EQ(Reg(m, 1, 500)->GetKey(), 500);
    // An explicit key above the last one moves the counter up to it, so the next fresh key is 501
    // and not 1.
    EXPECT_EQ(Reg(m, 1)->GetKey(), 501);
    EXPECT_EQ(m.GetLastKey(), 501);
}

TEST_F(ManagerTest, ExplicitKeyInUseIsRefused) {
    Thing* a = Reg(m, 1, 7);
    int createdBefore = m.created;
    EXPECT_EQ(m.RegisterInstant(1, 7), nullptr);
    // The key is checked before anything is created, so a refusal costs no object.
    EXPECT_EQ(m.created, createdBefore);
    EXPECT_EQ(m.FindInstant(7), a);
    EXPECT_EQ(m.GetInstantCount(), 1);
}

TEST_F(ManagerTest, UnknownKindChangesNothing) {
    Reg(m, 1);
    EXPECT_EQ(m.RegisterInstant(74, -1), nullptr);
    EXPECT_EQ(m.GetInstantCount(), 1);
    EXPECT_EQ(m.GetLastKey(), 1);
    // The failed registration used up no key: the next one is 2.
    EXPECT_EQ(Reg(m, 1)->GetKey(), 2);
}

TEST_F(ManagerTest, KeysDrawnAtRandomPastTheLimit) {
    // An explicit key this high puts the counter past the limit for counting up, so the
    // registrations below draw their keys at random.
    Reg(m, 1, 2000000000);
    RuntimeSeedRand(1);
    // The same generator, stepped here independently.
    std::uint32_t x = 1;
    auto step = [&x] {
        x = x * 214013u + 2531011u;
        return static_cast<std::int64_t>((x >> 16) & 0x7FFF);
    };
    for (int i = 0; i < 50; ++i) {
        // Two 15-bit draws form one number, the first as the high part. Seed 1 gives 41 and 18467,
        // so the first key is 41*32768+18467 = 1361955. The largest result is 32767*32768+32767 =
        // 1073741823, the upper bound checked below.
        std::int64_t r = step() * 32768;
        r += step();
        std::int64_t expect = r % 2000000000;
        // Zero is not a usable key, so this pair of draws is passed over and the next pair is
        // compared.
        if (expect == 0)
            continue;
        Thing* t = Reg(m, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetKey(), expect);
        EXPECT_GE(t->GetKey(), 1);
        EXPECT_LE(t->GetKey(), 1073741823);
    }
    EXPECT_EQ(m.GetInstantCount(), 51);
}

TEST_F(ManagerTest, RegisterInstantObjectKeysWithoutInit) {
    Reg(m, 1);
    auto* own = new Thing;
    own->SetFlags(5);
    // Adopts an object made by the caller: it gets a key and an owner, but Init is not run and its
    // flags stay, unlike with RegisterInstant.
    EXPECT_EQ(m.RegisterInstantObject(own), 2);
    EXPECT_EQ(own->GetKey(), 2);
    EXPECT_EQ(own->GetOwner(), &m);
    EXPECT_EQ(own->initCalls, 0);
    EXPECT_EQ(own->GetFlags(), 5);
    EXPECT_EQ(m.FindInstant(2), own);
    EXPECT_EQ(m.RegisterInstantObject(own), -1); // already ours
    EXPECT_EQ(Reg(m, 1)->GetKey(), 3);
}

TEST_F(ManagerTest, IteratorSurvivesReleaseOfCurrentAndNext) {
    // The extra reference gives each object a count of 1, so a single Release inside the loop
    // takes it out of the list.
    for (int i = 0; i < 5; ++i)
        Reg(m, 1)->AddRef();
    std::vector<int> seen;
    CInstantIterator it;
    for (CBaseObject* o = it.First(&m); o; o = it.Next()) {
        seen.push_back(o->GetKey());
        if (o->GetKey() == 2) {
            o->Release();                // the current one
            m.FindInstant(3)->Release(); // the one the cursor stands on
        }
    }
    // Key 3 is missing because releasing it moved the cursor on to 4; a cursor left on it would
    // follow an object already in the pool.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(KeysInOrder(m), (std::vector<int>{1, 4, 5}));
}

TEST_F(ManagerTest, IteratorHoldsTheManager) {
    ThingManager other;
    other.Create(nullptr);
    {
        // The inner scope ends the iterator's life before the last check, which shows that its
        // destructor gives the reference back.
        CInstantIterator it;
        it.First(&m);
        EXPECT_EQ(m.GetRefCount(), 1);
        it.First(&other);
        EXPECT_EQ(m.GetRefCount(), 0);
        EXPECT_EQ(other.GetRefCount(), 1);
    }
    EXPECT_EQ(other.GetRefCount(), 0);
}

TEST_F(ManagerTest, KeyTableRoundTrip) {
    Reg(m, 1, 10)->SetUserWord(-5);
    Reg(m, 2, 3)->SetUserWord(6);
    Reg(m, 1, -1313)->SetUserWord(0);
    CMemoryStream s;
    m.SaveInstants(s);
    // The layout is a count followed by key, kind and user word for each object, in order of
    // registration. The objects' own state is not part of it.
    EXPECT_EQ(std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()),
              Le32({3, 10, 1, -5, 3, 2, 6, -1313, 1, 0}));

    ThingManager n;
    n.Create(nullptr);
    s.Seek(0);
    EXPECT_TRUE(n.LoadInstants(s));
    EXPECT_EQ(KeysInOrder(n), (std::vector<int>{10, 3, -1313}));
    EXPECT_EQ(n.FindInstant(10)->GetUserWord(), -5);
    EXPECT_EQ(n.FindInstant(3)->GetType(), 2);
    EXPECT_EQ(n.FindInstant(3)->GetUserWord(), 6);
    // The highest key is the maximum, 10, although 3 and -1313 were loaded after it.
    EXPECT_EQ(n.GetHighestKey(), 10);
}

TEST_F(ManagerTest, KeyTableBadEntries) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<int> keys;
    };
    // A bad entry makes the load report failure, but good entries around it stay: kind 9 is
    // skipped and key 3 after it still loads. A count that the data cannot hold leaves nothing
    // registered, not even the complete first entry.
    const Case cases[] = {
        {"unknown kind skipped", Le32({3, 1, 1, 0, 2, 9, 0, 3, 2, 0}), {1, 3}},
        {"duplicate key refused", Le32({2, 4, 1, 11, 4, 2, 12}), {4}},
        {"key -1", Le32({1, -1, 1, 0}), {}},
        {"count beyond data", Le32({5, 1, 1, 0}), {}},
        {"negative count", Le32({-1, 1, 1, 0}), {}},
        {"no count", {1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThingManager n;
        n.Create(nullptr);
        CMemoryStream s;
        Fill(s, c.bytes);
        EXPECT_FALSE(n.LoadInstants(s));
        EXPECT_EQ(KeysInOrder(n), c.keys);
    }
    ThingManager dup;
    dup.Create(nullptr);
    CMemoryStream s;
    Fill(s, Le32({2, 4, 1, 11, 4, 2, 12}));
    dup.LoadInstants(s);
    // Of two entries with the same key the first wins, with its kind and user word; the second
    // changes nothing.
    EXPECT_EQ(dup.FindInstant(4)->GetUserWord(), 11);
    EXPECT_EQ(dup.FindInstant(4)->GetType(), 1);
}

TEST_F(ManagerTest, LoadInstantsEmptiesPools) {
    Thing* a = Reg(m, 1);
    a->AddRef();
    a->Release();
    ASSERT_EQ(m.GetPooledCount(1), 1);
    CMemoryStream s;
    // A table with a count of zero is valid, so the load succeeds and its effect on the pool can
    // be seen alone.
    Fill(s, Le32({0}));
    int before = g_destroyed;
    EXPECT_TRUE(m.LoadInstants(s));
    EXPECT_EQ(m.GetPooledCount(1), 0);
    // Loading also resets the tally, which reuse of a pooled object does not lower.
    EXPECT_EQ(m.GetPooledTally(1), 0);
    EXPECT_EQ(g_destroyed, before + 1);
}

TEST_F(ManagerTest, ObjectStatesWithTheEndMarkKey) {
    Reg(m, 1, 5)->state = 0x11223344;
    Reg(m, 1, -1313)->state = 7;
    CMemoryStream s;
    m.SaveObjects(s);
    // Each object is its key and then its state. The end mark is -1313 followed by a byte 0; an
    // object that really has this key is told apart by a byte 1 before its state.
    std::vector<std::uint8_t> expect = Le32({5, 0x11223344, -1313});
    expect.push_back(1);
    auto rest = Le32({7, -1313});
    expect.insert(expect.end(), rest.begin(), rest.end());
    expect.push_back(0);
    EXPECT_EQ(std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()), expect);

    // Clearing the states first proves that the values checked below come from the stream. The
    // objects must already be registered, since the load looks them up by key.
    static_cast<Thing*>(m.FindInstant(5))->state = 0;
    static_cast<Thing*>(m.FindInstant(-1313))->state = 0;
    s.Seek(0);
    EXPECT_TRUE(m.LoadObjects(s));
    EXPECT_EQ(static_cast<Thing*>(m.FindInstant(5))->state, 0x11223344);
    EXPECT_EQ(static_cast<Thing*>(m.FindInstant(-1313))->state, 7);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST_F(ManagerTest, LoadObjectsFailures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t stateOf1;
    };
    // Key 9 is not registered. The stream holds no length for a state, so the load cannot step
    // over it and stops, leaving key 1 with the 42 it has already read.
    auto unknown = Le32({1, 42, 9, 43, -1313});
    unknown.push_back(0);
    const Case cases[] = {
        {"unknown key stops after earlier objects", unknown, 42},
        {"no end mark", Le32({1, 42}), 42},
        {"end mark without its byte", Le32({1, 42, -1313}), 42},
        {"state cut short", {1, 0, 0, 0, 9, 9}, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThingManager n;
        n.Create(nullptr);
        Reg(n, 1, 1);
        CMemoryStream s;
        Fill(s, c.bytes);
        EXPECT_FALSE(n.LoadObjects(s));
        EXPECT_EQ(static_cast<Thing*>(n.FindInstant(1))->state, c.stateOf1);
    }
}

TEST_F(ManagerTest, ReleaseUnreferencedPoolsOnlyCountZero) {
    Reg(m, 1);
    Reg(m, 1)->AddRef();
    Reg(m, 2);
    Reg(m, 2)->AddRef();
    m.ReleaseUnreferenced();
    // Keys 1 and 3 have no references and go to the pools of their kinds; 2 and 4 are held and
    // keep their place.
    EXPECT_EQ(KeysInOrder(m), (std::vector<int>{2, 4}));
    EXPECT_EQ(m.GetPooledCount(1), 1);
    EXPECT_EQ(m.GetPooledCount(2), 1);
}

TEST_F(ManagerTest, DoneDeletesEverything) {
    // Serves as a distinct address to compare with; the test never reads through it.
    auto* world = reinterpret_cast<CWorld*>(&g_destroyed);
    ThingManager n;
    n.Create(world);
    EXPECT_EQ(n.GetOwnerWorld(), world);
    Thing* idle = Reg(n, 1);
    Thing* held = Reg(n, 1);
    held->AddRef();
    Thing* pooled = Reg(n, 2);
    pooled->AddRef();
    pooled->Release();
    (void)idle;
    g_destroyed = 0;
    n.Done();
    // The three are the idle object, the one still referenced and the pooled one. A reference does
    // not keep an object alive through Done, so these pointers must not be used afterwards.
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(n.GetInstantCount(), 0);
    EXPECT_EQ(n.GetPooledCount(1), 0);
    EXPECT_EQ(n.GetPooledCount(2), 0);
    EXPECT_EQ(n.GetOwnerWorld(), nullptr);
    EXPECT_EQ(n.FindInstant(1), nullptr);
}

TEST_F(ManagerTest, DoneRunsEveryDone) {
    // Observed through a subclass that counts into a shared tally before deletion.
    static int dones;
    dones = 0;
    class Counting : public Thing {
    public:
        void Done() override { ++dones; }
    };
    class CountingManager : public ThingManager {
    public:
        CBaseObject* CreateInstant(int) override { return new Counting; }
    };
    CountingManager n;
    n.Create(nullptr);
    Reg(n, 1);
    Reg(n, 1)->AddRef();
    n.Done();
    EXPECT_GE(dones, 2);
}

TEST_F(ManagerTest, CreateFailureClearsWorld) {
    FailingManager f;
    auto* world = reinterpret_cast<CWorld*>(&g_destroyed);
    EXPECT_EQ(f.Create(world), 0);
    // A failed Init must not leave the manager tied to the world it was given.
    EXPECT_EQ(f.GetOwnerWorld(), nullptr);
    EXPECT_EQ(m.Create(world), 1);
    EXPECT_EQ(m.GetOwnerWorld(), world);
}

TEST_F(ManagerTest, ReleaseAllThenLateReleaseOfSurvivor) {
    Thing* survivor = Reg(m, 1); // key 1
    survivor->AddRef();
    Thing* idle = Reg(m, 1); // key 2
    // Both objects leave the key table, but only the unreferenced one is pooled. The survivor
    // keeps its owner so that its last Release can still find the way to the pool.
    m.ReleaseAll();
    EXPECT_EQ(m.GetInstantCount(), 0);
    EXPECT_EQ(m.FindInstant(1), nullptr);
    EXPECT_EQ(idle->GetKey(), -1);
    EXPECT_EQ(m.GetPooledCount(1), 1);
    EXPECT_EQ(survivor->GetOwner(), &m);
    EXPECT_EQ(survivor->GetRefCount(), 1);
    EXPECT_GE(survivor->doneCalls, 1);

    // Keys start again at 1: the newcomer takes the survivor's old key.
    Thing* fresh = Reg(m, 2);
    // The newcomers are of kind 2 so that they do not take the idle object out of the pool for
    // kind 1.
    Thing* fresh2 = Reg(m, 2);
    ASSERT_EQ(fresh->GetKey(), 1);
    // The survivor must be pooled without removing whatever is now registered under its old key,
    // or the newcomer with key 1 would be lost.
    survivor->Release();
    EXPECT_EQ(survivor->GetOwner(), nullptr);
    EXPECT_EQ(m.GetPooledCount(1), 2);
    EXPECT_EQ(m.FindInstant(1), fresh);
    EXPECT_EQ(KeysInOrder(m), (std::vector<int>{1, 2}));
    EXPECT_EQ(fresh->GetOwner(), &m);
    (void)fresh2;
}

TEST_F(ManagerTest, SurvivorOutlivesManager) {
    auto n = std::make_unique<ThingManager>();
    n->Create(nullptr);
    Thing* survivor = Reg(*n, 1);
    survivor->AddRef();
    n->ReleaseAll();
    // Destroying the manager has to clear the owner in objects that are still referenced, even
    // though ReleaseAll has already taken them out of the table.
    n.reset();
    // The manager is gone; the last release must not reach it.
    EXPECT_EQ(survivor->GetOwner(), nullptr);
    survivor->Release();
    EXPECT_EQ(survivor->GetRefCount(), 0);
    // Without an owner the last Release neither pools nor deletes the object, so whoever holds it
    // must delete it.
    delete survivor;
}

TEST_F(ManagerTest, ResourceHooksOfAManagerWithoutPacks) {
    int size = 5;
    EXPECT_EQ(m.OpenResource("a.res"), 0);
    EXPECT_EQ(m.CloseResource("a.res"), 0);
    EXPECT_EQ(m.CloseAllResources(), 0);
    // A manager without packs answers with zero, null or false; the address of size is just some
    // pointer that is no open file.
    EXPECT_EQ(m.OpenFile("x", &size), nullptr);
    EXPECT_FALSE(m.CloseFile(&size));
    EXPECT_EQ(m.HasFile("x"), 0);
    EXPECT_STREQ(m.GetName(), "noname");
}

} // namespace
