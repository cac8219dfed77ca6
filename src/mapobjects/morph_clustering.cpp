/*
 * Sorts triples into buckets by a packed 30-bit key, then splits the list of buckets in half again
 * and again and averages each piece. ClusterMorphTriples drives this: it counts equal keys,
 * decodes each key back to a triple, lets SplitMorphCluster append halves to a queue pass by pass,
 * and appends the mean of each remaining cluster to the output. FindNearestMorph then picks the
 * centre that stands for a given triple. The functions share no state, so a result depends only on
 * the arguments.
 */
#include "mapobjects/morph_clustering.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// About 1/127, which undoes the multiplication by 127 made when quantising.
constexpr float kFieldScale = 0.007874016f;

float Axis(const MorphTriple& t, int axis) {
    return axis == 0 ? t.x : (axis == 1 ? t.y : t.z);
}

MorphTriple WeightedMean(const MorphCluster& cluster) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    std::int64_t total = 0;
    for (const WeightedMorph& m : cluster) {
        const float w = static_cast<float>(m.count);
        sx += w * m.triple.x;
        sy += w * m.triple.y;
        sz += w * m.triple.z;
        total += m.count;
    }
    // A cluster with no weight gives the zero triple instead of dividing by zero.
    const float inverse = total > 0 ? 1.0f / static_cast<float>(total) : 0.0f;
    return MorphTriple{sx * inverse, sy * inverse, sz * inverse};
}

} // namespace

std::uint32_t QuantiseMorphCoefficient(float coefficient) {
    // Scaled exactly, so that every product inside the int range converts; a
    // wild value from a file would make the conversion undefined.
    const double scaled = static_cast<double>(coefficient) * 127.0;
    if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0)
        return 0;
    // Truncation is toward zero and the mask keeps the two's complement bits: 0.5 gives 63.5, then
    // 63, while -0.5 gives -63, stored as 961 and decoded as 961 - 1024 = -63. Products beyond ten
    // bits wrap: 5.0 gives 635, which decodes as -389.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 1023u;
}

std::uint32_t QuantiseMorphTriple(const MorphTriple& t) {
    return (QuantiseMorphCoefficient(t.x) << 20) | (QuantiseMorphCoefficient(t.y) << 10) |
           QuantiseMorphCoefficient(t.z);
}

float DecodeMorphField(std::uint32_t field) {
    const int v = static_cast<int>(field & 1023u);
    return static_cast<float>(v > 512 ? v - 1024 : v) * kFieldScale;
}

MorphTriple DecodeMorphKey(std::uint32_t key) {
    // The shifts leave higher fields in place; DecodeMorphField masks them off.
    return MorphTriple{DecodeMorphField(key >> 20), DecodeMorphField(key >> 10), DecodeMorphField(key)};
}

void SplitMorphCluster(const MorphCluster& cluster, std::deque<MorphCluster>& clusters) {
    if (cluster.empty())
        return;
    float low[3], high[3];
    for (int a = 0; a < 3; ++a)
        low[a] = high[a] = Axis(cluster.front().triple, a);
    for (const WeightedMorph& m : cluster)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], Axis(m.triple, a));
            high[a] = std::max(high[a], Axis(m.triple, a));
        }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis])
            axis = a;
    // The cluster may be an element of the very deque that receives the halves, so it is copied
    // before anything is appended.
    MorphCluster sorted = cluster;
    // Equal coordinates fall back to the key so that the halves never depend
    // on the order the members arrived in.
    std::sort(sorted.begin(), sorted.end(), [axis](const WeightedMorph& a, const WeightedMorph& b) {
        const float ca = Axis(a.triple, axis), cb = Axis(b.triple, axis);
        return ca != cb ? ca < cb : a.key < b.key;
    });
    const std::size_t m = sorted.size();
    // The cut is by number of distinct members, not by their counts: five members give two and
    // three. A single member gives h = 0 and passes on whole as the upper half.
    const std::size_t h = m / 2;
    if (m >= 2)
        clusters.emplace_back(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(h));
    if (m - h > 0)
        clusters.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(h), sorted.end());
}

void ClusterMorphTriples(const std::vector<MorphTriple>& triples, std::vector<MorphTriple>& out, int passes) {
    if (triples.empty())
        return;
    if (passes <= 0) {
        MorphCluster all;
        all.reserve(triples.size());
        for (const MorphTriple& t : triples)
            all.push_back(WeightedMorph{t, 1, 0});
        out.push_back(WeightedMean(all));
        return;
    }
    // Ordered by key: the first cluster's order is fixed whatever the input order.
    std::map<std::uint32_t, std::int32_t> counts;
    for (const MorphTriple& t : triples)
        ++counts[QuantiseMorphTriple(t)];
    MorphCluster first;
    first.reserve(counts.size());
    for (const auto& [key, count] : counts)
        first.push_back(WeightedMorph{DecodeMorphKey(key), count, key});
    std::deque<MorphCluster> clusters;
    SplitMorphCluster(first, clusters);
    for (int pass = 1; pass < passes; ++pass) {
        // Splitting appends to the same deque, so the number of parents is fixed first and exactly
        // those are dropped afterwards. Three distinct keys with two passes go from sizes 1 and 2
        // to 1, 1 and 1.
        const std::size_t k = clusters.size();
        for (std::size_t i = 0; i < k; ++i)
            SplitMorphCluster(clusters[i], clusters);
        clusters.erase(clusters.begin(), clusters.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (const MorphCluster& cluster : clusters)
        out.push_back(WeightedMean(cluster));
}

MorphTriple FindNearestMorph(const std::vector<MorphTriple>& centres, const MorphTriple& t) {
    auto distance = [&t](const MorphTriple& c) {
        const float dx = c.x - t.x, dy = c.y - t.y, dz = c.z - t.z;
        return dx * dx + dy * dy + dz * dz;
    };
    MorphTriple best = centres.front();
    float bestDistance = distance(best);
    for (const MorphTriple& c : centres) {
        const float d = distance(c);
        // The strict comparison keeps the earlier centre on a tie.
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}
