// The display layer: the list of display drivers, the display object with its
// mode, cooperation with the window, primary and render surfaces and the flip,
// and the surface wrapper used for every surface of the program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "render/dx_object.h"
#include "render/graphics_processor.h"

class CDib;
class CDXDirectDraw;

using DriverGuid = std::array<std::uint8_t, 16>;

// One display driver of the process-wide list.
struct CDXDriverRecord {
    DriverGuid guid{};
    bool primary = true; // the primary display: its GUID pointer is null
    std::string name;
    std::string description;
    int monitor = 0;
    const DriverGuid* GuidPointer() const { return primary ? nullptr : &guid; }
};

// Where the driver list and the drivers' capabilities come from; tests install
// their own.
class IDisplayDriverSource {
public:
    virtual ~IDisplayDriverSource() = default;
    virtual std::vector<CDXDriverRecord> Enumerate() = 0;
    // Makes a display object for the driver and reads its caps. Returns 0, or a
    // failure result; createFailed tells whether creation or the caps read failed.
    virtual DisplayResult QueryCaps(const CDXDriverRecord& driver, platform::DisplayCaps* caps,
                                    bool* createFailed) = 0;
};
// Null restores the system's own source.
void SetDisplayDriverSource(IDisplayDriverSource* source);

// Cooperative flags.
constexpr std::uint32_t kCooperativeFullScreen = 17; // full screen and exclusive
constexpr std::uint32_t kCooperativeWindowed = 8;

// The surface wrapper.
class CDXDirectDrawSurface : public CDXObject {
public:
    CDXDirectDrawSurface() = default;
    // From a ".mmp" picture of `size` bytes; raises when it cannot be loaded.
    CDXDirectDrawSurface(CDXDirectDraw* owner, const std::uint8_t* picture, std::size_t size,
                         bool videoMemory);
    ~CDXDirectDrawSurface() override;

    void CreateDDSurface(CDXDirectDraw* owner, const platform::SurfaceDesc& desc);
    void CreateDDSurfaceOffscreen(CDXDirectDraw* owner, int width, int height);
    // Loads a 32-bit ".mmp" picture; false when its data are shorter than its header says.
    bool LoadPicture(const std::uint8_t* picture, std::size_t size, bool videoMemory);
    int RefreshDescription();

    // A new bitmap (the caller's) of the rectangle, bottom row first.
    CDib* CopyRectToBitmap(int left, int top, int right, int bottom);
    CDib* CopyToBitmap();

    // Wraps a surface that exists (an attached back buffer, a mip level).
    void Attach(CDXDirectDraw* owner, std::shared_ptr<platform::Surface> surface);

    CDXDirectDraw* GetOwner() const { return owner_; }
    platform::Surface* GetSurface() const { return surface_.get(); }
    const std::shared_ptr<platform::Surface>& GetSurfacePtr() const { return surface_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBitsPerPixel() const { return bitsPerPixel_; }

private:
    CDXDirectDraw* owner_ = nullptr; // not counted
    std::shared_ptr<platform::Surface> surface_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
};

class CDXDirectDraw : public CDXObject {
public:
    CDXDirectDraw(platform::DisplayWindow* window, const DriverGuid* driverGuid, bool fullScreen, int width,
                  int height, int bitsPerPixel, int refreshRate, int backBufferCount, bool want3D);
    ~CDXDirectDraw() override;

    void SetCooperativeLevel(bool fullScreen, const platform::PixelRect* rect);
    void SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate);
    void RestoreDisplayMode();
    DisplayResult Flip();
    // Shows the desktop before a message box in full screen; the result is kept.
    DisplayResult FlipToGDISurface();
    // Makes the primary and render surfaces; raises on failure.
    void CreateSurfaces(int backBufferCount, bool want3D);

    static void EnumerateDrivers();
    static const CDXDriverRecord* FindHardware3DDriver();
    static const CDXDriverRecord* DriverByIndex(int index);
    static const std::vector<CDXDriverRecord>& GetDrivers();

    platform::DisplayDevice* GetDevice() const { return device_.get(); }
    platform::DisplayWindow* GetWindow() const { return window_; }
    const DriverGuid* GetDriverGuid() const { return driverGuid_; }
    CDXDirectDrawSurface* GetPrimarySurface() const { return primary_.Get(); }
    CDXDirectDrawSurface* GetRenderSurface() const { return render_.Get(); }
    std::uint32_t GetCooperativeFlags() const { return cooperativeFlags_; }
    bool IsFullScreen() const { return (cooperativeFlags_ & 1) != 0; }
    const platform::PixelRect& GetViewport() const { return viewport_; }
    const std::vector<platform::DisplayMode>& GetDisplayModes() const { return modes_; }
    std::uint32_t GetOffscreenFourCC() const { return offscreenFourCC_; }
    std::uint32_t GetOverlayFourCC() const { return overlayFourCC_; }
    bool CanStretchOverlay() const { return overlayStretch_ != 0; }
    IGraphicsProcessor* GetGraphicsProcessor() const { return graphics_; }

    // The display object that exists, for the error box's flip; null when none.
    static CDXDirectDraw* GetCurrent();

private:
    void ProbeFourCC();

    std::unique_ptr<platform::DisplayDevice> device_;
    const DriverGuid* driverGuid_ = nullptr;
    DriverGuid driverGuidCopy_{};
    CDXRef<CDXDirectDrawSurface> primary_;
    CDXRef<CDXDirectDrawSurface> render_;
    std::uint32_t cooperativeFlags_ = 0;
    platform::PixelRect viewport_;
    platform::DisplayWindow* window_ = nullptr;
    std::vector<platform::DisplayMode> modes_;
    std::uint32_t offscreenFourCC_ = 0;
    std::uint32_t overlayFourCC_ = 0;
    std::uint8_t overlayStretch_ = 0;
    IGraphicsProcessor* graphics_ = nullptr;
    CMessageBoxHost* previousHost_ = nullptr;
};
