/*
 * Serialises meshes, bones, tracks and animation records into the game's binary layouts, and
 * builds the sample models from them. Small helpers append one mesh array each, and the figure
 * writers differ in how they arrange those arrays and their counts. Shape builders such as the box
 * fill a mesh and hand it to the plain figure writer. The resulting bytes gather in a model set,
 * which becomes up to three nested packs inside an outer pack. The last function runs this whole
 * chain and writes figures.res and menus.res to disk.
 */
#include "writers/figure_writer.h"
#include "writers/byte_appender.h"
#include "writers/sample_unit_animations.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "writers/effect_model_writer.h"
#include "writers/menu_model_writer.h"
#include "writers/reg_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_environment.h"
#include "writers/sample_human_figure.h"
#include "writers/sample_mob.h"
#include "writers/sample_portraits.h"

namespace figurewriter {

namespace {

using namespace writerbytes;




void V3(Bytes& out, const Vec& v) {
    F32(out, v.x);
    F32(out, v.y);
    F32(out, v.z);
}

// A normal block holds four normals by component: four x, four y, four z, then four of a fourth
// component. The floats go out in that stored order, so whoever fills a block must already have it
// laid out this way.
void Normals(Bytes& out, const Mesh& mesh) {
    for (const auto& block : mesh.normals)
        for (float f : block)
            F32(out, f);
}
void TexCoords(Bytes& out, const Mesh& mesh) {
    for (const auto& t : mesh.texCoords) {
        F32(out, t.first);
        F32(out, t.second);
    }
}
void Indices(Bytes& out, const Mesh& mesh) {
    for (std::uint16_t i : mesh.indices)
        U16(out, i);
}
// A wedge is three indices: position, normal and texture coordinate, in that order. The triangle
// indices point at wedges, not at positions, so one position can carry different normals or
// coordinates on different faces.
void Wedges(Bytes& out, const Mesh& mesh) {
    for (const auto& w : mesh.wedges)
        for (std::uint16_t v : w)
            U16(out, v);
}
void Lighting(Bytes& out, const Mesh& mesh) {
    for (const auto& l : mesh.lighting)
        for (std::uint16_t v : l)
            U16(out, v);
}

// Ten words: all the counts stand here together, because the arrays that follow carry none of
// their own. The counts keep the same order as the arrays in CurrentTail, so a change to one order
// needs the same change in the other. The normal count is in blocks of four, not in single
// normals.
void CurrentHeader(Bytes& out, std::uint32_t magic, std::uint32_t blocks, const Mesh& mesh) {
    U32(out, magic);
    U32(out, blocks);
    U32(out, static_cast<std::uint32_t>(mesh.normals.size()));
    U32(out, static_cast<std::uint32_t>(mesh.texCoords.size()));
    U32(out, static_cast<std::uint32_t>(mesh.indices.size()));
    U32(out, static_cast<std::uint32_t>(mesh.wedges.size()));
    U32(out, static_cast<std::uint32_t>(mesh.lighting.size()));
    U32(out, 0);
    U32(out, mesh.material);
    U32(out, mesh.textureType);
}

void CurrentTail(Bytes& out, const Mesh& mesh) {
    Normals(out, mesh);
    TexCoords(out, mesh);
    Indices(out, mesh);
    Wedges(out, mesh);
    Lighting(out, mesh);
}

// Grouped by field, not by shape: the centres of all N shapes come first, then all the first
// corners, all the second corners and all the radii. With eight shapes that is 24 vectors followed
// by 8 floats.
template <std::size_t N> void ShapeBounds(Bytes& out, const std::array<Bounds, N>& bounds) {
    for (const Bounds& b : bounds)
        V3(out, b.centre);
    for (const Bounds& b : bounds)
        V3(out, b.first);
    for (const Bounds& b : bounds)
        V3(out, b.second);
    for (const Bounds& b : bounds)
        F32(out, b.radius);
}

// One block of four vertices in all its N shapes, grouped by axis: x of every shape, then y, then
// z. With eight shapes each axis takes 32 floats and the block 96, and the four x values of shape
// 2 start at float 8.
template <std::size_t N> void ShapeBlock(Bytes& out, const std::array<PosBlock, N>& shapes) {
    for (int row = 0; row < 3; ++row)
        for (const PosBlock& s : shapes) {
            const float* r = row == 0 ? s.x : row == 1 ? s.y : s.z;
            for (int j = 0; j < 4; ++j)
                F32(out, r[j]);
        }
}

Bytes PackOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
    reswriter::ResPackWriter pack;
    for (const auto& e : entries)
        pack.Add(e.first, e.second);
    return pack.Build();
}

} // namespace

// The version character fills the top byte of the magic word. Passing '8' (0x38) would give
// 0x38474946, the word that WriteMorphFig writes, and so label a single shape as the eight-shape
// layout. Unlike in ShapeBlock, each position block is written whole, x, y and z, before the next
// one.
Bytes WritePlainFig(const Mesh& mesh, const std::vector<PosBlock>& blocks, const Bounds& bounds,
                    char version) {
    Bytes out;
    CurrentHeader(out, 0x474946u | std::uint32_t(std::uint8_t(version)) << 24,
                  static_cast<std::uint32_t>(blocks.size()), mesh);
    V3(out, bounds.centre);
    V3(out, bounds.first);
    V3(out, bounds.second);
    F32(out, bounds.radius);
    for (const PosBlock& b : blocks) {
        for (float f : b.x)
            F32(out, f);
        for (float f : b.y)
            F32(out, f);
        for (float f : b.z)
            F32(out, f);
    }
    CurrentTail(out, mesh);
    return out;
}

Bytes WriteMorphFig(const Mesh& mesh, const std::vector<std::array<PosBlock, 8>>& blocks,
                    const std::array<Bounds, 8>& bounds) {
    Bytes out;
    CurrentHeader(out, 0x38474946u, static_cast<std::uint32_t>(blocks.size()), mesh);
    ShapeBounds(out, bounds);
    for (const auto& shapes : blocks)
        ShapeBlock(out, shapes);
    CurrentTail(out, mesh);
    return out;
}

// The older layout has six shapes and no magic word. Material and texture type come first, and
// each array has its count directly in front of it, so a reader has to walk the arrays in order.
// The triangle indices come last here, after the wedges and lighting, while CurrentTail puts them
// before both.
Bytes WriteOldFig(const Mesh& mesh, const std::vector<std::array<PosBlock, 6>>& blocks,
                  const std::array<Bounds, 6>& bounds, std::uint32_t skipped) {
    Bytes out;
    U32(out, mesh.material);
    U32(out, mesh.textureType);
    ShapeBounds(out, bounds);
    U32(out, static_cast<std::uint32_t>(blocks.size()));
    for (const auto& shapes : blocks)
        ShapeBlock(out, shapes);
    U32(out, static_cast<std::uint32_t>(mesh.normals.size()));
    Normals(out, mesh);
    U32(out, static_cast<std::uint32_t>(mesh.texCoords.size()));
    TexCoords(out, mesh);
    U32(out, skipped);
    // Each skipped record is 52 filler bytes. The non-zero fill makes a reader that fails to step
    // over them pick up values that stand out, where zeros could pass for data.
    out.insert(out.end(), std::size_t(skipped) * 52, std::uint8_t(0xAB));
    U32(out, static_cast<std::uint32_t>(mesh.wedges.size()));
    Wedges(out, mesh);
    U32(out, static_cast<std::uint32_t>(mesh.lighting.size()));
    Lighting(out, mesh);
    U32(out, static_cast<std::uint32_t>(mesh.indices.size()));
    Indices(out, mesh);
    return out;
}

// Makes one triangle per position block, using the first three of its four vertices. Block 1
// therefore uses vertices 4, 5 and 6, but wedges 3, 4 and 5, since wedges are numbered without
// gaps. The caller supplies the positions and must pass as many blocks as it asked for here.
// Indices are 16 bits wide, so vertex numbers stay correct up to 16384 blocks.
Mesh SimpleMesh(std::uint32_t blocks) {
    Mesh mesh;
    mesh.material = 3;
    mesh.textureType = 1;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::array<float, 16> normal{};
        for (int j = 0; j < 4; ++j) {
            normal[8 + j] = 1.0f; // +z
            // The fourth component differs by block, 0.5 for the first and 1.0 for the second, so
            // the blocks' normals can be told apart.
            normal[12 + j] = 0.5f * float(b + 1);
        }
        mesh.normals.push_back(normal);
        for (std::uint16_t k = 0; k < 3; ++k) {
            const std::uint16_t vertex = static_cast<std::uint16_t>(4 * b + k);
            mesh.texCoords.push_back({0.25f * float(k), 0.5f * float(k % 2)});
            // The vertex number serves as the normal number too, which works because there is one
            // block of four normals per block of four positions.
            mesh.wedges.push_back({vertex, vertex, static_cast<std::uint16_t>(mesh.texCoords.size() - 1)});
            mesh.indices.push_back(static_cast<std::uint16_t>(mesh.wedges.size() - 1));
            mesh.lighting.push_back({vertex, vertex});
        }
    }
    return mesh;
}

Bytes WriteFlatQuadFig(float halfX, float halfY, float radius, bool bothSides) {
    Mesh mesh;
    mesh.material = 0;
    mesh.textureType = 1;
    std::array<float, 16> normal{};
    for (int j = 0; j < 4; ++j) {
        normal[8 + j] = 1.0f;
        normal[12 + j] = 1.0f;
    }
    mesh.normals.push_back(normal);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (std::uint16_t k = 0; k < 4; ++k) {
        mesh.texCoords.push_back({uv[k][0], uv[k][1]});
        mesh.wedges.push_back({k, k, k});
        mesh.lighting.push_back({k, k});
    }
    mesh.indices = {0, 1, 2, 1, 3, 2};
    // The same two triangles again with their corners in reverse order, so that culling by winding
    // keeps one pair from either side. They reuse the four wedges and so keep the same normal;
    // only the index count grows, from 6 to 12.
    if (bothSides)
        mesh.indices.insert(mesh.indices.end(), {0, 2, 1, 1, 2, 3});
    PosBlock quad;
    const float x[4] = {-halfX, -halfX, halfX, halfX}, y[4] = {-halfY, halfY, -halfY, halfY};
    for (int j = 0; j < 4; ++j) {
        quad.x[j] = x[j];
        quad.y[j] = y[j];
    }
    const Bounds bounds{{0, 0, 0}, {-halfX, -halfY, 0}, {halfX, halfY, 0}, radius};
    return WritePlainFig(mesh, {quad}, bounds);
}

// Builds 8 positions in two blocks, 6 normals, 4 shared texture coordinates, 24 wedges and 36
// indices. Each face has its own four wedges, because a corner belongs to three faces with
// different normals. The bounds are written as given and not checked against the corners, so the
// caller has to keep them in step.
Bytes WriteBoxFig(const Vec& minimum, const Vec& maximum, const Bounds& bounds, std::uint32_t material) {
    Mesh mesh;
    mesh.material = material;
    mesh.textureType = 1;
    // Corner i takes the maximum in x for bit 0, in y for bit 1, in z for bit 2.
    std::vector<PosBlock> blocks(2);
    Vec corner[8];
    for (int i = 0; i < 8; ++i) {
        // Corner 5 is binary 101, so it takes the maximum x, minimum y and maximum z. It lands in
        // block 1, lane 1, which is position number 4 * 1 + 1 = 5 again, so the wedges can use
        // corner numbers directly.
        corner[i] = Vec{(i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y,
                        (i & 4) ? maximum.z : minimum.z};
        blocks[std::size_t(i / 4)].x[i % 4] = corner[i].x;
        blocks[std::size_t(i / 4)].y[i % 4] = corner[i].y;
        blocks[std::size_t(i / 4)].z[i % 4] = corner[i].z;
    }
    // Faces by axis and side: their four corners around the face and the
    // outward normal. Normal i lights face i.
    struct Face {
        int corners[4];
        float normal[3];
    };
    const Face faces[6] = {
        {{0, 2, 6, 4}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 1, 5, 4}, {0, -1, 0}},
        {{2, 3, 7, 6}, {0, 1, 0}},  {{0, 1, 3, 2}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
    };
    // Two blocks have room for eight normals; the last two lanes of the second stay zero and no
    // wedge names them.
    mesh.normals.assign(2, std::array<float, 16>{});
    const std::pair<float, float> uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& t : uv)
        mesh.texCoords.push_back(t);
    for (std::uint16_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        // Normal f sits in block f / 4, lane f % 4, with its components four floats apart. Face 5
        // is block 1, lane 1, so its x, y, z and fourth component go to floats 1, 5, 9 and 13.
        auto& normals = mesh.normals[f / 4];
        for (int a = 0; a < 3; ++a)
            normals[std::size_t(4 * a + f % 4)] = face.normal[a];
        normals[std::size_t(12 + f % 4)] = 1.0f;
        // Lighting records name the normal, then the position it is lit at.
        mesh.lighting.push_back({f, static_cast<std::uint16_t>(face.corners[0])});
        const auto first = static_cast<std::uint16_t>(mesh.wedges.size());
        for (std::uint16_t k = 0; k < 4; ++k)
            mesh.wedges.push_back({static_cast<std::uint16_t>(face.corners[k]), f, k});
        // Counter-clockwise seen from outside: the object pass culls the
        // faces the screen shows clockwise. Flip when the corners run the
        // other way round the normal.
        const Vec& p0 = corner[face.corners[0]];
        const Vec& p1 = corner[face.corners[1]];
        const Vec& p2 = corner[face.corners[2]];
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        // The cross product of two edges from corner 0, dotted with the outward normal: positive
        // when the corners already run counter-clockwise seen from outside. Faces 0 and 1 list
        // their corners in the same direction but have opposite normals, so face 1 keeps its order
        // and face 0 is flipped. A face without area gives 0 and takes the flipped order.
        const float along = (ay * bz - az * by) * face.normal[0] + (az * bx - ax * bz) * face.normal[1] +
                            (ax * by - ay * bx) * face.normal[2];
        const std::uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        const std::uint16_t flipped[6] = {0, 2, 1, 0, 3, 2};
        // The orders count within the face, so the face's first wedge is added: face 2 starts at
        // wedge 8 and uses wedges 8 to 11.
        for (std::uint16_t k : (along > 0.0f ? order : flipped))
            mesh.indices.push_back(static_cast<std::uint16_t>(first + k));
    }
    return WritePlainFig(mesh, blocks, bounds);
}

// Each link is a part's name followed by its parent's. Both have their length in front and no
// terminator, so an empty parent takes just a zero length.
Bytes WriteLinkTable(const std::vector<std::pair<std::string, std::string>>& links) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(links.size()));
    for (const auto& link : links) {
        for (const std::string* s : {&link.first, &link.second}) {
            U32(out, static_cast<std::uint32_t>(s->size()));
            out.insert(out.end(), s->begin(), s->end());
        }
    }
    return out;
}

// Six bare vectors with no count, so the reader must know the number. WriteBoneCorners does the
// same with eight, and only the size tells the two forms apart.
Bytes WriteBonePoints(const std::array<Vec, 6>& points) {
    Bytes out;
    for (const Vec& v : points)
        V3(out, v);
    return out;
}

Bytes WriteBoneCorners(const std::array<Vec, 8>& corners) {
    Bytes out;
    for (const Vec& v : corners)
        V3(out, v);
    return out;
}

// Rotations and positions carry separate counts, so one may be empty or shorter than the other.
// For the morph frames, the frame count and a single vertex count come before all the vectors.
Bytes WriteTrack(const Track& track) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(track.rotations.size()));
    for (const auto& q : track.rotations)
        for (float f : q)
            F32(out, f);
    U32(out, static_cast<std::uint32_t>(track.positions.size()));
    for (const Vec& v : track.positions)
        V3(out, v);
    U32(out, static_cast<std::uint32_t>(track.frames.size()));
    U32(out, track.vertexCount);
    for (const auto& frame : track.frames) {
        // Frames have no size of their own in the data, so one of a different length would shift
        // every vector after it. The exception leaves nothing half written, as the bytes are still
        // local.
        if (frame.size() != track.vertexCount)
            throw std::invalid_argument("a morph frame must hold one vector per vertex");
        for (const Vec& v : frame)
            V3(out, v);
    }
    return out;
}

Bytes WriteAnimationDatabase(float sizeAtMorph0, float referenceSize, float sizeAtMorph1,
                             const std::vector<AnimationEntry>& records) {
    Bytes out;
    U32(out, 0);
    U32(out, static_cast<std::uint32_t>(records.size()));
    out.insert(out.end(), 24, 0);
    F32(out, sizeAtMorph0);
    F32(out, referenceSize);
    F32(out, sizeAtMorph1);
    for (const AnimationEntry& r : records) {
        // The name field is 16 bytes, zero filled, so the limit of 15 leaves at least one zero at
        // its end. It also keeps the copy below inside the buffer.
        if (r.name.size() > 15)
            throw std::invalid_argument("animation names hold at most 15 characters");
        Bytes name(16, 0);
        std::memcpy(name.data(), r.name.data(), r.name.size());
        out.insert(out.end(), name.begin(), name.end());
        U32(out, static_cast<std::uint32_t>(r.value));
        U32(out, r.flags);
        U32(out, r.requirement);
        U32(out, r.chance);
        U32(out, r.length);
        for (std::int32_t mark : r.stepMarks)
            U32(out, static_cast<std::uint32_t>(mark));
        U32(out, r.strike);
        U32(out, r.soundFrame);
        for (std::int32_t number : r.soundNumbers)
            U32(out, static_cast<std::uint32_t>(number));
        F32(out, r.groundSpeed);
        out.insert(out.end(), 8, 0);
    }
    return out;
}

// Picks the contents by name: "mod" gives the parts and the link table, "bon" the bones, and any
// other string falls through to the animations without an error.
Bytes BuildModelPack(const ModelSet& set, const char* which) {
    const std::string kind = which;
    if (kind == "mod") {
        // A copy, because the link table is appended as one more entry, stored under the model's
        // own name, and the set must stay unchanged.
        auto entries = set.parts;
        entries.emplace_back(set.model, WriteLinkTable(set.links));
        return PackOf(entries);
    }
    if (kind == "bon")
        return PackOf(set.bones);
    // One level deeper than the others: each animation is a pack of its own, holding one track per
    // part.
    std::vector<std::pair<std::string, Bytes>> animations;
    for (const auto& animation : set.animations)
        animations.emplace_back(animation.first, PackOf(animation.second));
    return PackOf(animations);
}

// The .mod entry is always added, while the other two depend on the set's flags. A set with its
// flag off gets no entry at all, not an empty pack.
void AddModelSet(reswriter::ResPackWriter& pack, const ModelSet& set) {
    pack.Add(set.model + ".mod", BuildModelPack(set, "mod"));
    if (set.withBones)
        pack.Add(set.model + ".bon", BuildModelPack(set, "bon"));
    if (set.withAnimations)
        pack.Add(set.model + ".anm", BuildModelPack(set, "anm"));
}

namespace {

// The position in this table is the row number given to the rectangle functions, so moving a line
// gives its button another rectangle. If kMenuRectRowCount grows without new lines here, the added
// rows hold null names.
const char* const kMenuRectRows[kMenuRectRowCount][2] = {
    {"MainMenu", "NewGame"}, {"MainMenu", "LoadGame"}, {"MainMenu", "ExitGame"},
    {"MainMenu", "Options"}, {"MainMenu", "Credits"},  {"MainMenu", "Multiplayer"},
    {"EscMenu", "SaveGame"}, {"EscMenu", "LoadGame"},  {"EscMenu", "ResumeGame"},
    {"EscMenu", "ExitMM"},   {"EscMenu", "Options"},
};

Bytes MenuRectsOf(const std::function<MenuRectangle(int)>& rectOf) {
    regwriter::RegFileWriter reg;
    for (int i = 0; i < kMenuRectRowCount; ++i) {
        const MenuRectangle r = rectOf(i);
        reg.AddIntArray(kMenuRectRows[i][0], kMenuRectRows[i][1], {r.left, r.top, r.right, r.bottom});
    }
    return reg.Build();
}

} // namespace

Bytes WriteMenuRects() {
    // Row 3 gives 30, 60, 35, 65: the numbers follow from the row, so each rectangle read back can
    // be matched to its row.
    return MenuRectsOf([](int i) { return MenuRectangle{10 * i, 20 * i, 10 * i + 5, 20 * i + 5}; });
}

// Main menu rows are 50 apart and 40 high: row 2 spans 300 to 340. Escape menu rows count again
// from zero and are 60 apart and 50 high, so its second button spans 230 to 280. Both leave a gap
// of 10.
MenuRectangle SampleMenuRect(int row) {
    // The main menu's buttons stand in a column on the left of the scene,
    // the escape menu's in a column in the middle of the screen.
    if (row < kSampleEscapeMenuFirstRow)
        return MenuRectangle{40, 200 + 50 * row, 240, 240 + 50 * row};
    const int i = row - kSampleEscapeMenuFirstRow;
    return MenuRectangle{300, 170 + 60 * i, 500, 220 + 60 * i};
}

Bytes WriteSampleMenuRects() {
    return MenuRectsOf(SampleMenuRect);
}

// Turns each part into a box with its bounds, a link and a bone. The first part is the root and
// every later part hangs directly from it, so the order of the list matters and deeper chains
// cannot be expressed.
ModelSet FootprintModelSet(const std::string& model, const std::vector<FootprintPart>& parts) {
    ModelSet set;
    set.model = model;
    set.withAnimations = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const FootprintPart& part = parts[i];
        const Vec centre{(part.minimum.x + part.maximum.x) / 2.0f, (part.minimum.y + part.maximum.y) / 2.0f,
                         (part.minimum.z + part.maximum.z) / 2.0f};
        // The two bounds corners are relative to the centre, while the box itself keeps its own
        // coordinates. For the sample wall, z from 0 to 2.5 gives centre 1.25 and corners at -1.25
        // and 1.25; the radius is the half diagonal, about 3.26.
        const Vec first{part.minimum.x - centre.x, part.minimum.y - centre.y, part.minimum.z - centre.z};
        const Vec second{part.maximum.x - centre.x, part.maximum.y - centre.y, part.maximum.z - centre.z};
        const float radius = std::sqrt(second.x * second.x + second.y * second.y + second.z * second.z);
        const Bounds bounds{centre, first, second, radius};
        set.parts.emplace_back(part.name, WriteBoxFig(part.minimum, part.maximum, bounds, part.material));
        set.links.emplace_back(part.name, i == 0 ? std::string() : parts[0].name);
        std::array<Vec, 8> at;
        // The same rest point in all eight corners, so the bone does not vary between them.
        at.fill(part.rest);
        set.bones.emplace_back(part.name, WriteBoneCorners(at));
    }
    return set;
}

std::vector<ModelSet> SampleFootprintModels() {
    // The bridge's rail is modelled around its own origin, and its place is only in the rest
    // point: 1.4 to the side, near the deck's edge at 1.5, and 0.3 up, the height of the deck's
    // top.
    return {
        FootprintModelSet("fpwall", {{"wall", {-3.0f, -0.3f, 0.0f}, {3.0f, 0.3f, 2.5f}, {}, kStone}}),
        FootprintModelSet("fpfence", {{"FENCE", {-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 1.0f}, {}, kWood}}),
        FootprintModelSet(
            "fpbridge", {{"BASEdeck", {-1.5f, -8.0f, 0.0f}, {1.5f, 8.0f, 0.3f}, {}, kWood},
                         {"fencerail", {-0.1f, -8.0f, 0.0f}, {0.1f, 8.0f, 0.9f}, {1.4f, 0.0f, 0.3f}, kWood}}),
        FootprintModelSet("fpmarker", {{"EMPTYflag", {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 3.0f}, {}, kCloth}}),
    };
}

void WriteSampleFigurePacks(const std::string& resourcesFolder) {
    std::filesystem::create_directories(resourcesFolder);

    // A box-shaped body with an arm on a bone, and a two-second wave.
    PosBlock body;
    const float bx[4] = {-1, 1, 1, -1}, by[4] = {-1, -1, 1, 1};
    for (int j = 0; j < 4; ++j) {
        body.x[j] = bx[j];
        body.y[j] = by[j];
        body.z[j] = 0.0f;
    }
    PosBlock arm;
    for (int j = 0; j < 4; ++j) {
        arm.x[j] = 0.2f * bx[j];
        arm.y[j] = 0.2f * by[j];
        arm.z[j] = float(j);
    }
    Bounds bodyBounds{{0, 0, 0}, {-1, -1, 0}, {1, 1, 0}, 1.5f};
    Bounds armBounds{{0, 0, 1.5f}, {-0.2f, -0.2f, -1.5f}, {0.2f, 0.2f, 1.5f}, 1.6f};

    // Skin, so that the game lights it as a unit's body.
    Mesh mesh = SimpleMesh(1);
    mesh.material = kSkin;
    ModelSet set;
    set.model = "sample";
    set.parts = {{"body", WritePlainFig(mesh, {body}, bodyBounds)},
                 {"arm", WritePlainFig(mesh, {arm}, armBounds)}};
    set.links = {{"body", ""}, {"arm", "body"}};
    std::array<Vec, 8> shoulder;
    // Unlike the footprint models, the corners differ here: x runs from 1.0 to 1.7, so a reader
    // that picks or blends the wrong corner gives a visibly different shoulder.
    for (int k = 0; k < 8; ++k)
        shoulder[std::size_t(k)] = Vec{1.0f + 0.1f * float(k), 0.0f, 1.0f};
    set.bones = {{"body", WriteBoneCorners({})}, {"arm", WriteBoneCorners(shoulder)}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    Track wave;
    // Quaternions with the scalar first: no turn, a quarter turn about x (0.7071068 is the sine
    // and cosine of 45 degrees), and no turn again. The last key equals the first, so the loop
    // closes without a jump.
    wave.rotations = {{1, 0, 0, 0}, {0.7071068f, 0.7071068f, 0, 0}, {1, 0, 0, 0}};
    set.animations = {{"wave", {{"body", WriteTrack(still)}, {"arm", WriteTrack(wave)}}}};

    reswriter::ResPackWriter figures;
    AddModelSet(figures, set);
    // The sample zones' objects: a rock, a hut, an oak, a torch on its post, a
    // lever and the bodies of the human and wolf units.
    for (const ModelSet& still :
         {FootprintModelSet("st.rock1", {{"rock", {-1.2f, -1.0f, 0.0f}, {1.2f, 1.0f, 1.4f}, {}, kStone}}),
          FootprintModelSet("bd.hut", {{"hut",
                                        {-writers::kSampleHutHalfWidth, -writers::kSampleHutHalfDepth, 0.0f},
                                        {writers::kSampleHutHalfWidth, writers::kSampleHutHalfDepth,
                                         writers::kSampleHutHeight},
                                        {},
                                        kWood}}),
          FootprintModelSet("st.torch", {{"post", {-0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 1.6f}, {}, kWood}}),
          FootprintModelSet("tr.oak", {{"trunk", {-0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 4.0f}, {}, kWood}}),
          FootprintModelSet("unhuma", SampleHumanParts()),
          FootprintModelSet("unwolf", {{"body", {-0.8f, -0.3f, 0.0f}, {0.8f, 0.3f, 0.9f}, {}, kLeather}}),
          FootprintModelSet(
              "lever01",
              {{"base", {-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 0.4f}, {}, kStone},
               {"handle", {-0.05f, -0.05f, 0.0f}, {0.05f, 0.05f, 0.8f}, {0.0f, 0.0f, 0.4f}, kMetal}})})
        AddModelSet(figures, still);
    // The sky dome the client world draws around the camera.
    figures.Add("nask0sky.fig", writers::WriteSkyDomeFigure());
    // The record's name matches the key of the animation in the sample set above; rename both
    // together.
    figures.Add("sample.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"wave", 0, kLoops, 0, 100, 2}}));
    sampleanim::AddSampleUnitAnimations(figures);
    // The menu screens' standing model and the interface's quad figure.
    AddMenuModels(figures);
    // The figures of flying arrows and of the client's bird.
    AddEffectModels(figures);
    // The portrait row's heads.
    writers::AddPortraitHeads(figures);
    figures.WriteFile((std::filesystem::path(resourcesFolder) / "figures.res").string());

    reswriter::ResPackWriter menus;
    menus.Add("menus.reg", WriteSampleMenuRects());
    menus.WriteFile((std::filesystem::path(resourcesFolder) / "menus.res").string());
}

} // namespace figurewriter
