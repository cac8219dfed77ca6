/*
 * Saves a small surface through the screenshot writer and checks the names and bytes of the files
 * it leaves. The fixture creates a display device and a 4 by 2 surface in 565 format, filled with
 * one known value. Each test then points a writer at its own temporary folder, which shows how
 * numbers are chosen in an empty folder and in one that already holds shots.
 */
#include <gtest/gtest.h>

#include <memory>

#include "display_env.h"
#include "render/dib.h"
#include "render/dx_direct_draw.h"
#include "render/screenshot.h"
#include "test_support.h"

namespace {

// Registered while globals are initialised, before any test runs; the test framework takes
// ownership of the object.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DisplayResult r = 0;
        device_ = platform::DisplayDevice::Create(nullptr, &r);
        ASSERT_NE(device_, nullptr);
        platform::SurfaceDesc desc;
        desc.flags = 0x1007;
        desc.width = 4;
        desc.height = 2;
        desc.pixelFormat = platform::Format565();
        desc.caps = platform::kCapsOffscreenPlain | platform::kCapsSystemMemory;
        std::shared_ptr<platform::Surface> s;
        ASSERT_EQ(device_->CreateSurface(desc, &s), platform::kDisplayOk);
        s->Fill(nullptr, 0xABCD);
        surface_.Attach(nullptr, s);
    }
    std::unique_ptr<platform::DisplayDevice> device_;
    CDXDirectDrawSurface surface_;
};

TEST_F(ScreenshotTest, NamesCountFromZero) {
    EXPECT_EQ(CScreenshotWriter::FileName(0), "shot0000.bmp");
    EXPECT_EQ(CScreenshotWriter::FileName(12345), "shot12345.bmp");
    testsupport::TempDir dir;
    CScreenshotWriter writer(dir.path().string());
    EXPECT_EQ(writer.Save(surface_), dir.file("shot0000.bmp"));
    EXPECT_EQ(writer.Save(surface_), dir.file("shot0001.bmp"));
    const auto bytes = testsupport::ReadBytes(dir.file("shot0001.bmp"));
    // 66 bytes come before the pixels, then 8 pixels of 2 bytes: 82 in all.
    ASSERT_EQ(bytes.size(), 66u + 8 * 2);
    // The fill value 0xABCD is stored low byte first.
    EXPECT_EQ(bytes[66], 0xCD);
    EXPECT_EQ(bytes[67], 0xAB);
}

TEST_F(ScreenshotTest, EarlierRunsAreKept) {
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.file("shot0000.bmp"), {1, 2, 3});
    testsupport::WriteBytes(dir.file("shot0002.bmp"), {4, 5, 6});
    CScreenshotWriter writer(dir.path().string());
    EXPECT_EQ(writer.Save(surface_), dir.file("shot0001.bmp"));
    // The writer steps over each number already in use: 0 is taken so the first shot gets 1, then
    // 2 is taken so the next gets 3.
    EXPECT_EQ(writer.Save(surface_), dir.file("shot0003.bmp"));
    EXPECT_EQ(testsupport::ReadBytes(dir.file("shot0000.bmp")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(testsupport::ReadBytes(dir.file("shot0002.bmp")), (std::vector<std::uint8_t>{4, 5, 6}));
}

} // namespace
