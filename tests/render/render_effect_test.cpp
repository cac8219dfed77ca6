// The effect registry against a recording device: which state blocks each
// description turns into, the default effects, and their lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "recording_device.h"
#include "render/render_effect.h"

namespace {

using testdevice::RecordingDevice;
using Lines = std::vector<std::string>;

// Swaps in a handler that turns fatal reports into FatalReport exceptions, which the tests can
// catch, and puts the former one back afterwards. The device is a member and the registries are
// made inside the test bodies, so the device outlives them.
class RenderEffectTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // The lines recorded into each of the effect's blocks.
    std::vector<Lines> Blocks(const CRenderEffect* effect) {
        // One entry for each handle, in the order of the handles; a block that recorded nothing
        // gives an empty entry.
        std::vector<Lines> out;
        for (std::uint32_t h : effect->GetHandles())
            out.push_back(device_.blockLines[h]);
        return out;
    }

    FatalHandler previous_ = nullptr;
    RecordingDevice device_;
};

// States 1 and 4 are the colour and alpha operations, and 1 is the value that disables them.
const Lines kDisableStage1 = {"ss 1.1=1", "ss 1.4=1"};

TEST_F(RenderEffectTest, SingleStageDefaultsSplitIntoPasses) {
    // True limits an effect to one stage for each pass, although the device offers two textures at
    // once.
    CRenderEffectRegistry registry(&device_, true);
    CRenderEffect* modulate = registry.GetDefault(1);
    ASSERT_NE(modulate, nullptr);
    EXPECT_EQ(modulate->GetId(), 1);
    EXPECT_EQ(modulate->GetFirstPassStages(), 1);
    // Stage 0 is left alone, stage 1 disabled; the second pass multiplies the frame by the texture.
    EXPECT_EQ(Blocks(modulate), (std::vector<Lines>{kDisableStage1, {"rs 19=9", "rs 20=1"}}));

    // Type 5 has three records, so with one stage for each pass it needs three blocks, the later
    // two holding just their blend factors.
    CRenderEffect* detail = registry.GetDefault(5);
    EXPECT_EQ(Blocks(detail),
              (std::vector<Lines>{kDisableStage1, {"rs 19=2", "rs 20=2"}, {"rs 19=9", "rs 20=3"}}));

    // Types 0 and 8 only disable stage 0.
    EXPECT_EQ(Blocks(registry.GetDefault(0)), (std::vector<Lines>{{"ss 0.1=1", "ss 0.4=1"}}));
    EXPECT_EQ(registry.GetDefault(8)->GetFirstPassStages(), 0);
    // Bump types: further passes without a blend record nothing.
    EXPECT_EQ(Blocks(registry.GetDefault(6)), (std::vector<Lines>{kDisableStage1, {}, {}}));
}

TEST_F(RenderEffectTest, MultiStageDefaultsRunInOnePass) {
    // Must be set before the registry is built, because its constructor already creates the
    // default effects and their blocks.
    device_.caps.maxSimultaneousTextures = 2;
    CRenderEffectRegistry registry(&device_, false);
    CRenderEffect* modulate = registry.GetDefault(1);
    EXPECT_EQ(modulate->GetFirstPassStages(), 2);
    // Both records fit into one pass: six states set up stage 1, then stage 2 is disabled to end
    // the chain, all in a single block.
    EXPECT_EQ(Blocks(modulate), (std::vector<Lines>{{"ss 1.1=4", "ss 1.2=2", "ss 1.3=1", "ss 1.4=1",
                                                     "ss 1.5=2", "ss 1.6=1", "ss 2.1=1", "ss 2.4=1"}}));
    // Alpha replicate in type 2's first argument.
    EXPECT_EQ(device_.blockLines[registry.GetDefault(2)->GetHandles()[0]][1], "ss 1.2=34");
    // Type 5 has three records, only two fit: the third becomes a pass.
    EXPECT_EQ(registry.GetDefault(5)->GetHandles().size(), 2u);
}

TEST_F(RenderEffectTest, MissingOperationTurnsTheRestIntoPasses) {
    // With room for eight textures the count no longer forces a split, so only the missing
    // operation can.
    device_.caps.maxSimultaneousTextures = 8;
    device_.caps.textureOpCaps = 0xFFFFFFFFu & ~platform::TextureOpBit(platform::tso::kModulate2x);
    CRenderEffectRegistry registry(&device_, false);
    CRenderEffect* detail = registry.GetDefault(5);
    EXPECT_EQ(detail->GetFirstPassStages(), 2);
    ASSERT_EQ(detail->GetHandles().size(), 2u);
    const auto blocks = Blocks(detail);
    // Six states for stage 1 and two to disable stage 2 make eight.
    EXPECT_EQ(blocks[0].size(), 8u); // stage 1 (add) and stage 2 disabled
    EXPECT_EQ(blocks[0][0], "ss 1.1=7");
    // Index 6 is the first line after stage 1's six, where the disabling of stage 2 begins.
    EXPECT_EQ(blocks[0][6], "ss 2.1=1");
    EXPECT_EQ(blocks[1], (Lines{"rs 19=9", "rs 20=3"}));
}

TEST_F(RenderEffectTest, EmptyDescriptionDisablesStageZero) {
    CRenderEffectRegistry registry(&device_, false);
    CRenderEffect* empty = registry.Register({}, 20, false);
    EXPECT_EQ(empty->GetFirstPassStages(), 0);
    EXPECT_EQ(Blocks(empty), (std::vector<Lines>{{"ss 0.1=1", "ss 0.4=1"}}));
}

TEST_F(RenderEffectTest, RecordingLeavesTheDeviceAsItWas) {
    CRenderEffectRegistry registry(&device_, true);
    // These are the starting values from the device's constructor. The registry has recorded all
    // its default blocks by now, so a state set outside a block would show up here.
    EXPECT_EQ(device_.Stage(1, platform::StageState::ColourOp), platform::tso::kDisable);
    EXPECT_EQ(device_.Stage(0, platform::StageState::ColourOp), platform::tso::kModulate);
    EXPECT_EQ(device_.Render(platform::RenderState::SourceBlend), platform::rs::kBlendOne);
}

TEST_F(RenderEffectTest, DefaultsAndRecordsByNumber) {
    CRenderEffectRegistry registry(&device_, true);
    // The default slots run from 0 to 8, so 9 and -1 are the nearest numbers outside on either
    // side.
    EXPECT_EQ(registry.GetDefault(9), nullptr);
    EXPECT_EQ(registry.GetDefault(-1), nullptr);
    RenderStageRecords records;
    EXPECT_FALSE(registry.GetDefaultRecords(9, &records));
    ASSERT_TRUE(registry.GetDefaultRecords(3, &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].colourOp, platform::tso::kAdd);
    EXPECT_EQ(records[1].sourceBlend, platform::rs::kBlendOne);
    // records still holds the two entries of type 3, so the check below shows that a failed build
    // empties its output.
    EXPECT_FALSE(CRenderEffectRegistry::BuildDefault(9, &records));
    EXPECT_TRUE(records.empty());
}

TEST_F(RenderEffectTest, DefaultSlotTakenTwiceIsFatal) {
    CRenderEffectRegistry registry(&device_, true);
    try {
        // The constructor has already filled slot 3, so this registration must not return.
        registry.Register({}, 3, true);
        FAIL() << "no report";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "Can't register default effect 3\n Already exist");
    }
    // Numbers from 9 on may repeat.
    CRenderEffect* a = registry.Register({}, 12, true);
    // The second effect doesn't replace the first: both are separate objects and both can still be
    // found.
    CRenderEffect* b = registry.Register({}, 12, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(registry.Find(a), a);
    EXPECT_EQ(registry.Find(b), b);
}

TEST_F(RenderEffectTest, DeleteFreesBlocksAndSlot) {
    CRenderEffectRegistry registry(&device_, true);
    CRenderEffect* effect = registry.GetDefault(4);
    effect->AddRef(); // keep it alive to look at
    // A copy of the handles, kept to ask the device about the blocks once the registry has let the
    // effect go.
    const auto handles = effect->GetHandles();
    registry.Unregister(effect);
    for (std::uint32_t h : handles)
        EXPECT_FALSE(device_.HasBlock(h));
    EXPECT_EQ(registry.GetDefault(4), nullptr);
    EXPECT_EQ(registry.Find(effect), nullptr);
    RenderStageRecords records;
    EXPECT_FALSE(registry.GetRecords(effect, &records));
    // The registry has dropped its reference, leaving only the one taken above.
    EXPECT_EQ(effect->GetRefCount(), 1);
    ReleaseRefCounted32(effect);
    registry.Unregister(effect); // no longer known: nothing happens
    // The slot can be taken again.
    EXPECT_NE(registry.Register({}, 4, true), nullptr);
}

TEST_F(RenderEffectTest, DestructionDeletesEveryBlock) {
    {
        // The inner scope ends the registry's life before the blocks are counted again.
        CRenderEffectRegistry registry(&device_, true);
        registry.Register({}, 30, true);
        // Nine defaults and the extra effect have at least one block each, so there are ten or
        // more.
        EXPECT_GT(device_.BlockCount(), 9u);
    }
    EXPECT_EQ(device_.BlockCount(), 0u);
}

TEST_F(RenderEffectTest, DeviceFailuresAreFatal) {
    device_.beginBlockResult = 0x88760005u;
    try {
        // The constructor records the default blocks, so the failure is reported before the
        // registry exists.
        CRenderEffectRegistry registry(&device_, true);
        FAIL();
    } catch (const FatalReport& e) {
        // Only the start is compared, because the text after the newline describes the device's
        // result.
        EXPECT_EQ(std::string(e.what()).rfind("Can't begin state block\n", 0), 0u) << e.what();
    }
    device_.beginBlockResult = platform::kDeviceOk;
    // Created with new so that the test chooses when the destructor runs.
    auto* registry = new CRenderEffectRegistry(&device_, true);
    device_.deleteBlockResult = 0x88760005u;
    CRenderEffect* effect = registry->GetDefault(2);
    // Built before the delete, while the handle can still be read from the effect.
    const std::string expected = "Can't delete state block " + std::to_string(effect->GetHandles()[0]) + "\n";
    try {
        registry->Delete(effect);
        FAIL();
    } catch (const FatalReport& e) {
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
    // The destructor deletes the remaining blocks, so deletes must work again before it runs; a
    // report thrown out of a destructor would end the program.
    device_.deleteBlockResult = platform::kDeviceOk;
    delete registry;
}

} // namespace
