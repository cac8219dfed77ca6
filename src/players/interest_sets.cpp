/*
 * Keeps key sets as sorted vectors without duplicates and compares them in one linear walk.
 * Sorting, merging and searching must all use the unsigned order of KeyBefore; under it key -1
 * comes last, as 0xFFFFFFFF.
 */
#include "players/interest_sets.h"

#include <algorithm>
#include <array>

namespace {

// Shared by every sort: the per-tick update runs one merge at a time on the
// main thread, and the array only grows.
std::vector<std::int32_t>& Scratch() {
    static std::vector<std::int32_t> scratch;
    return scratch;
}

} // namespace

void SortUniqueKeys(std::vector<std::int32_t>& keys) {
    const std::size_t n = keys.size();
    if (n < 2)
        return;
    std::vector<std::int32_t>& scratch = Scratch();
    if (scratch.size() < n)
        scratch.resize(n);
    std::int32_t* from = keys.data();
    std::int32_t* to = scratch.data();
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (std::size_t i = 0; i < n; ++i)
            ++start[((static_cast<std::uint32_t>(from[i]) >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (std::size_t i = 0; i < n; ++i)
            to[start[(static_cast<std::uint32_t>(from[i]) >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Four passes: the sorted keys are back in `keys`.
    std::size_t kept = 1;
    for (std::size_t i = 1; i < n; ++i)
        if (keys[i] != keys[kept - 1])
            keys[kept++] = keys[i];
    keys.resize(kept);
}

// `sent` must already be in set order without duplicates, as only `candidates` is sorted here.
// Sent {1, 4, 7} with candidates {7, 4, 9, 4} gives removed {1}, kept {4, 7}, added {9}, and sent
// becomes {4, 7, 9}.
void MergeKeySets(std::vector<std::int32_t>& sent, std::vector<std::int32_t>& candidates,
                  std::vector<std::int32_t>& added, std::vector<std::int32_t>& removed,
                  std::vector<std::int32_t>& kept) {
    SortUniqueKeys(candidates);
    added.clear();
    removed.clear();
    kept.clear();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < sent.size() && j < candidates.size()) {
        if (sent[i] == candidates[j]) {
            kept.push_back(sent[i]);
            ++i;
            ++j;
        } else if (KeyBefore(sent[i], candidates[j])) {
            removed.push_back(sent[i++]);
        } else {
            added.push_back(candidates[j++]);
        }
    }
    removed.insert(removed.end(), sent.begin() + static_cast<std::ptrdiff_t>(i), sent.end());
    added.insert(added.end(), candidates.begin() + static_cast<std::ptrdiff_t>(j), candidates.end());
    if (!added.empty() || !removed.empty())
        sent = candidates;
}

bool SetHasKey(const std::vector<std::int32_t>& set, std::int32_t key) {
    return std::binary_search(set.begin(), set.end(), key, KeyBefore);
}

// The search needs a sorted set, and erasing in place keeps it sorted for the next call.
bool EraseKey(std::vector<std::int32_t>& set, std::int32_t key) {
    const auto at = std::lower_bound(set.begin(), set.end(), key, KeyBefore);
    if (at == set.end() || *at != key)
        return false;
    set.erase(at);
    return true;
}
