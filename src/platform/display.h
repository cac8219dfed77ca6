// The display: a window with an OpenGL 3.3 core context, display modes, and
// the surfaces the engine draws into. The render surface is an OpenGL
// framebuffer that is read back only when it is locked; every other 2D surface
// lives in CPU memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"

namespace platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
};

// One display adapter the window can go full screen on.
struct DisplayDriver {
    std::array<std::uint8_t, 16> guid{};
    int displayIndex = 0;
    std::string name;
    std::string description;
};

// What a display device can do; the fields follow what the engine asks.
struct DisplayCaps {
    bool has3D = true;
    bool textures = true;
    bool nonLocalVideoMemory = true;
    bool bltFourCC = false;     // no YUV off-screen surfaces
    bool overlayFourCC = false; // no overlays
    bool overlayStretch = false;
};

// Describes a surface to create and, after GetDescription, one that exists.
constexpr std::uint32_t kDescCaps = 0x1;
constexpr std::uint32_t kDescHeight = 0x2;
constexpr std::uint32_t kDescWidth = 0x4;
constexpr std::uint32_t kDescPitch = 0x8;
constexpr std::uint32_t kDescBackBufferCount = 0x20;
constexpr std::uint32_t kDescPixelFormat = 0x1000;
constexpr std::uint32_t kDescMipMapCount = 0x20000;

constexpr std::uint32_t kCapsBackBuffer = 0x4;
constexpr std::uint32_t kCapsComplex = 0x8;
constexpr std::uint32_t kCapsFlip = 0x10;
constexpr std::uint32_t kCapsOffscreenPlain = 0x40;
constexpr std::uint32_t kCapsOverlay = 0x80;
constexpr std::uint32_t kCapsPrimary = 0x200;
constexpr std::uint32_t kCapsSystemMemory = 0x800;
constexpr std::uint32_t kCapsTexture = 0x1000;
constexpr std::uint32_t kCaps3DDevice = 0x2000;
constexpr std::uint32_t kCapsVideoMemory = 0x4000;
constexpr std::uint32_t kCapsWriteOnly = 0x10000;
constexpr std::uint32_t kCapsZBuffer = 0x20000;
constexpr std::uint32_t kCapsMipMap = 0x400000;

// Lock flags.
constexpr std::uint32_t kLockWait = 0x1;
constexpr std::uint32_t kLockReadOnly = 0x10;
constexpr std::uint32_t kLockWriteOnly = 0x20;
constexpr std::uint32_t kLockNoSysLock = 0x800;

struct SurfaceDesc {
    std::uint32_t flags = 0;
    int width = 0;
    int height = 0;
    std::int64_t pitch = 0;
    int backBufferCount = 0;
    int mipMapCount = 0;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    SurfacePixelFormat pixelFormat;
    std::uint8_t* memory = nullptr; // filled by a lock
};

class DisplayWindow;
class DisplayDevice;

// A surface: CPU memory, or an OpenGL framebuffer (the window's own, or an
// off-screen one with a depth buffer).
class Surface {
public:
    enum class Kind { Memory, WindowFramebuffer, Framebuffer, Depth };

    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Kind GetKind() const { return kind_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const SurfacePixelFormat& Format() const { return format_; }
    std::uint32_t Caps() const { return caps_; }
    void GetDescription(SurfaceDesc* desc) const;

    // Locks the whole surface (rect null) or a rectangle; view and desc (either may be
    // null) receive the memory. A framebuffer is read back into CPU memory first, and
    // written back on unlock unless the lock was read-only.
    DisplayResult Lock(const PixelRect* rect, std::uint32_t flags, PixelView* view, SurfaceDesc* desc);
    DisplayResult Unlock();
    bool IsLocked() const { return locked_; }

    // Colour fill of a rectangle (null: the whole surface) with a pixel value.
    DisplayResult Fill(const PixelRect* rect, std::uint32_t pixel);
    // Copy or stretch; a null rectangle means the whole surface.
    DisplayResult Blit(const PixelRect* dstRect, Surface& src, const PixelRect* srcRect, bool useSourceKey);
    // Unstretched copy to (x, y).
    DisplayResult BlitFast(int x, int y, Surface& src, const PixelRect* srcRect, bool useSourceKey);

    void SetSourceColourKey(bool enabled, std::uint32_t pixel);

    // The next mip level or the back buffer, or null.
    std::shared_ptr<Surface> Attached(std::uint32_t caps) const;

    // For the 3D device: the framebuffer object (0 for the window's), or 0 for memory.
    unsigned Framebuffer() const { return framebuffer_; }

    // Grows whenever the pixels may have changed (a write lock released, a fill,
    // a blit into the surface), so that a copy held elsewhere (a texture on the
    // graphics card) knows when to be refreshed.
    std::uint64_t ContentVersion() const { return contentVersion_; }

private:
    friend class DisplayDevice;
    Surface(DisplayDevice* device, Kind kind, int width, int height, const SurfacePixelFormat& format,
            std::uint32_t caps);
    DisplayResult ReadBack();
    DisplayResult WriteBack();
    // The checks before touching pixels: not a depth surface, not locked, and
    // the rectangle (the whole surface when none) inside it.
    DisplayResult TargetRect(const PixelRect* rect, PixelRect* r) const;

    DisplayDevice* device_;
    Kind kind_;
    int width_;
    int height_;
    SurfacePixelFormat format_;
    std::uint32_t caps_;
    std::unique_ptr<MemorySurface> memory_; // pixels of a memory surface, or a framebuffer's read-back copy
    bool locked_ = false;
    bool lockReadOnly_ = false;
    std::uint64_t contentVersion_ = 0;
    bool hasKey_ = false;
    std::uint32_t key_ = 0;
    std::shared_ptr<Surface> attached_;
    unsigned framebuffer_ = 0;
    unsigned colourTexture_ = 0;
    unsigned depthBuffer_ = 0;
};

// The top-level window with its OpenGL context.
class DisplayWindow {
public:
    // Opens the window (hidden from nobody: the offscreen driver works the same way).
    static std::unique_ptr<DisplayWindow> Create(const std::string& title, int width, int height,
                                                 bool fullScreen, std::string* error);
    ~DisplayWindow();
    DisplayWindow(const DisplayWindow&) = delete;
    DisplayWindow& operator=(const DisplayWindow&) = delete;

    int ClientWidth() const;
    int ClientHeight() const;
    void SetTitle(const std::string& title);
    void* NativeHandle() const { return window_; }
    void MakeCurrent();
    void Swap();

private:
    DisplayWindow() = default;
    void* window_ = nullptr;
    void* context_ = nullptr;
};

// Enumerates the displays; the first is the primary one.
std::vector<DisplayDriver> EnumerateDisplayDrivers();

// The display device: modes, cooperation with the window, surface creation, presenting.
class DisplayDevice {
public:
    // driverGuid null: the primary display.
    static std::unique_ptr<DisplayDevice> Create(const std::array<std::uint8_t, 16>* driverGuid,
                                                 DisplayResult* result);
    ~DisplayDevice();

    std::vector<DisplayMode> EnumerateModes() const;
    DisplayCaps GetCaps() const { return caps_; }

    DisplayResult SetCooperation(DisplayWindow* window, bool fullScreen);
    DisplayResult SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate);
    DisplayResult RestoreDisplayMode();
    // Shows the desktop's own surface (before a message box in full screen).
    DisplayResult FlipToDesktop();

    DisplayResult CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>* out);

    // Presents the window: the back buffer is shown (full screen) or the surface is
    // copied to (x, y) of the window first (windowed).
    DisplayResult Present(Surface& source, int x, int y);

    DisplayWindow* Window() const { return window_; }
    bool FullScreen() const { return fullScreen_; }
    SurfacePixelFormat DisplayFormat() const;

private:
    DisplayDevice() = default;
    DisplayWindow* window_ = nullptr;
    bool fullScreen_ = false;
    int displayIndex_ = 0;
    int modeBits_ = 32;
    DisplayCaps caps_;
};

} // namespace platform
