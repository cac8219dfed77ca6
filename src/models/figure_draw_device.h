// What figure drawing needs of the 3D device layer: the mesh paths, the
// screen rectangle of the last mesh, the specular switch, the transform
// library and the shadow rasteriser. CDirect3DFigureDevice forwards to the
// device layer; tests record the calls instead.
#pragma once

#include <cstdint>

#include "render/dx_direct3d_device.h"

class CDXDirectDrawSurface;
class CDXTransformLibrary;
class IGraphicsProcessor;

// Draw flags of the figure paths (the device's own three, and one the
// figure code adds for materials with their own specular colour).
inline constexpr std::uint32_t kFigureDrawScreenRect = kMeshScreenRect;
inline constexpr std::uint32_t kFigureDrawClip = kMeshClip;
inline constexpr std::uint32_t kFigureDrawUnlit = kMeshFillColours;
inline constexpr std::uint32_t kFigureDrawSpecular = 0x8;

// Results of the mesh paths: 2 means outside, nothing drawn.
inline constexpr int kFigureDrawOutside = 2;

class IFigureDrawDevice {
public:
    virtual ~IFigureDrawDevice() = default;

    virtual int DrawTransformedMesh(const MeshDrawParams& mesh) = 0;
    // The first texture, then the second blended over it.
    virtual int DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                                     const MeshDrawParams& mesh) = 0;
    // Where the last mesh landed on the screen.
    virtual ViewRect GetScreenRect() const = 0;
    virtual void SetSpecularEnable(bool on) = 0;
    virtual CDXTransformLibrary* GetTransformLibrary() const = 0;
    virtual IGraphicsProcessor* GetGraphicsProcessor() const = 0;
};

// The device layer itself; counted while held unless told otherwise (a
// wrapper that lives only for one draw call of the device's holder).
class CDirect3DFigureDevice final : public IFigureDrawDevice {
public:
    explicit CDirect3DFigureDevice(CDXDirect3DDevice* device, bool counted = true);
    ~CDirect3DFigureDevice() override;
    CDirect3DFigureDevice(const CDirect3DFigureDevice&) = delete;
    CDirect3DFigureDevice& operator=(const CDirect3DFigureDevice&) = delete;

    CDXDirect3DDevice* GetDevice() const { return device_; }

    int DrawTransformedMesh(const MeshDrawParams& mesh) override;
    int DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                             const MeshDrawParams& mesh) override;
    ViewRect GetScreenRect() const override;
    void SetSpecularEnable(bool on) override;
    CDXTransformLibrary* GetTransformLibrary() const override;
    IGraphicsProcessor* GetGraphicsProcessor() const override;

private:
    CDXDirect3DDevice* device_;
    bool counted_;
};
