/*
 * Saves surfaces as numbered bitmap files, picking the next free number and returning the path, or
 * an empty string when nothing was saved.
 */
#include "render/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "foundation/error_report.h"
#include "platform/replace_file.h"
#include "render/dib.h"
#include "render/dx_direct_draw.h"

namespace {
// Far more than anyone takes; keeps the search for a free name finite.
constexpr int kLastNumber = 99999;
} // namespace

CScreenshotWriter::CScreenshotWriter(std::string folder) : folder_(std::move(folder)) {}

std::string CScreenshotWriter::FileName(int number) {
    char name[32];
    // The precision pads to at least four digits: 7 gives shot0007.bmp, 12345 gives shot12345.bmp.
    std::snprintf(name, sizeof name, "shot%.4d.bmp", number);
    return name;
}

std::string CScreenshotWriter::Save(CDXDirectDrawSurface& surface) {
    std::error_code ec;
    // A failed lookup counts as a free name, because exists returns false when it sets ec.
    while (next_ <= kLastNumber &&
           std::filesystem::exists(std::filesystem::path(folder_) / FileName(next_), ec))
        ++next_;
    if (next_ > kLastNumber)
        return {};
    const std::string path = (std::filesystem::path(folder_) / FileName(next_)).string();
    std::unique_ptr<CDib> dib(surface.CopyToBitmap());
    CDibMemoryFile bytes;
    if (!dib || !dib->Write(bytes))
        return {};
    std::string error;
    const auto& data = bytes.Bytes();
    // Written beside the name and renamed, so a failed write leaves no torn file.
    if (!ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                             &error)) {
        DebugTrace("Can't write screenshot %s: %s\n", path.c_str(), error.c_str());
        return {};
    }
    // Advances after a successful write, so a failed save tries the same number again.
    ++next_;
    return path;
}

std::string SaveScreenshot(CDXDirectDrawSurface& surface) {
    // One shared writer keeps the next number between calls.
    static CScreenshotWriter writer(".");
    return writer.Save(surface);
}
