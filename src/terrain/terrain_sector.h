// One 32 x 32-unit sector of the client terrain: its ground and water vertex
// positions read from the sector file, the per-vertex lighting records, tile
// ids and draw batches, animated tiles, surface-kind counts and boxes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "render/geometry_types.h"
#include "terrain/map_archive.h"

class CD3DVisualizator;
class CDXTransformLibrary;
class CTerrain;
class CLight;
class CMappedResource;
struct LightListNode;

// Sector state levels; each implies the ones before it.
inline constexpr std::uint32_t kSectorLoaded = 1;
inline constexpr std::uint32_t kSectorBuilt = 2;
inline constexpr std::uint32_t kSectorLit = 4;

struct TerrainVertex {
    float screen[4] = {}; // written by the drawing's transform step
    std::uint8_t clipFlags = 0;
    std::uint32_t diffuse = 0;  // alpha in the top byte, then red, green, blue
    std::uint32_t specular = 0; // edge fade in the top byte, specular red, green, blue below
    Vector3 base;
    std::int16_t waterMaterial = -1;
    float waterDepth = 0.0f;
    Vector3 normal;
    float sun[3] = {};
    float material[3] = {};
    std::uint8_t alpha = 255;
    LightListNode* lights = nullptr;
};

struct SectorBox {
    Vector3 centre;
    Vector3 half;
    int cull = 2;
};

// One tile of a draw batch: nine vertex indices (rows of three from the lower
// left) into the sector's vertex records with their texture coordinates.
struct TileBatchEntry {
    std::uint16_t vertex[9] = {};
    float u[9] = {};
    float v[9] = {};
    std::uint8_t edges = 0; // 1 tile row 0, 2 row 15, 4 column 0, 8 column 15
};

struct AnimatedTile {
    int column = 0;
    int quarter = 0;
    int entry = 0;
    int rotation = 0;
    int position = 0; // base position on the page
    int page = 0;
    int frame = 0;
    int frameCount = 0;
    int startChance = 1000; // thousandths
};

// The drawing's scratch buffers, shared by every sector and reused each frame.
struct TerrainDrawScratch {
    std::vector<PointRecord> points;
    std::vector<int> grid;
    std::vector<PointRecord> transformed;
    std::vector<std::uint8_t> codes;
    std::vector<TexturedVertex> vertices;
    std::vector<std::uint8_t> vertexCodes;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint16_t> clipped;
};

// Vertices of one quarter of a sector per layer: 17 x 17.
inline constexpr int kQuarterSide = 17;
inline constexpr int kQuarterLayerPoints = kQuarterSide * kQuarterSide;

class CTerrainSector {
public:
    CTerrainSector();
    ~CTerrainSector();
    CTerrainSector(const CTerrainSector&) = delete;
    CTerrainSector& operator=(const CTerrainSector&) = delete;

    // Reads and checks the sector file; false with the terrain's message set.
    bool Load(CMappedResource& archive, int sx, int sy, int pages, int tilesPerPage, const std::string& base,
              CTerrain& terrain);
    void BuildGeometry();
    void Light(bool dynamicOnly, int x0, int y0, int x1, int y1);
    bool Ensure(std::uint32_t level);
    void ScheduleRelight(int ticks);
    void TickRelight();
    void Animate(int stamp);
    void ApplyWaterOffsets();
    void ReleaseGeometry();

    std::uint32_t GetFlags() const { return flags_; }
    void ClearLit() { flags_ &= ~kSectorLit; }
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    bool HasWater() const { return hasWater_; }
    int GetRelightDelay() const { return relightDelay_; }
    int GetStamp() const { return stamp_; }
    void SetStamp(int stamp) { stamp_ = stamp; }
    bool HasSpecularLights() const { return hasSpecular_; }

    // Working positions: ground (layer 0) or water (layer 1), column c, row r.
    const Vector3* GetPosition(int layer, int c, int r) const;
    // The whole layer's positions (kSectorSide per row), or none where
    // GetPosition answers none: the hot height query indexes them itself.
    const Vector3* GetLayerPositions(int layer) const {
        if (layer < 0 || layer > 1 || (layer == 1 && !hasWater_) ||
            positions_.size() < std::size_t(layer + 1) * std::size_t(kSectorVertexCount))
            return nullptr;
        return positions_.data() + std::size_t(layer) * kSectorVertexCount;
    }
    Vector3* GetPositionMutable(int layer, int c, int r);
    TerrainVertex& Vertex(int layer, int c, int r) {
        return vertices_[std::size_t(layer) * kSectorVertexCount + std::size_t(r) * kSectorSide +
                         std::size_t(c)];
    }
    const TerrainVertex& Vertex(int layer, int c, int r) const {
        return vertices_[std::size_t(layer) * kSectorVertexCount + std::size_t(r) * kSectorSide +
                         std::size_t(c)];
    }
    std::size_t GetVertexRecordCount() const { return vertices_.size(); }
    int GetGroundTileId(int tile) const { return tileIds_[std::size_t(tile)]; }
    int GetWaterTileId(int tile) const;
    int GetTileRotation(int tile) const { return rotations_[std::size_t(tile)]; }
    int GetWaterMaterial(int tile) const;
    const std::array<int, kSurfaceKinds>& GetKindCounts() const { return kindCounts_; }
    const std::vector<std::uint8_t>& GetWaterMaterials() const { return waterMaterialList_; }
    const std::vector<AnimatedTile>& GetAnimatedTiles() const { return animated_; }
    const std::vector<TileBatchEntry>& GetBatch(int column, int quarter) const {
        return batches_[std::size_t(column) * 4 + std::size_t(quarter)];
    }
    int GetBatchColumns() const { return int(batches_.size() / 4); }
    const SectorBox& GetBox() const { return box_; }
    const SectorBox& GetQuarterBox(int q) const { return quarters_[std::size_t(q)]; }
    float GetZMin() const { return zmin_; }
    float GetZMax() const { return zmax_; }

    // Drawing (terrain_draw.cpp). The culling results are 0 inside, 1
    // crossing, 2 outside.
    void CullQuarters(CDXTransformLibrary& library);
    bool IsVisible() const { return cull != 2; }
    // Neighbours count only when they were set up by the same draw.
    void UpdateStitching(CTerrain& terrain);
    void TransformVertices(CDXTransformLibrary& library, TerrainDrawScratch& scratch);
    // Whether some quarter's batch of the column holds tiles.
    bool HasColumnTiles(int column) const;
    // 0 when the device refuses the draw.
    int DrawColumn(CD3DVisualizator& device, int column, TerrainDrawScratch& scratch);
    int GetQuarterCull(int q) const { return quarters_[std::size_t(q)].cull; }

    // Drawing state (kept here for the drawing pass).
    int cull = 2;
    int detail = 0;
    int stitch[2] = {0, 0};
    int drawPass = -1; // the draw that last set up culling and detail

private:
    friend class CTerrain;
    void ResetState();
    void LightVertexSun(TerrainVertex& v, int layer, int c, int r);
    void ShadeVertex(TerrainVertex& v, int layer, int c, int r, bool truncateFade);
    void SetTileCoordinates(TileBatchEntry& e, int rotation, int position, int page, bool extra) const;

    std::uint32_t flags_ = 0;
    int x_ = -1;
    int y_ = -1;
    bool hasWater_ = false;
    int tableFlags_ = 0;
    SectorFileView file_;
    CTerrain* terrain_ = nullptr;
    int pages_ = 0;
    int tilesPerPage_ = 0;
    SectorBox box_;
    std::array<SectorBox, 4> quarters_{};
    std::vector<Vector3> positions_;
    std::vector<int> tileIds_;
    std::vector<std::uint8_t> rotations_;
    std::vector<TerrainVertex> vertices_;
    std::vector<int> waterMaterials_;
    std::vector<std::vector<TileBatchEntry>> batches_;
    std::vector<AnimatedTile> animated_;
    std::array<int, kSurfaceKinds> kindCounts_{};
    std::vector<std::uint8_t> waterMaterialList_;
    float zmin_ = 0.0f;
    float zmax_ = 0.0f;
    int stamp_ = 0;
    int relightDelay_ = 0;
    bool hasSpecular_ = false;
    // Each quarter keeps its own transformed points (both layers, 17 x 17
    // each): a quarter inside the view holds screen positions and one that
    // crosses it clip-space positions, so the vertices two quarters share
    // cannot hold one kind of answer for the other.
    std::array<std::vector<PointRecord>, 4> drawPoints_;
    std::array<std::vector<std::uint8_t>, 4> drawCodes_;
};
