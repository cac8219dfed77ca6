/*
 * Appends the interface's saved state field by field, leaving out what the chosen version does not
 * hold yet. The version itself is not written, so a reader has to know it beforehand.
 */
#include "writers/interface_block_writer.h"

namespace writers {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

std::vector<std::uint8_t> InterfaceBlock(const InterfaceBlockFields& f) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t open : f.panelOpen)
        out.push_back(open);
    PutU32(out, static_cast<std::uint32_t>(f.panelValue[0]));
    PutU32(out, static_cast<std::uint32_t>(f.panelValue[1]));
    // The version checks add up: version 80 gets the third panel value but no pairs, and version
    // 93 gets the pairs and the page but no objective.
    if (f.version >= 71)
        PutU32(out, static_cast<std::uint32_t>(f.panelValue[2]));
    if (f.version >= 86) {
        // An overriding count changes only this number; the loop below still writes every pair.
        const std::int32_t count =
            f.overridePairCount ? f.pairCount : static_cast<std::int32_t>(f.pairs.size());
        PutU32(out, static_cast<std::uint32_t>(count));
        for (const auto& [name, value] : f.pairs) {
            PutText(out, name);
            PutU32(out, static_cast<std::uint32_t>(value));
        }
        PutText(out, f.scriptTutorial);
    }
    if (f.version >= 93)
        PutU32(out, static_cast<std::uint32_t>(f.scriptTutorialPage));
    if (f.version >= 95)
        PutText(out, f.objectivePart);
    // An empty state still gets a prefix of two zero bytes; only clearing the flag leaves the
    // prefix out too.
    if (f.withScreenState) {
        // Two-byte prefix (length × 2) up to 30,000 bytes, else four bytes (length × 2 + 1).
        const std::size_t n = f.screenState.size();
        if (n <= 30000) {
            out.push_back(static_cast<std::uint8_t>((n * 2) & 0xFF));
            out.push_back(static_cast<std::uint8_t>((n * 2) >> 8));
        } else {
            PutU32(out, static_cast<std::uint32_t>(n * 2 + 1));
        }
        out.insert(out.end(), f.screenState.begin(), f.screenState.end());
    }
    return out;
}

// 70 stands for the layout before the first check; each later number is a limit tested in
// InterfaceBlock, so a new check there needs its entry here.
const std::vector<std::int32_t>& InterfaceBlockVersions() {
    static const std::vector<std::int32_t> versions = {70, 71, 86, 93, 95};
    return versions;
}

} // namespace writers
