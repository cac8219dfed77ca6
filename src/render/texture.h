// Textures: a named managed object owning one texture surface with its chain
// of mip levels, filled from ".mmp" images (copied, converted or decoded level
// by level through a system-memory staging surface) or from a 24-bit colour
// bitmap with an optional 8-bit "a_" alpha bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/aligned_array.h"
#include "foundation/base_object.h"
#include "platform/display.h"
#include "render/dx_direct_draw.h"
#include "render/mmp_format.h"

class IGraphicsProcessor;

// What textures and the texture manager need of the 3D device. The Direct3D
// device implements it; tests use a recording fake.
class ITextureDevice {
public:
    virtual ~ITextureDevice() = default;
    // A new surface wrapper with its mip chain, as CreateDDSurface makes it;
    // raises CDXException when the surface cannot be made.
    virtual CDXDirectDrawSurface* CreateTextureSurface(const platform::SurfaceDesc& desc) = 0;
    // Copies the staging surface and its levels into the texture surface.
    // Called under the DirectX lock; the result is kept as the last result.
    virtual DisplayResult LoadTexture(CDXDirectDrawSurface* texture, CDXDirectDrawSurface* staging) = 0;
    // The device's pixel format for a texture format code; false when it has none.
    virtual bool FindTextureFormat(std::uint32_t formatCode, platform::SurfacePixelFormat* format) = 0;
    // The device's pixel format that fits an image header; false when none does.
    virtual bool MatchTextureFormat(const MmpHeader& header, platform::SurfacePixelFormat* format) = 0;
    // The device description's largest texture sides.
    virtual DisplayResult GetMaxTextureSize(int* width, int* height) = 0;
    virtual IGraphicsProcessor* GetGraphicsProcessor() = 0;
};

// What an upload asks of the texture's manager.
class ITextureUploadRules {
public:
    virtual ~ITextureUploadRules() = default;
    // The device cannot take textures over 256 pixels: keep both sides at 511 or below.
    virtual bool IsSmallTextureDevice() const = 0;
    // The "Mipmapping" setting: 0 uploads the first level only.
    virtual int GetMipmapping() const = 0;
};

// A growable byte array with 32-byte aligned storage.
class CAlignedByteArray : public CAlignedArrayCore {
public:
    CAlignedByteArray() : CAlignedArrayCore(1) {}
    std::uint8_t* GetData() { return static_cast<std::uint8_t*>(data_); }
    const std::uint8_t* GetData() const { return static_cast<const std::uint8_t*>(data_); }
    // Replaces the contents with `size` bytes (freed when 0).
    void Assign(const std::uint8_t* bytes, int size);
    bool Equals(const std::uint8_t* bytes, std::uint64_t size) const;
};

class CTexture : public CBaseObject {
public:
    static constexpr int kClassCode = 6;

    // Flag bits.
    static constexpr std::int32_t kFlagLoaded = 0x08;
    static constexpr std::int32_t kFlagOpaqueHint = 0x40;
    static constexpr std::int32_t kFlagStatic = 0x80;
    static constexpr std::int32_t kFlagDynamic = 0x100;
    static constexpr std::int32_t kFlagDynamicTexture = 0x200;
    static constexpr std::int32_t kFlagSystemMemory = 0x400;
    static constexpr std::int32_t kFlagAlpha0 = 0x4000;
    static constexpr std::int32_t kFlagAlpha1 = 0x8000;
    static constexpr std::int32_t kFlagAlpha4 = 0x10000;
    static constexpr std::int32_t kFlagAlpha8 = 0x20000;
    static constexpr std::int32_t kAlphaFlags = 0x3C000;
    static constexpr std::int32_t kUsageFlags = 0x7C0;

    // Surface priorities: live textures and cached ones.
    static constexpr int kPriorityLive = 100;
    static constexpr int kPriorityCached = 0;

    CTexture();
    ~CTexture() override;

    int Init() override;
    void Done() override;
    const char* GetName() const override { return name_.c_str(); }
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetClassName() const override { return "CTexture"; }
    int GetClassCode() const override { return kClassCode; }

    // Uploads the image's levels from the first level on. 1 when uploaded (or
    // already loaded); 0 when the image is refused: damaged, no level left
    // after the first-level rules, or a block format the surface cannot be
    // decoded into. A refused texture stays not loaded.
    int Upload(ITextureDevice* device, const std::uint8_t* image, std::uint64_t size, int firstLevel);
    // Bytes written into the staging surface; -1 when no fill fits the image
    // and the texture's pixel format.
    std::int64_t FillFromImage(ITextureDevice* device, CDXDirectDrawSurface* staging,
                               const std::uint8_t* image, std::uint64_t size, int firstLevel);
    // Level by level, row by row at the surface's pitch (block rows for DXT);
    // the converting form packs 32-bit pixels into the surface format.
    std::int64_t CopyToSurface(CDXDirectDrawSurface* staging, const std::uint8_t* image, std::uint64_t size,
                               int firstLevel, bool convert);
    // Level by level DXT decoding through the graphics processor.
    std::int64_t UnpackToSurface(IGraphicsProcessor* processor, CDXDirectDrawSurface* staging,
                                 const std::uint8_t* image, std::uint64_t size, int firstLevel, int mode);

    // Fills from the bitmap at `path` and its "a_" alpha bitmap in the same folder.
    bool Load(ITextureDevice* device, const std::string& path);
    bool FillSurface(ITextureDevice* device, const std::string& colourPath, const std::string& alphaPath);
    // An empty surface for painting at run time (width, height, level count
    // and the pixel format already chosen).
    int CreateSurface(ITextureDevice* device, const MmpHeader& header);

    // Returns holding the DirectX lock until Unlock.
    bool Lock(platform::SurfaceDesc* desc);
    void Unlock();

    // The decode mode for a DXT image on a surface format, or -1.
    static int ChooseDecodeMode(std::uint32_t imageFormat, const platform::SurfacePixelFormat& surface);
    // The first level and level count an upload uses; false when no level is left.
    static bool ChooseUploadLevels(const MmpHeader& header, int firstLevel, bool smallTextures,
                                   int mipmapping, int* first, int* levels);

    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetNameString() const { return name_; }
    std::int32_t GetWidth() const { return width_; }
    std::int32_t GetHeight() const { return height_; }
    void SetSize(std::int32_t width, std::int32_t height) {
        width_ = width;
        height_ = height;
    }
    std::int32_t GetByteSize() const { return byteSize_; }
    const CAlignedByteArray& GetExtraBlock() const { return extra_; }
    const platform::SurfacePixelFormat& GetPixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(const platform::SurfacePixelFormat& format) { pixelFormat_ = format; }
    CDXDirectDrawSurface* GetSurface() const { return surface_.Get(); }
    int GetSurfacePriority() const { return priority_; }
    void SetSurfacePriority(int priority) { priority_ = priority; }
    bool IsLoaded() const { return (flags_ & kFlagLoaded) != 0; }

    // Moves everything a texture holds (name, type, flags, user word, sizes,
    // format, surface, extra block) out of `from`, which is left empty. The
    // texture manager keeps released textures this way.
    void TakeContentsOf(CTexture& from);

private:
    void ReleaseSurface();
    void FreeScratch();
    bool IsSmallTextureDevice() const;
    int GetMipmapping() const;

    std::string name_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t byteSize_ = 0;
    CAlignedByteArray extra_;
    platform::SurfacePixelFormat pixelFormat_;
    CDXRef<CDXDirectDrawSurface> surface_;
    void* scratchPixels_ = nullptr;
    std::int32_t scratchWord_ = 0;
    int priority_ = kPriorityLive;
};
