/*
 * Parses the text form of the shim settings, reading four numbers in turn and storing them only
 * after the last check has passed.
 */
#include "net/shim_port.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Moves past the separator on success, but stays on the closing zero so that the position never
// leaves the text.
bool ReadNumber(const char*& at, char end, double& out) {
    char* stop = nullptr;
    errno = 0;
    out = std::strtod(at, &stop);
    if (stop == at || errno != 0 || *stop != end || !std::isfinite(out))
        return false;
    at = *stop ? stop + 1 : stop;
    return true;
}

} // namespace

bool ParseShimSettings(const std::string& text, ShimSettings& out) {
    const char* at = text.c_str();
    double seed = 0.0, loss = 0.0, copies = 0.0, reorder = 0.0;
    if (!ReadNumber(at, ',', seed) || !ReadNumber(at, ',', loss) || !ReadNumber(at, ',', copies) ||
        !ReadNumber(at, '\0', reorder))
        return false;
    // The whole-number and range checks make the casts below exact.
    if (seed < 0.0 || seed > 4294967295.0 || seed != std::floor(seed) || loss < 0.0 || loss >= 1.0 ||
        copies < 0.0 || copies >= 1.0 || reorder < 1.0 || reorder > 64.0 || reorder != std::floor(reorder))
        return false;
    out.seed = static_cast<std::uint32_t>(seed);
    out.loss = loss;
    out.copies = copies;
    out.reorder = static_cast<int>(reorder);
    return true;
}
