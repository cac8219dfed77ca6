// The checked money format over any text the text table may hold and any
// amount: the first four bytes are the amount, the rest the format. A format
// the check takes gives what printf gives for it; any other shows the text,
// a blank and the amount.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/ingame/message_log_panel.h"

namespace {

// One "%d" or "%i" and no other "%" than "%%".
bool Checked(const std::string& format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 >= format.size())
            return false;
        const char c = format[++i];
        if (c == 'd' || c == 'i')
            ++conversions;
        else if (c != '%')
            return false;
    }
    return conversions == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 4096)
        return 0;
    std::int32_t amount = 0;
    std::memcpy(&amount, data, 4);
    const std::string format(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::string shown = FormatMoneyText(format, amount);
    if (!Checked(format)) {
        if (shown != format + " " + std::to_string(amount))
            std::abort();
        return 0;
    }
    if (format.find('\0') != std::string::npos)
        return 0; // printf would stop at the zero
    std::vector<char> expected(format.size() + 16);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(expected.data(), expected.size(), format.c_str(), static_cast<int>(amount));
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<std::size_t>(n) >= expected.size() || shown != std::string(expected.data(), n))
        std::abort();
    return 0;
}
