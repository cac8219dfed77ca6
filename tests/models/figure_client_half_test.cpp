/*
 * Checks how a figure's client half draws its figure. The fixture installs a software geometry
 * stage and a draw environment in global slots, and draws go through a recording device that keeps
 * the parameters, colours and positions handed to it. A test typically sets flags, bounds or
 * lights, calls Draw or DrawFull on the half, and inspects the recorded draw and the flags written
 * back. Bounds boxes take another path, as polylines on the environment's render device. The
 * global slots and changed settings outlive the fixture, so they are put back after each test.
 */
#include "models/figure_client_half.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "figure_draw_fakes.h"
#include "foundation/client_half_manager.h"
#include "models/figure.h"
#include "models/figure_loader.h"
#include "models/figure_mesh.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/transform_library.h"
#include "test_support.h"
#include "writers/figure_writer.h"

namespace {

using figdrawtest::RecordingDrawDevice;
namespace fw = figurewriter;

// The software stage, except that lighting can be made to write set colours.
class ScriptedGeometry final : public CSoftwareGeometryProcessor {
public:
    ScriptedGeometry() : CSoftwareGeometryProcessor(GeometryPath::Scalar) {}
    // Remembers the light and still passes it on, so real lighting works while a test can ask
    // which light was current.
    void SetLight(CLight* light) override {
        current = light;
        CSoftwareGeometryProcessor::SetLight(light);
    }
    void LightPart(const PositionBlock* positions, std::uint32_t positionBlocks, const PositionBlock* normals,
                   std::uint32_t normalBlocks, std::uint32_t* colours, const LightingRecord* records,
                   std::uint32_t recordCount, CLight* const* lights, std::uint32_t lightCount,
                   const float materialColour[3]) override {
        // Counted before the branch, so real and scripted calls both count. A draw that reuses its
        // colours shows as an unchanged number.
        ++lightCalls;
        if (scripted.empty()) {
            CSoftwareGeometryProcessor::LightPart(positions, positionBlocks, normals, normalBlocks, colours,
                                                  records, recordCount, lights, lightCount, materialColour);
            return;
        }
        // There is one colour for each normal lane, four to a block, and a shorter script repeats.
        // With four scripted values, colour 5 takes value 1.
        for (std::uint32_t i = 0; i < 4 * normalBlocks; ++i)
            colours[i] = scripted[i % scripted.size()];
    }
    std::vector<std::uint32_t> scripted;
    int lightCalls = 0;
    CLight* current = nullptr;
};

// A render device that only keeps its polylines and a current light.
class PolylineDevice final : public CVisualizator {
public:
    // These overrides complete the interface with fixed results; the figure draws are seen by the
    // recording device instead.
    int SetFogColor(std::uint32_t) override { return 0; }
    int BeginScene() override { return 0; }
    int EndScene() override { return 0; }
    std::uint32_t GetFrameTime() override { return 0; }
    int Clear() override { return 0; }
    std::uint32_t GetZBufferMode() override { return 0; }
    int SetBlendModes(std::uint32_t, std::uint32_t) override { return 0; }
    int SetTexture(int, CTexture*) override { return 0; }
    int DrawTransformed(TexturedVertex*, std::uint32_t, std::uint16_t*, std::uint32_t) override { return 0; }
    int DrawObjectFull(CFigure*, const LightList&, CMaterial*, std::uint8_t, ViewRect*, CTexture*,
                       CTexture*) override {
        return 0;
    }
    int DrawObject(CFigure*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, ViewRect*) override {
        return 0;
    }
    int DrawPolyline(const CPolyline& polyline) override {
        std::vector<Vector3> points;
        for (int i = 0; i < polyline.points.GetPointCount(); ++i) {
            // Four points share a block: point 5 is lane 1 of block 1. Looping to the point count
            // leaves out unused lanes at the end.
            const PositionBlock& b = polyline.points.GetBlocks()[i / 4];
            points.push_back(Vector3{b.x[i % 4], b.y[i % 4], b.z[i % 4]});
        }
        polylines.push_back(points);
        colours.push_back(polyline.colour);
        return 0;
    }
    int DrawRibbon(const PointRecord*, std::uint32_t, float, int, float, float, float) override { return 0; }
    int DrawClipped(bool, const PointRecord*, std::uint32_t, const SpriteRecord*) override { return 0; }
    int DrawGroundArrow(const Vector3&, float, const Vector3&, const Vector3&) override { return 0; }
    int DrawRect(int, int, int, int, std::int8_t, bool) override { return 0; }
    int DrawLineStrip(const ScreenPoint*, std::uint32_t, std::uint32_t) override { return 0; }
    int DrawQuad(CTexture*, float, float, float) override { return 0; }
    bool SetGamma(float, float, float) override { return true; }
    void GetGamma(float*, float*, float*) override {}
    bool RestoreSurfaces() override { return true; }

    std::vector<std::vector<Vector3>> polylines;
    std::vector<std::uint32_t> colours;
};

class Environment final : public IFigureDrawEnvironment {
public:
    float GetClientTime() override { return time; }
    std::int32_t GetWorldFlags() override { return flags; }
    CVisualizator* GetRenderDevice() override { return device; }
    float time = 0.0f;
    std::int32_t flags = 0;
    CVisualizator* device = nullptr;
};

class MeshOwner final : public CFigureOwner {
public:
    CFigureMesh* GetFigureMesh() override { return mesh; }
    // Borrowed: the test that sets it holds the reference and releases it.
    CFigureMesh* mesh = nullptr;
};

fw::PosBlock Square(float z) {
    fw::PosBlock b;
    // The corners of a unit square around the origin, one in each lane. z comes from the caller,
    // so blocks can be told apart.
    const float xs[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ys[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (int j = 0; j < 4; ++j) {
        b.x[j] = xs[j];
        b.y[j] = ys[j];
        b.z[j] = z;
    }
    return b;
}

class FigureHalfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned values are handed back to the same setters in TearDown.
        previousGeometry_ = SetFigureGeometryProcessor(&geometry_);
        previousEnvironment_ = SetFigureDrawEnvironment(&environment_);
        // A copy taken before a test changes the settings, so the old values survive.
        settings_ = GetSettings();
        // The factory has to be in place before MakeFigure asks the manager for a half of this
        // kind.
        RegisterFigureClientHalf();
        // An identity matrix makes object space equal to clip space, so bounds can be judged
        // directly against the view range of -1 to 1.
        library_.PushMatrix(Matrix4{}, kStackObjectToClip);
        environment_.device = &renderDevice_;
        figure_ = MakeFigure("body", 2);
    }
    void TearDown() override {
        // Figures go first, while the half manager, the geometry stage and the factory are still
        // in place.
        for (CCopiedFigure* f : figures_) {
            f->Done();
            delete f;
        }
        // The tests change these two settings and no others.
        GetSettings().floraSpecialLight = settings_.floraSpecialLight;
        GetSettings().objectsLightingCoeff = settings_.objectsLightingCoeff;
        SetFigureDrawEnvironment(previousEnvironment_);
        SetFigureGeometryProcessor(previousGeometry_);
        RegisterClientHalfKind(kHalfKindFigure, nullptr);
    }

    // A loaded figure of `blocks` squares near the view's middle, with its half.
    CCopiedFigure* MakeFigure(const std::string& name, std::uint32_t blocks) {
        auto* figure = new CCopiedFigure;
        figures_.push_back(figure);
        figure->Init();
        figure->SetName(name);
        std::vector<fw::PosBlock> squares;
        for (std::uint32_t b = 0; b < blocks; ++b)
            squares.push_back(Square(0.5f));
        // The image bytes are kept in the fixture, so they last as long as the figure loaded from
        // them.
        bytes_.push_back(fw::WritePlainFig(fw::SimpleMesh(blocks), squares, fw::Bounds{}));
        ImageCursor cursor(bytes_.back().data(), bytes_.back().size());
        // EXPECT instead of ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(figure->LoadImage(cursor, 0, 0, 0), 1);
        auto* half = dynamic_cast<CFigureClientSpecific*>(halves_.RegisterInstant(kHalfKindFigure, -1));
        EXPECT_NE(half, nullptr);
        // From here on the half knows its figure, and Half() reaches the half through the figure.
        figure->SetClientHalf(half);
        return figure;
    }
    CFigureClientSpecific& Half(CFigure* f) { return *GetFigureClientHalf(f); }
    // With the identity transform these bounds cover 49 to 51 in x, far outside the view.
    void Cull(CFigure* f) {
        BoundsRecord& b = f->GetBoundsRecord();
        b.flags = kBoundsCube;
        b.centre[0] = 50.0f;
        b.radius = 1.0f;
    }

    // Members are built in this order and destroyed in reverse. The library takes the geometry
    // stage and the device takes the library, so each has to stay below what it points to.
    ScriptedGeometry geometry_;
    CDXTransformLibrary library_{"", &geometry_};
    RecordingDrawDevice device_{&library_};
    PolylineDevice renderDevice_;
    Environment environment_;
    CClientSpecificManager halves_;
    // Owned by the fixture: figures that a test creates itself are added here, so that TearDown
    // finishes and deletes them too.
    std::vector<CCopiedFigure*> figures_;
    std::vector<fw::Bytes> bytes_;
    CCopiedFigure* figure_ = nullptr;
    CGeometryProcessor* previousGeometry_ = nullptr;
    IFigureDrawEnvironment* previousEnvironment_ = nullptr;
    CSettings settings_;
};

// Kind 69 and class code 54 are separate numbers: the manager picks the factory by the kind, while
// the code identifies the class.
TEST_F(FigureHalfTest, FactoryMakesTheFigureHalf) {
    CBaseObject* object = halves_.RegisterInstant(69, 77);
    auto* half = dynamic_cast<CFigureClientSpecific*>(object);
    ASSERT_NE(half, nullptr);
    EXPECT_STREQ(half->GetClassName(), "CFigureClientSpecific");
    EXPECT_EQ(half->GetClassCode(), 54);
    EXPECT_EQ(half->GetType(), 69);
    EXPECT_EQ(half->GetKey(), 77);
    EXPECT_EQ(half->GetFlags(), 0);
    EXPECT_EQ(half->GetColourFactors()[2], 1.0f);
    EXPECT_EQ(Half(figure_).GetFigure(), figure_);
    // Let go by its figure, the half goes back to the factory's pool.
    CFigureClientSpecific* old = &Half(figure_);
    figure_->SetClientHalf(nullptr);
    EXPECT_EQ(old->GetFigure(), nullptr);
    // The same address comes back, so a pointer to a half kept after its figure let go may later
    // belong to another figure.
    EXPECT_EQ(halves_.RegisterInstant(69, -1), old);
}

TEST_F(FigureHalfTest, TextureFrameTable) {
    struct Case {
        std::uint32_t type;
        float time;
        float u, v;
    };
    // Type 13 at 12.0 wraps to 12 - 8 = 4, the first tile of the second row: (0, 0.5). Type 16 at
    // 31.99 is frame 31, column 7 of row 3: (0.875, 0.25). NaN is expected to give frame 0.
    const Case cases[] = {
        {13, 5.9f, 0.25f, 0.5f},  {13, 3.0f, 0.75f, 0.0f},   {13, 12.0f, 0.0f, 0.5f},
        {14, 5.0f, 0.25f, 0.75f}, {14, 15.0f, 0.75f, 0.25f}, {14, 16.5f, 0.0f, 1.0f},
        {16, 0.0f, 0.0f, 1.0f},   {16, 9.0f, 0.125f, 0.75f}, {16, 31.99f, 0.875f, 0.25f},
        {16, NAN, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        CCopiedFigure* f = MakeFigure("t", 1);
        // The texture type lives in the image header.
        fw::Mesh mesh = fw::SimpleMesh(1);
        mesh.textureType = c.type;
        bytes_.push_back(fw::WritePlainFig(mesh, {Square(0.5f)}, fw::Bounds{}));
        // Done and Init run between the two loads, so the second load starts from the same state
        // as for a new figure. A half is attached again afterwards.
        f->Done();
        f->Init();
        ImageCursor cursor(bytes_.back().data(), bytes_.back().size());
        f->LoadImage(cursor, 0, 0, 0);
        auto* half = dynamic_cast<CFigureClientSpecific*>(halves_.RegisterInstant(69, -1));
        f->SetClientHalf(half);
        half->SetTextureFrame(c.time);
        EXPECT_EQ(f->GetTextureOffsetU(), c.u) << c.type << " at " << c.time;
        EXPECT_EQ(f->GetTextureOffsetV(), c.v) << c.type << " at " << c.time;
    }
    // Other types leave the offsets alone.
    figure_->SetTextureOffsets(0.3f, 0.7f);
    Half(figure_).SetTextureFrame(5.0f);
    EXPECT_EQ(figure_->GetTextureOffsetU(), 0.3f);
    EXPECT_EQ(figure_->GetTextureOffsetV(), 0.7f);
}

TEST_F(FigureHalfTest, SimpleDrawFlagsAndRectangle) {
    // Filled with ones, so that a rectangle left unwritten would be noticed.
    ViewRect rect{1, 1, 1, 1};
    EXPECT_EQ(Half(figure_).Draw(device_, 0, 0, 0, 0x33, &rect), 1);
    ASSERT_EQ(device_.draws.size(), 1u);
    const MeshDrawParams& p = device_.draws[0].params;
    // Not lit: the device fills the colours; the loaded bounds lie inside the view.
    EXPECT_EQ(p.flags, kFigureDrawUnlit | kFigureDrawScreenRect);
    EXPECT_EQ(p.fog, 0x33u);
    EXPECT_EQ(p.blockCount, 2u);
    EXPECT_EQ(p.cornerCount, 6u);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 40);
    // The half keeps a rectangle of its own besides filling the caller's.
    EXPECT_EQ(Half(figure_).GetScreenRect().right, 30);
    EXPECT_TRUE(figure_->GetFlags() & kFigureDrawn);

    // Lit and crossing the edge of the view, no rectangle wanted.
    BoundsRecord& b = figure_->GetBoundsRecord();
    // With the values set here the cube covers 0.75 to 1.25 in x and straddles the view's edge at
    // 1, which calls for clipping.
    b.flags = kBoundsCube;
    b.centre[0] = 1.0f;
    b.centre[2] = 0.5f;
    b.radius = 0.25f;
    figure_->SetFlags(figure_->GetFlags() | kFigureLit);
    // The figure is lit, so the unlit flag is absent, and the null rectangle drops the rectangle
    // flag. Clipping alone remains.
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(device_.draws.back().params.flags, kFigureDrawClip);

    // A draw that ends outside empties both rectangles and leaves flag 0x40 clear.
    device_.result = 2;
    Half(figure_).Draw(device_, 0, 0, 0, 0, &rect);
    EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
    EXPECT_EQ(Half(figure_).GetScreenRect().right, 0);
    EXPECT_FALSE(figure_->GetFlags() & kFigureDrawn);
}

TEST_F(FigureHalfTest, HiddenAndCulledFiguresAreNotDrawn) {
    // With the world flag on, a bounds box would show as a polyline. The empty list at the end
    // shows that hidden and culled figures get none.
    environment_.flags = kWorldShowBounds;
    // kFigureDrawn is set in advance, so finding it clear proves that the draw removed it.
    figure_->SetFlags(figure_->GetFlags() | kFigureHidden | kFigureDrawn);
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(device_.draws.empty());
    EXPECT_FALSE(figure_->GetFlags() & kFigureDrawn);

    // Writing the whole flag word also drops the hidden flag, leaving culling as the one reason
    // not to draw.
    figure_->SetFlags(kFigureLoaded | kFigureDrawn);
    Cull(figure_);
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    EXPECT_FALSE(figure_->GetFlags() & kFigureDrawn);
    figure_->SetFlags(kFigureLoaded | kFigureDrawn);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_FALSE(figure_->GetFlags() & kFigureDrawn);
    // A culled figure is not marked lit, so a later draw inside the view still computes its
    // lighting.
    EXPECT_FALSE(figure_->GetFlags() & kFigureLit);
    EXPECT_TRUE(device_.draws.empty());
    EXPECT_TRUE(renderDevice_.polylines.empty());
}

TEST_F(FigureHalfTest, BoundsBoxOnlyWithTheWorldFlag) {
    BoundsRecord& b = figure_->GetBoundsRecord();
    b.flags = kBoundsBox;
    b.centre[0] = 0.0f;
    b.centre[1] = 0.0f;
    b.centre[2] = 0.5f;
    // Corners relative to the centre: with centre z at 0.5 the box runs from 0.2 to 0.8 in z.
    const float first[3] = {-0.1f, -0.2f, -0.3f}, second[3] = {0.1f, 0.2f, 0.3f};
    std::copy(first, first + 3, b.first);
    std::copy(second, second + 3, b.second);
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    EXPECT_TRUE(renderDevice_.polylines.empty());
    environment_.flags = kWorldShowBounds;
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    ASSERT_EQ(renderDevice_.polylines.size(), 1u);
    const auto& points = renderDevice_.polylines[0];
    // Three edges meet at each of a box's eight corners, so one unbroken line over its twelve
    // edges has to repeat at least three of them. That makes 15 steps and 16 points.
    ASSERT_EQ(points.size(), 16u);
    EXPECT_EQ(renderDevice_.colours[0], 0xFFFF0000u);
    // (+,-,-) first, (-,-,-) twelfth, (+,-,+) last.
    EXPECT_FLOAT_EQ(points[0].x, 0.1f);
    EXPECT_FLOAT_EQ(points[0].y, -0.2f);
    EXPECT_FLOAT_EQ(points[0].z, 0.2f);
    EXPECT_FLOAT_EQ(points[11].x, -0.1f);
    EXPECT_FLOAT_EQ(points[11].z, 0.2f);
    EXPECT_FLOAT_EQ(points[15].z, 0.8f);
    // Every one of the twelve edges is visited.
    int edges = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // One differing coordinate means the step runs along an edge and not across a face or
        // through the inside.
        const int differing = (points[i].x != points[i - 1].x) + (points[i].y != points[i - 1].y) +
                              (points[i].z != points[i - 1].z);
        EXPECT_EQ(differing, 1) << i;
        ++edges;
    }
    EXPECT_EQ(edges, 15);
}

TEST_F(FigureHalfTest, ConstantColoursFillTheArrays) {
    figure_->SetFlags(figure_->GetFlags() | kFigureConstantColours);
    figure_->SetConstantColours(0x80112233u, 0x44000000u);
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    ASSERT_EQ(device_.draws.size(), 1u);
    // The constant colours are supplied, so the device is not asked to fill them, although the
    // figure is not marked lit.
    EXPECT_EQ(device_.draws[0].params.flags, 0u);
    ASSERT_EQ(device_.draws[0].diffuse.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(device_.draws[0].diffuse[i], 0x80112233u);
        EXPECT_EQ(device_.draws[0].specular[i], 0x44000000u);
    }
}

TEST_F(FigureHalfTest, ConstantColoursWithoutNormalsDrawEmptyArrays) {
    auto* bare = new CCopiedFigure;
    figures_.push_back(bare);
    bare->Init();
    // One position block and no normals. The colour arrays follow the normal blocks, so they come
    // out empty while the draw still goes through.
    bare->GetPositionArray().SetSize(1);
    bare->UseOwnArrays();
    bare->SetFlags(kFigureLoaded | kFigureConstantColours);
    bare->SetClientHalf(dynamic_cast<CFigureSpecific*>(halves_.RegisterInstant(69, -1)));
    EXPECT_EQ(Half(bare).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_EQ(device_.draws[0].params.colourBlockCount, 0u);
    EXPECT_TRUE(device_.draws[0].diffuse.empty());
}

TEST_F(FigureHalfTest, OffsetsBeyondTheVerticesAreIgnored) {
    // Twenty offsets against 2 x 4 = 8 vertices: the last twelve have no vertex and must not be
    // applied past the blocks.
    std::vector<Vector3> offsets(20, Vector3{1.0f, 2.0f, 3.0f});
    figure_->SetVertexOffsets(offsets.data(), int(offsets.size()));
    Half(figure_).Draw(device_, 0, 0, 0, 0, nullptr);
    ASSERT_EQ(device_.draws.size(), 1u);
    const auto& p = device_.draws[0].positions;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x[0], -0.5f + 1.0f);
    EXPECT_EQ(p[1].z[3], 0.5f + 3.0f);
    // The figure's own positions stay as loaded.
    EXPECT_EQ(figure_->GetDrawDescription().positions[1].z[3], 0.5f);
}

TEST_F(FigureHalfTest, LightingIsCachedByTheLitFlag) {
    CLight light(kLightTypePoint);
    light.SetPoint(Vector3{1, 1, 1}, Vector3{0, 0, 2});
    light.SetRange(100.0f);
    CLight* list[1] = {&light};
    CMaterial material;
    material.Init();
    material.Description().ambient[0] = 0.5f;
    for (int c = 0; c < 3; ++c)
        material.Description().diffuse[c] = 1.0f;
    geometry_.SetAmbient(1, 1, 1);
    // The first draw computes the lighting and sets kFigureLit, which lets the next one reuse the
    // colours.
    Half(figure_).DrawFull(device_, LightList{list, 1}, &material, 0x20, nullptr, nullptr, nullptr);
    EXPECT_EQ(geometry_.lightCalls, 1);
    EXPECT_TRUE(figure_->GetFlags() & kFigureLit);
    // Copied out, because later draws append to the list it comes from.
    std::vector<std::uint32_t> first(device_.draws[0].diffuse);
    // The fog value 0x20 ends up in the top byte of the specular colour.
    EXPECT_EQ(device_.draws[0].specular[0], 0x20000000u);
    EXPECT_EQ(device_.draws[0].params.flags & kFigureDrawUnlit, 0u);

    // Another colour from the opposite side, so lighting afresh would change the result. The flag
    // still being set has to prevent that.
    light.SetPoint(Vector3{0, 0, 1}, Vector3{0, 0, -5});
    Half(figure_).DrawFull(device_, LightList{list, 1}, &material, 0x20, nullptr, nullptr, nullptr);
    EXPECT_EQ(geometry_.lightCalls, 1);
    EXPECT_EQ(device_.draws[1].diffuse, first);

    // Changed lights do not clear the flag by themselves; clearing it here is what brings new
    // lighting.
    figure_->SetFlags(figure_->GetFlags() & ~kFigureLit);
    Half(figure_).DrawFull(device_, LightList{list, 1}, &material, 0x20, nullptr, nullptr, nullptr);
    EXPECT_EQ(geometry_.lightCalls, 2);
    EXPECT_NE(device_.draws[2].diffuse, first);
}

TEST_F(FigureHalfTest, LightsAreCarriedIntoFigureSpace) {
    // This placement takes figure (x, y, z) to world (10 - y, 20 + x, 30 + z), so figure (5, 0, 0)
    // lies at world (10, 25, 30).
    Matrix4 place; // turn a quarter about z, then move by (10, 20, 30)
    place(0, 0) = 0.0f;
    place(0, 1) = -1.0f;
    place(1, 0) = 1.0f;
    place(1, 1) = 0.0f;
    place(0, 3) = 10.0f;
    place(1, 3) = 20.0f;
    place(2, 3) = 30.0f;
    library_.PushMatrix(place, kStackObjectToWorld);
    CLight point(kLightTypePoint);
    point.SetPoint(Vector3{1, 1, 1}, Vector3{10, 25, 30});
    CLight sun(kLightTypeDirectional);
    // The direction given is the way the light travels; the working copy holds the opposite,
    // towards the light.
    sun.SetDirectional(Vector3{1, 1, 1}, Vector3{0, -1, 0});
    // The directional light reaches the draw through the render device, not through the list
    // passed to DrawFull.
    renderDevice_.SetLight(&sun);
    CLight* list[1] = {&point};
    CMaterial material;
    material.Init();
    material.Description().diffuse[0] = 0.5f;
    GetSettings().objectsLightingCoeff = 2.0f;
    Half(figure_).DrawFull(device_, LightList{list, 1}, &material, 0, nullptr, nullptr, nullptr);
    // World (10, 25, 30) is (0, 5, 0) from the figure's origin, turned back: (5, 0, 0).
    EXPECT_NEAR(point.State().work.position[0], 5.0f, 1e-6);
    EXPECT_NEAR(point.State().work.position[1], 0.0f, 1e-6);
    EXPECT_NEAR(point.State().work.position[2], 0.0f, 1e-6);
    // Towards the sun: world (0, 1, 0), in figure space (1, 0, 0).
    EXPECT_NEAR(sun.State().work.direction[0], 1.0f, 1e-6);
    EXPECT_NEAR(sun.State().work.direction[1], 0.0f, 1e-6);
    EXPECT_EQ(geometry_.current, &sun);
    // Prepared with the lighting coefficient: 0.5 x 2 x 1.
    EXPECT_FLOAT_EQ(point.State().diffuseProduct[0], 1.0f);
    EXPECT_FLOAT_EQ(sun.State().diffuseProduct[0], 1.0f);
    // The light is a local while the device belongs to the fixture, so the pointer is taken back
    // before it would dangle.
    renderDevice_.SetLight(nullptr);
}

TEST_F(FigureHalfTest, SingularPlacementKeepsLightsInWorldPlace) {
    // Scaling z by 0 leaves the matrix without an inverse, so there is no way into figure space.
    // The move by 4 in x would show if the light were shifted: it has to stay at x = 7.
    Matrix4 flat;
    flat(2, 2) = 0.0f;
    flat(0, 3) = 4.0f;
    library_.PushMatrix(flat, kStackObjectToWorld);
    CLight point(kLightTypePoint);
    point.SetPoint(Vector3{1, 1, 1}, Vector3{7, 8, 9});
    CLight* list[1] = {&point};
    Half(figure_).DrawFull(device_, LightList{list, 1}, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(point.State().work.position[0], 7.0f);
    EXPECT_EQ(point.State().work.position[2], 9.0f);
    EXPECT_EQ(device_.draws.size(), 1u);
}

TEST_F(FigureHalfTest, CrownFlatteningRoundsTowardTheAverage) {
    // Red channels 0, 10, 20, 31 average 15.25; 60 % of the way there and rounded.
    geometry_.scripted = {0xFF000000u, 0xFF0A0000u, 0xFF140000u, 0x7F1F0000u};
    // Each red value c becomes 0.4c + 9.15: 0 gives 9, 10 gives 13, 20 gives 17, and 31 gives
    // 21.55, rounded to 22. Alpha is left as it was, as the 0x7F shows.
    const std::vector<std::uint32_t> flattened = {0xFF090000u, 0xFF0D0000u, 0xFF110000u, 0x7F160000u};
    struct Case {
        const char* name;
        int setting;
        bool flattened;
    };
    // Flattening needs a setting other than 0 and the whole name "crown" in upper or lower case;
    // "crowns" does not match.
    const Case cases[] = {{"crown", 1, true},  {"CROWN", 1, true},   {"Crown", 5, true},
                          {"CROWN", 0, false}, {"crowns", 1, false}, {"trunk", 1, false}};
    for (const Case& c : cases) {
        GetSettings().floraSpecialLight = c.setting;
        // One block has four normals, so the four scripted colours are used once each.
        CCopiedFigure* f = MakeFigure(c.name, 1);
        const std::size_t before = device_.draws.size();
        Half(f).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr);
        ASSERT_EQ(device_.draws.size(), before + 1);
        const auto& colours = device_.draws.back().diffuse;
        EXPECT_EQ(colours, c.flattened ? flattened : geometry_.scripted) << c.name << " " << c.setting;
    }
}

TEST_F(FigureHalfTest, MaterialWithOwnSpecularKeepsSpecularAndSetsFlag8) {
    CMaterial material;
    material.Init();
    material.SetFlags(0x10);
    figure_->GetSpeculars().SetSize(8);
    for (int i = 0; i < 8; ++i)
        figure_->GetSpeculars()[i] = 0x12345678u;
    // Fog 0x40 is passed but must not show in the specular colours: with this material flag the
    // figure's own values stay, and the draw is marked with kFigureDrawSpecular.
    Half(figure_).DrawFull(device_, LightList{}, &material, 0x40, nullptr, nullptr, nullptr);
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_EQ(device_.draws[0].params.flags, kFigureDrawSpecular);
    EXPECT_EQ(device_.draws[0].specular[5], 0x12345678u);
}

// A single texture gives the same kind of draw from either slot; the two-texture draw needs both.
TEST_F(FigureHalfTest, OneTextureFallsBackToTheOneTextureDraw) {
    CTexture first, second;
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, &first, nullptr);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, &second);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, &first, &second);
    ASSERT_EQ(device_.draws.size(), 3u);
    EXPECT_FALSE(device_.draws[0].twoTextures);
    EXPECT_FALSE(device_.draws[1].twoTextures);
    EXPECT_TRUE(device_.draws[2].twoTextures);
}

TEST_F(FigureHalfTest, OwnersMeshDrawsThePartNamedLikeTheFigure) {
    testsupport::TempDir dir;
    CFigureLoader loader(&device_, dir.path().string() + "/", &geometry_);
    auto* mesh = new CFigureMesh(&loader, "model", 0, 0, 0);
    // The test holds a reference of its own, given back at the end by ReleaseRefCounted32.
    mesh->AddRef();
    fw::Bytes image = fw::WritePlainFig(fw::SimpleMesh(3), {Square(1), Square(2), Square(3)}, fw::Bounds{});
    // The part is stored under the figure's name, which is how the draw finds it in the mesh.
    ASSERT_EQ(loader.ReadPart(mesh, "body", image.data(), image.size(), 0, 0, 0), 1);
    MeshOwner owner;
    owner.mesh = mesh;
    figure_->SetFigureOwner(&owner);

    ViewRect rect{};
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0x10, &rect, nullptr, nullptr);
    ASSERT_EQ(device_.draws.size(), 1u);
    // The mesh's part (three blocks), not the figure's own two.
    EXPECT_EQ(device_.draws[0].params.blockCount, 3u);
    // On this path the device gets a fog of 255, and the caller's 0x10 travels in the top byte of
    // the specular colours instead.
    EXPECT_EQ(device_.draws[0].params.fog, 255u);
    EXPECT_EQ(device_.draws[0].diffuse.size(), 12u);
    EXPECT_EQ(device_.draws[0].specular[11], 0x10000000u);
    EXPECT_EQ(rect.right, 30);
    // The mesh keeps a rectangle for the part as well, next to the one returned to the caller.
    EXPECT_EQ(mesh->GetDrawRecord("body").rect.right, 30);
    EXPECT_TRUE(figure_->GetFlags() & kFigureDrawn);

    // With offsets the morphed form is used; with both textures the overlay.
    std::vector<Vector3> offsets(1, Vector3{0, 0, 5});
    // A single offset moves just the first vertex: z becomes 1 + 5 = 6.
    figure_->SetVertexOffsets(offsets.data(), 1);
    CTexture a, b;
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, &a, &b);
    ASSERT_EQ(device_.draws.size(), 2u);
    EXPECT_TRUE(device_.draws[1].twoTextures);
    EXPECT_EQ(device_.draws[1].positions[0].z[0], 6.0f);

    // A part the mesh lacks draws nothing.
    figure_->SetName("tail");
    // Cleared first, so that the check further down shows whether a draw without a part marks the
    // figure lit.
    figure_->SetFlags(figure_->GetFlags() & ~kFigureLit);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, &rect, nullptr, nullptr);
    EXPECT_EQ(device_.draws.size(), 2u);
    EXPECT_FALSE(figure_->GetFlags() & kFigureDrawn);
    // It stays unlit until the mesh holds its part.
    EXPECT_FALSE(figure_->GetFlags() & kFigureLit);
    // The owner is a local and the figure lives on until TearDown, so the link is cut before the
    // owner ends and the mesh is released.
    figure_->SetFigureOwner(nullptr);
    ReleaseRefCounted32(mesh);
}

// Map objects and interface elements point a part's owner data at
// themselves; they own no shared mesh, and the full draw must draw the
// figure's own blocks without taking them for a mesh owner.
TEST_F(FigureHalfTest, OwnerDataThatIsNoMeshOwnerLeavesTheFigureItsOwnBlocks) {
    // It has virtual functions but no relation to CFigureOwner, so treating the pointer as an
    // owner would call a wrong function through its table.
    struct MapObjectLike {
        virtual ~MapObjectLike() = default;
        virtual int Kind() { return 7; }
    } notAnOwner;
    figure_->SetOwnerData(&notAnOwner);
    Half(figure_).DrawFull(device_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_EQ(device_.draws[0].params.blockCount, 2u);
    EXPECT_TRUE(figure_->GetFlags() & kFigureDrawn);
    // Detached before the local object ends, as the figure outlives it.
    figure_->SetOwnerData(nullptr);
}

TEST_F(FigureHalfTest, InconsistentSharedTopologyIsNotDrawn) {
    auto* copy = new CCopiedFigure;
    figures_.push_back(copy);
    copy->Init();
    // The shared topology refers to the vertices of two blocks while the copy holds no positions.
    // Drawing would read past its arrays, so the draw has to notice the mismatch and leave
    // kFigureDrawn clear.
    copy->Copy(*figure_); // topology of two blocks, no positions yet
    copy->SetClientHalf(dynamic_cast<CFigureSpecific*>(halves_.RegisterInstant(69, -1)));
    Half(copy).Draw(device_, 0, 0, 0, 0, nullptr);
    EXPECT_TRUE(device_.draws.empty());
    EXPECT_FALSE(copy->GetFlags() & kFigureDrawn);
}

} // namespace
