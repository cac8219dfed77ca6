/*
 * Checks two growable arrays, one of 16-byte elements and one of pointers, and the raw allocation
 * calls beside them. SetSize drives nearly everything here: the tests pass it a new size and then
 * read back size, capacity and data pointer. The results depend on the array's earlier size, so
 * the order of calls within a test matters.
 */
#include "foundation/aligned_array.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

bool Aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 32 == 0;
}

TEST(AlignedArray, GrowRule) {
    struct Case {
        const char* what;
        int from, growBy, to, capacity;
    };
    // With a grow-by of -1 the step is size/8 held between 4 and 1024: 10 gives 10+4=14, 100 gives
    // 100+12=112, and 16000 would step by 2000 but gets 1024. A request past that step is met
    // exactly, as 50 is.
    const Case cases[] = {
        {"minimum step 4", 10, -1, 11, 14},
        {"step size/8", 100, -1, 101, 112},
        {"step limited to 1024", 16000, -1, 16001, 17024},
        {"explicit grow-by", 10, 100, 11, 110},
        {"request beyond step", 10, -1, 50, 50},
        {"within capacity", 10, -1, 7, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAlignedArray16 a;
        a.SetSize(c.from);
        EXPECT_EQ(a.GetCapacity(), c.from);
        a.SetSize(c.to, c.growBy);
        EXPECT_EQ(a.GetSize(), c.to);
        EXPECT_EQ(a.GetCapacity(), c.capacity);
        EXPECT_TRUE(Aligned(a.GetData()));
    }
}

TEST(AlignedArray, GrowKeepsElements) {
    CAlignedArray16 a;
    a.SetSize(3);
    for (int i = 0; i < 12; ++i)
        a.GetData()[i] = static_cast<float>(i);
    // 40 is beyond the 3+4=7 elements one step would give, so the data has to move; the twelve
    // floats are the old three elements of four floats.
    a.SetSize(40);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a.GetData()[i], static_cast<float>(i));
}

TEST(AlignedArray, SizeZeroFreesAndRegrowsExactly) {
    CAlignedArray16 a;
    a.SetSize(20);
    a.SetSize(21);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    // An array without storage gets exactly what is asked, so the capacity is 5 and not a stepped
    // value.
    a.SetSize(5);
    EXPECT_EQ(a.GetCapacity(), 5);
    a.SetSize(-3);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(AlignedArray, FreeLeavesAnUsableEmptyArray) {
    CAlignedArray16 a;
    a.SetSize(8);
    FreeAlignedArray(a);
    FreeAlignedArray(a); // a second free does nothing
    EXPECT_EQ(a.GetData(), nullptr);
    a.SetSize(4);
    EXPECT_EQ(a.GetCapacity(), 4);
    // Float 15 is the last one of four elements (4*4-1), so this write touches the end of the new
    // block.
    a.GetData()[15] = 1.0f;
}

TEST(AlignedArray, PointerArrayHoldsFullPointers) {
    CAlignedPtrArray p;
    int values[300];
    for (int i = 0; i < 300; ++i)
        p.Add(&values[i]);
    ASSERT_EQ(p.GetSize(), 300);
    EXPECT_TRUE(Aligned(p.GetData()));
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(p[i], &values[i]);
}

TEST(AlignedArray, EveryDataPointerIsAligned) {
    CAlignedPtrArray p;
    CAlignedArray16 a;
    for (int n = 1; n < 2000; n += 37) {
        p.SetSize(n);
        a.SetSize(n);
        ASSERT_TRUE(Aligned(p.GetData())) << n;
        ASSERT_TRUE(Aligned(a.GetData())) << n;
    }
    for (int n = 1; n < 50; ++n) {
        void* s = AllocAlignedArray16(n);
        void* q = AlignedAllocQwords(n);
        EXPECT_TRUE(Aligned(s));
        EXPECT_TRUE(Aligned(q));
        // Writing the last byte shows that the count is in elements of 16 bytes here and of 8
        // bytes in the next line.
        static_cast<std::uint8_t*>(s)[n * 16 - 1] = 1;
        static_cast<std::uint8_t*>(q)[n * 8 - 1] = 1;
        FreeAligned(s);
        FreeAligned(q);
    }
    EXPECT_EQ(AllocAlignedArray16(0), nullptr);
}

} // namespace
