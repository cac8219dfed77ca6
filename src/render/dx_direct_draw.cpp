/*
 * Sets up a display device for a window, makes the surface that is shown and the one that is drawn
 * to, and copies pictures into surfaces and bitmaps out of them. Setup runs in a fixed order of
 * device, cooperation, display mode and surfaces, because the later steps read the device, flags
 * and viewport that the earlier ones stored. Surface wrappers keep an uncounted pointer to their
 * display object and leave the results of device calls there. The driver list, its source and the
 * current display object are process-wide, and the list stays empty until EnumerateDrivers runs.
 * Surface creation and pixel copies hold the DirectX lock.
 */
#include "render/dx_direct_draw.h"

#include <cstring>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "platform/processor_features.h"
#include "render/dib.h"
#include "render/dx_lock.h"
#include "render/dx_pixel_format.h"

namespace {

using platform::kDisplayOk;

// ---- the driver list ----

class SystemDriverSource final : public IDisplayDriverSource {
public:
    std::vector<CDXDriverRecord> Enumerate() override {
        std::vector<CDXDriverRecord> out;
        for (const platform::DisplayDriver& d : platform::EnumerateDisplayDrivers()) {
            CDXDriverRecord r;
            r.guid = d.guid;
            // Display index 0 is taken as the primary. GuidPointer then gives null, so QueryCaps
            // creates its device without a GUID.
            r.primary = d.displayIndex == 0;
            r.name = d.name;
            r.description = d.description;
            r.monitor = d.displayIndex;
            out.push_back(r);
        }
        return out;
    }
    DisplayResult QueryCaps(const CDXDriverRecord& driver, platform::DisplayCaps* caps,
                            bool* createFailed) override {
        DisplayResult result = kDisplayOk;
        auto device = platform::DisplayDevice::Create(driver.GuidPointer(), &result);
        *createFailed = !device;
        // The caps stay untouched when creation fails. That is the only failure this source
        // returns, so createFailed is true with each of them.
        if (!device)
            return result;
        *caps = device->GetCaps();
        return kDisplayOk;
    }
};

SystemDriverSource g_systemDrivers;
// Never null, because SetDisplayDriverSource replaces null with the system source; callers use it
// unchecked.
IDisplayDriverSource* g_driverSource = &g_systemDrivers;
// FindHardware3DDriver and DriverByIndex hand out pointers into this vector, so a new enumeration
// makes the earlier pointers stale.
std::vector<CDXDriverRecord> g_drivers;
// The display object constructed last. It is not counted; that object's destructor clears it.
CDXDirectDraw* g_current = nullptr;

// Four-character codes tried for video surfaces, in order.
constexpr const char* kFourCCCandidates[] = {"YUY2", "UYVY", "UYNV", "YUNV", "YV12", "YVU9"};

// The first character lands in the lowest byte, so "YUY2" becomes 0x32595559. Going through
// unsigned char keeps a character above 127 from spreading its sign into the higher bytes.
std::uint32_t FourCC(const char* s) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

// Before an error box: the desktop is made visible when the display runs full screen.
class DisplayBoxHost final : public CMessageBoxHost {
public:
    DisplayResult FlipToDesktop() override {
        CDXDirectDraw* dd = CDXDirectDraw::GetCurrent();
        if (!dd || !dd->IsFullScreen())
            return kDisplayOk;
        return dd->FlipToGDISurface();
    }
    // The cursor belongs to the interface's cursor owner, which keeps its own shape.
    void SaveCursor() override {}
    void RestoreCursor() override {}
};

// Holds no display pointer: it asks GetCurrent at each call, so one host serves whichever object
// is current.
DisplayBoxHost g_boxHost;

// Pixel rows begin this many bytes in, plus the extra length stored in the header's last four
// bytes.
constexpr std::size_t kPictureHeaderSize = 76;
constexpr std::uint32_t kPicture8888 = 0x8888;

} // namespace

// The source is not owned and must outlive its use. The driver list is not refreshed here, so call
// EnumerateDrivers afterwards; otherwise old records are put to the new source.
void SetDisplayDriverSource(IDisplayDriverSource* source) {
    g_driverSource = source ? source : &g_systemDrivers;
}

// ---- CDXDirectDraw ----

CDXDirectDraw::CDXDirectDraw(platform::DisplayWindow* window, const DriverGuid* driverGuid, bool fullScreen,
                             int width, int height, int bitsPerPixel, int refreshRate, int backBufferCount,
                             bool want3D)
    : window_(window) {
    if (!platform::ProcessorHasMMX())
        ReportError("MMX required in this version !!!.\n");
    // The setup steps signal failure by throwing CDXException, and the catch below turns it into
    // an error report with the exception's message.
    try {
        // The graphics processor is part of the program.
        graphics_ = ::GetGraphicsProcessor();
        if (!graphics_)
            throw CDXException("Can't load 2D graphics library.\n");

        DisplayResult result = kDisplayOk;
        if (driverGuid) {
            // The GUID is copied so that GetDriverGuid does not depend on the caller's storage.
            // Without one the pointer stays null.
            driverGuidCopy_ = *driverGuid;
            driverGuid_ = &driverGuidCopy_;
        }
        device_ = platform::DisplayDevice::Create(driverGuid_, &result);
        if (!device_)
            throw CDXException(result, "Can't create IDirectDraw# object.\n");
        modes_ = device_->EnumerateModes();

        // The rectangle starts at 0,0, so its width and height are the requested size;
        // CreateSurfaces reads them back from the viewport for a windowed back buffer.
        platform::PixelRect rect{0, 0, width, height};
        SetCooperativeLevel(fullScreen, &rect);
        // Only full screen changes the mode; in a window bitsPerPixel and refreshRate have no
        // effect.
        if (fullScreen)
            SetDisplayMode(width, height, bitsPerPixel, refreshRate);
        CreateSurfaces(backBufferCount, want3D);
    } catch (const CDXException& e) {
        ReportError("%s", e.GetMessage());
    }
    ProbeFourCC();
    // Set only after the setup steps, so an error reported during them does not reach this object
    // through GetCurrent.
    g_current = this;
    previousHost_ = SetMessageBoxHost(&g_boxHost);
}

CDXDirectDraw::~CDXDirectDraw() {
    // An object that a newer one has replaced as current must leave the pointer and the message
    // box host alone.
    if (g_current == this) {
        g_current = nullptr;
        SetMessageBoxHost(previousHost_);
    }
    // The device is called directly because the member RestoreDisplayMode throws on failure, and
    // an exception leaving a destructor ends the program. A failure here is only traced.
    if (IsFullScreen() && device_) {
        DisplayResult r = device_->RestoreDisplayMode();
        lastResult_ = r;
        if (r != kDisplayOk)
            DebugTrace("Can't restore display mode.\n");
    }
    graphics_ = nullptr;
    // The surfaces are let go before the device that made them. Reset gives up just this object's
    // references, so a wrapper counted elsewhere lives on.
    render_.Reset(nullptr);
    primary_.Reset(nullptr);
    device_.reset();
    modes_.clear();
}

CDXDirectDraw* CDXDirectDraw::GetCurrent() {
    return g_current;
}

void CDXDirectDraw::SetCooperativeLevel(bool fullScreen, const platform::PixelRect* rect) {
    // IsFullScreen tests bit 0, which is set in 17 and clear in 8. The flags are stored before the
    // call, so they keep the new value even if it throws.
    cooperativeFlags_ = fullScreen ? kCooperativeFullScreen : kCooperativeWindowed;
    if (!window_)
        throw CDXException("CDXDirectDraw::SetCooperativeLevel.\n No valid window handle.\n");
    lastResult_ = device_->SetCooperation(window_, fullScreen);
    if (lastResult_ != kDisplayOk)
        throw CDXException(lastResult_,
                           "pDD->SetCooperativeLevel: DDSCL_FPUSETUP | dwCooperativeLevelFlags.\n");
    // Reached only when cooperation succeeded; a null rectangle resets the viewport to its
    // default.
    viewport_ = rect ? *rect : platform::PixelRect{};
}

void CDXDirectDraw::SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate) {
    lastResult_ = device_->SetDisplayMode(width, height, bitsPerPixel, refreshRate);
    if (lastResult_ != kDisplayOk)
        throw CDXException(lastResult_, "Can't set display mode.\n");
}

void CDXDirectDraw::RestoreDisplayMode() {
    // In a window there is no mode change to undo, and lastResult_ keeps its earlier value.
    if (!IsFullScreen())
        return;
    lastResult_ = device_->RestoreDisplayMode();
    if (lastResult_ != kDisplayOk)
        throw CDXException(lastResult_, "Can't restore display mode.\n");
}

// With n at 0 the render and primary surfaces are one wrapper. Otherwise full screen renders to
// the buffer attached to the primary, and a window renders to a separate video-memory surface of
// the viewport's size. The cooperative flags and viewport must be set first.
void CDXDirectDraw::CreateSurfaces(int n, bool want3D) {
    if (n > 10)
        throw CDXException(
            "Probably, this is a PROGRAMMERS ERROR - too many back buffer surfaces requested (>10).\n");
    // Counts from 4 to 10 are accepted with a trace line; higher ones have already thrown.
    if (n > 3)
        DebugTrace("Check correctness of the back buffer count!\n");
    platform::SurfaceDesc desc;
    desc.flags = platform::kDescCaps;
    desc.caps = platform::kCapsPrimary;
    // In a window the primary asks for neither back buffers nor 3D; the 3D request goes to the
    // separate back surface, if one is made.
    if (IsFullScreen()) {
        if (n > 0) {
            desc.flags |= platform::kDescBackBufferCount;
            desc.backBufferCount = n;
            desc.caps |= platform::kCapsFlip | platform::kCapsComplex;
        }
        if (want3D)
            desc.caps |= platform::kCaps3DDevice;
    }
    // The local reference owns the new wrapper, so if creation throws the wrapper is deleted and
    // primary_ keeps its old value.
    CDXRef<CDXDirectDrawSurface> primary(new CDXDirectDrawSurface());
    primary->CreateDDSurface(this, desc);
    primary_ = primary;
    if (n == 0) {
        // Both references count the same wrapper. Flip recognises this and presents nothing.
        render_ = primary_;
        return;
    }
    if (IsFullScreen()) {
        // This buffer was created along with the primary, so it is wrapped with Attach instead of
        // being created again.
        std::shared_ptr<platform::Surface> back = primary_->GetSurface()->Attached(platform::kCapsBackBuffer);
        if (!back)
            throw CDXException(platform::kDisplayNotFound,
                               "Can't get back buffer, attached to primary surface.\n");
        CDXRef<CDXDirectDrawSurface> render(new CDXDirectDrawSurface());
        render->Attach(this, back);
        render_ = render;
        return;
    }
    platform::SurfaceDesc back;
    back.flags =
        platform::kDescCaps | platform::kDescWidth | platform::kDescHeight | platform::kDescPixelFormat;
    back.width = viewport_.Width();
    back.height = viewport_.Height();
    // The back buffer copies the primary's pixel format, so both have the same depth and masks.
    back.pixelFormat = primary_->GetSurface()->Format();
    back.caps =
        platform::kCapsOffscreenPlain | platform::kCapsVideoMemory | (want3D ? platform::kCaps3DDevice : 0);
    CDXRef<CDXDirectDrawSurface> render(new CDXDirectDrawSurface());
    render->CreateDDSurface(this, back);
    // The caps are read back from the finished surface, because the request alone does not prove
    // where it was placed.
    if ((render->GetSurface()->Caps() & platform::kCapsVideoMemory) == 0)
        throw CDXException("Back buffer is not in video memory.\n");
    render_ = render;
}

// Finds a usable video format by creating a 100 x 100 surface for each candidate in turn. The
// first that succeeds is kept, and 0 means that none did or that the caps ruled the probe out.
void CDXDirectDraw::ProbeFourCC() {
    platform::DisplayCaps caps = device_->GetCaps();
    auto probe = [&](std::uint32_t extraCaps) -> std::uint32_t {
        for (const char* name : kFourCCCandidates) {
            platform::SurfaceDesc d;
            d.flags = platform::kDescCaps | platform::kDescWidth | platform::kDescHeight |
                      platform::kDescPixelFormat;
            d.width = d.height = 100;
            d.caps = platform::kCapsVideoMemory | extraCaps;
            d.pixelFormat.flags = platform::kPixelFourCC;
            d.pixelFormat.fourCC = FourCC(name);
            // Each pass drops its reference to the trial surface; only the code is kept.
            std::shared_ptr<platform::Surface> s;
            CDXLock lock;
            if (device_->CreateSurface(d, &s) == kDisplayOk)
                return d.pixelFormat.fourCC;
        }
        return 0;
    };
    if (caps.bltFourCC)
        offscreenFourCC_ = probe(0);
    if (caps.overlayFourCC) {
        overlayFourCC_ = probe(platform::kCapsOverlay);
        // This follows the caps alone, so it can be 1 while overlayFourCC_ is 0.
        overlayStretch_ = caps.overlayStretch ? 1 : 0;
    }
}

DisplayResult CDXDirectDraw::Flip() {
    // Comparing the surfaces as well as the wrappers catches two wrappers around one surface.
    // These cases return 0 and leave lastResult_ unchanged.
    if (!render_ || !primary_ || render_.Get() == primary_.Get() ||
        render_->GetSurface() == primary_->GetSurface())
        return 0;
    if (IsFullScreen()) {
        lastResult_ = device_->Present(*render_->GetSurface(), 0, 0);
    } else {
        CDXLock lock;
        // The viewport's corner places the picture. The constructor sets it to 0,0, and a later
        // SetCooperativeLevel can move it.
        lastResult_ = device_->Present(*render_->GetSurface(), viewport_.left, viewport_.top);
    }
    return lastResult_;
}

DisplayResult CDXDirectDraw::FlipToGDISurface() {
    // A missing device counts as success.
    lastResult_ = device_ ? device_->FlipToDesktop() : kDisplayOk;
    return lastResult_;
}

void CDXDirectDraw::EnumerateDrivers() {
    g_drivers = g_driverSource->Enumerate();
}

const std::vector<CDXDriverRecord>& CDXDirectDraw::GetDrivers() {
    return g_drivers;
}

// The first driver with 3D, textures and non-local video memory wins at once. Failing that, the
// last one with 3D and textures is taken: if A and B both lack non-local memory, B is returned.
const CDXDriverRecord* CDXDirectDraw::FindHardware3DDriver() {
    const CDXDriverRecord* last = nullptr;
    for (const CDXDriverRecord& d : g_drivers) {
        // Fresh for each driver, so no capability carries over from the one before.
        platform::DisplayCaps caps;
        bool createFailed = false;
        DisplayResult r = g_driverSource->QueryCaps(d, &caps, &createFailed);
        if (r != 0) {
            if (createFailed)
                ReportError("Can't create IDirectDraw# object for driver \"%s\".\n", d.description.c_str());
            ReportError("Can't get caps from IDirectDraw# object for driver \"%s\".\n",
                        d.description.c_str());
        }
        if (!caps.has3D || !caps.textures)
            continue;
        if (caps.nonLocalVideoMemory)
            return &d;
        last = &d;
    }
    if (!last)
        ReportError("Can't find any driver with HW 3D.\n");
    return last;
}

const CDXDriverRecord* CDXDirectDraw::DriverByIndex(int index) {
    // The list is a ring through its end marker: stepping back from the first
    // record meets the end, and further steps come round to the last record.
    const std::int64_t ring = static_cast<std::int64_t>(g_drivers.size()) + 1;
    // A C++ remainder takes the sign of the index, hence the correction below. With 3 records the
    // ring is 4: index 4 gives 0, -2 gives 2 (the last record), and -1 gives 3, the end marker.
    std::int64_t at = static_cast<std::int64_t>(index) % ring;
    if (at < 0)
        at += ring;
    // With an empty list the ring is 1, so every index lands on the end marker.
    if (at == ring - 1)
        ReportError("Can't find driver by index.\n");
    return &g_drivers[static_cast<std::size_t>(at)];
}

// ---- CDXDirectDrawSurface ----

CDXDirectDrawSurface::CDXDirectDrawSurface(CDXDirectDraw* owner, const std::uint8_t* picture,
                                           std::size_t size, bool videoMemory)
    : owner_(owner) {
    // No surface exists yet, so LoadPicture makes one of the picture's size; the owner must
    // already have its primary surface.
    if (!LoadPicture(picture, size, videoMemory))
        throw CDXException("Can't load picture to surface.\n");
}

CDXDirectDrawSurface::~CDXDirectDrawSurface() {
    surface_.reset();
    owner_ = nullptr;
}

// Makes no new surface: the wrapper shares the given one, lets go of any it held, and takes its
// size and depth from the new one.
void CDXDirectDrawSurface::Attach(CDXDirectDraw* owner, std::shared_ptr<platform::Surface> surface) {
    owner_ = owner;
    surface_ = std::move(surface);
    RefreshDescription();
}

void CDXDirectDrawSurface::CreateDDSurface(CDXDirectDraw* owner, const platform::SurfaceDesc& desc) {
    if (!owner)
        ReportError("CDXDirectDrawSurface::CreateDDSurface.\n Can't create DDSurface - no DXDD.\n");
    owner_ = owner;
    std::shared_ptr<platform::Surface> created;
    {
        CDXLock lock;
        // The result goes to the owner, not to this wrapper, so callers look for it there.
        owner->SetLastResult(owner->GetDevice()->CreateSurface(desc, &created));
    }
    // A success result without a surface also counts as failure. surface_ is replaced only after
    // this test, so a throw leaves the earlier surface in place.
    if (owner->GetLastResult() != kDisplayOk || !created)
        throw CDXException(owner->GetLastResult(), "Can't create DDSurface %d:%d with default BPP.\n",
                           desc.width, desc.height);
    surface_ = created;
    RefreshDescription();
}

void CDXDirectDrawSurface::CreateDDSurfaceOffscreen(CDXDirectDraw* owner, int width, int height) {
    if (!owner)
        ReportError("CDXDirectDrawSurface::CreateDDSurface.\n Can't create DDSurface - no DXDD.\n");
    // The new surface copies the primary's pixel format, so CreateSurfaces must have run before.
    if (!owner->GetPrimarySurface() || !owner->GetPrimarySurface()->GetSurface())
        ReportError("Can't get pixel format from surface.\n");
    platform::SurfaceDesc desc;
    desc.flags = 0x1007;
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = owner->GetPrimarySurface()->GetSurface()->Format();
    desc.caps = platform::kCapsOffscreenPlain | platform::kCapsSystemMemory;
    CreateDDSurface(owner, desc);
}

// The size and depth getters return the copies made here, so this must run whenever surface_
// changes.
int CDXDirectDrawSurface::RefreshDescription() {
    if (!surface_)
        ReportError("Can't get surface description.\n");
    platform::SurfaceDesc desc;
    surface_->GetDescription(&desc);
    width_ = desc.width;
    height_ = desc.height;
    bitsPerPixel_ = static_cast<int>(desc.pixelFormat.bitCount);
    return 1;
}

bool CDXDirectDrawSurface::LoadPicture(const std::uint8_t* picture, std::size_t size, bool videoMemory) {
    if (!picture)
        ReportError("Can't load picture from NULL pointer.\n");
    // The fields read below reach up to byte 75, so shorter input has to be refused first.
    if (size < kPictureHeaderSize) {
        DebugTrace("Picture shorter than its header.\n");
        return false;
    }
    const std::uint32_t width = GetU32LE(picture + 4);
    const std::uint32_t height = GetU32LE(picture + 8);
    const std::uint32_t format = GetU32LE(picture + 16);
    // Used only in the message for a failed surface creation.
    const std::uint32_t wordAfterFormat = GetU32LE(picture + 20);
    const std::uint64_t extra = GetU32LE(picture + 72);
    if (format != kPicture8888)
        ReportError("Can't load picture from non-8888 format.\n");
    // The pixel rows must lie inside the picture.
    const std::uint64_t start = kPictureHeaderSize + extra;
    // A product wrapped by huge sides is never used, because the limit of 16384 per side is tested
    // first.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4;
    // Testing start against size first keeps size - start from wrapping. A 2 x 2 picture with no
    // extra bytes needs 76 + 16 = 92 bytes; anything after its rows is ignored.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || start > size ||
        bytes > size - start) {
        DebugTrace("Picture %ux%u does not fit its %zu bytes.\n", width, height, size);
        return false;
    }
    // videoMemory matters only when the surface is made here; an existing one keeps its memory and
    // must match the picture's size.
    if (!surface_) {
        if (!owner_ || !owner_->GetPrimarySurface())
            ReportError("Can't get pixel format from surface.\n");
        platform::SurfaceDesc desc;
        // No pixel format is requested, so the copy below reads the depth from the finished
        // surface instead of assuming 32 bits.
        desc.flags = platform::kDescCaps | platform::kDescHeight | platform::kDescWidth;
        desc.width = static_cast<int>(width);
        desc.height = static_cast<int>(height);
        desc.caps = platform::kCapsOffscreenPlain |
                    (videoMemory ? platform::kCapsVideoMemory : platform::kCapsSystemMemory);
        std::shared_ptr<platform::Surface> created;
        {
            CDXLock lock;
            owner_->SetLastResult(owner_->GetDevice()->CreateSurface(desc, &created));
        }
        if (!created)
            ReportError("Can't create surface to load picture %d:%d:%d.\n", static_cast<int>(width),
                        static_cast<int>(height), static_cast<int>(wordAfterFormat));
        surface_ = created;
        RefreshDescription();
    } else if (static_cast<int>(width) != width_ || static_cast<int>(height) != height_) {
        ReportError("Dimentions of the DD surface are differ from dimentions of the MMP file");
    }
    const platform::SurfacePixelFormat pixelFormat = surface_->Format();
    platform::PixelView view;
    {
        CDXLock lock;
        DisplayResult r =
            surface_->Lock(nullptr, platform::kLockWait | platform::kLockWriteOnly | platform::kLockNoSysLock,
                           &view, nullptr);
        if (r != kDisplayOk)
            ReportError("Can't lock surface to load picture.\n");
        const std::uint8_t* rows = picture + start;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        // The channels are copied as they stand. Rows go one at a time because a surface row may
        // be longer than rowBytes.
        if (pixelFormat.bitCount == 32) {
            for (std::uint32_t y = 0; y < height; ++y)
                std::memcpy(view.Row(static_cast<int>(y)), rows + rowBytes * y, rowBytes);
        } else if (pixelFormat.bitCount == 16) {
            CDXPixelFormat described;
            described.Describe(&pixelFormat);
            // Conversion by masks is the fallback when no layout below matches. Masks 0xF800,
            // 0x07E0 and 0x001F without alpha give bit counts 0, 5, 6, 5 and so kConvert565, while
            // a 4-4-4-4 surface stays with the masks.
            int mode = kConvertByMasks;
            const std::uint32_t* b = described.bits;
            if (b[1] == 5 && b[2] == 5 && b[3] == 5 && b[0] == 1)
                mode = kConvert1555;
            else if (b[1] == 5 && b[2] == 5 && b[3] == 5 && b[0] == 0)
                mode = kConvert555;
            else if (b[1] == 5 && b[2] == 6 && b[3] == 5 && b[0] == 0)
                mode = kConvert565;
            IGraphicsProcessor* gp = owner_ ? owner_->GetGraphicsProcessor() : ::GetGraphicsProcessor();
            // The processor is given the mode and masks, in alpha, red, green, blue order, before
            // the first row is converted.
            gp->SetPixelConversion(mode, described.mask[0], described.mask[1], described.mask[2],
                                   described.mask[3]);
            // The picture's rows need not be 4-byte aligned; convert from an aligned copy.
            std::vector<std::uint32_t> source(width);
            // One row, reused for the whole picture: a width of 100 reads 400 bytes and writes
            // 200.
            std::vector<std::uint16_t> converted(width);
            for (std::uint32_t y = 0; y < height; ++y) {
                std::memcpy(source.data(), rows + rowBytes * y, rowBytes);
                gp->ConvertPixels(converted.data(), source.data(), mode, static_cast<int>(width));
                std::memcpy(view.Row(static_cast<int>(y)), converted.data(),
                            static_cast<std::size_t>(width) * 2);
            }
        } else {
            // Unlocked before the report, so the surface does not stay locked if the report leaves
            // this function.
            surface_->Unlock();
            ReportError("Can't load picture to 24bit surface! Only 32bit and 16bit supported\n");
        }
    }
    if (surface_->Unlock() != kDisplayOk)
        ReportError("Can't unlock surface after load picture.\n");
    return true;
}

CDib* CDXDirectDrawSurface::CopyRectToBitmap(int left, int top, int right, int bottom) {
    if (!surface_)
        ReportDirectXError(platform::kDisplayInvalidParams, "Can't get pixel format from surface.\n");
    const platform::SurfacePixelFormat format = surface_->Format();
    const int bits = static_cast<int>(format.bitCount);
    CDib* dib = nullptr;
    {
        CDXLock lock;
        platform::PixelRect rect{left, top, right, bottom};
        platform::PixelView view;
        DisplayResult r =
            surface_->Lock(&rect, platform::kLockWait | platform::kLockReadOnly, &view, nullptr);
        if (owner_)
            owner_->SetLastResult(r);
        if (r != kDisplayOk)
            ReportDirectXError(r, "Can't lock surface.\n");
        const int width = rect.Width(), height = rect.Height();
        // The bitmap takes the surface's depth and masks, so the rows need no conversion.
        dib = new CDib(width, height, bits, format.redMask, format.greenMask, format.blueMask);
        std::uint8_t* pixels = dib->AllocPixels();
        // Without pixel memory, or at another depth, nothing is copied, but the bitmap object is
        // still returned.
        if (pixels && (bits == 16 || bits == 24 || bits == 32)) {
            const std::size_t stride = dib->GetStride();
            const std::size_t rowBytes = static_cast<std::size_t>(width) * (bits / 8);
            // Rows are turned upside down: with a height of 3, surface row 0 goes to bitmap row 2.
            // The target steps by the bitmap's stride, which may differ from rowBytes.
            for (int y = 0; y < height; ++y)
                std::memcpy(pixels + stride * static_cast<std::size_t>(height - 1 - y), view.Row(y),
                            rowBytes);
        }
    }
    DisplayResult r = surface_->Unlock();
    if (r != kDisplayOk)
        ReportDirectXError(r, "Can't unlock surface.\n");
    return dib;
}

CDib* CDXDirectDrawSurface::CopyToBitmap() {
    // Uses the size cached by RefreshDescription.
    return CopyRectToBitmap(0, 0, width_, height_);
}
