/*
 * Computes the two packed colours of each dome vertex. SetLight derives a horizon factor per
 * vertex, keeps it in horizon_, and passes it with the normals to SkyVertexColours, which fills
 * the figure's colour and specular arrays. A change of light alone therefore repeats only the
 * colour pass.
 */
#include "terrain/sky.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t Channel(float value) {
    // Truncated, as the colour bytes always were, but kept inside a byte.
    return std::uint32_t(std::clamp(value, 0.0f, 255.0f));
}

} // namespace

float SkyHorizonFactor(float z, float nz) {
    if (z < 1.0f)
        return 0.0f;
    return std::sqrt(std::max(0.0f, -nz));
}

void SkyVertexColours(const PositionBlock* normals, const float* horizon, int count, const Vector3& light,
                      const SkyColour& sky, const SkyColour& sun, std::uint32_t* diffuse,
                      std::uint32_t* second) {
    const std::uint32_t rgb =
        Channel(sky.r * 255.0f) << 16 | Channel(sky.g * 255.0f) << 8 | Channel(sky.b * 255.0f);
    for (int i = 0; i < count; ++i) {
        const float factor = horizon[i];
        // The exact comparison works because SkyHorizonFactor returns a plain 0 below the horizon.
        if (factor == 0.0f) {
            second[i] = 0;
            diffuse[i] = rgb;
            continue;
        }
        // Normals lie in blocks of four: vertex 6 is lane 2 of block 1.
        const PositionBlock& n = normals[i / 4];
        const int lane = i % 4;
        float d = std::max(0.0f, n.x[lane] * light.x + n.y[lane] * light.y + n.z[lane] * light.z);
        // Squaring narrows the glow around the sun: a dot product of 0.5 leaves 0.25, which gives
        // 37 for a full sun channel.
        d = d * d;
        second[i] = Channel(factor * 255.0f) << 24 | Channel(sun.r * d * 150.0f) << 16 |
                    Channel(sun.g * d * 150.0f) << 8 | Channel(sun.b * d * 150.0f);
        diffuse[i] = 0xFF000000u | rgb;
    }
}

void CSkyObject::SetLight(const Vector3& light, const SkyColour& sky, const SkyColour& sun) {
    const int count = int(GetVertexCount());
    CTypedAlignedArray<PositionBlock>& positions = GetPositionArray();
    CTypedAlignedArray<PositionBlock>& normals = GetNormalArray();
    // Both arrays must cover the count in whole blocks, so 10 vertices need 3; otherwise the
    // colours stay as they are.
    if (count == 0 || positions.GetSize() * 4 < count || normals.GetSize() * 4 < count)
        return;
    // Only a new vertex count rebuilds the factors; moving vertices without changing their number
    // keeps the old ones.
    if (horizon_.GetSize() != count) {
        horizon_.SetSize(count);
        for (int i = 0; i < count; ++i)
            horizon_[i] = SkyHorizonFactor(positions[i / 4].z[i % 4], normals[i / 4].z[i % 4]);
    }
    if (GetColours().GetSize() < count)
        GetColours().SetSize(count);
    if (GetSpeculars().GetSize() < count)
        GetSpeculars().SetSize(count);
    SkyVertexColours(normals.GetData(), horizon_.GetData(), count, light, sky, sun, GetColours().GetData(),
                     GetSpeculars().GetData());
}

float SkyTurnAt(float clientTime) {
    return clientTime * 0.00033333333f;
}
