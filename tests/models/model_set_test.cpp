/*
 * Checks how a model set finds and reads figure entries in a parts pack built in memory. The part
 * builders write one figure each in the plain, morph or old layout, with bounds chosen so that the
 * blended result is easy to predict. The fixture packs them together with some shortened copies
 * and attaches the pack without bones or animations. The tests then read entries by name and
 * coefficient, and compare the record or the refusal.
 */
#include "models/model_set.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_fixtures.h"
#include "writers/figure_writer.h"

namespace {

using figurewriter::Bytes;

// The two values come back from ReadEntry as materialKey and textureKind, so each part gets its
// own pair to show that the right entry was read.
figurewriter::Mesh MeshOf(std::uint32_t material, std::uint32_t textureType) {
    figurewriter::Mesh mesh = figurewriter::SimpleMesh(1);
    mesh.material = material;
    mesh.textureType = textureType;
    return mesh;
}

// Corner shape k has its centre at x = 2 (k & 1): the first coefficient moves it.
Bytes MorphPart(std::uint32_t material, std::uint32_t textureType) {
    std::array<figurewriter::PosBlock, 8> blocks{};
    std::array<figurewriter::Bounds, 8> bounds{};
    for (int k = 0; k < 8; ++k)
        bounds[std::size_t(k)] = {{2.0f * float(k & 1), 0, 0}, {-1, -1, -1}, {1, 1, 1}, 1.5f};
    return figurewriter::WriteMorphFig(MeshOf(material, textureType), {blocks}, bounds);
}

// All six shapes share the same bounds, so blending gives centre 3 and radius 1 whatever the
// coefficient.
Bytes OldPart(std::uint32_t material, std::uint32_t textureType) {
    std::array<figurewriter::PosBlock, 6> blocks{};
    std::array<figurewriter::Bounds, 6> bounds{};
    bounds.fill({{3, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 1.0f});
    return figurewriter::WriteOldFig(MeshOf(material, textureType), {blocks}, bounds);
}

Bytes PlainPart(std::uint32_t material, std::uint32_t textureType) {
    return figurewriter::WritePlainFig(MeshOf(material, textureType), {modeltest::Block(0)},
                                       {{4, 0, 0}, {-2, -1, -1}, {2, 1, 1}, 2.5f});
}

// Shortens a whole figure to its first bytes, so its header still describes data that is no longer
// there.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

class ModelSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        figurewriter::ModelSet set;
        set.model = "chest";
        set.parts = {{"lid", PlainPart(18, 11)},
                     {"body", MorphPart(7, 13)},
                     {"hinge", OldPart(5, 16)},
                     // Header whole, bounds block cut: 40 + 39 bytes.
                     {"cutbounds", Cut(PlainPart(1, 2), 79)},
                     // Old layout cut inside its six-shape bounds.
                     {"cutold", Cut(OldPart(1, 2), 100)},
                     {"tiny", Bytes{'F', 'I', 'G'}}};
        set.links = {{"lid", ""}, {"body", "lid"}, {"hinge", "lid"}};
        // With both left out, Attach below gets null and size 0 for the bones and animations packs
        // and must still succeed.
        set.withBones = set.withAnimations = false;
        parts_ = figurewriter::BuildModelPack(set, "mod");
        ASSERT_TRUE(modelSet_.Attach(parts_.data(), parts_.size(), nullptr, 0, nullptr, 0));
    }

    // Declared before modelSet_, so the pack bytes outlive the set attached to them.
    Bytes parts_;
    CModelSet modelSet_;
};

TEST_F(ModelSetTest, EntriesGiveTextureSetAndBlendedRecord) {
    // For "body", the even shapes have centre x 0 and the odd ones 2, so a = 0.5 gives 0.5 * 2 = 1
    // and a = 1 gives 2. The radius is 1.5 in all eight shapes and does not change. "LID" shows
    // that names match without regard to case.
    const struct {
        const char* name;
        float a;
        std::uint32_t textureKind;
        std::uint32_t materialKey;
        float centreX;
        float radius;
    } cases[] = {
        {"lid", 0.0f, 11, 18, 4.0f, 2.5f}, {"LID", 0.7f, 11, 18, 4.0f, 2.5f}, // plain: never blended
        {"body", 0.0f, 13, 7, 0.0f, 1.5f}, {"body", 0.5f, 13, 7, 1.0f, 1.5f},
        {"body", 1.0f, 13, 7, 2.0f, 1.5f}, {"hinge", 0.3f, 16, 5, 3.0f, 1.0f}, // old layout
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " a=" + std::to_string(c.a));
        ModelSetEntry entry;
        std::string reason;
        ASSERT_TRUE(modelSet_.ReadEntry(c.name, c.a, 0.0f, 0.0f, entry, reason)) << reason;
        EXPECT_EQ(entry.textureKind, c.textureKind);
        EXPECT_EQ(entry.materialKey, c.materialKey);
        EXPECT_EQ(entry.record.centre[0], c.centreX);
        EXPECT_EQ(entry.record.radius, c.radius);
        EXPECT_EQ(entry.record.flags & 3u, 3u); // cube and box both valid
    }
}

TEST_F(ModelSetTest, MissingOrCutEntriesAreRefusedAndChangeNothing) {
    for (const char* name : {"ghost", "cutbounds", "cutold", "tiny", ""}) {
        SCOPED_TRACE(name);
        ModelSetEntry entry;
        // Marker values that no part in the pack carries; finding them unchanged afterwards proves
        // that a refused read writes nothing to the entry.
        entry.textureKind = 99;
        entry.materialKey = 98;
        entry.record.radius = 97.0f;
        std::string reason;
        EXPECT_FALSE(modelSet_.ReadEntry(name, 0, 0, 0, entry, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(entry.textureKind, 99u);
        EXPECT_EQ(entry.materialKey, 98u);
        EXPECT_EQ(entry.record.radius, 97.0f);
    }
}

TEST_F(ModelSetTest, HasEntryAsksThePartsPack) {
    // Only the name is looked up, not the data: "cutbounds" is present here although ReadEntry
    // refuses it. Names are given without the extension, so "lid.fig" is not found.
    const struct {
        const char* name;
        bool has;
    } cases[] = {{"lid", true},    {"Hinge", true}, {"cutbounds", true}, {"chest", true}, // the link table
                 {"ghost", false}, {"", false},     {"lid.fig", false}};
    for (const auto& c : cases)
        EXPECT_EQ(modelSet_.HasEntry(c.name), c.has) << c.name;

    // A set that was never attached answers false to both calls rather than failing.
    CModelSet empty;
    EXPECT_FALSE(empty.HasEntry("lid"));
    ModelSetEntry entry;
    std::string reason;
    EXPECT_FALSE(empty.ReadEntry("lid", 0, 0, 0, entry, reason));
}

} // namespace
