// The 3D device layer against a recording device: device choice, formats,
// z-buffer, state blocks, texture binding, effects and the mesh paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "fake_geometry.h"
#include "render/transform_library.h"

namespace {

using namespace testdevice;
using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

// A text shorter than the prefix compares unequal, so the empty string FatalText returns when
// nothing was fatal also fails the check. Prefixes are used because a fatal text can go on after
// its fixed part, for instance with a result code.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Describes a format by its four-character code alone; the remaining fields keep their defaults,
// which is what the equality checks below compare against.
SurfacePixelFormat FourCC(std::uint32_t code) {
    SurfacePixelFormat f;
    f.flags = kPixelFourCC;
    f.fourCC = code;
    return f;
}

using Direct3DDeviceTest = DeviceFixture;

// ---- construction ----

TEST_F(Direct3DDeviceTest, HardwareDeviceIsChosenOverTheTransformingOne) {
    // The source calls this hook while it creates the graphics object, after filling in its
    // default lists. It must therefore be set before Open, and it affects devices opened later,
    // not one already open.
    source_.setup = [](RecordingGraphics& g) {
        g.devices = {RecordingGraphics::Info(kDeviceGuidHardwareTnL),
                     RecordingGraphics::Info(kDeviceGuidHardware)};
    };
    auto d = Open();
    EXPECT_EQ(source_.graphics->createdGuid, kDeviceGuidHardware);
    EXPECT_EQ(d->GetDeviceGuid(), kDeviceGuidHardware);
    EXPECT_EQ(d->GetZEnable(), 1u);
    EXPECT_EQ(d->ambientColour, 0xFF000000u);
    EXPECT_EQ(d->finalVertexPass, 0u);
}

// When several entries qualify, the later one replaces the earlier. Taking the first would raise a
// fatal report, which leaves Open as an exception and fails the test.
TEST_F(Direct3DDeviceTest, LastHardwareEntryWins) {
    // Only the last entry can render 32 bits: choosing the first would fail.
    source_.setup = [](RecordingGraphics& g) {
        g.devices = {RecordingGraphics::Info(kDeviceGuidHardware, kDepthBits16),
                     RecordingGraphics::Info(kDeviceGuidHardware, kDepthBits32)};
    };
    EXPECT_NE(Open(), nullptr);
}

TEST_F(Direct3DDeviceTest, OnlyATransformingDeviceIsFatal) {
    source_.setup = [](RecordingGraphics& g) {
        g.devices = {RecordingGraphics::Info(kDeviceGuidHardwareTnL)};
    };
    const std::string text = FatalText([&] { Open(); });
    EXPECT_TRUE(StartsWith(text, "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n")) << text;
}

TEST_F(Direct3DDeviceTest, UnsupportedRenderDepthIsFatalWithItsCode) {
    source_.setup = [](RecordingGraphics& g) {
        // The device offers 16 and 24 bits, while the fixture's Open asks for a 32-bit render
        // surface.
        g.devices = {RecordingGraphics::Info(kDeviceGuidHardware, kDepthBits16 | kDepthBits24)};
    };
    const std::string text = FatalText([&] { Open(); });
    EXPECT_TRUE(
        StartsWith(text, "Can't create HW IDirect3DDevice# interface - unsupported render bit depth.\n"))
        << text;
    EXPECT_NE(text.find("0x88760091"), std::string::npos) << text;
}

TEST_F(Direct3DDeviceTest, NoDeviceObjectOrListIsFatal) {
    source_.setup = [](RecordingGraphics& g) { g.enumerateResult = 0x88760005u; };
    EXPECT_TRUE(StartsWith(FatalText([&] { Open(); }), "Can't enumerate D3D devices.\n"));
    // Replacing the hook also removes the enumeration failure, because each Open builds a new
    // graphics object with fresh defaults. This time listing succeeds and creation fails, which
    // gives the same text as having no suitable device.
    source_.setup = [](RecordingGraphics& g) { g.createResult = 0x88760005u; };
    EXPECT_TRUE(StartsWith(FatalText([&] { Open(); }),
                           "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n"));
}

// Checks the recorded content of the four prepared stage-0 blocks, then that applying one changes
// the device's state, and finally that the blocks are deleted with the device.
TEST_F(Direct3DDeviceTest, ViewportAndStageZeroBlocks) {
    auto d = Open();
    RecordingDevice& r = Rec(*d);
    EXPECT_EQ(r.viewport.x, 0);
    EXPECT_EQ(r.viewport.width, 160);
    EXPECT_EQ(r.viewport.height, 120);
    EXPECT_EQ(r.viewport.maxZ, 1.0f);
    // Columns in order: colour arg 1, colour op, colour arg 2, alpha arg 1, alpha op, alpha arg 2.
    const std::vector<std::vector<std::string>> expected = {
        {"ss 0.2=2", "ss 0.1=4", "ss 0.3=1", "ss 0.5=2", "ss 0.4=2", "ss 0.6=1"},
        {"ss 0.2=2", "ss 0.1=4", "ss 0.3=0", "ss 0.5=2", "ss 0.4=4", "ss 0.6=0"},
        {"ss 0.2=2", "ss 0.1=4", "ss 0.3=0", "ss 0.5=2", "ss 0.4=2", "ss 0.6=1"},
        {"ss 0.2=2", "ss 0.1=4", "ss 0.3=0", "ss 0.5=0", "ss 0.4=2", "ss 0.6=1"},
    };
    std::vector<std::uint32_t> handles;
    // Log lines read as stage.state=value. The blocks are fetched by their numeric order, 0 to 3,
    // which must match the order of the rows above.
    for (int i = 0; i < 4; ++i) {
        handles.push_back(d->GetStateBlock(static_cast<StageZeroBlock>(i)));
        EXPECT_EQ(r.blockLines[handles.back()], expected[i]) << i;
    }
    d->ApplyStageZeroBlock(kBlockModulateDiffuse);
    EXPECT_EQ(r.Stage(0, StageState::AlphaOp), tso::kModulate);
    // The test keeps its own copy of the log's pointer, because the lines of interest are written
    // while the device is being destroyed and its recorder can no longer be asked.
    auto sink = source_.graphics->sink;
    sink->clear();
    d.reset();
    std::vector<std::string> deletes;
    for (const auto& l : *sink)
        if (StartsWith(l, "delete "))
            deletes.push_back(l);
    // Each block is deleted exactly once, in the order of its number.
    ASSERT_EQ(deletes.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(deletes[i], "delete " + std::to_string(handles[i]));
}

// ---- z-buffer ----

TEST_F(Direct3DDeviceTest, RenderDepthZBufferFirstThenTheRequestedOne) {
    auto d = Open(16);
    EXPECT_EQ(d->GetZBufferFormat().depthBits, 32); // the 32-bit render surface's depth is offered
    EXPECT_NE(d->GetZBufferSurface(), nullptr);
    EXPECT_NE(d->GetSmallZSurface(), nullptr);
    EXPECT_EQ(d->GetSmallZSurface()->GetWidth(), 1);
    // With no 32-bit format on offer the search for the render depth finds nothing, and the
    // requested 16 bits are taken instead. The last check shows that the device itself was given
    // that format.
    source_.setup = [](RecordingGraphics& g) { g.zFormats = {{kZFormatDepth, 16, 0}}; };
    auto e = Open(16);
    EXPECT_EQ(e->GetZBufferFormat().depthBits, 16);
    EXPECT_EQ(Rec(*e).zFormat.depthBits, 16);
}

// The one format on offer has 24 bits, which is neither the render surface's 32 nor the requested
// 16, so both tries fail. The text names the request as depth bits, a colon and stencil bits.
TEST_F(Direct3DDeviceTest, NoAcceptableZBufferIsFatal) {
    source_.setup = [](RecordingGraphics& g) { g.zFormats = {{kZFormatDepth, 24, 0}}; };
    EXPECT_EQ(FatalText([&] { Open(16); }), "Can't find acceptable z-buffer format 16:0.\n");
}

// The argument is both the request and the answer: its flags say which parts matter, and a match
// overwrites it with the full format found.
TEST_F(Direct3DDeviceTest, FindZBufferFormatMatchesWhatIsAsked) {
    auto d = Open();
    platform::ZBufferFormat f;
    EXPECT_FALSE(d->FindZBufferFormat(&f)); // asks for nothing
    // Just stencil is asked for, so the depth is free and the format with 24 depth and 8 stencil
    // bits matches.
    f = {kZFormatStencil, 0, 8};
    ASSERT_TRUE(d->FindZBufferFormat(&f));
    EXPECT_EQ(f.depthBits, 24);
    // Bit counts must be equal, not merely large enough: 8 stencil bits do not satisfy a request
    // for 4.
    f = {kZFormatDepth | kZFormatStencil, 24, 4};
    EXPECT_FALSE(d->FindZBufferFormat(&f));
}

TEST_F(Direct3DDeviceTest, ClearUsesStencilOnlyWithStencilBits) {
    auto d = Open();
    d->Clear(0x00112233u);
    // The first number is the set of buffers to clear: 1 for colour, 2 for depth and 4 for
    // stencil. Without stencil bits that is 3, with them 7. The colour, the depth 1 and the
    // stencil value 0 follow.
    EXPECT_EQ(Rec(*d).Lines("clear").back(), "clear 3 0x00112233 1 0");
    source_.setup = [](RecordingGraphics& g) { g.zFormats = {{kZFormatDepth | kZFormatStencil, 24, 8}}; };
    auto e = std::make_unique<CDXDirect3DDevice>(SharedWindow(), nullptr, false, 160, 120, 32, 0, 1, 24, 8);
    e->Clear(0);
    EXPECT_EQ(Rec(*e).Lines("clear").back(), "clear 7 0x00000000 1 0");
}

// ---- texture formats ----

TEST_F(Direct3DDeviceTest, FormatTableKeepsTheLastOfEachCode) {
    SurfacePixelFormat second565 = Format565();
    second565.flags |= kPixelAlpha; // told apart from the first by its flags
    source_.setup = [&](RecordingGraphics& g) {
        // The list holds the 565 layout twice and two four-character codes, of which one is a
        // block format. A later entry with the same code replaces the earlier one in the table.
        g.textureFormats = {Format565(),        FourCC(0x32595559), second565,
                            FourCC(0x31545844), Format555(),        Format8888()};
    };
    auto d = Open();
    SurfacePixelFormat f;
    ASSERT_TRUE(d->FindTextureFormat(kTextureCode565, &f));
    EXPECT_EQ(f.flags, second565.flags);
    EXPECT_TRUE(d->FindTextureFormat(0x31545844, &f));
    EXPECT_FALSE(d->FindTextureFormat(0x32595559, &f)); // not a block format: skipped
    EXPECT_TRUE(d->FindTextureFormat(kTextureCode555, &f));
    EXPECT_FALSE(d->FindTextureFormat(kTextureCode4444, &f));
    // The highest code is taken from the formats that were kept: the skipped 0x32595559 is
    // numerically larger but does not count.
    EXPECT_EQ(d->GetHighestFormatCode(), 0x31545844u);
}

// The result that means no texture support has a message of its own; another failure code gets the
// general one.
TEST_F(Direct3DDeviceTest, NoTextureSupportIsFatal) {
    source_.setup = [](RecordingGraphics& g) { g.textureFormatsResult = kDeviceNoTextureSupport; };
    EXPECT_TRUE(StartsWith(FatalText([&] { Open(); }), "Choosen HW device have no texture support.\n"));
    source_.setup = [](RecordingGraphics& g) { g.textureFormatsResult = 0x88760005u; };
    EXPECT_TRUE(StartsWith(FatalText([&] { Open(); }), "Can't enumerate texture formats.\n"));
}

// A compressed texture uses its own format when the device has it; otherwise the channel bit
// counts in the header select a plain layout. The same header is altered step by step, so each
// check builds on the fields set before it.
TEST_F(Direct3DDeviceTest, BlockTextureFallsBackToItsChannelLayout) {
    source_.setup = [](RecordingGraphics& g) { g.textureFormats = {Format565(), Format4444()}; };
    auto d = Open();
    MmpHeader h;
    // This device has no compressed format, so the 5, 6 and 5 bits of the header lead to the 565
    // layout.
    h.format = kMmpDxt1;
    h.red.bits = 5;
    h.green.bits = 6;
    h.blue.bits = 5;
    SurfacePixelFormat f;
    ASSERT_TRUE(d->MatchTextureFormat(h, &f));
    EXPECT_EQ(f, Format565());
    h.alpha.bits = h.red.bits = h.green.bits = h.blue.bits = 8;
    EXPECT_FALSE(d->MatchTextureFormat(h, &f)); // no 8888 on this device
    h.format = kMmp8888;
    EXPECT_FALSE(d->MatchTextureFormat(h, &f)); // plain codes have no fallback
    // The header still says 8 bits a channel, yet the 4444 format matches: for a plain code the
    // code decides and the bit counts are not consulted.
    h.format = kMmp4444;
    EXPECT_TRUE(d->MatchTextureFormat(h, &f));

    source_.setup = [](RecordingGraphics& g) {
        g.textureFormats = {Format565(), Format8888(), FourCC(kMmpDxt1)};
    };
    auto e = Open();
    h.format = kMmpDxt1;
    ASSERT_TRUE(e->MatchTextureFormat(h, &f));
    EXPECT_EQ(f, FourCC(kMmpDxt1));
    // The second device has the first compressed format but not this one, so the four 8-bit
    // channels lead to the 8888 layout.
    h.format = kMmpDxt3;
    ASSERT_TRUE(e->MatchTextureFormat(h, &f));
    EXPECT_EQ(f, Format8888());
}

// ---- textures ----

CDXRef<CDXDirectDrawSurface> MakeTexture(CDXDirect3DDevice& d, int side, int levels, std::uint32_t fill) {
    return MakeTextureFor(d, side, levels, fill);
}

TEST_F(Direct3DDeviceTest, LoadCopiesTheStagingLevelsAndUploadsThem) {
    auto d = Open();
    auto texture = MakeTexture(*d, 4, 2, 0);
    // The helper flips the colour for each level: level 0 is 0xFF102030 and level 1 is 0xFFEFDFCF.
    auto staging = MakeTexture(*d, 4, 2, 0xFF102030u);
    ASSERT_EQ(d->LoadTexture(texture.Get(), staging.Get()), kDeviceOk);
    platform::PixelView v;
    texture->GetSurface()->Lock(nullptr, platform::kLockReadOnly, &v, nullptr);
    EXPECT_EQ(v.Get(3, 3), 0xFF102030u);
    texture->GetSurface()->Unlock();
    RecordingDevice& r = Rec(*d);
    EXPECT_EQ(r.Lines("create texture"), (std::vector<std::string>{"create texture 4x4 levels 2"}));
    d->SetSurface(0, texture.Get());
    auto* uploaded = static_cast<FakeTexture*>(r.Texture(0));
    ASSERT_NE(uploaded, nullptr);
    // Both levels go up once, in order, during the load; binding afterwards adds no further
    // upload. The recorded first pixel is that of level 0.
    EXPECT_EQ(uploaded->uploads, (std::vector<int>{0, 1}));
    EXPECT_EQ(uploaded->firstPixel, 0xFF102030u);
    // A staging surface of another size is refused.
    auto small = MakeTexture(*d, 2, 1, 0);
    EXPECT_EQ(d->LoadTexture(texture.Get(), small.Get()), platform::kDisplayInvalidParams);
}

TEST_F(Direct3DDeviceTest, BindingSkipsWhatIsAlreadyBound) {
    auto d = Open();
    auto a = MakeTexture(*d, 2, 1, 0xFFFFFFFFu);
    auto b = MakeTexture(*d, 2, 1, 0xFF000000u);
    RecordingDevice& r = Rec(*d);
    // Clearing the log drops the lines from opening the device, so the count of texture lines at
    // the end covers this test's calls alone.
    r.ClearLog();
    EXPECT_EQ(d->SetSurface(0, a.Get()), 1);
    EXPECT_EQ(d->SetSurface(0, a.Get()), 1);
    EXPECT_EQ(d->textureSwitches, 1u);
    EXPECT_EQ(d->GetStageSurface(0), a.Get());
    d->SetSurface(0, b.Get());
    d->SetSurface(3, b.Get());
    // What is bound is tracked for each stage separately: the second surface counts once on stage
    // 0 and again on stage 3. With the first bind that makes three, and the repeated call added
    // nothing.
    EXPECT_EQ(d->textureSwitches, 3u);
    d->SetTexture(0, nullptr);
    d->SetTexture(0, nullptr);
    // Unbinding counts as a switch, but unbinding an empty stage does not. The four recorded
    // texture lines confirm that skipped calls do not reach the device.
    EXPECT_EQ(d->textureSwitches, 4u);
    EXPECT_EQ(r.Texture(0), nullptr);
    EXPECT_EQ(r.Lines("tex").size(), 4u);
}

TEST_F(Direct3DDeviceTest, PaintedSurfaceIsUploadedAgainWhenBoundAnew) {
    auto d = Open();
    auto painted = MakeTexture(*d, 2, 1, 0xFF000001u);
    auto other = MakeTexture(*d, 2, 1, 0xFF000000u);
    RecordingDevice& r = Rec(*d);
    d->SetSurface(0, painted.Get());
    auto* uploaded = static_cast<FakeTexture*>(r.Texture(0));
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->firstPixel, 0xFF000001u);
    platform::PixelView v;
    painted->GetSurface()->Lock(nullptr, 0, &v, nullptr);
    v.Set(0, 0, 0xFF000002u);
    painted->GetSurface()->Unlock();
    // Another surface is bound in between so that binding the painted one is a real change and not
    // skipped as already bound.
    d->SetSurface(0, other.Get());
    d->SetSurface(0, painted.Get());
    EXPECT_EQ(r.Texture(0), uploaded); // the same device texture, new pixels
    EXPECT_EQ(uploaded->firstPixel, 0xFF000002u);
    // A loaded texture is not uploaded again on binding.
    auto loaded = MakeTexture(*d, 2, 1, 0);
    ASSERT_EQ(d->LoadTexture(loaded.Get(), other.Get()), kDeviceOk);
    d->SetSurface(0, loaded.Get());
    auto* fixed = static_cast<FakeTexture*>(r.Texture(0));
    // The count is taken after the first bind, so the comparison covers just the switch away and
    // back.
    const std::size_t uploads = fixed->uploads.size();
    d->SetSurface(0, other.Get());
    d->SetSurface(0, loaded.Get());
    EXPECT_EQ(fixed->uploads.size(), uploads);
}

// Hands out one preset texture for whatever name is asked and records the names, so a test can
// count the lookups.
class NameService final : public ITextureService {
public:
    CTexture* texture = nullptr;
    std::vector<std::string> asked;
    CTexture* GetTextureByName(const std::string& name) override {
        asked.push_back(name);
        return texture;
    }
    bool RestoreAllTextures() override { return true; }
};

TEST_F(Direct3DDeviceTest, TextureReferenceLooksItsNameUpOnce) {
    auto d = Open();
    NameService service;
    SetTextureService(&service);
    CTexture* t = new CTexture();
    // The test holds a reference of its own, so the texture outlives the named reference and can
    // be deleted at the end.
    t->AddRef();
    service.texture = t;
    CNamedTextureRef ref("stone");
    d->SetTextureRef(0, ref);
    d->SetTextureRef(0, ref);
    // The first call stores the found texture in the reference; the second finds it there and does
    // not ask the service again. The stored pointer holds a reference, which brings the count to
    // 2.
    EXPECT_EQ(service.asked, (std::vector<std::string>{"stone"}));
    EXPECT_EQ(ref.texture, t);
    EXPECT_EQ(t->GetRefCount(), 2);
    // A reference without a name is not looked up, so the number of requests stays at one.
    CNamedTextureRef empty;
    d->SetTextureRef(1, empty);
    EXPECT_EQ(service.asked.size(), 1u);
    // The named reference lets go first. The count is then back to the test's own 1, and deleting
    // the texture leaves no holder behind.
    ref.Reset(nullptr);
    SetTextureService(nullptr);
    EXPECT_EQ(t->GetRefCount(), 1);
    delete t;
}

TEST_F(Direct3DDeviceTest, ClearingTheEffectDisablesStageOne) {
    auto d = Open();
    RecordingDevice& r = Rec(*d);
    r.ClearLog();
    EXPECT_TRUE(d->SetEffect(nullptr));
    // Value 1 disables a stage. Both the colour and the alpha operation of stage 1 are switched
    // off, and no other call is made.
    EXPECT_EQ(r.log, (std::vector<std::string>{"ss 1.1=1", "ss 1.4=1"}));
    // A new effect starts without references, so the device becomes its sole owner. Setting null
    // below releases it, and the pointer must not be used after that.
    auto* effect = new CTextureEffect();
    d->SetEffect(effect);
    EXPECT_EQ(effect->GetRefCount(), 1);
    EXPECT_EQ(d->GetEffect(), effect);
    d->SetEffect(nullptr); // the last reference goes
    EXPECT_EQ(d->GetEffect(), nullptr);
}

// ---- mesh paths ----

class MeshPathTest : public DeviceFixture {
protected:
    // The base SetUp comes first because Open needs the recording source it installs. Everything
    // is prepared for a plain draw of one quad, and each test then changes the few fields it is
    // about.
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = Open();
        library_ = new CDXTransformLibrary("", &geometry_);
        device_->SetTransformLibrary(library_);
        // One block of four points; a quad of two triangles over corners 0..3.
        block_ = PositionBlock{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, 0, 0}, {1, 1, 1, 1}};
        // Each point is x, y, z and reciprocal w. The quad spans 10 to 30 by 20 to 40, and the two
        // lower corners have z 0.5 where the upper ones have 0.25.
        geometry_.points = {
            {10, 20, 0.25f, 0.5f}, {30, 20, 0.25f, 0.5f}, {30, 40, 0.5f, 0.5f}, {10, 40, 0.5f, 0.5f}};
        // Each corner gets values that identify it, so a mix-up shows in the vertices. Corner 2
        // has diffuse 0xFF000002, specular 0xFF000200 and texture coordinates (0.5, 1.0).
        for (std::uint16_t i = 0; i < 4; ++i) {
            corners_.insert(corners_.end(), {i, i, i});
            diffuse_.push_back(0xFF000000u | i);
            specular_.push_back(0xFF000000u | (i << 8));
            uv_.insert(uv_.end(), {0.25f * i, 0.5f * i});
        }
        mesh_.positions = &block_;
        mesh_.blockCount = 1;
        mesh_.colourBlockCount = 1;
        // The mesh parameters hold plain pointers into the fixture's vectors, so they are set
        // after the loop. Growing a vector later could move its storage and leave these pointers
        // dangling.
        mesh_.diffuse = diffuse_.data();
        mesh_.specular = specular_.data();
        mesh_.texCoords = uv_.data();
        mesh_.corners = corners_.data();
        mesh_.cornerCount = 4;
        mesh_.indices = indices_;
        mesh_.indexCount = 6;
        // The state calls made while opening the device are dropped, so the tests see just their
        // own draws and states.
        Rec(*device_).ClearLog();
    }
    // The device goes first, while the recording source and the geometry it was set up with still
    // exist.
    void TearDown() override {
        device_.reset();
        DeviceFixture::TearDown();
    }

    RecordingDevice& R() { return Rec(*device_); }

    // Supplies the transform results. Its transformResult selects the path through the draw: 1 for
    // a mesh crossing the view's edge and 2 for one outside, while the tests of the plain path
    // leave it alone.
    testdevice::FakeGeometry geometry_;
    std::unique_ptr<CDXDirect3DDevice> device_;
    CDXTransformLibrary* library_ = nullptr;
    PositionBlock block_;
    std::vector<std::uint16_t> corners_;
    std::vector<std::uint32_t> diffuse_, specular_;
    std::vector<float> uv_;
    const std::uint16_t indices_[6] = {0, 1, 2, 0, 2, 3};
    MeshDrawParams mesh_;
};

TEST_F(MeshPathTest, MeshOutsideDrawsNothing) {
    geometry_.transformResult = 2;
    mesh_.flags = kMeshClip | kMeshScreenRect;
    // The rectangle is preset to known values to show that a mesh outside leaves it untouched,
    // even though the flag asks for it.
    device_->screenRect = ViewRect{1, 2, 3, 4};
    EXPECT_EQ(device_->DrawTransformedMesh(mesh_), 2);
    EXPECT_TRUE(R().draws.empty());
    EXPECT_EQ(device_->drawCalls, 0u);
    EXPECT_EQ(device_->verticesDrawn, 0u);
    EXPECT_EQ(device_->screenRect.right, 3);
}

TEST_F(MeshPathTest, InsideMeshBuildsVerticesFromCorners) {
    mesh_.flags = kMeshScreenRect;
    EXPECT_EQ(device_->DrawTransformedMesh(mesh_), 1);
    EXPECT_EQ(geometry_.screenCalls, 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& draw = R().draws[0];
    EXPECT_EQ(draw.vertexCount, 4u);
    EXPECT_EQ(draw.indices, std::vector<std::uint16_t>(indices_, indices_ + 6));
    // The corner's three indices select the point, the colours and the texture coordinates; for
    // corner 2 they are all 2, which gives the point (30, 40).
    const auto& v2 = draw.Vertex<TexturedVertex>(2);
    EXPECT_EQ(v2.x, 30.0f);
    EXPECT_EQ(v2.y, 40.0f);
    EXPECT_EQ(v2.rhw, 0.5f);
    EXPECT_EQ(v2.diffuse, 0xFF000002u);
    EXPECT_EQ(v2.specular, 0xFF000200u);
    EXPECT_EQ(v2.u, 0.5f); // copied unchanged with zero offsets
    EXPECT_EQ(v2.v, 1.0f);
    // The rectangle runs from the smallest to the largest coordinates of the quad: left is 10 and
    // bottom is 40.
    EXPECT_EQ(device_->screenRect.left, 10);
    EXPECT_EQ(device_->screenRect.bottom, 40);
    EXPECT_EQ(device_->verticesDrawn, 4u);
    EXPECT_EQ(device_->trianglesDrawn, 2u);
    EXPECT_EQ(device_->drawCalls, 1u);
}

TEST_F(MeshPathTest, OffsetsAreAddedWhenEitherIsSet) {
    // One offset is zero and the other is not; both are then added. Corner 1 starts at (0.25, 0.5)
    // and ends at (0.25, 0.75).
    mesh_.uOffset = 0.0f;
    mesh_.vOffset = 0.25f;
    device_->DrawTransformedMesh(mesh_);
    const auto& v1 = R().draws[0].Vertex<TexturedVertex>(1);
    EXPECT_EQ(v1.u, 0.25f);
    EXPECT_EQ(v1.v, 0.75f);
}

// The colours are written into the mesh's own arrays, which is why the test reads the vectors
// afterwards; the values they held before are lost.
TEST_F(MeshPathTest, FillFlagWritesAmbientAndFog) {
    device_->ambientColour = 0xFF323232u;
    mesh_.flags = kMeshFillColours;
    // Just the low byte of the fog value survives, because it goes into the top byte of the
    // specular colour: 0x340 becomes 0x40000000.
    mesh_.fog = 0x340;
    device_->DrawTransformedMesh(mesh_);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(diffuse_[i], 0xFF323232u);
        EXPECT_EQ(specular_[i], 0x40000000u);
    }
}

// The same mesh is drawn with the flag off and then on. The pass covers the four built vertices,
// not the six indices.
TEST_F(MeshPathTest, FinalPassRunsWhenFlagged) {
    device_->DrawTransformedMesh(mesh_);
    EXPECT_EQ(geometry_.finishCalls, 0);
    device_->finalVertexPass = 1;
    device_->DrawTransformedMesh(mesh_);
    EXPECT_EQ(geometry_.finishCalls, 1);
    EXPECT_EQ(geometry_.finishCount, 4u);
}

TEST_F(MeshPathTest, CrossingMeshGetsRoomForTheWorstCase) {
    geometry_.transformResult = 1;
    geometry_.codes = {0, 1, 0, 0};
    mesh_.flags = kMeshClip | kMeshScreenRect;
    EXPECT_EQ(device_->DrawTransformedMesh(mesh_), 1);
    // Clipping can add vertices, so the output needs space for the four originals plus the most
    // that each of the two triangles can add. The index space is likewise sized for both triangles
    // at their worst.
    EXPECT_EQ(geometry_.lastVertexCapacity, 4u + 2u * kClipNewVerticesPerTriangle);
    EXPECT_EQ(geometry_.lastIndexCapacity, 2u * kClipIndicesPerTriangle);
    EXPECT_EQ(geometry_.projectCalls, 1);
    ASSERT_EQ(R().draws.size(), 1u);
    EXPECT_EQ(R().draws[0].indices.size(), 6u);
    // The rectangle skips the vertex with a code.
    EXPECT_EQ(device_->screenRect.left, 10);
    // Corner 1 is left out, but corners 0, 2 and 3 still reach from 10 to 30 and from 20 to 40.
    EXPECT_EQ(device_->screenRect.right, 30);
    EXPECT_EQ(device_->screenRect.top, 20);
}

TEST_F(MeshPathTest, CrossingMeshThatClipsAwayDrawsNothing) {
    geometry_.transformResult = 1;
    geometry_.keepTriangles = false;
    mesh_.flags = kMeshClip;
    // The return value tells where the mesh lies, not whether something was drawn: it is still 1
    // when clipping leaves no triangle, and the draw counter stays at 0.
    EXPECT_EQ(device_->DrawTransformedMesh(mesh_), 1);
    EXPECT_TRUE(R().draws.empty());
    EXPECT_EQ(device_->drawCalls, 0u);
}

TEST_F(MeshPathTest, ScreenRectWithoutCountedVertexKeepsExtremes) {
    TexturedVertex v{};
    const std::uint8_t code = 1;
    // A nonzero code excludes a vertex, and a null code array counts them all. With the single
    // vertex excluded, left stays at the largest int and right at the smallest, so a reader of the
    // rectangle must expect left greater than right.
    device_->ComputeScreenRect(&v, 1, &code);
    EXPECT_EQ(device_->screenRect.left, 2147483647);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign applies.
    EXPECT_EQ(device_->screenRect.right, -2147483647 - 1);
    TexturedVertex w[2] = {{1.5f, 2.5f, 0, 1, 0, 0, 0, 0}, {3.49f, -0.5f, 0, 1, 0, 0, 0, 0}};
    device_->ComputeScreenRect(w, 2, nullptr);
    // Coordinates are rounded to the nearest integer: 1.5 and 2.5 both give 2, -0.5 gives 0 and
    // 3.49 gives 3.
    EXPECT_EQ(device_->screenRect.left, 2); // ties to even
    EXPECT_EQ(device_->screenRect.top, 0);
    EXPECT_EQ(device_->screenRect.right, 3);
    EXPECT_EQ(device_->screenRect.bottom, 2);
}

// Registers a render effect with one identical record for each pass. A pass multiplies the texture
// by the current colour, and its blend multiplies the result into what is already on the target.
// The number passed along differs with the pass count, so one- and two-pass effects do not share
// it.
CRenderEffect* EffectWith(CRenderEffectRegistry& registry, int passes) {
    RenderStageRecords records(static_cast<std::size_t>(passes));
    for (auto& r : records) {
        r.enabled = 1;
        r.colourOp = tso::kModulate;
        r.colourArg1 = tso::kArgTexture;
        r.colourArg2 = tso::kArgCurrent;
        r.alphaOp = tso::kSelectArg1;
        r.blend = 1;
        r.sourceBlend = rs::kBlendDestColour;
        r.destBlend = rs::kBlendZero;
    }
    return registry.Register(records, 40 + passes, true);
}

TEST_F(MeshPathTest, TwoBlockEffectDrawsTwiceAndRestoresBlending) {
    CRenderEffectRegistry registry(device_->GetDevice3D(), true);
    auto* effect = new CTextureEffect();
    effect->SetRenderEffect(EffectWith(registry, 2));
    // The effect's own blend differs from the one in the records, so each recorded draw shows
    // which of the two was in force.
    effect->sourceBlend = rs::kBlendSrcAlpha;
    effect->destBlend = rs::kBlendInvSrcAlpha;
    for (int i = 0; i < 2; ++i)
        effect->stages.push_back(std::make_unique<TextureEffectStage>());
    device_->SetEffect(effect);
    auto* dev = device_->GetDevice3D();
    // These states differ from what both passes set, so finding them again after the draw shows
    // that they were restored and not just left alone.
    dev->SetRenderState(RenderState::AlphaBlend, 0);
    dev->SetRenderState(RenderState::SourceBlend, rs::kBlendOne);
    dev->SetRenderState(RenderState::DestBlend, rs::kBlendZero);
    R().ClearLog();
    device_->DrawTransformedMesh(mesh_);
    ASSERT_EQ(R().draws.size(), 2u);
    EXPECT_EQ(R().draws[0].alphaBlend, 1u);
    EXPECT_EQ(R().draws[0].sourceBlend, rs::kBlendSrcAlpha);
    EXPECT_EQ(R().draws[1].sourceBlend, rs::kBlendDestColour); // the second block's blend
    EXPECT_EQ(R().Render(RenderState::AlphaBlend), 0u);
    EXPECT_EQ(R().Render(RenderState::SourceBlend), rs::kBlendOne);
    EXPECT_EQ(R().Render(RenderState::DestBlend), rs::kBlendZero);
    EXPECT_EQ(device_->drawCalls, 2u);
    // The effect is released here because the registry is local to the test, while the device
    // lives on until TearDown.
    device_->SetEffect(nullptr);
}

TEST_F(MeshPathTest, OneBlockEffectWithoutOwnBlendSwitchesBlendingOff) {
    CRenderEffectRegistry registry(device_->GetDevice3D(), false);
    auto* effect = new CTextureEffect();
    effect->SetRenderEffect(EffectWith(registry, 1));
    auto stage = std::make_unique<TextureEffectStage>();
    stage->texCoordIndex = 0x10000;
    effect->stages.push_back(std::move(stage));
    device_->SetEffect(effect);
    // Blending is on before the draw, and the effect is given no blend of its own. It is off
    // during the draw and stays off afterwards, unlike the two-pass case, where the earlier states
    // return.
    device_->GetDevice3D()->SetRenderState(RenderState::AlphaBlend, 1);
    R().ClearLog();
    device_->DrawTransformedMesh(mesh_);
    ASSERT_EQ(R().draws.size(), 1u);
    EXPECT_EQ(R().draws[0].alphaBlend, 0u);
    EXPECT_EQ(R().Render(RenderState::AlphaBlend), 0u);
    // The stage's coordinate index reaches the device unchanged, and with this value the stage's
    // transform flags become 2.
    EXPECT_EQ(R().Stage(0, StageState::TransformFlags), 2u);
    EXPECT_EQ(R().Stage(0, StageState::TexCoordIndex), 0x10000u);
    device_->SetEffect(nullptr);
}

// Draws the mesh once with each texture on stage 0. The blend states and the second texture remain
// set afterwards, so whoever draws next must set its own.
TEST_F(MeshPathTest, TwoPassLeavesAlphaBlendingOn) {
    auto a = MakeTexture(*device_, 2, 1, 0xFFFFFFFFu);
    auto b = MakeTexture(*device_, 2, 1, 0xFF000000u);
    EXPECT_EQ(device_->DrawTransformedMesh2(a.Get(), b.Get(), mesh_), 1);
    ASSERT_EQ(R().draws.size(), 2u);
    EXPECT_NE(R().draws[0].texture0, R().draws[1].texture0);
    EXPECT_EQ(R().Render(RenderState::AlphaBlend), 1u);
    EXPECT_EQ(R().Render(RenderState::SourceBlend), rs::kBlendSrcAlpha);
    EXPECT_EQ(R().Render(RenderState::DestBlend), rs::kBlendInvSrcAlpha);
    EXPECT_EQ(device_->GetStageSurface(0), b.Get());
}

TEST_F(MeshPathTest, ProjectedMeshScalesDepth) {
    // This path takes one diffuse and one specular colour for the whole mesh and no corner list,
    // so vertices follow the points of the block directly.
    ProjectedMeshParams p;
    p.positions = &block_;
    p.texCoords = uv_.data();
    p.blockCount = 1;
    p.indices = indices_;
    p.indexCount = 6;
    p.diffuse = 0x8000FF00u;
    p.specular = 0xFF000000u;
    p.depthScale = 0.5f;
    // A drawn mesh returns 0 here, where DrawTransformedMesh returns 1. Point 2 has z 0.5, so a
    // scale of 0.5 stores 0.25 and a scale of 1 leaves 0.5.
    EXPECT_EQ(device_->DrawProjectedMesh(p), 0);
    ASSERT_EQ(R().draws.size(), 1u);
    EXPECT_EQ(R().draws[0].Vertex<TexturedVertex>(2).z, 0.25f);
    EXPECT_EQ(R().draws[0].Vertex<TexturedVertex>(2).diffuse, 0x8000FF00u);
    p.depthScale = 1.0f;
    device_->DrawProjectedMesh(p);
    EXPECT_EQ(R().draws[1].Vertex<TexturedVertex>(2).z, 0.5f);
    EXPECT_EQ(geometry_.finishCalls, 0); // the projected path never runs the final pass
    // Crossing: clipped, projected and drawn; outside: 2.
    geometry_.transformResult = 1;
    BoundsRecord bounds{};
    p.bounds = &bounds; // no test bit: crossing
    EXPECT_EQ(device_->DrawProjectedMesh(p), 0);
    EXPECT_EQ(geometry_.projectCalls, 1);
    // The crossing mesh adds the third draw, after the two with different depth scales.
    EXPECT_EQ(R().draws.size(), 3u);
}

} // namespace
