/*
 * Turns one square piece of terrain from its packed file into positions, tile batches and lit
 * vertices, then moves its water and animated tiles. Load decodes positions and keeps a view of
 * the file in file_; BuildGeometry reads that view again to make vertices, batches and bounding
 * boxes; Light fills in the colours. The bits in flags_ record how far a sector has come, and
 * Ensure runs the build and light steps that are still needed. The owning terrain supplies
 * materials, lights, random wave phases and pending water levels, so it has to outlive a sector
 * that still holds light nodes. Two heights exist for water: the resting one in the vertex base
 * and the displayed one in positions_, which Animate recomputes from the base.
 */
#include "terrain/terrain_sector.h"

#include <algorithm>
#include <cmath>

#include "foundation/random.h"
#include "foundation/resource_pack.h"
#include "terrain/terrain.h"

namespace {

// Index of the sine table for a phase, nearest integer of phase x 512 / 2 pi.
int SineIndex(float phase) {
    const float scaled = phase * 512.0f / kTwoPi;
    // An infinite or NaN phase has no meaningful integer value, so it takes entry 0 instead of
    // reaching the conversion.
    if (!std::isfinite(scaled))
        return 0;
    return int(std::llrint(double(scaled)) & 511);
}

// Clamping comes first so that a value above 1 stays at 255 instead of overflowing the byte.
std::uint8_t ColourByte(float v) {
    // Truncation, as the lighting pass converts its colour bytes.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// Chance in 1000 that a resting animated tile starts its cycle on an animation step. The value
// 1000 means no draw is made and the tile runs without pause.
int StartChance(int kind) {
    if (kind == 14)
        return 5;
    if (kind == 15)
        return 9;
    return 1000;
}

} // namespace

CTerrainSector::CTerrainSector() {
    ResetState();
}

CTerrainSector::~CTerrainSector() {
    ReleaseGeometry();
}

// Clears state only; the arrays and terrain_ keep their contents, which is why ReleaseGeometry
// empties the arrays itself before calling this.
void CTerrainSector::ResetState() {
    flags_ = 0;
    x_ = -1;
    y_ = -1;
    hasWater_ = false;
    tableFlags_ = 0;
    file_ = SectorFileView{};
    detail = 0;
    cull = 2;
    box_.cull = 2;
    for (SectorBox& q : quarters_)
        q.cull = 2;
    stamp_ = 0;
    relightDelay_ = 0;
    hasSpecular_ = false;
}

// Light nodes are borrowed from the terrain's pool, so each list is unhooked and given back before
// the vertices that point to it are cleared. Clearing first would lose the nodes. The reset at the
// end drops the flags, so that an emptied sector no longer counts as built.
void CTerrainSector::ReleaseGeometry() {
    if (terrain_ != nullptr) {
        for (TerrainVertex& v : vertices_) {
            while (v.lights != nullptr) {
                LightListNode* n = v.lights;
                // The next pointer has to be read before the node goes back to the pool, where it
                // may be reused.
                v.lights = n->next;
                terrain_->nodePool_.Give(n);
            }
        }
    }
    vertices_.clear();
    positions_.clear();
    tileIds_.clear();
    rotations_.clear();
    waterMaterials_.clear();
    batches_.clear();
    animated_.clear();
    waterMaterialList_.clear();
    kindCounts_.fill(0);
    ResetState();
}

// Returns null for water on a dry sector and for a sector with no positions yet. Only the final
// index is checked, so c must stay below kSectorSide: a larger value would land in a following
// row.
const Vector3* CTerrainSector::GetPosition(int layer, int c, int r) const {
    if (layer == 1 && !hasWater_)
        return nullptr;
    const std::size_t i =
        std::size_t(layer) * kSectorVertexCount + std::size_t(r) * kSectorSide + std::size_t(c);
    return i < positions_.size() ? &positions_[i] : nullptr;
}

Vector3* CTerrainSector::GetPositionMutable(int layer, int c, int r) {
    return const_cast<Vector3*>(static_cast<const CTerrainSector*>(this)->GetPosition(layer, c, r));
}

// Water ids follow the ground ids in one array that BuildGeometry fills, so the answer is -1
// before the build, on a dry sector and for a tile without water.
int CTerrainSector::GetWaterTileId(int tile) const {
    if (!hasWater_ || tileIds_.size() < std::size_t(2 * kSectorTileCount))
        return -1;
    return tileIds_[std::size_t(kSectorTileCount + tile)];
}

// Filled by Load, so unlike the water tile id this is available before the geometry is built. The
// tile number is not checked and must be below kSectorTileCount.
int CTerrainSector::GetWaterMaterial(int tile) const {
    return hasWater_ ? waterMaterials_[std::size_t(tile)] : -1;
}

bool CTerrainSector::Load(CMappedResource& archive, int sx, int sy, int pages, int tilesPerPage,
                          const std::string& base, CTerrain& terrain) {
    // Has to come before terrain_ is replaced, because the old light nodes belong to the pool of
    // the old terrain. It also resets the coordinates and flags, so the new values must be stored
    // after it.
    ReleaseGeometry();
    terrain_ = &terrain;
    x_ = sx;
    y_ = sy;
    pages_ = pages;
    tilesPerPage_ = tilesPerPage;
    const std::string name = SectorFileName(base, sx, sy);
    int size = 0;
    const void* data = archive.OpenFile(name.c_str(), &size);
    // On this and the next failure flags_ stays 0, so BuildGeometry and Ensure treat the sector as
    // not loaded.
    if (data == nullptr)
        return terrain.Fail("Unable to locate resource: " + name);
    std::string reason;
    SectorFileView view;
    // The tile id and material counts go in with the data; the code further down uses material
    // numbers as indices without a range check of its own.
    if (!ReadSectorFile(static_cast<const std::uint8_t*>(data), std::size_t(size), terrain.tileIdCount_,
                        int(terrain.materials_.size()), view, reason))
        return terrain.Fail("Wrong format resource: " + name);
    // BuildGeometry reads records through this view later, so the bytes behind it must remain
    // readable after Load returns.
    file_ = view;
    hasWater_ = view.hasWater;
    tableFlags_ = view.hasWater ? 1 : 0;

    if (hasWater_) {
        waterMaterials_.resize(kSectorTileCount);
        for (int t = 0; t < kSectorTileCount; ++t) {
            const std::uint16_t m = view.WaterMaterial(t);
            // The file's marker for no tile becomes -1, so later code can test for water with a
            // simple sign check.
            waterMaterials_[std::size_t(t)] = m == kNoTile ? -1 : int(m);
        }
    }
    positions_.resize(std::size_t(hasWater_ ? 2 : 1) * kSectorVertexCount);
    const float maxHeight = terrain.maxHeight_;
    for (int r = 0; r < kSectorSide; ++r) {
        for (int c = 0; c < kSectorSide; ++c) {
            const int i = r * kSectorSide + c;
            const SectorVertexRecord rec =
                DecodeSectorVertex(view.groundVertices + i * kSectorVertexRecordSize);
            Vector3& p = positions_[std::size_t(i)];
            p.x = float(sx * kSectorUnits + c) + float(rec.dx) * kOffsetUnit;
            p.y = float(sy * kSectorUnits + r) + float(rec.dy) * kOffsetUnit;
            p.z = float(rec.height) * maxHeight * kHeightUnit;
            // Neighbouring sectors share their border vertices. Column 0 and row 0 are written to
            // the terrain-wide grid only on the low edges of the map; elsewhere the neighbour's
            // last column or row covers those cells.
            if ((c != 0 || sx == 0) && (r != 0 || sy == 0) && !terrain.groundZ_.empty()) {
                const std::size_t g = std::size_t(sy * kSectorUnits + r) * terrain.groundStride_ +
                                      std::size_t(sx * kSectorUnits + c);
                terrain.groundX_[g] = p.x;
                terrain.groundY_[g] = p.y;
                terrain.groundZ_[g] = p.z;
            }
        }
    }
    if (hasWater_) {
        for (int r = 0; r < kSectorSide; ++r) {
            for (int c = 0; c < kSectorSide; ++c) {
                const int i = r * kSectorSide + c;
                const SectorVertexRecord rec =
                    DecodeSectorVertex(view.waterVertices + i * kSectorVertexRecordSize);
                const VertexTileList& list = GetVertexTileList(c, r);
                int chosen = -1;
                for (int k = 0; k < list.count; ++k) {
                    const int m = waterMaterials_[std::size_t(list.tiles[k])];
                    if (m < 0)
                        continue;
                    // Where several water materials meet at a vertex, the one with the lowest
                    // waveFactor decides; on a tie the earlier tile in the list keeps the vertex.
                    if (chosen < 0 || terrain.materials_[std::size_t(m)].waveFactor <
                                          terrain.materials_[std::size_t(chosen)].waveFactor)
                        chosen = m;
                }
                Vector3& p = positions_[std::size_t(kSectorVertexCount + i)];
                p.x = float(sx * kSectorUnits + c);
                p.y = float(sy * kSectorUnits + r);
                // No surrounding tile has water, so the recorded height is ignored and the vertex
                // rests at 0 on the plain grid.
                if (chosen < 0) {
                    p.z = 0.0f;
                    continue;
                }
                p.z = float(rec.height) * maxHeight * kHeightUnit;
                // Water of type 4 follows the ground's shifted x and y rather than the regular
                // grid. Animate leaves the positions of this type alone, so they persist.
                if (terrain.materials_[std::size_t(chosen)].type == 4) {
                    p.x = positions_[std::size_t(i)].x;
                    p.y = positions_[std::size_t(i)].y;
                }
            }
        }
    }
    // Assigned last and not merged in, so the flag appears only once the positions are complete,
    // and the built and lit bits start clear.
    flags_ = kSectorLoaded;
    return true;
}

// Writes only the nine texture coordinate pairs, so Animate can call it again on a stored entry
// without touching its vertex indices or edge bits. The v axis is flipped: 0.25 in the table
// becomes 0.75.
void CTerrainSector::SetTileCoordinates(TileBatchEntry& e, int rotation, int position, int page,
                                        bool extra) const {
    const TileUVSet& uv =
        extra ? terrain_->GetExtraTileUV(rotation, position) : terrain_->GetTileUV(rotation, position);
    (void)page;
    for (int k = 0; k < 9; ++k) {
        e.u[k] = uv.u[k];
        e.v[k] = 1.0f - uv.v[k];
    }
}

// Expects a loaded sector that is not yet built. Running it again would replace vertices that
// still hold light nodes without returning them to the pool; Ensure guards against that by testing
// the built bit.
void CTerrainSector::BuildGeometry() {
    if (!(flags_ & kSectorLoaded) || terrain_ == nullptr)
        return;
    CTerrain& t = *terrain_;
    const int layers = hasWater_ ? 2 : 1;
    vertices_.assign(std::size_t(layers) * kSectorVertexCount, TerrainVertex{});
    // The range starts from a real vertex, not from 0, so a sector lying wholly above or below 0
    // gets a tight box.
    zmin_ = positions_[0].z;
    zmax_ = positions_[0].z;
    for (int layer = 0; layer < layers; ++layer) {
        const std::uint8_t* records = layer == 0 ? file_.groundVertices : file_.waterVertices;
        for (int i = 0; i < kSectorVertexCount; ++i) {
            TerrainVertex& v = vertices_[std::size_t(layer * kSectorVertexCount + i)];
            v.base = positions_[std::size_t(layer * kSectorVertexCount + i)];
            zmin_ = std::min(zmin_, v.base.z);
            zmax_ = std::max(zmax_, v.base.z);
            const SectorVertexRecord rec =
                DecodeSectorVertex(records + std::size_t(i) * kSectorVertexRecordSize);
            DecodePackedNormal(rec.normal, v.normal.x, v.normal.y, v.normal.z);
        }
    }
    if (hasWater_) {
        for (int r = 0; r < kSectorSide; ++r) {
            for (int c = 0; c < kSectorSide; ++c) {
                const VertexTileList& list = GetVertexTileList(c, r);
                TerrainVertex& w = Vertex(1, c, r);
                // The first surrounding tile with water supplies the material, whereas Load picks
                // the lowest waveFactor for the height. Vertices without such a tile are not
                // assigned a material here, and lighting and waves skip those whose material is
                // negative.
                for (int k = 0; k < list.count; ++k) {
                    const int m = waterMaterials_[std::size_t(list.tiles[k])];
                    if (m < 0)
                        continue;
                    const TerrainMaterial& mat = t.materials_[std::size_t(m)];
                    w.waterMaterial = std::int16_t(m);
                    w.alpha = mat.alpha;
                    w.material[0] = mat.litRed;
                    w.material[1] = mat.litGreen;
                    w.material[2] = mat.litBlue;
                    // Negative where the ground rises above the water; the lighting code then
                    // treats the ground as dry.
                    Vertex(0, c, r).waterDepth = w.base.z - Vertex(0, c, r).base.z;
                    break;
                }
            }
        }
    }

    // Tile ids; holes (0xFFFF) are kept as -1 and count as no surface.
    tileIds_.assign(std::size_t(hasWater_ ? 2 : 1) * kSectorTileCount, -1);
    rotations_.assign(kSectorTileCount, 0);
    kindCounts_.fill(0);
    for (int tile = 0; tile < kSectorTileCount; ++tile) {
        const std::uint16_t entry = file_.GroundTile(tile);
        if (entry != kNoTile) {
            // The low 14 bits hold the id and the top two the rotation: 0x8005 is tile 5 with
            // rotation 2.
            tileIds_[std::size_t(tile)] = entry & 0x3FFF;
            rotations_[std::size_t(tile)] = std::uint8_t(entry >> 14);
        }
        ++kindCounts_[std::size_t(t.GetSurfaceKind(tileIds_[std::size_t(tile)]))];
    }
    if (hasWater_) {
        for (int tile = 0; tile < kSectorTileCount; ++tile) {
            const std::uint16_t entry = file_.SecondTile(tile);
            // A water tile needs both a material and a tile entry; otherwise its id stays -1 and
            // it is not counted.
            if (waterMaterials_[std::size_t(tile)] < 0 || entry == kNoTile)
                continue;
            const int id = entry & 0x3FFF;
            tileIds_[std::size_t(kSectorTileCount + tile)] = id;
            ++kindCounts_[std::size_t(t.GetSurfaceKind(id))];
        }
    }

    // Batches per texture column and quarter.
    const int P = pages_;
    const int perPage = tilesPerPage_;
    // Each layer has one column per page plus two for extra pages, and each column has four
    // quarters. With 4 pages the ground uses columns 0 to 5 and water 6 to 11, 48 lists in all.
    batches_.assign(std::size_t(2 * (P + 2)) * 4, {});
    animated_.clear();
    for (int layer = 0; layer < layers; ++layer) {
        for (int y = 0; y < kSectorTileSide; ++y) {
            for (int x = 0; x < kSectorTileSide; ++x) {
                const int tile = y * kSectorTileSide + x;
                const std::uint16_t entry = layer == 0 ? file_.GroundTile(tile) : file_.SecondTile(tile);
                if (entry == kNoTile || (layer == 1 && waterMaterials_[std::size_t(tile)] < 0))
                    continue;
                const int id = entry & 0x3FFF;
                const int rotation = entry >> 14;
                int page = id / perPage;
                int position = id % perPage;
                bool extra = false;
                if (page >= P) {
                    // Ids past the regular pages are regrouped eight to a page. With 4 pages of 64
                    // tiles, id 270 is 14 beyond, giving page 5 and position 6; id 272 would reach
                    // page 6 and is skipped.
                    const int beyond = id - P * perPage;
                    page = P + beyond / 8;
                    position = beyond % 8;
                    extra = true;
                    // Only two extra pages exist; ids past them have no texture.
                    if (page > P + 1)
                        continue;
                }
                const int column = layer == 0 ? page : P + 2 + page;
                // Quarters count along x first, so tile x 10, y 3 falls in quarter 1 and tile x 3,
                // y 10 in quarter 2.
                const int quarter = (x / 8) + 2 * (y / 8);
                TileBatchEntry e;
                // A tile spans two grid steps each way and uses nine vertices, so adjacent tiles
                // share the three along their common side. The layer offset selects the water half
                // of the vertex array.
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 3; ++col)
                        e.vertex[row * 3 + col] = std::uint16_t(layer * kSectorVertexCount +
                                                                (2 * y + row) * kSectorSide + 2 * x + col);
                SetTileCoordinates(e, rotation, position, page, extra);
                // Marks which sector borders the tile touches, one bit per side; the tile at x 0,
                // y 0 gets 1 and 4, which makes 5.
                if (y == 0)
                    e.edges |= 1;
                if (y == 15)
                    e.edges |= 2;
                if (x == 0)
                    e.edges |= 4;
                if (x == 15)
                    e.edges |= 8;
                std::vector<TileBatchEntry>& batch = batches_[std::size_t(column) * 4 + std::size_t(quarter)];
                const int frames = t.GetAnimatedFrames(id);
                if (frames > 0) {
                    AnimatedTile a;
                    a.column = column;
                    a.quarter = quarter;
                    // Taken before the entry is pushed, so it equals the entry's final index. An
                    // index survives the growth of the vector where a pointer would not, but the
                    // batch must not be reordered afterwards.
                    a.entry = int(batch.size());
                    a.rotation = rotation;
                    a.position = position;
                    a.page = page;
                    a.frameCount = frames;
                    // A random first frame keeps identical tiles from moving in step.
                    a.frame = int(IsaacNextRandom() % std::uint32_t(frames));
                    a.startChance = StartChance(t.GetSurfaceKind(id));
                    // Frames lie in consecutive positions and wrap within the same page, so the
                    // tile never has to change its batch column.
                    SetTileCoordinates(e, rotation, (position + a.frame) % perPage, page, false);
                    animated_.push_back(a);
                }
                batch.push_back(e);
            }
        }
    }

    // Boxes over both layers' heights.
    const float lo = zmin_ - 1.0f, hi = zmax_ + 1.0f;
    const float cz = (lo + hi) / 2.0f, hz = (hi - lo) / 2.0f;
    box_.centre = {float(x_ * 32 + 16), float(y_ * 32 + 16), cz};
    box_.half = {16.0f, 16.0f, hz};
    for (int q = 0; q < 4; ++q) {
        const int qx = q % 2, qy = q / 2;
        quarters_[std::size_t(q)].centre = {(float(qx) + 0.5f) * 16.0f + float(x_ * 32),
                                            (float(qy) + 0.5f) * 16.0f + float(y_ * 32), cz};
        quarters_[std::size_t(q)].half = {8.0f, 8.0f, hz};
    }

    // Has to be set before ApplyWaterOffsets below, which returns at once on a sector without this
    // bit.
    flags_ |= kSectorBuilt;
    t.ApplyLightsToSector(*this);

    if (hasWater_) {
        waterMaterialList_.clear();
        for (int i = 0; i < kSectorVertexCount; ++i) {
            const int m = vertices_[std::size_t(kSectorVertexCount + i)].waterMaterial;
            if (m >= 0 && std::find(waterMaterialList_.begin(), waterMaterialList_.end(), std::uint8_t(m)) ==
                              waterMaterialList_.end())
                waterMaterialList_.push_back(std::uint8_t(m));
        }
        // A sector built after levels changed starts from the file's heights
        // and takes each material's whole level.
        for (std::uint8_t m : waterMaterialList_)
            t.pendingWater_[(std::size_t(y_) * std::size_t(t.width_) + std::size_t(x_)) *
                                t.materials_.size() +
                            m] = t.materials_[m].waterLevel;
        ApplyWaterOffsets();
    }
}

// Pending values are differences, added once and then zeroed, so a second call changes nothing. A
// sector that is not built yet leaves its values untouched here.
void CTerrainSector::ApplyWaterOffsets() {
    if (!hasWater_ || terrain_ == nullptr || !(flags_ & kSectorBuilt))
        return;
    CTerrain& t = *terrain_;
    // One run of values per sector, one value per material. On a map 8 sectors wide with 5
    // materials, sector x 3, y 2 starts at (2 x 8 + 3) x 5 = 95.
    float* pending =
        &t.pendingWater_[(std::size_t(y_) * std::size_t(t.width_) + std::size_t(x_)) * t.materials_.size()];
    for (std::uint8_t m : waterMaterialList_) {
        const float d = pending[m];
        if (d == 0.0f)
            continue;
        for (int i = 0; i < kSectorVertexCount; ++i) {
            TerrainVertex& v = vertices_[std::size_t(kSectorVertexCount + i)];
            if (v.waterMaterial != m)
                continue;
            // Both heights must move: waves rebuild positions_ from the base, but type 4 water and
            // water with waves off are never rebuilt and would stay at the old level.
            v.base.z += d;
            positions_[std::size_t(kSectorVertexCount + i)].z += d;
        }
        pending[m] = 0.0f;
    }
}

// The level serves both as a set of bits that must all be present and as a number that decides
// which steps to run. Loading is not attempted here, so a sector that was never loaded returns
// false.
bool CTerrainSector::Ensure(std::uint32_t level) {
    if ((flags_ & level) == level)
        return true;
    if (level > 1 && !(flags_ & kSectorBuilt))
        BuildGeometry();
    if (level > 3 && (flags_ & kSectorBuilt) && !(flags_ & kSectorLit))
        Light(false, 0, 0, 32, 32);
    return (flags_ & level) == level;
}

// Stores the sunlight result in v.sun apart from the final colour, so that ShadeVertex can combine
// it with changed point lights without repeating the shadow test.
void CTerrainSector::LightVertexSun(TerrainVertex& v, int layer, int c, int r) {
    CTerrain& t = *terrain_;
    float base[4] = {v.material[0], v.material[1], v.material[2], 0.0f};
    float ambient[4] = {t.ambient_colour_[0], t.ambient_colour_[1], t.ambient_colour_[2],
                        t.ambient_colour_[3]};
    float scale = 1.0f;
    if (layer == 0 && hasWater_) {
        const TerrainVertex& twin = Vertex(1, c, r);
        if (twin.waterMaterial >= 0 && v.waterDepth >= 0.0f) {
            const float factor = t.materials_[std::size_t(twin.waterMaterial)].opacityFactor;
            // Loss grows with the square of the depth. With depth 3 and factor 0.5, e is 9 x 0.5 /
            // 15 = 0.3, so 0.7 of the ambient light remains; a sun direction with z 0.5 gives a
            // scale of 1 - 0.3 x 0.25 = 0.925.
            const float e = v.waterDepth * v.waterDepth * factor * (1.0f / 15.0f);
            const float keep = std::max(0.0f, 1.0f - e);
            for (float& a : ambient)
                a *= keep;
            const float h = t.sun_.State().description.direction[2];
            scale = std::max(0.0f, 1.0f - e * h * h);
            for (int k = 0; k < 3; ++k)
                base[k] = std::max(v.material[k], twin.material[k]);
        }
    }
    if (layer == 0 && (t.flags_ & kTerrainSelfShadowing)) {
        t.SetLitVertex(this, c, r);
        // A ground vertex in shadow gets ambient plus its material colour and skips the
        // directional light. Water is not tested for shadow.
        if (!t.IsVertexSunlit(v.base)) {
            for (int k = 0; k < 3; ++k)
                v.sun[k] = std::min(1.0f, ambient[k] + base[k]);
            return;
        }
    }
    float out[4];
    t.sun_.ShadeDirectional(out, scale, base, v.normal);
    // The brighter of ambient and sunlight wins per channel; they are not added.
    for (int k = 0; k < 3; ++k)
        v.sun[k] = std::max(ambient[k], out[k]);
}

// Starts from the stored sunlight and goes through the vertex's light list, keeping the brightest
// value per channel, so the order of the lights does not affect the colour. Specular lights are
// gathered separately in e.
void CTerrainSector::ShadeVertex(TerrainVertex& v, int layer, int c, int r, bool truncateFade) {
    CTerrain& t = *terrain_;
    float d[3] = {v.sun[0], v.sun[1], v.sun[2]};
    float e[3] = {0.0f, 0.0f, 0.0f};
    const float base[4] = {v.material[0], v.material[1], v.material[2], 0.0f};
    const bool underwater =
        layer == 0 && hasWater_ && Vertex(1, c, r).waterMaterial >= 0 && v.waterDepth >= 0.0f;
    for (LightListNode* n = v.lights; n != nullptr; n = n->next) {
        const CLight& light = *n->light;
        const Vector3& lp = light.GetLocalPosition();
        Vector3 dir{lp.x - v.base.x, lp.y - v.base.y, lp.z - v.base.z};
        const float dist = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // A light exactly on the vertex has no direction; the vector then stays zero and a
        // division by zero is avoided.
        if (dist > 0.0f) {
            dir.x /= dist;
            dir.y /= dist;
            dir.z /= dist;
        }
        float scale = 1.0f;
        if (underwater) {
            const float factor = t.materials_[std::size_t(Vertex(1, c, r).waterMaterial)].opacityFactor;
            scale =
                std::max(0.0f, 1.0f - dir.z * dir.z * v.waterDepth * v.waterDepth * factor * (1.0f / 15.0f));
        }
        float out[4];
        light.ShadePoint(out, scale, base, v.normal, dir, dist);
        float* target = (light.GetFlags() & kLightFlagSpecular) ? e : d;
        if (light.GetFlags() & kLightFlagSpecular)
            hasSpecular_ = true;
        for (int k = 0; k < 3; ++k)
            target[k] = std::max(target[k], out[k]);
    }
    const std::uint32_t rr = ColourByte(std::max(d[0], e[0]));
    const std::uint32_t gg = ColourByte(std::max(d[1], e[1]));
    const std::uint32_t bb = ColourByte(std::max(d[2], e[2]));
    // Packed as alpha, red, green, blue. Alpha 0x80 with colours 1.0, 0.5 and 0 gives 0x80FF7F00,
    // since 0.5 truncates to 127.
    v.diffuse = (std::uint32_t(v.alpha) << 24) | (rr << 16) | (gg << 8) | bb;
    const std::uint32_t fade = t.GetEdgeFade(v.base.x, v.base.y, truncateFade);
    // The edge fade occupies the top byte of the specular word; Animate keeps that byte when it
    // replaces the colour below it.
    v.specular = fade << 24;
    // Any light that writes to e sets hasSpecular_ first, so skipping this merge while it is false
    // loses no colour.
    if (hasSpecular_)
        v.specular |= (std::uint32_t(ColourByte(e[0])) << 16) | (std::uint32_t(ColourByte(e[1])) << 8) |
                      ColourByte(e[2]);
}

// With dynamicOnly the stored sunlight is reused, so a full pass must have covered those vertices
// before. The bounds are vertex numbers and inclusive: 0 to 32 covers the whole sector, and a
// range with its start past its end shades nothing.
void CTerrainSector::Light(bool dynamicOnly, int x0, int y0, int x1, int y1) {
    if (!(flags_ & kSectorBuilt) || terrain_ == nullptr)
        return;
    x0 = std::clamp(x0, 0, 32);
    y0 = std::clamp(y0, 0, 32);
    x1 = std::clamp(x1, 0, 32);
    y1 = std::clamp(y1, 0, 32);
    hasSpecular_ = false;
    if (hasWater_) {
        for (int r = y0; r <= y1; ++r)
            for (int c = x0; c <= x1; ++c) {
                TerrainVertex& v = Vertex(1, c, r);
                if (v.waterMaterial < 0)
                    continue;
                if (!dynamicOnly)
                    LightVertexSun(v, 1, c, r);
                ShadeVertex(v, 1, c, r, true);
            }
    }
    for (int r = y0; r <= y1; ++r)
        for (int c = x0; c <= x1; ++c) {
            TerrainVertex& v = Vertex(0, c, r);
            if (!dynamicOnly)
                LightVertexSun(v, 0, c, r);
            ShadeVertex(v, 0, c, r, true);
        }
    flags_ |= kSectorLit;
    // A full pass makes a scheduled relight unnecessary and cancels it; a dynamic pass leaves it
    // waiting, since the sunlight was not renewed.
    if (!dynamicOnly)
        relightDelay_ = -1;
}

// A negative delay means none is waiting. Otherwise the earlier one wins: with 5 pending, a
// request for 3 gives 3 and a request for 9 leaves 5.
void CTerrainSector::ScheduleRelight(int ticks) {
    relightDelay_ = relightDelay_ < 0 ? ticks : std::min(relightDelay_, ticks);
}

// Does not light anything itself; it clears the lit bit, and a later Ensure that asks for lighting
// does the work. A delay of 3 counts down to 2, then 1, and expires on the third call, while 0 or
// 1 expires on the first.
void CTerrainSector::TickRelight() {
    if (!(flags_ & kSectorLit) || relightDelay_ < 0)
        return;
    if (relightDelay_ >= 2) {
        --relightDelay_;
        return;
    }
    relightDelay_ = -1;
    flags_ &= ~kSectorLit;
}

void CTerrainSector::Animate(int stamp) {
    if (!(flags_ & kSectorBuilt) || terrain_ == nullptr)
        return;
    CTerrain& t = *terrain_;
    if (stamp % 3 == 0 && (t.flags_ & kTerrainAnimatedTiles)) {
        for (AnimatedTile& a : animated_) {
            // The draw is made only at frame 0, so a cycle that has begun runs on until it wraps.
            // The draw lies between 1 and 1000, so a chance of 5 passes 5 times in 1000.
            if (a.frame == 0 && a.startChance < 1000) {
                const int draw = int(IsaacNextRandom() % 1000u) + 1;
                if (a.startChance < draw)
                    continue;
            }
            a.frame = (a.frame + 1) % a.frameCount;
            TileBatchEntry& e =
                batches_[std::size_t(a.column) * 4 + std::size_t(a.quarter)][std::size_t(a.entry)];
            SetTileCoordinates(e, a.rotation, (a.position + a.frame) % tilesPerPage_, a.page, false);
        }
    }
    if (!hasWater_ || !(t.flags_ & kTerrainWaterWaves))
        return;
    const Vector3 wind = t.wind_;
    const float strength = t.waveStrength_;
    const Vector3& first = vertices_[kSectorVertexCount].base;
    // Seeding the phase from the first vertex's world position lets waves run on across sector
    // borders, because each further column or row adds the same wind step. Reducing it to within
    // one turn keeps the later sums small.
    float start = std::fmod(wind.x * first.x + wind.y * first.y + kTwoPi, kTwoPi);
    if (!std::isfinite(start))
        start = 0.0f;
    const float T = t.GetWaveTime();
    // No real material is -2, so the first water vertex sets mat and the amplitudes before they
    // are used.
    int previous = -2;
    float shift = 0.0f, lastPhase = 0.0f, amplitude = 0.0f, colourAmplitude = 0.0f;
    const TerrainMaterial* mat = nullptr;
    for (int r = 0; r < kSectorSide; ++r) {
        for (int c = 0; c < kSectorSide; ++c) {
            TerrainVertex& v = Vertex(1, c, r);
            if (v.waterMaterial < 0)
                continue;
            if (v.waterMaterial != previous) {
                previous = v.waterMaterial;
                mat = &t.materials_[std::size_t(v.waterMaterial)];
                const float w = mat->waveFactor;
                amplitude = w * 0.3f * strength;
                colourAmplitude = w * strength * 50.0f;
                const float p = std::fmod(t.timePhase_ * w, kTwoPi);
                // Both values start at 0, so the differences add up to the current material's own
                // phase: 1.0 followed by 2.5 gives 1.0 + 1.5 = 2.5.
                shift += p - lastPhase;
                lastPhase = p;
            }
            const float running = start + float(c) * wind.x + float(r) * wind.y + shift;
            const float D = t.Sine(SineIndex(t.GetWavePhase(c, r) + running));
            std::uint32_t specularWord = v.specular & 0xFF000000u;
            // Only the upper half of the wave adds colour; in a trough the colour bytes become 0
            // and just the edge fade remains.
            if (D >= 0.0f) {
                auto channel = [&](float colour) {
                    const float value = D * colourAmplitude * colour;
                    // Clamping does not remove a NaN, and converting one to an integer is
                    // undefined, so such values become 0 here.
                    if (!std::isfinite(value))
                        return std::uint32_t(0);
                    return std::uint32_t(std::clamp(std::nearbyint(value), 0.0f, 255.0f));
                };
                specularWord |= (channel(mat->red) << 16) | (channel(mat->green) << 8) | channel(mat->blue);
            }
            v.specular = specularWord;
            if (mat->type != 4) {
                Vector3& p = positions_[std::size_t(kSectorVertexCount + r * kSectorSide + c)];
                // Computed from the resting base, so the movement does not build up from call to
                // call. With waveFactor and strength both 1 the amplitude is 0.3, which moves z by
                // up to 0.075 and x and y by up to 0.9. The sideways sway repeats after 8
                // vertices, so it matches at borders 32 units apart.
                p.z = v.base.z + D * amplitude * 0.25f;
                p.x = v.base.x + amplitude * 3.0f * t.Sine(SineIndex(float(c) * (kTwoPi / 8.0f) + T));
                p.y = v.base.y + amplitude * 3.0f * t.Sine(SineIndex(float(r) * (kTwoPi / 8.0f) + T));
            }
        }
    }
}
