// The program's game flow carries the interface's block of saved games.
#include "app/game_flow.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "test_support.h"
#include "ui/interface3d.h"
#include "ui/interface_block.h"
#include "writers/interface_block_writer.h"

namespace {

// Plays the interface's part as owner of the saved block. The sets counter tells a load that is
// only staged from one that has been committed, which comparing the fields alone might not show.
struct RecordingOwner : IInterfaceBlockOwner {
    CInterfaceSavedFields fields;
    int sets = 0;
    CInterfaceSavedFields GetSavedFields() override { return fields; }
    void SetSavedFields(const CInterfaceSavedFields& f) override {
        fields = f;
        ++sets;
    }
    // A marker number serves as the whole screen state; the loading side reads it back through
    // GetScreenState to show that it survived the round trip.
    void StoreBottomScreenState(CStream& stream) override { stream.WriteInt32(0x5E1EC7); }
};

TEST(AppGameFlowInterface, WithoutAnInterfaceTheBlockIsEmptyAndSkipped) {
    CAppGameFlow flow;
    CMemoryStream stream;
    flow.SaveInterfaceState(stream);
    EXPECT_EQ(stream.GetSize(), 0);
    // With no block set, nothing was written, and loading that empty stream must still count as
    // success.
    EXPECT_TRUE(flow.LoadInterfaceState(stream, 113));
}

TEST(AppGameFlowInterface, SavesAndLoadsThroughTheInterfaceBlock) {
    RecordingOwner saver;
    saver.fields.hudPanelOpen[0] = true;
    saver.fields.hudPanelValue[2] = 77;
    saver.fields.scriptTutorial = "tut_camp";
    saver.fields.objectivePart = "reach_camp";
    CInterfaceBlock saverBlock(saver);
    CAppGameFlow flow;
    flow.SetInterfaceBlock(&saverBlock);
    CMemoryStream stream;
    flow.SaveInterfaceState(stream);
    ASSERT_GT(stream.GetSize(), 0);

    RecordingOwner loader;
    CInterfaceBlock loaderBlock(loader);
    CAppGameFlow other;
    std::vector<std::string> reports;
    // The reports vector is cleared between cases, so each size check counts only the reports of
    // its own load.
    other.SetReportSink([&](const std::string& text) { reports.push_back(text); });
    other.SetInterfaceBlock(&loaderBlock);
    // Saving leaves the position behind the written bytes, so the load needs the stream rewound to
    // find the block.
    stream.Seek(0);
    ASSERT_TRUE(other.LoadInterfaceState(stream, 113));
    EXPECT_EQ(loader.sets, 0) << "kept until the whole load has succeeded";
    // Loading only stages the fields; this call hands them to the owner, raising sets from 0 to 1.
    other.CommitInterfaceState();
    EXPECT_EQ(loader.fields, saver.fields);
    EXPECT_EQ(loaderBlock.GetScreenState().ReadInt32(), 0x5E1EC7);
    EXPECT_TRUE(reports.empty());

    // A game saved before the program had its interface carries an empty
    // block: it loads, nothing is staged, and the interface keeps its state.
    CMemoryStream empty;
    EXPECT_TRUE(other.LoadInterfaceState(empty, 113));
    // With nothing staged the commit must not call SetSavedFields, so sets stays at 1 from the
    // earlier load.
    other.CommitInterfaceState();
    EXPECT_EQ(loader.fields, saver.fields);
    EXPECT_EQ(loader.sets, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("no interface state"), std::string::npos) << reports[0];
    reports.clear();
    // A block cut short is still refused.
    CMemoryStream cut;
    // A single byte makes the stream non-empty, so it can't pass as the empty block accepted
    // above, yet it ends before a whole block could be read.
    cut.WriteUInt8(1);
    cut.Seek(0);
    EXPECT_FALSE(other.LoadInterfaceState(cut, 113));
    EXPECT_EQ(loader.sets, 1);
    reports.clear();

    // A block with a negative pair count is refused with a report, and the
    // interface keeps its state.
    writers::InterfaceBlockFields bad;
    bad.overridePairCount = true;
    bad.pairCount = -3;
    // This differs from the "tut_camp" already loaded, so the comparison of fields below would
    // catch a refused block that had leaked into the owner.
    bad.scriptTutorial = "tut_other";
    const std::vector<std::uint8_t> bytes = writers::InterfaceBlock(bad);
    CMemoryStream refused;
    refused.Write(bytes.data(), static_cast<int>(bytes.size()));
    refused.Seek(0);
    EXPECT_FALSE(other.LoadInterfaceState(refused, 113));
    EXPECT_EQ(loader.fields, saver.fields);
    EXPECT_EQ(loader.sets, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("pair count"), std::string::npos) << reports[0];
}

} // namespace

namespace {

// Logs its name on Init, so the order and number of screens shown can be read from one list. The
// log is held by reference and must outlive the screen; in the test below it belongs to the shell,
// which is declared before the manager.
class BoxScreen : public CInterfaceScreen {
public:
    BoxScreen(CInterface3D* owner, std::vector<std::string>& log, std::string name)
        : CInterfaceScreen(owner), log_(log), name_(std::move(name)) {}
    void Init() override { log_.push_back("init " + name_); }
    void Release() override {}

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// A network game whose client session has just been made anew.
class NetworkShell : public IInterfaceShell {
public:
    bool IsNetworkGame() override { return true; }
    int GetClientSessionState() override { return 0; }
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D& owner) override {
        return std::make_unique<BoxScreen>(&owner, log, "lost");
    }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D& owner, const CTutorialRequest&) override {
        return std::make_unique<BoxScreen>(&owner, log, "tutorial");
    }
    std::vector<std::string> log;
};

} // namespace

// A lost connection reaches the interface through the flow: the box shows
// once; closing the sessions first makes the interface forget it.
TEST(AppGameFlowInterface, ALostConnectionShowsTheBoxOnceUnlessTheSessionsCloseFirst) {
    testsupport::TempDir work;
    std::filesystem::create_directories(work.path() / "config");
    NetworkShell shell;
    CInterface3D manager;
    manager.Create(shell, 0, 0, work.path().string());
    manager.SetScreen(std::make_unique<BoxScreen>(&manager, shell.log, "world"));
    CAppGameFlow flow;
    // This report must not be remembered either: after the interface is set and updated, the count
    // is still 1, the world screen alone.
    flow.ReportLostConnection(); // no interface yet: nothing
    flow.SetInterface(&manager);
    manager.Update();
    EXPECT_EQ(manager.GetScreenCount(), 1u);

    // One report is followed by two updates: the first shows the box, and the second would expose
    // a repeat as another "init lost" in the log.
    flow.ReportLostConnection();
    manager.Update();
    manager.Update();
    EXPECT_EQ(shell.log, (std::vector<std::string>{"init world", "init lost"}));
    EXPECT_EQ(manager.GetScreenCount(), 2u);

    // The pop is a request carried out by the next Update, which takes the count from 2 back to 1
    // before the second report is made.
    manager.RequestPop(0);
    manager.Update();
    flow.ReportLostConnection();
    // The order matters: the sessions close after the report but before the Update that would show
    // the box. The log therefore stays at two entries and the count at 1.
    flow.CloseSessions();
    manager.Update();
    EXPECT_EQ(manager.GetScreenCount(), 1u);
    EXPECT_EQ(shell.log.size(), 2u);
    // The flow was given a plain pointer to the manager, so it is detached before the manager is
    // destroyed.
    flow.SetInterface(nullptr);
    manager.Destroy();
}
