/*
 * Loads a zone's map archive into map-wide tables and hands out its sectors on demand. LoadMap
 * checks the header and every sector file first; GetSector then loads single sectors, which table_
 * finds by position and cache_ keeps in order of last use. Both hold the same pointers, so a
 * sector must leave both before it is deleted. The counter stamp_, advanced once per Segment,
 * dates each use and decides which sectors are old enough to recycle. Segment also drives
 * relighting, ambient sounds and the animation of sectors in view. Init must run before the wave
 * and sine tables are read.
 */
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/resource_pack.h"
#include "platform/runtime_rand.h"
#include "services/log_channels.h"
#include "sound/sound_services.h"

namespace {

// One row per surface kind, indexed by the kind's number, so the order matters. The sample counts
// start at 0 and are filled in per map by CountDaySamples, in the terrain's own copy.
const std::array<AmbientSurface, kSurfaceKinds> kAmbientTable = {{
    {"Grass", 0, 1.0f, -1, 30.0f, 6},
    {"Ground", 0, 1.0f, -1, 30.0f, 6},
    {"Stone", 0, 1.0f, -1, 30.0f, 6},
    {"sand", 0, 1.0f, -1, 30.0f, 6},
    {"rock", 0, 1.5f, -1, 100.0f, 4},
    {"field", 0, 1.0f, -1, 30.0f, 6},
    {"water", 0, 3.0f, -1, 100.0f, 6},
    {"road", 0, 3.0f, -1, 30.0f, 6},
    {"", 0, 0.0f, -1, 100.0f, 0},
    {"snow", 0, 1.0f, -1, 30.0f, 6},
    {"Ice", 0, 3.0f, -1, 30.0f, 6},
    {"DryGrass", 0, 1.0f, -1, 30.0f, 6},
    {"SnowBall", 0, 1.0f, -1, 30.0f, 6},
    {"lava", 0, 3.0f, -1, 100.0f, 0},
    {"swamp", 0, 3.0f, -1, 100.0f, 7},
    {"rock", 0, 1.5f, -1, 100.0f, 4},
}};

// A tile spans two grid steps, so the parity of c and r tells where a vertex lies: both even is a
// tile corner with up to four tiles, both odd a tile's centre with one, mixed an edge midpoint
// with up to two. For example c = 4, r = 3 gives b = 2, d = 1 and the tiles 17 and 18.
std::array<VertexTileList, kSectorVertexCount> BuildVertexTileLists() {
    std::array<VertexTileList, kSectorVertexCount> lists{};
    for (int r = 0; r < kSectorSide; ++r) {
        for (int c = 0; c < kSectorSide; ++c) {
            VertexTileList& l = lists[std::size_t(r * kSectorSide + c)];
            const int b = c / 2, d = r / 2;
            auto add = [&](int x, int y) {
                // Drops neighbours outside the 16 by 16 tiles of the sector: vertex (0, 0) keeps
                // only tile 0, and vertex (32, 32) only tile 255.
                if (x >= 0 && x <= 15 && y >= 0 && y <= 15)
                    l.tiles[l.count++] = y * 16 + x;
            };
            if (c % 2 == 0 && r % 2 == 0) {
                add(b - 1, d - 1);
                add(b - 1, d);
                add(b, d - 1);
                add(b, d);
            } else if (c % 2 == 1 && r % 2 == 1) {
                add(b, d);
            } else if (c % 2 == 0) {
                add(b - 1, d);
                add(b, d);
            } else {
                add(b, d - 1);
                add(b, d);
            }
        }
    }
    return lists;
}

// Folds only the letters A to Z, independent of the locale. Both strings must end together, so a
// mere prefix does not match.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

} // namespace

// ---- small helpers ----

TerrainMaterial MakeTerrainMaterial(const MapMaterialRecord& r) {
    // The water level is not in the record and stays 0, so the first SetMaterialWaterLevel counts
    // its change from 0. An opacity of 0.5 gives the factor 2 and, cut to a whole number, alpha
    // 127.
    TerrainMaterial m;
    m.type = r.type;
    m.red = r.red;
    m.green = r.green;
    m.blue = r.blue;
    m.opacity = r.opacity;
    m.opacityFactor = 1.0f / (1.0f - std::min(r.opacity, 0.999f));
    m.alpha = static_cast<std::uint8_t>(std::clamp(r.opacity, 0.0f, 1.0f) * 255.0f);
    // Colours mean 0..1; a product of huge finite values would be infinite.
    m.litRed = std::clamp(r.red * r.gain, 0.0f, 1.0f);
    m.litGreen = std::clamp(r.green * r.gain, 0.0f, 1.0f);
    m.litBlue = std::clamp(r.blue * r.gain, 0.0f, 1.0f);
    m.waveFactor = r.waveFactor;
    return m;
}

// Fills the grid from three columns and three rows: the inset edge, the middle and the opposite
// inset edge. With s = 0.25 and t = 0.03125 they lie at 0.03125, 0.125 and 0.21875. The turn only
// permutes the nine entries, and the offset then moves them to the tile's place on the page. A
// strip gets no row offset, as it covers the whole height.
TileUVSet MakeTileUVSet(int rotation, int i, int j, float s, float t, bool strip) {
    const float g = strip ? 1.0f : s;
    const float us[3] = {t, s / 2.0f, s - t};
    const float vs[3] = {t, g / 2.0f, g - t};
    TileUVSet set;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            set.u[row * 3 + col] = us[col];
            set.v[row * 3 + col] = vs[row];
        }
    // Each quarter turn: 0 takes 2's, 2 takes 8's, 8 takes 6's, 6 takes 0's,
    // 1 takes 5's, 5 takes 7's, 7 takes 3's, 3 takes 1's.
    static const int kFrom[9] = {2, 5, 8, 1, 4, 7, 0, 3, 6};
    for (int k = 0; k < (rotation & 3); ++k) {
        TileUVSet turned;
        for (int n = 0; n < 9; ++n) {
            turned.u[n] = set.u[kFrom[n]];
            turned.v[n] = set.v[kFrom[n]];
        }
        set = turned;
    }
    for (int n = 0; n < 9; ++n) {
        set.u[n] += float(i) * s;
        if (!strip)
            set.v[n] += float(j) * s;
    }
    return set;
}

// The lists are built on the first call and shared by all sectors. The indices are not checked: c
// and r must lie within the sector's vertex grid.
const VertexTileList& GetVertexTileList(int c, int r) {
    static const std::array<VertexTileList, kSectorVertexCount> lists = BuildVertexTileLists();
    return lists[std::size_t(r * kSectorSide + c)];
}

// ---- light node pool ----

struct CLightNodePool::Block {
    LightListNode nodes[kBlockSize];
    // Free nodes are chained through their next pointers.
    LightListNode* free = nullptr;
    // A block is in fullBlocks_ when this is 0 and in freeBlocks_ otherwise; Take and Give move it
    // between the two.
    int freeCount = 0;
};

// Nodes still in use die with their blocks, so no list may be walked after this.
CLightNodePool::~CLightNodePool() {
    for (Block* b : freeBlocks_)
        delete b;
    for (Block* b : fullBlocks_)
        delete b;
}

LightListNode* CLightNodePool::Take() {
    if (freeBlocks_.empty()) {
        Block* b = new Block;
        // Filling from the end leaves node 0 at the head, so a fresh block hands out its nodes in
        // memory order.
        for (int i = kBlockSize - 1; i >= 0; --i) {
            b->nodes[i].block = b;
            b->nodes[i].next = b->free;
            b->free = &b->nodes[i];
        }
        b->freeCount = kBlockSize;
        freeBlocks_.push_back(b);
    }
    Block* b = freeBlocks_.back();
    LightListNode* n = b->free;
    b->free = n->next;
    if (--b->freeCount == 0) {
        // The block came from the back of the list, so popping the back removes exactly this one.
        freeBlocks_.pop_back();
        fullBlocks_.push_back(b);
    }
    n->next = n->previous = nullptr;
    n->light = nullptr;
    ++inUse_;
    return n;
}

// The caller must have unlinked the node from its list already, because its links are overwritten
// here. The node must not be touched afterwards, as its block may be gone.
void CLightNodePool::Give(LightListNode* n) {
    Block* b = static_cast<Block*>(n->block);
    n->light = nullptr;
    n->previous = nullptr;
    n->next = b->free;
    b->free = n;
    --inUse_;
    // The count before the increment was 0, so the block sat among the full ones and has a free
    // node again.
    if (b->freeCount++ == 0) {
        fullBlocks_.erase(std::find(fullBlocks_.begin(), fullBlocks_.end(), b));
        freeBlocks_.push_back(b);
    }
    // A block with all 1000 nodes back is deleted at once. This comes after the move above, so the
    // block is certain to be found in freeBlocks_.
    if (b->freeCount == kBlockSize) {
        freeBlocks_.erase(std::find(freeBlocks_.begin(), freeBlocks_.end(), b));
        delete b;
    }
}

// ---- terrain ----

CTerrain::CTerrain() : sun_(kLightTypeDirectional) {
    // A copy, because CountDaySamples writes the counts of the current map into it.
    ambient_ = kAmbientTable;
    Reset();
}

// Clearing in the destructor's body deletes the sectors while the node pool and the other members
// still exist.
CTerrain::~CTerrain() {
    Clear();
}

// Resets sun, wind, time and sound slots but not the map tables. Clear calls it after Unload, so
// no cached sector is left with a stamp newer than the restarted counter.
void CTerrain::Reset() {
    relightInterval_ = -1;
    relightCountdown_ = -1;
    xSteps_ = ySteps_ = -1;
    sunSet_ = false;
    windBase_ = {0.0f, 0.0f, 1.0f};
    gainX_ = gainY_ = inverseGainX_ = inverseGainY_ = 0.0f;
    wind_ = {0.0f, 0.0f, 1.0f};
    waveAmplitude_ = 0.0f;
    waveStrength_ = 0.0f;
    timePhase_ = kTwoPi;
    phaseSpeed_ = 0.0f;
    // Starts at 1 because a ground cell's stamp of 0 means never checked.
    stamp_ = 1;
    for (AmbientSlot& s : ambientSlots_)
        s = {};
}

int CTerrain::Init() {
    Reset();
    // Builds the shared lists now rather than during the first lookup in play.
    GetVertexTileList(0, 0);
    BuildWavePhases();
    // One full turn in 512 steps; entry 128 is a quarter turn, with the value 1. Sine() wraps its
    // index with the mask 511, so the size must stay 512.
    sine_.resize(512);
    for (int i = 0; i < 512; ++i)
        sine_[std::size_t(i)] = std::sin(float(i) * (kTwoPi / 512.0f));
    localPosition_ = {};
    worldPosition_ = {};
    localOrientation_ = {};
    worldOrientation_ = {};
    return 1;
}

// Sums 40 random round bumps of radius 1 to 5 into one table of phases. Each adds a quarter turn
// at its centre and fades to 0 at its rim.
void CTerrain::BuildWavePhases() {
    wavePhases_.assign(std::size_t(kSectorVertexCount), 0.0f);
    for (int bump = 0; bump < 40; ++bump) {
        const int a = RuntimeRand(), b = RuntimeRand(), c = RuntimeRand();
        const int radius = c % 5 + 1;
        const float R = float(radius * radius);
        for (int y = 0; y < kSectorSide; ++y)
            for (int x = 0; x < kSectorSide; ++x) {
                const int dy = y - b % 33, dx = x - a % 33;
                const float D = float(dy * dy + dx * dx);
                // Both sides are squared distances. For radius 2, R is 4, and a vertex one step
                // away gets (1 - 1/4) of a quarter turn, about 1.18.
                if (D < R)
                    wavePhases_[std::size_t(y * kSectorSide + x)] += (1.0f - D / R) * (kTwoPi / 4.0f);
            }
    }
    auto at = [&](int x, int y) -> float& { return wavePhases_[std::size_t(y * kSectorSide + x)]; };
    // All sectors use this one table, so opposite edges must agree, or the waves would break at
    // sector borders.
    for (int x = 1; x <= 31; ++x) {
        const float m = (at(x, 0) + at(x, 32)) / 2.0f;
        at(x, 0) = at(x, 32) = m;
    }
    for (int y = 1; y <= 31; ++y) {
        const float m = (at(0, y) + at(32, y)) / 2.0f;
        at(0, y) = at(32, y) = m;
    }
    // Four sectors meet at a corner, so all four corners take one mean; the edge loops leave them
    // out for that reason.
    const float corner = (at(0, 0) + at(32, 0) + at(0, 32) + at(32, 32)) / 4.0f;
    at(0, 0) = at(32, 0) = at(0, 32) = at(32, 32) = corner;
}

// Returns false so that a caller can log and leave in one statement.
bool CTerrain::Fail(const std::string& message) {
    lastError_ = message;
    ConsoleLog << message << '\n' << std::flush;
    return false;
}

// The old map is unloaded first, so after a failure no map is loaded. An archive that cannot be
// opened answers 0 without a message, while the later failures go through Fail. Unload leaves
// lastError_ alone, so the message survives it.
int CTerrain::LoadMap(const std::string& path, const std::string& island, bool dungeon) {
    Unload();
    lastError_.clear();
    auto archive = std::make_unique<CMappedResourceFile>();
    if (!archive->TryOpenResource(path.c_str(), 0))
        return 0;
    std::vector<std::string> names;
    archive->ListNames(names, "*.mp");
    const std::string shown = "\"" + path + "\"";
    if (names.empty()) {
        // No header at all fails as a missing header does.
        Fail("Unable to open file " + shown);
        return 0;
    }
    const std::size_t dot = path.rfind('.');
    mapPath_ = dot == std::string::npos ? path : path.substr(0, dot);
    baseName_ = names.front().substr(0, names.front().find('.'));
    const std::string headerName = baseName_ + ".MP";
    int size = 0;
    const void* data = archive->OpenFile(headerName.c_str(), &size);
    if (data == nullptr) {
        Fail("Unable to open file " + shown);
        Unload();
        return 0;
    }
    MapHeaderFile header;
    std::string reason;
    // Each sector needs an archive entry of its own, so a header claiming more sectors than there
    // are entries is refused before any table is sized from it. The 64-bit product keeps large
    // dimensions from overflowing.
    if (!ReadMapHeaderFile(static_cast<const std::uint8_t*>(data), std::size_t(size), header, reason) ||
        std::uint64_t(header.header.width) * std::uint64_t(header.header.height) > archive->GetEntryCount()) {
        Fail("Wrong file format: " + path);
        Unload();
        return 0;
    }
    archive_ = std::move(archive);
    const MapHeader& h = header.header;
    width_ = h.width;
    height_ = h.height;
    mapWidth_ = float(width_ * kSectorUnits);
    mapHeight_ = float(height_ * kSectorUnits);
    maxHeight_ = h.maxHeight;
    pageCount_ = h.pageCount;
    pageSize_ = h.pageSize;
    tileIdCount_ = h.tileIdCount;
    tileSize_ = h.tileSize;
    // For example, pages of 256 with tiles of 64 hold 4 tiles per row and 16 per page.
    tilesPerRow_ = pageSize_ / tileSize_;
    tilesPerPage_ = tilesPerRow_ * tilesPerRow_;
    table_.assign(std::size_t(width_) * std::size_t(height_), nullptr);
    materials_.clear();
    for (const MapMaterialRecord& r : header.materials)
        materials_.push_back(MakeTerrainMaterial(r));
    surfaceKinds_.assign(header.surfaceKinds.begin(), header.surfaceKinds.end());
    // The 16 ids after the ordinary ones belong to the two optional strip pages of eight tiles
    // each. With 100 tile ids these are 100 to 115.
    surfaceKinds_.resize(std::size_t(tileIdCount_) + 16, kSurfaceExtraKind);
    animatedFrames_.assign(std::size_t(tileIdCount_), 0);
    for (const AnimatedTilePair& a : header.animated)
        animatedFrames_[a.tileId] = a.frames;
    pendingWater_.assign(table_.size() * materials_.size(), 0.0f);

    if (!LoadTileTextures()) {
        Unload();
        return 0;
    }
    // s is a tile's share of the page and t an inset of eight texels. With 4 tiles per row of size
    // 64, s is 0.25 and t is 0.03125.
    const float s = 1.0f / float(tilesPerRow_);
    const float t = s / float(tileSize_) * 8.0f;
    // Strips hold eight tiles across whatever the page's row count.
    const int stripColumns = std::max(tilesPerRow_, 8);
    for (int rot = 0; rot < 4; ++rot) {
        tileUV_[std::size_t(rot)].clear();
        for (int j = 0; j < tilesPerRow_; ++j)
            for (int i = 0; i < tilesPerRow_; ++i)
                tileUV_[std::size_t(rot)].push_back(MakeTileUVSet(rot, i, j, s, t, false));
        extraUV_[std::size_t(rot)].clear();
        for (int i = 0; i < stripColumns; ++i)
            extraUV_[std::size_t(rot)].push_back(MakeTileUVSet(rot, i, 0, s, t, true));
    }
    // Set before the sector check below; a bad sector file takes it back through Unload.
    loaded_ = true;
    if (dungeon)
        ambientFolder_ = "Dungeon";
    else if (EqualsIgnoringCase(island, "Ennsk"))
        ambientFolder_ = "Ennsk";
    else if (EqualsIgnoringCase(island, "Dravholm"))
        ambientFolder_ = "Dravholm";
    else
        ambientFolder_ = "Tolvar";
    // Needs the ambient folder chosen just above, since the sample paths contain it.
    CountDaySamples();

    // Every sector file is checked now (present, magic, size, ids), so that
    // no lazy load can fail in play.
    for (int sy = 0; sy < height_; ++sy)
        for (int sx = 0; sx < width_; ++sx) {
            const std::string sectorName = SectorFileName(baseName_, sx, sy);
            int sectorSize = 0;
            const void* bytes = archive_->OpenFile(sectorName.c_str(), &sectorSize);
            SectorFileView view;
            std::string why;
            std::string message;
            if (bytes == nullptr)
                message = "Unable to locate resource: " + sectorName;
            else if (!ReadSectorFile(static_cast<const std::uint8_t*>(bytes), std::size_t(sectorSize),
                                     tileIdCount_, int(materials_.size()), view, why))
                message = "Wrong format resource: " + sectorName;
            if (!message.empty()) {
                Unload();
                Fail(message);
                return 0;
            }
        }
    // Sized only now that every sector file is known to back its share.
    groundStride_ = std::size_t(width_) * kSectorUnits + 1;
    // One more vertex than cells along each axis: 2 by 3 sectors give 65 by 97 vertices.
    const std::size_t groundSize = groundStride_ * (std::size_t(height_) * kSectorUnits + 1);
    groundX_.assign(groundSize, 0.0f);
    groundY_.assign(groundSize, 0.0f);
    groundZ_.assign(groundSize, 0.0f);
    groundCells_.assign(groundSize, GroundCell{});
    groundBlockSpanX_ = unsigned(width_) * kSectorUnits - 1;
    groundBlockSpanY_ = unsigned(height_) * kSectorUnits - 1;
    // Every successful load turns the low sixteen flags back on, among them waves, animated tiles,
    // edge fade, ambient sounds and self-shadowing. Only the upper half keeps what SetFlags put
    // there.
    flags_ = (flags_ & ~0xFFFFu) | 0xFFFFu;
    return 1;
}

// Without a tile page layer there is nothing to load and the map still succeeds. Ordinary pages
// are required and named like zone007.
bool CTerrain::LoadTileTextures() {
    extraPages_ = 0;
    if (tilePages_ == nullptr)
        return true;
    char name[64];
    for (int k = 0; k < pageCount_; ++k) {
        std::snprintf(name, sizeof name, "%.40s%3.3i", baseName_.c_str(), k);
        if (!tilePages_->LoadPage(name))
            return Fail(std::string("Unable to load texture ") + name);
    }
    // Up to two strip pages, named like zoneL00, are optional: the first one absent ends the
    // search, but one that is present and fails to load fails the map.
    for (int k = 0; k < 2; ++k) {
        std::snprintf(name, sizeof name, "%.40sL%2.2i", baseName_.c_str(), k);
        if (!tilePages_->HasPage(name))
            break;
        if (!tilePages_->LoadPage(name))
            return Fail(std::string("Unable to load texture ") + name);
        ++extraPages_;
    }
    return true;
}

// Counts samples numbered from 1 without a gap, so files 1, 2 and 4 count as 2. Kinds with an
// alias or without a name keep 0.
void CTerrain::CountDaySamples() {
    for (AmbientSurface& a : ambient_) {
        a.daySamples = 0;
        if (a.alias >= 0 || a.name[0] == '\0')
            continue;
        for (int n = 1; n < 1000; ++n) {
            char file[256];
            std::snprintf(file, sizeof file, "ambient\\%s\\%s\\day\\%i.wav", ambientFolder_.c_str(), a.name,
                          n);
            if (Sound().FindSample(file).bytes == nullptr)
                break;
            a.daySamples = n;
        }
    }
}

ISoundManager& CTerrain::Sound() const {
    return sound_ ? *sound_ : GetSoundManager();
}

// Empties the table slot so that no lookup finds the deleted sector. Taking it out of cache_ is
// left to the caller.
void CTerrain::DestroySector(CTerrainSector* sector) {
    if (sector->GetX() >= 0 && sector->GetY() >= 0 && !table_.empty())
        table_[std::size_t(sector->GetY()) * std::size_t(width_) + std::size_t(sector->GetX())] = nullptr;
    delete sector;
}

// Drops all that belongs to the map and may be called with none loaded. The registered lights, sun
// and wind stay, so they carry over to the next LoadMap.
void CTerrain::Unload() {
    StopAmbientSounds();
    for (CTerrainSector* s : cache_)
        delete s;
    cache_.clear();
    table_.clear();
    if (tilePages_ != nullptr)
        tilePages_->ReleasePages();
    extraPages_ = 0;
    if (archive_)
        archive_->Close();
    archive_.reset();
    materials_.clear();
    surfaceKinds_.clear();
    animatedFrames_.clear();
    pendingWater_.clear();
    // Clearing alone would keep the capacity; shrinking asks for the memory of these map-sized
    // planes back.
    for (std::vector<float>* plane : {&groundX_, &groundY_, &groundZ_}) {
        plane->clear();
        plane->shrink_to_fit();
    }
    groundCells_.clear();
    groundCells_.shrink_to_fit();
    groundStride_ = 0;
    groundBlockSpanX_ = groundBlockSpanY_ = 0;
    for (auto& v : tileUV_)
        v.clear();
    for (auto& v : extraUV_)
        v.clear();
    // With a width and height of -1 the bounds checks refuse every sector, so the empty table_ is
    // never indexed.
    width_ = height_ = -1;
    mapWidth_ = mapHeight_ = 0.0f;
    pageSize_ = pageCount_ = tileSize_ = tilesPerRow_ = tilesPerPage_ = -1;
    tileIdCount_ = 0;
    baseName_ = "none";
    ambientFolder_ = "none";
    loaded_ = false;
}

// Goes further than Unload: it also gives up the references to the registered lights and resets
// sun, wind and time.
void CTerrain::Clear() {
    Unload();
    for (auto& [key, entry] : lights_)
        entry.light->Release();
    lights_.clear();
    Reset();
}

// Neither loads a sector nor counts as a use of it, unlike GetSector.
bool CTerrain::IsCached(int sx, int sy) const {
    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_)
        return false;
    return table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)] != nullptr;
}

// Returns the sector only if it has all the bits of level, otherwise null, even when it is cached.
// With create it loads the sector and brings it up to that level; without it a cached sector is
// still marked as used.
CTerrainSector* CTerrain::GetSector(int sx, int sy, std::uint32_t level, bool create) {
    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_)
        return nullptr;
    CTerrainSector*& slot = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
    if (slot != nullptr) {
        CTerrainSector* s = slot;
        // Moves a sector to the front at most once per tick, which spares the linear search in
        // remove on repeated lookups.
        if (s->GetStamp() < stamp_) {
            s->SetStamp(stamp_);
            cache_.remove(s);
            cache_.push_front(s);
        }
        if (create)
            s->Ensure(level);
        return (s->GetFlags() & level) == level ? s : nullptr;
    }
    if (!create || !loaded_)
        return nullptr;
    CTerrainSector* s = nullptr;
    // The last sector is the least recently used, so if it is fresh all are. At stamp 500 a sector
    // last used at 259 is stale and one used at 260 is kept. One stale sector is reused for the
    // new load and the other stale ones are deleted.
    if (!cache_.empty() && cache_.back()->GetStamp() < stamp_ - kCacheKeepTicks) {
        s = cache_.back();
        cache_.pop_back();
        // The old slot must be emptied while the sector still has its old coordinates, before Load
        // gives it new ones.
        table_[std::size_t(s->GetY()) * std::size_t(width_) + std::size_t(s->GetX())] = nullptr;
        s->ReleaseGeometry();
        while (!cache_.empty() && cache_.back()->GetStamp() < stamp_ - kCacheKeepTicks) {
            DestroySector(cache_.back());
            cache_.pop_back();
        }
    } else {
        s = new CTerrainSector;
    }
    // At this point the sector is in neither the table nor the cache, so deleting it is enough.
    if (!s->Load(*archive_, sx, sy, pageCount_, tilesPerPage_, baseName_, *this)) {
        delete s;
        return nullptr;
    }
    s->SetStamp(stamp_);
    cache_.push_front(s);
    table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)] = s;
    s->Ensure(level);
    return (s->GetFlags() & level) == level ? s : nullptr;
}

// A vertex on a shared border is taken from the lower sector: x = 64 becomes column 32 of sector
// 1, not column 0 of sector 2. This also makes the map's far edge work, where no higher sector
// exists. The call may load the sector.
const Vector3* CTerrain::GetVertex(int x, int y, int layer) {
    if (x < 0 || y < 0 || float(x) > mapWidth_ || float(y) > mapHeight_ || width_ <= 0)
        return nullptr;
    int sx = x / kSectorUnits, sy = y / kSectorUnits;
    int lx = x % kSectorUnits, ly = y % kSectorUnits;
    if (lx == 0 && sx > 0) {
        --sx;
        lx = 32;
    }
    if (ly == 0 && sy > 0) {
        --sy;
        ly = 32;
    }
    CTerrainSector* s = GetSector(sx, sy, kSectorLoaded, true);
    if (s == nullptr)
        return nullptr;
    return s->GetPosition(layer, lx, ly);
}

// Also covers the 16 strip ids behind the ordinary ones; ids beyond those have no surface.
int CTerrain::GetSurfaceKind(int tileId) const {
    if (tileId < 0 || std::size_t(tileId) >= surfaceKinds_.size())
        return kSurfaceNone;
    return surfaceKinds_[std::size_t(tileId)];
}

int CTerrain::GetAnimatedFrames(int tileId) const {
    if (tileId < 0 || std::size_t(tileId) >= animatedFrames_.size())
        return 0;
    return animatedFrames_[std::size_t(tileId)];
}

// The position is row times tiles per row plus column, the order in which LoadMap filled the list.
// Only the rotation is wrapped; the position must be valid.
const TileUVSet& CTerrain::GetTileUV(int rotation, int position) const {
    return tileUV_[std::size_t(rotation & 3)][std::size_t(position)];
}

const TileUVSet& CTerrain::GetExtraTileUV(int rotation, int column) const {
    return extraUV_[std::size_t(rotation & 3)][std::size_t(column)];
}

// Entry k holds the first and last column, both included, of sector row firstRow + k. A first
// column above the last leaves that row empty.
void CTerrain::SetViewRange(int firstRow, std::vector<std::pair<int, int>> rows) {
    viewFirstRow_ = firstRow;
    viewRows_ = std::move(rows);
}

float CTerrain::GetWaveTime() const {
    if (host_ == nullptr)
        return 0.0f;
    // The fraction keeps the time smooth between ticks: tick 100 with fraction 0.5 gives 5.025.
    return (float(host_->GetClientTick()) + host_->GetTickFraction()) * 0.05f;
}

float CTerrain::GetFadeDistance() const {
    return host_ ? host_->GetBorderFogDistance() : 0.0f;
}

int CTerrain::Segment() {
    // A countdown of -1 never gets past the first test, so periodic relighting stays off until an
    // interval is set.
    if (relightCountdown_ > 0 && --relightCountdown_ == 0) {
        relightCountdown_ = relightInterval_;
        // SetSun is handed copies of the sun and the ambient colour, so its arguments never alias
        // the members that hold them.
        const float ambient[4] = {ambient_colour_[0], ambient_colour_[1], ambient_colour_[2],
                                  ambient_colour_[3]};
        CLight sun(kLightTypeDirectional);
        sun.State() = sun_.State();
        SetSun(sun, ambient);
    }
    for (CTerrainSector* s : cache_)
        if (s->GetFlags() & kSectorLit)
            s->TickRelight();
    if (flags_ & kTerrainAmbientSounds)
        UpdateAmbientSounds();
    // Advanced before the animation, so Animate receives the stamp of the new tick.
    ++stamp_;
    timePhase_ += phaseSpeed_;
    for (std::size_t row = 0; row < viewRows_.size(); ++row) {
        const int sy = viewFirstRow_ + int(row);
        for (int sx = viewRows_[row].first; sx <= viewRows_[row].second; ++sx) {
            // Animation never loads a sector, and this test also keeps the table index valid where
            // the view reaches past the map's edge.
            if (!IsCached(sx, sy))
                continue;
            CTerrainSector* s = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
            if ((s->GetFlags() & (kSectorBuilt | kSectorLit)) == (kSectorBuilt | kSectorLit) && s->cull != 2)
                s->Animate(stamp_);
        }
    }
    return 1;
}

// ---- water levels ----

void CTerrain::SetMaterialWaterLevel(int material, float level) {
    // A level that is not finite would stay in the accumulated changes for good, so it is ignored.
    if (material < 0 || std::size_t(material) >= materials_.size() || !std::isfinite(level))
        return;
    // Only the difference is added for each sector, loaded or not. Going from 0 to 5 and then to 4
    // adds 5 and -1, leaving 4 pending.
    const float d = level - materials_[std::size_t(material)].waterLevel;
    materials_[std::size_t(material)].waterLevel = level;
    for (std::size_t s = 0; s < table_.size(); ++s)
        pendingWater_[s * materials_.size() + std::size_t(material)] += d;
}

float CTerrain::GetPendingWaterChange(int sx, int sy, int material) const {
    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_ || material < 0 ||
        std::size_t(material) >= materials_.size())
        return 0.0f;
    // Changes are stored sector by sector, one per material. In a map 4 wide with 3 materials,
    // sector (1, 2) and material 1 are at (2 * 4 + 1) * 3 + 1 = 28.
    return pendingWater_[(std::size_t(sy) * std::size_t(width_) + std::size_t(sx)) * materials_.size() +
                         std::size_t(material)];
}
