// The base of everything shown on the interface: every control and, through
// CInterfaceScreen, every screen. An element owns what it shows and hit-tests:
// pictures (textures, the first of which textures its sprites), sprites
// (interface figures drawn in the 3D pass), text panels (blitted in the 2D
// pass) and hot areas (click and tooltip regions). It is at once an input
// handler; the base handles no input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"
#include "ui/input_handler.h"

class CHotArea;
class CI3DFigure;
class CI3DSurface;
class CInterface3D;
class CMaterial;
class CMenuFigure;
class CTexture;
class CVisualizator;

// Not a managed object: the managed base's Init and Release would take the
// names of the screen's own Init and Release.
class CInterfaceElement : public CInputHandler {
public:
    static constexpr int kClassCode = 69;
    // Interface pictures.
    static constexpr int kPictureTextureType = 3;
    static constexpr int kMaterialNumber = 22;
    // Set in the flags of a texture made as a canvas.
    static constexpr std::int32_t kCanvasTextureFlag = 0x40000;

    explicit CInterfaceElement(CInterface3D* owner);
    ~CInterfaceElement() override;
    CInterfaceElement(const CInterfaceElement&) = delete;
    CInterfaceElement& operator=(const CInterfaceElement&) = delete;

    virtual const char* GetClassName() const { return "Sorry, no other way."; }
    virtual int GetClassCode() const { return kClassCode; }

    // Shows or hides the element's panels: showing restores the visible
    // ones, hiding stores every one. Their visible flags stay as they are.
    virtual void Show(bool show);
    // Sprites in order; returns 1.
    virtual int Draw3D(CVisualizator* device);
    // Advances the tooltips of the hot areas.
    virtual void UpdateHover(int value);
    // Blits every visible panel in order.
    virtual void Draw2D();
    // Advances the tooltips of the hot areas and draws them.
    virtual void DrawTooltips();
    virtual void Update() {}

    void SetVisible(int visible, bool callShow);
    int IsVisible() const { return visible_; }

    // ---- pictures ----
    CTexture* AddPicture(const std::string& name, int textureType, const char* directory);
    CTexture* AddTextureRef(CTexture* texture);
    CTexture* AddNewTexture(int width, int height, int format);
    void RemoveTexture(CTexture* texture);
    // An index outside the array does nothing.
    void RemoveTextureAt(int index);
    void ClearTextures();
    // Copies part of the picture `name` (".mmp" in the texture packs) into a
    // canvas made by AddNewTexture; a missing picture paints the rectangle
    // white. False when the picture is missing or the name is not a plain
    // name (which paints nothing).
    bool PaintPicture(CTexture* canvas, const std::string& name, int srcWidth, int srcHeight, int copyWidth,
                      int rows, int destX, int destY);
    const std::vector<CTexture*>& GetPictures() const { return pictures_; }

    // ---- sprites ----
    // Null when the figure file is missing or no figure can be made.
    CI3DFigure* AddSprite(const char* figureName);
    CI3DFigure* ReplaceSprite(CI3DFigure* old, const char* figureName);
    bool RemoveSprite(CI3DFigure* sprite);
    void RemoveSpriteAt(int index);
    void ClearSprites();
    const std::vector<CI3DFigure*>& GetSprites() const { return sprites_; }

    // ---- menu figures ----
    // A new, empty menu figure drawn after the sprites; the caller loads it.
    CMenuFigure* AddMenuFigure();
    std::size_t GetMenuFigureCount() const { return menuFigures_.size(); }

    // ---- panels ----
    CI3DSurface* AddSurface(std::unique_ptr<CI3DSurface> surface);
    void RemoveSurfaceAt(int index);
    void ClearSurfaces();
    std::size_t GetSurfaceCount() const { return surfaces_.size(); }
    CI3DSurface* GetSurface(std::size_t index) const {
        return index < surfaces_.size() ? surfaces_[index].get() : nullptr;
    }

    // ---- hot areas ----
    CHotArea* NewHotArea();
    void RemoveHotAreaAt(int index);
    void ClearHotAreas();
    // (x, y) in display pixels; the first area hit, else -1.
    int HotAreaAt(int x, int y) const;
    std::size_t GetHotAreaCount() const { return hotAreas_.size(); }
    CHotArea* GetHotArea(std::size_t index) const {
        return index < hotAreas_.size() ? hotAreas_[index].get() : nullptr;
    }

    // (x, y) in display pixels; right and bottom edges are outside.
    bool ContainsPoint(int x, int y) const;

    CInterface3D* GetInterface() const { return interface_; }
    CMaterial* GetBlackMaterial() const { return blackMaterial_; }
    CMaterial* GetWhiteMaterial() const { return whiteMaterial_; }

    // The element's area on the 800 x 600 virtual screen.
    platform::PixelRect bounds;

protected:
    CInterface3D* interface_;

private:
    void AdvanceTooltips(bool draw);
    CI3DFigure* LoadSprite(const char* figureName);

    int visible_ = 1;
    CMaterial* blackMaterial_ = nullptr;
    CMaterial* whiteMaterial_ = nullptr;
    std::vector<CTexture*> pictures_;
    std::vector<CI3DFigure*> sprites_;
    std::vector<std::unique_ptr<CI3DSurface>> surfaces_;
    std::vector<std::unique_ptr<CHotArea>> hotAreas_;
    std::vector<std::unique_ptr<CMenuFigure>> menuFigures_;
};

// The duration of the last drawn frame in seconds.
float GetInterfaceTime(const CInterface3D* owner);
