// The render device: the one object through which the whole game draws. It
// adds to the device base the 3D device layer, the render-effect registry, the
// frame timing and statistics, and the drawing operations (polylines, ribbons,
// sorted sprites, the ground arrow and screen rectangles, line strips and
// quads).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/dx_direct3d_device.h"
#include "render/figure_flags.h"
#include "render/render_effect.h"
#include "render/visualizator.h"

class CLight;
class CLightManager;

// Flag bits of the device.
inline constexpr std::uint32_t kDeviceActive = 0x1;
inline constexpr std::uint32_t kDeviceCreated = 0x2;

// Draws a figure through its client half; the figure code installs it.
class IFigureDrawHost {
public:
    virtual ~IFigureDrawHost() = default;
    virtual std::int32_t GetFigureFlags(CFigure* figure) = 0;
    virtual int DrawFigureFull(CFigure* figure, CDXDirect3DDevice* device, const LightList& lights,
                               CMaterial* material, std::uint8_t fog, ViewRect* rect, CTexture* first,
                               CTexture* second) = 0;
    virtual int DrawFigure(CFigure* figure, CDXDirect3DDevice* device, std::int32_t a, std::int32_t b,
                           std::int32_t c, std::uint8_t fog, ViewRect* rect) = 0;
};
void SetFigureDrawHost(IFigureDrawHost* host);

// The polyline draw, which the client world also calls for each of its polylines.
int DrawPolylineWith(const CPolyline& polyline, CDXTransformLibrary* library, CDXDirect3DDevice* device);

class CD3DVisualizator : public CVisualizator {
public:
    using TimeSource = std::uint32_t (*)();

    CD3DVisualizator();
    ~CD3DVisualizator() override;

    int SetFogColor(std::uint32_t colour) override;
    void Create(platform::DisplayWindow* window, const CSettings& settings) override;
    void Destroy() override;
    int BeginScene() override;
    int EndScene() override;
    std::uint32_t GetFrameTime() override { return frameTime_; }
    void SetAmbientColor(std::uint32_t colour) override;
    int Clear() override;
    std::uint32_t GetZBufferMode() override;
    int SetBlendModes(std::uint32_t sourceBlend, std::uint32_t destinationBlend) override;
    int SetTexture(int stage, CTexture* texture) override;
    int DrawTransformed(TexturedVertex* vertices, std::uint32_t vertexCount, std::uint16_t* indices,
                        std::uint32_t indexCount) override;
    int DrawObjectFull(CFigure* figure, const LightList& lights, CMaterial* material, std::uint8_t fog,
                       ViewRect* rect, CTexture* first, CTexture* second) override;
    int DrawObject(CFigure* figure, std::int32_t unused0, std::int32_t unused1, std::int32_t unused2,
                   std::uint8_t fog, ViewRect* rect) override;
    int DrawPolyline(const CPolyline& polyline) override;
    int DrawRibbon(const PointRecord* points, std::uint32_t count, float width, int mode, float uLength,
                   float vStart, float vRange) override;
    int DrawClipped(bool additive, const PointRecord* positions, std::uint32_t count,
                    const SpriteRecord* sprites) override;
    int DrawGroundArrow(const Vector3& position, float size, const Vector3& axisD,
                        const Vector3& axisS) override;
    int DrawRect(int left, int top, int right, int bottom, std::int8_t alpha, bool outline) override;
    int DrawLineStrip(const ScreenPoint* points, std::uint32_t count, std::uint32_t colour) override;
    int DrawQuad(CTexture* texture, float x, float y, float scale) override;
    bool SetGamma(float brightness, float contrast, float gamma) override;
    void GetGamma(float* brightness, float* contrast, float* gamma) override;
    bool RestoreSurfaces() override;
    virtual int ResetView(const ViewRect& viewport);

    // Runs the gamma ramp over the finished frame; the frame's flip calls it
    // right before showing the render surface.
    void ApplyGamma();

    CDXDirect3DDevice* GetDirect3DDevice() const { return device_; }
    CRenderEffectRegistry* GetEffectRegistry() const { return registry_; }

    // Frame statistics.
    std::uint32_t GetMinFrameTime() const { return minFrameTime_; }
    std::uint32_t GetMaxFrameTime() const { return maxFrameTime_; }
    std::uint32_t GetAverageFrameTime() const { return averageFrameTime_; }
    std::uint32_t GetTotalTime() const { return totalTime_; }
    std::uint32_t GetTotalFrames() const { return totalFrames_; }
    std::uint32_t GetWindowTime() const { return windowTime_; }
    std::uint32_t GetWindowFrames() const { return windowFrames_; }

    // The millisecond clock (tests set their own); the light manager the
    // default light is registered with (none: the light is made directly).
    void SetTimeSource(TimeSource source) { time_ = source; }
    void SetLightManager(CLightManager* manager) { lightManager_ = manager; }

private:
    void BuildView(const ViewRect& viewport, float aspect, bool setFog);
    void DropOwnLight();
    // Lets go of the effect registry, then the device (each cleared before
    // its release).
    void ReleaseDevice();
    std::uint32_t Now() const;

    CDXDirect3DDevice* device_ = nullptr;       // counted
    CRenderEffectRegistry* registry_ = nullptr; // counted
    float brightness_ = 0.0f, contrast_ = 0.0f, gamma_ = 0.0f;
    std::uint32_t frameTime_ = 0;
    std::uint32_t minFrameTime_ = 0x80000000u;
    std::uint32_t maxFrameTime_ = 0;
    std::uint32_t averageFrameTime_ = 0;
    std::uint32_t totalTime_ = 0;
    std::uint32_t totalFrames_ = 0;
    std::uint32_t frameStart_ = 0;
    std::uint32_t previousFrameStart_ = 0;
    std::uint32_t windowTime_ = 0;
    std::uint32_t windowFrames_ = 0;

    float fogStart_ = 0.0f, fogEnd_ = 0.0f;
    TimeSource time_ = nullptr;
    CLightManager* lightManager_ = nullptr;
    std::unique_ptr<CLight> ownLight_; // the default light when no manager holds it

    // Scratch arrays of the primitives, reused from call to call.
    std::vector<PointRecord> points_;
    std::vector<std::uint8_t> codes_;
    std::vector<TexturedVertex> vertices_;
    std::vector<TexturedVertex> ribbon_;
    std::vector<std::uint16_t> indices_;
    std::vector<std::uint32_t> order_, orderSpare_;
    std::vector<TexturedVertex> sortedVertices_;
    std::vector<std::uint8_t> sortedCodes_;
};

// The global device.
CD3DVisualizator* GetRenderDevice();
