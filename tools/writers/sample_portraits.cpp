/*
 * Builds the sample art for a row of portraits: flat coloured face pictures and flat rectangular
 * head figures. AddPortraitFaces and AddPortraitHeads loop over the numbers with their variants or
 * shapes, ask the small helpers for a name and a colour or width, and add the finished bytes to
 * the caller's pack, which the caller still has to write out. The helpers depend on their
 * arguments alone, so other code can work out the same name, colour or size again.
 */
#include "writers/sample_portraits.h"

#include <cstdio>

#include "writers/figure_writer.h"
#include "writers/picture_writer.h"
#include "writers/res_writer.h"

namespace writers {

namespace {

constexpr int kFaceSize = 128;
constexpr float kHeadHalfHeight = 0.75f;
const char* const kShapes[] = {"me", "th", "fa"};
const char* const kVariants[] = {"", "a", "b", "c"};

} // namespace

// The shade goes into one eight-bit channel and must not carry into the next: 60 + 40 * number
// stays below 256 up to number 4. Plain face 2 gets 60 + 80 = 140 (0x8C) in green, so 0xFFF08C30.
std::uint32_t PortraitFaceColour(int number, const std::string& variant) {
    // Plain faces are warm, "a" green, "b" blue, "c" violet; the number sets
    // the shade.
    const std::uint32_t shade = static_cast<std::uint32_t>(40 * number);
    if (variant == "a")
        return 0xFF000000u | (40u + shade) << 16 | 0xE0u << 8 | 0x40u;
    if (variant == "b")
        return 0xFF000000u | 0x30u << 16 | (40u + shade) << 8 | 0xE0u;
    if (variant == "c")
        return 0xFF000000u | 0xC0u << 16 | 0x30u << 8 | (60u + shade);
    return 0xFF000000u | 0xF0u << 16 | (60u + shade) << 8 | 0x30u;
}

std::string PortraitFaceName(const std::string& gender, int number, const std::string& variant) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return "face" + gender + digits + variant;
}

std::string PortraitHeadName(const std::string& model, const std::string& shape, int head) {
    return "infa" + model + shape + std::to_string(head) + "face";
}

float PortraitHeadHalfWidth(const std::string& shape) {
    if (shape == "th")
        return 0.55f;
    if (shape == "fa")
        return 0.85f;
    return 0.7f;
}

std::vector<std::uint8_t> WritePortraitHeadFigure(float halfWidth, float halfHeight) {
    using namespace figurewriter;
    Mesh mesh;
    mesh.material = 0;
    mesh.textureType = 1;
    std::array<float, 16> normal{};
    for (int j = 0; j < 4; ++j) {
        // Values are stored by component, four corners at a time: slots 8 to 11 are the z of each
        // corner, so all four normals point along +z.
        normal[8 + j] = 1.0f;
        normal[12 + j] = 1.0f;
    }
    mesh.normals.push_back(normal);
    // Corners (-x, -y), (-x, +y), (+x, -y), (+x, +y): the half turn puts +y
    // at the top of the screen, where the cell's top row (v = 1) belongs.
    const float uv[4][2] = {{0.0f, 0.5f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
    for (std::uint16_t k = 0; k < 4; ++k) {
        mesh.texCoords.push_back({uv[k][0], uv[k][1]});
        mesh.wedges.push_back({k, k, k});
        mesh.lighting.push_back({k, k});
    }
    // The last two triangles are the first two wound the other way, which makes the quad visible
    // from both sides.
    mesh.indices = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    PosBlock quad;
    const float x[4] = {-halfWidth, -halfWidth, halfWidth, halfWidth};
    const float y[4] = {-halfHeight, halfHeight, -halfHeight, halfHeight};
    for (int j = 0; j < 4; ++j) {
        quad.x[j] = x[j];
        quad.y[j] = y[j];
    }
    // The larger half side times the square root of 2 is never less than the distance to a corner:
    // 0.7 by 0.75 gives about 1.061 against a true 1.026.
    const float radius = halfWidth > halfHeight ? halfWidth * 1.4142136f : halfHeight * 1.4142136f;
    const Bounds bounds{{0, 0, 0}, {-halfWidth, -halfHeight, 0}, {halfWidth, halfHeight, 0}, radius};
    return WritePlainFig(mesh, {quad}, bounds);
}

void AddPortraitFaces(reswriter::ResPackWriter& textures) {
    for (int number = 1; number <= kPortraitFaceCount; ++number)
        for (const char* variant : kVariants) {
            const std::vector<std::uint32_t> pixels(kFaceSize * kFaceSize,
                                                    PortraitFaceColour(number, variant));
            textures.Add(PortraitFaceName("m", number, variant) + ".mmp",
                         BuildPicture8888(kFaceSize, kFaceSize, pixels));
        }
}

void AddPortraitHeads(reswriter::ResPackWriter& figures) {
    for (int head = 1; head <= kPortraitHeadCount; ++head)
        for (const char* shape : kShapes)
            figures.Add(PortraitHeadName("unhuma", shape, head) + ".fig",
                        WritePortraitHeadFigure(PortraitHeadHalfWidth(shape), kHeadHalfHeight));
}

} // namespace writers
