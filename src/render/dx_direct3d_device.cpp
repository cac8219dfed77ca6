/*
 * Draws triangles through a 3D device that renders into a DirectDraw surface. The constructor runs
 * Build, which picks the hardware device, attaches a z-buffer and records the stage-0 state
 * blocks. Texture pixels stay in surfaces, while uploaded_ maps each surface to its device copy
 * and the content version last sent, so binding a repainted surface uploads it again. Mesh calls
 * transform points into positions_, clip them if needed, assemble vertices_ and finish in the
 * locked draw calls. Those scratch arrays are shared, so their contents last only until the next
 * mesh call.
 */
#include "render/dx_direct3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error_report.h"
#include "render/dx_lock.h"

using platform::PrimitiveType;
using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

namespace {

class OpenGLSource final : public IGraphics3DSource {
public:
    std::unique_ptr<platform::Graphics3D> Create(platform::DisplayDevice* display) override {
        return platform::CreateOpenGLGraphics3D(display);
    }
};

OpenGLSource g_openGL;
IGraphics3DSource* g_source = &g_openGL;
ITextureService* g_textures = nullptr;

constexpr std::uint32_t kDxtLow3 = 0x00545844; // "DXT" in the low three bytes

bool IsDxtCode(std::uint32_t code) {
    // The mask drops the digit in the top byte, so DXT1 and DXT5 both match.
    return (code & 0x00FFFFFF) == kDxtLow3;
}

int CountBits(std::uint32_t mask) {
    int n = 0;
    // Each turn clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5.
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The code of an uncompressed layout by its channel widths; 0 for any other.
std::uint32_t CodeForBits(int red, int green, int blue, int alpha) {
    // Alpha is not tested here, so a 5-6-5 layout with alpha bits gets this code too;
    // MatchTextureFormat turns that case away itself.
    if (red == 5 && green == 6 && blue == 5)
        return kTextureCode565;
    if (red == 5 && green == 5 && blue == 5 && alpha == 0)
        return kTextureCode555;
    if (red == 5 && green == 5 && blue == 5 && alpha == 1)
        return kTextureCode1555;
    if (red == 4 && green == 4 && blue == 4 && alpha == 4)
        return kTextureCode4444;
    if (red == 8 && green == 8 && blue == 8 && alpha == 8)
        return kTextureCode8888;
    return 0;
}

// 0 means the depth has no capability bit; Build treats it as unsupported.
std::uint32_t RenderDepthBit(int bits) {
    switch (bits) {
    case 16:
        return platform::kDepthBits16;
    case 24:
        return platform::kDepthBits24;
    case 32:
        return platform::kDepthBits32;
    default:
        return 0;
    }
}

// Whole-surface read of a level for upload.
struct LevelLock {
    platform::Surface* surface;
    platform::PixelView view;
    bool locked = false;
    LevelLock(platform::Surface* s, std::uint32_t flags) : surface(s) {
        locked = s && s->Lock(nullptr, flags, &view, nullptr) == platform::kDisplayOk;
    }
    ~LevelLock() {
        if (locked)
            surface->Unlock();
    }
};

} // namespace

void SetGraphics3DSource(IGraphics3DSource* source) {
    // Null brings back the OpenGL source, so g_source can be used without a null test. The source
    // is not owned and has to stay alive while devices may still be built.
    g_source = source ? source : &g_openGL;
}

void SetTextureService(ITextureService* service) {
    g_textures = service;
}

ITextureService* GetTextureService() {
    return g_textures;
}

void CNamedTextureRef::Reset(CTexture* t) {
    // Counting the new texture before releasing the old one keeps it alive when both are the same
    // object.
    if (t)
        t->AddRef();
    CTexture* old = texture;
    texture = t;
    if (old)
        old->Release();
}

CTextureEffect::~CTextureEffect() {
    SetRenderEffect(nullptr);
}

void CTextureEffect::SetRenderEffect(CRenderEffect* effect) {
    // Same order as in CNamedTextureRef::Reset: add first, release last, so setting the current
    // effect again is harmless. Null just lets go of the old one, which is how the destructor uses
    // it.
    if (effect)
        effect->AddRef();
    CRenderEffect* old = effect_;
    effect_ = effect;
    if (old)
        ReleaseRefCounted32(old);
}

// ---- construction ----

CDXDirect3DDevice::CDXDirect3DDevice(platform::DisplayWindow* window, const DriverGuid* driverGuid,
                                     bool fullScreen, int width, int height, int bitDepth, int refreshRate,
                                     int backBufferCount, int zBitDepth, int stencilBitDepth)
    : CDXDirectDraw(window, driverGuid, fullScreen, width, height, bitDepth, refreshRate, backBufferCount,
                    true) {
    try {
        Build(width, height, bitDepth, zBitDepth, stencilBitDepth);
    } catch (const CGameException& e) {
        // The message goes through "%s" so that a percent sign in it is not taken as a format.
        ReportError("%s", e.GetMessage());
    }
}

// The order matters: the device needs the render surface, the z-buffer needs the device and the
// enumerated z formats, and the state blocks are recorded on the finished device. Missing
// essentials throw, while a failed viewport or state block is handed to ReportDirectXError.
void CDXDirect3DDevice::Build(int width, int height, int bitDepth, int zBitDepth, int stencilBitDepth) {
    graphics_ = g_source->Create(GetDevice());
    if (!graphics_)
        throw CDXException(platform::kDisplayGeneric, "Can't create D3D object.\n");

    lastResult_ = graphics_->EnumerateDevices(&devices_);
    if (IsFailure(lastResult_))
        throw CDXException(lastResult_, "Can't enumerate D3D devices.\n");

    // The device that also transforms is skipped: vertices arrive transformed.
    const platform::Device3DInfo* candidate = nullptr;
    for (const platform::Device3DInfo& info : devices_) {
        if (info.guid == platform::kDeviceGuidHardwareTnL)
            continue;
        // If several entries carry this id, the last one is taken. The pointer refers into
        // devices_, so that list must not change while candidate is in use.
        if (info.guid == platform::kDeviceGuidHardware)
            candidate = &info;
    }
    if (!candidate)
        throw CDXException(platform::kDisplayGeneric,
                           "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n");

    CDXDirectDrawSurface* render = GetRenderSurface();
    // The real depth of the render surface counts when there is a primary surface; otherwise the
    // requested depth is checked.
    const int depth = GetPrimarySurface() && render ? render->GetBitsPerPixel() : bitDepth;
    const std::uint32_t depthBit = RenderDepthBit(depth);
    // A depth such as 8 maps to bit 0 and ends here whatever the device offers.
    if ((candidate->caps.renderBitDepths & depthBit) == 0 || depthBit == 0)
        throw CDXException(platform::kDeviceInvalidPixelFormat,
                           "Can't create HW IDirect3DDevice# interface - unsupported render bit depth.\n");

    if (!render)
        throw CDXException(platform::kDisplayGeneric,
                           "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n");
    lastResult_ = graphics_->CreateDevice(candidate->guid, *render->GetSurface(), &device_);
    if (IsFailure(lastResult_) || !device_)
        throw CDXException(lastResult_, "Can't create HW IDirect3DDevice# interface (w/ or w/o T&L).\n");
    deviceGuid_ = candidate->guid;
    caps_ = candidate->caps;
    // What the created device reports replaces the enumerated capabilities; if the query fails,
    // the enumerated ones stay.
    platform::Device3DCaps live;
    if (device_->GetCaps(&live) == platform::kDeviceOk)
        caps_ = live;
    zEnable_ = 1;

    EnumTextureFormats();

    zFormats_.clear();
    lastResult_ = graphics_->EnumerateZBufferFormats(deviceGuid_, &zFormats_);
    if (IsFailure(lastResult_))
        throw CDXException(lastResult_, "Can't enumerate z-buffer formats.\n");

    CreateZBuffer(zBitDepth, stencilBitDepth);

    lastResult_ = device_->SetRenderTarget(*render->GetSurface());
    if (IsFailure(lastResult_))
        throw CDXException(lastResult_, "Can't set render surface as render target for device.\n");

    // The area comes from the base class, not from the width and height arguments: left 0 and
    // right 640 give a width of 640. Depth covers 0 to 1.
    const platform::PixelRect& v = GetViewport();
    platform::Viewport3D viewport{v.left, v.top, v.right - v.left, v.bottom - v.top, 0.0f, 1.0f};
    (void)width;
    (void)height;
    lastResult_ = device_->SetViewport(viewport);
    if (IsFailure(lastResult_))
        ReportDirectXError(lastResult_, "Can't set viewport.\n");

    struct BlockFields {
        std::uint32_t colourArg1, colourOp, colourArg2, alphaArg1, alphaOp, alphaArg2;
    };
    // In each block the colour is the texture multiplied by a second source: the current colour in
    // block 0, the diffuse colour in the others. Alpha comes from the texture in blocks 0 and 2,
    // from texture times diffuse in block 1 and from diffuse alone in block 3. ApplyStageZeroBlock
    // indexes the recorded handles in this order.
    const BlockFields stageBlocks[4] = {
        {tso::kArgTexture, tso::kModulate, tso::kArgCurrent, tso::kArgTexture, tso::kSelectArg1,
         tso::kArgCurrent},
        {tso::kArgTexture, tso::kModulate, tso::kArgDiffuse, tso::kArgTexture, tso::kModulate,
         tso::kArgDiffuse},
        {tso::kArgTexture, tso::kModulate, tso::kArgDiffuse, tso::kArgTexture, tso::kSelectArg1,
         tso::kArgCurrent},
        {tso::kArgTexture, tso::kModulate, tso::kArgDiffuse, tso::kArgDiffuse, tso::kSelectArg1,
         tso::kArgCurrent},
    };
    for (int i = 0; i < 4; ++i) {
        // The stage states set between begin and end are gathered into one block, whose handle
        // goes to stageBlocks_[i].
        lastResult_ = device_->BeginStateBlock();
        if (IsFailure(lastResult_))
            ReportDirectXError(lastResult_, "Can't begin state block.\n");
        device_->SetStageState(0, StageState::ColourArg1, stageBlocks[i].colourArg1);
        device_->SetStageState(0, StageState::ColourOp, stageBlocks[i].colourOp);
        device_->SetStageState(0, StageState::ColourArg2, stageBlocks[i].colourArg2);
        device_->SetStageState(0, StageState::AlphaArg1, stageBlocks[i].alphaArg1);
        device_->SetStageState(0, StageState::AlphaOp, stageBlocks[i].alphaOp);
        device_->SetStageState(0, StageState::AlphaArg2, stageBlocks[i].alphaArg2);
        lastResult_ = device_->EndStateBlock(&stageBlocks_[i]);
        if (IsFailure(lastResult_))
            ReportDirectXError(lastResult_, "Can't end state block.\n");
    }
    ambientColour = 0xFF000000u;
}

// Takes things down in reverse of their dependence: state blocks while the device still exists,
// then surfaces, library, effect and uploaded textures, then the device, and last the object that
// created it.
CDXDirect3DDevice::~CDXDirect3DDevice() {
    if (device_) {
        for (std::uint32_t& handle : stageBlocks_) {
            // Zero marks a slot without a recorded block.
            if (handle == 0)
                continue;
            DisplayResult r = device_->DeleteStateBlock(handle);
            if (IsFailure(r))
                ReportDirectXError(r, "Can't delete state block %d.\n", static_cast<int>(handle));
            handle = 0;
        }
    }
    devices_.clear();
    zFormats_.clear();
    smallZ_.Reset(nullptr);
    zBuffer_.Reset(nullptr);
    SetTransformLibrary(nullptr);
    if (effect_) {
        CTextureEffect* effect = effect_;
        // The member is cleared first, so code run by the release no longer finds the effect here.
        effect_ = nullptr;
        ReleaseRefCounted32(effect);
    }
    uploaded_.clear();
    device_.reset();
    graphics_.reset();
    textureFormats_.clear();
    formatTable_.clear();
}

void CDXDirect3DDevice::SetTransformLibrary(CDXTransformLibrary* library) {
    // Adds before it releases, so passing the library already held does not destroy it. Null drops
    // it, and mesh calls then return 2 without drawing.
    if (library)
        library->AddRef();
    CDXTransformLibrary* old = transformLibrary_;
    transformLibrary_ = library;
    if (old)
        old->Release();
}

// ---- z-buffer ----

bool CDXDirect3DDevice::FindZBufferFormat(platform::ZBufferFormat* format) const {
    const bool wantDepth = (format->flags & platform::kZFormatDepth) != 0;
    const bool wantStencil = (format->flags & platform::kZFormatStencil) != 0;
    if (!wantDepth && !wantStencil)
        return false;
    for (const platform::ZBufferFormat& f : zFormats_) {
        // Only flagged fields are compared. A request for 24 depth bits without the stencil flag
        // can therefore come back with an entry that also has stencil bits.
        if (wantDepth && f.depthBits != format->depthBits)
            continue;
        if (wantStencil && f.stencilBits != format->stencilBits)
            continue;
        *format = f;
        return true;
    }
    return false;
}

// Looks for a format as deep as the render surface first and falls back to the requested depth.
// With a 32-bit render surface and zBitDepth 16, depth 32 is tried before 16; if neither is
// listed, it throws.
void CDXDirect3DDevice::CreateZBuffer(int zBitDepth, int stencilBitDepth) {
    CDXDirectDrawSurface* render = GetRenderSurface();
    platform::SurfaceDesc desc;
    desc.flags = platform::kDescCaps | platform::kDescPixelFormat;
    desc.caps = platform::kCapsZBuffer | platform::kCapsVideoMemory;
    // The size is given only when there is a primary surface, and then matches the render surface.
    if (GetPrimarySurface() && render) {
        desc.flags |= platform::kDescWidth | platform::kDescHeight;
        desc.width = render->GetWidth();
        desc.height = render->GetHeight();
    }
    platform::ZBufferFormat wanted;
    wanted.flags = platform::kZFormatDepth | (stencilBitDepth ? platform::kZFormatStencil : 0);
    wanted.stencilBits = stencilBitDepth;

    const int renderDepth = render ? render->GetBitsPerPixel() : zBitDepth;
    platform::ZBufferFormat format = wanted;
    format.depthBits = renderDepth;
    if (!FindZBufferFormat(&format)) {
        DebugTrace("Can't find render-compartible z-buffer format %d:%d\n", renderDepth, stencilBitDepth);
        // Starts again from the plain request, so only the depth differs between the two searches.
        format = wanted;
        format.depthBits = zBitDepth;
        if (!FindZBufferFormat(&format))
            throw CDXException("Can't find acceptable z-buffer format %d:%d.\n", zBitDepth, stencilBitDepth);
    }
    // Kept because the clear calls look at its stencil bits to decide whether to clear stencil as
    // well.
    zFormat_ = format;
    desc.pixelFormat.flags = format.flags;
    // The pixel size covers both parts: 24 depth bits and 8 stencil bits make 32.
    desc.pixelFormat.bitCount = static_cast<std::uint32_t>(format.depthBits + format.stencilBits);

    CDXRef<CDXDirectDrawSurface> z(new CDXDirectDrawSurface());
    z->CreateDDSurface(this, desc);
    zBuffer_ = z;
    // The device is handed the format, not the surface made above.
    lastResult_ = device_->AttachZBuffer(format);
    if (IsFailure(lastResult_))
        throw CDXException(lastResult_, "pDXSRender->AddAttachedSurface.\n");

    platform::SurfaceDesc small = desc;
    // The size flags are set again because desc carries them only in the case with a primary
    // surface.
    small.flags |= platform::kDescWidth | platform::kDescHeight;
    small.width = small.height = 1;
    CDXRef<CDXDirectDrawSurface> tiny(new CDXDirectDrawSurface());
    tiny->CreateDDSurface(this, small);
    smallZ_ = tiny;
}

// ---- texture formats ----

void CDXDirect3DDevice::EnumTextureFormats() {
    textureFormats_.clear();
    lastResult_ = device_->EnumerateTextureFormats(&textureFormats_);
    if (lastResult_ == platform::kDeviceNoTextureSupport)
        throw CDXException(lastResult_, "Choosen HW device have no texture support.\n");
    if (IsFailure(lastResult_))
        throw CDXException(lastResult_, "Can't enumerate texture formats.\n");
    formatTable_.clear();
    formatTable_.reserve(64);
    highestCode_ = 0;
    for (const platform::SurfacePixelFormat& f : textureFormats_) {
        std::uint32_t code = 0;
        if (f.flags & platform::kPixelFourCC) {
            if (!IsDxtCode(f.fourCC)) {
                // The first character of a FourCC sits in the lowest byte, so the name is unpacked
                // from low to high and closed with a zero.
                char name[5] = {static_cast<char>(f.fourCC & 0xFF), static_cast<char>((f.fourCC >> 8) & 0xFF),
                                static_cast<char>((f.fourCC >> 16) & 0xFF), static_cast<char>(f.fourCC >> 24),
                                0};
                DebugTrace("Non-DXT FourCC format found: 0x%.8X = %s.\n", f.fourCC, name);
                continue;
            }
            code = f.fourCC;
        } else if (f.flags & platform::kPixelRGB) {
            // Masks become widths by counting bits: 0xF800, 0x07E0 and 0x001F give 5, 6 and 5,
            // hence the 565 code.
            const int alpha = CountBits(f.alphaMask);
            code = CodeForBits(CountBits(f.redMask), CountBits(f.greenMask), CountBits(f.blueMask), alpha);
            // 5-6-5 takes any alpha; 5-5-5 only none or one bit.
            if (code == 0)
                continue;
        } else {
            continue;
        }
        formatTable_[code] = f; // the last one listed wins
        highestCode_ = std::max(highestCode_, code);
    }
}

bool CDXDirect3DDevice::FindTextureFormat(std::uint32_t formatCode, platform::SurfacePixelFormat* format) {
    auto it = formatTable_.find(formatCode);
    if (it == formatTable_.end())
        return false;
    *format = it->second;
    return true;
}

// Finds the device layout for a texture file header. A DXT texture the device does not list falls
// back to the uncompressed layout with the header's channel widths, so 4, 4, 4, 4 asks for the
// 4444 code. Other textures have no fallback.
bool CDXDirect3DDevice::MatchTextureFormat(const MmpHeader& header, platform::SurfacePixelFormat* format) {
    if (IsDxtCode(header.format)) {
        if (FindTextureFormat(header.format, format))
            return true;
        const std::uint32_t code =
            CodeForBits(static_cast<int>(header.red.bits), static_cast<int>(header.green.bits),
                        static_cast<int>(header.blue.bits), static_cast<int>(header.alpha.bits));
        // 5-6-5 falls back only without alpha.
        if (code == kTextureCode565 && header.alpha.bits != 0)
            return false;
        return code != 0 && FindTextureFormat(code, format);
    }
    return FindTextureFormat(header.format, format);
}

DisplayResult CDXDirect3DDevice::GetMaxTextureSize(int* width, int* height) {
    *width = caps_.maxTextureWidth;
    *height = caps_.maxTextureHeight;
    return platform::kDeviceOk;
}

// ---- texture surfaces ----

CDXDirectDrawSurface* CDXDirect3DDevice::CreateTextureSurface(const platform::SurfaceDesc& desc) {
    // The caller gets a plain pointer. If creation throws, the half-made surface is deleted before
    // the exception goes on.
    auto* surface = new CDXDirectDrawSurface();
    try {
        surface->CreateDDSurface(this, desc);
    } catch (...) {
        delete surface;
        throw;
    }
    return surface;
}

// Copies staging into texture level by level, then sends the result to the device. An error at a
// lower level leaves the levels above it already copied and skips the upload.
DisplayResult CDXDirect3DDevice::LoadTexture(CDXDirectDrawSurface* texture, CDXDirectDrawSurface* staging) {
    if (!texture || !staging || !texture->GetSurface() || !staging->GetSurface()) {
        lastResult_ = platform::kDisplayInvalidParams;
        return lastResult_;
    }
    // The staging levels are copied into the texture's own levels, which keep
    // the pixels for locks, then the texture is uploaded.
    std::shared_ptr<platform::Surface> dst = texture->GetSurfacePtr();
    std::shared_ptr<platform::Surface> src = staging->GetSurfacePtr();
    // Both chains are walked in step and the copy ends with the shorter one, so surplus levels in
    // the longer chain are left alone.
    while (dst && src) {
        // Rows are copied as raw bytes without conversion, so size and format have to agree at
        // each level.
        if (dst->Width() != src->Width() || dst->Height() != src->Height() ||
            !(dst->Format() == src->Format())) {
            lastResult_ = platform::kDisplayInvalidParams;
            return lastResult_;
        }
        LevelLock from(src.get(), platform::kLockReadOnly | platform::kLockWait);
        LevelLock to(dst.get(), platform::kLockWriteOnly | platform::kLockWait);
        if (!from.locked || !to.locked) {
            lastResult_ = platform::kDisplaySurfaceBusy;
            return lastResult_;
        }
        // The pitches may differ through padding; the smaller one keeps the copy inside both rows.
        const std::int64_t rowBytes = std::min(from.view.pitch, to.view.pitch);
        const bool blocks = (dst->Format().flags & platform::kPixelFourCC) != 0;
        // A compressed row of memory holds blocks four pixels high: height 64 gives 16 rows, and
        // height 2 rounds up to 1.
        const int rows = blocks ? (dst->Height() + 3) / 4 : dst->Height();
        for (int y = 0; y < rows; ++y)
            std::memcpy(to.view.memory + to.view.pitch * y, from.view.memory + from.view.pitch * y,
                        static_cast<std::size_t>(rowBytes));
        dst = dst->Attached(platform::kCapsMipMap);
        src = src->Attached(platform::kCapsMipMap);
    }
    // Without an entry, UploadSurface has to create a new device texture instead of reusing the
    // old one.
    uploaded_.erase(texture->GetSurface());
    lastResult_ = UploadSurface(texture);
    return lastResult_;
}

namespace {

// Versions only grow, so the sum over a mip chain changes whenever any level does.
std::uint64_t ChainContentVersion(const platform::Surface& head) {
    std::uint64_t sum = head.ContentVersion();
    for (std::shared_ptr<platform::Surface> s = head.Attached(platform::kCapsMipMap); s;
         s = s->Attached(platform::kCapsMipMap))
        sum += s->ContentVersion();
    return sum;
}

} // namespace

// Brings the device copy of a surface and its mip levels up to date, creating the device texture
// first if there is none that fits.
DisplayResult CDXDirect3DDevice::UploadSurface(CDXDirectDrawSurface* texture) {
    if (!texture || !texture->GetSurface() || !device_)
        return platform::kDisplayInvalidParams;
    std::shared_ptr<platform::Surface> head = texture->GetSurfacePtr();
    int levels = 0;
    for (std::shared_ptr<platform::Surface> s = head; s; s = s->Attached(platform::kCapsMipMap))
        ++levels;
    Uploaded& entry = uploaded_[head.get()];
    // The map is keyed by address, and a new surface may sit where a destroyed one was. The weak
    // pointer tells them apart. A changed number of levels also needs a new texture.
    if (entry.surface.lock() != head || !entry.texture || entry.texture->Levels() != levels) {
        entry.surface = head;
        entry.texture.reset();
        DisplayResult r =
            device_->CreateTexture(head->Width(), head->Height(), levels, head->Format(), &entry.texture);
        if (IsFailure(r)) {
            // Removes the entry so that later lookups do not find one without a texture.
            uploaded_.erase(head.get());
            return r;
        }
    }
    int level = 0;
    for (std::shared_ptr<platform::Surface> s = head; s; s = s->Attached(platform::kCapsMipMap), ++level) {
        LevelLock lock(s.get(), platform::kLockReadOnly | platform::kLockWait);
        if (!lock.locked)
            return platform::kDisplaySurfaceBusy;
        DisplayResult r = entry.texture->UploadLevel(level, lock.view);
        if (IsFailure(r))
            return r;
    }
    // Recorded only after each level has gone up; an early return above leaves the version as it
    // was.
    entry.version = ChainContentVersion(*head);
    return platform::kDeviceOk;
}

void CDXDirect3DDevice::RefreshIfPainted(CDXDirectDrawSurface* surface) {
    // A surface without a matching entry is left alone here, since DeviceTextureFor does the first
    // upload.
    auto it = uploaded_.find(surface->GetSurface());
    if (it == uploaded_.end() || it->second.surface.lock() != surface->GetSurfacePtr())
        return;
    // Painted through a lock, a fill or a blit since the last upload.
    if (it->second.version != ChainContentVersion(*surface->GetSurface()))
        UploadSurface(surface);
}

// Gives the device copy of a surface, current with its pixels. Null means there is nothing to
// bind: no surface, or an upload that failed.
platform::DeviceTexture* CDXDirect3DDevice::DeviceTextureFor(CDXDirectDrawSurface* surface) {
    if (!surface || !surface->GetSurface())
        return nullptr;
    auto it = uploaded_.find(surface->GetSurface());
    if (it != uploaded_.end() && it->second.surface.lock() == surface->GetSurfacePtr()) {
        RefreshIfPainted(surface);
        return it->second.texture.get();
    }
    // Never uploaded (or a new surface where an old one was): upload what it holds.
    if (IsFailure(UploadSurface(surface)))
        return nullptr;
    // Looked up again because the earlier search found no usable entry and the upload has since
    // made one.
    it = uploaded_.find(surface->GetSurface());
    if (it == uploaded_.end())
        return nullptr;
    return it->second.texture.get();
}

// ---- binding ----

int CDXDirect3DDevice::SetSurface(int stage, CDXDirectDrawSurface* surface) {
    // A stage out of range is ignored and still answers 1, so the result does not tell whether
    // anything was bound.
    if (stage < 0 || stage >= platform::kStageCount)
        return 1;
    // Comparing with the remembered surface saves a device call when consecutive draws share a
    // texture.
    if (stageSurfaces_[stage] == surface) {
        // Still bound, but painted since its upload: refresh the copy in place.
        if (surface)
            RefreshIfPainted(surface);
        return 1;
    }
    stageSurfaces_[stage] = surface;
    lastResult_ = device_->SetTexture(stage, DeviceTextureFor(surface));
    // Counts changes of binding, unbinding included; repeated binds returned above.
    ++textureSwitches;
    return 1;
}

int CDXDirect3DDevice::SetTexture(int stage, CTexture* texture) {
    return SetSurface(stage, texture ? texture->GetSurface() : nullptr);
}

// Binds by reference and looks the name up only while no texture is held. A successful lookup is
// kept in the reference; a failed one binds nothing and is tried again at the next call. An empty
// name unbinds the stage.
int CDXDirect3DDevice::SetTextureRef(int stage, CNamedTextureRef& reference) {
    if (reference.texture)
        return SetSurface(stage, reference.texture->GetSurface());
    if (reference.name.empty())
        return SetSurface(stage, nullptr);
    reference.Reset(g_textures ? g_textures->GetTextureByName(reference.name) : nullptr);
    return SetSurface(stage, reference.texture ? reference.texture->GetSurface() : nullptr);
}

bool CDXDirect3DDevice::SetEffect(CTextureEffect* effect) {
    if (effect)
        effect->AddRef();
    CTextureEffect* old = effect_;
    effect_ = effect;
    if (old)
        ReleaseRefCounted32(old);
    // Without an effect only stage 0 should contribute, so stage 1 is switched off.
    if (!effect) {
        device_->SetStageState(1, StageState::ColourOp, tso::kDisable);
        device_->SetStageState(1, StageState::AlphaOp, tso::kDisable);
    }
    return true;
}

void CDXDirect3DDevice::ApplyStageZeroBlock(StageZeroBlock block) {
    lastResult_ = device_->ApplyStateBlock(stageBlocks_[block]);
}

void CDXDirect3DDevice::Clear(std::uint32_t colour) {
    // Stencil is cleared only when the chosen z format has it. Depth goes to 1.0, the far end of
    // the viewport range.
    const std::uint32_t flags = platform::kClearTarget | platform::kClearZBuffer |
                                (zFormat_.stencilBits ? platform::kClearStencil : 0);
    CDXLock lock;
    lastResult_ = device_->Clear(flags, colour, 1.0f, 0);
}

void CDXDirect3DDevice::ClearDepth(float z, const platform::PixelRect* rects, std::size_t count) {
    if (!device_)
        return;
    const std::uint32_t flags = platform::kClearZBuffer | (zFormat_.stencilBits ? platform::kClearStencil : 0);
    CDXLock lock;
    // Without rectangles the whole buffer is cleared and count is ignored. The colour 0 has no
    // effect because the target flag is not set.
    lastResult_ = rects ? device_->ClearRects(flags, 0, z, 0, rects, count) : device_->Clear(flags, 0, z, 0);
}

// ---- draw calls ----

void CDXDirect3DDevice::Count(std::uint32_t vertexCount, std::uint32_t indexCount) {
    verticesDrawn += vertexCount;
    // Three indices count as one triangle whatever the primitive type, so 36 indices add 12.
    trianglesDrawn += indexCount / 3;
    ++drawCalls;
}

// Changes the vertices in place, so it has to run once per set of vertices. DrawTriangleList and
// DrawMesh therefore call it before drawing, and the multi-pass routines, which draw the same
// vertices repeatedly, do not.
void CDXDirect3DDevice::FinishIfFlagged(TexturedVertex* vertices, std::uint32_t count) {
    if (finalVertexPass && transformLibrary_ && transformLibrary_->GetGeometryProcessor() && count)
        transformLibrary_->GetGeometryProcessor()->FinishVertices(vertices, count);
}

int CDXDirect3DDevice::DrawTriangleList(TexturedVertex* vertices, std::uint32_t vertexCount,
                                        const std::uint16_t* indices, std::uint32_t indexCount) {
    FinishIfFlagged(vertices, vertexCount);
    {
        // The inner block limits the lock to the device call; the counters are updated after it is
        // let go.
        CDXLock lock;
        lastResult_ = device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, kTexturedVertexFormat,
                                                    vertices, vertexCount, indices, indexCount);
    }
    Count(vertexCount, indexCount);
    return 1;
}

int CDXDirect3DDevice::DrawIndexedLocked(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                         std::uint32_t vertexCount, const std::uint16_t* indices,
                                         std::uint32_t indexCount, std::uint32_t /*drawFlags*/) {
    {
        CDXLock lock;
        lastResult_ =
            device_->DrawIndexedPrimitive(type, vertexFormat, vertices, vertexCount, indices, indexCount);
    }
    Count(vertexCount, indexCount);
    return 1;
}

int CDXDirect3DDevice::DrawLocked(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                  std::uint32_t vertexCount) {
    {
        CDXLock lock;
        lastResult_ = device_->DrawPrimitive(type, vertexFormat, vertices, vertexCount);
    }
    // There are no indices, so the vertex count stands in for them in the triangle statistics.
    Count(vertexCount, vertexCount);
    return 1;
}

void CDXDirect3DDevice::BindEffectStage(int stage, TextureEffectStage& entry) {
    // Generated coordinates take two components.
    if (entry.texCoordIndex > 0xFFFF)
        device_->SetStageState(stage, StageState::TransformFlags, 2);
    device_->SetStageState(stage, StageState::TexCoordIndex, entry.texCoordIndex);
    SetTextureRef(stage, entry.texture);
}

// Draws once with the current states when no render effect is set, otherwise once per state block
// of the effect. The vertices stay the same throughout; only states and textures change between
// passes.
int CDXDirect3DDevice::DrawIndexed(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                   std::uint32_t vertexCount, const std::uint16_t* indices,
                                   std::uint32_t indexCount, std::uint32_t drawFlags) {
    CRenderEffect* effect = effect_ ? effect_->GetRenderEffect() : nullptr;
    if (!effect) {
        DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
        return 1;
    }
    const std::vector<std::uint32_t>& blocks = effect->GetHandles();
    // The first k entries in the effect's stages belong to the first pass, and each later pass has
    // one more. With k = 2 and three blocks, pass 0 uses entries 0 and 1, pass 1 entry 2 and pass
    // 2 entry 3.
    const int k = effect->GetFirstPassStages();
    const std::size_t passes = blocks.size();
    auto entry = [&](std::size_t i) -> TextureEffectStage* {
        // An index past the end gives null, and the callers then skip that stage instead of
        // failing.
        return i < effect_->stages.size() ? effect_->stages[i].get() : nullptr;
    };
    // A single pass without its own blend is drawn with blending off. Several passes set their
    // blend further down.
    if (effect_->ownBlend) {
        device_->SetRenderState(RenderState::AlphaBlend, 1);
        device_->SetRenderState(RenderState::SourceBlend, effect_->sourceBlend);
        device_->SetRenderState(RenderState::DestBlend, effect_->destBlend);
    } else if (passes <= 1) {
        device_->SetRenderState(RenderState::AlphaBlend, 0);
    }
    // The single-pass case leaves its blend and stage states set on return; only the multi-pass
    // case puts the blend back. An effect without blocks still binds its stages and draws.
    if (passes <= 1) {
        if (!blocks.empty())
            device_->ApplyStateBlock(blocks[0]);
        for (int s = 0; s < k; ++s) {
            if (TextureEffectStage* e = entry(static_cast<std::size_t>(s))) {
                device_->SetStageState(s, StageState::TexCoordIndex, e->texCoordIndex);
                if (e->texCoordIndex > 0xFFFF)
                    device_->SetStageState(s, StageState::TransformFlags, 2);
                SetTextureRef(s, e->texture);
            }
        }
        DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
        return 1;
    }
    // Read after the ownBlend step, so for an effect with its own blend the values put back at the
    // end are the effect's.
    std::uint32_t blendEnable = 0, source = 0, dest = 0;
    device_->GetRenderState(RenderState::AlphaBlend, &blendEnable);
    device_->GetRenderState(RenderState::SourceBlend, &source);
    device_->GetRenderState(RenderState::DestBlend, &dest);
    device_->SetRenderState(RenderState::AlphaBlend, 1);
    device_->SetRenderState(RenderState::SourceBlend, effect_->sourceBlend);
    device_->SetRenderState(RenderState::DestBlend, effect_->destBlend);
    // The block goes first, because it may set the same stage states that the entries then
    // override.
    device_->ApplyStateBlock(blocks[0]);
    for (int s = 0; s < k; ++s)
        if (TextureEffectStage* e = entry(static_cast<std::size_t>(s)))
            BindEffectStage(s, *e);
    DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
    // Later passes blend over the first and bind their single entry to stage 0. For p = 1 the
    // index k + p - 1 is k, the first entry not used by pass 0.
    for (std::size_t p = 1; p < passes; ++p) {
        device_->ApplyStateBlock(blocks[p]);
        if (TextureEffectStage* e = entry(static_cast<std::size_t>(k) + p - 1))
            BindEffectStage(0, *e);
        DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
    }
    device_->SetRenderState(RenderState::AlphaBlend, blendEnable);
    device_->SetRenderState(RenderState::SourceBlend, source);
    device_->SetRenderState(RenderState::DestBlend, dest);
    return 1;
}

// Draws the same triangles twice, first with one surface under the current states, then with the
// other blended over it. The blend states and the second surface stay set on return.
int CDXDirect3DDevice::DrawTwoPass(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                                   PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                   std::uint32_t vertexCount, const std::uint16_t* indices,
                                   std::uint32_t indexCount, std::uint32_t drawFlags) {
    SetSurface(0, first);
    DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
    // The second layer covers by its alpha: at 0.25 the result is a quarter of the second layer
    // and three quarters of what was there.
    device_->SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
    device_->SetRenderState(RenderState::DestBlend, rs::kBlendInvSrcAlpha);
    device_->SetRenderState(RenderState::AlphaBlend, 1);
    SetSurface(0, second);
    device_->SetStageState(0, StageState::TexCoordIndex, 0);
    DrawIndexedLocked(type, vertexFormat, vertices, vertexCount, indices, indexCount, drawFlags);
    return 1;
}

void CDXDirect3DDevice::ComputeScreenRect(const TexturedVertex* vertices, std::uint32_t count,
                                          const std::uint8_t* codes) {
    // Starts inside out so that the first counted vertex sets all four sides. If none is counted,
    // the rectangle stays inverted, with left greater than right.
    float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = -3.4028235e38f, maxY = -3.4028235e38f;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A nonzero clip code marks a vertex outside the view, which must not widen the rectangle.
        // Without codes each vertex counts.
        if (codes && codes[i] != 0)
            continue;
        minX = std::min(minX, vertices[i].x);
        minY = std::min(minY, vertices[i].y);
        maxX = std::max(maxX, vertices[i].x);
        maxY = std::max(maxY, vertices[i].y);
    }
    auto round = [](float v) {
        // In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
        // The clamp comes before the cast because converting a value outside the integer range is
        // undefined.
        const double r = std::nearbyint(static_cast<double>(v));
        return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
    };
    screenRect = ViewRect{round(minX), round(minY), round(maxX), round(maxY)};
}

// The same calculation on transformed points, for DrawMesh to use before any vertices have been
// assembled.
void CDXDirect3DDevice::ComputeScreenRectPackets(const PointRecord* points, std::uint32_t count,
                                                 const std::uint8_t* codes) {
    float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = -3.4028235e38f, maxY = -3.4028235e38f;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (codes && codes[i] != 0)
            continue;
        minX = std::min(minX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    auto round = [](float v) {
        const double r = std::nearbyint(static_cast<double>(v));
        return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
    };
    screenRect = ViewRect{round(minX), round(minY), round(maxX), round(maxY)};
}

// ---- mesh paths ----

void CDXDirect3DDevice::FillMeshVertices(const MeshDrawParams& mesh, TexturedVertex* out) {
    const bool offset = mesh.uOffset != 0.0f || mesh.vOffset != 0.0f;
    for (std::uint32_t i = 0; i < mesh.cornerCount; ++i) {
        // A corner is three indices: position, colour, texture coordinate. Corner (7, 2, 5) takes
        // positions_[7], diffuse[2] and specular[2], and texCoords[10] and [11]. The positions
        // must already be transformed.
        const std::uint16_t* c = mesh.corners + i * 3;
        const PointRecord& p = positions_[c[0]];
        TexturedVertex& v = out[i];
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.rhw = p.w;
        v.diffuse = mesh.diffuse[c[1]];
        v.specular = mesh.specular[c[1]];
        v.u = mesh.texCoords[c[2] * 2];
        v.v = mesh.texCoords[c[2] * 2 + 1];
        if (offset) {
            v.u += mesh.uOffset;
            v.v += mesh.vOffset;
        }
    }
}

// Transforms, clips and draws one mesh. It returns 2 when there is nothing to transform with or
// the mesh lies wholly outside, and 1 otherwise.
int CDXDirect3DDevice::DrawMesh(const MeshDrawParams& mesh, CDXDirectDrawSurface* first,
                                CDXDirectDrawSurface* second) {
    CGeometryProcessor* gp = transformLibrary_ ? transformLibrary_->GetGeometryProcessor() : nullptr;
    if (!gp || !mesh.positions || mesh.blockCount == 0)
        return 2;
    // Positions come in blocks of four, so three blocks make room for twelve points, unused lanes
    // included.
    const std::uint32_t points = 4 * mesh.blockCount;
    positions_.resize(points);
    int result;
    // With the clip flag, points go to clip space and get a code each; without it they go straight
    // to the screen. codes_ is filled on the first branch only, and the crossing path below reads
    // it.
    if (mesh.flags & kMeshClip) {
        codes_.resize(points);
        result = gp->TransformClip(transformLibrary_->TopMatrix(kStackObjectToClip), mesh.positions,
                                   positions_.data(), codes_.data(), mesh.blockCount);
    } else {
        result = gp->TransformScreen(transformLibrary_->TopMatrix(kStackObjectToScreen), mesh.positions,
                                     positions_.data(), mesh.blockCount);
    }
    if (result == kClipOutside)
        return 2;
    // Writes into the caller's colour arrays, which must hold four entries per colour block. Fog
    // goes into the top byte of the specular colour: 0x80 becomes 0x80000000. This has to happen
    // before FillMeshVertices reads the colours.
    if (mesh.flags & kMeshFillColours) {
        const std::uint32_t n = 4 * mesh.colourBlockCount;
        const std::uint32_t fog = (mesh.fog & 0xFF) << 24;
        for (std::uint32_t i = 0; i < n; ++i) {
            mesh.diffuse[i] = ambientColour;
            mesh.specular[i] = fog;
        }
    }
    // One surface is enough to choose the two-pass route; only without both is the current effect
    // used.
    auto draw = [&](TexturedVertex* v, std::uint32_t vc, const std::uint16_t* idx, std::uint32_t ic) {
        if (first || second)
            DrawTwoPass(first, second, PrimitiveType::TriangleList, kTexturedVertexFormat, v, vc, idx, ic, 0);
        else
            DrawIndexed(PrimitiveType::TriangleList, kTexturedVertexFormat, v, vc, idx, ic, 0);
    };
    if (result == kClipInside) {
        // Taken over all points of the blocks, whether or not a corner uses them.
        if (mesh.flags & kMeshScreenRect)
            ComputeScreenRectPackets(positions_.data(), points, nullptr);
        vertices_.resize(mesh.cornerCount);
        FillMeshVertices(mesh, vertices_.data());
        FinishIfFlagged(vertices_.data(), mesh.cornerCount);
        draw(vertices_.data(), mesh.cornerCount, mesh.indices, mesh.indexCount);
        return 1;
    }
    // Crossing: room for the worst case of every triangle, so the clipper never runs short.
    const std::uint32_t triangles = mesh.indexCount / 3;
    // The sum is formed in 64 bits so that it cannot wrap, and is capped at 65536 because 16-bit
    // indices reach no further.
    const std::uint64_t vertexRoom =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(mesh.cornerCount) +
                                    static_cast<std::uint64_t>(triangles) * kClipNewVerticesPerTriangle,
                                65536);
    const std::uint64_t indexRoom = static_cast<std::uint64_t>(triangles) * kClipIndicesPerTriangle;
    // The cap must not cut into the mesh's own corners, which are all written before clipping
    // starts.
    vertices_.resize(std::max<std::uint64_t>(vertexRoom, mesh.cornerCount));
    vertexCodes_.resize(vertices_.size());
    indices_.resize(indexRoom);
    FillMeshVertices(mesh, vertices_.data());
    // The clipper wants a code per vertex, while the transform gave one per point; corners sharing
    // a point get the same code.
    for (std::uint32_t i = 0; i < mesh.cornerCount; ++i)
        vertexCodes_[i] = codes_[mesh.corners[i * 3]];
    // Goes in as the number of corners and comes back as the number after clipping, new vertices
    // included.
    std::uint32_t vertexCount = mesh.cornerCount;
    const std::uint32_t indexCount = gp->ClipTriangles(
        vertices_.data(), vertexCodes_.data(), &vertexCount, static_cast<std::uint32_t>(vertices_.size()),
        mesh.indices, mesh.indexCount, indices_.data(), static_cast<std::uint32_t>(indices_.size()), nullptr);
    // A mesh clipped away completely still answers 1, not 2.
    if (vertexCount == 0 || indexCount == 0)
        return 1;
    // Must come before the rectangle and the draw, since until now the vertices still hold
    // clip-space positions.
    gp->ProjectClipped(vertices_.data(), vertexCount);
    FinishIfFlagged(vertices_.data(), vertexCount);
    if (mesh.flags & kMeshScreenRect)
        ComputeScreenRect(vertices_.data(), vertexCount, vertexCodes_.data());
    draw(vertices_.data(), vertexCount, indices_.data(), indexCount);
    return 1;
}

int CDXDirect3DDevice::DrawTransformedMesh(const MeshDrawParams& mesh) {
    return DrawMesh(mesh, nullptr, nullptr);
}

int CDXDirect3DDevice::DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                                            const MeshDrawParams& mesh) {
    return DrawMesh(mesh, first, second);
}

// Draws a mesh in one colour without a corner list: vertex i is point i, so the indices refer to
// points directly. Unlike DrawMesh it returns 0 once the mesh is not wholly outside, and 2 for
// nothing to do.
int CDXDirect3DDevice::DrawProjectedMesh(const ProjectedMeshParams& mesh) {
    CGeometryProcessor* gp = transformLibrary_ ? transformLibrary_->GetGeometryProcessor() : nullptr;
    if (!gp || !mesh.positions || mesh.blockCount == 0)
        return 2;
    const std::uint32_t points = 4 * mesh.blockCount;
    positions_.resize(points);
    // Clears codes left by an earlier mesh before the bounds test and transform run.
    codes_.assign(points, 0);
    const int result = transformLibrary_->TransformWithBounds(mesh.positions, positions_.data(),
                                                              codes_.data(), mesh.blockCount, mesh.bounds);
    if (result == kClipOutside)
        return 2;
    // Without texture coordinates both are set to 0.
    auto fill = [&](TexturedVertex* out) {
        for (std::uint32_t i = 0; i < points; ++i) {
            const PointRecord& p = positions_[i];
            out[i] = TexturedVertex{p.x,
                                    p.y,
                                    p.z,
                                    p.w,
                                    mesh.diffuse,
                                    mesh.specular,
                                    mesh.texCoords ? mesh.texCoords[i * 2] : 0.0f,
                                    mesh.texCoords ? mesh.texCoords[i * 2 + 1] : 0.0f};
        }
    };
    // Works on finished screen depth, so the crossing path calls it after ProjectClipped. A scale
    // of 1 skips the loop.
    auto scaleDepth = [&](TexturedVertex* v, std::uint32_t n) {
        if (mesh.depthScale != 1.0f)
            for (std::uint32_t i = 0; i < n; ++i)
                v[i].z *= mesh.depthScale;
    };
    if (result == kClipInside) {
        vertices_.resize(points);
        fill(vertices_.data());
        scaleDepth(vertices_.data(), points);
        DrawIndexed(PrimitiveType::TriangleList, kTexturedVertexFormat, vertices_.data(), points,
                    mesh.indices, mesh.indexCount, 0);
        return 0;
    }
    const std::uint32_t triangles = mesh.indexCount / 3;
    // The same room calculation as in DrawMesh, with points in place of corners.
    const std::uint64_t vertexRoom =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(points) +
                                    static_cast<std::uint64_t>(triangles) * kClipNewVerticesPerTriangle,
                                65536);
    vertices_.resize(std::max<std::uint64_t>(vertexRoom, points));
    vertexCodes_.resize(vertices_.size());
    indices_.resize(static_cast<std::size_t>(triangles) * kClipIndicesPerTriangle);
    fill(vertices_.data());
    // Codes copy straight across because points and vertices share their numbering; the entries
    // behind them belong to vertices the clipper adds.
    std::copy(codes_.begin(), codes_.begin() + points, vertexCodes_.begin());
    std::uint32_t vertexCount = points;
    const std::uint32_t indexCount = gp->ClipTriangles(
        vertices_.data(), vertexCodes_.data(), &vertexCount, static_cast<std::uint32_t>(vertices_.size()),
        mesh.indices, mesh.indexCount, indices_.data(), static_cast<std::uint32_t>(indices_.size()), nullptr);
    gp->ProjectClipped(vertices_.data(), vertexCount);
    // Nothing left after clipping means no draw call, yet the result is still 0.
    if (vertexCount != 0 && indexCount != 0) {
        scaleDepth(vertices_.data(), vertexCount);
        DrawIndexed(PrimitiveType::TriangleList, kTexturedVertexFormat, vertices_.data(), vertexCount,
                    indices_.data(), indexCount, 0);
    }
    return 0;
}
