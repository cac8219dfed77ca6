/*
 * Turns raw figure meshes into the arrays used for drawing and lighting. Welding merges nearly
 * equal positions and texture coordinates and renumbers the faces, so it has to run before
 * anything built from those numbers. Position blocks and normals are then made from the welded
 * positions, and the normals step also gives the faces the normal numbers that the wedge step
 * reads. Wedges come last: they are the distinct corners, with an index list and padded lighting
 * records. Bounds depend on the positions alone.
 */
#include "models/fake_figure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "models/amf_scene.h"

namespace {

constexpr float kWeldDistance = 0.00001f;

// Welding looks only at kept points in the neighbouring cells of a grid whose
// cells are twice the weld distance wide, so that a large mesh is not compared
// point by point. Any two points closer than the weld distance lie in the same
// or adjacent cells on every axis; the first kept point within the distance is
// the same one a full scan would find.
std::int64_t WeldCell(float c) {
    // Multiplying by 50000 gives cells 0.00002 wide: 0.00003 falls in cell 1 and -0.00001 in cell
    // -1. Rounding down instead of toward zero keeps the cells around zero the same width as the
    // others.
    if (std::fabs(c) < 1.0e12f)
        return static_cast<std::int64_t>(std::floor(double(c) * 50000.0));
    // Far from the origin neighbouring floats are further apart than the weld
    // distance: only equal values can merge, so the value itself is the cell.
    std::uint32_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    // The offset keeps these cells apart from the ordinary ones, whose numbers stay within about
    // 5e16 of zero, while 2^62 is about 4.6e18.
    return (std::int64_t(1) << 62) + std::int64_t(bits);
}

struct CellKey {
    std::int64_t c[3];
    bool operator==(const CellKey& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

struct CellHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t v : k.c) {
            h ^= std::uint64_t(v);
            h *= 1099511628211ull;
        }
        // Multiplication carries bits upward only, so the high half is folded back into the low
        // bits, which a hash table may use to pick its bucket.
        return std::size_t(h ^ (h >> 29));
    }
};

// Kept points by cell; `dims` is 2 or 3.
class WeldGrid {
public:
    explicit WeldGrid(int dims) : dims_(dims) {}

    // The first kept point within the weld distance of p, or -1.
    template <typename Distance> std::int64_t FindFirst(const float* p, Distance distance) const {
        // Searches 27 cells in three dimensions or 9 in two, where the third cell number stays 0.
        // The cells come in no useful order, so the lowest index found so far is carried from one
        // to the next.
        CellKey base;
        if (!CellOf(p, base))
            return -1;
        std::int64_t best = -1;
        const int zRange = dims_ == 3 ? 1 : 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -zRange; dz <= zRange; ++dz) {
                    const CellKey key{{base.c[0] + dx, base.c[1] + dy, base.c[2] + dz}};
                    auto it = cells_.find(key);
                    if (it == cells_.end())
                        continue;
                    for (std::uint32_t index : it->second) {
                        if (best >= 0 && std::int64_t(index) >= best)
                            break; // lists hold increasing numbers
                        if (distance(index) < kWeldDistance)
                            best = index;
                    }
                }
        return best;
    }

    // Indices must be added in increasing order, since FindFirst stops reading a list once it
    // reaches an index no lower than its best. A point with a coordinate that is not finite is
    // left out, so it stays a separate vertex even if an identical one follows.
    void Add(const float* p, std::uint32_t index) {
        CellKey key;
        if (CellOf(p, key))
            cells_[key].push_back(index);
    }

private:
    // Points with an infinite or undefined coordinate are never near anything.
    bool CellOf(const float* p, CellKey& key) const {
        key = CellKey{{0, 0, 0}};
        for (int i = 0; i < dims_; ++i) {
            if (!std::isfinite(p[i]))
                return false;
            key.c[i] = WeldCell(p[i]);
        }
        return true;
    }

    int dims_;
    std::unordered_map<CellKey, std::vector<std::uint32_t>, CellHash> cells_;
};

float Distance3(const Vector3& a, const Vector3& b) {
    Vector3 d;
    VectorSubtract(d, a, b);
    return VectorLength(d);
}

float Distance2(const FigureTexCoord& a, const FigureTexCoord& b) {
    const float du = a.u - b.u;
    const float dv = a.v - b.v;
    return std::sqrt(du * du + dv * dv);
}

void Normalise(Vector3& v, float length) {
    v = {v.x / length, v.y / length, v.z / length};
}

} // namespace

// The corners are stored relative to the centre: x values from 2 to 6 give centre 4 and corners -2
// and 2. The radius is half the box diagonal, which encloses the points but can be larger than the
// tightest sphere.
void CFakeFigure::ComputeBounds() {
    if (positions.empty()) {
        centre = lowerCorner = upperCorner = kZeroVector;
        radius = 0.0f;
        return;
    }
    Vector3 lower{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vector3 upper{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const Vector3& p : positions) {
        // A coordinate that is not a number fails both comparisons and leaves the bounds as they
        // were; this depends on the running value being the first argument.
        lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
        upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
    }
    centre = {(lower.x + upper.x) / 2.0f, (lower.y + upper.y) / 2.0f, (lower.z + upper.z) / 2.0f};
    Vector3 diagonal;
    VectorSubtract(diagonal, upper, lower);
    radius = VectorLength(diagonal) / 2.0f;
    VectorSubtract(lowerCorner, lower, centre);
    VectorSubtract(upperCorner, upper, centre);
}

// Points are compared with kept points, not with ones already merged, so a chain does not collapse
// into one. For x = 0, 0.000008 and 0.000016 the second joins the first, but the third is too far
// from the first and is kept, giving the map 0, 0, 1. The first point of a group supplies its
// position.
void WeldNodeFigure(CFakeFigure& figure, AmfSceneObject* object) {
    // Positions.
    const std::size_t oldPositions = figure.positions.size();
    std::vector<Vector3> kept;
    std::vector<std::uint32_t> positionMap(oldPositions);
    {
        WeldGrid grid(3);
        for (std::size_t j = 0; j < oldPositions; ++j) {
            const Vector3 p = figure.positions[j];
            const float coords[3] = {p.x, p.y, p.z};
            const std::int64_t found =
                grid.FindFirst(coords, [&](std::uint32_t k) { return Distance3(kept[k], p); });
            if (found >= 0) {
                positionMap[j] = std::uint32_t(found);
            } else {
                positionMap[j] = std::uint32_t(kept.size());
                // The index is the place p is about to take in kept, so the distance test can look
                // it up there.
                grid.Add(coords, positionMap[j]);
                kept.push_back(p);
            }
        }
    }
    figure.positions = kept;

    // Morph frames must follow the new numbering, as their entries match the figure's positions by
    // index. The map is many to one, so the last old point of a merged group sets the frame's
    // value. A frame shorter than the old position list is read only as far as it goes.
    if (object) {
        for (AmfMorphFrame& frame : object->morphFrames) {
            std::vector<Vector3> moved(kept.size());
            const std::size_t count = std::min(oldPositions, frame.positions.size());
            for (std::size_t j = 0; j < count; ++j)
                moved[positionMap[j]] = frame.positions[j];
            frame.positions = std::move(moved);
        }
    }

    // Texture coordinates.
    const int oldTexCoords = figure.texCoords.GetSize();
    // Texture coordinates are welded separately from positions, so a seam can share one position
    // and still keep two texture coordinates.
    std::vector<FigureTexCoord> keptUv;
    std::vector<std::uint32_t> texMap(std::size_t(std::max(oldTexCoords, 0)));
    {
        WeldGrid grid(2);
        for (int j = 0; j < oldTexCoords; ++j) {
            const FigureTexCoord t = figure.texCoords[j];
            const float coords[2] = {t.u, t.v};
            const std::int64_t found =
                grid.FindFirst(coords, [&](std::uint32_t k) { return Distance2(keptUv[k], t); });
            if (found >= 0) {
                texMap[std::size_t(j)] = std::uint32_t(found);
            } else {
                texMap[std::size_t(j)] = std::uint32_t(keptUv.size());
                grid.Add(coords, texMap[std::size_t(j)]);
                keptUv.push_back(t);
            }
        }
    }
    figure.texCoords.SetSize(int(keptUv.size()));
    if (!keptUv.empty())
        std::memcpy(figure.texCoords.GetData(), keptUv.data(), keptUv.size() * sizeof(FigureTexCoord));

    // Both kinds of corner number go through their own map, built from the old numbering. A number
    // outside its map is left unchanged.
    for (FakeFace& face : figure.faces)
        for (int k = 0; k < 3; ++k) {
            if (face.position[k] < positionMap.size())
                face.position[k] = positionMap[face.position[k]];
            if (face.texCoord[k] < texMap.size())
                face.texCoord[k] = texMap[face.texCoord[k]];
        }
}

// Stores positions four to a block, with x, y, z and w each in a row of four lanes. Five positions
// need (5 + 3) / 4 = 2 blocks; position 4 takes lane 0 of the second, and the three spare lanes
// repeat position 0.
void BuildNodePositionBlocks(CFakeFigure& figure) {
    const std::size_t n = figure.positions.size();
    const int blocks = int((n + 3) / 4);
    figure.positionBlocks.SetSize(blocks);
    // Without positions there is no first point to fill the lanes with, so this must come before
    // the read below.
    if (blocks == 0)
        return;
    const Vector3 first = figure.positions[0];
    for (int b = 0; b < blocks; ++b)
        for (int lane = 0; lane < 4; ++lane) {
            PositionBlock& block = figure.positionBlocks[b];
            block.x[lane] = first.x;
            block.y[lane] = first.y;
            block.z[lane] = first.z;
            block.w[lane] = 1.0f;
        }
    for (std::size_t j = 0; j < n; ++j) {
        PositionBlock& block = figure.positionBlocks[int(j / 4)];
        block.x[j % 4] = figure.positions[j].x;
        block.y[j % 4] = figure.positions[j].y;
        block.z[j % 4] = figure.positions[j].z;
    }
}

// Computes a unit plane normal for each face, then sums these at the corners and normalises the
// sums. Each face counts equally whatever its area. Afterwards there is exactly one normal per
// position, under the same number.
void BuildNodeNormals(CFakeFigure& figure) {
    const std::size_t n = figure.positions.size();
    figure.normals.clear();

    auto edge = [](const Vector3& from, const Vector3& to) {
        Vector3 e;
        VectorSubtract(e, from, to);
        const float squared = VectorDot(e, e);
        // An edge of length 0.00001 or less keeps its raw length, which avoids dividing by zero or
        // by a tiny number.
        if (squared > 0.0000000001f)
            Normalise(e, std::sqrt(squared));
        return e;
    };
    for (FakeFace& face : figure.faces) {
        // A face with a corner beyond the positions gets a zero plane, so it adds nothing to the
        // sums of its other corners.
        if (face.position[0] >= n || face.position[1] >= n || face.position[2] >= n) {
            face.planeNormal = kZeroVector;
            face.planeDistance = 0.0f;
            continue;
        }
        const Vector3& pa = figure.positions[face.position[0]];
        const Vector3& pb = figure.positions[face.position[1]];
        const Vector3& pc = figure.positions[face.position[2]];
        const Vector3 e1 = edge(pa, pb);
        const Vector3 e2 = edge(pc, pb);
        Vector3 normal;
        // The order of the operands sets the side the normal points to; swapping the edges would
        // flip every normal.
        VectorCross(normal, e2, e1);
        const float length = VectorLength(normal);
        // A face whose corners coincide, as welding can cause, or lie on a line has a cross
        // product of zero. It keeps a zero normal rather than dividing by that length.
        if (length != 0.0f)
            Normalise(normal, length);
        else
            normal = kZeroVector;
        face.planeNormal = normal;
        // Any corner would do here, since a point x lies on the plane when its dot product with
        // the normal equals this distance.
        face.planeDistance = VectorDot(normal, pb);
    }

    // Each face adds its plane once to each of its distinct corners, in face
    // order: the same sums as scanning every face for every vertex.
    std::vector<Vector3> sums(n);
    for (const FakeFace& face : figure.faces) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t w = face.position[k];
            if (w >= n || (k > 0 && face.position[0] == w) || (k > 1 && face.position[1] == w))
                continue;
            VectorAdd(sums[w], sums[w], face.planeNormal);
        }
    }
    figure.normals.reserve(n);
    for (Vector3 sum : sums) {
        const float length = VectorLength(sum);
        // Face normals that cancel out, such as two faces back to back, leave no direction, and
        // the vertex gets a zero normal.
        if (length > 0.00001f)
            Normalise(sum, length);
        else
            sum = kZeroVector;
        figure.normals.push_back(sum);
    }

    for (FakeFace& face : figure.faces)
        for (int k = 0; k < 3; ++k)
            face.normal[k] = face.position[k];

    const int blocks = int((n + 3) / 4);
    figure.normalBlocks.SetSize(blocks);
    for (int b = 0; b < blocks; ++b)
        for (int lane = 0; lane < 4; ++lane) {
            PositionBlock& block = figure.normalBlocks[b];
            block.x[lane] = 1.0f;
            block.y[lane] = 0.0f;
            block.z[lane] = 0.0f;
            block.w[lane] = 1.0f;
        }
    // The loop covers the padding lanes too, repeating the last normal: with five normals, lanes 5
    // to 7 hold normal 4. The padded lighting records made by BuildNodeWedges can point at these
    // lanes. With no positions there are no blocks, so n - 1 is not evaluated.
    for (std::size_t j = 0; j < 4 * std::size_t(blocks); ++j) {
        const Vector3& normal = figure.normals[std::min(j, n - 1)];
        PositionBlock& block = figure.normalBlocks[int(j / 4)];
        block.x[j % 4] = normal.x;
        block.y[j % 4] = normal.y;
        block.z[j % 4] = normal.z;
    }
}

// A wedge is a distinct combination of position, normal and texture coordinate. Two triangles that
// share an edge with equal texture coordinates have six corners but four wedges, and the index
// list names those four six times. The faces need their normal numbers before this runs.
void BuildNodeWedges(CFakeFigure& figure) {
    auto wedgeLess = [](const FigureWedge& a, const FigureWedge& b) {
        if (a.position != b.position)
            return a.position < b.position;
        if (a.normal != b.normal)
            return a.normal < b.normal;
        return a.texCoord < b.texCoord;
    };
    auto wedgeEqual = [](const FigureWedge& a, const FigureWedge& b) {
        return a.position == b.position && a.normal == b.normal && a.texCoord == b.texCoord;
    };
    // The wedge list and the later lookup both build their keys here, so each corner is sure to
    // find its match.
    auto cornerOf = [&](const FakeFace& face, int k) {
        return FigureWedge{std::uint16_t(face.position[k]), std::uint16_t(face.normal[k]),
                           std::uint16_t(face.texCoord[k])};
    };

    std::vector<FigureWedge> wedges;
    wedges.reserve(figure.faces.size() * 3);
    for (const FakeFace& face : figure.faces)
        for (int k = 0; k < 3; ++k)
            wedges.push_back(cornerOf(face, k));
    // Removing duplicates needs equal wedges side by side, and the binary search below needs the
    // same order, so both use wedgeLess.
    std::sort(wedges.begin(), wedges.end(), wedgeLess);
    wedges.erase(std::unique(wedges.begin(), wedges.end(), wedgeEqual), wedges.end());

    figure.wedges.SetSize(int(wedges.size()));
    if (!wedges.empty())
        std::memcpy(figure.wedges.GetData(), wedges.data(), wedges.size() * sizeof(FigureWedge));

    figure.indices.SetSize(int(figure.faces.size() * 3));
    int next = 0;
    for (const FakeFace& face : figure.faces)
        for (int k = 0; k < 3; ++k) {
            const FigureWedge corner = cornerOf(face, k);
            // The corner is known to be in the list, so the first wedge not less than it is the
            // corner itself, and its place is the index.
            const auto it = std::lower_bound(wedges.begin(), wedges.end(), corner, wedgeLess);
            figure.indices[next++] = std::uint16_t(it - wedges.begin());
        }

    struct Pair {
        std::uint16_t position;
        std::uint16_t normal;
    };
    // Lighting does not depend on texture coordinates, so wedges that differ only in those share
    // one record. Sorting has put them next to each other, which makes a comparison with the last
    // pair enough.
    std::vector<Pair> pairs;
    pairs.reserve(wedges.size());
    for (const FigureWedge& w : wedges) // sorted by position, then normal
        if (pairs.empty() || pairs.back().position != w.position || pairs.back().normal != w.normal)
            pairs.push_back({w.position, w.normal});
    const std::size_t used = pairs.size();
    const std::size_t padded = (used + 3) / 4 * 4;
    figure.lighting.SetSize(int(padded));
    for (std::size_t i = 0; i < padded; ++i) {
        LightingRecord& record = figure.lighting[int(i)];
        if (i < used) {
            record.position = pairs[i].position;
            record.normal = pairs[i].normal;
        } else {
            // Padding repeats the last position but steps the normal number on. With five
            // positions all in use, records 5 to 7 have position 4 and normals 5, 6 and 7, which
            // are the padding lanes BuildNodeNormals filled with normal 4. With no pairs the
            // padded size is 0 and the loop does not run.
            record.position = pairs[used - 1].position;
            record.normal = std::uint16_t(pairs[used - 1].normal + (i - used + 1));
        }
    }
}

// Figures and scene objects are matched by index, so both lists must be in the same order. A
// figure past the end of the objects is welded without morph frames.
void WeldVerticesAMF(CFakeFigureArray& figures, std::vector<AmfSceneObject>& objects) {
    for (std::size_t i = 0; i < figures.size(); ++i)
        WeldNodeFigure(*figures[i], i < objects.size() ? &objects[i] : nullptr);
}

void BuildPositionBlocksAMF(CFakeFigureArray& figures) {
    for (auto& figure : figures)
        BuildNodePositionBlocks(*figure);
}

void BuildNormalsAMF(CFakeFigureArray& figures) {
    for (auto& figure : figures)
        BuildNodeNormals(*figure);
}

void BuildWedgesAMF(CFakeFigureArray& figures) {
    for (auto& figure : figures)
        BuildNodeWedges(*figure);
}
