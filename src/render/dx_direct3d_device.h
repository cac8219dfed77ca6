// The 3D device layer under the render device: it extends the display layer
// with the 3D device, its z-buffer and viewport, the table of texture formats
// the device takes, the four stage-0 state blocks, the per-stage texture
// bindings, the current texture effect, the drawing counters, and the draw
// paths that turn meshes into device draw calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ref_counted.h"
#include "platform/device_3d.h"
#include "render/draw_helpers.h"
#include "render/dx_direct_draw.h"
#include "render/geometry_types.h"
#include "render/mmp_format.h"
#include "render/render_effect.h"
#include "render/texture.h"
#include "render/transform_library.h"

// Where the device list and the 3D devices come from: OpenGL by default;
// tests install their own.
class IGraphics3DSource {
public:
    virtual ~IGraphics3DSource() = default;
    virtual std::unique_ptr<platform::Graphics3D> Create(platform::DisplayDevice* display) = 0;
};
// Null restores the OpenGL source.
void SetGraphics3DSource(IGraphics3DSource* source);

// What the device needs of the texture manager; it installs itself.
class ITextureService {
public:
    virtual ~ITextureService() = default;
    // The texture of that name (loaded on demand), or none.
    virtual CTexture* GetTextureByName(const std::string& name) = 0;
    // After a display switch: every texture is made again; false on failure.
    virtual bool RestoreAllTextures() = 0;
};
void SetTextureService(ITextureService* service);
ITextureService* GetTextureService();

// A texture named by data with the texture found for it (counted).
struct CNamedTextureRef {
    std::string name;
    CTexture* texture = nullptr;

    CNamedTextureRef() = default;
    explicit CNamedTextureRef(std::string n) : name(std::move(n)) {}
    ~CNamedTextureRef() { Reset(nullptr); }
    CNamedTextureRef(const CNamedTextureRef&) = delete;
    CNamedTextureRef& operator=(const CNamedTextureRef&) = delete;
    void Reset(CTexture* t);
};

// One texture stage of a texture effect.
struct TextureEffectStage {
    std::uint32_t texCoordIndex = 0; // above 0xFFFF: generated coordinates
    CNamedTextureRef texture;
};

// A surface's texture effect: a registry effect with the textures of its
// stages and, optionally, its own frame-buffer blend.
class CTextureEffect : public CRefCounted {
public:
    CTextureEffect() = default;
    ~CTextureEffect() override;

    // Takes a reference to the effect, letting go of the old one.
    void SetRenderEffect(CRenderEffect* effect);
    CRenderEffect* GetRenderEffect() const { return effect_; }

    std::uint8_t ownBlend = 0;
    std::uint32_t sourceBlend = 0;
    std::uint32_t destBlend = 0;
    // One entry per record of the registry effect's description.
    std::vector<std::unique_ptr<TextureEffectStage>> stages;

private:
    CRenderEffect* effect_ = nullptr; // counted
};

// Flags of DrawTransformedMesh.
inline constexpr std::uint32_t kMeshScreenRect = 0x1;
inline constexpr std::uint32_t kMeshClip = 0x2;
inline constexpr std::uint32_t kMeshFillColours = 0x4;

// One part of a mesh, as the figure code hands it over.
struct MeshDrawParams {
    const PositionBlock* positions = nullptr;
    std::uint32_t blockCount = 0;
    const void* normals = nullptr; // not read here
    std::uint32_t colourBlockCount = 0;
    std::uint32_t* diffuse = nullptr;
    std::uint32_t* specular = nullptr;
    const float* texCoords = nullptr;       // u, v pairs
    std::uint32_t texCoordCount = 0;        // not read here
    const std::uint16_t* corners = nullptr; // position, colour and texture index per output vertex
    std::uint32_t cornerCount = 0;
    const void* extra = nullptr; // not read here
    std::uint32_t extraCount = 0;
    const std::uint16_t* indices = nullptr;
    std::uint32_t indexCount = 0;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    std::uint32_t fog = 0; // low byte
    std::uint32_t flags = 0;
};

// Flat geometry laid over the world.
struct ProjectedMeshParams {
    const PositionBlock* positions = nullptr;
    const float* texCoords = nullptr; // one pair per vertex, in vertex order
    std::uint32_t blockCount = 0;
    const std::uint16_t* indices = nullptr;
    std::uint32_t indexCount = 0;
    std::uint32_t diffuse = 0;
    std::uint32_t specular = 0;
    const BoundsRecord* bounds = nullptr;
    float depthScale = 1.0f;
};

// Format codes of the texture format table.
inline constexpr std::uint32_t kTextureCode565 = 0x5650;
inline constexpr std::uint32_t kTextureCode555 = 0x5550;
inline constexpr std::uint32_t kTextureCode1555 = 0x5551;
inline constexpr std::uint32_t kTextureCode4444 = 0x4444;
inline constexpr std::uint32_t kTextureCode8888 = 0x8888;

// The stage-0 state blocks, in the order they are recorded.
enum StageZeroBlock {
    kBlockTextureModulateCurrent = 0, // colour texture x current, alpha texture
    kBlockModulateDiffuse = 1,        // colour texture x diffuse, alpha texture x diffuse
    kBlockModulateDiffuseTextureAlpha = 2,
    kBlockModulateDiffuseDiffuseAlpha = 3,
};

class CDXDirect3DDevice : public CDXDirectDraw, public ITextureDevice {
public:
    // Builds the display, the 3D device on the render surface, the z-buffer and
    // the viewport; every failure ends the program.
    CDXDirect3DDevice(platform::DisplayWindow* window, const DriverGuid* driverGuid, bool fullScreen,
                      int width, int height, int bitDepth, int refreshRate, int backBufferCount,
                      int zBitDepth, int stencilBitDepth);
    ~CDXDirect3DDevice() override;

    bool FindZBufferFormat(platform::ZBufferFormat* format) const;
    void CreateZBuffer(int zBitDepth, int stencilBitDepth);
    void EnumTextureFormats();

    // ITextureDevice
    CDXDirectDrawSurface* CreateTextureSurface(const platform::SurfaceDesc& desc) override;
    DisplayResult LoadTexture(CDXDirectDrawSurface* texture, CDXDirectDrawSurface* staging) override;
    bool FindTextureFormat(std::uint32_t formatCode, platform::SurfacePixelFormat* format) override;
    bool MatchTextureFormat(const MmpHeader& header, platform::SurfacePixelFormat* format) override;
    DisplayResult GetMaxTextureSize(int* width, int* height) override;
    IGraphicsProcessor* GetGraphicsProcessor() override { return CDXDirectDraw::GetGraphicsProcessor(); }

    // Uploads a texture surface again after its pixels were written through a lock.
    DisplayResult UploadSurface(CDXDirectDrawSurface* texture);
    // Uploads an already uploaded surface again when its pixels changed since.
    void RefreshIfPainted(CDXDirectDrawSurface* surface);

    int SetSurface(int stage, CDXDirectDrawSurface* surface);
    int SetTexture(int stage, CTexture* texture);
    int SetTextureRef(int stage, CNamedTextureRef& reference);
    bool SetEffect(CTextureEffect* effect);
    // Applies one of the four stage-0 blocks.
    void ApplyStageZeroBlock(StageZeroBlock block);

    // Clears the target to the colour and the z-buffer to 1 (and the stencil to 0).
    void Clear(std::uint32_t colour);
    // Sets the z-buffer (and the stencil, to 0, when there is one) to z over
    // the whole target, or only inside the rectangles (target pixels) when
    // some are given. The colour is left alone.
    void ClearDepth(float z, const platform::PixelRect* rects = nullptr, std::size_t count = 0);

    // ---- draw calls shared by the primitives ----
    int DrawTriangleList(TexturedVertex* vertices, std::uint32_t vertexCount, const std::uint16_t* indices,
                         std::uint32_t indexCount);
    int DrawIndexedLocked(platform::PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                          std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount,
                          std::uint32_t drawFlags);
    int DrawLocked(platform::PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                   std::uint32_t vertexCount);

    // ---- mesh paths ----
    int DrawTransformedMesh(const MeshDrawParams& mesh);
    int DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                             const MeshDrawParams& mesh);
    int DrawProjectedMesh(const ProjectedMeshParams& mesh);
    int DrawIndexed(platform::PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                    std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount,
                    std::uint32_t drawFlags);
    int DrawTwoPass(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second, platform::PrimitiveType type,
                    std::uint32_t vertexFormat, const void* vertices, std::uint32_t vertexCount,
                    const std::uint16_t* indices, std::uint32_t indexCount, std::uint32_t drawFlags);
    void ComputeScreenRect(const TexturedVertex* vertices, std::uint32_t count, const std::uint8_t* codes);
    void ComputeScreenRectPackets(const PointRecord* points, std::uint32_t count, const std::uint8_t* codes);

    // ---- fields other parts read and write ----
    platform::Device3D* GetDevice3D() const { return device_.get(); }
    platform::Graphics3D* GetGraphics3D() const { return graphics_.get(); }
    std::uint32_t GetZEnable() const { return zEnable_; }
    const platform::DeviceGuid& GetDeviceGuid() const { return deviceGuid_; }
    const platform::ZBufferFormat& GetZBufferFormat() const { return zFormat_; }
    const std::vector<platform::Device3DInfo>& GetDeviceList() const { return devices_; }
    const std::vector<platform::ZBufferFormat>& GetZBufferFormats() const { return zFormats_; }
    const std::vector<platform::SurfacePixelFormat>& GetTextureFormats() const { return textureFormats_; }
    std::uint32_t GetHighestFormatCode() const { return highestCode_; }
    const platform::Device3DCaps& GetDeviceCaps() const { return caps_; }
    CDXDirectDrawSurface* GetZBufferSurface() const { return zBuffer_.Get(); }
    CDXDirectDrawSurface* GetSmallZSurface() const { return smallZ_.Get(); }
    CDXDirectDrawSurface* GetStageSurface(int stage) const { return stageSurfaces_[stage]; }
    CTextureEffect* GetEffect() const { return effect_; }
    std::uint32_t GetStateBlock(StageZeroBlock block) const { return stageBlocks_[block]; }

    void SetTransformLibrary(CDXTransformLibrary* library);
    CDXTransformLibrary* GetTransformLibrary() const { return transformLibrary_; }

    std::uint32_t ambientColour = 0xFF000000u;
    std::uint32_t finalVertexPass = 0;
    ViewRect screenRect{0, 0, 0, 0};
    std::uint32_t verticesDrawn = 0;
    std::uint32_t trianglesDrawn = 0;
    std::uint32_t drawCalls = 0;
    std::uint32_t textureSwitches = 0;

private:
    void Build(int width, int height, int bitDepth, int zBitDepth, int stencilBitDepth);
    platform::DeviceTexture* DeviceTextureFor(CDXDirectDrawSurface* surface);
    void Count(std::uint32_t vertexCount, std::uint32_t indexCount);
    void FinishIfFlagged(TexturedVertex* vertices, std::uint32_t count);
    void BindEffectStage(int stage, TextureEffectStage& entry);
    void FillMeshVertices(const MeshDrawParams& mesh, TexturedVertex* out);
    int DrawMesh(const MeshDrawParams& mesh, CDXDirectDrawSurface* first, CDXDirectDrawSurface* second);

    std::unique_ptr<platform::Graphics3D> graphics_;
    std::unique_ptr<platform::Device3D> device_;
    CDXRef<CDXDirectDrawSurface> zBuffer_;
    CDXRef<CDXDirectDrawSurface> smallZ_;
    std::uint32_t zEnable_ = 1;
    platform::DeviceGuid deviceGuid_{};
    platform::ZBufferFormat zFormat_;
    CDXTransformLibrary* transformLibrary_ = nullptr; // counted
    std::vector<platform::Device3DInfo> devices_;
    platform::Device3DCaps caps_;
    std::vector<platform::ZBufferFormat> zFormats_;
    std::vector<platform::SurfacePixelFormat> textureFormats_;
    std::unordered_map<std::uint32_t, platform::SurfacePixelFormat> formatTable_;
    std::uint32_t highestCode_ = 0;
    std::array<CDXDirectDrawSurface*, platform::kStageCount> stageSurfaces_{};
    CTextureEffect* effect_ = nullptr; // counted
    std::array<std::uint32_t, 4> stageBlocks_{};

    // The device's copy of each texture surface's pixels; the weak pointer
    // tells a surface that went away from a new one at the same place.
    struct Uploaded {
        std::weak_ptr<platform::Surface> surface;
        std::unique_ptr<platform::DeviceTexture> texture;
        // The surface chain's content version when its pixels were last
        // uploaded: a surface painted since is uploaded again when bound.
        std::uint64_t version = 0;
    };
    std::unordered_map<const platform::Surface*, Uploaded> uploaded_;

    // Scratch arrays of the mesh paths, reused from call to call.
    std::vector<PointRecord> positions_;
    std::vector<std::uint8_t> codes_;
    std::vector<TexturedVertex> vertices_;
    std::vector<std::uint8_t> vertexCodes_;
    std::vector<std::uint16_t> indices_;
};
