/*
 * Turns a map archive into a grid of half-unit AI tiles with height, water depth and terrain type,
 * and answers height, movement-code and body-footprint queries. Load reads the header, then the
 * tile descriptors, then the sectors, and only then sets up the searches, path finder, stimulus
 * map and sector grid, which are handed the filled map. Once the archive is open, a failure goes
 * through Fail, which returns the map to the one-tile state of Construct. Speed and terrain cost
 * become a four-bit movement code, and the step-cost and speed tables hold one entry per code.
 */
#include "ai/ai_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ai/ai_unit.h"
#include "foundation/file_registry.h"
#include "foundation/resource_pack.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"
#include "terrain/map_archive.h"

namespace {

constexpr float kWalkerHeights[kAILayerCount] = {2.0f, 0.4f, 1.0f, 1.6f, 2.2f, 1.7f, 3.0f, 6.0f};
constexpr float kWalkerRadii[kAILayerCount] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.7f, 0.7f, 1.5f};

// Entry 0 is -1 here and in kSpeeds, matching code 0, which MovementCodeFor gives for costs above
// 70.
constexpr std::int32_t kStepCosts[16] = {-1,   25600, 30700, 35800, 12280, 14320, 16380, 3580,
                                         4095, 4605,  5120,  1638,  1842,  2048,  1024,  1228};
constexpr std::int32_t kSpeeds[16] = {-1,  512, 614,  716, 614, 716,  819,  716,
                                      819, 921, 1024, 819, 921, 1024, 1024, 1228};

// Movement code by cost band (rows) and speed level 0..15 (columns).
constexpr std::uint8_t kCodeTable[5][16] = {
    {0, 0, 1, 1, 1, 1, 4, 7, 11, 12, 14, 14, 15, 15, 15, 15},
    {0, 0, 1, 1, 1, 1, 4, 7, 11, 12, 13, 13, 13, 13, 13, 13},
    {0, 0, 1, 1, 1, 1, 4, 7, 8, 9, 10, 10, 10, 10, 10, 10},
    {0, 0, 1, 1, 1, 1, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6},
    {0, 0, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3},
};

// Picks the row of kCodeTable. Costs of 1 and less, negative ones included, share row 0, so a tile
// type without a CostMul (-1) counts as the easiest ground.
int CostBand(int cost) {
    if (cost <= 1)
        return 0;
    if (cost == 2)
        return 1;
    if (cost <= 9)
        return 2;
    if (cost <= 34)
        return 3;
    return 4;
}

// A vertex height in world units.
float VertexHeight(const std::uint8_t* vertices, int i, int j, float maxHeight) {
    // Vertices are stored row by row. LoadInner stops its cells at 31, so the i + 1 and j + 1 of
    // CellHeights reach vertex 32 at most.
    const SectorVertexRecord v =
        DecodeSectorVertex(vertices + std::size_t(j * kSectorSide + i) * kSectorVertexRecordSize);
    // The factor is about 1/65534, so a stored height of 32767 gives half of maxHeight.
    return float(v.height) * maxHeight * 0.0000152592547f;
}

// The four tile heights of vertex cell (i, j), in tile order (0,0) (1,0) (0,1) (1,1).
void CellHeights(const std::uint8_t* vertices, int i, int j, float maxHeight, float out[4]) {
    const float h00 = VertexHeight(vertices, i, j, maxHeight);
    const float h10 = VertexHeight(vertices, i + 1, j, maxHeight);
    const float h01 = VertexHeight(vertices, i, j + 1, maxHeight);
    const float h11 = VertexHeight(vertices, i + 1, j + 1, maxHeight);
    // Each tile takes half its nearest corner and a quarter of the two corners beside that one;
    // the opposite corner has no weight. The weights add up to 1, so flat ground stays flat. With
    // h00 = 4 and the rest 0, the tiles get 2, 1, 1 and 0.
    out[0] = 0.5f * h00 + 0.25f * (h10 + h01);
    out[1] = 0.5f * h10 + 0.25f * (h00 + h11);
    out[2] = 0.5f * h01 + 0.25f * (h00 + h11);
    out[3] = 0.5f * h11 + 0.25f * (h10 + h01);
}

int ClampInt(double v, int lo, int hi) {
    // Written as a negated comparison so that NaN also yields lo. Clamping happens in double
    // because converting an out-of-range double to int is undefined.
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return int(v);
}

} // namespace

// Returns false and leaves tx and ty alone for a point that has no int tile. The tile may still
// lie off the map or be negative, so callers have to check it against the bounds.
bool AITileOfPoint(float x, float y, int& tx, int& ty) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // Tiles are half a unit wide: 0.3 gives tile 0 and 0.7 gives tile 1. Under the default
    // rounding mode a point exactly on a border goes to the even tile, so 0.5 gives 0 and 1.0
    // gives 2.
    const double rx = std::nearbyint(2.0 * double(x) - 0.5);
    const double ry = std::nearbyint(2.0 * double(y) - 0.5);
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    if (rx < lo || rx > hi || ry < lo || ry > hi)
        return false;
    tx = int(rx);
    ty = int(ry);
    return true;
}

int MovementCodeFor(int speed, int cost) {
    if (speed < 0 || cost > 70)
        return 0;
    // Speed 1020 gives (1020 + 50) / 102 = 10, so cost 1 yields code 14, cost 2 yields 13 and cost
    // 20 yields 6. Speeds below 154 land in columns 0 and 1, which hold code 0 in every row.
    const int level = std::min(15, (speed + 50) / 102);
    return kCodeTable[CostBand(cost)][level];
}

float LayerWalkerHeight(int layer) {
    return layer >= 0 && layer < kAILayerCount ? kWalkerHeights[layer] : 0.0f;
}

float LayerWalkerRadius(int layer) {
    return layer >= 0 && layer < kAILayerCount ? kWalkerRadii[layer] : 0.0f;
}

CAIMap::CAIMap() {
    Construct();
}

CAIMap::~CAIMap() = default;

// Sets the empty state shared by the constructor, Reset and Fail. It leaves lastError_ alone, so a
// failure text outlives a Reset until the next Load.
void CAIMap::Construct() {
    loaded_ = updateOpen_ = graphUpdates_ = ready_ = 0;
    // The change rectangle starts inside out, low ends high and high ends 0, so the first min and
    // max against a real area take over its low ends.
    changeX0_ = 10000;
    changeX1_ = 0;
    changeY0_ = 10000;
    changeY1_ = 0;
    std::fill(std::begin(stepCost_), std::end(stepCost_), 0);
    std::fill(std::begin(uniformCost_), std::end(uniformCost_), 0);
    std::fill(std::begin(speed_), std::end(speed_), 0);
    std::fill(std::begin(gentleSlope_), std::end(gentleSlope_), 0);
    std::fill(std::begin(steepSlope_), std::end(steepSlope_), 0);
    tileDescs_.clear();
    savedTiles_.clear();
    // GroundHeightAt divides by the scale, so an empty map needs a nonzero one.
    heightScale_ = 1.0f;
    sectorGrid_.Clear();
    ordinaryList_.Clear();
    surfaceList_.Clear();
    // The grids hold one default tile rather than none, which keeps tile (0, 0) readable before
    // any load.
    width_ = height_ = 1;
    tiles_.assign(1, AITile{});
    cells_.assign(1, kCellFree);
    directions_.assign(1, 0);
    secondPresence_.assign(1, 0);
    cross_.clear();
    diamond_.clear();
    disc_.clear();
    // Builds the body footprints as offsets around a centre tile: 5 in the cross, 13 in the
    // diamond and 29 in the disc. The loop's reach of 3 is the disc's radius; a larger shape would
    // need wider loops.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            if (std::abs(dx) + std::abs(dy) <= 1)
                cross_.push_back({dx, dy});
            if (std::abs(dx) + std::abs(dy) <= 2)
                diamond_.push_back({dx, dy});
            if (dx * dx + dy * dy <= 9)
                disc_.push_back({dx, dy});
        }
    presence_[0].Clear();
    presence_[1].Clear();
    presence_[0].Bind(this, 0);
    presence_[1].Bind(this, 1);
    pathFinder_ = CPathFinder();
    forwardSearch_ = CTileSearch();
    reverseSearch_ = CTileSearch();
    kind3Value_ = 0;
    stimulusMap_ = CStimulusMap();
    changeTick_ = 0;
    pushScratch_.clear();
    materialKinds_.clear();
    textureTileTypes_.clear();
    pageCount_ = 0;
}

void CAIMap::Reset() {
    Construct();
}

void CAIMap::InitCodeTables() {
    for (int i = 0; i < 16; ++i) {
        stepCost_[i] = kStepCosts[i];
        // Same step cost for every code except 0, which stays at -1 as in stepCost_.
        uniformCost_[i] = i == 0 ? -1 : 1024;
        speed_[i] = kSpeeds[i];
    }
}

// Packs one four-bit code per layer into a word, layer 0 lowest. Layer 0 ignores the tile's cost.
// With CostMul 20 the word is 0x6666666E; above 70 only layer 0 keeps a code, giving 0x0000000E.
void CAIMap::ComputeDefaultLayerWords() {
    for (TileDesc& desc : tileDescs_) {
        std::uint32_t word = std::uint32_t(MovementCodeFor(1020, 1));
        for (int layer = 1; layer < kAILayerCount; ++layer) {
            const std::uint32_t code =
                desc.costMul > 70 ? 0u : std::uint32_t(MovementCodeFor(1020, desc.costMul));
            word |= code << (4 * layer);
        }
        desc.defaultLayers = word;
    }
}

// Drops whatever a half-finished load has built, then stores the error text. It returns 0 so that
// a caller can fail and return in one statement.
int CAIMap::Fail(const std::string& text) {
    AiLog << text << std::endl;
    const std::int32_t tick = currentTick_;
    Construct();
    currentTick_ = tick;
    lastError_ = text;
    return 0;
}

int CAIMap::Load(const std::string& archive, const std::string& resourcePath) {
    lastError_.clear();
    return LoadInner(archive, resourcePath);
}

int CAIMap::LoadInner(const std::string& archive, const std::string& resourcePath) {
    CMappedResourceFile pack;
    // An archive that cannot be opened returns before anything is changed: the present map stays
    // and lastError_ is empty.
    if (!pack.TryOpenResource(archive.c_str(), 0))
        return 0;
    const std::string unableToOpen = "Unable to open file \"" + archive + "\"";
    const std::string wrongFormat = "Wrong file format: " + archive;

    std::vector<std::string> names;
    pack.ListNames(names, "*.mp");
    if (names.empty())
        return Fail(unableToOpen);
    // The first *.mp entry names the map, and the sector file names are built from the same base.
    const std::string base = names[0].substr(0, names[0].find('.'));
    int headerSize = 0;
    const void* headerBytes = pack.OpenFile((base + ".MP").c_str(), &headerSize);
    if (!headerBytes)
        return Fail(unableToOpen);
    MapHeaderFile header;
    std::string reason;
    const bool headerRead = ReadMapHeaderFile(static_cast<const std::uint8_t*>(headerBytes),
                                              std::size_t(std::max(headerSize, 0)), header, reason);
    // Closed before the result is tested, so both outcomes release the bytes. The header is still
    // used below and must not point into them.
    pack.CloseFile(headerBytes);
    if (!headerRead)
        return Fail(wrongFormat);
    // Each sector is an entry of its own in the pack, so a 4 by 5 map needs at least 20 entries; a
    // header claiming more sectors than there are entries cannot be complete.
    const MapHeader& h = header.header;
    // Refused before any grid is sized: the scale divides by the height, and the
    // sector counts size every grid and the path finder's graph.
    if (!(std::isfinite(h.maxHeight) && h.maxHeight > 0.0f) || h.width <= 0 || h.height <= 0 ||
        h.width > kMaxMapSectors || h.height > kMaxMapSectors ||
        std::uint64_t(h.width) * std::uint64_t(h.height) > pack.GetEntryCount())
        return Fail(wrongFormat);

    // Stored tile heights run to 511 at maxHeight. With maxHeight 51.1 the scale is 10, and a
    // ground height of 20 is stored as 200.
    heightScale_ = 511.0f / h.maxHeight;
    // Costs by height difference between tiles half a unit apart, offset by kSlopeCentre so that
    // negative differences can index the tables. The steep table only bars slopes above 60
    // degrees; the gentle one bars those above 40 and weighs the rest. At 30 degrees q is 1.25, so
    // a rise costs 1600 and a drop 819, against 1024 on the level.
    for (int i = -kSlopeCentre; i <= kSlopeCentre; ++i) {
        const double d = std::fabs(double(float(i) / heightScale_));
        const double a = std::atan2(d, 0.5) * 180.0 / 3.14159265358979323846;
        const double s = std::sin(a * 3.14159265358979323846 / 180.0);
        const double q = 1.0 + s * s;
        steepSlope_[i + kSlopeCentre] = a > 60.0 ? -1 : 1024;
        const double f = i < 0 ? 1.0 / q : q * q;
        gentleSlope_[i + kSlopeCentre] = a > 40.0 ? -1 : int(std::nearbyint(1024.0 * f));
    }
    materialKinds_.clear();
    for (const MapMaterialRecord& m : header.materials)
        materialKinds_.push_back(m.type);
    textureTileTypes_.clear();
    for (std::int32_t kind : header.surfaceKinds)
        textureTileTypes_.push_back(std::uint8_t(kind & 0xFF));
    pageCount_ = h.pageCount;

    // Tile descriptors.
    {
        CMappedResourceFile info;
        if (!info.TryOpenResource((resourcePath + "aiinfo.res").c_str(), 0))
            return Fail("Unable to read file aiinfo.res");
        int regSize = 0;
        const void* regBytes = info.OpenFile("tileDesc.reg", &regSize);
        if (!regBytes)
            return Fail("CAIMap::Load.\n Can't open file \"tileDesc.reg\"");
        CFileRegistry registry;
        if (!registry.IsValidBuffer(regBytes, std::uint64_t(std::max(regSize, 0)))) {
            info.CloseFile(regBytes);
            return Fail("CAIMap::Load.\n Can't open aiReg");
        }
        // Starting from blank descriptors leaves types that the registry does not list at their
        // defaults.
        tileDescs_.assign(kTileTypeCount, TileDesc{});
        std::vector<std::string> keys;
        registry.GetKeyNames(keys);
        for (const std::string& key : keys) {
            const int t = std::atoi(key.c_str());
            if (t < 0 || t >= kTileTypeCount)
                continue; // only 16 types exist
            TileDesc& desc = tileDescs_[std::size_t(t)];
            desc.name = registry.GetString(key.c_str(), "Name", "");
            if (desc.name.size() > 255)
                desc.name.resize(255);
            desc.costMul = registry.GetInt(key.c_str(), "CostMul", -1);
            desc.speed = registry.GetInt(key.c_str(), "Speed", -1);
            // The registry holds percentages: 100, also the default, becomes a factor of 1.
            desc.stepLook = float(registry.GetInt(key.c_str(), "StepLook", 100)) * 0.01f;
            desc.stepSmell = float(registry.GetInt(key.c_str(), "StepSmell", 100)) * 0.01f;
            desc.stepSound = float(registry.GetInt(key.c_str(), "StepSound", 100)) * 0.01f;
        }
        registry.Close();
        info.CloseFile(regBytes);
    }

    // A sector is 64 tiles on a side: 32 vertex cells of 2 tiles, or 16 texture tiles of 4.
    width_ = 64 * h.width;
    height_ = 64 * h.height;
    const std::size_t count = std::size_t(width_) * std::size_t(height_);
    tiles_.assign(count, AITile{});
    cells_.assign(count, kCellFree);
    directions_.assign(count, 0);

    // The low 14 bits of an entry index the texture types, so 0x4005 looks up index 5. An index
    // past the map's pages or past the table falls back to type 15.
    const auto typeOf = [&](std::uint16_t entry) -> std::uint8_t {
        const std::int64_t j = entry & 0x3FFF;
        if (j >= 64 * std::int64_t(pageCount_) || j >= std::int64_t(textureTileTypes_.size()))
            return 15;
        return textureTileTypes_[std::size_t(j)];
    };

    for (int sy = 0; sy < h.height; ++sy) {
        for (int sx = 0; sx < h.width; ++sx) {
            const std::string name = SectorFileName(base, sx, sy);
            int size = 0;
            const void* bytes = pack.OpenFile(name.c_str(), &size);
            if (!bytes)
                return Fail("Unable to locate resource: " + name);
            SectorFileView view;
            if (!ReadSectorFile(static_cast<const std::uint8_t*>(bytes), std::size_t(std::max(size, 0)), -1,
                                0, view, reason)) {
                pack.CloseFile(bytes);
                return Fail("Wrong format resource: " + name);
            }
            const int x0 = 64 * sx;
            const int y0 = 64 * sy;
            float ground[4];
            float surface[4];
            for (int j = 0; j < 32; ++j) {
                for (int i = 0; i < 32; ++i) {
                    CellHeights(view.groundVertices, i, j, h.maxHeight, ground);
                    if (view.hasWater)
                        CellHeights(view.waterVertices, i, j, h.maxHeight, surface);
                    for (int k = 0; k < 4; ++k) {
                        // Bit 0 of k steps in x and bit 1 in y, the order CellHeights fills. Cell
                        // (3, 5) with k = 2 is tile (x0 + 6, y0 + 11).
                        AITile& tile = Tile(x0 + 2 * i + (k & 1), y0 + 2 * j + (k >> 1));
                        tile.height =
                            std::uint16_t(ClampInt(std::nearbyint(ground[k] * heightScale_), 0, 0xFFFF));
                        if (view.hasWater) {
                            // Depth uses the scaled height units and shares the flags word, hence
                            // the limit of 63. A surface below the ground gives 0.
                            const int depth =
                                ClampInt(std::nearbyint((surface[k] - ground[k]) * heightScale_), 0, 63);
                            tile.flags = std::uint16_t((tile.flags & ~kTileDepthMask) | depth);
                        }
                    }
                }
            }
            for (int e = 0; e < kSectorTileCount; ++e) {
                // Texture tiles run 16 to a row and cover 4 by 4 AI tiles: e = 37 starts at (x0 +
                // 20, y0 + 8).
                const int tx = x0 + 4 * (e % 16);
                const int ty = y0 + 4 * (e / 16);
                const std::uint8_t type = typeOf(view.GroundTile(e));
                bool water = false;
                if (view.hasWater) {
                    const std::uint16_t m = view.WaterMaterial(e);
                    water = m != kNoTile && m < materialKinds_.size() &&
                            (materialKinds_[m] == 2 || materialKinds_[m] == 3);
                }
                const std::uint16_t second = view.hasSecondTable ? view.SecondTile(e) : kNoTile;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) {
                        std::uint32_t& cell = Cell(tx + c, ty + r);
                        cell = (cell & ~kCellTypeMask) | type;
                        if (!view.hasWater)
                            continue;
                        AITile& tile = Tile(tx + c, ty + r);
                        // Needs the depths written by the loop above. A tile whose depth rounded
                        // to 0 stays dry even under a water material.
                        const bool wet = water && (tile.flags & kTileDepthMask) != 0;
                        tile.flags =
                            std::uint16_t(wet ? (tile.flags | kTileWater) : (tile.flags & ~kTileWater));
                        // The second table replaces the ground type only where the tile is wet, so
                        // dry tiles of the same texture tile keep theirs.
                        if (second != kNoTile && wet)
                            cell = (cell & ~kCellTypeMask) | typeOf(second);
                    }
            }
            // Closed only now, because the loops read the sector through view.
            pack.CloseFile(bytes);
        }
    }

    loaded_ = 1;
    graphUpdates_ = 0;
    ready_ = 0;
    ComputeDefaultLayerWords();
    InitCodeTables();
    secondPresence_.assign(count, 0);
    forwardSearch_.Init(this, false);
    reverseSearch_.Init(this, true);
    pathFinder_.Resize(this);
    std::string stimulusError;
    // The stimulus map takes its size in world units, two tiles to the unit. Its failure discards
    // the whole loaded map.
    if (!stimulusMap_.Init(this, float(width_) * 0.5f, float(height_) * 0.5f, resourcePath, stimulusError))
        return Fail(stimulusError);
    sectorGrid_.SetSize(width_, height_, this);
    // While an update is open, the whole map is merged into the pending change rectangle and
    // nothing is rebuilt here; otherwise the rebuild runs at once.
    if (updateOpen_) {
        changeX0_ = std::min(changeX0_, 0);
        changeX1_ = std::max(changeX1_, width_ - 1);
        changeY0_ = std::min(changeY0_, 0);
        changeY1_ = std::max(changeY1_, height_ - 1);
    } else {
        RebuildArea(0, width_ - 1, 0, height_ - 1);
    }
    return 1;
}

// Gives the ground in world units, or 0 outside the map. For a covered tile the height comes from
// the saved copy, falling back to the tile's own if there is none.
float CAIMap::GroundHeightAt(int x, int y) const {
    if (!IsInside(x, y))
        return 0.0f;
    const AITile& tile = Tile(x, y);
    if (tile.flags & kTileCovered) {
        // The key packs x above y, so tile (3, 5) is 0x00030005.
        const auto it = savedTiles_.find((std::uint32_t(x) << 16) | (std::uint32_t(y) & 0xFFFF));
        if (it != savedTiles_.end())
            return float(it->second.height) / heightScale_;
    }
    return float(tile.height) / heightScale_;
}

// Footprints grow with the walker radii: layers 0 to 4 (0.4) use the cross, 5 and 6 (0.7) the
// diamond, and 7 (1.5, three tiles) the disc.
const std::vector<CAIMap::BodyOffset>& CAIMap::BodyListOfLayer(int layer) const {
    if (layer <= 4)
        return cross_;
    if (layer <= 6)
        return diamond_;
    return disc_;
}
