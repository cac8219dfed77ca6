/*
 * Checks CObjectSet, which keeps objects sorted by key, holds one reference on each and contains
 * no object twice. Expected contents are written as key lists and compared through Keys, while
 * reference counts show whether each removal, copy or set operation released what it took.
 * FakeResolver owns most of the objects and stands in for the manager when saved ids are loaded,
 * recording the ids it is asked for.
 */
#include "foundation/object_set.h"

#include <vector>

#include <gtest/gtest.h>

#include "foundation/object_fakes.h"
#include "foundation/stream.h"

namespace {

std::vector<std::int32_t> Keys(const CObjectSet& set) {
    std::vector<std::int32_t> keys;
    for (int i = 0; i < set.GetSize(); ++i)
        keys.push_back(set.GetAt(i)->GetKey());
    return keys;
}

using K = std::vector<std::int32_t>;

} // namespace

TEST(ObjectSet, InsertKeepsKeyOrderAndOneReference) {
    // The resolver owns the objects and is declared before the set, so it is destroyed after it
    // and the set never releases an object that is already gone.
    FakeResolver world;
    FakeObject* o7 = world.Add(7);
    FakeObject* o3 = world.Add(3);
    FakeObject* o5 = world.Add(5);
    CObjectSet set;
    EXPECT_EQ(set.Insert(nullptr), nullptr);
    // o3 is listed twice but must be stored and counted once.
    set.InsertList({o7, o3, o5, o3});
    EXPECT_EQ(Keys(set), (K{3, 5, 7}));
    EXPECT_EQ(o3->GetRefCount(), 1);
    EXPECT_EQ(set.IndexOf(o5), 1);
    EXPECT_TRUE(set.Contains(o7));
    set.Remove(o5);
    // Removing an object that is no longer in the set must not release it a second time.
    set.Remove(o5);
    EXPECT_EQ(Keys(set), (K{3, 7}));
    EXPECT_EQ(o5->GetRefCount(), 0);
    EXPECT_EQ(set.IndexOf(o5), -1);
    // Truncate keeps the first entries in key order, so key 3 stays and key 7 is released.
    set.Truncate(1);
    EXPECT_EQ(Keys(set), (K{3}));
    EXPECT_EQ(o7->GetRefCount(), 0);
    set.Clear();
    EXPECT_EQ(o3->GetRefCount(), 0);
}

TEST(ObjectSet, EqualKeysKeepInsertionOrder) {
    // Objects of different managers may share a key; each stays once.
    FakeObject a(4), b(4), c(2);
    CObjectSet set;
    // The object with key 2 moves to the front. Of the two with key 4, b was inserted first and
    // stays ahead of a, and its second insertion is ignored.
    set.InsertList({&b, &a, &c, &b});
    ASSERT_EQ(set.GetSize(), 3);
    EXPECT_EQ(set.GetAt(0), &c);
    EXPECT_EQ(set.GetAt(1), &b);
    EXPECT_EQ(set.GetAt(2), &a);
    set.Clear();
}

TEST(ObjectSet, OrderIsTheKeyAtInsertion) {
    FakeResolver world;
    FakeObject* o1 = world.Add(1);
    FakeObject* o2 = world.Add(2);
    CObjectSet set;
    set.InsertList({o2, o1});
    EXPECT_EQ(set.GetKeyAt(0), 1);
    EXPECT_EQ(set.GetKeyAt(1), 2);
}

TEST(ObjectSet, SetAlgebraIncludingAliasedOperands) {
    FakeResolver world;
    std::vector<CBaseObject*> o;
    for (int k = 0; k < 8; ++k)
        o.push_back(world.Add(k));
    CObjectSet a, b, empty, out;
    a.InsertList({o[1], o[3], o[5], o[6]});
    b.InsertList({o[2], o[3], o[6], o[7]});
    // The operation is a pointer to a member function, called on the set that receives the result
    // with the two operands as arguments.
    struct Case {
        const char* name;
        void (CObjectSet::*op)(const CObjectSet&, const CObjectSet&);
        const CObjectSet* x;
        const CObjectSet* y;
        K want;
    } cases[] = {
        {"a+b", &CObjectSet::Union, &a, &b, {1, 2, 3, 5, 6, 7}},
        {"a-b", &CObjectSet::Difference, &a, &b, {1, 5}},
        {"b-a", &CObjectSet::Difference, &b, &a, {2, 7}},
        {"a*b", &CObjectSet::Intersection, &a, &b, {3, 6}},
        {"a+a", &CObjectSet::Union, &a, &a, {1, 3, 5, 6}},
        {"a-a", &CObjectSet::Difference, &a, &a, {}},
        {"a*0", &CObjectSet::Intersection, &a, &empty, {}},
        {"0+b", &CObjectSet::Union, &empty, &b, {2, 3, 6, 7}},
    };
    // The set out is reused without clearing, so each operation must replace the previous result.
    // Each case is then repeated with the receiver as an operand, which breaks if the result
    // overwrites entries still to be read.
    for (const Case& c : cases) {
        (out.*c.op)(*c.x, *c.y);
        EXPECT_EQ(Keys(out), c.want) << c.name;
        // The receiving set as the first and as the second operand.
        CObjectSet first(*c.x), second(*c.y);
        (first.*c.op)(first, *c.y);
        EXPECT_EQ(Keys(first), c.want) << c.name << " into first";
        (second.*c.op)(*c.x, second);
        EXPECT_EQ(Keys(second), c.want) << c.name << " into second";
    }
    out.Clear();
    // Every holder releases what it took: only a and b hold references now.
    EXPECT_EQ(o[3]->GetRefCount(), 2);
    // Key 1 is in a but not in b, so one reference is left; key 3 is in both and has two.
    EXPECT_EQ(o[1]->GetRefCount(), 1);
    CObjectSet copy;
    copy.Assign(a);
    copy = copy;
    EXPECT_EQ(Keys(copy), (K{1, 3, 5, 6}));
    // One reference is from a and one from copy; the self-assignment before must not change this.
    EXPECT_EQ(o[1]->GetRefCount(), 2);
}

TEST(ObjectSet, PurgeDropsRemovedObjects) {
    FakeResolver world;
    CObjectSet set;
    set.InsertList({world.Add(1), world.Add(2), world.Add(3)});
    world.Get(2)->MarkRemoved();
    set.PurgeRemoved();
    EXPECT_EQ(Keys(set), (K{1, 3}));
    EXPECT_EQ(world.Get(2)->GetRefCount(), 0);
    std::vector<CObjectRef> refs;
    set.ToRefList(refs);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].Get(), world.Get(3));
    // The set and the list each hold their own reference.
    EXPECT_EQ(world.Get(3)->GetRefCount(), 2);
}

TEST(ObjectSet, LoadsIdsDroppingThoseThatNameNothing) {
    FakeResolver world;
    world.Add(5);
    world.Add(9);
    CMemoryStream stream;
    // The leading 4 is the count, followed by four ids.
    for (std::int32_t v : {4, 9, -1, 7, 5})
        stream.WriteInt32(v);
    stream.Seek(0);
    CObjectSet set;
    ASSERT_TRUE(set.LoadIds(stream, world));
    EXPECT_EQ(Keys(set), (K{5, 9}));
    // The id -1 means no object and is skipped without a lookup; 7 is looked up but finds nothing,
    // so only 9 and 5 enter the set.
    EXPECT_EQ(world.asked, (K{9, 7, 5}));
    CMemoryStream saved;
    set.SaveIds(saved);
    // Three 32-bit values: the count 2 and the ids 5 and 9.
    EXPECT_EQ(saved.GetSize(), 12);
}

TEST(ObjectSet, RefusesCountsTheStreamCannotBack) {
    FakeResolver world;
    world.Add(1);
    // In turn: no count at all, a negative count, two ids promised but one present, and a count
    // whose 4 bytes per id come to 8589934588, more than 32 bits can hold. Each must fail and
    // leave the earlier content in place.
    for (std::vector<std::int32_t> words : {std::vector<std::int32_t>{}, {-1}, {2, 1}, {0x7fffffff, 1}}) {
        CMemoryStream stream;
        for (std::int32_t v : words)
            stream.WriteInt32(v);
        stream.Seek(0);
        CObjectSet set;
        set.Insert(world.Get(1));
        EXPECT_FALSE(set.LoadIds(stream, world));
        EXPECT_EQ(Keys(set), (K{1}));
        set.Clear();
    }
}
