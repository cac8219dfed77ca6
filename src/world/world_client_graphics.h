// The client world's graphics: the light, material, texture and figure
// managers with the figure client halves, the figure loader and figure
// drawing. The client world owns this object and drives it at its moments
// (its init, the display attachment, each client tick, its done).
#pragma once

#include <cstdint>
#include <memory>

#include "models/figure_client_half.h"
#include "render/texture_manager.h"

class CClientSpecificManager;
class CDXDirect3DDevice;
class CFigureLoader;
class CFigureManager;
class CLightManager;
class CMaterialManager;
class CTextureCatalogAdapter;

class CClientGraphics : public IFigureDrawEnvironment {
public:
    CClientGraphics();
    ~CClientGraphics() override;

    // The client world's init: the light, material and texture managers, the
    // client halves and the figure manager, the texture catalog of the draw
    // helpers, figure drawing in the render device, and the light manager
    // the render device registers its default light with.
    void Init();
    // Once the render device exists: the figure loader on its 3D device and
    // the texture manager's device.
    void AttachDisplay(CDXDirect3DDevice* device);
    // One client tick.
    void Segment();
    void DeleteGeneratedTextures();
    // Takes everything down again in reverse order.
    void Done();
    bool IsStarted() const { return textures_ != nullptr; }

    // The time drawing animates by: whole ticks plus the main loop's fraction.
    void SetInterpolationFactor(float factor) { factor_ = factor; }
    int GetTickCounter() const { return ticks_; }
    // The client world's tick count, which drawing animates by.
    void SetTickCounter(int ticks) { ticks_ = ticks; }

    // IFigureDrawEnvironment
    float GetClientTime() override { return static_cast<float>(ticks_) + factor_; }
    std::int32_t GetWorldFlags() override { return 0; }
    CVisualizator* GetRenderDevice() override;

    CTextureManager* GetTextureManager() const { return textures_.get(); }
    CMaterialManager* GetMaterialManager() const { return materials_.get(); }
    CLightManager* GetLightManager() const { return lights_.get(); }
    CFigureManager* GetFigureManager() const { return figures_.get(); }
    CClientSpecificManager* GetClientSpecificManager() const { return halves_.get(); }
    CFigureHalfFactory* GetFigureHalfFactory() const { return halfFactory_.get(); }
    // None until the display is attached.
    CFigureLoader* GetFigureLoader() const { return loader_; }

private:
    CGameTextureSettings textureSettings_;
    std::unique_ptr<CLightManager> lights_;
    std::unique_ptr<CMaterialManager> materials_;
    std::unique_ptr<CTextureManager> textures_;
    std::unique_ptr<CClientSpecificManager> halves_;
    std::unique_ptr<CClientFigureHalfFactory> halfFactory_;
    std::unique_ptr<CFigureManager> figures_;
    std::unique_ptr<CTextureCatalogAdapter> catalog_;
    CFigureLoader* loader_ = nullptr; // counted
    int ticks_ = 0;
    float factor_ = 0.0f;
};

// The one client graphics of the run: the client world's.
CClientGraphics& GetClientGraphics();
