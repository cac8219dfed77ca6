// Reduces the morph triples of the placed objects of one model to a few
// representatives (each distinct triple needs a figure of its own): a
// median cut over a 10-bit-per-axis histogram.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

struct MorphTriple {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const MorphTriple&) const = default;
};

struct WeightedMorph {
    MorphTriple triple;
    std::int32_t count = 0;
    std::uint32_t key = 0;
};

using MorphCluster = std::vector<WeightedMorph>;

// (coefficient × 127, truncated) & 1023; a coefficient that is not finite
// or whose product leaves the 32-bit range counts as 0.
std::uint32_t QuantiseMorphCoefficient(float coefficient);
std::uint32_t QuantiseMorphTriple(const MorphTriple& triple);
// 10-bit fields above 512 are negative.
float DecodeMorphField(std::uint32_t field);
MorphTriple DecodeMorphKey(std::uint32_t key);

// Appends the centres to `out`: the plain mean for 0 passes, else at most
// 2^passes weighted means of the quantised triples.
void ClusterMorphTriples(const std::vector<MorphTriple>& triples, std::vector<MorphTriple>& out, int passes);
// Appends the lower and upper half of the cluster along its widest axis.
void SplitMorphCluster(const MorphCluster& cluster, std::deque<MorphCluster>& clusters);
// The first of the nearest centres; `centres` must not be empty.
MorphTriple FindNearestMorph(const std::vector<MorphTriple>& centres, const MorphTriple& triple);
