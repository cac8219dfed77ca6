/*
 * Fills one texture surface from an image in memory or from bitmap files, and holds what belongs
 * to it. Upload checks the image, picks the levels and the way of filling, writes them into a
 * system-memory staging surface and has the device copy that into the final texture; FillSurface
 * does the same for a single level read from a colour bitmap and an optional alpha bitmap. The
 * pixel format must be set before either runs, because it decides how pixels are stored. The
 * loaded bit in flags_ ties the calls together: while it is set, both return success without
 * touching the surface, and Done clears it.
 */
#include "render/texture.h"

#include <algorithm>
#include <cstring>

#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "render/dib.h"
#include "render/dx_lock.h"
#include "render/dx_pixel_format.h"
#include "render/graphics_processor.h"

namespace {

// Surface description flags and caps of the staging and texture surfaces.
constexpr std::uint32_t kDescTexture =
    platform::kDescCaps | platform::kDescHeight | platform::kDescWidth | platform::kDescPixelFormat; // 0x1007
constexpr std::uint32_t kStagingCaps = platform::kCapsSystemMemory | platform::kCapsTexture;         // 0x1800
// Added only when a surface gets more than one level; a single level is created without mip caps.
constexpr std::uint32_t kMipCaps = platform::kCapsMipMap | platform::kCapsComplex;
constexpr std::uint32_t kTextureCaps = platform::kCapsTexture | platform::kCapsWriteOnly; // 0x11000
constexpr std::uint32_t kCaps2TextureManage = 0x10;
constexpr std::uint32_t kCaps2D3DManage = 0x20000;
constexpr std::uint32_t kCaps2Opaque = 0x80;
constexpr std::uint32_t kCaps2HintStatic = 0x08;
constexpr std::uint32_t kCaps2HintDynamic = 0x04;
// Shared by the level fills and by CTexture::Lock. Callers only write through this lock, so what
// the memory held before must not be relied on.
constexpr std::uint32_t kUploadLock =
    platform::kLockWait | platform::kLockWriteOnly | platform::kLockNoSysLock;
// Picks the next smaller level among the surfaces attached to the current one, which is how the
// fills walk down a mip chain.
constexpr std::uint32_t kNextLevelCaps = platform::kCapsTexture | platform::kCapsMipMap; // 0x401000

// How image data reaches the staging surface: bytes as they are, 32-bit pixels packed into the
// surface format, DXT blocks decoded, or not at all.
enum class FillKind { Copy, Convert, Decode, None };

// Gives the fill for an image format on a surface format; mode stays -1 unless the answer is
// Decode. Upload calls it to refuse an image before any surface is made, and FillFromImage calls
// it again to do the work, so both reach the same answer for the same pixel format.
FillKind ChooseFill(std::uint32_t format, const platform::SurfacePixelFormat& surface, int* mode) {
    *mode = -1;
    // DXT data is copied only onto a surface of the very same FourCC. On any other surface it
    // needs a decode mode, so DXT3 on a 565 surface ends as None.
    if (IsMmpDxtFormat(format)) {
        if ((surface.flags & platform::kPixelFourCC) && surface.fourCC == format)
            return FillKind::Copy;
        *mode = CTexture::ChooseDecodeMode(format, surface);
        return *mode >= 0 ? FillKind::Decode : FillKind::None;
    }
    if (IsMmpPackedPicture(format))
        return FillKind::None;
    // 32-bit pixels go unchanged to a 32-bit surface and are packed for other depths. Below 8 bits
    // per pixel there is no fill, since StorePixel writes whole bytes.
    if (format == kMmp8888 && surface.bitCount != 32)
        return surface.bitCount >= 8 ? FillKind::Convert : FillKind::None;
    return FillKind::Copy;
}

// Writes the low bytes of the value, lowest first, whatever the processor's byte order: 0x1234
// with 2 bytes is stored as 34 12.
void StorePixel(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// 16 bits give 2 and 24 bits give 3. The lower bound of 1 matters for formats with a bit count of
// 0, because callers divide the pitch by this result.
int PixelBytes(const platform::SurfacePixelFormat& format) {
    return std::clamp(static_cast<int>(format.bitCount / 8), 1, 4);
}

// Locks one level for writing. The guard covers just the Lock call and its scope ends before an
// error is reported, while the surface stays locked until UnlockLevel.
void LockLevel(platform::Surface* level, platform::PixelView* view, const char* message) {
    DisplayResult r;
    {
        CDXLock lock;
        r = level->Lock(nullptr, kUploadLock, view, nullptr);
    }
    if (r != platform::kDisplayOk)
        ReportDirectXError(r, "%s", message);
}

void UnlockLevel(platform::Surface* level, const char* message) {
    DisplayResult r;
    {
        CDXLock lock;
        r = level->Unlock();
    }
    if (r != platform::kDisplayOk)
        ReportDirectXError(r, "%s", message);
}

} // namespace

// ---- CAlignedByteArray ----

void CAlignedByteArray::Assign(const std::uint8_t* bytes, int size) {
    // A null pointer or a size of 0 or less empties the array, so callers can pass an absent block
    // straight through.
    if (size <= 0 || !bytes) {
        Free();
        return;
    }
    SetSize(size);
    std::memcpy(GetData(), bytes, static_cast<std::size_t>(size));
}

// Sizes are compared first, so memcmp never reads past either block. Two empty blocks are equal
// without looking at the pointers.
bool CAlignedByteArray::Equals(const std::uint8_t* bytes, std::uint64_t size) const {
    if (static_cast<std::uint64_t>(GetSize()) != size)
        return false;
    return size == 0 || std::memcmp(GetData(), bytes, static_cast<std::size_t>(size)) == 0;
}

// ---- CTexture ----

CTexture::CTexture() = default;

CTexture::~CTexture() {
    ReleaseSurface();
    FreeScratch();
    extra_.Free();
}

// Resets the object for a new use, but leaves flags_ alone; clearing the loaded bit is the work of
// Done.
int CTexture::Init() {
    name_.clear();
    ReleaseSurface();
    scratchPixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    byteSize_ = 0;
    pixelFormat_ = platform::SurfacePixelFormat{};
    scratchWord_ = 0;
    extra_.Free();
    priority_ = kPriorityLive;
    return 1;
}

// Lets go of the surface and clears every flag, so the texture counts as not loaded. The name,
// sizes, pixel format and extra block stay until Init or a new fill replaces them.
void CTexture::Done() {
    FreeScratch();
    ReleaseSurface();
    scratchWord_ = 0;
    flags_ = 0;
}

void CTexture::ReleaseSurface() {
    surface_.Reset(nullptr);
}

void CTexture::FreeScratch() {
    FreeAligned(scratchPixels_);
    scratchPixels_ = nullptr;
}

// Asks the owner through its upload rules. With no owner, or one that does not implement them, the
// cast gives null and no size limit applies.
bool CTexture::IsSmallTextureDevice() const {
    const auto* rules = dynamic_cast<const ITextureUploadRules*>(owner_);
    return rules && rules->IsSmallTextureDevice();
}

int CTexture::GetMipmapping() const {
    // Without a manager every stored level is uploaded.
    const auto* rules = dynamic_cast<const ITextureUploadRules*>(owner_);
    return rules ? rules->GetMipmapping() : 1;
}

// The name is moved and the extra block copied, then freed in the source. The source loses its
// loaded bit with its flags, but its width, height, type and pixel format keep their old values.
void CTexture::TakeContentsOf(CTexture& from) {
    name_ = std::move(from.name_);
    from.name_.clear();
    type_ = from.type_;
    flags_ = from.flags_;
    userWord_ = from.userWord_;
    width_ = from.width_;
    height_ = from.height_;
    byteSize_ = from.byteSize_;
    extra_.Assign(from.extra_.GetData(), from.extra_.GetSize());
    from.extra_.Free();
    pixelFormat_ = from.pixelFormat_;
    // Take the surface before the source lets go of it; in the other order Get would have nothing
    // left to hand over.
    surface_.Reset(from.surface_.Get());
    from.surface_.Reset(nullptr);
    priority_ = from.priority_;
    from.flags_ = 0;
    from.byteSize_ = 0;
}

// Sorts the surface format by its bits per channel and pairs it with the image format. DXT1 on a
// surface with 5, 6, 5 and no alpha gives kUnpackDxt1To565. DXT2 and DXT3 have a mode only for
// 4444, and no format here decodes to 8888, so those pairs give -1.
int CTexture::ChooseDecodeMode(std::uint32_t imageFormat, const platform::SurfacePixelFormat& surface) {
    CDXPixelFormat described;
    if (!described.Describe(&surface))
        return -1;
    const std::uint32_t a = described.bits[CDXPixelFormat::kAlpha];
    const std::uint32_t r = described.bits[CDXPixelFormat::kRed];
    const std::uint32_t g = described.bits[CDXPixelFormat::kGreen];
    const std::uint32_t b = described.bits[CDXPixelFormat::kBlue];
    enum { k565, k555, k1555, k4444, k8888, kOther } kind = kOther;
    if (r == 5 && g == 6 && b == 5 && a == 0)
        kind = k565;
    else if (r == 5 && g == 5 && b == 5 && a == 0)
        kind = k555;
    else if (r == 5 && g == 5 && b == 5 && a == 1)
        kind = k1555;
    else if (r == 4 && g == 4 && b == 4 && a == 4)
        kind = k4444;
    else if (r == 8 && g == 8 && b == 8 && a == 8)
        kind = k8888;
    if (imageFormat == kMmpDxt1) {
        if (kind == k565)
            return kUnpackDxt1To565;
        if (kind == k555)
            return kUnpackDxt1To555;
        if (kind == k1555)
            return kUnpackDxt1To1555;
    } else if (imageFormat == kMmpDxt2 && kind == k4444) {
        return kUnpackDxt2To4444;
    } else if (imageFormat == kMmpDxt3 && kind == k4444) {
        return kUnpackDxt3To4444;
    }
    return -1;
}

// Drops levels from the top until the rules are met. A 1024 x 512 image with 11 levels on a
// small-texture device passes 1024 x 512 and 512 x 256 and starts at level 2, 256 x 128, leaving 9
// levels, or 1 when mipmapping is 0. The outputs are written only on success.
bool CTexture::ChooseUploadLevels(const MmpHeader& header, int firstLevel, bool smallTextures, int mipmapping,
                                  int* first, int* levels) {
    int a = std::max(firstLevel, 0);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are given a side
    // of 0, which the check below refuses.
    auto side = [](std::uint32_t v, int k) { return k > 31 ? 0u : v >> k; };
    if (smallTextures)
        while (a <= 31 && (side(header.width, a) > 511 || side(header.height, a) > 511))
            ++a;
    if (a >= static_cast<std::int64_t>(header.levelCount) || side(header.width, a) == 0 ||
        side(header.height, a) == 0)
        return false;
    *first = a;
    *levels = mipmapping == 0 ? 1 : static_cast<int>(header.levelCount) - a;
    return true;
}

int CTexture::Upload(ITextureDevice* device, const std::uint8_t* image, std::uint64_t size, int firstLevel) {
    if (flags_ & kFlagLoaded)
        return 1;
    // The tests down to the choice of fill change no member, so an image refused by them leaves
    // the texture as it was.
    MmpHeader header;
    std::string reason;
    if (!CheckMmpImage(image, size, &header, &reason)) {
        DebugTrace("CTexture::Upload.\n Texture \"%s\" refused: %s.\n", name_.c_str(), reason.c_str());
        return 0;
    }
    int a = 0, n = 0;
    if (!ChooseUploadLevels(header, firstLevel, IsSmallTextureDevice(), GetMipmapping(), &a, &n)) {
        DebugTrace("CTexture::Upload.\n Texture \"%s\" has %u levels; none is left from level %d on.\n",
                   name_.c_str(), header.levelCount, firstLevel);
        return 0;
    }
    int mode = -1;
    if (ChooseFill(header.format, pixelFormat_, &mode) == FillKind::None) {
        DebugTrace("CTexture::Upload.\n Can't find decode format.\n Texture \"%s\" refused.\n",
                   name_.c_str());
        return 0;
    }
    const int wa = static_cast<int>(header.width >> a);
    const int ha = static_cast<int>(header.height >> a);
    width_ = wa;
    height_ = ha;

    // Both surfaces share size, pixel format and level count, so the copy at the end matches level
    // for level. They differ in caps: staging lies in system memory, the texture is write-only.
    platform::SurfaceDesc staging;
    staging.flags = kDescTexture;
    staging.width = wa;
    staging.height = ha;
    staging.pixelFormat = pixelFormat_;
    staging.caps = kStagingCaps;
    platform::SurfaceDesc texture = staging;
    texture.caps = kTextureCaps;
    texture.caps2 = kCaps2D3DManage;
    if (n > 1) {
        staging.flags |= platform::kDescMipMapCount;
        staging.mipMapCount = n;
        staging.caps |= kMipCaps;
        texture.flags |= platform::kDescMipMapCount;
        texture.mipMapCount = n;
        texture.caps |= kMipCaps;
    }
    // The first matching hint wins: opaque before static, static before dynamic.
    if (flags_ & kFlagOpaqueHint)
        texture.caps2 |= kCaps2Opaque;
    else if (flags_ & kFlagStatic)
        texture.caps2 |= kCaps2HintStatic;
    else if (flags_ & (kFlagDynamic | kFlagDynamicTexture))
        texture.caps2 |= kCaps2HintDynamic;

    // The staging surface is held only by this local reference, so it is let go on every way out.
    // A CDXException from the device passes on to the caller here, unlike in CreateSurface.
    CDXRef<CDXDirectDrawSurface> stagingSurface(device->CreateTextureSurface(staging));
    surface_.Reset(device->CreateTextureSurface(texture));
    if (!stagingSurface || !surface_)
        return 0;

    const std::int64_t written = FillFromImage(device, stagingSurface.Get(), image, size, a);
    // A fill result of -1 is kept as 0, and a total too large for 32 bits as INT32_MAX.
    byteSize_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(written, 0, INT32_MAX));
    {
        CDXLock lock;
        device->LoadTexture(surface_.Get(), stagingSurface.Get());
    }
    // Old alpha bits go first, so at most one is set afterwards: 4 alpha bits in the header set
    // kFlagAlpha4, while a count such as 2 sets none.
    flags_ &= ~kAlphaFlags;
    switch (header.alpha.bits) {
    case 0:
        flags_ |= kFlagAlpha0;
        break;
    case 1:
        flags_ |= kFlagAlpha1;
        break;
    case 4:
        flags_ |= kFlagAlpha4;
        break;
    case 8:
        flags_ |= kFlagAlpha8;
        break;
    default:
        break;
    }
    flags_ |= kFlagLoaded;
    priority_ = kPriorityLive;
    // The extra block starts directly behind the image header. It is copied, so the texture does
    // not depend on the caller's buffer after the return.
    extra_.Assign(image + kMmpHeaderSize, static_cast<int>(header.extraSize));
    return 1;
}

// Checks the image again because it can be called without Upload. A result of -1 means a damaged
// image or no fitting fill; the fills themselves return 0 when they refuse their arguments.
std::int64_t CTexture::FillFromImage(ITextureDevice* device, CDXDirectDrawSurface* staging,
                                     const std::uint8_t* image, std::uint64_t size, int firstLevel) {
    MmpHeader header;
    if (!CheckMmpImage(image, size, &header, nullptr))
        return -1;
    int mode = -1;
    switch (ChooseFill(header.format, pixelFormat_, &mode)) {
    case FillKind::Copy:
        return CopyToSurface(staging, image, size, firstLevel, false);
    case FillKind::Convert:
        return CopyToSurface(staging, image, size, firstLevel, true);
    case FillKind::Decode:
        return UnpackToSurface(device->GetGraphicsProcessor(), staging, image, size, firstLevel, mode);
    case FillKind::None:
        break;
    }
    return -1;
}

// Walks the image's levels and the attached surfaces side by side. The returned total counts whole
// levels by their computed size, in surface pixels for the converting form, and does not shrink
// when a row is cut short.
std::int64_t CTexture::CopyToSurface(CDXDirectDrawSurface* staging, const std::uint8_t* image,
                                     std::uint64_t size, int firstLevel, bool convert) {
    MmpHeader h;
    if (!staging || !CheckMmpImage(image, size, &h, nullptr) || firstLevel < 0 ||
        firstLevel >= static_cast<std::int64_t>(h.levelCount))
        return 0;
    CDXPixelFormat packer;
    if (convert && !packer.Describe(&pixelFormat_))
        return 0;
    // Needed only by the converting form; the plain copy works in source bytes.
    const int outBytes = PixelBytes(pixelFormat_);
    const bool blocks = IsMmpDxtFormat(h.format);
    const std::uint64_t blockBytes = h.format == kMmpDxt1 ? 8 : 16;

    std::uint64_t offset = kMmpHeaderSize + MmpLevelOffset(h, firstLevel);
    std::uint64_t w = h.width >> firstLevel;
    std::uint64_t ht = h.height >> firstLevel;
    std::int64_t total = 0;
    std::shared_ptr<platform::Surface> hold = staging->GetSurfacePtr();
    // Stops at the end of whichever chain is shorter. With mipmapping off the staging surface has
    // one level, so the loop ends there although the image holds more.
    for (std::uint32_t k = firstLevel; k < h.levelCount && hold; ++k) {
        const std::uint64_t levelBytes = w * ht * h.bitsPerPixel / 8;
        // Limits reading to what the image really holds: with size 1000, offset 900 and a level of
        // 256 bytes, 100 are available. The source pointer is held at the image's end for the same
        // reason.
        const std::uint64_t available = offset < size ? std::min(levelBytes, size - offset) : 0;
        const std::uint8_t* source = image + std::min(offset, size);
        platform::PixelView view;
        LockLevel(hold.get(), &view, "CTexture::CopyToSurface\n Can't lock surface\n");
        // A negative pitch becomes 0, which brings the columns or the bytes per row to 0, so
        // nothing is written.
        const std::uint64_t pitch = static_cast<std::uint64_t>(std::max<std::int64_t>(view.pitch, 0));
        // Rows the locked memory holds: block rows for a block-compressed surface.
        const std::uint64_t memoryRows = (view.format.flags & platform::kPixelFourCC)
                                             ? (static_cast<std::uint64_t>(view.height) + 3) / 4
                                             : static_cast<std::uint64_t>(view.height);
        if (convert) {
            const std::uint64_t rows = std::min<std::uint64_t>(ht, memoryRows);
            const std::uint64_t columns =
                std::min<std::uint64_t>({w, std::uint64_t(view.width), pitch / outBytes});
            for (std::uint64_t y = 0; y < rows; ++y) {
                std::uint8_t* row = view.memory + y * pitch;
                for (std::uint64_t x = 0; x < columns; ++x) {
                    // Source rows are packed without padding, 4 bytes a pixel: with w = 8, pixel x
                    // = 3 of row y = 2 lies at (16 + 3) * 4 = 76. Only the target row follows the
                    // pitch.
                    const std::uint64_t at = (y * w + x) * 4;
                    if (at + 4 > available)
                        break;
                    const std::uint32_t argb = GetU32LE(source + at);
                    StorePixel(row + x * outBytes, packer.Pack(argb), outBytes);
                }
            }
            total += static_cast<std::int64_t>(w * ht * pixelFormat_.bitCount / 8);
        } else {
            // Rows of pixels, or rows of 4 x 4 blocks, each at the surface's pitch.
            const std::uint64_t rowBytes = blocks ? ((w + 3) / 4) * blockBytes : w * h.bitsPerPixel / 8;
            // A partly filled block counts as a whole one: a height of 10 gives (10 + 3) / 4 = 3
            // block rows.
            const std::uint64_t rows = blocks ? (ht + 3) / 4 : ht;
            for (std::uint64_t y = 0; y < std::min(rows, memoryRows); ++y) {
                const std::uint64_t from = y * rowBytes;
                if (from >= available)
                    break;
                // The smallest of three limits: the row itself, the bytes left in this level and
                // the surface's pitch. Padding behind a shorter row is not written.
                const std::uint64_t count = std::min({rowBytes, available - from, pitch});
                std::memcpy(view.memory + y * pitch, source + from, static_cast<std::size_t>(count));
            }
            total += static_cast<std::int64_t>(levelBytes);
        }
        UnlockLevel(hold.get(), "CTexture::CopyToSurface\n Can't unlock surface\n");
        // Must come before the sides are halved, since levelBytes belongs to the level just
        // handled.
        offset += levelBytes;
        hold = hold->Attached(kNextLevelCaps);
        w >>= 1;
        ht >>= 1;
    }
    return total;
}

// Follows the same walk as CopyToSurface, but hands each level to the graphics processor. Without
// a processor it returns 0.
std::int64_t CTexture::UnpackToSurface(IGraphicsProcessor* processor, CDXDirectDrawSurface* staging,
                                       const std::uint8_t* image, std::uint64_t size, int firstLevel,
                                       int mode) {
    MmpHeader h;
    if (!processor || !staging || !CheckMmpImage(image, size, &h, nullptr) || firstLevel < 0 ||
        firstLevel >= static_cast<std::int64_t>(h.levelCount))
        return 0;
    std::uint64_t offset = kMmpHeaderSize + MmpLevelOffset(h, firstLevel);
    std::uint64_t w = h.width >> firstLevel;
    std::uint64_t ht = h.height >> firstLevel;
    std::int64_t total = 0;
    std::shared_ptr<platform::Surface> hold = staging->GetSurfacePtr();
    for (std::uint32_t k = firstLevel; k < h.levelCount && hold; ++k) {
        const std::uint64_t levelBytes = w * ht * h.bitsPerPixel / 8;
        const std::uint64_t available = offset < size ? std::min(levelBytes, size - offset) : 0;
        platform::PixelView view;
        // The level is locked before the test because the test needs the view's format and size. A
        // level that does not fit is left undecoded, yet still unlocked and counted.
        LockLevel(hold.get(), &view, "CTexture::UnpackToSurface\n Can't lock render surface\n");
        // The decoder writes 16-bit pixels.
        if (w > 0 && ht > 0 && view.format.bitCount == 16 && !(view.format.flags & platform::kPixelFourCC) &&
            w <= static_cast<std::uint64_t>(view.width) && ht <= static_cast<std::uint64_t>(view.height))
            processor->UnpackLevel(view.memory, image + std::min(offset, size), available, mode,
                                   static_cast<int>(w), static_cast<int>(ht), view.pitch);
        UnlockLevel(hold.get(), "CTexture::UnpackToSurface\n Can't unlock render surface\n");
        // The total counts decoded pixels at 2 bytes each, while the offset moves by the
        // compressed size: a 64 x 64 level at 4 bits a pixel adds 8192 to the total and 2048 to
        // the offset.
        total += static_cast<std::int64_t>(w * ht * 2);
        offset += levelBytes;
        hold = hold->Attached(kNextLevelCaps);
        w >>= 1;
        ht >>= 1;
    }
    return total;
}

bool CTexture::Load(ITextureDevice* device, const std::string& path) {
    if ((flags_ & kFlagLoaded) && name_ == path) {
        DebugTrace("CTexture::Load.\n Texture \"%s\" already loaded.\n", path.c_str());
        return true;
    }
    // Splits at the last backslash: "tex\wall.bmp" gives the folder "tex\" and the alpha path
    // "tex\a_wall.bmp". Without a backslash the folder is empty and both names stay relative.
    const std::size_t cut = path.rfind('\\');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    return FillSurface(device, folder + file, folder + "a_" + file);
}

bool CTexture::FillSurface(ITextureDevice* device, const std::string& colourPath,
                           const std::string& alphaPath) {
    // A loaded texture is kept whatever the paths say; Done has to run before it can be filled
    // anew.
    if (flags_ & kFlagLoaded)
        return true;
    CDXPixelFormat packer;
    if (!packer.Describe(&pixelFormat_)) {
        DebugTrace("CTexture::FillSurface.\n Texture %s has no usable pixel format.\n", name_.c_str());
        return false;
    }
    CDib colour;
    {
        CDibDiskFile file;
        if (!file.OpenRead(colourPath) || !colour.Read(file)) {
            DebugTrace("CTexture::FillSurface.\n Can't Load texture %s.\n", name_.c_str());
            return false;
        }
    }
    const CDibSize size = colour.GetSize();
    const std::uint64_t stride = colour.GetStride();
    // The pixel block must hold every full row, as the loop below reads by stride without further
    // checks. A 24-bit row of 5 pixels takes 15 bytes, padded to 16.
    if (colour.GetBitCount() != 24 || size.cx <= 0 || size.cy <= 0 || !colour.GetPixels() ||
        colour.GetImageSize() < stride * static_cast<std::uint64_t>(size.cy)) {
        DebugTrace("CTexture::FillSurface.\n Texture %s must be a 24bit bitmap instead of %d.\n",
                   name_.c_str(), colour.GetBitCount());
        return false;
    }
    CDib alpha;
    // The alpha bitmap is optional. A missing file passes silently, one of the wrong depth or size
    // is traced, and in both cases the texture loads with alpha 255 throughout.
    bool useAlpha = false;
    {
        CDibDiskFile file;
        if (file.OpenRead(alphaPath) && alpha.Read(file)) {
            const CDibSize alphaSize = alpha.GetSize();
            if (alpha.GetBitCount() != 8) {
                DebugTrace("Alpha-file %s must be 8bit gray instead of %d", alphaPath.c_str(),
                           alpha.GetBitCount());
            } else if (alphaSize.cx != size.cx || alphaSize.cy != size.cy || !alpha.GetPixels() ||
                       alpha.GetImageSize() < std::uint64_t(alpha.GetStride()) * std::uint64_t(size.cy)) {
                DebugTrace("Alpha-file %s must be %dx%d like its texture", alphaPath.c_str(), size.cx,
                           size.cy);
            } else {
                useAlpha = true;
            }
        }
    }
    width_ = size.cx;
    height_ = size.cy;
    platform::SurfaceDesc staging;
    staging.flags = kDescTexture;
    staging.width = size.cx;
    staging.height = size.cy;
    staging.pixelFormat = pixelFormat_;
    staging.caps = kStagingCaps;
    platform::SurfaceDesc texture = staging;
    texture.caps = kTextureCaps;
    texture.caps2 = kCaps2D3DManage;
    CDXRef<CDXDirectDrawSurface> stagingSurface(device->CreateTextureSurface(staging));
    surface_.Reset(device->CreateTextureSurface(texture));
    if (!stagingSurface || !surface_ || !stagingSurface->GetSurface())
        return false;

    const int outBytes = PixelBytes(pixelFormat_);
    {
        // The guard is held from the lock to the unlock here, in contrast to LockLevel, and this
        // lock does not ask for kLockNoSysLock.
        CDXLock lock;
        platform::Surface* target = stagingSurface->GetSurface();
        platform::PixelView view;
        DisplayResult r =
            target->Lock(nullptr, platform::kLockWait | platform::kLockWriteOnly, &view, nullptr);
        if (r != platform::kDisplayOk)
            ReportDirectXError(r, "Can't lock surface.\n");
        const std::uint8_t* colourRows = colour.GetPixels();
        const std::uint8_t* alphaRows = useAlpha ? alpha.GetPixels() : nullptr;
        const std::uint64_t alphaStride = useAlpha ? alpha.GetStride() : 0;
        // Rows and columns are cut to what the locked surface offers, so a surface smaller than
        // the bitmap is not overrun.
        const int rows = std::min(size.cy, view.height);
        const int columns =
            static_cast<int>(std::min<std::int64_t>({size.cx, view.width, view.pitch / outBytes}));
        // Stored order, each bitmap row at its own (4-byte padded) stride.
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* c = colourRows + stride * std::uint64_t(y);
            const std::uint8_t* a = alphaRows ? alphaRows + alphaStride * std::uint64_t(y) : nullptr;
            std::uint8_t* out = view.memory + view.pitch * y;
            for (int x = 0; x < columns; ++x) {
                // Bitmap pixels are stored blue, green, red: the bytes 10 20 30 (hex) without an
                // alpha bitmap become 0xFF302010.
                const std::uint32_t argb = (std::uint32_t(a ? a[x] : 255) << 24) |
                                           (std::uint32_t(c[3 * x + 2]) << 16) |
                                           (std::uint32_t(c[3 * x + 1]) << 8) | std::uint32_t(c[3 * x]);
                StorePixel(out + x * outBytes, packer.Pack(argb), outBytes);
            }
        }
        r = target->Unlock();
        if (r != platform::kDisplayOk)
            ReportDirectXError(r, "Can't unlock surface.\n");
    }
    {
        // The copy comes after the block above has unlocked the staging surface, since DirectDraw
        // cannot copy from a surface that is still locked.
        CDXLock lock;
        device->LoadTexture(surface_.Get(), stagingSurface.Get());
    }
    flags_ |= kFlagLoaded;
    return true;
}

// Makes the texture directly, with no staging surface, because there is no image to copy. It does
// not set the loaded bit, and it leaves width_ and height_ to SetSize.
int CTexture::CreateSurface(ITextureDevice* device, const MmpHeader& header) {
    FreeScratch();
    platform::SurfaceDesc desc;
    desc.flags = kDescTexture;
    desc.caps = platform::kCapsTexture;
    desc.pixelFormat = pixelFormat_;
    desc.width = static_cast<int>(header.width);
    desc.height = static_cast<int>(header.height);
    if (header.levelCount > 1) {
        desc.flags |= platform::kDescMipMapCount;
        desc.mipMapCount = static_cast<int>(header.levelCount);
        desc.caps |= platform::kCapsMipMap | platform::kCapsComplex;
    }
    // Either system memory or managed by the device, not both. The hints below are added to caps2
    // with OR, so this assignment has to come first.
    if (flags_ & kFlagSystemMemory)
        desc.caps |= platform::kCapsSystemMemory;
    else
        desc.caps2 = kCaps2TextureManage;
    if (flags_ & kFlagOpaqueHint)
        desc.caps2 |= kCaps2Opaque;
    else if (flags_ & kFlagStatic)
        desc.caps2 |= kCaps2HintStatic;
    else if (flags_ & (kFlagDynamic | kFlagDynamicTexture | kFlagSystemMemory))
        desc.caps2 |= kCaps2HintDynamic;
    // If the device raises, Reset is never reached and an earlier surface stays in place; the
    // caller just gets 0.
    try {
        surface_.Reset(device->CreateTextureSurface(desc));
    } catch (const CDXException& e) {
        DebugTrace("CTexture::CreateSurface.\n %s", e.GetMessage());
        return 0;
    }
    byteSize_ = 0;
    return surface_ ? 1 : 0;
}

// On success the DirectX lock stays held past the return, so keep the work before Unlock short.
// Without a surface nothing is entered.
bool CTexture::Lock(platform::SurfaceDesc* desc) {
    if (!surface_ || !surface_->GetSurface())
        return false;
    EnterDirectXLock();
    DisplayResult r = surface_->GetSurface()->Lock(nullptr, kUploadLock, nullptr, desc);
    // The DirectX lock is left before the error is reported, so a failed surface lock does not
    // keep it held.
    if (r != platform::kDisplayOk) {
        LeaveDirectXLock();
        ReportDirectXError(r, "Can't lock surface.\n");
    }
    return true;
}

void CTexture::Unlock() {
    // The same test as in Lock keeps the pair balanced. The surface must not be released between
    // the two calls, or this returns early with the DirectX lock still held.
    if (!surface_ || !surface_->GetSurface())
        return;
    LeaveDirectXLock();
    DisplayResult r = surface_->GetSurface()->Unlock();
    if (r != platform::kDisplayOk)
        ReportDirectXError(r, "Can't unlock surface.\n");
}
