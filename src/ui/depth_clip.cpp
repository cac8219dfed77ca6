#include "ui/depth_clip.h"

#include <vector>

#include "render/d3d_visualizator.h"
#include "ui/interface3d.h"

void DrawDepthClipped(CVisualizator* device, const CInterface3D* owner, const platform::PixelRect* rects,
                      std::size_t count, const std::function<void()>& draw) {
    auto* visualizator = dynamic_cast<CD3DVisualizator*>(device);
    CDXDirect3DDevice* d3d = visualizator ? visualizator->GetDirect3DDevice() : nullptr;
    if (!d3d) {
        if (draw)
            draw();
        return;
    }
    // The device draws every call at once: there is no pending batch that a
    // change of the z-buffer could overtake.
    std::vector<platform::PixelRect> screen(rects, rects + (rects ? count : 0));
    if (owner)
        for (platform::PixelRect& r : screen)
            owner->ScaleRectToScreen(r);
    d3d->ClearDepth(0.0f);
    if (!screen.empty())
        d3d->ClearDepth(1.0f, screen.data(), screen.size());
    if (draw)
        draw();
    d3d->ClearDepth(1.0f);
}
