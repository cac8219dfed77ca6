/*
 * Checks how CObjectRef counts, releases, saves and reloads the object it holds. The fixture
 * registers two objects with a real manager under keys 10 and 11 and adds one count to each, so a
 * held object normally shows 2 and a released one 1. Tests that give up that extra count let the
 * last release happen, which hands the object back to the manager's pool. Saving writes the
 * object's key, and loading looks the key up through the manager.
 */
#include "foundation/object_ref.h"

#include <utility>

#include <gtest/gtest.h>

#include "foundation/base_manager.h"
#include "foundation/stream.h"

namespace {

// Counting the Done calls shows whether an object was retired, even if its pointer is still at
// hand.
class Thing : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override { ++doneCalls; }
    const char* GetClassName() const override { return "Thing"; }
    int GetClassCode() const override { return 3; }
    int doneCalls = 0;
};

// Only type 1 can be created, which is the type passed to RegisterInstant and GetPooledCount
// throughout.
class ThingManager : public CBaseManager {
public:
    CBaseObject* CreateInstant(int type) override { return type == 1 ? new Thing : nullptr; }
    const char* GetClassName() const override { return "ThingManager"; }
    int GetClassCode() const override { return 100; }
};

class ObjectRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.Init();
        a = static_cast<Thing*>(manager.RegisterInstant(1, 10));
        b = static_cast<Thing*>(manager.RegisterInstant(1, 11));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // The manager's own hold, so that a release to zero shows as a pooling.
        a->AddRef();
        b->AddRef();
    }
    // References local to a test body are destroyed before TearDown runs, so their releases still
    // reach a live manager.
    void TearDown() override { manager.Done(); }

    ThingManager manager;
    Thing* a = nullptr;
    Thing* b = nullptr;
};

TEST_F(ObjectRefTest, AttachCountsTheNewObjectAndReleasesTheOld) {
    CObjectRef ref;
    ref.Attach(a);
    EXPECT_EQ(ref.Get(), a);
    EXPECT_EQ(a->GetRefCount(), 2);
    ref.Attach(b);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(ref.Get(), b);
}

// The reference is the sole holder here. If Attach released the old object before counting the new
// one, the count would pass through 0 and the object would be pooled while still attached.
TEST_F(ObjectRefTest, AttachingTheObjectHeldKeepsItsCount) {
    CObjectRef ref(a);
    a->Release(); // only the reference holds it now
    ASSERT_EQ(a->GetRefCount(), 1);
    ref.Attach(a);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->doneCalls, 0) << "the object went back to its pool";
    EXPECT_EQ(manager.FindInstant(10), a);
}

// With the fixture's count given up, attaching nothing takes the count from 1 to 0. The object
// then can no longer be found under its key and shows up as one pooled object of type 1.
TEST_F(ObjectRefTest, AttachNoneReleasesAndHoldsNothing) {
    CObjectRef ref(a);
    a->Release();
    ref.Attach(nullptr);
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_FALSE(ref);
    EXPECT_EQ(a->GetRefCount(), 0);
    EXPECT_EQ(manager.FindInstant(10), nullptr) << "the last release hands the object back";
    EXPECT_EQ(manager.GetPooledCount(1), 1);
}

TEST_F(ObjectRefTest, ResetAndDestructionRelease) {
    {
        CObjectRef ref(a);
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    CObjectRef ref(b);
    ref.Reset();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(ref.Get(), nullptr);
}

// Counts for a, including the fixture's own: first makes 2, copy makes 3, and moving copy into
// moved leaves 3 because the count changes hands. Assigning first to other makes 4. Moving moved
// into other releases the a that other held and takes over the count of moved, giving 3.
TEST_F(ObjectRefTest, CopiesCountAndMovesDoNot) {
    CObjectRef first(a);
    CObjectRef copy(first);
    EXPECT_EQ(a->GetRefCount(), 3);
    CObjectRef moved(std::move(copy));
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_TRUE(copy.IsEmpty());
    CObjectRef other(b);
    other = first; // b released, a counted
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(a->GetRefCount(), 4);
    other = std::move(moved);
    EXPECT_EQ(a->GetRefCount(), 3);
    // Self-assignment must neither add a count nor release the object.
    other = other;
    EXPECT_EQ(a->GetRefCount(), 3);
}

TEST_F(ObjectRefTest, DropIfRemovedLooksAtTheRemovedBit) {
    CObjectRef ref(a);
    // A flag other than the removed bit must not make the reference let go.
    a->SetFlags(0x2);
    ref.DropIfRemoved();
    EXPECT_EQ(ref.Get(), a);
    a->SetFlags(CObjectRef::kRemovedFlag);
    ref.DropIfRemoved();
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST_F(ObjectRefTest, SaveWritesTheKeyOrMinusOne) {
    CMemoryStream stream;
    CObjectRef none;
    CObjectRef ref(b);
    none.Save(stream);
    ref.Save(stream);
    stream.Seek(0);
    // Two 32-bit values, one for each reference; an empty one writes -1 rather than nothing, so
    // the layout does not depend on what is held.
    EXPECT_EQ(stream.GetSize(), 8);
    EXPECT_EQ(stream.ReadInt32(), -1);
    EXPECT_EQ(stream.ReadInt32(), 11);
}

TEST_F(ObjectRefTest, LoadResolvesKeysThroughTheManager) {
    struct Case {
        const char* what;
        CBaseObject* held;
        std::int32_t key;
        CBaseObject* expected;
    };
    // Between them the cases start with and without a held object, and cover both the release of
    // the old one and the count on the new one.
    const Case cases[] = {
        {"minus one releases the object held", a, -1, nullptr},
        {"a key finds its object", nullptr, 11, b},
        {"another key replaces the object held", a, 11, b},
        {"the key of the object held keeps it", a, 10, a},
        {"a key no object has clears", a, 77, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The reference lives in this inner scope, so the checks after it see the counts once
            // it has been destroyed.
            CObjectRef ref(c.held);
            CMemoryStream stream;
            stream.WriteInt32(c.key);
            stream.Seek(0);
            // The result tells whether the key could be read, not whether it named an object: key
            // 77 finds nothing, yet Load returns true and leaves the reference empty.
            EXPECT_TRUE(ref.Load(stream, &manager));
            EXPECT_EQ(ref.Get(), c.expected);
            // One count is the fixture's own, the other belongs to the reference if it ended up
            // holding this object.
            EXPECT_EQ(a->GetRefCount(), 1 + (c.expected == a ? 1 : 0));
            EXPECT_EQ(b->GetRefCount(), 1 + (c.expected == b ? 1 : 0));
        }
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(b->GetRefCount(), 1);
    }
}

TEST_F(ObjectRefTest, LoadOfAShortStreamChangesNothing) {
    CObjectRef ref(a);
    CMemoryStream stream;
    // Two bytes are too few for a 32-bit key, so Load fails before touching the object held.
    stream.WriteUInt16(11);
    stream.Seek(0);
    EXPECT_FALSE(ref.Load(stream, &manager));
    EXPECT_FALSE(stream.IsGood());
    EXPECT_EQ(ref.Get(), a);
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST_F(ObjectRefTest, LoadWithoutAManagerHoldsNothing) {
    CObjectRef ref(a);
    CMemoryStream stream;
    // Key 10 belongs to the very object held, yet without a manager to resolve it the reference
    // still lets go.
    stream.WriteInt32(10);
    stream.Seek(0);
    EXPECT_TRUE(ref.Load(stream, nullptr));
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(a->GetRefCount(), 1);
}

} // namespace
