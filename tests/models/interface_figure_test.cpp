// Interface figures: the virtual-screen mapping, the mesh builders with their
// refusals, and the draw's order of device calls against a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "models/interface_figure.h"
#include "platform/device_3d.h"
#include "render/visualizator.h"

namespace {

// Records the draw's calls and the transform stacks' tops at the figure draw.
class RecordingDevice final : public CVisualizator {
public:
    // The device holds one reference to its own transform library and gives it back in the
    // destructor, so the stack depths a test reads come from that test's draws alone.
    RecordingDevice() { transformLibrary_ = new CDXTransformLibrary(""); }
    ~RecordingDevice() override {
        transformLibrary_->Release();
        transformLibrary_ = nullptr;
    }
    // The overrides that just return a constant record nothing. A call to one of them leaves the
    // log unchanged, so the exact log comparisons below cannot show that it happened.
    int SetFogColor(std::uint32_t) override { return 1; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    std::uint32_t GetFrameTime() override { return 0; }
    int Clear() override { return 1; }
    std::uint32_t GetZBufferMode() override { return 0; }
    // Both factors go into the entry as decimal numbers, so the expected strings have to be built
    // with std::to_string from the same blend constants.
    int SetBlendModes(std::uint32_t s, std::uint32_t d) override {
        log.push_back("blend " + std::to_string(s) + "," + std::to_string(d));
        return 1;
    }
    // Only whether the pointer is null is recorded and the texture is never dereferenced, which
    // lets a test pass a pointer that is no real texture. The call is logged even when
    // textureResult makes it fail.
    int SetTexture(int stage, CTexture* t) override {
        log.push_back("texture " + std::to_string(stage) + (t ? " set" : " none"));
        return textureResult;
    }
    // The call is passed on to the base class as well as logged, so the base keeps its part of the
    // ambient handling. The draw test expects the earlier colour to be put back at the end.
    void SetAmbientColor(std::uint32_t colour) override {
        CVisualizator::SetAmbientColor(colour);
        // The longest text is 8 characters of "ambient ", 8 hex digits and the terminator, 17
        // bytes in all.
        char text[32];
        std::snprintf(text, sizeof text, "ambient %08X", colour);
        log.push_back(text);
    }
    int DrawTransformed(TexturedVertex*, std::uint32_t, std::uint16_t*, std::uint32_t) override { return 1; }
    int DrawObjectFull(CFigure*, const LightList&, CMaterial*, std::uint8_t, ViewRect*, CTexture*,
                       CTexture*) override {
        return 1;
    }
    int DrawObject(CFigure* f, std::int32_t, std::int32_t, std::int32_t, std::uint8_t fog,
                   ViewRect*) override {
        // The fog byte is promoted to int by std::to_string, so full fog reads as "255" and not as
        // a character.
        log.push_back("draw fog " + std::to_string(fog));
        drawn = f;
        // The matrix is copied during the call because the figure takes its matrices off the
        // stacks before Draw returns; read afterwards, it would be gone.
        top = transformLibrary_->TopMatrix(kStackObjectToScreen);
        for (int s : {kStackObjectToScreen, kStackObjectToClip, kStackObjectToWorld})
            depths.push_back(transformLibrary_->GetDepth(s));
        // The colour is asked for at the moment of drawing, so the test sees what a real device
        // would get from the figure at that point.
        solidColour = f->GetConstantColour();
        return drawResult;
    }
    int DrawPolyline(const CPolyline&) override { return 1; }
    int DrawRibbon(const PointRecord*, std::uint32_t, float, int, float, float, float) override { return 1; }
    int DrawClipped(bool, const PointRecord*, std::uint32_t, const SpriteRecord*) override { return 1; }
    int DrawGroundArrow(const Vector3&, float, const Vector3&, const Vector3&) override { return 1; }
    int DrawRect(int, int, int, int, std::int8_t, bool) override { return 1; }
    int DrawLineStrip(const ScreenPoint*, std::uint32_t, std::uint32_t) override { return 1; }
    int DrawQuad(CTexture*, float, float, float) override { return 1; }
    bool SetGamma(float, float, float) override { return true; }
    void GetGamma(float*, float*, float*) override {}
    bool RestoreSurfaces() override { return true; }

    std::vector<std::string> log;
    // Three depths are appended for each DrawObject call, in the order screen, clip, world.
    // Clearing the log does not clear them, so after a second draw the vector holds six entries.
    std::vector<int> depths;
    CFigure* drawn = nullptr;
    Matrix4 top;
    std::uint32_t solidColour = 0;
    // Setting either result to 0 makes the matching call report failure, which is how the tests
    // reach the two fatal paths of Draw.
    int textureResult = 1;
    int drawResult = 1;
};

// Each test starts with a freshly initialised figure and a fatal handler that throws, so a fatal
// error arrives as a FatalReport the test can catch and examine.
class InterfaceFigureTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        figure.Init();
    }
    void TearDown() override {
        // The figure is shut down while the throwing handler is still installed; the previous
        // handler comes back last.
        figure.Done();
        SetFatalHandler(previous_);
    }

    // Positions are stored in blocks of four with separate x, y, z and w arrays. Vertex 5, for
    // example, is entry 1 of block 1.
    Vector3 Vertex(int i) {
        const PositionBlock& b = figure.GetDrawDescription().positions[i / 4];
        return Vector3{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
    }
    FigureTexCoord Coord(int i) { return figure.GetDrawDescription().texCoords[i]; }
    FigureWedge Corner(int i) { return figure.GetDrawDescription().wedges[i]; }
    std::vector<int> Indices() {
        const FigureDrawDescription& d = figure.GetDrawDescription();
        // The indices are widened to int so that they compare directly with a brace-written
        // vector.
        return std::vector<int>(d.indices, d.indices + d.indexCount);
    }
    void ExpectEmpty() {
        const FigureDrawDescription& d = figure.GetDrawDescription();
        EXPECT_EQ(d.positionCount, 0u);
        EXPECT_EQ(d.wedgeCount, 0u);
        EXPECT_EQ(d.indexCount, 0u);
        EXPECT_EQ(d.texCoordCount, 0u);
    }

    FatalHandler previous_ = nullptr;
    CI3DFigure figure;
};

TEST_F(InterfaceFigureTest, InitialStateIsShownWhiteUnscaledAtDepthTen) {
    EXPECT_EQ(figure.visible, 1);
    for (float c : figure.colour)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(figure.GetScale(), 1.0f);
    EXPECT_EQ(figure.material, nullptr);
    EXPECT_EQ(figure.texture, nullptr);
    EXPECT_EQ(figure.argb, 0xFFFFFFFFu);
    EXPECT_FALSE(figure.additive);
    EXPECT_FALSE(figure.GetFlags() & kI3DSolidColour);
    EXPECT_EQ(figure.GetLocalPosition().z, 10.0f);
    // Without the solid colour flag the figure reports opaque black, although argb is white. The
    // draw test sets the flag and gets argb itself back.
    EXPECT_EQ(figure.GetConstantColour(), 0xFF000000u);
}

// A screen point (x, y) at depth z maps to ((x * 0.0025 - 1) * 0.48157462 * z, (y * 0.0025 - 0.75)
// * 0.48157462 * z). The middle, (400, 300), gives 0 at any depth. For (0, 0) at depth 10 the
// result is -1 * 4.8157462 and -0.75 * 4.8157462 = -3.6118097.
TEST_F(InterfaceFigureTest, ScreenMappingAndItsInverse) {
    struct Case {
        float x, y, z;
        float cx, cy;
    };
    const Case cases[] = {
        {400, 300, 3, 0.0f, 0.0f},
        {400, 300, 10, 0.0f, 0.0f},
        {0, 0, 10, -4.8157462f, -3.6118097f},
        {800, 600, 1, 0.48157462f, 0.36118097f},
        {100, 550, 7.5f, (100 * 0.0025f - 1) * 0.48157462f * 7.5f,
         (550 * 0.0025f - 0.75f) * 0.48157462f * 7.5f},
    };
    for (const Case& c : cases) {
        figure.SetScreenPosition(c.x, c.y, c.z);
        const Vector3& p = figure.GetLocalPosition();
        EXPECT_NEAR(p.x, c.cx, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.cy, 1e-5f) << c.x << "," << c.y;
        EXPECT_EQ(p.z, c.z);
        // The outputs start at -1, a value no case expects, so a result that was never written
        // fails the checks.
        float x = -1, y = -1, z = -1;
        figure.GetScreenPosition(&x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
        EXPECT_EQ(z, c.z);
    }
    // At depth 0 there is no screen point, and no division by 0.
    figure.SetLocalPosition(Vector3{1.0f, 2.0f, 0.0f});
    // Starting from -1 shows that all three outputs are really written as 0 and not merely left
    // alone.
    float x = -1, y = -1, z = -1;
    figure.GetScreenPosition(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
}

TEST_F(InterfaceFigureTest, ScaleSetsTheDiagonalOrItsYEntry) {
    figure.SetScale(2.5f);
    EXPECT_EQ(figure.scale(0, 0), 2.5f);
    EXPECT_EQ(figure.scale(1, 1), 2.5f);
    EXPECT_EQ(figure.scale(2, 2), 2.5f);
    EXPECT_EQ(figure.scale(3, 3), 1.0f);
    // Only the (1, 1) entry changes, and GetScale still answers 2.5, so the uniform scale is not
    // read back from the y entry. Calling SetScale later would have to overwrite this entry again.
    figure.SetScaleY(0.5f);
    EXPECT_EQ(figure.GetScale(), 2.5f);
    EXPECT_EQ(figure.scale(1, 1), 0.5f);
}

// The rectangle is 200 by 60 virtual pixels and the divisor 100, so the mesh is 2 by 0.6 units
// around its own centre: x runs from -1 to 1 and y from -0.3 to 0.3. The figure is then placed at
// the rectangle's centre, (200, 230).
TEST_F(InterfaceFigureTest, QuadVerticesCoordinatesPlacementAndScale) {
    ASSERT_TRUE(figure.BuildQuad(10.0f, 100.0f, 100, 200, 300, 260, 40, 8, 80, 120));
    const FigureDrawDescription& d = figure.GetDrawDescription();
    EXPECT_EQ(d.positionCount, 1u);
    EXPECT_EQ(d.normalCount, 1u);
    EXPECT_EQ(d.wedgeCount, 4u);
    EXPECT_EQ(d.texCoordCount, 4u);
    // Vertices run top left, bottom left, top right, bottom right. The two triangles share the
    // edge 1-2 and wind the same way, so culling treats both alike.
    EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 2, 1, 3, 2}));
    const float v[4][2] = {{-1.0f, -0.3f}, {-1.0f, 0.3f}, {1.0f, -0.3f}, {1.0f, 0.3f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Vertex(i).x, v[i][0], 1e-6f);
        EXPECT_NEAR(Vertex(i).y, v[i][1], 1e-6f);
        EXPECT_EQ(Vertex(i).z, 0.0f);
        EXPECT_EQ(d.positions[0].w[i], 1.0f);
        EXPECT_EQ(Corner(i).position, i);
        // All corners share normal 0, so a single normal block is enough however many corners a
        // mesh has.
        EXPECT_EQ(Corner(i).normal, 0);
        EXPECT_EQ(Corner(i).texCoord, i);
        EXPECT_EQ(d.normals[0].z[i], 1.0f);
    }
    const float t[4][2] = {{40, 8}, {40, 120}, {80, 8}, {80, 120}};
    for (int i = 0; i < 4; ++i) {
        // Half a texel is added to aim at the texel's centre: pixel 40 gives 40 / 256 + 1 / 512 =
        // 0.158203. In v the picture's rows are also turned over, so row 8 gives 1 - 8 / 256 - 1 /
        // 512 = 0.966797.
        EXPECT_FLOAT_EQ(Coord(i).u, t[i][0] / 256 + 1.0f / 512);
        EXPECT_FLOAT_EQ(Coord(i).v, 1 - t[i][1] / 256 - 1.0f / 512);
    }
    float x, y, z;
    figure.GetScreenPosition(&x, &y, &z);
    EXPECT_NEAR(x, 200.0f, 1e-3f);
    EXPECT_NEAR(y, 230.0f, 1e-3f);
    EXPECT_EQ(z, 10.0f);
    // At depth 10 one virtual pixel measures 10 * 0.48157462 * 0.0025 = 0.012039 units, and a mesh
    // unit stands for 100 pixels, hence a scale of about 1.2039. Divisor and depth thus cancel out
    // of the size on screen.
    EXPECT_FLOAT_EQ(figure.GetScale(), 100.0f * 10.0f * 0.48157462f * 0.0025f);
}

// Coordinate 0 takes the first texture point and coordinate 3 the second, so swapped ends mirror
// the picture. Only a swap in x moves both ends one pixel left, 80 to 79 and 40 to 39; a swap in y
// moves nothing.
TEST_F(InterfaceFigureTest, QuadTextureRectanglesMirrorAndFlip) {
    struct Case {
        float tx1, ty1, tx2, ty2;
        float u0, v0, u3, v3; // pixels of coordinates 0 and 3
    };
    const Case cases[] = {
        {40, 176, 80, 128, 40, 176, 80, 128}, // upside down
        {80, 8, 40, 120, 79, 8, 39, 120},     // mirrored and one pixel left
        {80, 176, 40, 128, 79, 176, 39, 128}, // both
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(figure.BuildQuad(3.0f, 100.0f, 0, 0, 50, 50, c.tx1, c.ty1, c.tx2, c.ty2));
        EXPECT_FLOAT_EQ(Coord(0).u, c.u0 / 256 + 1.0f / 512);
        EXPECT_FLOAT_EQ(Coord(0).v, 1 - c.v0 / 256 - 1.0f / 512);
        EXPECT_FLOAT_EQ(Coord(3).u, c.u3 / 256 + 1.0f / 512);
        EXPECT_FLOAT_EQ(Coord(3).v, 1 - c.v3 / 256 - 1.0f / 512);
    }
}

TEST_F(InterfaceFigureTest, GridTilesTheRectangleFromItsTopLeft) {
    // Three columns by two rows need 4 * 3 = 12 points, but each of the 6 cells has its own 4
    // corners and 6 indices. The 4 texture coordinates are shared by the cells, so the texture
    // rectangle repeats in each one.
    ASSERT_TRUE(figure.BuildGrid(5.0f, 100.0f, 100, 100, 400, 300, 0, 0, 64, 64, 3, 2));
    const FigureDrawDescription& d = figure.GetDrawDescription();
    EXPECT_EQ(d.positionCount, 3u); // 12 points
    EXPECT_EQ(d.wedgeCount, 24u);
    EXPECT_EQ(d.indexCount, 36u); // 12 triangles
    EXPECT_EQ(d.texCoordCount, 4u);
    // Point (i, j) = (i w, j h), w = 300 / 100 / 3, h = 200 / 100 / 2.
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i) {
            EXPECT_FLOAT_EQ(Vertex(j * 4 + i).x, float(i));
            EXPECT_FLOAT_EQ(Vertex(j * 4 + i).y, float(j));
        }
    // The second row's second cell: top-left point 5.
    const int c = 4 * 4;
    // With 4 points to a row, row 1 column 1 starts at point 1 * 4 + 1 = 5. The point below is 5 +
    // 4 = 9, the one to the right 6, and the far corner 10. This is cell 4, so its corners begin
    // at 16 and its indices at 24.
    EXPECT_EQ(Corner(c).position, 5);
    EXPECT_EQ(Corner(c + 1).position, 9);
    EXPECT_EQ(Corner(c + 2).position, 6);
    EXPECT_EQ(Corner(c + 3).position, 10);
    EXPECT_EQ(Corner(c + 3).texCoord, 3);
    const std::vector<int> idx = Indices();
    EXPECT_EQ(std::vector<int>(idx.begin() + 24, idx.begin() + 30),
              (std::vector<int>{16, 17, 18, 17, 19, 18}));
    float x, y, z;
    figure.GetScreenPosition(&x, &y, &z);
    // A grid is placed by its top-left point, unlike the quad, which is placed by its centre.
    EXPECT_NEAR(x, 100.0f, 1e-3f);
    EXPECT_NEAR(y, 100.0f, 1e-3f);
}

TEST_F(InterfaceFigureTest, FramesRingsDiscsAndTriangles) {
    // Frame: eight vertices, four bands with corners taken round the frame.
    ASSERT_TRUE(figure.BuildFrame(4.0f, 10.0f, 0, 0, 200, 100, 10, 0, 0, 32, 8));
    EXPECT_EQ(figure.GetDrawDescription().wedgeCount, 16u);
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 24u);
    // Outer and inner vertices alternate here. Half of 200 over the divisor 10 is 10, and the band
    // takes 10 / 10 = 1 off, so inner vertex 1 lies at (-9, -4) inside outer vertex 0.
    EXPECT_FLOAT_EQ(Vertex(1).x, -9.0f);
    EXPECT_FLOAT_EQ(Vertex(1).y, -4.0f);
    EXPECT_FLOAT_EQ(Vertex(4).x, 10.0f);
    EXPECT_FLOAT_EQ(Vertex(4).y, 5.0f);
    EXPECT_EQ(Corner(14).position, 0); // the left band wraps to the first vertices
    EXPECT_EQ(Corner(15).position, 1);

    // Picture frame: texture insets in proportion.
    ASSERT_TRUE(figure.BuildPictureFrame(4.0f, 10.0f, 0, 0, 200, 100, 10, 0, 0, 100, 50));
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 24u);
    // The 10 pixel band is 10 / 200 of the width and 10 / 100 of the height, so the inset is 5
    // texture pixels both ways: u starts at 5 and the lower v at 50 - 5 = 45. Here vertices 4 to 7
    // are the inner ones.
    EXPECT_FLOAT_EQ(Coord(4).u, 5.0f / 256 + 1.0f / 512);
    EXPECT_FLOAT_EQ(Coord(7).v, 1 - 45.0f / 256 - 1.0f / 512);
    EXPECT_FLOAT_EQ(Vertex(7).x, 9.0f);

    // Disc: a fan of count - 2 triangles.
    ASSERT_TRUE(figure.BuildDisc(2.0f, 10.0f, 400, 300, 50, 8, 128, 128, 64));
    // Eight rim points fill two blocks, and the fan starts from rim point 0 with no centre vertex,
    // giving 6 triangles. Point 0 lies at angle 0, at x = 50 / 10 = 5 and texture column 128 + 64
    // = 192; point 2 is a quarter turn on.
    EXPECT_EQ(figure.GetDrawDescription().positionCount, 2u);
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 18u);
    EXPECT_EQ(Indices()[0], 0);
    EXPECT_EQ(Indices()[1], 2);
    EXPECT_EQ(Indices()[2], 1);
    EXPECT_FLOAT_EQ(Vertex(0).x, 5.0f);
    EXPECT_NEAR(Vertex(2).y, 5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Coord(0).u, 192.0f / 256 + 1.0f / 512);

    // Ring: the last segment closes on the first vertices.
    ASSERT_TRUE(figure.BuildRing(2.0f, 10.0f, 400, 300, 40, 6, 5, 0, 0, 16, 16));
    EXPECT_EQ(figure.GetDrawDescription().wedgeCount, 24u);
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 36u);
    // Six segments have 4 corners each, so the last one owns corners 20 to 23, and its second pair
    // returns to vertices 0 and 1.
    EXPECT_EQ(Corner(22).position, 0);
    EXPECT_EQ(Corner(23).position, 1);
    // Vertex 1 is on the inner edge: (40 - 5) / 10 = 3.5.
    EXPECT_FLOAT_EQ(Vertex(1).x, 3.5f);

    // Triangle: relative to its first point, a fourth vertex unused.
    ASSERT_TRUE(figure.BuildTriangle(3.0f, 100.0f, 100, 100, 150, 100, 100, 180, 0, 0, 10, 0, 0, 10));
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 3u);
    EXPECT_FLOAT_EQ(Vertex(1).x, 0.5f);
    EXPECT_FLOAT_EQ(Vertex(2).y, 0.8f);
    float x, y, z;
    figure.GetScreenPosition(&x, &y, &z);
    EXPECT_NEAR(x, 100.0f, 1e-3f);
    EXPECT_NEAR(y, 100.0f, 1e-3f);
}

TEST_F(InterfaceFigureTest, NumbersThatMakeNoMeshLeaveItEmpty) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        bool (*build)(CI3DFigure&);
    };
    // The large counts exceed what 16 bits can number: 200 * 100 cells need 80000 corners, and so
    // do 20000 ring segments. For 65536 by 65536 the cell count is 2 to the power 32, which is 0
    // in 32-bit arithmetic, so a check made on the wrapped product would let it through. NaN fails
    // every ordered comparison, so a test for zero alone would not catch it.
    const Case cases[] = {
        {"quad, divisor 0", [](CI3DFigure& f) { return f.BuildQuad(1, 0, 0, 0, 10, 10, 0, 0, 1, 1); }},
        {"quad, depth 0", [](CI3DFigure& f) { return f.BuildQuad(0, 100, 0, 0, 10, 10, 0, 0, 1, 1); }},
        {"quad, divisor NaN", [](CI3DFigure& f) { return f.BuildQuad(1, NAN, 0, 0, 10, 10, 0, 0, 1, 1); }},
        {"grid, 0 columns",
         [](CI3DFigure& f) { return f.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, 0, 2); }},
        {"grid, 0 rows", [](CI3DFigure& f) { return f.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, 2, 0); }},
        {"grid, negative",
         [](CI3DFigure& f) { return f.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, -3, -3); }},
        {"grid, too many corners",
         [](CI3DFigure& f) { return f.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, 200, 100); }},
        {"grid, wrapping product",
         [](CI3DFigure& f) { return f.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, 65536, 65536); }},
        {"frame, divisor 0", [](CI3DFigure& f) { return f.BuildFrame(1, 0, 0, 0, 10, 10, 2, 0, 0, 1, 1); }},
        {"picture frame, empty",
         [](CI3DFigure& f) { return f.BuildPictureFrame(1, 100, 5, 0, 5, 10, 2, 0, 0, 1, 1); }},
        {"disc, too few points", [](CI3DFigure& f) { return f.BuildDisc(1, 100, 0, 0, 10, 2, 0, 0, 1); }},
        {"disc, too many points",
         [](CI3DFigure& f) { return f.BuildDisc(1, 100, 0, 0, 10, 70000, 0, 0, 1); }},
        {"ring, too many segments",
         [](CI3DFigure& f) { return f.BuildRing(1, 100, 0, 0, 10, 20000, 2, 0, 0, 1, 1); }},
        {"ring, depth 0", [](CI3DFigure& f) { return f.BuildRing(0, 100, 0, 0, 10, 8, 2, 0, 0, 1, 1); }},
        {"triangle, divisor 0",
         [](CI3DFigure& f) { return f.BuildTriangle(1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1); }},
    };
    for (const Case& c : cases) {
        // A valid quad is built before each case, so the empty arrays afterwards prove that the
        // refusing builder cleared the old mesh.
        ASSERT_TRUE(figure.BuildQuad(1, 100, 0, 0, 10, 10, 0, 0, 1, 1));
        EXPECT_FALSE(c.build(figure)) << c.name;
        ExpectEmpty();
    }
    // The largest grid that fits is built.
    EXPECT_TRUE(figure.BuildGrid(1, 100, 0, 0, 10, 10, 0, 0, 1, 1, 128, 127));
    EXPECT_EQ(figure.GetDrawDescription().wedgeCount, 4u * 128 * 127);
}

// The mesh is prepared, each array is sized, and only then are the arrays committed to the draw
// description. Vertices are counted in blocks of four, so 2 stands for 8 vertices. Depth 0, w 1
// and normal index 0 are filled in without being written by the caller.
TEST_F(InterfaceFigureTest, RawMeshOperationsSizeAndPublishTheArrays) {
    figure.PrepareMesh();
    figure.SetVertexBlockCount(2);
    figure.SetTexCoordCount(5);
    figure.SetCornerCount(6);
    figure.SetTriangleIndexCount(9);
    figure.CommitMeshArrays();
    const FigureDrawDescription& d = figure.GetDrawDescription();
    EXPECT_EQ(d.positionCount, 2u);
    EXPECT_EQ(d.normalCount, 1u);
    EXPECT_EQ(d.texCoordCount, 5u);
    EXPECT_EQ(d.wedgeCount, 6u);
    EXPECT_EQ(d.indexCount, 9u);
    EXPECT_EQ(figure.GetColours().GetSize(), 4);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d.positions[b].z[i], 0.0f);
            EXPECT_EQ(d.positions[b].w[i], 1.0f);
        }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.wedges[i].normal, 0);
}

TEST_F(InterfaceFigureTest, DrawBindsPlacesColoursAndRestores) {
    RecordingDevice device;
    device.SetAmbientColor(0xFF323232u);
    // Clearing after the ambient colour is set keeps that call out of the expected log, while the
    // colour remains for Draw to restore.
    device.log.clear();
    ASSERT_TRUE(figure.BuildQuad(10.0f, 100.0f, 100, 100, 200, 200, 0, 0, 64, 64));
    figure.colour[0] = 0.5f;
    figure.colour[2] = 0.25f;
    CTexture* picture = reinterpret_cast<CTexture*>(&figure); // only compared, never used
    figure.texture = picture;
    EXPECT_EQ(figure.Draw(&device), 1);
    // Colour 0.5, 1, 0.25 becomes 80, FF, 40 in hex. Cutting off 0.5 * 255 = 127.5 and 0.25 * 255
    // = 63.75 would give 7F and 3F and fail here.
    EXPECT_EQ(device.log, (std::vector<std::string>{"texture 0 set", "ambient FF80FF40", "draw fog 255",
                                                    "ambient FF323232"}));
    EXPECT_EQ(device.drawn, &figure);
    // Two matrices lie on each of the three stacks while the figure is drawn, and none remain once
    // Draw has returned.
    EXPECT_EQ(device.depths, (std::vector<int>{2, 2, 2}));
    // Mesh point (0.5, 0.5) lands at the quad's corner (200, 200) at depth 10.
    const Matrix4& m = device.top;
    // Vectors are columns here, with the translation in column 3, and the mesh lies at z 0, so
    // column 2 drops out. The centre (150, 150) gives x = -3.00984; adding half the scale,
    // 0.60197, gives the expected -2.40787.
    const float x = 0.5f * (m(0, 0) + m(0, 1)) + m(0, 3), y = 0.5f * (m(1, 0) + m(1, 1)) + m(1, 3);
    const float z = m(2, 3);
    EXPECT_NEAR(x, (200 * 0.0025f - 1) * 0.48157462f * 10, 1e-5f);
    EXPECT_NEAR(y, (200 * 0.0025f - 0.75f) * 0.48157462f * 10, 1e-5f);
    EXPECT_EQ(z, 10.0f);
    for (int s : {kStackObjectToScreen, kStackObjectToClip, kStackObjectToWorld})
        EXPECT_EQ(device.GetTransformLibrary()->GetDepth(s), 0);

    // Solid colour and additive blending: no texture, the ARGB colour.
    device.log.clear();
    figure.SetFlags(figure.GetFlags() | kI3DSolidColour);
    figure.argb = 0x80112233u;
    // Additive blending has to be set before the draw and put back to the ordinary alpha blend
    // after it, otherwise later figures would be drawn additively too.
    figure.additive = true;
    EXPECT_EQ(figure.Draw(&device), 1);
    EXPECT_EQ(device.solidColour, 0x80112233u);
    using namespace platform::rs;
    EXPECT_EQ(device.log,
              (std::vector<std::string>{
                  "texture 0 none", "ambient FF80FF40",
                  "blend " + std::to_string(kBlendSrcAlpha) + "," + std::to_string(kBlendOne), "draw fog 255",
                  "blend " + std::to_string(kBlendSrcAlpha) + "," + std::to_string(kBlendInvSrcAlpha),
                  "ambient FF323232"}));

    // Hidden: nothing at all.
    device.log.clear();
    figure.visible = 0;
    // A hidden figure still reports success, so a caller does not mistake it for a failed draw.
    EXPECT_EQ(figure.Draw(&device), 1);
    EXPECT_TRUE(device.log.empty());
}

TEST_F(InterfaceFigureTest, DrawFailuresAreFatalWithTheirMessages) {
    RecordingDevice device;
    ASSERT_TRUE(figure.BuildQuad(10.0f, 100.0f, 100, 100, 200, 200, 0, 0, 64, 64));
    device.textureResult = 0;
    try {
        figure.Draw(&device);
        // This line is reached only if Draw returned normally, so a missing fatal error fails the
        // test instead of passing unnoticed.
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "CI3DFigure::Draw.\n SetTexture failed.\n");
    }
    // The texture call must succeed again, or Draw would stop there and never reach the failing
    // object draw.
    device.textureResult = 1;
    device.drawResult = 0;
    try {
        figure.Draw(&device);
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "CI3DFigure::Draw.\n CFigure::Draw failed.\n");
    }
    // The stacks are balanced after the failed draw.
    for (int s : {kStackObjectToScreen, kStackObjectToClip, kStackObjectToWorld})
        EXPECT_EQ(device.GetTransformLibrary()->GetDepth(s), 0);
}

} // namespace
