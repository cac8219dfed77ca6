/*
 * Implements drawing surfaces, the window with its OpenGL context, and the device that makes and
 * presents surfaces. A surface lives in CPU memory, in an off-screen framebuffer or in the
 * window's back buffer; the framebuffer kinds also own a CPU copy that ReadBack fills and
 * WriteBack uploads, which is how locks and keyed blits reach their pixels. Surface rectangles
 * count rows from the top and OpenGL from the bottom, so transfers between them flip.
 * SetCooperation must give the device its window before framebuffer surfaces are made or anything
 * is presented.
 */
#include "platform/display.h"

#include "platform/sdl_subsystems.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Largest width or height in pixels: window sizes are clamped to it, while larger modes and
// surfaces are refused.
constexpr int kMaxSide = 16384;

SurfacePixelFormat FormatForBits(int bits) {
    return bits == 16 ? Format565() : FormatX888();
}

PixelRect WholeRect(const Surface& s) {
    return PixelRect{0, 0, s.Width(), s.Height()};
}

// Right and bottom are exclusive, so 640 is a valid right edge at width 640 and 641 is not. Empty
// rectangles pass, reversed ones do not.
bool ValidRect(const PixelRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

} // namespace

// ---- Surface ----

Surface::Surface(DisplayDevice* device, Kind kind, int width, int height, const SurfacePixelFormat& format,
                 std::uint32_t caps)
    : device_(device), kind_(kind), width_(width), height_(height), format_(format), caps_(caps) {
    // Framebuffer kinds get this memory too, as the staging copy for ReadBack and WriteBack. Depth
    // surfaces have no pixels to reach, so memory_ stays null.
    if (kind_ != Kind::Depth)
        memory_ = std::make_unique<MemorySurface>(width, height, format);
}

Surface::~Surface() {
    // Memory and depth surfaces hold no GL names and are destroyed without touching the context.
    // The device pointer is used here, so a surface with GL objects must go before its device.
    if (framebuffer_ != 0 || colourTexture_ != 0 || depthBuffer_ != 0) {
        if (device_ && device_->Window())
            device_->Window()->MakeCurrent();
        if (framebuffer_ != 0)
            glDeleteFramebuffers(1, &framebuffer_);
        if (colourTexture_ != 0)
            glDeleteTextures(1, &colourTexture_);
        if (depthBuffer_ != 0)
            glDeleteRenderbuffers(1, &depthBuffer_);
    }
}

void Surface::GetDescription(SurfaceDesc* desc) const {
    *desc = SurfaceDesc{};
    // The pitch is flagged as valid only when there is memory it can describe.
    desc->flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat | (memory_ ? kDescPitch : 0);
    desc->width = width_;
    desc->height = height_;
    desc->pitch = memory_ ? memory_->Pitch() : 0;
    desc->caps = caps_;
    desc->pixelFormat = format_;
}

// Refreshes the CPU copy from the framebuffer, converting from RGBA to the surface's own format.
// Memory surfaces are already up to date and succeed at once.
DisplayResult Surface::ReadBack() {
    if (kind_ == Kind::Memory)
        return kDisplayOk;
    if (kind_ == Kind::Depth)
        return kDisplayUnsupported;
    device_->Window()->MakeCurrent();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // The window has a back buffer to choose; an off-screen framebuffer reads its colour
    // attachment by default.
    if (kind_ == Kind::WindowFramebuffer)
        glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    PixelView view = memory_->View();
    // The first surface row is the last one read: at height 480, row 0 comes from GL row 479.
    for (int y = 0; y < height_; ++y) {
        // OpenGL rows run bottom up.
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(height_ - 1 - y) * width_ * 4;
        RgbaToPixels(format_, src, width_, view.Row(y));
    }
    return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
}

namespace {

// Copies CPU pixels (top row first) into a framebuffer at (x, top) through a scratch texture.
DisplayResult UploadToFramebuffer(unsigned framebuffer, bool window, const PixelView& view, int x, int top,
                                  int targetHeight) {
    const int width = view.width, height = view.height;
    // Every byte is written below.
    const std::unique_ptr<std::uint8_t[]> rgba =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(width) * height * 4);
    // Rows are stored bottom up here, so that the blit below can copy without turning the picture
    // over.
    for (int y = 0; y < height; ++y)
        PixelsToRgba(view.format, view.Row(y), width,
                     rgba.get() + static_cast<std::size_t>(height - 1 - y) * width * 4);
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    if (window)
        glDrawBuffer(GL_BACK);
    // For a target 480 high, a picture 100 high at top 10 has its lower edge at GL row 480 - 10 -
    // 100 = 370.
    const int bottom = targetHeight - top - height;
    glBlitFramebuffer(0, 0, width, height, x, bottom, x + width, bottom + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
}

} // namespace

// Uploads the entire CPU copy, so whatever it holds replaces the whole framebuffer. Callers run
// ReadBack first, or pixels they did not touch would go back to old contents.
DisplayResult Surface::WriteBack() {
    if (kind_ == Kind::Memory)
        return kDisplayOk;
    if (kind_ == Kind::Depth)
        return kDisplayUnsupported;
    device_->Window()->MakeCurrent();
    return UploadToFramebuffer(framebuffer_, kind_ == Kind::WindowFramebuffer, memory_->View(), 0, 0,
                               height_);
}

// The checks Lock and Fill share. A null rectangle means the whole surface, and a locked surface
// is refused before its rectangle is looked at.
DisplayResult Surface::TargetRect(const PixelRect* rect, PixelRect* r) const {
    if (kind_ == Kind::Depth)
        return kDisplayUnsupported;
    if (locked_)
        return kDisplaySurfaceBusy;
    *r = rect ? *rect : WholeRect(*this);
    if (!ValidRect(*r, width_, height_))
        return kDisplayInvalidRect;
    return kDisplayOk;
}

// Gives the caller a view straight into the CPU copy; nothing reaches the framebuffer until
// Unlock. Both view and desc may be null.
DisplayResult Surface::Lock(const PixelRect* rect, std::uint32_t flags, PixelView* view, SurfaceDesc* desc) {
    PixelRect r;
    if (DisplayResult checked = TargetRect(rect, &r); checked != kDisplayOk)
        return checked;
    // A write-only lock of a framebuffer still reads back: the caller may touch only part of it.
    DisplayResult result = ReadBack();
    if (result != kDisplayOk)
        return result;
    // Set only after the read-back has worked, so a failed Lock needs no Unlock.
    locked_ = true;
    lockReadOnly_ = (flags & kLockReadOnly) != 0;
    PixelView whole = memory_->View();
    PixelView part = whole;
    // The part keeps the pitch of the whole surface. With a pitch of 1280 and 2 bytes per pixel,
    // left 10 and top 2 start at byte 2 * 1280 + 10 * 2 = 2580.
    part.memory =
        whole.memory + whole.pitch * r.top + static_cast<std::int64_t>(r.left) * whole.BytesPerPixel();
    part.width = r.Width();
    part.height = r.Height();
    if (view)
        *view = part;
    if (desc) {
        // The description starts as the whole surface's, then takes the size and address of the
        // locked part; its pitch stays that of the whole.
        GetDescription(desc);
        desc->width = part.width;
        desc->height = part.height;
        desc->memory = part.memory;
    }
    return kDisplayOk;
}

DisplayResult Surface::Unlock() {
    if (!locked_)
        return kDisplayNotLocked;
    locked_ = false;
    // A read-only lock neither counts as a change nor uploads, so anything written through its
    // view does not reach a framebuffer.
    if (!lockReadOnly_) {
        ++contentVersion_;
        return WriteBack();
    }
    return kDisplayOk;
}

// The pixel value is in the surface's own format. Memory is filled directly; a framebuffer is
// cleared on the GPU, without a read-back.
DisplayResult Surface::Fill(const PixelRect* rect, std::uint32_t pixel) {
    PixelRect r;
    if (DisplayResult checked = TargetRect(rect, &r); checked != kDisplayOk)
        return checked;
    ++contentVersion_;
    if (kind_ == Kind::Memory) {
        FillPixels(memory_->View(), r, pixel);
        return kDisplayOk;
    }
    device_->Window()->MakeCurrent();
    std::uint32_t argb = UnpackColour(format_, pixel);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glEnable(GL_SCISSOR_TEST);
    // The scissor limits the clear to the rectangle. At height 480, rows 10 to 30 become GL rows
    // 450 to 470, given as y 450 and height 20.
    glScissor(r.left, height_ - r.bottom, r.Width(), r.Height());
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left on, the scissor would also cut later clears, draws and blits.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
}

// Takes one of three ways: a GPU copy between two framebuffers, a direct upload from memory, or a
// CPU blit for the rest. Colour keys always take the CPU way, as a GL framebuffer blit cannot skip
// pixels.
DisplayResult Surface::Blit(const PixelRect* dstRect, Surface& src, const PixelRect* srcRect,
                            bool useSourceKey) {
    if (kind_ == Kind::Depth || src.kind_ == Kind::Depth)
        return kDisplayUnsupported;
    if (locked_ || src.locked_)
        return kDisplaySurfaceBusy;
    PixelRect d = dstRect ? *dstRect : WholeRect(*this);
    PixelRect s = srcRect ? *srcRect : WholeRect(src);
    if (!ValidRect(d, width_, height_) || !ValidRect(s, src.width_, src.height_))
        return kDisplayInvalidRect;
    ++contentVersion_;
    // The key counts only when the caller asks for it and the source has one set.
    const bool keyed = useSourceKey && src.hasKey_;
    // A surface copied onto itself is left to the CPU way, because GL leaves overlapping blits
    // within one buffer undefined.
    if (kind_ != Kind::Memory && src.kind_ != Kind::Memory && !keyed && &src != this) {
        // Framebuffer to framebuffer stays on the GPU.
        device_->Window()->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        if (src.kind_ == Kind::WindowFramebuffer)
            glReadBuffer(GL_BACK);
        if (kind_ == Kind::WindowFramebuffer)
            glDrawBuffer(GL_BACK);
        // Top and bottom change places for GL's row order. Rectangles of different sizes are
        // scaled, taking the nearest pixel.
        glBlitFramebuffer(s.left, src.height_ - s.bottom, s.right, src.height_ - s.top, d.left,
                          height_ - d.bottom, d.right, height_ - d.top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
    }
    // UploadToFramebuffer cannot scale, so the sizes must be equal.
    if (kind_ != Kind::Memory && src.kind_ == Kind::Memory && !keyed && d.Width() == s.Width() &&
        d.Height() == s.Height() && src.format_.bitCount == format_.bitCount) {
        // A picture onto the framebuffer: uploaded straight into place, nothing read back.
        device_->Window()->MakeCurrent();
        // Narrows the view to the source rectangle by moving its start and keeping the pitch, as
        // Lock does.
        PixelView part = src.memory_->View();
        part.memory += part.pitch * s.top + static_cast<std::int64_t>(s.left) * part.BytesPerPixel();
        part.width = s.Width();
        part.height = s.Height();
        return UploadToFramebuffer(framebuffer_, kind_ == Kind::WindowFramebuffer, part, d.left, d.top,
                                   height_);
    }
    // The destination is read as well, because WriteBack sends all of it and not just the
    // rectangle drawn. When source and destination are the same surface, one read is enough.
    DisplayResult result = src.ReadBack();
    if (result == kDisplayOk && &src != this)
        result = ReadBack();
    if (result != kDisplayOk)
        return result;
    BlitOptions options;
    options.useSourceKey = keyed;
    options.sourceKey = src.key_;
    result = BlitPixels(memory_->View(), d, src.memory_->View(), s, options);
    if (result != kDisplayOk)
        return result;
    return WriteBack();
}

// The destination takes the source rectangle's size, so nothing is scaled. A picture that passes
// the destination's edge is refused by Blit, not clipped.
DisplayResult Surface::BlitFast(int x, int y, Surface& src, const PixelRect* srcRect, bool useSourceKey) {
    PixelRect s = srcRect ? *srcRect : WholeRect(src);
    PixelRect d{x, y, x + s.Width(), y + s.Height()};
    return Blit(&d, src, &s, useSourceKey);
}

void Surface::SetSourceColourKey(bool enabled, std::uint32_t pixel) {
    hasKey_ = enabled;
    key_ = pixel;
}

// The attached surface must have every bit asked for, so caps 0 matches whatever is attached. It
// looks one link along the chain; deeper mip levels are reached by asking the returned surface in
// turn.
std::shared_ptr<Surface> Surface::Attached(std::uint32_t caps) const {
    if (!attached_ || (attached_->caps_ & caps) != caps)
        return nullptr;
    return attached_;
}

// ---- DisplayWindow ----

std::unique_ptr<DisplayWindow> DisplayWindow::Create(const std::string& title, int width, int height,
                                                     bool fullScreen, std::string* error) {
    if (!EnsureVideoAndGl(error))
        return nullptr;
    // SDL reads these attributes when it makes the window and the context, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::clamp(width, 1, kMaxSide), std::clamp(height, 1, kMaxSide), flags);
    if (!window) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error)
            *error = SDL_GetError();
        // No DisplayWindow owns the window yet, so it is destroyed by hand.
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // Swap then returns without waiting for the vertical blank.
    SDL_GL_SetSwapInterval(0);
    std::unique_ptr<DisplayWindow> out(new DisplayWindow());
    out->window_ = window;
    out->context_ = context;
    return out;
}

DisplayWindow::~DisplayWindow() {
    // The context goes before the window it was made for.
    if (context_)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

int DisplayWindow::ClientWidth() const {
    int w = 0, h = 0;
    // The drawable size is in GL pixels, which can differ from the window's size on high-density
    // screens.
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
    return w;
}

int DisplayWindow::ClientHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
    return h;
}

void DisplayWindow::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

void DisplayWindow::MakeCurrent() {
    // Compares first, so the many callers that ask for the context to be safe pay no switch when
    // it is already current.
    if (SDL_GL_GetCurrentContext() != context_)
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

void DisplayWindow::Swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

// ---- drivers and the device ----

std::vector<DisplayDriver> EnumerateDisplayDrivers() {
    std::vector<DisplayDriver> drivers;
    if (!EnsureVideoAndGl())
        return drivers;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        DisplayDriver d;
        d.displayIndex = i;
        // The identifier is built from the display's index, so listing the drivers again gives
        // equal ones; Create relies on this to find its match.
        d.guid[0] = static_cast<std::uint8_t>(i + 1);
        d.guid[15] = 0x4D;
        const char* name = SDL_GetDisplayName(i);
        d.name = name ? name : "display";
        d.description = std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "video") +
                        " display " + std::to_string(i);
        drivers.push_back(d);
    }
    return drivers;
}

std::unique_ptr<DisplayDevice> DisplayDevice::Create(const std::array<std::uint8_t, 16>* driverGuid,
                                                     DisplayResult* result) {
    if (!EnsureVideoAndGl()) {
        *result = kDisplayGeneric;
        return nullptr;
    }
    int index = 0;
    // Without an identifier the device uses display 0. Otherwise -1 stands for no match until the
    // search finds one.
    if (driverGuid) {
        index = -1;
        for (const DisplayDriver& d : EnumerateDisplayDrivers())
            if (d.guid == *driverGuid)
                index = d.displayIndex;
        if (index < 0) {
            *result = static_cast<DisplayResult>(0x88760000u + 561); // not a driver of this system
            return nullptr;
        }
    }
    std::unique_ptr<DisplayDevice> device(new DisplayDevice());
    device->displayIndex_ = index;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(index, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) == 16)
        device->modeBits_ = 16;
    *result = kDisplayOk;
    return device;
}

DisplayDevice::~DisplayDevice() = default;

// Offers each usable size and refresh rate twice: a 640x480 mode gives one entry of 16 bits and
// one of 32.
std::vector<DisplayMode> DisplayDevice::EnumerateModes() const {
    std::vector<DisplayMode> modes;
    int count = SDL_GetNumDisplayModes(displayIndex_);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(displayIndex_, i, &m) != 0 || m.w <= 0 || m.h <= 0)
            continue;
        // Every size is offered in both depths: the framebuffer is converted on read-back.
        for (int bits : {16, 32})
            modes.push_back(DisplayMode{m.w, m.h, bits, m.refresh_rate});
    }
    return modes;
}

DisplayResult DisplayDevice::SetCooperation(DisplayWindow* window, bool fullScreen) {
    if (!window)
        return kDisplayNoWindow;
    // The device keeps a plain pointer and does not own the window, which must outlive its use
    // here.
    window_ = window;
    fullScreen_ = fullScreen;
    window_->MakeCurrent();
    if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_->NativeHandle()),
                                fullScreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
        return kDisplayGeneric;
    return kDisplayOk;
}

// The bit depth is just recorded, as the format for surfaces made later; SDL is asked only for
// size and refresh rate. Surfaces that already exist keep their format.
DisplayResult DisplayDevice::SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate) {
    if (!window_)
        return kDisplayNoWindow;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        (bitsPerPixel != 16 && bitsPerPixel != 32))
        return kDisplayInvalidMode;
    SDL_Window* w = static_cast<SDL_Window*>(window_->NativeHandle());
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.refresh_rate = refreshRate;
    SDL_DisplayMode closest;
    // This is the mode for full screen; the size set below is the one a plain window takes.
    if (SDL_GetClosestDisplayMode(displayIndex_, &want, &closest))
        SDL_SetWindowDisplayMode(w, &closest);
    SDL_SetWindowSize(w, width, height);
    modeBits_ = bitsPerPixel;
    return kDisplayOk;
}

DisplayResult DisplayDevice::RestoreDisplayMode() {
    if (!window_)
        return kDisplayNoWindow;
    // Minimising takes a full-screen window out of the way; in a window there is nothing to
    // restore.
    if (fullScreen_)
        SDL_MinimizeWindow(static_cast<SDL_Window*>(window_->NativeHandle()));
    return kDisplayOk;
}

DisplayResult DisplayDevice::FlipToDesktop() {
    if (!window_)
        return kDisplayNoWindow;
    if (fullScreen_ && SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_->NativeHandle()), 0) != 0)
        return kDisplayGeneric;
    return kDisplayOk;
}

SurfacePixelFormat DisplayDevice::DisplayFormat() const {
    return FormatForBits(modeBits_);
}

// Checks overlay and pixel format first, then picks the first kind that fits: primary, depth, 3D
// render target, and plain memory for the rest. The result pointer is emptied at the start, so it
// stays null on failure.
DisplayResult DisplayDevice::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>* out) {
    out->reset();
    std::uint32_t caps = (desc.flags & kDescCaps) ? desc.caps : kCapsOffscreenPlain;
    if (caps & kCapsOverlay)
        return kDisplayUnsupported;
    SurfacePixelFormat format = (desc.flags & kDescPixelFormat) ? desc.pixelFormat : DisplayFormat();
    if (format.flags & kPixelFourCC) {
        // Only the block-compressed texture formats live in memory; no YUV surfaces.
        std::uint32_t code = format.fourCC & 0x00FFFFFF;
        // The mask drops the fourth character, so "DXT1" to "DXT5" are accepted alike.
        if ((caps & kCapsVideoMemory) || code != 0x545844)
            return kDisplayNoFourCC;
    } else if ((caps & kCapsZBuffer) == 0 && format.bitCount != 16 && format.bitCount != 32 &&
               format.bitCount != 24) {
        return kDisplayInvalidParams;
    }

    // Comes before the size check below, as a primary surface takes its size from the window and
    // ignores the one in the description.
    if (caps & kCapsPrimary) {
        if (!window_)
            return kDisplayNoWindow;
        window_->MakeCurrent();
        SurfacePixelFormat display = DisplayFormat();
        std::shared_ptr<Surface> primary(new Surface(this, Surface::Kind::WindowFramebuffer,
                                                     window_->ClientWidth(), window_->ClientHeight(), display,
                                                     caps | kCapsVideoMemory));
        int backBuffers = (desc.flags & kDescBackBufferCount) ? desc.backBufferCount : 0;
        if (backBuffers > 0 && (caps & kCapsFlip)) {
            // One off-screen framebuffer stands for the whole back-buffer chain.
            SurfaceDesc back;
            back.flags = kDescCaps | kDescWidth | kDescHeight;
            back.width = primary->Width();
            back.height = primary->Height();
            back.caps = kCapsOffscreenPlain | kCapsVideoMemory | (caps & kCaps3DDevice);
            std::shared_ptr<Surface> backSurface;
            // The nested call makes a framebuffer when the 3D capability was asked for, and a
            // memory surface otherwise.
            DisplayResult r = CreateSurface(back, &backSurface);
            if (r != kDisplayOk)
                return r;
            // Set after creation, so the nested call sees a plain off-screen request; Attached can
            // then find the surface by its back-buffer bit.
            backSurface->caps_ =
                (backSurface->caps_ & ~kCapsOffscreenPlain) | kCapsBackBuffer | kCapsFlip | kCapsComplex;
            primary->attached_ = backSurface;
        }
        *out = primary;
        return kDisplayOk;
    }

    if ((desc.flags & (kDescWidth | kDescHeight)) != (kDescWidth | kDescHeight) || desc.width <= 0 ||
        desc.height <= 0 || desc.width > kMaxSide || desc.height > kMaxSide)
        return kDisplayInvalidParams;

    if (caps & kCapsZBuffer) {
        // Records size and format only; no GL depth buffer is made here.
        out->reset(new Surface(this, Surface::Kind::Depth, desc.width, desc.height, format, caps));
        return kDisplayOk;
    }

    if ((caps & kCaps3DDevice) && (caps & kCapsSystemMemory) == 0) {
        if (!window_)
            return kDisplayNoWindow;
        window_->MakeCurrent();
        // The colour texture below is RGBA8 whatever the format says; the format matters when
        // ReadBack and WriteBack convert.
        std::shared_ptr<Surface> s(new Surface(this, Surface::Kind::Framebuffer, desc.width, desc.height,
                                               format, (caps & ~kCapsSystemMemory) | kCapsVideoMemory));
        glGenTextures(1, &s->colourTexture_);
        glBindTexture(GL_TEXTURE_2D, s->colourTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc.width, desc.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &s->depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, s->depthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, desc.width, desc.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &s->framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, s->framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->colourTexture_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  s->depthBuffer_);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Returning drops the last reference, and the destructor deletes the GL objects made so
        // far.
        if (status != GL_FRAMEBUFFER_COMPLETE)
            return kDisplayOutOfMemory;
        *out = s;
        return kDisplayOk;
    }

    // Everything else is CPU memory; a request for video memory is granted in name.
    std::shared_ptr<Surface> head(
        new Surface(this, Surface::Kind::Memory, desc.width, desc.height, format, caps));
    // The count includes the head. A surface of 8x2 with four levels gets 4x1, 2x1 and 1x1
    // attached in turn; a larger count stops at 1x1.
    int levels = (desc.flags & kDescMipMapCount) ? desc.mipMapCount : 1;
    Surface* previous = head.get();
    int w = desc.width, h = desc.height;
    for (int level = 1; level < levels && (w > 1 || h > 1); ++level) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        std::shared_ptr<Surface> next(
            new Surface(this, Surface::Kind::Memory, w, h, format, (caps & ~kCapsComplex) | kCapsMipMap));
        // Each level owns the next one, so the head keeps the whole chain alive.
        previous->attached_ = next;
        previous = next.get();
    }
    *out = head;
    return kDisplayOk;
}

// Puts the source's top-left corner at (x, y) of the window without scaling, then swaps. A window
// surface is already the back buffer, so it is just swapped and the position has no effect.
DisplayResult DisplayDevice::Present(Surface& source, int x, int y) {
    if (!window_)
        return kDisplayNoWindow;
    window_->MakeCurrent();
    if (source.GetKind() == Surface::Kind::Framebuffer) {
        int winH = window_->ClientHeight();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source.Framebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        // With a window 600 high, a source 480 high at y 50 fills GL rows 70 to 550.
        glBlitFramebuffer(0, 0, source.Width(), source.Height(), x, winH - y - source.Height(),
                          x + source.Width(), winH - y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    } else if (source.GetKind() == Surface::Kind::Memory) {
        DisplayResult r = UploadToFramebuffer(0, true, source.memory_->View(), x, y, window_->ClientHeight());
        if (r != kDisplayOk)
            return r;
    } else if (source.GetKind() != Surface::Kind::WindowFramebuffer) {
        return kDisplayUnsupported;
    }
    window_->Swap();
    return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
}

} // namespace platform
