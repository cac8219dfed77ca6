// keyboard.ini texts as a player may leave them: any bytes, any line ends.
// Whatever the text, every binding made names a known key and action.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "services/key_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    std::memset(KeyBindingTable, 0, sizeof KeyBindingTable);
    ParseKeyBindings(std::string(reinterpret_cast<const char*>(data), size));
    for (int code = 0; code < kKeyCodeCount; ++code) {
        const int action = KeyBindingTable[code];
        if (action == 0)
            continue;
        bool known = false;
        for (const KeyNameRecord& key : KeyNameTable)
            known = known || key.keyCode == code;
        if (!known || action < 1 || action >= kKeyActionCount)
            __builtin_trap();
    }
    for (int action = 0; action < kKeyActionCount; ++action)
        (void)GetKeyName(action);
    return 0;
}
