// Pixel tests of the OpenGL 3D device: small draws into an off-screen target,
// read back at a few pixels and compared with values worked out from the
// rasterisation and combiner rules (tolerance 1 per channel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_3d.h"
#include "platform/display.h"

// Allocations the software GL driver keeps in memory the leak checker does not
// scan (its compiled shaders) are the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its unmangled name, hence the extern "C". Each line of
    // the text is one pattern to ignore.
    return "leak:swrast_dri.so\nleak:libLLVM\nleak:libgallium\n";
}

namespace {

using namespace platform;

// One window and context for the whole run.
DisplayWindow* g_window = nullptr;

// Prepares the process for drawing without a screen and opens the one window. The variables must
// be set before the window is created, because SDL and the GL driver read them while starting up.
class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The last argument 0 keeps a value that is already set, so a run can choose another
        // driver from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        // The software rasteriser draws on the calling thread: no worker threads
        // for the leak checker to stop at exit.
        setenv("LP_NUM_THREADS", "0", 0);
        std::string error;
        // Kept to the end of the process: the GL driver's own allocations stay
        // reachable instead of being orphaned when its module unloads.
        g_window = DisplayWindow::Create("device test", 64, 64, false, &error).release();
        // A failure is only printed here. The pointer stays null, and the fixture's SetUp then
        // fails each test with an assertion.
        if (!g_window)
            std::fprintf(stderr, "no window: %s\n", error.c_str());
    }
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

// One vertex in the memory layout that kTextured describes: 16 bytes of position and rhw, 4 for
// each of the two colours and 8 for u and v. The order of the fields must not change, as the
// device reads them by offset.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t diffuse, specular;
    float u, v;
};
// Padding or a new field would shift each vertex after the first in the arrays passed to the
// device.
static_assert(sizeof(Vertex) == 32);
// Must match Vertex. Without the 0x100 bit the stride falls from 32 to 24, the size of a vertex
// without u and v.
constexpr std::uint32_t kTextured = 0x1C4;

std::uint32_t Channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// Each channel of a and b within tol.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tol = 1,
                                bool alpha = false) {
    // Alpha is skipped unless it is asked for, which is why many expected colours below carry
    // alpha 0.
    for (int shift : {0, 8, 16, 24}) {
        if (shift == 24 && !alpha)
            continue;
        // The channels become signed first, so that a darker pixel gives a negative difference and
        // not a huge unsigned one.
        int d = static_cast<int>(Channel(actual, shift)) - static_cast<int>(Channel(expected, shift));
        if (std::abs(d) > tol) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "actual 0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

// Packs four channels that must lie in 0 to 255; a larger value would spill into the channel
// above. The casts come before the shifts, because an alpha of 128 or more shifted by 24 does not
// fit a signed int.
std::uint32_t Argb(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// Gives each test its own off-screen target with a known device state. A test usually makes
// textures, sets states, draws with Rect or FullRect and compares single pixels. Open can be
// called again for another size or a new start; textures come from the current target's device, so
// they are made after it.
class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_window, nullptr);
        g_window->MakeCurrent();
        Open(8, 8, ZBufferFormat{kZFormatDepth, 24, 0});
    }

    // Replaces the target. The old one is released before the new one is created, and the states
    // set on the old device are gone with it. An assertion that fails in here leaves only this
    // helper, not the calling test.
    void Open(int w, int h, ZBufferFormat z) {
        target_.reset();
        std::string error;
        target_ = CreateOffscreenTarget(w, h, z, &error);
        ASSERT_NE(target_, nullptr) << error;
        Device3D& d = dev();
        // A plain starting point: no culling, stage 0 passes the diffuse colour.
        d.SetRenderState(RenderState::CullMode, rs::kCullNone);
        d.SetRenderState(RenderState::ZEnable, 0);
        d.SetStageState(0, StageState::ColourOp, tso::kSelectArg1);
        d.SetStageState(0, StageState::ColourArg1, tso::kArgDiffuse);
        d.SetStageState(0, StageState::AlphaOp, tso::kSelectArg1);
        d.SetStageState(0, StageState::AlphaArg1, tso::kArgDiffuse);
        // The scene stays open for the test to draw in, so tests call neither BeginScene nor
        // EndScene unless they check those calls.
        ASSERT_EQ(d.BeginScene(), kDeviceOk);
        ASSERT_EQ(d.Clear(kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0), kDeviceOk);
    }

    Device3D& dev() { return target_->Device(); }

    // Reads back the whole target on each call and picks one pixel, with rows stored from the top
    // down. The result shows what has been drawn up to this call.
    std::uint32_t Pixel(int x, int y) {
        pixels_ = target_->ReadPixels();
        return pixels_[static_cast<std::size_t>(y) * target_->Width() + x];
    }

    // A screen rectangle from (x0, y0) to (x1, y1), clockwise on screen.
    void Rect(float x0, float y0, float x1, float y1, float z, std::uint32_t diffuse,
              std::uint32_t specular = 0xFF000000u, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        // With rhw 1 the texture coordinates run evenly over the screen, without perspective.
        Vertex v[4] = {{x0, y0, z, 1, diffuse, specular, u0, v0},
                       {x1, y0, z, 1, diffuse, specular, u1, v0},
                       {x1, y1, z, 1, diffuse, specular, u1, v1},
                       {x0, y1, z, 1, diffuse, specular, u0, v1}};
        // Two triangles share the diagonal from corner 0 to corner 2, and both keep the clockwise
        // order.
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, v, 4, idx, 6),
                  kDeviceOk);
    }

    void FullRect(std::uint32_t diffuse, std::uint32_t specular = 0xFF000000u, float z = 0.5f) {
        // Pixel centres lie on whole coordinates, so pixel 0 reaches from -0.5 to 0.5 and a target
        // 8 wide from -0.5 to 7.5. With u from 0 to 1 over that span, pixel x samples (x + 0.5) /
        // 8.
        Rect(-0.5f, -0.5f, target_->Width() - 0.5f, target_->Height() - 0.5f, z, diffuse, specular);
    }

    std::unique_ptr<DeviceTexture> Texture(int w, int h, const std::vector<std::uint32_t>& argb) {
        std::unique_ptr<DeviceTexture> t;
        EXPECT_EQ(dev().CreateTexture(w, h, 1, Format8888(), &t), kDeviceOk);
        // The view takes a pointer to writable memory, so the const input is copied first.
        std::vector<std::uint32_t> copy = argb;
        PixelView view;
        view.memory = reinterpret_cast<std::uint8_t*>(copy.data());
        // The pitch counts bytes, at four per pixel.
        view.pitch = w * 4;
        view.width = w;
        view.height = h;
        view.format = Format8888();
        EXPECT_EQ(t->UploadLevel(0, view), kDeviceOk);
        return t;
    }

    // Sets the colour and alpha halves of one stage in one call, each as operation, first
    // argument, second argument. Callers pass 0 for a second argument that the operation does not
    // use.
    void Stage(int s, std::uint32_t cop, std::uint32_t c1, std::uint32_t c2, std::uint32_t aop,
               std::uint32_t a1, std::uint32_t a2) {
        dev().SetStageState(s, StageState::ColourOp, cop);
        dev().SetStageState(s, StageState::ColourArg1, c1);
        dev().SetStageState(s, StageState::ColourArg2, c2);
        dev().SetStageState(s, StageState::AlphaOp, aop);
        dev().SetStageState(s, StageState::AlphaArg1, a1);
        dev().SetStageState(s, StageState::AlphaArg2, a2);
    }

    std::unique_ptr<OffscreenTarget> target_;
    std::vector<std::uint32_t> pixels_;
};

// ---- rasterisation ----

TEST_F(GLDeviceTest, PixelCentresOnLeftAndTopEdgesAreInside) {
    // Coordinates 1 to 3 cover the centres of pixels 1 and 2. Centre 1 lies on the left or top
    // edge and counts as inside, centre 3 on the right or bottom edge and does not, so
    // neighbouring rectangles never draw a pixel twice.
    Rect(1, 1, 3, 3, 0.5f, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(1, 1), 0xFFFFFF));
    EXPECT_TRUE(Near(Pixel(2, 2), 0xFFFFFF));
    EXPECT_TRUE(Near(Pixel(0, 1), 0x000000));
    EXPECT_TRUE(Near(Pixel(1, 0), 0x000000));
    EXPECT_TRUE(Near(Pixel(3, 2), 0x000000)); // right edge at x = 3
    EXPECT_TRUE(Near(Pixel(2, 3), 0x000000)); // bottom edge at y = 3
}

TEST_F(GLDeviceTest, FourByFourTextureMapsTexelToPixel) {
    Open(4, 4, ZBufferFormat{});
    std::vector<std::uint32_t> texels(16);
    // The red steps of 16 make all sixteen texels differ. The comparison below uses tolerance 0,
    // so a lookup that mixes in a neighbour shows up.
    for (int i = 0; i < 16; ++i)
        texels[i] = Argb(255, i * 16, 255 - i * 16, (i * 37) & 0xFF);
    auto t = Texture(4, 4, texels);
    dev().SetTexture(0, t.get());
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(Near(Pixel(x, y), texels[y * 4 + x], 0)) << x << "," << y;
}

TEST_F(GLDeviceTest, LinearFilterAveragesNeighbours) {
    Open(2, 1, ZBufferFormat{});
    auto t = Texture(2, 1, {Argb(255, 0, 0, 0), Argb(255, 200, 100, 50)});
    dev().SetTexture(0, t.get());
    dev().SetStageState(0, StageState::MagFilter, tso::kFilterLinear);
    dev().SetStageState(0, StageState::MinFilter, tso::kFilterLinear);
    dev().SetStageState(0, StageState::AddressU, tso::kAddressClamp);
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    // u at the pixel centres: 0.5 and 1.0 of the texture -> between texels and at the right texel's far half.
    Rect(-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 0.25f, 0.0f, 1.25f, 1.0f);
    // u runs from 0.25 to 1.25 over two pixels, so pixel 0 samples u = 0.5. That is halfway
    // between the texel centres at 0.25 and 0.75, and half of (200, 100, 50) is (100, 50, 25).
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(255, 100, 50, 25)));
}

// ---- combiners ----

struct CombinerCase {
    const char* name;
    std::uint32_t op;
    std::uint32_t arg1, arg2;
    // Works out one colour channel from the texture channel t, the diffuse channel d and the
    // texture alpha ta, all from 0 to 255.
    int (*expect)(int t, int d, int ta);
};

int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// In stage 0 the current colour is the diffuse colour, so d stands for kArgCurrent throughout.
// Adding 127 before dividing by 255 rounds to the nearest value: modulating 0xC0 with 0xA0 gives
// (192 * 160 + 127) / 255 = 120.
const CombinerCase kCombinerCases[] = {
    {"modulate", tso::kModulate, tso::kArgTexture, tso::kArgCurrent,
     [](int t, int d, int) { return (t * d + 127) / 255; }},
    {"modulate2x", tso::kModulate2x, tso::kArgTexture, tso::kArgCurrent,
     [](int t, int d, int) { return Clamp255((2 * t * d + 127) / 255); }},
    {"add", tso::kAdd, tso::kArgTexture, tso::kArgCurrent, [](int t, int d, int) { return Clamp255(t + d); }},
    {"blendtexturealpha", tso::kBlendTextureAlpha, tso::kArgTexture, tso::kArgCurrent,
     [](int t, int d, int ta) { return (t * ta + d * (255 - ta) + 127) / 255; }},
    {"selectarg1", tso::kSelectArg1, tso::kArgTexture, tso::kArgCurrent, [](int t, int, int) { return t; }},
    {"selectarg2", tso::kSelectArg2, tso::kArgTexture, tso::kArgCurrent, [](int, int d, int) { return d; }},
    {"disable", tso::kDisable, tso::kArgTexture, tso::kArgCurrent, [](int, int d, int) { return d; }},
    {"complement", tso::kSelectArg1, tso::kArgTexture | tso::kArgComplement, tso::kArgCurrent,
     [](int t, int, int) { return 255 - t; }},
    {"alphareplicate", tso::kSelectArg1, tso::kArgTexture | tso::kArgAlphaReplicate, tso::kArgCurrent,
     [](int, int, int ta) { return ta; }},
};

TEST_F(GLDeviceTest, ColourOperationsFollowTheirFormulas) {
    // The channels are chosen so that some results pass 255: the add case has green 0x80 + 0xF0 =
    // 368, which must stop at 255. The alpha of 0x60 makes the blend case weigh both sides
    // unequally; its red comes to (192 * 96 + 160 * 159 + 127) / 255 = 172.
    const std::uint32_t texel = Argb(0x60, 0xC0, 0x80, 0x20);
    const std::uint32_t diffuse = Argb(0xFF, 0xA0, 0xF0, 0x40);
    for (const CombinerCase& c : kCombinerCases) {
        SCOPED_TRACE(c.name);
        // A new target for each case keeps the states and the picture of the previous one out of
        // it.
        Open(4, 4, ZBufferFormat{});
        auto t = Texture(1, 1, {texel});
        dev().SetTexture(0, t.get());
        Stage(0, c.op, c.arg1, c.arg2, tso::kSelectArg1, tso::kArgDiffuse, 0);
        FullRect(diffuse);
        const int ta = 0x60;
        std::uint32_t expected = 0;
        // Builds the expected colour channel by channel; its alpha stays 0, since Near does not
        // compare it here.
        for (int shift : {16, 8, 0})
            expected |= static_cast<std::uint32_t>(c.expect(static_cast<int>(Channel(texel, shift)),
                                                            static_cast<int>(Channel(diffuse, shift)), ta))
                        << shift;
        EXPECT_TRUE(Near(Pixel(1, 1), expected));
    }
}

TEST_F(GLDeviceTest, AlphaOperationsCombineAlphaAlone) {
    Open(2, 2, ZBufferFormat{});
    auto t = Texture(1, 1, {Argb(0x80, 0, 0, 0)});
    dev().SetTexture(0, t.get());
    // The combined alpha is made visible by blending: a white source times its alpha, with the
    // destination factor zero, leaves a grey of that value.
    dev().SetRenderState(RenderState::AlphaBlend, 1);
    dev().SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
    dev().SetRenderState(RenderState::DestBlend, rs::kBlendZero);
    // alpha = texture 0x80 x diffuse 0xC0; colour white; blended as colour x alpha onto black.
    Stage(0, tso::kSelectArg1, tso::kArgDiffuse, 0, tso::kModulate, tso::kArgTexture, tso::kArgDiffuse);
    FullRect(Argb(0xC0, 255, 255, 255));
    // Comes to (128 * 192 + 127) / 255 = 96.
    const int a = (0x80 * 0xC0 + 127) / 255;
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, a, a, a)));
}

TEST_F(GLDeviceTest, SecondStageModulatesTheFirst) {
    Open(2, 2, ZBufferFormat{});
    auto t0 = Texture(1, 1, {Argb(255, 200, 100, 50)});
    auto t1 = Texture(1, 1, {Argb(255, 128, 255, 0)});
    dev().SetTexture(0, t0.get());
    dev().SetTexture(1, t1.get());
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    // The current colour in stage 1 is the result of stage 0, so this multiplies the two textures.
    // The white diffuse colour takes no part.
    Stage(1, tso::kModulate, tso::kArgTexture, tso::kArgCurrent, tso::kSelectArg1, tso::kArgCurrent, 0);
    FullRect(0xFFFFFFFFu);
    // Red is (200 * 128 + 127) / 255 = 100; green is multiplied by 255 and stays 100; blue is
    // multiplied by 0.
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(0, (200 * 128 + 127) / 255, 100, 0)));
    // Disabling stage 1 ends the chain there.
    Stage(1, tso::kDisable, 0, 0, tso::kDisable, 0, 0);
    FullRect(0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(0, 200, 100, 50)));
}

TEST_F(GLDeviceTest, UnboundTextureReadsOpaqueWhite) {
    Open(2, 2, ZBufferFormat{});
    // White is the neutral value for modulate, so with no texture bound the diffuse colour comes
    // through unchanged.
    Stage(0, tso::kModulate, tso::kArgTexture, tso::kArgDiffuse, tso::kSelectArg1, tso::kArgDiffuse, 0);
    FullRect(Argb(255, 10, 20, 30));
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, 10, 20, 30)));
}

TEST_F(GLDeviceTest, BumpEnvironmentMapShiftsTheNextLookup) {
    Open(4, 1, ZBufferFormat{});
    // du = 32 (blue), dv = 0; with matrix 1 the next stage's u moves by 32/127.
    auto bump = Texture(1, 1, {Argb(255, 0, 0, 32)});
    std::vector<std::uint32_t> strip = {Argb(255, 10, 0, 0), Argb(255, 20, 0, 0), Argb(255, 30, 0, 0),
                                        Argb(255, 40, 0, 0)};
    auto colour = Texture(4, 1, strip);
    dev().SetTexture(0, bump.get());
    dev().SetTexture(1, colour.get());
    const float one = 1.0f;
    std::uint32_t oneBits;
    // Stage states are 32-bit integers, so a matrix entry is passed as the bit pattern of the
    // float. A plain conversion would pass the integer 1, which is a tiny number when read as a
    // float.
    std::memcpy(&oneBits, &one, 4);
    dev().SetStageState(0, StageState::BumpMat00, oneBits);
    dev().SetStageState(0, StageState::BumpMat11, oneBits);
    Stage(0, tso::kBumpEnvMap, tso::kArgTexture, tso::kArgCurrent, tso::kDisable, 0, 0);
    Stage(1, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    Rect(-0.5f, -0.5f, 3.5f, 0.5f, 0.5f, 0xFFFFFFFFu);
    // Pixel x samples u = (x + 0.5) / 4 + 0.252: texel x + 1.
    EXPECT_TRUE(Near(Pixel(0, 0), strip[1]));
    // Here u = 1.5 / 4 + 0.252 = 0.627, which times 4 texels is 2.5, the middle of texel 2.
    EXPECT_TRUE(Near(Pixel(1, 0), strip[2]));
    // Pixel 3 is not checked: its lookup falls past the end of the strip, where the result depends
    // on the address mode.
    EXPECT_TRUE(Near(Pixel(2, 0), strip[3]));
}

TEST_F(GLDeviceTest, BumpLuminanceScalesTheNextTexture) {
    Open(2, 2, ZBufferFormat{});
    auto bump = Texture(1, 1, {Argb(255, 128, 0, 0)}); // luminance 128, no offset
    auto colour = Texture(1, 1, {Argb(255, 200, 100, 50)});
    dev().SetTexture(0, bump.get());
    dev().SetTexture(1, colour.get());
    Stage(0, tso::kBumpEnvMapLuminance, tso::kArgTexture, tso::kArgCurrent, tso::kDisable, 0, 0);
    Stage(1, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    FullRect(0xFFFFFFFFu);
    // Luminance 128 scales each channel by 128 / 255, so 200, 100 and 50 become 100, 50 and 25.
    auto scaled = [](int c) { return (c * 128 + 127) / 255; };
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, scaled(200), scaled(100), scaled(50))));
}

// ---- alpha test and blending ----

TEST_F(GLDeviceTest, AlphaTestGreaterThan200PassesOnly201AndAbove) {
    dev().SetRenderState(RenderState::AlphaTest, 1);
    dev().SetRenderState(RenderState::AlphaFunc, rs::kCmpGreater);
    dev().SetRenderState(RenderState::AlphaRef, 200);
    // The two rectangles meet at x = 3.5, between the centres of pixels 3 and 4, so the left one
    // covers pixels 0 to 3 and the right one 4 to 7. Alpha 200 equals the reference and fails,
    // because the comparison is strictly greater.
    Rect(-0.5f, -0.5f, 3.5f, 7.5f, 0.5f, Argb(200, 255, 255, 255));
    Rect(3.5f, -0.5f, 7.5f, 7.5f, 0.5f, Argb(201, 255, 255, 255));
    EXPECT_TRUE(Near(Pixel(1, 1), 0x000000));
    EXPECT_TRUE(Near(Pixel(5, 1), 0xFFFFFF));
}

TEST_F(GLDeviceTest, AlphaTestUsesTheCombinedAlpha) {
    auto t = Texture(1, 1, {Argb(201, 255, 0, 0)});
    dev().SetTexture(0, t.get());
    // The texture alpha of 201 alone would pass the test, and so would the diffuse alpha of 254.
    // Only their product falls below 201, so the first draw shows that the test comes after the
    // combiners.
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kModulate, tso::kArgTexture, tso::kArgDiffuse);
    dev().SetRenderState(RenderState::AlphaTest, 1);
    dev().SetRenderState(RenderState::AlphaFunc, rs::kCmpGreater);
    dev().SetRenderState(RenderState::AlphaRef, 200);
    FullRect(Argb(254, 0, 0, 0)); // 201 x 254 / 255 = 200.2: fails
    EXPECT_TRUE(Near(Pixel(2, 2), 0x000000));
    FullRect(Argb(255, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(2, 2), 0xFF0000));
}

struct BlendCase {
    std::uint32_t src, dst;
    // Works out one channel of the blended pixel from source s, destination d and their alphas sa
    // and da.
    int (*expect)(int s, int d, int sa, int da);
};

// The row with kBlendDestColour and kBlendSrcColour adds s * d twice, hence the factor 2. In the
// last row kBlendBothSrcAlpha sets both factors, so its formula equals that of the first row
// although the destination factor says zero.
const BlendCase kBlendCases[] = {
    {rs::kBlendSrcAlpha, rs::kBlendInvSrcAlpha,
     [](int s, int d, int a, int) { return (s * a + d * (255 - a) + 127) / 255; }},
    {rs::kBlendOne, rs::kBlendOne, [](int s, int d, int, int) { return Clamp255(s + d); }},
    {rs::kBlendDestColour, rs::kBlendZero, [](int s, int d, int, int) { return (s * d + 127) / 255; }},
    {rs::kBlendZero, rs::kBlendSrcAlpha, [](int, int d, int a, int) { return (d * a + 127) / 255; }},
    {rs::kBlendOne, rs::kBlendZero, [](int s, int, int, int) { return s; }},
    {rs::kBlendSrcAlpha, rs::kBlendOne,
     [](int s, int d, int a, int) { return Clamp255((s * a + 127) / 255 + d); }},
    {rs::kBlendDestColour, rs::kBlendSrcColour,
     [](int s, int d, int, int) { return Clamp255((2 * s * d + 127) / 255); }},
    {rs::kBlendBothSrcAlpha, rs::kBlendZero,
     [](int s, int d, int a, int) { return (s * a + d * (255 - a) + 127) / 255; }},
};

TEST_F(GLDeviceTest, BlendModesCombineWithTheFrameBuffer) {
    const std::uint32_t dest = Argb(255, 0x40, 0x80, 0xC0);
    const std::uint32_t source = Argb(0x60, 0xF0, 0x30, 0x90);
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(testing::Message() << c.src << "/" << c.dst);
        Open(2, 2, ZBufferFormat{});
        // The clear puts the destination colour down without going through the blender. For source
        // alpha over one, red then comes to (240 * 96 + 127) / 255 + 64 = 154.
        dev().Clear(kClearTarget, dest, 1.0f, 0);
        dev().SetRenderState(RenderState::AlphaBlend, 1);
        dev().SetRenderState(RenderState::SourceBlend, c.src);
        dev().SetRenderState(RenderState::DestBlend, c.dst);
        FullRect(source);
        std::uint32_t expected = 0;
        for (int shift : {16, 8, 0})
            expected |=
                static_cast<std::uint32_t>(c.expect(static_cast<int>(Channel(source, shift)),
                                                    static_cast<int>(Channel(dest, shift)), 0x60, 255))
                << shift;
        EXPECT_TRUE(Near(Pixel(0, 1), expected));
    }
}

TEST_F(GLDeviceTest, BlendingOffWritesTheSource) {
    dev().Clear(kClearTarget, Argb(255, 9, 9, 9), 1.0f, 0);
    dev().SetRenderState(RenderState::AlphaBlend, 0);
    // A zero source factor would give black if blending were still applied, so the source colour
    // in the result shows that the factors are ignored.
    dev().SetRenderState(RenderState::SourceBlend, rs::kBlendZero);
    FullRect(Argb(0x10, 100, 150, 200));
    EXPECT_TRUE(Near(Pixel(3, 3), Argb(0, 100, 150, 200)));
}

// ---- fog, specular, shading ----

TEST_F(GLDeviceTest, VertexFogMixesTowardsTheFogColour) {
    dev().SetRenderState(RenderState::FogEnable, 1);
    dev().SetRenderState(RenderState::FogVertexMode, rs::kFogLinear);
    dev().SetRenderState(RenderState::FogColour, Argb(0, 0x20, 0x40, 0xFF));
    FullRect(Argb(255, 0xE0, 0x80, 0x00), 0x40000000u); // fog factor 0x40: mostly fog
    // The fog factor is taken from the alpha of the specular colour: 0x40 keeps 64 parts of 255 of
    // the pixel and takes 191 of the fog. For red this is (224 * 64 + 32 * 191 + 127) / 255 = 80.
    auto mix = [](int c, int f) { return (c * 0x40 + f * (255 - 0x40) + 127) / 255; };
    EXPECT_TRUE(Near(Pixel(4, 4), Argb(0, mix(0xE0, 0x20), mix(0x80, 0x40), mix(0, 0xFF))));
    FullRect(Argb(255, 0xE0, 0x80, 0x00), 0xFF000000u); // factor 255: no fog
    EXPECT_TRUE(Near(Pixel(4, 4), Argb(0, 0xE0, 0x80, 0x00)));
    dev().SetRenderState(RenderState::FogEnable, 0);
    // Factor 0 would give pure fog colour, so the unchanged diffuse colour shows that switching
    // fog off works.
    FullRect(Argb(255, 0xE0, 0x80, 0x00), 0x00000000u);
    EXPECT_TRUE(Near(Pixel(4, 4), Argb(0, 0xE0, 0x80, 0x00)));
}

TEST_F(GLDeviceTest, SpecularAddsWhenEnabled) {
    // The same specular colour is drawn twice, first with the state off, where it must be ignored.
    FullRect(Argb(255, 0x80, 0x10, 0xF0), Argb(255, 0x10, 0x20, 0x30));
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, 0x80, 0x10, 0xF0)));
    dev().SetRenderState(RenderState::SpecularEnable, 1);
    FullRect(Argb(255, 0x80, 0x10, 0xF0), Argb(255, 0x10, 0x20, 0x30));
    // The sum is taken per channel and stops at 255: blue 0xF0 + 0x30 becomes 0xFF and does not
    // carry into green.
    EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, 0x90, 0x30, 0xFF)));
}

TEST_F(GLDeviceTest, FlatShadingTakesTheFirstVertexColour) {
    // The three corners are pure red, green and blue, so each channel of an interpolated pixel
    // directly shows the weight of one corner.
    Vertex v[3] = {{-0.5f, -0.5f, 0.5f, 1, Argb(255, 255, 0, 0), 0xFF000000u, 0, 0},
                   {7.5f, -0.5f, 0.5f, 1, Argb(255, 0, 255, 0), 0xFF000000u, 0, 0},
                   {-0.5f, 7.5f, 0.5f, 1, Argb(255, 0, 0, 255), 0xFF000000u, 0, 0}};
    const std::uint16_t idx[3] = {0, 1, 2};
    dev().SetRenderState(RenderState::ShadeMode, rs::kShadeFlat);
    dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, v, 3, idx, 3);
    EXPECT_TRUE(Near(Pixel(3, 2), 0xFF0000));
    dev().SetRenderState(RenderState::ShadeMode, rs::kShadeGouraud);
    dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, v, 3, idx, 3);
    // Pixel (3, 2) lies at barycentric (3/8, 4/8, 3/8)... weights of green and blue from the positions.
    const float wg = (3 + 0.5f) / 8.0f, wb = (2 + 0.5f) / 8.0f, wr = 1 - wg - wb;
    // The weights are 3.5 / 8 for green and 2.5 / 8 for blue, which leaves 0.25 for red. Times 255
    // and rounded, the pixel should be (64, 112, 80).
    EXPECT_TRUE(Near(Pixel(3, 2),
                     Argb(0, static_cast<int>(std::lround(wr * 255)), static_cast<int>(std::lround(wg * 255)),
                          static_cast<int>(std::lround(wb * 255)))));
}

// ---- depth ----

class GLDeviceDepthTest : public GLDeviceTest, public ::testing::WithParamInterface<int> {};

// Runs once for each depth in the suite's list below. Each draw has its own colour, so the pixel
// tells which draw was the last to pass the depth test.
TEST_P(GLDeviceDepthTest, NearerWinsAndWriteOffLeavesTheBuffer) {
    Open(4, 4, ZBufferFormat{kZFormatDepth, GetParam(), 0});
    dev().SetRenderState(RenderState::ZEnable, 1);
    dev().SetRenderState(RenderState::ZWrite, 1);
    dev().SetRenderState(RenderState::ZFunc, rs::kCmpLessEqual);
    FullRect(Argb(255, 255, 0, 0), 0xFF000000u, 0.5f);
    // The buffer holds 0.5, so the farther 0.7 is rejected and red stays. The next draw at 0.3
    // passes and is stored.
    FullRect(Argb(255, 0, 255, 0), 0xFF000000u, 0.7f);
    EXPECT_TRUE(Near(Pixel(1, 1), 0xFF0000));
    FullRect(Argb(255, 0, 0, 255), 0xFF000000u, 0.3f);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x0000FF));
    // From here a draw still has to pass the depth test but does not store its own depth.
    dev().SetRenderState(RenderState::ZWrite, 0);
    FullRect(Argb(255, 255, 255, 0), 0xFF000000u, 0.2f);
    EXPECT_TRUE(Near(Pixel(1, 1), 0xFFFF00));
    // Had the draw at 0.2 been stored, 0.25 would fail against it. It passes because the buffer
    // still holds 0.3.
    FullRect(Argb(255, 0, 255, 255), 0xFF000000u, 0.25f); // still tested against 0.3
    EXPECT_TRUE(Near(Pixel(1, 1), 0x00FFFF));
    // Clearing the z-buffer to 1 lets anything nearer through again.
    dev().Clear(kClearZBuffer, 0, 1.0f, 0);
    dev().SetRenderState(RenderState::ZWrite, 1);
    FullRect(Argb(255, 255, 255, 255), 0xFF000000u, 0.99f);
    EXPECT_TRUE(Near(Pixel(1, 1), 0xFFFFFF));
}

TEST_P(GLDeviceDepthTest, ZBiasPullsEqualDepthForward) {
    Open(4, 4, ZBufferFormat{kZFormatDepth, GetParam(), 0});
    dev().SetRenderState(RenderState::ZEnable, 1);
    // With a strict comparison a second draw at the same depth fails. The bias of 1 must then be
    // enough to bring it in front at every depth size tested.
    dev().SetRenderState(RenderState::ZFunc, rs::kCmpLess);
    FullRect(Argb(255, 255, 0, 0), 0xFF000000u, 0.5f);
    FullRect(Argb(255, 0, 255, 0), 0xFF000000u, 0.5f);
    EXPECT_TRUE(Near(Pixel(2, 2), 0xFF0000));
    dev().SetRenderState(RenderState::ZBias, 1);
    FullRect(Argb(255, 0, 255, 0), 0xFF000000u, 0.5f);
    EXPECT_TRUE(Near(Pixel(2, 2), 0x00FF00));
}

// Gives the depth bits that GetParam returns, so each TEST_P of the class runs three times.
INSTANTIATE_TEST_SUITE_P(Bits, GLDeviceDepthTest, ::testing::Values(16, 24, 32));

TEST_F(GLDeviceTest, ZDisabledDrawsInOrder) {
    // The second rectangle is farther away and still wins, because without the depth test the last
    // draw stays on top.
    dev().SetRenderState(RenderState::ZEnable, 0);
    FullRect(Argb(255, 255, 0, 0), 0xFF000000u, 0.1f);
    FullRect(Argb(255, 0, 255, 0), 0xFF000000u, 0.9f);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x00FF00));
}

// ---- culling ----

TEST_F(GLDeviceTest, CullModesFollowTheScreenWinding) {
    // Clockwise on screen (y down): right along the top, then down.
    Vertex cw[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0},
                    {7.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0},
                    {-0.5f, 7.5f, 0.5f, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0}};
    const std::uint16_t clockwise[3] = {0, 1, 2};
    // Swapping the last two indices turns the same triangle to the other winding, so the two draws
    // differ in nothing else.
    const std::uint16_t counter[3] = {0, 2, 1};
    struct Case {
        std::uint32_t mode;
        bool drawsClockwise, drawsCounter;
    } cases[] = {{rs::kCullClockwise, false, true},
                 {rs::kCullCounterClockwise, true, false},
                 {rs::kCullNone, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dev().SetRenderState(RenderState::CullMode, c.mode);
        // Cleared before each draw, so that a culled triangle leaves black and not the white of
        // the draw before.
        dev().Clear(kClearTarget, 0, 1.0f, 0);
        dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, cw, 3, clockwise, 3);
        EXPECT_EQ(Near(Pixel(1, 1), 0xFFFFFF), c.drawsClockwise ? true : false) << "clockwise";
        dev().Clear(kClearTarget, 0, 1.0f, 0);
        dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, cw, 3, counter, 3);
        EXPECT_EQ(static_cast<bool>(Near(Pixel(1, 1), 0xFFFFFF)), c.drawsCounter) << "counter-clockwise";
    }
}

// ---- lines, strips, untextured vertices ----

TEST_F(GLDeviceTest, LineStripOfUntexturedVerticesCoversItsRow) {
    // A vertex without u and v, 24 bytes long, to go with the format value 0xC4 in the draw call.
    struct Plain {
        float x, y, z, rhw;
        std::uint32_t diffuse, specular;
    } line[2] = {{0, 2, 0, 1, 0xFFFFFFFFu, 0xFF000000u}, {6, 2, 0, 1, 0xFFFFFFFFu, 0xFF000000u}};
    ASSERT_EQ(dev().DrawPrimitive(PrimitiveType::LineStrip, 0xC4, line, 2), kDeviceOk);
    // The line runs from x = 0 to x = 6 along row 2. Only inner pixels are checked, so the test
    // does not settle whether the end points are lit.
    EXPECT_TRUE(Near(Pixel(2, 2), 0xFFFFFF));
    EXPECT_TRUE(Near(Pixel(4, 2), 0xFFFFFF));
    EXPECT_TRUE(Near(Pixel(3, 1), 0x000000));
    EXPECT_TRUE(Near(Pixel(3, 3), 0x000000));
}

TEST_F(GLDeviceTest, TriangleStripDrawsTwoTriangles) {
    // The strip makes triangles from vertices 0, 1, 2 and 1, 2, 3, which share the diagonal from
    // bottom left to top right.
    Vertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFF00FF00u, 0xFF000000u, 0, 0},
                   {-0.5f, 7.5f, 0, 1, 0xFF00FF00u, 0xFF000000u, 0, 1},
                   {7.5f, -0.5f, 0, 1, 0xFF00FF00u, 0xFF000000u, 1, 0},
                   {7.5f, 7.5f, 0, 1, 0xFF00FF00u, 0xFF000000u, 1, 1}};
    ASSERT_EQ(dev().DrawPrimitive(PrimitiveType::TriangleStrip, kTextured, v, 4), kDeviceOk);
    // Pixels (0, 7) and (7, 0) have their centres exactly on the shared diagonal, where a gap
    // between the two triangles would show.
    EXPECT_TRUE(Near(Pixel(0, 7), 0x00FF00));
    EXPECT_TRUE(Near(Pixel(7, 0), 0x00FF00));
}

TEST_F(GLDeviceTest, BadDrawsAreRefused) {
    Vertex v[3] = {};
    // Index 3 points past the three vertices passed in, so the draw must be refused before
    // anything is read through it.
    const std::uint16_t idx[3] = {0, 1, 3};
    EXPECT_EQ(dev().DrawIndexedPrimitive(PrimitiveType::TriangleList, kTextured, v, 3, idx, 3),
              kDisplayInvalidParams);
    EXPECT_EQ(dev().DrawPrimitive(PrimitiveType::TriangleList, 0x1C2, v, 3), kDisplayInvalidParams);
    EXPECT_EQ(dev().DrawPrimitive(static_cast<PrimitiveType>(9), kTextured, v, 3), kDisplayInvalidParams);
    // The strides follow the fields: 16 bytes of position and rhw plus 4 for the diffuse colour
    // make 20, the specular colour makes 24, and u and v make 32.
    EXPECT_EQ(VertexStride(0x1C4), 32u);
    EXPECT_EQ(VertexStride(0xC4), 24u);
    EXPECT_EQ(VertexStride(0x44), 20u);
}

// ---- state blocks ----

TEST_F(GLDeviceTest, StateBlocksRecordApplyAndDelete) {
    auto t = Texture(1, 1, {Argb(255, 0, 0, 255)});
    std::uint32_t handle = 0;
    // Until EndStateBlock, the Set calls are recorded for the handle and not carried out. Begin
    // must not be called twice in a row; the refused second call leaves the open recording as it
    // was.
    ASSERT_EQ(dev().BeginStateBlock(), kDeviceOk);
    EXPECT_EQ(dev().BeginStateBlock(), kDeviceInvalidCall);
    dev().SetStageState(0, StageState::ColourOp, tso::kModulate); // overwritten below: the last value stays
    dev().SetStageState(0, StageState::ColourOp, tso::kSelectArg1);
    dev().SetStageState(0, StageState::ColourArg1, tso::kArgTexture);
    dev().SetRenderState(RenderState::AlphaRef, 77);
    dev().SetTexture(0, t.get());
    ASSERT_EQ(dev().EndStateBlock(&handle), kDeviceOk);
    EXPECT_NE(handle, 0u);

    // Recording changed nothing.
    std::uint32_t value = 0;
    dev().GetRenderState(RenderState::AlphaRef, &value);
    EXPECT_EQ(value, 0u);
    dev().GetStageState(0, StageState::ColourArg1, &value);
    EXPECT_EQ(value, tso::kArgDiffuse);
    // The diffuse red still shows, so neither the recorded texture nor the recorded stage settings
    // are in effect yet.
    FullRect(Argb(255, 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFF0000));

    ASSERT_EQ(dev().ApplyStateBlock(handle), kDeviceOk);
    dev().GetRenderState(RenderState::AlphaRef, &value);
    EXPECT_EQ(value, 77u);
    dev().GetStageState(0, StageState::ColourOp, &value);
    EXPECT_EQ(value, tso::kSelectArg1);
    // The same draw now gives the blue of the texture, so the texture binding was recorded along
    // with the states.
    FullRect(Argb(255, 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(0, 0), 0x0000FF));

    EXPECT_EQ(dev().DeleteStateBlock(handle), kDeviceOk);
    // A deleted handle is dead for both calls: applying it and deleting it again report an invalid
    // block.
    EXPECT_EQ(dev().ApplyStateBlock(handle), kDeviceInvalidStateBlock);
    EXPECT_EQ(dev().DeleteStateBlock(handle), kDeviceInvalidStateBlock);
    // No recording is open at this point, so ending one is an error.
    EXPECT_EQ(dev().EndStateBlock(&handle), kDeviceInvalidCall);
}

// ---- textures ----

TEST_F(GLDeviceTest, SixteenBitTexturesExpandTheirChannels) {
    struct Case {
        SurfacePixelFormat format;
        std::uint16_t pixel;
        // The colour after widening to 8 bits per channel. A 4-bit 8 becomes 0x88, the single
        // alpha bit of 0x7C00 is clear and gives 0, and formats without alpha read as 255.
        std::uint32_t expected;
    } cases[] = {{Format565(), 0xF800, Argb(255, 255, 0, 0)},  {Format565(), 0x07E0, Argb(255, 0, 255, 0)},
                 {Format555(), 0x001F, Argb(255, 0, 0, 255)},  {Format1555(), 0x7C00, Argb(0, 255, 0, 0)},
                 {Format4444(), 0xF0F0, Argb(255, 0, 255, 0)}, {Format4444(), 0x8F00, Argb(0x88, 255, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
        Open(2, 2, ZBufferFormat{});
        std::unique_ptr<DeviceTexture> t;
        ASSERT_EQ(dev().CreateTexture(1, 1, 1, c.format, &t), kDeviceOk);
        std::uint16_t px = c.pixel;
        // One pixel of 16 bits, hence a pitch of 2 bytes.
        PixelView view{reinterpret_cast<std::uint8_t*>(&px), 2, 1, 1, c.format};
        ASSERT_EQ(t->UploadLevel(0, view), kDeviceOk);
        dev().SetTexture(0, t.get());
        // Colour from the texture, alpha shown as grey through blending onto black.
        Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
        FullRect(0xFFFFFFFFu);
        EXPECT_TRUE(Near(Pixel(0, 0), c.expected & 0xFFFFFF));
        // The replicate modifier copies the texture's alpha into all colour channels, so Pixel can
        // show it as a grey: 0x8F00 should give 0x88 in each.
        Stage(0, tso::kSelectArg1, tso::kArgTexture | tso::kArgAlphaReplicate, 0, tso::kSelectArg1,
              tso::kArgTexture, 0);
        FullRect(0xFFFFFFFFu);
        const int a = static_cast<int>(c.expected >> 24);
        EXPECT_TRUE(Near(Pixel(0, 0), Argb(0, a, a, a)));
    }
}

TEST_F(GLDeviceTest, CompressedBlockUploadsAndSamples) {
    std::vector<SurfacePixelFormat> formats;
    dev().EnumerateTextureFormats(&formats);
    SurfacePixelFormat dxt1;
    dxt1.flags = kPixelFourCC;
    // The four characters DXT1, with the first one in the lowest byte.
    dxt1.fourCC = 0x31545844;
    bool listed = false;
    for (const auto& f : formats)
        listed |= f == dxt1;
    if (!listed)
        GTEST_SKIP() << "no block compression on this context";
    std::unique_ptr<DeviceTexture> t;
    ASSERT_EQ(dev().CreateTexture(4, 4, 1, dxt1, &t), kDeviceOk);
    // One block: colour 0 pure red (5-6-5 0xF800), colour 1 blue, every index 0 except the
    // first row's last pixel (index 1).
    const std::uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00};
    // For a compressed format the pitch is the size of one row of blocks. A single 4x4 block takes
    // 8 bytes.
    PixelView view{const_cast<std::uint8_t*>(block), 8, 4, 4, dxt1};
    ASSERT_EQ(t->UploadLevel(0, view), kDeviceOk);
    // Opening a target replaces the device, so the texture is made and uploaded again for the new
    // one.
    Open(4, 4, ZBufferFormat{});
    std::unique_ptr<DeviceTexture> t2;
    ASSERT_EQ(dev().CreateTexture(4, 4, 1, dxt1, &t2), kDeviceOk);
    ASSERT_EQ(t2->UploadLevel(0, view), kDeviceOk);
    dev().SetTexture(0, t2.get());
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFF0000));
    // The first index byte is 0x40. Its two highest bits, 01, belong to the fourth pixel of the
    // top row and select the blue colour.
    EXPECT_TRUE(Near(Pixel(3, 0), 0x0000FF));
    EXPECT_TRUE(Near(Pixel(3, 3), 0xFF0000));
}

TEST_F(GLDeviceTest, MipLevelsAreChosenByFootprint) {
    Open(2, 2, ZBufferFormat{});
    std::unique_ptr<DeviceTexture> t;
    // Three levels of 4x4, 2x2 and 1x1 pixels, filled red, green and blue, so that the drawn
    // colour names the level that was sampled.
    ASSERT_EQ(dev().CreateTexture(4, 4, 3, Format8888(), &t), kDeviceOk);
    std::vector<std::uint32_t> l0(16, Argb(255, 255, 0, 0)), l1(4, Argb(255, 0, 255, 0)),
        l2(1, Argb(255, 0, 0, 255));
    PixelView v0{reinterpret_cast<std::uint8_t*>(l0.data()), 16, 4, 4, Format8888()};
    PixelView v1{reinterpret_cast<std::uint8_t*>(l1.data()), 8, 2, 2, Format8888()};
    PixelView v2{reinterpret_cast<std::uint8_t*>(l2.data()), 4, 1, 1, Format8888()};
    ASSERT_EQ(t->UploadLevel(0, v0), kDeviceOk);
    ASSERT_EQ(t->UploadLevel(1, v1), kDeviceOk);
    ASSERT_EQ(t->UploadLevel(2, v2), kDeviceOk);
    // Level 1 of this texture is 2x2, so the 4x4 view is refused. The check against green below
    // also shows that the level kept its earlier contents.
    EXPECT_EQ(t->UploadLevel(1, v0), kDisplayInvalidParams); // wrong size for the level
    dev().SetTexture(0, t.get());
    Stage(0, tso::kSelectArg1, tso::kArgTexture, 0, tso::kSelectArg1, tso::kArgTexture, 0);
    dev().SetStageState(0, StageState::MipFilter, tso::kMipPoint);
    // A 4x4 texture on a 2x2 quad: one texel step is two pixels' worth -> level 1.
    Rect(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(0, 0), 0x00FF00));
    // With mip filtering off the same quad must read level 0, although its footprint still calls
    // for level 1.
    dev().SetStageState(0, StageState::MipFilter, tso::kMipNone);
    Rect(-0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFF0000));
}

// ---- gamma, capabilities ----

TEST_F(GLDeviceTest, GammaRampIsAppliedAsAFinalPass) {
    ASSERT_TRUE(dev().HasGammaControl());
    FullRect(Argb(255, 0x10, 0x80, 0xF0));
    GammaRamp ramp;
    // Each channel gets its own curve, so mixed-up channels are noticed: red is inverted, green
    // stays as it is and blue is halved. Entries have 16 bits, with the 8-bit value in the high
    // byte.
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>((255 - i) << 8);
        ramp.green[i] = static_cast<std::uint16_t>(i << 8);
        // The low byte 0xFF checks that only the high byte counts. Blue 0xF0 gives the entry
        // 0x78FF, which must come out as 0x78; rounding it to 8 bits would give 0x79.
        ramp.blue[i] = static_cast<std::uint16_t>((i / 2) << 8 | 0xFF);
    }
    ASSERT_EQ(dev().SetGammaRamp(ramp, false), kDeviceOk);
    // The ramp works on the finished picture, so it is applied after drawing. Setting it is a
    // separate step.
    ASSERT_EQ(dev().ApplyGamma(), kDeviceOk);
    EXPECT_TRUE(Near(Pixel(3, 3), Argb(0, 255 - 0x10, 0x80, 0xF0 / 2), 0));
}

TEST_F(GLDeviceTest, CapabilitiesAnswerWhatTheDeviceDoes) {
    Device3DCaps caps;
    ASSERT_EQ(dev().GetCaps(&caps), kDeviceOk);
    EXPECT_EQ(caps.maxSimultaneousTextures, 8);
    EXPECT_EQ(caps.maxTextureBlendStages, 8);
    for (std::uint32_t op : {tso::kDisable, tso::kSelectArg1, tso::kModulate, tso::kModulate2x, tso::kAdd,
                             tso::kBlendTextureAlpha, tso::kBumpEnvMap, tso::kBumpEnvMapLuminance})
        EXPECT_NE(caps.textureOpCaps & TextureOpBit(op), 0u) << op;
    // An operation the device does not carry out must not be announced, because callers choose
    // their stage setup from these bits.
    EXPECT_EQ(caps.textureOpCaps & TextureOpBit(tso::kDotProduct3), 0u);
    EXPECT_NE(caps.zBufferBitDepths & kDepthBits16, 0u);
    EXPECT_NE(caps.zBufferBitDepths & kDepthBits24, 0u);
    std::vector<SurfacePixelFormat> formats;
    dev().EnumerateTextureFormats(&formats);
    for (const SurfacePixelFormat& f : {Format565(), Format555(), Format1555(), Format4444(), Format8888()}) {
        bool found = false;
        for (const auto& g : formats)
            found |= g == f;
        EXPECT_TRUE(found) << f.bitCount;
        std::unique_ptr<DeviceTexture> t;
        // Being listed is not enough: a texture must really be created in each of the five
        // formats.
        EXPECT_EQ(dev().CreateTexture(2, 2, 1, f, &t), kDeviceOk);
    }
    SurfacePixelFormat yuv;
    yuv.flags = kPixelFourCC;
    yuv.fourCC = 0x32595559;
    std::unique_ptr<DeviceTexture> t;
    // The two refusals have different codes: an unsupported format is reported as such, a zero
    // width as a bad parameter.
    EXPECT_EQ(dev().CreateTexture(2, 2, 1, yuv, &t), kDeviceInvalidPixelFormat);
    EXPECT_EQ(dev().CreateTexture(0, 2, 1, Format565(), &t), kDisplayInvalidParams);
}

TEST_F(GLDeviceTest, SceneBracketsNest) {
    // Open has already begun a scene, so this second begin is refused. One EndScene closes it, and
    // the next finds none open.
    EXPECT_EQ(dev().BeginScene(), kDeviceSceneInScene);
    EXPECT_EQ(dev().EndScene(), kDeviceOk);
    EXPECT_EQ(dev().EndScene(), kDeviceSceneNotInScene);
}

TEST_F(GLDeviceTest, ClearKeepsToTheViewport) {
    dev().Clear(kClearTarget, Argb(255, 1, 2, 3), 1.0f, 0);
    // Position (2, 2) with width and height 4 covers pixels 2 to 5, so (5, 5) takes the new colour
    // while (1, 1) and (6, 6) keep the first one.
    dev().SetViewport(Viewport3D{2, 2, 4, 4, 0.0f, 1.0f});
    dev().Clear(kClearTarget, Argb(255, 200, 100, 50), 1.0f, 0);
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(0, 1, 2, 3), 0));
    EXPECT_TRUE(Near(Pixel(2, 2), Argb(0, 200, 100, 50), 0));
    EXPECT_TRUE(Near(Pixel(5, 5), Argb(0, 200, 100, 50), 0));
    EXPECT_TRUE(Near(Pixel(6, 6), Argb(0, 1, 2, 3), 0));
}

TEST_F(GLDeviceTest, OpenGLGraphicsListsOneRasterisingDevice) {
    auto graphics = CreateOpenGLGraphics3D(nullptr);
    std::vector<Device3DInfo> devices;
    ASSERT_EQ(graphics->EnumerateDevices(&devices), kDeviceOk);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].guid, kDeviceGuidHardware);
    EXPECT_NE(devices[0].caps.renderBitDepths & kDepthBits32, 0u);
    std::vector<ZBufferFormat> z;
    ASSERT_EQ(graphics->EnumerateZBufferFormats(kDeviceGuidHardware, &z), kDeviceOk);
    // Looks for a format with 16 depth bits and no stencil; where it stands in the list does not
    // matter.
    bool has16 = false;
    for (const auto& f : z)
        has16 |= f.depthBits == 16 && f.stencilBits == 0;
    EXPECT_TRUE(has16);
    // This device is not in the list above, so asking for its depth formats is a parameter error
    // and not an empty result.
    EXPECT_EQ(graphics->EnumerateZBufferFormats(kDeviceGuidHardwareTnL, &z), kDisplayInvalidParams);
}

} // namespace
