/*
 * Prepares block graphs and turns them into bytes. OpenGraph starts from UnlinkedGraph and
 * replaces its links and regions; BuildAIGraph takes either result, or fields filled by hand, and
 * pads what is short. They share one indexing: a block is y * width + x, and its link in direction
 * d is block * 8 + d - 1.
 */
#include "writers/ai_graph_writer.h"

namespace aigraphwriter {
namespace {
// Steps for directions 1..8; entry 0 is a filler so that d indexes directly. Direction 1 is (0,
// -1), 3 is (-1, 0), and d + 4 is the opposite of d.
constexpr int kDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};

void Put16(std::vector<std::uint8_t>& out, std::int16_t v) {
    out.push_back(std::uint8_t(std::uint16_t(v) & 0xFF));
    out.push_back(std::uint8_t(std::uint16_t(v) >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}
template <class T> T At(const std::vector<T>& v, std::size_t i, T fallback) {
    return i < v.size() ? v[i] : fallback;
}
} // namespace

AIGraphFields UnlinkedGraph(int width, int height) {
    AIGraphFields g;
    g.width = width;
    g.height = height;
    // A negative side counts as 0, since converting it to size_t would ask for a huge vector.
    const std::size_t count = std::size_t(width > 0 ? width : 0) * std::size_t(height > 0 ? height : 0);
    for (int l = 0; l < 8; ++l) {
        g.links[l].assign(count * 8, -1);
        g.centres[l].assign(count, 0x33);
        g.regions[l].resize(count);
        for (std::size_t i = 0; i < count; ++i)
            g.regions[l][i] = std::int16_t(i + 1);
    }
    return g;
}

AIGraphFields OpenGraph(int width, int height, std::int16_t cost) {
    AIGraphFields g = UnlinkedGraph(width, height);
    for (int l = 0; l < 8; ++l) {
        for (int by = 0; by < height; ++by)
            for (int bx = 0; bx < width; ++bx)
                for (int d = 1; d <= 8; ++d) {
                    const int nx = bx + kDx[d], ny = by + kDy[d];
                    // Links across the edge keep the -1 from UnlinkedGraph: in a 2 x 2 grid block
                    // (0, 0) gets the cost only in directions 5, 6 and 7.
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height)
                        g.links[l][(std::size_t(by) * std::size_t(width) + std::size_t(bx)) * 8 +
                                   std::size_t(d - 1)] = cost;
                }
        g.regions[l].assign(g.regions[l].size(), 1);
    }
    return g;
}

std::vector<std::uint8_t> BuildAIGraph(const AIGraphFields& g) {
    std::vector<std::uint8_t> out;
    Put32(out, g.width);
    Put32(out, g.height);
    const std::size_t w = std::size_t(g.width > 0 ? g.width : 0);
    const std::size_t h = std::size_t(g.height > 0 ? g.height : 0);
    // Each block takes 16 + 1 + 2 = 19 bytes per layer, so a 2 x 2 graph has 8 + 8 * 4 * 19 = 616
    // bytes.
    for (int l = 0; l < 8; ++l)
        for (std::size_t by = 0; by < h; ++by) {
            for (std::size_t i = 0; i < w * 8; ++i)
                Put16(out, At<std::int16_t>(g.links[l], by * w * 8 + i, -1));
            for (std::size_t bx = 0; bx < w; ++bx)
                out.push_back(At<std::uint8_t>(g.centres[l], by * w + bx, 0x33));
            for (std::size_t bx = 0; bx < w; ++bx)
                Put16(out, At<std::int16_t>(g.regions[l], by * w + bx, 1));
        }
    return out;
}

} // namespace aigraphwriter
