/*
 * Lays out the frame as sprites in a fixed order: one background, six pieces for each of four
 * columns, then two halves for each of three bars. That order is a contract, since 1 + 4 * 6 = 25
 * is the index where SetBarRow expects the left column's bar. Build must therefore run before
 * SetBarRow can move anything.
 */
#include "ui/ingame/items/party_frame.h"

#include "models/interface_figure.h"

namespace {

constexpr float kScale = 100.0f;
// The smaller the depth, the nearer the piece: corners and bars lie over the edges, and these over
// the background.
constexpr float kBackgroundDepth = 8.0f;
constexpr float kEdgeDepth = 7.9f;
constexpr float kCornerDepth = 7.8f;

struct Quad {
    float z;
    float x1, y1, x2, y2;
    float tx1, ty1, tx2, ty2;
    int columns = 0, rows = 0; // 0: one plain quad
};

// A sprite that cannot be made is left out; the count then falls short and SetBarRow does nothing.
void Make(CPartyFrame& frame, const Quad& q) {
    CI3DFigure* sprite = frame.AddSprite(nullptr);
    if (!sprite)
        return;
    if (q.columns > 0)
        sprite->BuildGrid(q.z, kScale, q.x1, q.y1, q.x2, q.y2, q.tx1, q.ty1, q.tx2, q.ty2, q.columns, q.rows);
    else
        sprite->BuildQuad(q.z, kScale, q.x1, q.y1, q.x2, q.y2, q.tx1, q.ty1, q.tx2, q.ty2);
}

// The two halves of a separator bar over the columns from x0, rows y-20 .. y+20.
void BarHalves(float x0, float y, Quad out[2]) {
    // The halves mirror each other: both meet at texture column 154, so no seam shows at x0 + 100.
    out[0] = Quad{kCornerDepth, x0, y - 20, x0 + 100, y + 20, 254, 34, 154, 74};
    out[1] = Quad{kCornerDepth, x0 + 100, y - 20, x0 + 200, y + 20, 154, 34, 254, 74};
}

} // namespace

void CPartyFrame::Build() {
    ClearSprites();
    Make(*this, Quad{kBackgroundDepth, 0, 100, 800, 500, 14, 14, 114, 114, 8, 4});
    for (float x0 = 0; x0 < 800; x0 += 200) {
        Make(*this, Quad{kEdgeDepth, x0, 100, x0 + 21, 500, 254, 76, 233, 176, 1, 4});
        Make(*this, Quad{kEdgeDepth, x0 + 179, 100, x0 + 200, 500, 233, 76, 254, 176, 1, 4});
        Make(*this, Quad{kCornerDepth, x0, 100, x0 + 100, 130, 254, 2, 154, 32});
        // The lower corners reuse the upper picture with its texture rows swapped, 32 to 2.
        Make(*this, Quad{kCornerDepth, x0, 470, x0 + 100, 500, 254, 32, 154, 2});
        Make(*this, Quad{kCornerDepth, x0 + 100, 100, x0 + 200, 130, 154, 2, 254, 32});
        Make(*this, Quad{kCornerDepth, x0 + 100, 470, x0 + 200, 500, 154, 32, 254, 2});
    }
    // Bars of column 0, column 3 and column 1.
    const float bars[3][2] = {{0, 400}, {600, 400}, {200, 300}};
    // Column 0 must stay first in the list, or kBarLeft would point at another column's bar.
    for (const auto& bar : bars) {
        Quad halves[2];
        BarHalves(bar[0], bar[1], halves);
        Make(*this, halves[0]);
        Make(*this, halves[1]);
    }
}

void CPartyFrame::SetBarRow(int y) {
    const auto& sprites = GetSprites();
    if (sprites.size() < static_cast<std::size_t>(kSpriteCount))
        return;
    Quad halves[2];
    BarHalves(0, static_cast<float>(y), halves);
    for (int i = 0; i < 2; ++i) {
        const Quad& q = halves[i];
        sprites[static_cast<std::size_t>(kBarLeft + i)]->BuildQuad(q.z, kScale, q.x1, q.y1, q.x2, q.y2, q.tx1,
                                                                   q.ty1, q.tx2, q.ty2);
    }
}
