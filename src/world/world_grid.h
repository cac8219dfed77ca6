// Positions become tile and sector indices. A value that is not finite or
// does not fit an int lies outside every map; "nearest" rounds ties to even.
#pragma once

#include <cmath>
#include <limits>

// The nearest integer to v, ties to even; false when v is not finite or the
// result does not fit an int.
inline bool NearestIndex(float v, int& out) {
    if (!std::isfinite(v))
        return false;
    const double r = std::nearbyint(static_cast<double>(v));
    if (r < static_cast<double>(std::numeric_limits<int>::min()) ||
        r > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(r);
    return true;
}

// The tile of a point: column 2x - 0.5 and row 2y - 0.5, each to the nearest
// integer (tiles are half a unit wide).
inline bool PointToTile(float x, float y, int& column, int& row) {
    return NearestIndex(2.0f * x - 0.5f, column) && NearestIndex(2.0f * y - 0.5f, row);
}

// The sector of a tile: 32 × 32 tiles, the division truncating towards zero.
inline constexpr int kTilesPerSector = 32;
inline int TileToSector(int tile) {
    return tile / kTilesPerSector;
}
