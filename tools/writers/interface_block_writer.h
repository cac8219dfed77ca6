// The interface's block of saved games, as a save of a given version holds
// it: three panel flags (bytes), the panel values (two before version 71,
// three from it), from version 86 a pair count with its pairs and the script
// hint's name, from 93 its page, from 95 the objective; texts end in a zero
// byte. The bottom screen's state follows as a length-prefixed block.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

struct InterfaceBlockFields {
    std::int32_t version = 95;
    std::uint8_t panelOpen[3] = {0, 0, 0};
    std::int32_t panelValue[3] = {0, 0, 0};
    // Written as given (a reader discards them); `pairCount` overrides their
    // number when set, to make blocks that lie about it.
    std::vector<std::pair<std::string, std::int32_t>> pairs;
    bool overridePairCount = false;
    std::int32_t pairCount = 0;
    std::string scriptTutorial;
    std::int32_t scriptTutorialPage = 0;
    std::string objectivePart;
    // The bottom screen's stored state; not written when `withScreenState` is false.
    std::vector<std::uint8_t> screenState;
    bool withScreenState = true;
};

// The block's bytes for the fields' version.
std::vector<std::uint8_t> InterfaceBlock(const InterfaceBlockFields& fields);

// The versions at which the block changes, oldest first.
const std::vector<std::int32_t>& InterfaceBlockVersions();

} // namespace writers
