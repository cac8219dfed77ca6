/*
 * Generates the environment textures and the sky dome by formula. The texture painters fill square
 * pixel buffers that Image turns into picture files for the pack. MakeSkyDome lays out rings of
 * vertices and a pole, packs them into blocks of four and joins them with triangles facing
 * inwards; WriteSkyDomeFigure turns the result into a figure file.
 */
#include "writers/sample_environment.h"

#include <algorithm>
#include <cmath>

#include "writers/mmp_writer.h"
#include "writers/res_writer.h"

namespace writers {

namespace {

using Pixels = std::vector<std::uint32_t>;

// The side must be the one the pixels were painted with, since the buffer carries no size of its
// own.
std::vector<std::uint8_t> Image(std::uint32_t side, const Pixels& pixels) {
    MmpFile f;
    f.width = f.height = side;
    f.format = kMmpFormat8888;
    f.levels = MipChain(pixels, side, side, kMmpFormat8888, 1);
    return BuildMmp(f);
}

// Clamping lets the painters pass values below 0 outside their shapes, which become fully
// transparent. An alpha of 0.5 rounds to 128, and any alpha already in the colour is replaced.
std::uint32_t WithAlpha(std::uint32_t rgb, float alpha) {
    const auto a = std::uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    return a << 24 | (rgb & 0xFFFFFFu);
}

// An atlas of columns x rows cells, each holding a soft oval of the colour
// whose alpha falls from the middle to 0 at the cell's edge; `squash` narrows
// it across.
Pixels Blobs(std::uint32_t side, int columns, int rows, std::uint32_t rgb, float squash) {
    Pixels p(std::size_t(side) * side);
    const float cw = float(side) / float(columns), ch = float(side) / float(rows);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // Sampling at pixel centres keeps each cell symmetric: in a cell 16 wide, columns 7
            // and 8 lie equally far from the middle.
            const float u = (float(x) + 0.5f) / cw, v = (float(y) + 0.5f) / ch;
            // The offset runs from -1 to 1 across the cell before the division. A squash of 0.5
            // doubles it, so the oval fills only the middle half of the width.
            const float dx = (u - std::floor(u) - 0.5f) * 2.0f / squash;
            const float dy = (v - std::floor(v) - 0.5f) * 2.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            p[std::size_t(y) * side + x] = WithAlpha(rgb, 1.0f - d);
        }
    return p;
}

// Sixteen frames of a drifting cloud, four by four.
Pixels Cloud(std::uint32_t side) {
    Pixels p(std::size_t(side) * side);
    const float cell = float(side) / 4.0f;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // Frames count along the rows: with cells of 32, pixel (40, 70) falls in column 1 of
            // row 2, which is frame 9.
            const int frame = int(float(x) / cell) + 4 * int(float(y) / cell);
            const float u = std::fmod(float(x), cell) / cell, v = std::fmod(float(y), cell) / cell;
            // Dividing the turn by 15 rather than 16 brings frame 15 back to the phase of frame 0.
            const float phase = float(frame) * 0.41887903f; // 2 pi / 15
            const float wave =
                0.5f + 0.25f * std::sin(u * 6.2831855f + phase) * std::cos(v * 6.2831855f - phase);
            const float dx = u - 0.5f, dy = v - 0.5f;
            // Reaches 0 half a cell from the middle, so neighbouring frames do not bleed into each
            // other. The wave stays between 0.25 and 0.75, which bounds the alpha as well.
            const float edge = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
            p[std::size_t(y) * side + x] = WithAlpha(0xE8F0FF, wave * edge);
        }
    return p;
}

// Four columns: a streak at the bottom (v 0.75..1) and a flake above it
// (v 0.5..0.74); the top half is empty.
Pixels RainSnow(std::uint32_t side) {
    Pixels p(std::size_t(side) * side, 0);
    for (std::uint32_t y = side / 2; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const float u = std::fmod(float(x) + 0.5f, float(side) / 4.0f) / (float(side) / 4.0f);
            const float v = (float(y) + 0.5f) / float(side);
            float alpha = 0.0f;
            std::uint32_t rgb = 0xFFFFFF;
            if (v >= 0.75f) {
                // Fades to nothing at the sides of the column and grows downwards, towards 0.6 in
                // the middle of the bottom edge.
                alpha = (1.0f - std::abs(u - 0.5f) * 2.0f) * (v - 0.75f) * 4.0f * 0.6f;
                rgb = 0xB0C8E0;
            } else {
                // The flake is centred on v = 0.62 and its alpha reaches 0 at 0.12 above and
                // below, which leaves it clear of the streak.
                const float dx = u - 0.5f, dy = (v - 0.62f) / 0.24f;
                alpha = 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy);
            }
            p[std::size_t(y) * side + x] = WithAlpha(rgb, alpha);
        }
    return p;
}

// A sky from the zenith colour at the top to the horizon colour at the bottom.
Pixels Sky(std::uint32_t side, std::uint32_t zenith, std::uint32_t horizon) {
    Pixels p(std::size_t(side) * side);
    for (std::uint32_t y = 0; y < side; ++y) {
        // Dividing by side - 1 makes the last row exactly the horizon colour; the side must be at
        // least 2.
        const float t = float(y) / float(side - 1);
        std::uint32_t c = 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            const float a = float(zenith >> shift & 0xFF), b = float(horizon >> shift & 0xFF);
            // Each channel is blended apart: red from 0x20 to 0xA0 gives 75 at a third of the way
            // down.
            c |= std::uint32_t(std::lround(a + (b - a) * t)) << shift;
        }
        for (std::uint32_t x = 0; x < side; ++x)
            p[std::size_t(y) * side + x] = c;
    }
    return p;
}

} // namespace

// The side is given twice in each line, to the painter and to Image, and both must agree.
void AddSampleEnvironmentTextures(reswriter::ResPackWriter& textures) {
    textures.Add("bloodprints.mmp", Image(64, Blobs(64, 4, 4, 0x700808, 1.0f)));
    // Eight columns of two feet each, eight rows.
    textures.Add("footprints.mmp", Image(128, Blobs(128, 16, 8, 0x403020, 0.5f)));
    textures.Add("footprints1.mmp", Image(128, Blobs(128, 16, 8, 0x601010, 0.5f)));
    textures.Add("fireprints.mmp", Image(64, Blobs(64, 2, 2, 0x100804, 1.0f)));
    textures.Add("VisionFog.mmp", Image(128, Cloud(128)));
    textures.Add("RainSnow.mmp", Image(64, RainSnow(64)));
    textures.Add("Sky00.mmp", Image(64, Sky(64, 0x2050A0, 0xA0C0E0)));
    textures.Add("Sky01.mmp", Image(64, Sky(64, 0x302040, 0xC08060)));
}

// The radius must be above 0, and rings and segments at least 1, as all three are divisors.
// Vertices are numbered in 16 bits, which limits rings * (segments + 1) + 1. With 8 rings and 16
// segments there are 137.
SkyDome MakeSkyDome(float radius, float below, int rings, int segments) {
    SkyDome dome;
    // Rings from the lowest, under the horizon, up to just below the pole;
    // the pole closes the top. One extra column repeats the seam for its u.
    const float lowest = -std::asin(std::clamp(below / radius, 0.0f, 1.0f));
    std::vector<figurewriter::Vec> points, normals;
    std::vector<std::pair<float, float>> uvs;
    for (int r = 0; r < rings; ++r) {
        // Since r stays below rings, the elevation stops one step short of the pole. Ring 0 lies
        // at z = -below, provided below does not exceed the radius.
        const float e = lowest + (1.5707964f - lowest) * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            const float a = 6.2831855f * float(s) / float(segments);
            const figurewriter::Vec n{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
            points.push_back({n.x * radius, n.y * radius, n.z * radius});
            // Normals point at the centre, as the dome is seen from within.
            normals.push_back({-n.x, -n.y, -n.z});
            // The lowest ring takes the bottom of the texture and the pole its top, matching the
            // way Sky paints horizon and zenith.
            uvs.push_back({float(s) / float(segments), 1.0f - float(r) / float(rings)});
        }
    }
    const auto pole = std::uint16_t(points.size());
    points.push_back({0.0f, 0.0f, radius});
    normals.push_back({0.0f, 0.0f, -1.0f});
    uvs.push_back({0.5f, 0.0f});

    const std::size_t count = points.size();
    dome.vertexCount = std::uint32_t(count);
    // Rounded up to whole blocks of four: 137 vertices need 35 blocks, with 3 lanes to spare.
    const std::size_t blocks = (count + 3) / 4;
    dome.blocks.resize(blocks);
    dome.mesh.normals.assign(blocks, std::array<float, 16>{});
    for (std::size_t i = 0; i < blocks * 4; ++i) {
        const std::size_t k = std::min(i, count - 1); // spare lanes repeat the last vertex
        dome.blocks[i / 4].x[i % 4] = points[k].x;
        dome.blocks[i / 4].y[i % 4] = points[k].y;
        dome.blocks[i / 4].z[i % 4] = points[k].z;
        auto& n = dome.mesh.normals[i / 4];
        // A block of normals holds four x, then four y, four z and four ones, so lane 1 uses
        // elements 1, 5, 9 and 13.
        n[i % 4] = normals[k].x;
        n[4 + i % 4] = normals[k].y;
        n[8 + i % 4] = normals[k].z;
        n[12 + i % 4] = 1.0f;
    }
    dome.mesh.material = 18;
    dome.mesh.textureType = 61;
    dome.mesh.texCoords = uvs;
    for (std::size_t i = 0; i < count; ++i) {
        // Positions, normals and texture coordinates were pushed in step, so a single number
        // serves for all of them.
        const auto v = std::uint16_t(i);
        dome.mesh.wedges.push_back({v, v, v});
        dome.mesh.lighting.push_back({v, v});
    }
    // Wound to face the inside, where the camera is.
    const int columns = segments + 1;
    // A row holds segments + 1 vertices because of the seam column; using segments here would
    // shear every ring after the first.
    auto at = [columns](int r, int s) { return std::uint16_t(r * columns + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            if (r + 1 < rings) {
                // Two triangles for each cell. The first goes up and then sideways: at angle 0 its
                // edges run along +z and +y, whose cross product points to -x, into the dome.
                for (std::uint16_t v :
                     {at(r, s), at(r + 1, s), at(r, s + 1), at(r, s + 1), at(r + 1, s), at(r + 1, s + 1)})
                    dome.mesh.indices.push_back(v);
            } else {
                // The top ring has no ring above it, so each of its segments closes with one
                // triangle to the pole in the same winding.
                for (std::uint16_t v : {at(r, s), pole, at(r, s + 1)})
                    dome.mesh.indices.push_back(v);
            }
        }
    // The corners are offsets from the centre: for radius 60 and below 8 the centre is at z = 26
    // and the offsets are -34 and 34, spanning -8 to 60. The bounding radius is the box's half
    // diagonal, about 91.4.
    dome.bounds.centre = {0.0f, 0.0f, (radius - below) / 2.0f};
    dome.bounds.first = {-radius, -radius, -(radius + below) / 2.0f};
    dome.bounds.second = {radius, radius, (radius + below) / 2.0f};
    dome.bounds.radius = std::sqrt(2.0f * radius * radius + (radius + below) * (radius + below) / 4.0f);
    return dome;
}

std::vector<std::uint8_t> WriteSkyDomeFigure() {
    // Drawn 16 below the camera: the horizon at z = 1 lies 15 below the eye.
    const SkyDome dome = MakeSkyDome(60.0f, 8.0f, 8, 16);
    return figurewriter::WritePlainFig(dome.mesh, dome.blocks, dome.bounds);
}

} // namespace writers
