// The members of the AI map that later work fills in: the path finder's block
// graph, the two route tile searches and the stimulus map. They keep the calls
// the map makes so that the map's behaviour around them can be checked; until
// the graph exists every tile answers region 0, meaning any region.
#pragma once

#include <vector>

class CAIMap;

class CPathFinder {
public:
    struct RebuildCall {
        int x0, x1, y0, y1;
    };
    void Resize(int widthTiles, int heightTiles) {
        width_ = widthTiles;
        height_ = heightTiles;
    }
    // 0: any region (no block graph yet).
    int GetRegionAt(int /*layer*/, int /*x*/, int /*y*/) const { return 0; }
    // Block bounds of a changed area; the graph refresh itself is still to come.
    void RebuildArea(int x0, int x1, int y0, int y1) { rebuilds_.push_back({x0, x1, y0, y1}); }
    const std::vector<RebuildCall>& GetRebuildCalls() const { return rebuilds_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<RebuildCall> rebuilds_;
};

class CTileSearch {
public:
    void Init(CAIMap* map, bool reverse) {
        map_ = map;
        reverse_ = reverse;
    }
    CAIMap* GetMap() const { return map_; }
    bool IsReverse() const { return reverse_; }

private:
    CAIMap* map_ = nullptr;
    bool reverse_ = false;
};

class CStimulusMap {
public:
    void Init(CAIMap* map, float worldWidth, float worldHeight) {
        map_ = map;
        worldWidth_ = worldWidth;
        worldHeight_ = worldHeight;
    }
    float GetWorldWidth() const { return worldWidth_; }
    float GetWorldHeight() const { return worldHeight_; }

private:
    CAIMap* map_ = nullptr;
    float worldWidth_ = 0.0f;
    float worldHeight_ = 0.0f;
};
