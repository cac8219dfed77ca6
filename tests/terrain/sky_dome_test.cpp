// The sample sky dome: a hemisphere reaching under the horizon with inward
// normals, wound one way throughout, coloured opaque above z = 1 and clear
// below it.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "models/model_fixtures.h"
#include "render/figure_flags.h"
#include "terrain/sky.h"
#include "writers/sample_environment.h"

namespace {

struct P {
    float x, y, z;
};

// Vertices are packed four to a block, so vertex i sits in lane i % 4 of block i / 4: vertex 6 is
// lane 2 of block 1. The index must stay below four times the number of blocks.
P Position(const writers::SkyDome& d, std::size_t i) {
    const auto& b = d.blocks[i / 4];
    return P{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
}

// A normal block is twelve floats, four x, then four y, then four z. Vertex 6 therefore reads
// elements 2, 6 and 10 of block 1.
P Normal(const writers::SkyDome& d, std::size_t i) {
    const auto& n = d.mesh.normals[i / 4];
    return P{n[i % 4], n[4 + i % 4], n[8 + i % 4]};
}

TEST(SampleSkyDome, HemisphereWithInwardNormalsReachingBelowTheHorizon) {
    struct Case {
        float radius, below;
        int rings, segments;
    };
    for (const Case c : {Case{60.0f, 8.0f, 8, 16}, Case{10.0f, 2.0f, 3, 5}, Case{30.0f, 0.5f, 6, 12}}) {
        const writers::SkyDome d = writers::MakeSkyDome(c.radius, c.below, c.rings, c.segments);
        // With 8 rings of 16 segments this is 8 x 17 + 1 = 137 vertices, which the next check
        // rounds up to 35 blocks with three spare lanes.
        ASSERT_EQ(d.vertexCount, std::uint32_t(c.rings * (c.segments + 1) + 1));
        ASSERT_EQ(d.blocks.size(), (d.vertexCount + 3) / 4);
        // Both start outside the range of possible heights, so the first vertex replaces them.
        float lowest = 1e30f, highest = -1e30f;
        for (std::size_t i = 0; i < d.vertexCount; ++i) {
            const P p = Position(d, i), n = Normal(d, i);
            // The tolerance grows with the dome: 0.06 for radius 60, 0.01 for radius 10.
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), c.radius, 1e-3f * c.radius);
            // On a sphere around the origin the inward unit normal is the position divided by
            // -radius, so this checks direction and length together.
            EXPECT_NEAR(n.x, -p.x / c.radius, 1e-5f);
            EXPECT_NEAR(n.y, -p.y / c.radius, 1e-5f);
            EXPECT_NEAR(n.z, -p.z / c.radius, 1e-5f);
            lowest = std::min(lowest, p.z);
            highest = std::max(highest, p.z);
        }
        EXPECT_NEAR(lowest, -c.below, 1e-3f);
        EXPECT_FLOAT_EQ(highest, c.radius);
        // Every triangle faces the centre the same way, and none is degenerate.
        ASSERT_EQ(d.mesh.indices.size() % 3, 0u);
        // This is one triangle per segment at the pole and two per segment in each of the other
        // rings - 1 bands. For 8 rings and 16 segments that gives 16 + 7 x 32 = 240 triangles, or
        // 720 indices.
        ASSERT_EQ(d.mesh.indices.size(), std::size_t(3 * c.segments * (2 * c.rings - 1)));
        for (std::size_t t = 0; t < d.mesh.indices.size(); t += 3) {
            // Indices name wedges rather than vertices; the first element of a wedge is the vertex
            // number that Position needs.
            const P a = Position(d, d.mesh.wedges[d.mesh.indices[t]][0]);
            const P b = Position(d, d.mesh.wedges[d.mesh.indices[t + 1]][0]);
            const P e = Position(d, d.mesh.wedges[d.mesh.indices[t + 2]][0]);
            const P u{b.x - a.x, b.y - a.y, b.z - a.z}, v{e.x - a.x, e.y - a.y, e.z - a.z};
            const P n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            // The cross product is dotted with the sum of the corners, which points from the
            // centre to the triangle. A negative result means the winding faces inward. A triangle
            // with two equal corners has a zero cross product and fails the strict comparison.
            const float outward = n.x * (a.x + b.x + e.x) + n.y * (a.y + b.y + e.y) + n.z * (a.z + b.z + e.z);
            EXPECT_LT(outward, 0.0f) << t;
        }
    }
}

TEST(SampleSkyDome, ColouredOpaqueAboveTheHorizonAndClearBelow) {
    const writers::SkyDome d = writers::MakeSkyDome(60.0f, 8.0f, 8, 16);
    std::vector<PositionBlock> normals(d.blocks.size());
    std::vector<float> horizon(d.blocks.size() * 4);
    // The loop covers the spare lanes too, 140 of them for 137 vertices, so each block handed on
    // is filled completely.
    for (std::size_t i = 0; i < d.blocks.size() * 4; ++i) {
        const P n = Normal(d, i);
        normals[i / 4].x[i % 4] = n.x;
        normals[i / 4].y[i % 4] = n.y;
        normals[i / 4].z[i % 4] = n.z;
        horizon[i] = SkyHorizonFactor(Position(d, i).z, n.z);
    }
    std::vector<std::uint32_t> diffuse(horizon.size()), second(horizon.size());
    SkyVertexColours(normals.data(), horizon.data(), int(d.vertexCount), Vector3{0.0f, 0.0f, -1.0f},
                     SkyColour{0.2f, 0.4f, 0.8f, 1.0f}, SkyColour{1.0f, 1.0f, 1.0f, 1.0f}, diffuse.data(),
                     second.data());
    int above = 0, below = 0;
    for (std::size_t i = 0; i < d.vertexCount; ++i) {
        const P p = Position(d, i);
        // 0.2, 0.4 and 0.8 of 255 are 0x33, 0x66 and 0xCC. The colour is the same on both sides of
        // the horizon; only the top byte differs.
        EXPECT_EQ(diffuse[i] & 0xFFFFFFu, 0x3366CCu) << i;
        if (p.z >= 1.0f) {
            ++above;
            EXPECT_EQ(diffuse[i] >> 24, 0xFFu) << i;
            // The fog factor grows toward the zenith: 255 x sqrt(z / radius).
            const float want = std::sqrt(p.z / 60.0f) * 255.0f;
            // The inward normal has z = -p.z / radius, so the expected factor is the root of the
            // negated normal z. At a height of 15 it would be 0.5, or 127.5 here; the tolerance of
            // 1 leaves room for the fraction lost in packing.
            EXPECT_NEAR(float(second[i] >> 24), want, 1.0f) << i;
        } else {
            ++below;
            EXPECT_EQ(diffuse[i] >> 24, 0u) << i;
            // Below the horizon the whole word is zero, light as well as fog factor.
            EXPECT_EQ(second[i], 0u) << i;
        }
    }
    // Without these two counts the test could pass with one of the branches never reached.
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

class SkyDomeFileTest : public modeltest::FigurePackTest {
protected:
    void SetUp() override {
        FigurePackTest::SetUp();
        // The call returns the maker that was set before, which is kept so TearDown can put it
        // back for other tests.
        previousMaker_ = SetSkyFigureMaker(nullptr);
        InstallSkyFigures();
    }
    void TearDown() override {
        // The base fixture is torn down first, while the maker used during the test is still in
        // place.
        FigurePackTest::TearDown();
        SetSkyFigureMaker(previousMaker_);
    }
    SkyFigureMaker previousMaker_ = nullptr;
};

TEST_F(SkyDomeFileTest, SampleDomeLoadsAsKind68AndColoursItsVertices) {
    reswriter::ResPackWriter figures;
    figures.Add("nask0sky.fig", writers::WriteSkyDomeFigure());
    WritePacks(figures);
    CFigureManager& manager = StartManager();
    CSky sky;
    ASSERT_TRUE(sky.CreateDome(manager, nullptr));
    CSkyObject* dome = sky.GetDome();
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->GetKey(), CSky::kDomeKey);
    EXPECT_STREQ(dome->GetName(), "nask0");
    EXPECT_NE(dome->GetFlags() & CSky::kDomeFigureFlag, 0);
    EXPECT_NE(dome->GetFlags() & kFigureLoaded, 0);
    const writers::SkyDome written = writers::MakeSkyDome(60.0f, 8.0f, 8, 16);
    // The loaded figure counts whole blocks, so the 137 written vertices come back as 140.
    EXPECT_EQ(dome->GetVertexCount(), 4 * ((written.vertexCount + 3) / 4));
    sky.SetLight(Vector3{0.0f, 0.0f, -1.0f}, SkyColour{0.5f, 0.5f, 1.0f, 1.0f}, SkyColour{}, SkyColour{});
    ASSERT_EQ(dome->GetHorizonCount(), int(dome->GetVertexCount()));
    int opaque = 0, clear = 0;
    // Raises one of the two counters for each lane, spare ones included; a factor of exactly zero
    // counts as clear.
    for (int i = 0; i < dome->GetHorizonCount(); ++i)
        (dome->GetHorizon()[i] > 0.0f ? opaque : clear) += 1;
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
}

TEST_F(SkyDomeFileTest, MissingOrDamagedDomeLeavesNoFigureBehind) {
    struct Case {
        bool present;
        std::size_t cut;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}, Case{true, 200}}) {
        reswriter::ResPackWriter figures;
        if (c.present) {
            std::vector<std::uint8_t> image = writers::WriteSkyDomeFigure();
            // Cuts bytes off the end. The image must be longer than the largest cut, 200, or the
            // unsigned subtraction would wrap.
            image.resize(image.size() - c.cut);
            figures.Add("nask0sky.fig", image);
        }
        WritePacks(figures);
        CFigureManager& manager = StartManager();
        // Taken after the manager has started, so a difference later can only come from
        // CreateDome.
        const int before = manager.GetInstantCount();
        CSky sky;
        EXPECT_FALSE(sky.CreateDome(manager, nullptr)) << c.cut;
        EXPECT_EQ(sky.GetDome(), nullptr);
        EXPECT_EQ(manager.GetInstantCount(), before);
    }
}

} // namespace
