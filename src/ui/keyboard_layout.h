// The interface's choice of keyboard layout at creation: the installed
// layouts are walked in order; the first whose language (low 16 bits) is the
// setting "Keyboard Layout" wins, else the last US English one (0x409), else
// the layout that was current. Layouts whose name could not be read are
// passed over. The setting itself is never written back.
#pragma once

#include <cstdint>
#include <vector>

struct KeyboardLayoutEntry {
    // The layout's id as its 8-digit hexadecimal name reads.
    std::uint32_t id = 0;
    bool nameReadable = true;
};

constexpr std::uint32_t kUsEnglishLanguage = 0x409;

// The index of the chosen layout in `layouts`; `currentIndex` when neither a
// match nor a US English layout is found.
int ChooseKeyboardLayout(const std::vector<KeyboardLayoutEntry>& layouts, std::int32_t setting,
                         int currentIndex);
