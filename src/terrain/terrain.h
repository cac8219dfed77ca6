// The client world's terrain: the map-wide tables of a zone's map archive, the
// cache of loaded sectors, sun, wind, dynamic lights, water levels and ambient
// sounds, and the height, surface, edge-fade and projection queries.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/positioned_object.h"
#include "render/light.h"
#include "terrain/map_archive.h"
#include "terrain/terrain_sector.h"
#include "terrain/terrain_services.h"

class CD3DVisualizator;
class CMappedResource;
class CTexture;
class ISoundManager;

// Terrain flags.
inline constexpr std::uint32_t kTerrainWaterWaves = 0x1;
inline constexpr std::uint32_t kTerrainAnimatedTiles = 0x2;
inline constexpr std::uint32_t kTerrainEdgeFade = 0x4;
inline constexpr std::uint32_t kTerrainAmbientSounds = 0x8;
inline constexpr std::uint32_t kTerrainSelfShadowing = 0x10;

// A light flag: its colour goes to the vertices' specular colour.
inline constexpr std::int32_t kLightFlagSpecular = 0x40;

struct TerrainMaterial {
    std::int32_t type = 0;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.0f;
    float opacityFactor = 1.0f;
    std::uint8_t alpha = 0;
    float litRed = 0.0f;
    float litGreen = 0.0f;
    float litBlue = 0.0f;
    float waveFactor = 0.0f;
    float waterLevel = 0.0f;
};

// Builds the terrain's material from a file record. Opacity 1 would make the
// factor infinite (and shore colours NaN): the factor uses at most 0.999.
TerrainMaterial MakeTerrainMaterial(const MapMaterialRecord& record);

// The nine texture coordinates of a tile (rows of three from the lower left).
struct TileUVSet {
    float u[9] = {};
    float v[9] = {};
};
// (rotation, column i, row j) with tile size s in texture space and inset t;
// strips (extra pages) span the whole height.
TileUVSet MakeTileUVSet(int rotation, int i, int j, float s, float t, bool strip);

// The tiles touching a sector's grid vertex: tile numbers y * 16 + x.
struct VertexTileList {
    int count = 0;
    int tiles[4] = {};
};
const VertexTileList& GetVertexTileList(int c, int r);

// Rectangle of a light's range in sectors and local vertices.
struct LightRect {
    int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};

struct LightListNode {
    LightListNode* next = nullptr;
    LightListNode* previous = nullptr;
    void* block = nullptr;
    CLight* light = nullptr;
};

// Nodes come from blocks of 1000 so that entering lights does not allocate per vertex.
class CLightNodePool {
public:
    static constexpr int kBlockSize = 1000;
    ~CLightNodePool();
    LightListNode* Take();
    void Give(LightListNode* node);
    std::size_t GetBlockCount() const { return freeBlocks_.size() + fullBlocks_.size(); }
    std::size_t GetNodesInUse() const { return inUse_; }

private:
    struct Block;
    std::vector<Block*> freeBlocks_;
    std::vector<Block*> fullBlocks_;
    std::size_t inUse_ = 0;
};

// One ambient loop slot.
struct AmbientSlot {
    int soundId = -1;
    int kind = -1;
};

struct AmbientSurface {
    const char* name;
    int daySamples;
    float weight;
    int alias;
    float panLimit;
    int chance;
};

// Height at (x, y) of the plane through three vertices; the mean of their
// heights when they nearly line up in x and y.
float TerrainPlaneHeightAt(const Vector3& p0, const Vector3& p1, const Vector3& p2, float x, float y);

class CTerrain : public CPositionedObject {
public:
    static constexpr int kCacheKeepTicks = 240;

    CTerrain();
    ~CTerrain() override;

    int Init() override;
    void Done() override { Clear(); }
    int Segment() override;
    const char* GetClassName() const override { return "CTerrain"; }
    int GetClassCode() const override { return 11; }

    // The layers above; none of them is owned. Without a host the edge fade
    // distance is 0 (no fade), the tick 0 and the hour noon.
    void SetHost(ITerrainHost* host) { host_ = host; }
    void SetTilePages(ITerrainTilePages* pages) { tilePages_ = pages; }
    // Null plays through the program's installed sound manager.
    void SetSoundManager(ISoundManager* sound) { sound_ = sound; }

    // 1 on success. A bad archive puts its message on the console log, unloads
    // and answers 0; GetLastError() keeps the message.
    int LoadMap(const std::string& path, const std::string& island, bool dungeon);
    void Unload();
    void Clear();
    const std::string& GetLastError() const { return lastError_; }

    CTerrainSector* GetSector(int sx, int sy, std::uint32_t level, bool create);
    const Vector3* GetVertex(int x, int y, int layer);
    float GetHeight(float x, float y, int layer);
    void GetGroundAndWaterDepth(float x, float y, float& ground, float& depth);
    int GetMaterialAt(float x, float y);
    // Rounds to nearest, ties to even; with truncate (while lighting) truncates.
    std::uint8_t GetEdgeFade(float x, float y, bool truncate = false);
    void ProjectOntoTerrain(IDecalBuilder& builder, const Vector3& p, const Vector3& q, const Vector3& r);

    // Sun, shadows and wind.
    void SetSun(const CLight& sun, const float ambient[4]);
    void SetRelightInterval(int ticks);
    int IsVertexSunlit(const Vector3& position);
    void SetWind(const Vector3& direction, float strength);
    void SetWindStrength(float strength);

    // Dynamic lights.
    void AddLight(CLight* light);
    void RemoveLight(CLight* light);
    void MoveLight(CLight* light, const Vector3& move);
    void ApplyLightsToSector(CTerrainSector& sector);
    LightRect GetLightRect(const CLight& light, const Vector3* move) const;
    void UpdateLightInSector(CTerrainSector& sector, CLight* light, const Vector3& position,
                             const LightRect& rect, bool remove);
    void RelightRect(const LightRect& rect);
    std::size_t GetLightCount() const { return lights_.size(); }
    // Whether this very light is among the dynamic lights.
    bool HoldsLight(const CLight* light) const {
        const auto it = light ? lights_.find(light->GetKey()) : lights_.end();
        return it != lights_.end() && it->second.light == light;
    }
    CLightNodePool& GetNodePool() { return nodePool_; }

    // Water levels.
    void SetMaterialWaterLevel(int material, float level);
    float GetPendingWaterChange(int sx, int sy, int material) const;

    // Ambient sounds.
    void UpdateAmbientSounds();
    void StopAmbientSounds();
    const std::array<AmbientSlot, 3>& GetAmbientSlots() const { return ambientSlots_; }
    const std::string& GetAmbientFolder() const { return ambientFolder_; }
    int GetDaySampleCount(int kind) const { return ambient_[std::size_t(kind)].daySamples; }

    // Map-wide answers.
    bool IsLoaded() const { return loaded_; }
    int GetWidth() const { return width_; }
    int GetHeightInSectors() const { return height_; }
    float GetMapWidth() const { return mapWidth_; }
    float GetMapHeight() const { return mapHeight_; }
    float GetMaxHeight() const { return maxHeight_; }
    int GetTilesPerRow() const { return tilesPerRow_; }
    int GetTilesPerPage() const { return tilesPerPage_; }
    int GetPageCount() const { return pageCount_; }
    int GetExtraPageCount() const { return extraPages_; }
    int GetTileIdCount() const { return tileIdCount_; }
    const std::string& GetBaseName() const { return baseName_; }
    const std::vector<TerrainMaterial>& GetMaterials() const { return materials_; }
    int GetSurfaceKind(int tileId) const;
    int GetAnimatedFrames(int tileId) const;
    const TileUVSet& GetTileUV(int rotation, int position) const;
    const TileUVSet& GetExtraTileUV(int rotation, int column) const;
    std::uint32_t GetFlags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    int GetStamp() const { return stamp_; }
    std::size_t GetCachedCount() const { return cache_.size(); }
    bool IsCached(int sx, int sy) const;
    void SetViewRange(int firstRow, std::vector<std::pair<int, int>> rows);
    int GetViewFirstRow() const { return viewFirstRow_; }
    const std::vector<std::pair<int, int>>& GetViewRows() const { return viewRows_; }

    // Drawing. The square of sectors around (x, y) to draw, tick and animate.
    void SetViewRange(float x, float y, float radius);
    // Where the camera's eye is, for the detail levels, and the distances of
    // the two coarser levels ("LOD1", "LOD2").
    void SetEyePosition(const Vector3& eye) { eye_ = eye; }
    void SetDetailDistances(float lod1, float lod2) {
        lod1_ = lod1;
        lod2_ = lod2;
    }
    // The ground before the map objects, the water after them; 0 without a
    // map or when the device refuses a draw.
    int DrawGround(CD3DVisualizator& device);
    int DrawWater(CD3DVisualizator& device);
    int DrawLayer(CD3DVisualizator& device, int firstColumn, int lastColumn);
    int SelectSectorDetail(const CTerrainSector& sector) const;
    // The sector of the view range for the current draw, or none.
    CTerrainSector* FindDrawnSector(int sx, int sy) const;
    int GetDrawPass() const { return drawPass_; }

    // Sun and wind state.
    const float* GetAmbient() const { return ambient_colour_; }
    const CLight& GetSunLight() const { return sun_; }
    bool HasSun() const { return sunSet_; }
    int GetXSteps() const { return xSteps_; }
    int GetYSteps() const { return ySteps_; }
    float GetGainX() const { return gainX_; }
    float GetGainY() const { return gainY_; }
    int GetRelightInterval() const { return relightInterval_; }
    int GetRelightCountdown() const { return relightCountdown_; }
    const Vector3& GetWindDirection() const { return wind_; }
    float GetWaveAmplitude() const { return waveAmplitude_; }
    float GetWaveStrength() const { return waveStrength_; }
    float GetTimePhase() const { return timePhase_; }
    float GetPhaseSpeed() const { return phaseSpeed_; }
    float GetWavePhase(int c, int r) const {
        return wavePhases_[std::size_t(r) * kSectorSide + std::size_t(c)];
    }
    float Sine(int index) const { return sine_[std::size_t(index & 511)]; }
    float GetWaveTime() const;
    float GetFadeDistance() const;

    // The vertex being lit, for the shadow march.
    void SetLitVertex(CTerrainSector* sector, int c, int r) {
        litSector_ = sector;
        litColumn_ = c;
        litRow_ = r;
    }

private:
    friend class CTerrainSector;
    struct RegisteredLight {
        CLight* light = nullptr;
        LightRect rect;
    };

    void Reset();
    bool Fail(const std::string& message);
    bool LoadTileTextures();
    void BuildWavePhases();
    void CountDaySamples();
    void DestroySector(CTerrainSector* sector);
    void CellCorners(int x, int y, int layer, const Vector3*& v00, const Vector3*& v10, const Vector3*& v01,
                     const Vector3*& v11);
    // How the block of four cells answered a height query.
    static constexpr int kBlockLeaves = 0;    // the walk leaves it: take the full walk
    static constexpr int kBlockFound = 1;     // the height is found
    static constexpr int kBlockUnchecked = 2; // the block is not known to be in use this tick
    int GetGroundHeightInBlock(float x, float y, float& height);
    float CheckedGroundHeight(float x, float y);
    float WalkHeight(float x, float y, int layer);
    bool IsSectorCurrent(int sx, int sy) const;
    bool CheckGroundBlock(int X0, int Y0);
    struct GroundPlane;
    static GroundPlane MakeGroundPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2);
    ISoundManager& Sound() const;
    template <typename F> void ForSectorsIn(const LightRect& rect, std::uint32_t level, F&& f);
    static void SectorColumns(const LightRect& rect, int sx, int sy, int& c0, int& c1, int& r0, int& r1);

    ITerrainHost* host_ = nullptr;
    ITerrainTilePages* tilePages_ = nullptr;
    ISoundManager* sound_ = nullptr;
    std::string lastError_;

    std::uint32_t flags_ = 0;
    int extraPages_ = 0;
    bool loaded_ = false;
    std::string baseName_ = "none";
    std::string mapPath_;
    int width_ = -1;
    int height_ = -1;
    float mapWidth_ = 0.0f;
    float mapHeight_ = 0.0f;
    float maxHeight_ = 0.0f;
    int pageSize_ = -1;
    int pageCount_ = -1;
    int tileSize_ = -1;
    int tilesPerRow_ = -1;
    int tilesPerPage_ = -1;
    int tileIdCount_ = 0;
    std::vector<TerrainMaterial> materials_;
    std::vector<int> surfaceKinds_;
    std::vector<int> animatedFrames_;
    std::unique_ptr<CMappedResource> archive_;
    std::array<std::vector<TileUVSet>, 4> tileUV_;
    std::array<std::vector<TileUVSet>, 4> extraUV_;
    std::vector<CTerrainSector*> table_;
    std::list<CTerrainSector*> cache_; // most recently used first
    int stamp_ = 1;
    int relightInterval_ = -1;
    int relightCountdown_ = -1;
    float ambient_colour_[4] = {};
    CLight sun_;
    float gainX_ = 0.0f, gainY_ = 0.0f, inverseGainX_ = 0.0f, inverseGainY_ = 0.0f;
    bool sunSet_ = false;
    int xSteps_ = -1;
    int ySteps_ = -1;
    CTerrainSector* litSector_ = nullptr;
    int litColumn_ = 0;
    int litRow_ = 0;
    std::map<std::int32_t, RegisteredLight> lights_;
    CLightNodePool nodePool_;
    Vector3 wind_{0.0f, 0.0f, 1.0f};
    Vector3 windBase_{0.0f, 0.0f, 1.0f}; // normalised, before the strength's scale
    float waveAmplitude_ = 0.0f;
    float waveStrength_ = 0.0f;
    float timePhase_ = 0.0f;
    float phaseSpeed_ = 0.0f;
    std::vector<float> wavePhases_;
    std::vector<float> sine_;
    int viewFirstRow_ = 0;
    std::vector<std::pair<int, int>> viewRows_;
    std::array<AmbientSlot, 3> ambientSlots_{};
    std::string ambientFolder_ = "none";
    std::array<AmbientSurface, kSurfaceKinds> ambient_{};
    std::vector<float> pendingWater_; // W x H x M
    Vector3 eye_{0.0f, 0.0f, 0.0f};
    float lod1_ = 40.0f;
    float lod2_ = 75.0f;
    int drawPass_ = 0;
    std::vector<CTerrainSector*> drawn_;
    TerrainDrawScratch scratch_;
    // The ground vertices of the whole map as three planes (x, y, z), written
    // by each sector as it loads, so that a height query reads a few lines
    // of these instead of a sector's position table. A vertex shared by two
    // sectors belongs to the lower one, as GetVertex has it. The water layer
    // moves every tick and stays in the sectors.
    std::vector<float> groundX_;
    std::vector<float> groundY_;
    std::vector<float> groundZ_;
    std::size_t groundStride_ = 0;
    // Block centres run from 1 to the span along each axis (none while no
    // map is loaded), so one unsigned comparison of the centre less one
    // tells whether a block lies inside.
    unsigned groundBlockSpanX_ = 0;
    unsigned groundBlockSpanY_ = 0;
    // Per grid cell (numbered by its lower left vertex a; b to its right,
    // c above, d diagonally across), all a height query needs of it in one
    // cache line, worked out by the block checks from the vertices above:
    // - the xy of its four corners (a, b, c, d), so that the four cells of
    //   a block give the walk's corners cell by cell as whole vectors;
    // - the two triangles the walk can stop on, below the diagonal (a, b, d)
    //   first and above it (a, d, c) second, each as the terms of its plane
    //   through a: the height at (x, y) is base + (slopeX (x - a.x) +
    //   slopeY (y - a.y)). A folded or nearly flat triangle has its one
    //   height as base over a level plane;
    // - for the block of four cells around its lower left vertex: the tick
    //   in which the sectors owning the block's nine vertices were last
    //   seen loaded and in use (0: never), and which of the block's cells
    //   are folded (a bit per cell, as the height query numbers them).
    // They hold while the block's stamp does.
    struct GroundPlane {
        float slopeX = 0.0f;
        float slopeY = 0.0f;
        float base = 0.0f;
    };
    struct alignas(64) GroundCell {
        float cornerX[4] = {};
        float cornerY[4] = {};
        GroundPlane planes[2];
        int blockStamp = 0;
        int blockFolded = 0;
    };
    static_assert(sizeof(GroundCell) == 64, "a ground cell fills one cache line");
    std::vector<GroundCell> groundCells_;
};
