// The client world's texture manager: keeps textures by key, finds them by
// type and name, loads their data (bitmap override in the work folder, then
// the texture packs, then a generated file), keeps released textures with
// their surfaces in a byte-limited cache, composes textures from layers into
// generated ".mmp" files, and makes empty textures for painting.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "foundation/resource_manager.h"
#include "render/dx_direct3d_device.h"
#include "render/texture.h"

class IGraphicsProcessor;

// What the texture manager reads of the settings and the world's paths.
class ITextureSettings {
public:
    virtual ~ITextureSettings() = default;
    // "TextureQuality": 0 uploads from the first level, 1 and 2 skip as many, others 3.
    virtual int GetTextureQuality() const = 0;
    // "Mipmapping": 0 uploads one level only.
    virtual int GetMipmapping() const = 0;
    // The work path and the resources path, each ending with a backslash.
    virtual std::string GetWorkPath() const = 0;
    virtual std::string GetResourcesPath() const = 0;
    // Bytes of local video memory for textures; the cache keeps a tenth.
    virtual std::uint64_t GetTextureMemory() const = 0;
};

// The game's settings object and store behind ITextureSettings.
//
// OpenGL has no portable query of free texture memory, so the figure is the
// setting "Texture Memory" (megabytes, a number in "General Settings" of the
// settings store), 256 when it is missing or 0.
class CGameTextureSettings : public ITextureSettings {
public:
    static constexpr std::uint32_t kDefaultTextureMemoryMegabytes = 256;

    int GetTextureQuality() const override;
    int GetMipmapping() const override;
    std::string GetWorkPath() const override;
    std::string GetResourcesPath() const override;
    std::uint64_t GetTextureMemory() const override;
};

// A request to compose a square texture from pack layers.
struct CCompositionRequest {
    // Identifies the composition; stored as the file's extra block.
    CAlignedByteArray description;
    // Pack entry names (with ".mmp") in drawing order.
    std::vector<std::string> layerNames;
    // Side of the square texture in pixels.
    int side = 0;
};

class CTextureManager : public CResourceManager, public ITextureUploadRules, public ITextureService {
public:
    static constexpr int kClassCode = 38;
    // Type codes with a meaning here.
    static constexpr int kTypePaint565 = 30;
    static constexpr int kTypePaint1555 = 32;
    static constexpr int kTypePaint4444 = 33;
    static constexpr int kTypeDynamic = 37;
    static constexpr int kTypeStatic = 62;
    static constexpr int kTypeDynamicHint = 63;
    static constexpr int kTypeDynamicTexture = 64;
    // The list of generated files this manager wrote, in the work path's
    // textures folder (one name a line).
    static constexpr const char* kLedgerName = "generated.lst";

    // The settings must outlive the manager.
    explicit CTextureManager(ITextureSettings* settings);
    ~CTextureManager() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTextureManager"; }
    int GetClassCode() const override { return kClassCode; }
    const char* GetResourceName() const override { return "textures"; }
    CBaseObject* CreateInstant(int type) override;
    CBaseObject* RegisterInstant(int type, int key) override;
    void UnregisterInstant(CBaseObject* object) override;

    // ITextureUploadRules
    bool IsSmallTextureDevice() const override { return smallTextures_ != 0; }
    int GetMipmapping() const override;

    // ITextureService, installed for the device while a device is set.
    CTexture* GetTextureByName(const std::string& name) override;
    bool RestoreAllTextures() override { return ReloadAll(); }

    void SetDevice(ITextureDevice* device);
    ITextureDevice* GetDevice() const { return device_; }

    CTexture* GetTexture(int type, const std::string& name);
    // A new texture of the type with a fresh key and no name.
    CTexture* NewTexture(int type);
    CTexture* GetAndLoadTexture(int type, const std::string& name);
    CTexture* FindTexture(int type, const std::string& name);
    CTexture* FindTextureByName(const std::string& name);

    int LoadTexture(CTexture* texture);
    int LoadTextureFromDir(CTexture* texture, const std::string& folder);
    bool ReadExtraBlock(const std::string& name, CAlignedByteArray& array);
    // `written`, when given, learns whether a new file was composed (false
    // when a file holding the same description was taken as it is).
    int BuildComposedTexture(std::string& outName, const CCompositionRequest& request,
                             const std::string& name, const std::string& alternative, int levelCount,
                             std::uint32_t fillColour, std::uint32_t format, bool* written = nullptr);
    int ComposeLayers(std::uint32_t* buffer, const std::vector<std::string>& layerNames, int side);

    CTexture* CreateTexture(int width, int height, int type);
    CTexture* CreateDynamicTexture();
    CTexture* GetScratchTexture();

    bool ReloadAll();
    void TrimCache();
    void ClearCache();
    void DeleteGeneratedTextures();

    // The bitmap override's format code for a texture type.
    static std::uint32_t BitmapFormatForType(int type);

    std::size_t GetReleasedCount() const { return released_.size(); }
    const std::list<CTexture*>& GetReleased() const { return released_; }
    std::int64_t GetCachedBytes() const { return cachedBytes_; }
    std::uint64_t GetCacheLimit() const { return cacheLimit_; }
    int GetLevelSkip() const { return levelSkip_; }

private:
    void Cleanup();
    CTexture* TakeBack(std::list<CTexture*>::iterator at);
    CTexture* FindIn(int type, const std::string& name, bool byType);
    int UploadFileImage(CTexture* texture, const std::string& path);
    bool ReadFileExtra(const std::string& path, std::vector<std::uint8_t>& extra);
    std::string GeneratedPath(const std::string& name) const;
    std::string LedgerPath() const;
    std::vector<std::string> ReadLedger() const;
    bool WriteLedger(const std::vector<std::string>& names) const;
    void AddToLedger(const std::string& name);
    void RemoveFromLedger(const std::string& name);
    IGraphicsProcessor* Processor() const;
    void ReleaseUnused(CTexture* texture);
    // A 64 x 64 4-4-4-4 texture with a surface, its flags changed as given.
    CTexture* NewPaintTexture(std::int32_t clearFlags, std::int32_t setFlags);

    ITextureSettings* settings_;
    std::list<CTexture*> released_;
    std::int64_t cachedBytes_ = 0;
    std::uint64_t cacheLimit_ = 0;
    CTexture* scratch_ = nullptr; // counted
    ITextureDevice* device_ = nullptr;
    std::uint16_t levelSkip_ = 0;
    std::int32_t smallTextures_ = 0;
};
