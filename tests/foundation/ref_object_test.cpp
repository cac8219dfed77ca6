/*
 * Checks how handles count, claim, copy and destroy reference-counted objects. The test objects
 * add to counters in a Log that belongs to the fixture, so a test can still ask what happened to
 * an object after its memory is gone. While a test runs, the fixture has a fatal handler in place
 * that throws, which turns a program error into a FatalReport the test can catch. Handles are
 * mostly locals of the test body, so they let go of their objects before the fixture and its Log
 * are destroyed.
 */
#include "foundation/ref_object.h"

#include "foundation/error_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

// Records what happens to it in a log the test owns.
struct Log {
    int destroyed = 0;
    int cleared = 0;
    int cloned = 0;
};

class Item : public CSharedObject {
public:
    Item(Log* log, int value) : log_(log), value_(value) {}
    ~Item() override { ++log_->destroyed; }
    // Releasing link_ matters as much as resetting the value: an object whose link_ points at
    // itself can only reach a count of zero once that reference is dropped.
    void Clear() override {
        ++log_->cleared;
        value_ = 0;
        link_.Release();
    }
    // The clone shares the log but starts with an empty link_, so it takes no reference to
    // whatever the source links to.
    CSharedObject* Clone() const override {
        ++log_->cloned;
        return new Item(log_, value_);
    }
    int value() const { return value_; }
    TRefHandle<Item>& link() { return link_; }

private:
    Log* log_;
    int value_;
    TRefHandle<Item> link_;
};

// Supplies no Clone of its own, which makes it the object that a second unique owner cannot get a
// copy of.
class Plain : public CRefObject {
public:
    explicit Plain(Log* log) : log_(log) {}
    ~Plain() override { ++log_->destroyed; }

private:
    Log* log_;
};

class RefObjectTest : public testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }
    FatalHandler previous_ = nullptr;
    Log log;
};

TEST_F(RefObjectTest, NewObjectHasNoHoldersAndNoFlags) {
    Item* item = new Item(&log, 1);
    EXPECT_EQ(item->GetRefCount(), 0);
    EXPECT_EQ(item->GetStateWord(), 0u);
    // The handle takes over the raw object: the count goes from 0 to 1, and the end of the test
    // brings it back to 0 and frees the item.
    CRefHandle handle(item);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(RefObjectTest, ReleasingANullHandleDoesNothing) {
    CRefHandle handle;
    handle.Release();
    CRefHandle::Release(nullptr);
    EXPECT_TRUE(handle.IsEmpty());
}

TEST_F(RefObjectTest, LastReleaseDestroysTheObject) {
    {
        CRefHandle first(new Plain(&log));
        CRefHandle second(first);
        EXPECT_EQ(first.GetRaw()->GetRefCount(), 2);
        first.Release();
        EXPECT_TRUE(first.IsEmpty());
        EXPECT_EQ(log.destroyed, 0);
        EXPECT_EQ(second.GetRaw()->GetRefCount(), 1);
    }
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, AssignOfTheObjectAlreadyHeldKeepsItsCount) {
    Item* item = new Item(&log, 1);
    CRefHandle handle(item);
    // The count must never touch zero here. Dropping the old reference before taking the new one
    // would destroy the very object being assigned.
    handle.Assign(item);
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_EQ(log.destroyed, 0);
    EXPECT_FALSE(item->IsHeld());
    handle.Assign(new Item(&log, 2));
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, AssignUniqueOfADeadObjectGivesAnEmptyHandle) {
    Item* item = new Item(&log, 1);
    CRefHandle owner(item);
    item->MarkDead();
    // IsEmpty answers true for a dead object although the pointer is still stored and still
    // counted, so only GetRaw shows what the handle really holds.
    EXPECT_TRUE(owner.IsEmpty());
    EXPECT_EQ(owner.GetRaw(), item);
    // The signed view is negative, which means that MarkDead sets the top bit of the state word.
    EXPECT_GT(0, static_cast<std::int32_t>(item->GetStateWord()));
    CRefHandle copy;
    copy.AssignUnique(item);
    EXPECT_EQ(copy.GetRaw(), nullptr);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(RefObjectTest, AssignUniqueOfAHeldObjectHoldsAClone) {
    Item* item = new Item(&log, 7);
    CRefHandle first;
    // The first unique owner takes the object itself and marks it held; the mark is what makes the
    // next AssignUnique clone.
    first.AssignUnique(item);
    EXPECT_TRUE(item->IsHeld());
    EXPECT_EQ(item->GetRefCount(), 1);

    CRefHandle second;
    second.AssignUnique(item);
    ASSERT_NE(second.GetRaw(), nullptr);
    EXPECT_NE(second.GetRaw(), item);
    EXPECT_EQ(log.cloned, 1);
    EXPECT_EQ(static_cast<Item*>(second.GetRaw())->value(), 7);
    EXPECT_TRUE(second.GetRaw()->IsHeld());
    EXPECT_EQ(second.GetRaw()->GetRefCount(), 1);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(RefObjectTest, AssignUniqueOfAHeldObjectThatCannotBeCopiedIsAProgramError) {
    Plain* plain = new Plain(&log);
    CRefHandle first;
    first.AssignUnique(plain);
    CRefHandle second;
    EXPECT_THROW(second.AssignUnique(plain), FatalReport);
}

TEST_F(RefObjectTest, DisposeOfTheOnlyHolderDestroysWithoutClearing) {
    CRefHandle handle(new Item(&log, 3));
    handle.Dispose();
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.cleared, 0);
    EXPECT_TRUE(handle.IsEmpty());
}

TEST_F(RefObjectTest, DisposeWithASecondHolderLeavesItDeadAndCleared) {
    Item* item = new Item(&log, 3);
    CRefHandle owner(item);
    CRefHandle other(item);
    // With a count of 2 the object cannot be destroyed yet, so Dispose clears it, marks it dead
    // and gives up one reference. The count of 1 that is left belongs to other, which must still
    // release it.
    owner.Dispose();
    EXPECT_EQ(log.destroyed, 0);
    EXPECT_EQ(log.cleared, 1);
    EXPECT_TRUE(item->IsDead());
    EXPECT_EQ(item->value(), 0);
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(item->GetRefCount(), 1);
    other.Release();
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, ClearThatDropsAReferenceBackToItselfDoesNotDestroyItMidway) {
    Item* item = new Item(&log, 3);
    CRefHandle owner(item);
    CRefHandle other(item);
    // Brings the count back from 2 to 1, so that the self reference below makes it exactly 2.
    other.Release();
    item->link().Assign(item); // a cycle: the object holds itself
    ASSERT_EQ(item->GetRefCount(), 2);
    owner.Dispose();
    // Clear dropped the self reference while the object was kept alive; the
    // owner's release then destroyed it.
    EXPECT_EQ(log.cleared, 1);
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, CountHoldsAtMost65535Holders) {
    Plain* plain = new Plain(&log);
    std::vector<CRefHandle> holders(CRefObject::kMaxRefCount);
    for (CRefHandle& handle : holders)
        handle.Assign(plain);
    EXPECT_EQ(plain->GetRefCount(), 65535);
    CRefHandle oneMore;
    EXPECT_THROW(oneMore.Assign(plain), FatalReport);
    // A refused Assign must leave the count alone. Had it gone up, clearing the 65535 holders
    // would not bring it to zero and the object would stay alive.
    EXPECT_EQ(plain->GetRefCount(), 65535);
    holders.clear();
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, ReleasingAnObjectNobodyHoldsIsAProgramError) {
    // Lives on the stack because no handle ever owns it; the release has to fail at count 0 before
    // it gets as far as destroying anything.
    Plain plain(&log);
    EXPECT_THROW(CRefHandle::Release(&plain), FatalReport);
}

TEST_F(RefObjectTest, CopyingAContainerOfHeldObjectsCopiesTheObjects) {
    std::vector<TRefElement<Item>> items;
    items.emplace_back(new Item(&log, 1));
    items.emplace_back(new Item(&log, 2));
    std::vector<TRefElement<Item>> copy = items;
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_NE(copy[0].Get(), items[0].Get());
    EXPECT_EQ(copy[1]->value(), 2);
    EXPECT_EQ(log.cloned, 2);
    // Growing the vector moves the elements: same objects, no clones.
    Item* first = items[0].Get();
    // std::vector moves copyable elements on growth only if their move constructor is noexcept.
    // Without that, reserve would copy both and cloned would rise to 4.
    items.reserve(100);
    EXPECT_EQ(items[0].Get(), first);
    EXPECT_EQ(log.cloned, 2);
}

TEST_F(RefObjectTest, ObjectErasedFromAContainerIsDeadToItsOtherHolders) {
    std::list<TRefElement<Item>> items;
    items.emplace_back(new Item(&log, 5));
    TRefHandle<Item> watcher;
    watcher.Assign(items.front().Get());
    items.clear();
    EXPECT_TRUE(watcher.IsEmpty());
    EXPECT_EQ(log.cleared, 1);
    EXPECT_EQ(log.destroyed, 0);
    watcher.Release();
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, MovingFromALocalHandleIntoAContainerKeepsTheObject) {
    Item* item = new Item(&log, 9);
    TRefHandle<Item> local(item);
    {
        std::vector<TRefElement<Item>> items;
        items.emplace_back(std::move(local));
        EXPECT_TRUE(local.IsEmpty());
        EXPECT_EQ(items[0].Get(), item);
        EXPECT_EQ(item->GetRefCount(), 1);
        EXPECT_TRUE(item->IsHeld());
        EXPECT_EQ(log.cloned, 0);
    }
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(RefObjectTest, ElementAssignmentDisposesTheOldObjectAndCopiesTheNew) {
    TRefElement<Item> a(new Item(&log, 1));
    TRefElement<Item> b(new Item(&log, 2));
    // The old object of a has one holder and is destroyed at once. The object of b is already
    // held, so a receives a clone with the value 2.
    a = b;
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(a->value(), 2);
    EXPECT_NE(a.Get(), b.Get());
}

} // namespace
