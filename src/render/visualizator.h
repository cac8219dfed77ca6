// The abstract base of the render device: it owns what every device needs
// whatever the drawing interface (the transform library with its geometry
// processor, the 2D graphics processor, the current light and the colours)
// and declares the device's operations.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"
#include "render/transform_library.h"

class CFigure;
class CLight;
class CMaterial;
class CSettings;
class CTexture;
class IGraphicsProcessor;
namespace platform {
class DisplayWindow;
}

// A polyline: its points four to a block and its colour (0xRRGGBB).
struct CPolyline {
    CPositionBlockArray points;
    std::uint32_t colour = 0;
};

// One sorted sprite: ARGB colour and its texture rectangle (left u, top v,
// right u, bottom v).
struct SpriteRecord {
    std::uint32_t colour;
    const float* textureRect;
};

struct ScreenPoint {
    std::int32_t x;
    std::int32_t y;
};

// The lights that reach a figure.
struct LightList {
    CLight* const* lights = nullptr;
    std::uint32_t count = 0;
};

class CVisualizator {
public:
    CVisualizator();

    virtual int SetFogColor(std::uint32_t colour) = 0;
    virtual ~CVisualizator();
    // Makes the transform library and takes the graphics processor.
    virtual void Create(platform::DisplayWindow* window, const CSettings& settings);
    // Releases what Create made.
    virtual void Destroy();
    virtual int BeginScene() = 0;
    virtual int EndScene() = 0;
    virtual std::uint32_t GetFrameTime() = 0;
    // Stores 0xAARRGGBB and gives red, green and blue / 255 to the geometry processor.
    virtual void SetAmbientColor(std::uint32_t colour);
    virtual int Clear() = 0;
    virtual std::uint32_t GetZBufferMode() = 0;
    virtual int SetBlendModes(std::uint32_t sourceBlend, std::uint32_t destinationBlend) = 0;
    virtual int SetTexture(int stage, CTexture* texture) = 0;
    virtual int DrawTransformed(TexturedVertex* vertices, std::uint32_t vertexCount, std::uint16_t* indices,
                                std::uint32_t indexCount) = 0;
    virtual int DrawObjectFull(CFigure* figure, const LightList& lights, CMaterial* material,
                               std::uint8_t fog, ViewRect* rect, CTexture* first, CTexture* second) = 0;
    virtual int DrawObject(CFigure* figure, std::int32_t unused0, std::int32_t unused1, std::int32_t unused2,
                           std::uint8_t fog, ViewRect* rect) = 0;
    virtual int DrawPolyline(const CPolyline& polyline) = 0;
    virtual int DrawRibbon(const PointRecord* points, std::uint32_t count, float width, int mode,
                           float uLength, float vStart, float vRange) = 0;
    virtual int DrawClipped(bool additive, const PointRecord* positions, std::uint32_t count,
                            const SpriteRecord* sprites) = 0;
    virtual int DrawGroundArrow(const Vector3& position, float size, const Vector3& axisD,
                                const Vector3& axisS) = 0;
    virtual int DrawRect(int left, int top, int right, int bottom, std::int8_t alpha, bool outline) = 0;
    virtual int DrawLineStrip(const ScreenPoint* points, std::uint32_t count, std::uint32_t colour) = 0;
    virtual int DrawQuad(CTexture* texture, float x, float y, float scale) = 0;
    virtual bool SetGamma(float brightness, float contrast, float gamma) = 0;
    virtual void GetGamma(float* brightness, float* contrast, float* gamma) = 0;
    virtual bool RestoreSurfaces() = 0;

    // Takes a reference to the new light before letting go of the old one,
    // then makes it the geometry processor's light.
    void SetLight(CLight* light);
    // The light, then the ambient colour 0xFF000000 + R << 16 + G << 8 + B
    // with each channel the float times 255 rounded (ties to even) and kept
    // within 0..255, through the device's SetAmbientColor.
    void SetLightAndAmbient(CLight* light, float red, float green, float blue);

    std::uint32_t GetFlags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    CDXTransformLibrary* GetTransformLibrary() const { return transformLibrary_; }
    IGraphicsProcessor* GetGraphicsProcessor() const { return graphicsProcessor_; }
    std::uint32_t GetClearColor() const { return clearColor_; }
    void SetClearColor(std::uint32_t colour) { clearColor_ = colour; }
    std::uint32_t GetAmbientColor() const { return ambientColor_; }
    CLight* GetLight() const { return light_; }

protected:
    // The geometry processor, when the transform library exists.
    CGeometryProcessor* GeometryProcessor() const;

    std::uint32_t flags_ = 0;
    CDXTransformLibrary* transformLibrary_ = nullptr; // counted
    IGraphicsProcessor* graphicsProcessor_ = nullptr;
    std::uint32_t clearColor_ = 0;
    std::uint32_t ambientColor_ = 0;
    CLight* light_ = nullptr; // counted
};
