/*
 * Passes every figure draw call on to one CDXDirect3DDevice and, when that pointer is null,
 * answers for it with the outside result, an empty rectangle or a null pointer, so callers need no
 * null test of their own.
 */
#include "models/figure_draw_device.h"

CDirect3DFigureDevice::CDirect3DFigureDevice(CDXDirect3DDevice* device, bool counted)
    : device_(device), counted_(counted) {
    if (device_ && counted_)
        device_->AddRef();
}

CDirect3DFigureDevice::~CDirect3DFigureDevice() {
    // Repeats the constructor's condition, so Release runs exactly when AddRef did. An uncounted
    // wrapper must not outlive its device.
    if (device_ && counted_)
        device_->Release();
}

int CDirect3DFigureDevice::DrawTransformedMesh(const MeshDrawParams& mesh) {
    return device_ ? device_->DrawTransformedMesh(mesh) : kFigureDrawOutside;
}

int CDirect3DFigureDevice::DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                                                const MeshDrawParams& mesh) {
    return device_ ? device_->DrawTransformedMesh2(first, second, mesh) : kFigureDrawOutside;
}

ViewRect CDirect3DFigureDevice::GetScreenRect() const {
    return device_ ? device_->screenRect : ViewRect{0, 0, 0, 0};
}

void CDirect3DFigureDevice::SetSpecularEnable(bool on) {
    // Without a 3D device behind the layer the switch is dropped silently.
    if (device_ && device_->GetDevice3D())
        device_->GetDevice3D()->SetRenderState(platform::RenderState::SpecularEnable, on ? 1u : 0u);
}

CDXTransformLibrary* CDirect3DFigureDevice::GetTransformLibrary() const {
    return device_ ? device_->GetTransformLibrary() : nullptr;
}

IGraphicsProcessor* CDirect3DFigureDevice::GetGraphicsProcessor() const {
    return device_ ? device_->GetGraphicsProcessor() : nullptr;
}
