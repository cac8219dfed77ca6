// The fog that shows what a vision effect reveals: one small animated sprite
// per covered cell of 0.5 world units, fading in where the area covers the
// ground and out where it no longer does.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/vector_math.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"
#include "render/visualizator.h"

class CD3DVisualizator;

// What the fog asks of the client world.
class IVisibilityFogHost {
public:
    virtual ~IVisibilityFogHost() = default;
    // The surface height at the point: ground, water above it, bridges.
    virtual float GetSurfaceHeight(float x, float y) = 0;
    // How many 0.5-unit cells the loaded map has.
    virtual std::int64_t GetMapCellCount() = 0;
};

// A grid of covered cells as the server sends it: one byte per cell, rows of
// `width` bytes, non-zero = covered.
struct FogArea {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> cells;
};

struct FogCell {
    std::int16_t cellX = 0;
    std::int16_t cellY = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float value = 0.0f;
    std::uint8_t covered = 0;
    std::uint8_t phase = 0;
};

// One sprite of the fog as the device draws it.
struct FogSprite {
    Vector3 centre;
    float size = 0.0f;
    std::uint32_t colour = 0;
    int frame = 0;
};

class CVisibilityFog {
public:
    // Fogs of more cells than this are culled by their bounds.
    static constexpr std::size_t kBoundedCells = 12000;
    static constexpr int kFrames = 15;

    explicit CVisibilityFog(IVisibilityFogHost& host) : host_(host) {}

    // Takes a new area. Refuses it (false, the cells kept) when a cell lies
    // outside 0..32,767, the grid's bytes do not match its size, or it has
    // more cells than the loaded map.
    bool SetArea(const FogArea& area);
    // One client tick: covered cells rise, the others fade and go below 0.01.
    // Answers 1 while the fog must stay (held elsewhere or cells left).
    int Segment(int referenceCount);
    // Computes the box and sphere around every cell's sprite.
    void ComputeBounds();
    // Whether the bounds may be used for culling now: fogs of more than
    // 12,000 cells are bounded anew when cells were added; others whose
    // bounds are stale are drawn uncut.
    bool PrepareBounds();
    // One sprite per cell in key order.
    void BuildSprites(std::vector<FogSprite>& out) const;
    // The box the bounds make, as the view test takes it.
    BoundsRecord GetBoundsRecord() const;
    void Clear();

    static std::int32_t Key(std::int32_t cellX, std::int32_t cellY) {
        return std::int32_t(std::uint32_t(cellY) << 16 | std::uint32_t(cellX));
    }
    const std::map<std::int32_t, FogCell>& Cells() const { return cells_; }
    bool BoundsValid() const { return boundsValid_ != 0; }
    const Vector3& BoundsCentre() const { return centre_; }
    const Vector3& BoxHigh() const { return high_; }
    float BoundsRadius() const { return radius_; }

private:
    IVisibilityFogHost& host_;
    std::uint8_t boundsFlags_ = 0;
    Vector3 centre_{};
    float radius_ = 0.0f;
    Vector3 low_{};
    Vector3 high_{};
    // Ordered by key so that drawing and removal never depend on hashing.
    std::map<std::int32_t, FogCell> cells_;
    std::uint8_t boundsValid_ = 0;
};

// Holds the fogs of the client world's vision effects: ticks them, draws them
// with the "VisionFog" texture and drops a fog once only the manager holds it
// and its last cell has faded.
class CVisFogManager {
public:
    static constexpr const char* kTextureName = "VisionFog";
    static constexpr int kTextureType = 6;

    explicit CVisFogManager(IVisibilityFogHost& host) : host_(host) {}
    ~CVisFogManager();
    CVisFogManager(const CVisFogManager&) = delete;
    CVisFogManager& operator=(const CVisFogManager&) = delete;

    // Points the texture at "VisionFog" and fills the frame rectangles.
    void Init();
    // Lets go of the texture and of every fog.
    void Done();
    // A new fog, held by the manager and by the caller.
    std::shared_ptr<CVisibilityFog> AddFog();
    // One client tick of every fog; a fog that may go is dropped.
    void Segment();
    // Every fog's sprites in list order; fogs whose bounds lie outside the
    // view are passed over. 0 only when the texture cannot be bound.
    int Draw(CD3DVisualizator& device);

    const std::list<std::shared_ptr<CVisibilityFog>>& Fogs() const { return fogs_; }
    // How many sprites the last draw handed to the device.
    std::size_t GetDrawnSprites() const { return drawnSprites_; }

private:
    IVisibilityFogHost& host_;
    TextureReference texture_;
    float frames_[16][4] = {};
    std::list<std::shared_ptr<CVisibilityFog>> fogs_;
    std::vector<FogSprite> sprites_;
    std::vector<PointRecord> points_;
    std::vector<SpriteRecord> records_;
    std::size_t drawnSprites_ = 0;
};

// Frame i of the 4 x 4 atlas read from the bottom row up: u from
// (i mod 4) x 0.25, v from 1 - (i div 4) x 0.25 down by 0.25.
void FogFrameRectangle(int frame, float& u0, float& v0, float& u1, float& v1);
