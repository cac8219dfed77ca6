// The server's picture of a zone for the AI: a grid of 0.5-unit tiles, each
// with a ground height, water depth, tile type, object footprints, unit
// presence and a 4-bit movement code for each of eight movement layers. It is
// loaded from the zone's map archive and "aiinfo.res", changed by footprints,
// and read by the queries that units, perception and route planning ask.
// Archives come from downloaded maps: a bad one is refused with a log line and
// leaves the map empty; nothing here ends the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/ai_map_types.h"
#include "ai/stimulus_map.h"
#include "ai/path_finder.h"
#include "ai/path_smoother.h"
#include "ai/tile_search.h"
#include "ai/footprints.h"
#include "ai/sector_grid.h"
#include "foundation/vector_math.h"

class CMapObject;
class CRoute;
class IAIUnit;

inline constexpr int kAILayerCount = 8;
inline constexpr int kTileTypeCount = 16;
inline constexpr int kSlopeCentre = 511;
inline constexpr int kSlopeEntries = 1023;
inline constexpr int kMaxMapSectors = 32; // the block graph allows 256 blocks a side

// AITile::flags
inline constexpr std::uint16_t kTileDepthMask = 0x3F;
inline constexpr std::uint16_t kTileCovered = 0x40;
inline constexpr std::uint16_t kTileWater = 0x80;
// The tile's cell holds at least one footprint interval (kept beside the
// height so that the sight walk need not read the cell grid).
inline constexpr std::uint16_t kTileIntervals = 0x100;

// AITileCell bits
inline constexpr std::uint32_t kCellTypeMask = 0x1F;
inline constexpr int kCellSightShift = 5;
inline constexpr std::uint32_t kCellList = 0x80;
inline constexpr std::uint32_t kCellFree = 0x100;
inline constexpr int kCellKindShift = 9;
inline constexpr int kCellTopShift = 12;
inline constexpr int kCellBottomShift = 22;
inline constexpr int kCellIndexShift = 9;
inline constexpr std::uint32_t kCellIndexMask = 0xFFFFF;

struct AITile {
    std::uint32_t layers = 0;
    std::uint16_t height = 0;
    std::uint16_t flags = 0;
    std::uint8_t clearance = 0;
};

struct TileDesc {
    std::string name;
    std::int32_t speed = -1;
    std::int32_t costMul = 1;
    float stepLook = 1.0f;
    float stepSmell = 1.0f;
    float stepSound = 1.0f;
    std::uint32_t defaultLayers = 0;
};

// One footprint interval of a tile as the map reads it.
struct TileInterval {
    int kind = 0;
    int top = 0;
    int bottom = 0;
    int sight = 0;
};

struct TileEvaluation {
    int e = 0;
    int d = 0;
    int speed = 0;
    int cost = 0;
    bool kind3 = false;
};

struct SavedTile {
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t type = 0;
    // Depth alone does not make water (the material decides), so the bit is kept too.
    std::uint8_t water = 0;
};

// The tile of a world point: (rint(2x - 0.5), rint(2y - 0.5)). False when a
// coordinate is not finite or the tile lies beyond the int range.
bool AITileOfPoint(float x, float y, int& tx, int& ty);
// The movement code of a speed and a cost (0 for a negative speed or a cost
// above 70; costs from 35 up use the last band).
int MovementCodeFor(int speed, int cost);
// Walker height and radius of a movement layer (world units).
float LayerWalkerHeight(int layer);
float LayerWalkerRadius(int layer);

class CAIMap {
public:
    CAIMap();
    ~CAIMap();
    CAIMap(const CAIMap&) = delete;
    CAIMap& operator=(const CAIMap&) = delete;

    // Releases everything and constructs the map anew in place.
    void Reset();
    // 1 when loaded; 0 when the archive cannot be opened (silently) or is
    // refused (a log line; the map is then reset). "aiinfo.res" is looked for
    // under the resource path (a prefix, "" for the working folder).
    int Load(const std::string& archive, const std::string& resourcePath = std::string());
    void InitCodeTables();
    void ComputeDefaultLayerWords();

    // ---- footprints and rebuild ----
    bool StampFootprint(CMapObject* object, bool remove);
    bool ApplyFootprintList(std::int32_t kind3Value, const CFootprintList& list);
    bool RemoveFootprintList(const CFootprintList& list);
    void PushPresenceGrid(const Vector3& point, bool add);
    std::shared_ptr<const CPresenceMask> GetPresenceMask(float radius) const;
    int EvaluateTileCode(TileEvaluation& out, int layer, int walkerHeight, int x, int y) const;
    void RebuildArea(int x0, int x1, int y0, int y1);
    void BeginUpdate();
    void EndUpdate();
    void GetStepCostContext(int layer, StepCostContext& out) const;
    void GetUnitStepCostContext(CMapObject* unit, StepCostContext& out) const;
    static int GetLayerClearanceValue(int layer);
    static int GetUnitClearanceValue(float radius);

    // Interval storage of a tile (also used by the queries and the tests).
    bool AddInterval(int x, int y, int kind, int top, int bottom, int sight);
    bool RemoveInterval(int x, int y, int kind, int top, int bottom, int sight);
    void GetTileIntervals(int x, int y, std::vector<TileInterval>& out) const;

    // ---- sector grid operations of the map ----
    void SetObjectOrientation(CMapObject* object, const Quaternion& orientation);
    bool CanStandAt(CMapObject* object, const Vector3& point);

    // ---- queries ----
    bool IsLayerOpen(int layer, const Vector3& point) const;
    bool IsUnitTileOpen(CMapObject* unit) const;
    bool HasOpenNeighbour(CMapObject* unit) const;
    bool CanUnitFitAt(CMapObject* unit, float x, float y, int& reason) const;
    bool CanUnitStepTo(CMapObject* unit, float x, float y, int& reason) const;
    bool FindFreePlaceNear(CMapObject* unit, const Vector3& start, Vector3& target);
    CMapObject* FindBlockingUnit(CMapObject* unit, const Vector3& point);
    bool IsOnCheapTile(CMapObject* unit) const;
    float GetTileHeight(int x, int y) const;
    float GetSurfaceHeight(const Vector3& point) const;
    bool IsWater(const Vector3& point) const;
    int GetTileType(const Vector3& point) const;
    const TileDesc& GetTileDesc(const Vector3& point) const;
    bool TileHasKind3(int x, int y) const;
    bool IsInKind3Zone(const Vector3& point) const;
    float GetMaxStepAround(const Vector3& point) const;
    float GetMaxStepAlong(const Vector3& from, const Vector3& to) const;
    float IsLineOfSight(const Vector3& from, const Vector3& to) const;
    // Marks the visible tiles into `grid`, a (2n) x (2n) byte grid whose
    // first tile is (originX, originY), n = rint(2R - 0.5) + 1.
    void MarkVisibleTiles(const Vector3& eye, float radius, const Vector3& direction, float coneCos,
                          float targetHeight, std::vector<std::uint8_t>& grid, int& originX, int& originY,
                          int& side) const;
    // The marking over the tiles [i0, i1) x [j0, j1) (clipped to the map):
    // tile (i, j) marks out[(j - outY) * stride + (i - outX)].
    void MarkVisibleWindow(const Vector3& eye, float radius, const Vector3& direction, float coneCos,
                           float targetHeight, int i0, int j0, int i1, int j1, std::uint8_t* out, int outX,
                           int outY, std::int64_t stride) const;

    // ---- route planning ----
    // Plans a route to the target (world units) into `route` and hands the
    // first points to its motion. Lengths are in world units.
    bool PlanRoute(CMapObject* unit, const Vector3& target, CRoute& route, float longest, float acceptable);
    // True when the route had more to give (next batch, or planned on).
    bool ContinueRoute(CMapObject* unit, CRoute& route);
    // The goal (world units in, half units out) moved to a tile the unit can
    // stand on (and, with `reachable`, reach).
    bool AdjustGoal(CMapObject* unit, Vector3& goal, bool reachable, float acceptable);
    bool JoinSearches(CPathPointList& points, int* cost);
    bool SearchRoute(CMapObject* unit, int sx, int sy, int gx, int gy, CRoute& route, bool retry, int longest);
    // What a refinement of way points came to: the tile reached, whether it
    // stopped short (at the way-point limit: cut, with the first way point
    // not refined) and which way point failed.
    struct Refinement {
        int cx = 0, cy = 0;
        bool stopped = false, cut = false;
        std::size_t failed = 0, next = 0;
    };
    Refinement RefineWayPoints(CMapObject* unit, int sx, int sy, int gx, int gy,
                               const std::vector<RouteWayPoint>& ways, std::size_t first);
    bool FinishRefinement(int sx, int sy, int gx, int gy, const Refinement& done, CRoute& route);
    bool ContinueCorridor(CMapObject* unit, CRoute& route);
    void SmoothAndFeed(CMapObject* unit, CRoute& route, float goalX, float goalY);
    void TraceDirections(int x, int y, CPathPointList& out);
    // Clears the direction bytes every window of a refinement from (sx, sy)
    // along ways[first, end) can touch.
    void ClearDirectionsAround(int sx, int sy, const std::vector<RouteWayPoint>& ways, std::size_t first,
                               std::size_t end);
    void FeedMotion(CMapObject* unit, CRoute& route);
    void AnnotatePoints(CMapObject* unit, CPathPointList& points) const;
    // Work of the last SearchRoute: retries with a blocked block, way points refined.
    int GetLastRouteRetries() const { return lastRouteRetries_; }
    int GetLastRefinedWayPoints() const { return lastRefinedWayPoints_; }
    // Whether a continued route refines on along the block path it kept
    // (the default) or plans afresh from the unit's place.
    void SetKeepRouteCorridors(bool on) { keepCorridors_ = on; }

    // ---- state ----
    bool IsLoaded() const { return loaded_ != 0; }
    bool IsUpdateOpen() const { return updateOpen_ != 0; }
    bool GetGraphUpdates() const { return graphUpdates_ != 0; }
    void SetGraphUpdates(bool on) { graphUpdates_ = on ? 1 : 0; }
    // The zone loader's ready byte: 0 while a zone loads.
    bool IsReady() const { return ready_ != 0; }
    void SetReady(bool on) { ready_ = on ? 1 : 0; }
    // The world tick, kept so footprint changes can be dated.
    void SetCurrentTick(std::int32_t tick) { currentTick_ = tick; }
    std::int32_t GetCurrentTick() const { return currentTick_; }
    // The tick of the last footprint change by a non-unit object or a list.
    std::int32_t GetChangeTick() const { return changeTick_; }
    std::int32_t GetKind3Value() const { return kind3Value_; }
    void GetChangedRect(int& x0, int& x1, int& y0, int& y1) const {
        x0 = changeX0_;
        x1 = changeX1_;
        y0 = changeY0_;
        y1 = changeY1_;
    }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    float GetHeightScale() const { return heightScale_; }
    bool IsInside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // The tile of a point when it lies inside the map.
    bool TileInside(float px, float py, int& x, int& y) const {
        return AITileOfPoint(px, py, x, y) && IsInside(x, y);
    }
    const AITile& Tile(int x, int y) const {
        return tiles_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    AITile& Tile(int x, int y) { return tiles_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    std::uint32_t Cell(int x, int y) const {
        return cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    std::uint32_t& Cell(int x, int y) {
        return cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    std::uint8_t& SecondPresence(int x, int y) {
        return secondPresence_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    std::uint8_t SecondPresence(int x, int y) const {
        return secondPresence_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    // The per-tile direction grid that route planning and region marking fill.
    std::uint8_t& DirectionByte(int x, int y) {
        return directions_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    int GetCode(int x, int y, int layer) const { return int((Tile(x, y).layers >> (4 * layer)) & 0xF); }

    const std::vector<TileDesc>& GetTileDescs() const { return tileDescs_; }
    const std::int32_t* GetStepCostTable() const { return stepCost_; }
    const std::int32_t* GetUniformCostTable() const { return uniformCost_; }
    const std::int32_t* GetSpeedTable() const { return speed_; }
    const std::int32_t* GetGentleSlope() const { return gentleSlope_; }
    const std::int32_t* GetSteepSlope() const { return steepSlope_; }
    const std::unordered_map<std::uint32_t, SavedTile>& GetSavedTiles() const { return savedTiles_; }
    CSectorGrid& GetSectorGrid() { return sectorGrid_; }
    const CSectorGrid& GetSectorGrid() const { return sectorGrid_; }
    CPathFinder& GetPathFinder() { return pathFinder_; }
    const CTileSearch& GetForwardSearch() const { return forwardSearch_; }
    const CTileSearch& GetReverseSearch() const { return reverseSearch_; }
    CTileSearch& GetForwardSearch() { return forwardSearch_; }
    CTileSearch& GetReverseSearch() { return reverseSearch_; }
    // The smoother every route of this map is refined by (its pool is reused).
    CPathSmoother& GetSmoother() { return smoother_; }
    const CStimulusMap& GetStimulusMap() const { return stimulusMap_; }
    CStimulusMap& GetStimulusMap() { return stimulusMap_; }
    CPresenceLayer& GetPresenceLayer(int which) { return presence_[which & 1]; }
    const std::string& GetLastError() const { return lastError_; }

private:
    struct BodyOffset {
        int dx, dy;
    };

    void Construct();
    int Fail(const std::string& text);
    int LoadInner(const std::string& archive, const std::string& resourcePath);
    bool ApplyIntervals(const CFootprintList& list, bool remove);
    bool ApplySurfaces(const CFootprintList& list, bool remove);
    void RemoveSurfaceItem(const FootprintItem& item);
    void StampUnit(CMapObject* object, bool remove);
    bool StampParts(CMapObject* object, bool remove);
    void RebuildOrWiden(int x0, int x1, int y0, int y1);
    void RefreshGraph(int x0, int x1, int y0, int y1);
    float GroundHeightAt(int x, int y) const;
    const std::vector<BodyOffset>& BodyListOfLayer(int layer) const;

    std::uint8_t loaded_ = 0;
    std::uint8_t updateOpen_ = 0;
    std::uint8_t graphUpdates_ = 0;
    std::uint8_t ready_ = 0;
    std::int32_t changeX0_ = 10000, changeX1_ = 0, changeY0_ = 10000, changeY1_ = 0;
    std::int32_t stepCost_[16] = {};
    std::int32_t uniformCost_[16] = {};
    std::int32_t speed_[16] = {};
    std::int32_t gentleSlope_[kSlopeEntries] = {};
    std::int32_t steepSlope_[kSlopeEntries] = {};
    std::vector<TileDesc> tileDescs_;
    std::unordered_map<std::uint32_t, SavedTile> savedTiles_;
    float heightScale_ = 1.0f;
    CSectorGrid sectorGrid_;
    CFootprintList ordinaryList_;
    CFootprintList surfaceList_;
    std::vector<std::uint8_t> secondPresence_;
    std::vector<BodyOffset> cross_, diamond_, disc_;
    CPresenceLayer presence_[2];
    CPathFinder pathFinder_;
    CTileSearch forwardSearch_;
    CTileSearch reverseSearch_;
    CPathSmoother smoother_;
    std::int32_t kind3Value_ = 0;
    int width_ = 1;
    int height_ = 1;
    std::vector<AITile> tiles_;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint8_t> directions_;
    CStimulusMap stimulusMap_;
    std::int32_t currentTick_ = 0;
    std::int32_t changeTick_ = 0;
    int lastRouteRetries_ = 0;
    int lastRefinedWayPoints_ = 0;
    bool keepCorridors_ = true;
    std::vector<std::uint8_t> pushScratch_;
    std::string lastError_;
    // Material kinds and texture-tile types of the loaded header.
    std::vector<std::int32_t> materialKinds_;
    std::vector<std::uint8_t> textureTileTypes_;
    std::int32_t pageCount_ = 0;
};
