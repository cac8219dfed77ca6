/*
 * These tests run CInterfaceBlock between a fake owner, which holds the saved fields and the
 * bottom screen's bytes, and memory streams filled with blocks from writers::InterfaceBlock. A
 * read takes the fields the given version has, keeps the owner's values for the rest and holds the
 * screen state for the bottom screen to read later. A write collects the fields and the screen
 * state from the owner. Refused blocks must leave both the owner and the held screen state alone,
 * and a staged block must reach the owner only at the commit. The fake's counters show whether the
 * owner was called at all, which comparing fields alone could not.
 */
#include "ui/interface_block.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writers/interface_block_writer.h"

namespace {

// The manager's side: its fields and a bottom screen that stores some bytes.
struct FakeOwner : IInterfaceBlockOwner {
    CInterfaceSavedFields fields;
    std::vector<std::uint8_t> bottomState;
    bool hasBottomScreen = true;
    int stores = 0;
    // Counts calls even when the values set equal the old ones, so a needless SetSavedFields shows
    // up too.
    int sets = 0;

    CInterfaceSavedFields GetSavedFields() override { return fields; }
    void SetSavedFields(const CInterfaceSavedFields& f) override {
        fields = f;
        ++sets;
    }
    // Without a bottom screen nothing is written and nothing counted, so the block has to store a
    // state of size zero by itself.
    void StoreBottomScreenState(CStream& stream) override {
        if (!hasBottomScreen)
            return;
        ++stores;
        stream.Write(bottomState.data(), static_cast<int>(bottomState.size()));
    }
};

// Clears first because the tests reuse streams, and ends at position 0 so that the next Read
// starts at the block's first byte.
void Fill(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
}

// Returns the whole content wherever the position was, and leaves the position at the end. Check
// positions before calling this, and seek back before reading the stream again.
std::vector<std::uint8_t> Bytes(CMemoryStream& stream) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stream.GetSize()));
    stream.Seek(0);
    stream.Read(out.data(), static_cast<int>(out.size()));
    return out;
}

// Each value set here differs from the one in SavedFields, so a field that was kept can be told
// from one that was loaded. Keep them different when changing either function.
CInterfaceSavedFields CurrentFields() {
    CInterfaceSavedFields f;
    f.hudPanelOpen[1] = true;
    f.hudPanelValue[0] = 11;
    f.hudPanelValue[1] = 12;
    f.hudPanelValue[2] = 13;
    f.scriptTutorial = "tut_old";
    f.scriptTutorialPage = 9;
    f.objectivePart = "old_goal";
    return f;
}

// Fills every field whatever the version. The version decides which of them a reader is expected
// to find in the block.
writers::InterfaceBlockFields SavedFields(std::int32_t version) {
    writers::InterfaceBlockFields w;
    w.version = version;
    w.panelOpen[0] = 1;
    w.panelOpen[2] = 1;
    w.panelValue[0] = -7;
    // Does not fit in 16 bits, so a value read or stored too narrowly would show.
    w.panelValue[1] = 100000;
    w.panelValue[2] = 42;
    w.pairs = {{"first", 1}, {"second", -2}};
    w.scriptTutorial = "tut_bridge";
    w.scriptTutorialPage = 3;
    w.objectivePart = "find_key";
    w.screenState = {1, 2, 3, 4, 5};
    return w;
}

TEST(InterfaceBlock, ReadsEachVersionsFieldsAndKeepsTheRest) {
    // 80 lies between the changes: the first six fields only.
    std::vector<std::int32_t> versions = writers::InterfaceBlockVersions();
    versions.push_back(80);
    // Above 95, the last version that adds a field here, so every field is expected.
    versions.push_back(113);
    for (std::int32_t version : versions) {
        SCOPED_TRACE(version);
        FakeOwner owner;
        owner.fields = CurrentFields();
        CInterfaceBlock block(owner);
        CMemoryStream stream;
        Fill(stream, writers::InterfaceBlock(SavedFields(version)));
        ASSERT_TRUE(block.Read(stream, version)) << block.GetError();

        // Starts from the owner's own values, so fields the version lacks must come through
        // unchanged. At version 86, hudPanelValue[2] becomes 42 and scriptTutorial "tut_bridge",
        // while the page stays 9 and objectivePart stays "old_goal".
        CInterfaceSavedFields expected = CurrentFields();
        expected.hudPanelOpen[0] = true;
        expected.hudPanelOpen[1] = false;
        expected.hudPanelOpen[2] = true;
        expected.hudPanelValue[0] = -7;
        expected.hudPanelValue[1] = 100000;
        if (version >= 71)
            expected.hudPanelValue[2] = 42;
        if (version >= 86)
            expected.scriptTutorial = "tut_bridge";
        if (version >= 93)
            expected.scriptTutorialPage = 3;
        if (version >= 95)
            expected.objectivePart = "find_key";
        EXPECT_EQ(owner.fields, expected);
        // Has to come before the call to Bytes below, which moves the position.
        EXPECT_EQ(block.GetScreenState().GetPosition(), 0) << "ready for the screen to read";
        EXPECT_EQ(Bytes(block.GetScreenState()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(block.GetScreenState().GetVersion(), version);
        // The read must use up the block exactly, or whatever follows it in a larger stream would
        // be read from the wrong place.
        EXPECT_EQ(stream.GetRemaining(), 0);
    }
}

TEST(InterfaceBlock, RoundTripAtEachVersion) {
    for (std::int32_t version : writers::InterfaceBlockVersions()) {
        SCOPED_TRACE(version);
        FakeOwner saver;
        saver.fields.hudPanelOpen[2] = true;
        saver.fields.hudPanelValue[0] = 5;
        saver.fields.hudPanelValue[1] = -6;
        saver.fields.hudPanelValue[2] = 7;
        saver.fields.scriptTutorial = "tut_gate";
        saver.fields.scriptTutorialPage = 2;
        saver.fields.objectivePart = "open_gate";
        saver.bottomState = {9, 8, 7};
        CInterfaceBlock writer(saver);
        CMemoryStream stream;
        writer.Write(stream);
        EXPECT_EQ(saver.stores, 1);
        EXPECT_EQ(writer.GetScreenState().GetSize(), 0) << "emptied after the save";

        // Written in the newest layout; a reader of an older version reads
        // the older fields of a block made at that version.
        writers::InterfaceBlockFields w;
        w.version = version;
        w.panelOpen[2] = 1;
        w.panelValue[0] = 5;
        w.panelValue[1] = -6;
        w.panelValue[2] = 7;
        w.scriptTutorial = "tut_gate";
        w.scriptTutorialPage = 2;
        w.objectivePart = "open_gate";
        w.screenState = {9, 8, 7};
        // Write always produces the version 95 layout, so its bytes can be compared only with a
        // block built for that version.
        if (version == 95) {
            EXPECT_EQ(Bytes(stream), writers::InterfaceBlock(w)) << "the writer's layout";
        }
        CMemoryStream old;
        Fill(old, writers::InterfaceBlock(w));
        CMemoryStream& source = version == 95 ? stream : old;
        // Writing or Bytes has left the position at the end.
        source.Seek(0);

        // Starts with default fields, so whatever a version lacks ends up zero or empty. At
        // version 86 the script hint comes back, but the page is 0 and the objective is empty.
        FakeOwner loader;
        CInterfaceBlock reader(loader);
        ASSERT_TRUE(reader.Read(source, version)) << reader.GetError();
        CInterfaceSavedFields expected = saver.fields;
        if (version < 71)
            expected.hudPanelValue[2] = 0;
        if (version < 86)
            expected.scriptTutorial.clear();
        if (version < 93)
            expected.scriptTutorialPage = 0;
        if (version < 95)
            expected.objectivePart.clear();
        EXPECT_EQ(loader.fields, expected);
        EXPECT_EQ(Bytes(reader.GetScreenState()), (std::vector<std::uint8_t>{9, 8, 7}));
    }
}

TEST(InterfaceBlock, EmptyStackStoresAnEmptyScreenState) {
    FakeOwner owner;
    owner.hasBottomScreen = false;
    CInterfaceBlock block(owner);
    CMemoryStream stream;
    block.SaveBottomScreenState(stream);
    // The two size bytes are written even for an empty state, since a block that ends before them
    // is refused.
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0, 0}));
}

// Read refuses texts of 256 bytes, so an uncut text would make a save that cannot be loaded. 300
// bytes come back as 255, and exactly 255 come back whole.
TEST(InterfaceBlock, LongTextsAreCutToWhatReadersTake) {
    FakeOwner owner;
    owner.fields.scriptTutorial = std::string(300, 'a');
    owner.fields.objectivePart = std::string(255, 'b');
    CInterfaceBlock block(owner);
    CMemoryStream stream;
    block.Write(stream);
    stream.Seek(0);
    FakeOwner loader;
    CInterfaceBlock reader(loader);
    ASSERT_TRUE(reader.Read(stream, 95)) << reader.GetError();
    EXPECT_EQ(loader.fields.scriptTutorial, std::string(255, 'a'));
    EXPECT_EQ(loader.fields.objectivePart, std::string(255, 'b'));
}

// Blocks that must be refused, whole, with nothing applied.
TEST(InterfaceBlock, RefusesBadBlocksAndChangesNothing) {
    struct Case {
        const char* name;
        std::int32_t version;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (std::int32_t version : writers::InterfaceBlockVersions()) {
        const std::vector<std::uint8_t> whole = writers::InterfaceBlock(SavedFields(version));
        // Every cut short of the whole block.
        for (std::size_t cut = 0; cut < whole.size(); ++cut)
            cases.push_back(
                {"truncated", version, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut)});
    }
    {
        writers::InterfaceBlockFields w = SavedFields(95);
        w.pairs.clear();
        // Makes the writer store pairCount instead of the real number of pairs. It stays set for
        // the rest of this group.
        w.overridePairCount = true;
        w.pairCount = -1;
        cases.push_back({"negative pair count", 95, writers::InterfaceBlock(w)});
        // Its negation does not fit in 32 bits, so a check that first takes the absolute value
        // would not catch it.
        w.pairCount = INT32_MIN;
        cases.push_back({"most negative pair count", 86, writers::InterfaceBlock(w)});
        w.pairCount = 1000000;
        cases.push_back({"pairs beyond the block", 95, writers::InterfaceBlock(w)});
        w.pairs = {{"a", 1}};
        // The bytes after the only pair are taken for the second one, so the reader loses its
        // place in the rest of the block.
        w.pairCount = 2;
        cases.push_back({"one pair fewer than counted", 93, writers::InterfaceBlock(w)});
    }
    {
        writers::InterfaceBlockFields w = SavedFields(95);
        // One byte over the longest text accepted.
        w.scriptTutorial = std::string(256, 'x');
        cases.push_back({"script hint of 256 bytes", 95, writers::InterfaceBlock(w)});
        w = SavedFields(95);
        w.objectivePart = std::string(1000, 'y');
        cases.push_back({"objective of 1000 bytes", 95, writers::InterfaceBlock(w)});
        w = SavedFields(86);
        w.pairs = {{std::string(256, 'p'), 1}};
        cases.push_back({"pair name of 256 bytes", 86, writers::InterfaceBlock(w)});
    }
    {
        // The objective's text never ends: the block's bytes stop inside it.
        writers::InterfaceBlockFields w = SavedFields(95);
        // Without the screen state the objective is the last thing in the block, so pop_back
        // removes the zero that ends it.
        w.withScreenState = false;
        std::vector<std::uint8_t> bytes = writers::InterfaceBlock(w);
        bytes.pop_back();
        cases.push_back({"unterminated objective", 95, bytes});
        // Version 86 has neither the page nor the objective, which makes the script hint the last
        // field here.
        w = SavedFields(86);
        w.withScreenState = false;
        bytes = writers::InterfaceBlock(w);
        bytes.pop_back();
        cases.push_back({"unterminated script hint", 86, bytes});
    }
    {
        writers::InterfaceBlockFields w = SavedFields(95);
        w.withScreenState = false;
        cases.push_back({"no screen state", 95, writers::InterfaceBlock(w)});
        std::vector<std::uint8_t> bytes = writers::InterfaceBlock(w);
        // The size is stored doubled, low byte first: 20 and 0 stand for ten bytes, and only one
        // follows.
        bytes.push_back(20); // ten bytes promised
        bytes.push_back(0);
        bytes.push_back(1);
        cases.push_back({"screen state cut short", 95, bytes});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version) + " size " +
                     std::to_string(c.bytes.size()));
        FakeOwner owner;
        owner.fields = CurrentFields();
        CInterfaceBlock block(owner);
        // What a previous load left for the bottom screen.
        CMemoryStream previous;
        Fill(previous, writers::InterfaceBlock(SavedFields(95)));
        ASSERT_TRUE(block.Read(previous, 95));
        // The successful read above has set the fields and raised the counter. Both are put back
        // so that the checks see only the refused block; the screen state is kept, as it has to
        // survive.
        owner.fields = CurrentFields();
        owner.sets = 0;

        CMemoryStream stream;
        Fill(stream, c.bytes);
        EXPECT_FALSE(block.Read(stream, c.version));
        EXPECT_FALSE(block.GetError().empty());
        EXPECT_EQ(owner.sets, 0);
        EXPECT_EQ(owner.fields, CurrentFields());
        EXPECT_EQ(Bytes(block.GetScreenState()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));

        // LoadState alone leaves the fields as they were too.
        CInterfaceSavedFields fields = CurrentFields();
        stream.Seek(0);
        // The refused read may have left the stream marked bad as well as partly read, so both are
        // reset before LoadState starts over.
        stream.SetGood(true);
        // Only a failure is checked: LoadState gets no place for the screen state, so a block that
        // is bad only there need not fail here.
        if (!CInterfaceBlock::LoadState(stream, c.version, fields)) {
            EXPECT_EQ(fields, CurrentFields());
        }
    }
}

// The pairs reach no field, so the check is on the texts: they come out right only if each pair is
// stepped over to its last byte. The names cover both ends of the accepted length, 0 and 255.
TEST(InterfaceBlock, PairsAreReadAndDiscarded) {
    writers::InterfaceBlockFields w = SavedFields(95);
    w.pairs = {{"", 0}, {std::string(255, 'n'), 5}, {"z", -1}};
    FakeOwner owner;
    CInterfaceBlock block(owner);
    CMemoryStream stream;
    Fill(stream, writers::InterfaceBlock(w));
    ASSERT_TRUE(block.Read(stream, 95)) << block.GetError();
    EXPECT_EQ(owner.fields.scriptTutorial, "tut_bridge");
    EXPECT_EQ(owner.fields.objectivePart, "find_key");
}

TEST(InterfaceBlock, StagedBlockIsAppliedOnlyOnCommit) {
    FakeOwner owner;
    owner.fields = CurrentFields();
    CInterfaceBlock block(owner);
    CMemoryStream stream;
    Fill(stream, writers::InterfaceBlock(SavedFields(86)));
    ASSERT_TRUE(block.Stage(stream, 86)) << block.GetError();
    EXPECT_TRUE(block.HasStaged());
    // Staging reads the block but leaves the owner and the held screen state alone.
    EXPECT_EQ(owner.sets, 0);
    EXPECT_EQ(block.GetScreenState().GetSize(), 0);

    // Fields the version lacks take the owner's values at the commit.
    owner.fields.scriptTutorialPage = 21;
    owner.fields.objectivePart = "changed_meanwhile";
    block.CommitStaged();
    EXPECT_FALSE(block.HasStaged());
    EXPECT_EQ(owner.sets, 1);
    EXPECT_EQ(owner.fields.scriptTutorial, "tut_bridge");
    EXPECT_EQ(owner.fields.hudPanelValue[2], 42);
    // Merging has to happen at the commit. Had Stage copied the owner's fields, the commit would
    // bring back page 9 and "old_goal" over the newer values.
    EXPECT_EQ(owner.fields.scriptTutorialPage, 21);
    EXPECT_EQ(owner.fields.objectivePart, "changed_meanwhile");
    EXPECT_EQ(block.GetScreenState().GetVersion(), 86);
    EXPECT_EQ(Bytes(block.GetScreenState()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    block.CommitStaged();
    EXPECT_EQ(owner.sets, 1) << "a staged block is applied once";

    // A refused block drops what an earlier one staged.
    Fill(stream, writers::InterfaceBlock(SavedFields(95)));
    // Left uncommitted on purpose, so that the refused block below has something to drop.
    ASSERT_TRUE(block.Stage(stream, 95));
    writers::InterfaceBlockFields bad = SavedFields(95);
    bad.overridePairCount = true;
    bad.pairCount = -2;
    Fill(stream, writers::InterfaceBlock(bad));
    EXPECT_FALSE(block.Stage(stream, 95));
    EXPECT_FALSE(block.HasStaged());
    block.CommitStaged();
    // Neither the dropped block nor the refused one reached the owner.
    EXPECT_EQ(owner.sets, 1);
}

} // namespace
