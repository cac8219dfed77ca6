// Registry files from outside (a map pack's "quest.reg"): any bytes. A bad
// file is refused; a good one answers every getter of every key and value,
// and lookups of absent names, inside the image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    CFileRegistry reg;
    if (!reg.IsValidBuffer(image.data(), image.size()))
        return 0;
    std::vector<std::string> keys, values, strings;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    reg.GetKeyNames(keys);
    keys.push_back("absent key");
    for (const std::string& key : keys) {
        reg.GetValueNames(key.c_str(), values);
        values.push_back("absent value");
        reg.FindData(key.c_str(), nullptr, 0, nullptr);
        for (const std::string& value : values) {
            const char* k = key.c_str();
            const char* v = value.c_str();
            reg.GetInt(k, v, 0);
            reg.GetFloat(k, v, 0.0f);
            reg.GetString(k, v, "default");
            char buffer[16];
            int length = sizeof buffer;
            reg.GetStringBuffer(k, v, buffer, length, "default");
            reg.GetIntArray(k, v, ints);
            reg.GetFloatArray(k, v, floats);
            reg.GetStringArray(k, v, strings);
            int scalar = 0;
            for (int type : {0, 1, 2, 0x80, 0x81, 0x82})
                reg.FindData(k, v, type, &scalar);
        }
    }
    return 0;
}
