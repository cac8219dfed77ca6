/*
 * Drives the DirectDraw-style display layer through a headless window and checks the results by
 * reading pixels back, from surfaces, bitmaps or a screenshot written to disk. Display tests share
 * a fixture that owns the window, and the display object opened in a test borrows it, so the
 * object must go away first. Driver-choice tests replace the system's driver list with a scripted
 * one and enumerate again after changing it. Both fixtures swap in a fatal handler that throws,
 * which turns a fatal report into text that a test can compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display_env.h"
#include "foundation/error_report.h"
#include "platform/text_render.h"
#include "render/dib.h"
#include "render/dx_direct_draw.h"
#include "render/dx_pixel_format.h"
#include "render/screenshot.h"
#include "test_support.h"
#include "writers/picture_writer.h"

namespace {

// Registration happens during static initialisation, and googletest then runs the environment's
// SetUp before the first test, so its variables are set before a window is created. Googletest
// owns the object and deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the window is created, and the old handler is kept for TearDown.
        // Googletest runs TearDown even when the assertion below fails, so the handler is restored
        // either way.
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        std::string error;
        window_ = platform::DisplayWindow::Create("test", 160, 120, false, &error);
        ASSERT_NE(window_, nullptr) << error;
    }
    void TearDown() override { SetFatalHandler(previous_); }

    // The display gets a raw pointer to the fixture's window. Tests hold the result in a local,
    // which is destroyed before the fixture releases window_. The size matches the window made in
    // SetUp.
    std::unique_ptr<CDXDirectDraw> Open(int backBuffers, bool want3D = true) {
        return std::make_unique<CDXDirectDraw>(window_.get(), nullptr, false, 160, 120, 32, 0, backBuffers,
                                               want3D);
    }

    FatalHandler previous_ = nullptr;
    std::unique_ptr<platform::DisplayWindow> window_;
};

// Returns an empty string when f finishes without a fatal report, so comparing the result with an
// expected message also fails if nothing was reported. Only FatalReport is caught here.
std::string FatalText(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalReport& e) {
        return e.what();
    }
    return "";
}

// Reads one pixel as 0xRRGGBB from a 32-bit bitmap stored bottom row first. With height 120,
// yFromTop 5 is stored row 114. The bytes lie blue, green, red, and the fourth is ignored.
// Coordinates are not checked, so the caller must stay inside the bitmap.
std::uint32_t BmpPixel32(const CDib& dib, int x, int yFromTop) {
    const int height = dib.GetSize().cy;
    const std::uint8_t* p = dib.GetPixels() + dib.GetStride() * (height - 1 - yFromTop) + x * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

TEST_F(DisplayTest, WindowClearsDrawsTextFlipsAndShoots) {
    auto dd = Open(1);
    CDXDirectDrawSurface* render = dd->GetRenderSurface();
    ASSERT_NE(render, nullptr);
    ASSERT_NE(render, dd->GetPrimarySurface());
    EXPECT_EQ(dd->GetCooperativeFlags(), kCooperativeWindowed);
    EXPECT_EQ(render->GetWidth(), 160);
    EXPECT_EQ(render->GetHeight(), 120);
    ASSERT_EQ(render->GetBitsPerPixel(), 32);
    EXPECT_EQ(dd->GetOffscreenFourCC(), 0u);
    EXPECT_EQ(dd->GetOverlayFourCC(), 0u);

    platform::Surface* s = render->GetSurface();
    CDXPixelFormat format;
    ASSERT_TRUE(format.Describe(&s->Format()));
    // Fill takes a raw pixel value, so the 0x00RRGGBB colour goes through Pack to match the layout
    // the surface reports.
    ASSERT_EQ(s->Fill(nullptr, format.Pack(0x00204080)), platform::kDisplayOk);
    // Right and bottom are exclusive: the band covers rows 0 to 9, which is why the scan for stray
    // pixels further down starts at row 10.
    platform::PixelRect band{0, 0, 160, 10};
    ASSERT_EQ(s->Fill(&band, format.Pack(0x00FF0000)), platform::kDisplayOk);

    // Text into the locked render surface, as the interface draws it.
    platform::FontDesc fd;
    fd.family = "Arial";
    fd.height = -20;
    auto font = platform::TextFont::Create(fd);
    ASSERT_NE(font, nullptr);
    platform::PixelView view;
    ASSERT_EQ(s->Lock(nullptr, platform::kLockWait, &view, nullptr), platform::kDisplayOk);
    platform::PixelRect textRect{20, 40, 140, 80};
    platform::TextStyle style;
    style.textColour = 0xFFFFFFFF;
    platform::DrawText(view, *font, "Morvaith", &textRect, platform::kTextCentre, style);
    // The view is used only between Lock and Unlock, and the lock is released before the flip and
    // the screenshot.
    ASSERT_EQ(s->Unlock(), platform::kDisplayOk);

    EXPECT_EQ(dd->Flip(), 0u);

    testsupport::TempDir dir;
    CScreenshotWriter shots(dir.path().string());
    // Saved after the flip, so the checks below also require that a windowed flip leaves the
    // render surface's contents in place.
    const std::string path = shots.Save(*render);
    ASSERT_EQ(path, dir.file("shot0000.bmp"));
    CDibDiskFile file;
    ASSERT_TRUE(file.OpenRead(path));
    CDib dib;
    ASSERT_EQ(dib.Read(file), 1);
    ASSERT_EQ(dib.GetSize().cx, 160);
    ASSERT_EQ(dib.GetSize().cy, 120);
    ASSERT_EQ(dib.GetBitCount(), 32);
    EXPECT_EQ(BmpPixel32(dib, 0, 119), 0x204080u);
    EXPECT_EQ(BmpPixel32(dib, 159, 60), 0x204080u);
    EXPECT_EQ(BmpPixel32(dib, 5, 5), 0xFF0000u); // top band: the file's last row
    // A pixel counts as bright when red and green both exceed 200; the background has 32 and 64
    // there. Blue is not tested because the background already has 128. Partly blended glyph edges
    // may miss the threshold, so the test asks for a modest count rather than an exact shape.
    int bright = 0, strayOutside = 0;
    for (int y = 10; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            std::uint32_t p = BmpPixel32(dib, x, y);
            bool inside = x >= 20 && x < 140 && y >= 40 && y < 80;
            if (p != 0x204080u && !inside)
                ++strayOutside;
            if (inside && ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200)
                ++bright;
        }
    EXPECT_GT(bright, 40);
    EXPECT_EQ(strayOutside, 0);
}

TEST_F(DisplayTest, BackBufferCounts) {
    EXPECT_EQ(FatalText([&] { Open(11); }),
              "Probably, this is a PROGRAMMERS ERROR - too many back buffer surfaces requested (>10).\n");
    {
        // Ten is the largest count accepted. The block destroys this display before the next one
        // opens on the same window.
        auto dd = Open(10);
        EXPECT_NE(dd->GetRenderSurface(), dd->GetPrimarySurface());
    }
    // With no back buffer the primary surface doubles as the render surface, and Flip must still
    // report success.
    auto dd = Open(0);
    EXPECT_EQ(dd->GetRenderSurface(), dd->GetPrimarySurface());
    EXPECT_EQ(dd->Flip(), 0u);
}

TEST_F(DisplayTest, FullScreenRendersIntoTheBackBuffer) {
    CDXDirectDraw dd(window_.get(), nullptr, true, 160, 120, 16, 0, 2, true);
    EXPECT_EQ(dd.GetCooperativeFlags(), kCooperativeFullScreen);
    EXPECT_TRUE(dd.IsFullScreen());
    CDXDirectDrawSurface* render = dd.GetRenderSurface();
    ASSERT_NE(render, dd.GetPrimarySurface());
    EXPECT_NE(render->GetSurface()->Caps() & platform::kCapsBackBuffer, 0u);
    ASSERT_EQ(render->GetBitsPerPixel(), 16);
    // At 16 bits the raw value 0x07E0 has just the six green bits set in a 5-6-5 layout, so no
    // packing is needed.
    ASSERT_EQ(render->GetSurface()->Fill(nullptr, 0x07E0), platform::kDisplayOk);
    EXPECT_EQ(dd.Flip(), 0u);
    std::unique_ptr<CDib> shot(render->CopyRectToBitmap(0, 0, 2, 1));
    const std::uint8_t* p = shot->GetPixels();
    EXPECT_EQ(p[0] | (p[1] << 8), 0x07E0);
    // Compression 3 is the BMP bit-fields type: the colour masks are stored with the bitmap, which
    // tells a reader that the 16-bit pixels are 5-6-5 and not 5-5-5.
    EXPECT_EQ(shot->GetCompression(), 3u);
}

TEST_F(DisplayTest, MissingWindowIsFatal) {
    EXPECT_EQ(FatalText([&] { CDXDirectDraw dd(nullptr, nullptr, false, 160, 120, 32, 0, 1, true); }),
              "CDXDirectDraw::SetCooperativeLevel.\n No valid window handle.\n");
}

TEST_F(DisplayTest, MessageBoxHostFollowsTheDisplay) {
    // The setter returns the host it replaces, so swapping in null and putting the result back is
    // how the test reads the current host.
    CMessageBoxHost* before = SetMessageBoxHost(nullptr);
    SetMessageBoxHost(before);
    {
        auto dd = Open(1);
        CMessageBoxHost* host = SetMessageBoxHost(nullptr);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->FlipToDesktop(), 0u); // windowed: nothing to do
        // Put back so that the display is destroyed with its own host registered, as it would be
        // outside the test.
        SetMessageBoxHost(host);
    }
    // The returned value is the host left after the display's destruction; it equals the earlier
    // one only if the display restored it.
    EXPECT_EQ(SetMessageBoxHost(before), before);
}

// Builds rows from the top with opaque alpha, red x * 4, green y * 8 and blue 0x40, so a pixel's
// colour tells its position. Keep w within 64 and h within 32: beyond that a product passes 255
// and spills into the next channel.
std::vector<std::uint32_t> Gradient(int w, int h) {
    std::vector<std::uint32_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.push_back(0xFF000000u | (x * 4u) << 16 | (y * 8u) << 8 | 0x40);
    return p;
}

TEST_F(DisplayTest, PicturesLoadIntoMatchingSurfaces) {
    auto dd = Open(1);
    const std::vector<std::uint32_t> pixels = Gradient(64, 32);
    const std::vector<std::uint8_t> picture = writers::BuildPicture8888(64, 32, pixels);

    CDXDirectDrawSurface fresh(dd.get(), picture.data(), picture.size(), false);
    EXPECT_EQ(fresh.GetWidth(), 64);
    EXPECT_EQ(fresh.GetHeight(), 32);

    // Into an existing 64 x 32 surface of 5-6-5 pixels: converted.
    platform::SurfaceDesc desc;
    desc.flags = 0x1007;
    desc.width = 64;
    desc.height = 32;
    desc.pixelFormat = platform::Format565();
    desc.caps = platform::kCapsOffscreenPlain | platform::kCapsSystemMemory;
    CDXDirectDrawSurface wide;
    wide.CreateDDSurface(dd.get(), desc);
    ASSERT_TRUE(wide.LoadPicture(picture.data(), picture.size(), false));
    platform::PixelView view;
    ASSERT_EQ(wide.GetSurface()->Lock(nullptr, platform::kLockReadOnly, &view, nullptr),
              platform::kDisplayOk);
    // (x=10, y=3): red 40, green 24, blue 64 -> 5-6-5.
    EXPECT_EQ(view.Get(10, 3), (40u >> 3) << 11 | (24u >> 2) << 5 | (0x40u >> 3));
    wide.GetSurface()->Unlock();

    // Swapping the sides keeps the pixel count at 2048, so a check of the total size alone would
    // not catch this mismatch.
    desc.width = 32;
    desc.height = 64;
    CDXDirectDrawSurface tall;
    tall.CreateDDSurface(dd.get(), desc);
    EXPECT_EQ(FatalText([&] { tall.LoadPicture(picture.data(), picture.size(), false); }),
              "Dimentions of the DD surface are differ from dimentions of the MMP file");

    // The dimensions match the wide surface, so the refusal must come from the format and not from
    // the size check.
    std::vector<std::uint8_t> pnt = writers::BuildPicture(64, 32, writers::kPictureFormatPnt2, {});
    EXPECT_EQ(FatalText([&] { wide.LoadPicture(pnt.data(), pnt.size(), false); }),
              "Can't load picture from non-8888 format.\n");

    // Data shorter than the header says: refused, not read past the end.
    std::vector<std::uint8_t> cut(picture.begin(), picture.end() - 4);
    EXPECT_FALSE(wide.LoadPicture(cut.data(), cut.size(), false));
    try {
        // The constructor has no return value, so the failure that LoadPicture reports as false
        // arrives here as a CDXException.
        CDXDirectDrawSurface broken(dd.get(), cut.data(), cut.size(), false);
        ADD_FAILURE() << "no exception";
    } catch (const CDXException& e) {
        EXPECT_STREQ(e.GetMessage(), "Can't load picture to surface.\n");
    }
}

TEST_F(DisplayTest, SurfaceCopiesToBitmaps) {
    auto dd = Open(1);
    platform::SurfaceDesc desc;
    desc.flags = 0x1007;
    desc.width = 640;
    desc.height = 480;
    desc.pixelFormat = platform::Format565();
    desc.caps = platform::kCapsOffscreenPlain | platform::kCapsSystemMemory;
    CDXDirectDrawSurface surface;
    surface.CreateDDSurface(dd.get(), desc);
    platform::PixelRect corner{2, 1, 5, 3};
    surface.GetSurface()->Fill(&corner, 0x1234);

    std::unique_ptr<CDib> whole(surface.CopyToBitmap());
    CDibMemoryFile out;
    ASSERT_EQ(whole->Write(out), 1);
    // 640 * 480 * 2 = 614400 bytes of pixels, plus 14 for the file header, 40 for the info header
    // and 12 for three colour masks.
    ASSERT_EQ(out.Bytes().size(), 614466u);
    // Offset 30 is the compression field, 16 bytes into the info header. The masks start at offset
    // 54, where the red mask 0xF800 is stored low byte first.
    EXPECT_EQ(out.Bytes()[30], 3);
    EXPECT_EQ(out.Bytes()[54], 0x00);
    EXPECT_EQ(out.Bytes()[55], 0xF8);

    // A 3 x 3 rectangle: the bitmap's bottom row is the rectangle's last row.
    std::unique_ptr<CDib> part(surface.CopyRectToBitmap(2, 0, 5, 3));
    ASSERT_EQ(part->GetSize().cx, 3);
    // Three 16-bit pixels take 6 bytes, and rows are padded to a multiple of 4, hence 8. Surface
    // rows 2, 1 and 0 therefore start at offsets 0, 8 and 16.
    ASSERT_EQ(part->GetStride(), 8u);
    const std::uint8_t* p = part->GetPixels();
    EXPECT_EQ(p[0] | (p[1] << 8), 0x1234);         // surface row 2
    EXPECT_EQ(p[16] | (p[17] << 8), 0);            // surface row 0
    EXPECT_EQ(p[8 + 4] | (p[8 + 5] << 8), 0x1234); // surface row 1, x = 4

    // One column past the 640-pixel width is enough for the lock to fail. The test searches for
    // the phrase, so other text may surround it.
    EXPECT_NE(FatalText([&] { surface.CopyRectToBitmap(0, 0, 641, 10); }).find("Can't lock surface.\n"),
              std::string::npos);
}

TEST_F(DisplayTest, OffscreenSurfacesTakeThePrimaryFormat) {
    auto dd = Open(1);
    CDXDirectDrawSurface s;
    s.CreateDDSurfaceOffscreen(dd.get(), 33, 17);
    EXPECT_EQ(s.GetWidth(), 33);
    EXPECT_EQ(s.GetSurface()->Format(), dd->GetPrimarySurface()->GetSurface()->Format());
    EXPECT_EQ(s.GetSurface()->Caps(), platform::kCapsOffscreenPlain | platform::kCapsSystemMemory);
    try {
        CDXDirectDrawSurface bad;
        platform::SurfaceDesc desc;
        desc.flags = 0x1007;
        desc.width = 0;
        desc.height = 5;
        bad.CreateDDSurface(dd.get(), desc);
        ADD_FAILURE() << "no exception";
    } catch (const CDXException& e) {
        // rfind with position 0 is a prefix test, so details after the first line may vary. No
        // pixel format was set in the descriptor, which is why the message speaks of the default
        // BPP.
        EXPECT_EQ(std::string(e.GetMessage()).rfind("Can't create DDSurface 0:5 with default BPP.\n", 0), 0u);
    }
}

// ---- the driver list ----

class FakeDrivers final : public IDisplayDriverSource {
public:
    struct Driver {
        std::string description;
        platform::DisplayCaps caps;
        bool createFails = false;
    };
    std::vector<Driver> drivers;
    std::vector<CDXDriverRecord> Enumerate() override {
        std::vector<CDXDriverRecord> out;
        for (std::size_t i = 0; i < drivers.size(); ++i) {
            CDXDriverRecord r;
            r.primary = i == 0;
            // The index travels in the first GUID byte so that QueryCaps can find the entry again.
            // One byte limits the list to 256 distinct drivers.
            r.guid[0] = static_cast<std::uint8_t>(i);
            r.description = drivers[i].description;
            out.push_back(r);
        }
        return out;
    }
    DisplayResult QueryCaps(const CDXDriverRecord& d, platform::DisplayCaps* caps,
                            bool* createFailed) override {
        // Reads the current list, so drivers must not be shortened between an enumeration and the
        // queries that use its records. On a failed creation caps is left untouched.
        const Driver& driver = drivers[d.guid[0]];
        *createFailed = driver.createFails;
        if (driver.createFails)
            return platform::kDisplayGeneric;
        *caps = driver.caps;
        return 0;
    }
};

class DriverListTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        SetDisplayDriverSource(&fake_);
    }
    void TearDown() override {
        // The registered source points at a member of this fixture, so it must be dropped before
        // the fixture is destroyed.
        SetDisplayDriverSource(nullptr);
        SetFatalHandler(previous_);
    }
    static platform::DisplayCaps Caps(bool has3D, bool nonLocal) {
        platform::DisplayCaps c;
        c.has3D = has3D;
        c.nonLocalVideoMemory = nonLocal;
        return c;
    }
    FakeDrivers fake_;
    FatalHandler previous_ = nullptr;
};

TEST_F(DriverListTest, HardwareDriverChoice) {
    // The plain driver has non-local video memory but no 3D, so it must not be chosen. Of the two
    // 3D drivers, the one that also has non-local memory wins.
    fake_.drivers = {
        {"plain", Caps(false, true)}, {"first 3d", Caps(true, false)}, {"second 3d", Caps(true, true)}};
    CDXDirectDraw::EnumerateDrivers();
    ASSERT_EQ(CDXDirectDraw::GetDrivers().size(), 3u);
    EXPECT_EQ(CDXDirectDraw::GetDrivers()[0].GuidPointer(), nullptr);
    EXPECT_NE(CDXDirectDraw::GetDrivers()[1].GuidPointer(), nullptr);
    EXPECT_EQ(CDXDirectDraw::FindHardware3DDriver()->description, "second 3d");

    // With neither 3D driver offering non-local memory, the later one is expected, not the first.
    fake_.drivers = {{"first 3d", Caps(true, false)}, {"second 3d", Caps(true, false)}};
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(CDXDirectDraw::FindHardware3DDriver()->description, "second 3d");

    fake_.drivers = {{"plain", Caps(false, true)}};
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(FatalText([] { CDXDirectDraw::FindHardware3DDriver(); }),
              "Can't find any driver with HW 3D.\n");

    // A driver that can't be created is a fatal report naming it, rather than being skipped as a
    // driver without 3D.
    fake_.drivers = {{"broken card", Caps(true, true), true}};
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(FatalText([] { CDXDirectDraw::FindHardware3DDriver(); }),
              "Can't create IDirectDraw# object for driver \"broken card\".\n");
}

TEST(SystemDrivers, TheFirstDisplayIsThePrimaryDriver) {
    // Null selects the system's own displays instead of a scripted list. This test has no fixture,
    // so it resets the source itself.
    SetDisplayDriverSource(nullptr);
    CDXDirectDraw::EnumerateDrivers();
    ASSERT_FALSE(CDXDirectDraw::GetDrivers().empty());
    EXPECT_EQ(CDXDirectDraw::GetDrivers()[0].GuidPointer(), nullptr);
    EXPECT_EQ(CDXDirectDraw::DriverByIndex(0), &CDXDirectDraw::GetDrivers()[0]);
    EXPECT_NE(CDXDirectDraw::FindHardware3DDriver(), nullptr);
}

TEST_F(DriverListTest, DriverByIndex) {
    fake_.drivers = {{"a", Caps(true, true)}, {"b", Caps(true, true)}};
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(CDXDirectDraw::DriverByIndex(0)->description, "a");
    EXPECT_EQ(CDXDirectDraw::DriverByIndex(1)->description, "b");
    EXPECT_EQ(FatalText([] { CDXDirectDraw::DriverByIndex(2); }), "Can't find driver by index.\n");
    // The results fit a ring of the drivers plus one end marker: with two drivers, -1 lands on the
    // marker and fails just as 2 does.
    EXPECT_EQ(FatalText([] { CDXDirectDraw::DriverByIndex(-1); }), "Can't find driver by index.\n");
    // Stepping back past the end marker comes round to the last driver.
    EXPECT_EQ(CDXDirectDraw::DriverByIndex(-2)->description, "b");
    // With no drivers, index 0 is already the end marker.
    fake_.drivers.clear();
    CDXDirectDraw::EnumerateDrivers();
    EXPECT_EQ(FatalText([] { CDXDirectDraw::DriverByIndex(0); }), "Can't find driver by index.\n");
}

} // namespace
