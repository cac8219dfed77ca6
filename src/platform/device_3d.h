// The 3D device: rasterises ready-to-draw vertices (screen x and y in pixels,
// depth 0..1, reciprocal w, diffuse, specular with the fog factor in its alpha,
// texture coordinates) with texture-stage combiners, alpha test, blending, a
// z-buffer and vertex fog. State numbers and values are the engine's own codes
// as its tables give them; the OpenGL device turns them into shader programs
// and GL state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"

namespace platform {

class Surface;
class DisplayDevice;

using DeviceGuid = std::array<std::uint8_t, 16>;

// Device kinds, told apart by GUID: the rasterising device, and one that also
// transforms and lights (never offered here, but the engine skips it by name).
extern const DeviceGuid kDeviceGuidHardware;
extern const DeviceGuid kDeviceGuidHardwareTnL;

// Result codes of the 3D device (0 is success).
constexpr DisplayResult kDeviceOk = 0;
constexpr DisplayResult kDeviceInvalidCall = 0x8876086Cu;
constexpr DisplayResult kDeviceNoTextureSupport = 0x887602D0u;
constexpr DisplayResult kDeviceSceneInScene = 0x887602F8u;
constexpr DisplayResult kDeviceSceneNotInScene = 0x887602F9u;
constexpr DisplayResult kDeviceSceneEndFailed = 0x887602FBu;
constexpr DisplayResult kDeviceInvalidStateBlock = 0x887602EFu;
constexpr DisplayResult kDeviceInvalidPixelFormat = 0x88760091u;

// Render states.
enum class RenderState : std::uint32_t {
    Antialias = 2,
    TexturePerspective = 4,
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWrite = 14,
    AlphaTest = 15,
    SourceBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    Dither = 26,
    AlphaBlend = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColour = 34,
    FogTableMode = 35,
    ZBias = 47,
    TextureFactor = 60,
    Clipping = 136,
    Lighting = 137,
    Extents = 138,
    Ambient = 139,
    FogVertexMode = 140,
};
constexpr std::uint32_t kRenderStateLimit = 256; // states are numbered below this

// Texture-stage states.
enum class StageState : std::uint32_t {
    ColourOp = 1,
    ColourArg1 = 2,
    ColourArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    BumpMat00 = 7, // float bits
    BumpMat01 = 8,
    BumpMat10 = 9,
    BumpMat11 = 10,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    BumpLumScale = 22, // float bits
    BumpLumOffset = 23,
    TransformFlags = 24,
};
constexpr std::uint32_t kStageStateLimit = 32;
constexpr int kStageCount = 8;

// Values.
namespace rs {
constexpr std::uint32_t kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3;
constexpr std::uint32_t kShadeFlat = 1, kShadeGouraud = 2;
constexpr std::uint32_t kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3;
constexpr std::uint32_t kFogNone = 0, kFogLinear = 3;
// Comparison functions.
constexpr std::uint32_t kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
                        kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8;
// Blend factors.
constexpr std::uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColour = 3, kBlendInvSrcColour = 4,
                        kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7,
                        kBlendInvDestAlpha = 8, kBlendDestColour = 9, kBlendInvDestColour = 10,
                        kBlendSrcAlphaSat = 11, kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13;
} // namespace rs

// Texture-stage operations and arguments.
namespace tso {
constexpr std::uint32_t kDisable = 1, kSelectArg1 = 2, kSelectArg2 = 3, kModulate = 4, kModulate2x = 5,
                        kModulate4x = 6, kAdd = 7, kAddSigned = 8, kAddSigned2x = 9, kSubtract = 10,
                        kAddSmooth = 11, kBlendDiffuseAlpha = 12, kBlendTextureAlpha = 13,
                        kBlendFactorAlpha = 14, kBlendTextureAlphaPm = 15, kBlendCurrentAlpha = 16,
                        kBumpEnvMap = 22, kBumpEnvMapLuminance = 23, kDotProduct3 = 24;
constexpr std::uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgFactor = 3, kArgSpecular = 4;
constexpr std::uint32_t kArgSelectMask = 0x0F, kArgComplement = 0x10, kArgAlphaReplicate = 0x20;
// Filters: magnification and minification point 1, linear 2; mip none 1, point 2, linear 3.
constexpr std::uint32_t kFilterPoint = 1, kFilterLinear = 2;
constexpr std::uint32_t kMipNone = 1, kMipPoint = 2, kMipLinear = 3;
constexpr std::uint32_t kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3;
} // namespace tso

// The operations this device carries out, as bit (op - 1).
constexpr std::uint32_t TextureOpBit(std::uint32_t op) {
    return op >= 1 && op <= 32 ? 1u << (op - 1) : 0u;
}

enum class PrimitiveType : std::uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Vertex format bits: pre-transformed position (always), diffuse, specular and
// the number of texture coordinate pairs in bits 8..11.
constexpr std::uint32_t kVertexPositionRhw = 0x004;
constexpr std::uint32_t kVertexDiffuse = 0x040;
constexpr std::uint32_t kVertexSpecular = 0x080;
constexpr std::uint32_t kVertexTexCountShift = 8;
// Bytes of one vertex of the format; 0 when the format is not one this device draws.
std::uint32_t VertexStride(std::uint32_t format);

// Clear flags.
constexpr std::uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;

// Render bit depths of a device.
constexpr std::uint32_t kDepthBits16 = 0x400, kDepthBits24 = 0x200, kDepthBits32 = 0x100;

// What a device offers; the fields the engine reads.
struct Device3DCaps {
    std::uint32_t renderBitDepths = 0;
    std::uint32_t zBufferBitDepths = 0;
    std::uint32_t textureOpCaps = 0;
    int maxTextureBlendStages = 0;
    int maxSimultaneousTextures = 0;
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
};

struct Device3DInfo {
    std::string name;
    std::string description;
    DeviceGuid guid{};
    Device3DCaps caps;
};

// A z-buffer (and stencil) format.
constexpr std::uint32_t kZFormatDepth = 0x400;    // has depth bits
constexpr std::uint32_t kZFormatStencil = 0x4000; // has stencil bits
struct ZBufferFormat {
    std::uint32_t flags = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool operator==(const ZBufferFormat&) const = default;
};

struct Viewport3D {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// 256 entries per channel; the top byte of each entry is the output level.
struct GammaRamp {
    std::uint16_t red[256];
    std::uint16_t green[256];
    std::uint16_t blue[256];
};

// A texture held by the device, with its mip levels. Formats: 16-bit 5-6-5,
// 5-5-5, 1-5-5-5, 4-4-4-4, 32-bit 8-8-8-8, and block-compressed "DXT1" to
// "DXT5" (four-character code in the format).
class DeviceTexture {
public:
    virtual ~DeviceTexture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int Levels() const = 0;
    virtual const SurfacePixelFormat& Format() const = 0;
    // Copies one level from memory in the texture's format (rows of pixels, or
    // rows of 4x4 blocks for a compressed format, `pitch` bytes apart). The
    // view must be the level's size.
    virtual DisplayResult UploadLevel(int level, const PixelView& pixels) = 0;
};

// The device. Calls are made on the thread that owns the display's context.
class Device3D {
public:
    virtual ~Device3D() = default;

    virtual DisplayResult GetCaps(Device3DCaps* caps) = 0;
    virtual DisplayResult EnumerateTextureFormats(std::vector<SurfacePixelFormat>* formats) = 0;

    // The render target and its z-buffer: format.flags 0 detaches.
    virtual DisplayResult SetRenderTarget(Surface& target) = 0;
    virtual DisplayResult AttachZBuffer(const ZBufferFormat& format) = 0;
    virtual DisplayResult SetViewport(const Viewport3D& viewport) = 0;

    virtual DisplayResult SetRenderState(RenderState state, std::uint32_t value) = 0;
    virtual DisplayResult GetRenderState(RenderState state, std::uint32_t* value) = 0;
    virtual DisplayResult SetStageState(int stage, StageState state, std::uint32_t value) = 0;
    virtual DisplayResult GetStageState(int stage, StageState state, std::uint32_t* value) = 0;
    virtual DisplayResult SetTexture(int stage, DeviceTexture* texture) = 0;

    // While recording, state and texture calls are captured, not carried out.
    virtual DisplayResult BeginStateBlock() = 0;
    virtual DisplayResult EndStateBlock(std::uint32_t* handle) = 0;
    virtual DisplayResult ApplyStateBlock(std::uint32_t handle) = 0;
    virtual DisplayResult DeleteStateBlock(std::uint32_t handle) = 0;

    virtual DisplayResult CreateTexture(int width, int height, int levels, const SurfacePixelFormat& format,
                                        std::unique_ptr<DeviceTexture>* out) = 0;

    virtual DisplayResult Clear(std::uint32_t flags, std::uint32_t colour, float z,
                                std::uint32_t stencil) = 0;
    // The same inside each rectangle of the render target (pixels, clipped
    // to the viewport); an empty list clears nothing.
    virtual DisplayResult ClearRects(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil,
                                     const PixelRect* rects, std::size_t count) = 0;
    virtual DisplayResult BeginScene() = 0;
    virtual DisplayResult EndScene() = 0;
    virtual DisplayResult DrawPrimitive(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                        std::uint32_t vertexCount) = 0;
    virtual DisplayResult DrawIndexedPrimitive(PrimitiveType type, std::uint32_t vertexFormat,
                                               const void* vertices, std::uint32_t vertexCount,
                                               const std::uint16_t* indices, std::uint32_t indexCount) = 0;

    // The gamma ramp, applied to the render target by ApplyGamma (a final
    // pass before the frame is shown).
    virtual bool HasGammaControl() const = 0;
    virtual DisplayResult SetGammaRamp(const GammaRamp& ramp, bool calibrate) = 0;
    virtual DisplayResult ApplyGamma() = 0;
};

// Lists devices and z-buffer formats and makes devices.
class Graphics3D {
public:
    virtual ~Graphics3D() = default;
    virtual DisplayResult EnumerateDevices(std::vector<Device3DInfo>* devices) = 0;
    virtual DisplayResult EnumerateZBufferFormats(const DeviceGuid& device,
                                                  std::vector<ZBufferFormat>* out) = 0;
    virtual DisplayResult CreateDevice(const DeviceGuid& device, Surface& renderTarget,
                                       std::unique_ptr<Device3D>* out) = 0;
};

// The OpenGL implementation over the display's context.
std::unique_ptr<Graphics3D> CreateOpenGLGraphics3D(DisplayDevice* display);

// An OpenGL device that draws into an off-screen framebuffer of its own, for
// tools and tests that have a current context but no display surfaces. The
// target is read back with ReadTargetPixels (0xAARRGGBB, top row first).
class OffscreenTarget {
public:
    virtual ~OffscreenTarget() = default;
    virtual Device3D& Device() = 0;
    virtual std::vector<std::uint32_t> ReadPixels() = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};
std::unique_ptr<OffscreenTarget> CreateOffscreenTarget(int width, int height, ZBufferFormat zFormat,
                                                       std::string* error);

} // namespace platform
