/*
 * Hashes text as unsigned bytes, the product wrapping modulo 2^32.
 */
#include "foundation/hash_table.h"

std::uint32_t TextKeyHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}
