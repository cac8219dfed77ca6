/*
 * Checks that a CClientSpecificManager creates, registers and reuses halves through makers
 * installed by kind. The fixture installs a maker for each of two kinds before a test and puts
 * null in their place afterwards, because the makers are set through free functions and not
 * through the manager that goes away with the test. The tests ask the manager for halves and look
 * at their type, key, owner and C++ class, or at the null that a kind without a maker gives.
 */
#include "foundation/client_half_manager.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the halves of the higher libraries.
class TestHalf : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "TestHalf"; }
    int GetClassCode() const override { return 61; }
};
// An OtherHalf also passes a cast to TestHalf, so only a cast to OtherHalf tells the two apart.
class OtherHalf : public TestHalf {
public:
    int GetClassCode() const override { return 58; }
};

CBaseObject* MakeTestHalf() {
    return new TestHalf;
}
CBaseObject* MakeOtherHalf() {
    return new OtherHalf;
}

class ClientSpecificManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterClientHalfKind(kHalfKindUnit, MakeTestHalf));
        ASSERT_TRUE(RegisterClientHalfKind(kHalfKindMapObject, MakeOtherHalf));
        ASSERT_EQ(manager.Init(), 1);
    }
    void TearDown() override {
        RegisterClientHalfKind(kHalfKindUnit, nullptr);
        RegisterClientHalfKind(kHalfKindMapObject, nullptr);
    }
    CClientSpecificManager manager;
};

TEST_F(ClientSpecificManagerTest, NameAndCode) {
    EXPECT_STREQ(manager.GetClassName(), "CClientSpecificManager");
    EXPECT_EQ(manager.GetClassCode(), 48);
}

TEST_F(ClientSpecificManagerTest, RegistersHalfWithServerKey) {
    CBaseObject* half = manager.RegisterInstant(kHalfKindUnit, 417);
    ASSERT_NE(half, nullptr);
    EXPECT_NE(dynamic_cast<TestHalf*>(half), nullptr);
    EXPECT_EQ(half->GetType(), 72);
    EXPECT_EQ(half->GetKey(), 417);
    EXPECT_EQ(half->GetOwner(), &manager);
    EXPECT_EQ(manager.FindInstant(417), half);
}

TEST_F(ClientSpecificManagerTest, KindsOutsideTableCreateNothing) {
    for (int kind : {0, 68, 74, 76, -1, 12301}) {
        EXPECT_EQ(manager.CreateInstant(kind), nullptr) << kind;
        EXPECT_EQ(manager.RegisterInstant(kind, -1), nullptr) << kind;
    }
    // Twelve refused requests, two for each kind, must leave no instance behind.
    EXPECT_EQ(manager.GetInstantCount(), 0);
}

TEST_F(ClientSpecificManagerTest, KindsOutsideTableCannotBeInstalled) {
    EXPECT_FALSE(RegisterClientHalfKind(74, MakeTestHalf));
    EXPECT_FALSE(RegisterClientHalfKind(68, MakeTestHalf));
    EXPECT_FALSE(RegisterClientHalfKind(76, MakeTestHalf));
    EXPECT_EQ(GetClientHalfMaker(74), nullptr);
    EXPECT_EQ(manager.RegisterInstant(74, -1), nullptr);
}

TEST_F(ClientSpecificManagerTest, KindWithoutMakerCreatesNothing) {
    EXPECT_EQ(GetClientHalfMaker(kHalfKindTorch), nullptr);
    EXPECT_EQ(manager.RegisterInstant(kHalfKindTorch, -1), nullptr);
    EXPECT_EQ(manager.GetInstantCount(), 0);
}

TEST_F(ClientSpecificManagerTest, ReleasedHalfIsReusedByNextRegistration) {
    CBaseObject* first = manager.RegisterInstant(kHalfKindMapObject, -1);
    ASSERT_NE(first, nullptr);
    // Taking one reference and dropping it again sends the half to the pool of its kind, where the
    // next registration finds it.
    first->AddRef();
    first->Release();
    EXPECT_EQ(manager.GetPooledCount(kHalfKindMapObject), 1);
    CBaseObject* second = manager.RegisterInstant(kHalfKindMapObject, -1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetType(), 71);
    // A pooled half of one kind is never handed out for another.
    second->AddRef();
    second->Release();
    CBaseObject* unit = manager.RegisterInstant(kHalfKindUnit, -1);
    EXPECT_NE(unit, first);
    EXPECT_NE(dynamic_cast<TestHalf*>(unit), nullptr);
    // The cast above would accept a pooled OtherHalf as well; this one proves that the unit came
    // from its own maker.
    EXPECT_EQ(dynamic_cast<OtherHalf*>(unit), nullptr);
}

} // namespace
