// What a party screen draws of items and heroes as small 3D figures over the
// interface: item pictures (a turning textured figure on its slot square,
// with its spell's glow, its rune marks and a dark red square when the
// screen would not take it), heroes' heads and whole hero figures, and the
// frame of the middle area. The figures and picture textures come through
// two caches; each item keeps its spin and glow in its display record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/random.h"
#include "ui/ingame/items/resource_cache.h"

class CBaseObject;
class CFigure;
class CI3DFigure;
class CInterfaceScreen;
class CItem;
class CPartyFrame;
class CTexture;
class CVisualizator;

struct ItemPictureRequest {
    CItem* item = nullptr;
    // The picture's centre on the virtual screen.
    float x = 0.0f;
    float y = 0.0f;
    // Distance from the camera; larger is farther.
    float depth = 0.0f;
    float size = 0.0f;
    // kInfoPanelPictureMode for the information panel, else the code of the
    // panel drawing it.
    int mode = 0;
};

struct PortraitRequest {
    std::string heroName;
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float size = 0.0f;
};

struct HeroFigureRequest {
    CFigure* figure = nullptr;
    float facing = 0.0f;
    // The figure's place across the virtual screen.
    float x = 0.0f;
    bool fullPanel = false;
};

// A generator seeded for the run at construction; tests reseed it.
class CSeededRandom : public CRandom {
public:
    CSeededRandom() { Seed(); }
};

class CPartyPictures {
public:
    // The screen whose pictures and sprites the pictures use and whose child
    // the frame becomes; what the screen would take in a mode; the item under
    // the mouse.
    using AcceptTest = std::function<bool(const CItem* item, int mode)>;
    using HoverQuery = std::function<const CItem*()>;

    static constexpr unsigned kCacheLimit = 30;
    static constexpr unsigned kLowMemoryCacheLimit = 20;

    CPartyPictures(CInterfaceScreen& screen, AcceptTest accept, HoverQuery hovered);

    // Called from the screen's Init once its picture 0 is loaded: the frame,
    // the rune and slot pictures (1 and 2), a black background, the fog range
    // and the cache limits (lower when the display has little texture memory).
    CPartyFrame* CreateFrame(bool lowTextureMemory);
    void DrawItemPicture(CVisualizator* target, const ItemPictureRequest& r);
    void DrawPortrait(CVisualizator* target, const PortraitRequest& r);
    void DrawHeroFigure(CVisualizator* target, const HeroFigureRequest& r);

    // The figure of an item or head: the figure file of that name, or a flat
    // quad when there is none; one reference for the caller.
    CI3DFigure* LoadItemFigure(const std::string& name);

    CResourceCache& GetFigureCache() { return figures_; }
    CResourceCache& GetPictureCache() { return pictures_; }
    CRandom& GetRandom() { return random_; }
    CPartyFrame* GetFrame() const { return frame_; }

private:
    CI3DFigure* Figure(const std::string& name);
    CTexture* Picture(const std::string& name);
    // A temporary quad of the screen, drawn and removed at once.
    void DrawQuad(CVisualizator* target, float depth, float x1, float y1, float x2, float y2, float tx1,
                  float ty1, float tx2, float ty2, CTexture* texture, bool solid, std::uint32_t argb);
    void DrawSlotSquare(CVisualizator* target, float x, float y, float depth);
    void DrawRuneMarks(CVisualizator* target, CItem& item, CI3DFigure& figure, float grey);

    CInterfaceScreen& screen_;
    AcceptTest accept_;
    HoverQuery hovered_;
    CResourceCache figures_{kCacheLimit};
    CResourceCache pictures_{kCacheLimit};
    CSeededRandom random_;
    CPartyFrame* frame_ = nullptr;
};
