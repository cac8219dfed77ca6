/*
 * Receives figure draws through one shared host object, finds the figure's client half and hands
 * it the draw with the device wrapped as a CDirect3DFigureDevice. A figure without a client half,
 * or a null device, yields 1 and draws nothing. Installing registers the client half before it
 * publishes the host; removing only clears the host pointer.
 */
#include "models/figure_draw_host.h"

#include "models/figure_client_half.h"
#include "models/figure_draw_device.h"
#include "render/d3d_visualizator.h"

namespace {

class CFigureDrawHost final : public IFigureDrawHost {
public:
    // The leading :: picks the free function; without it the method would call itself endlessly.
    std::int32_t GetFigureFlags(CFigure* figure) override { return ::GetFigureFlags(figure); }
    int DrawFigureFull(CFigure* figure, CDXDirect3DDevice* device, const LightList& lights,
                       CMaterial* material, std::uint8_t fog, ViewRect* rect, CTexture* first,
                       CTexture* second) override {
        CFigureClientSpecific* half = GetFigureClientHalf(figure);
        if (!half || !device)
            return 1;
        // The render device holds the device layer for the whole call.
        CDirect3DFigureDevice layer(device, false);
        return half->DrawFull(layer, lights, material, fog, rect, first, second);
    }
    int DrawFigure(CFigure* figure, CDXDirect3DDevice* device, std::int32_t a, std::int32_t b, std::int32_t c,
                   std::uint8_t fog, ViewRect* rect) override {
        CFigureClientSpecific* half = GetFigureClientHalf(figure);
        if (!half || !device)
            return 1;
        CDirect3DFigureDevice layer(device, false);
        return half->Draw(layer, a, b, c, fog, rect);
    }
};

// Static storage keeps the installed pointer valid between InstallFigureDrawing and
// RemoveFigureDrawing.
CFigureDrawHost g_host;

} // namespace

void InstallFigureDrawing() {
    RegisterFigureClientHalf();
    SetFigureDrawHost(&g_host);
}

void RemoveFigureDrawing() {
    SetFigureDrawHost(nullptr);
}
