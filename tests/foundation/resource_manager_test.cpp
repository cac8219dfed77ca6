/*
 * Checks a resource manager that keeps a list of open packs and looks files up by name across
 * them. Each test starts with two packs on disk that share one name in different letter case but
 * with different data, so the text that comes back tells which pack answered. Packs are opened by
 * the tests themselves, and the order of opening decides the order of the search. A throwing fatal
 * handler is in place throughout, so a fatal report ends as an exception.
 */
#include "foundation/error_report.h"
#include "foundation/resource_manager.h"
#include "test_support.h"
#include "writers/res_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CPackTestManager : public CResourceManager {
public:
    // Gives null because the tests only open packs and look up files; none of them asks for an
    // object.
    CBaseObject* CreateInstant(int) override { return nullptr; }
    const char* GetClassName() const override { return "CPackTestManager"; }
    int GetClassCode() const override { return 900; }
    const char* GetResourceName() const override { return "tests"; }
};

// The length comes from the caller, so the data need not end in a NUL.
std::string Text(const void* data, int size) {
    return std::string(static_cast<const char*>(data), size_t(size));
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        reswriter::ResPackWriter a;
        a.Add("shared.txt", "from A");
        a.Add("only_a.txt", "A only");
        a.WriteFile(dir_.file("A.res"));
        reswriter::ResPackWriter b;
        b.Add("SHARED.TXT", "from B");
        b.Add("only_b.txt", "B only");
        b.WriteFile(dir_.file("B.res"));
        manager_.Init();
    }
    void TearDown() override { SetFatalHandler(previous_); }

    std::string A() const { return dir_.file("A.res"); }
    std::string B() const { return dir_.file("B.res"); }

    // Declared before manager_, so the manager is destroyed first, while the directory with its
    // packs still exists.
    testsupport::TempDir dir_;
    CPackTestManager manager_;
    FatalHandler previous_ = nullptr;
};

TEST_F(ResourceManagerTest, EarlierPacksWinUntilTheyAreClosed) {
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    ASSERT_EQ(manager_.OpenResource(B().c_str()), 1);
    int size = 0;
    const void* data = manager_.OpenFile("Shared.txt", &size);
    EXPECT_EQ(Text(data, size), "from A");
    // A is asked first and has no such name, so the search goes on to B.
    data = manager_.OpenFile("only_b.txt", &size);
    EXPECT_EQ(Text(data, size), "B only");
    EXPECT_EQ(manager_.OpenFile("nowhere.txt", &size), nullptr);

    // Closing A uncovers the entry of the same name in B. The second close finds no such pack in
    // the list and returns 0.
    EXPECT_EQ(manager_.CloseResource(A().c_str()), 1);
    EXPECT_EQ(manager_.CloseResource(A().c_str()), 0);
    data = manager_.OpenFile("shared.txt", &size);
    EXPECT_EQ(Text(data, size), "from B");
    EXPECT_EQ(manager_.GetResourceCount(), 1u);
}

TEST_F(ResourceManagerTest, SamePathOpensOnceOtherSpellingOpensAgain) {
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    // Opening a listed path again reports success without adding a second entry.
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    EXPECT_EQ(manager_.GetResourceCount(), 1u);
    // The list tells paths apart by letter case, while the open itself still reaches A.res, so one
    // file ends up in the list twice.
    std::string upper = dir_.path().string() + "/a.RES";
    ASSERT_EQ(manager_.OpenResource(upper.c_str()), 1);
    EXPECT_EQ(manager_.GetResourceCount(), 2u);
}

TEST_F(ResourceManagerTest, CloseFileFindsThePackThatGaveTheData) {
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    ASSERT_EQ(manager_.OpenResource(B().c_str()), 1);
    const void* data = manager_.OpenFile("only_b.txt", nullptr);
    ASSERT_NE(data, nullptr);
    // Only the pointer is passed, so the manager has to ask its packs whose it is. After this
    // close no pack knows it, and the second call returns false, as it does for a foreign address.
    EXPECT_TRUE(manager_.CloseFile(data));
    EXPECT_FALSE(manager_.CloseFile(data));
    int local = 0;
    EXPECT_FALSE(manager_.CloseFile(&local));
}

TEST_F(ResourceManagerTest, HasFileAndFlush) {
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    EXPECT_EQ(manager_.HasFile("ONLY_A.TXT"), 1);
    EXPECT_EQ(manager_.HasFile("only_b.txt"), 0);
    const void* data = manager_.OpenFile("only_a.txt", nullptr);
    manager_.FlushResources();
    // The flush dropped the buffer although it was still open. The old pointer is only compared
    // here and must not be read.
    EXPECT_FALSE(manager_.CloseFile(data));
}

TEST_F(ResourceManagerTest, DoneAndCloseAllEmptyTheList) {
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    ASSERT_EQ(manager_.OpenResource(B().c_str()), 1);
    EXPECT_EQ(manager_.CloseAllResources(), 1);
    EXPECT_EQ(manager_.GetResourceCount(), 0u);
    ASSERT_EQ(manager_.OpenResource(A().c_str()), 1);
    // Done also empties the list, and a lookup with no packs gives null rather than a fatal
    // report.
    manager_.Done();
    EXPECT_EQ(manager_.GetResourceCount(), 0u);
    EXPECT_EQ(manager_.OpenFile("only_a.txt", nullptr), nullptr);
}

TEST_F(ResourceManagerTest, MissingPackIsFatal) {
    EXPECT_THROW(manager_.OpenResource(dir_.file("none.res").c_str()), FatalReport);
}

} // namespace
