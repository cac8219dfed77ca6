// Writes money formats for the money-format fuzz target: the usable ones and
// each kind the check refuses, each after a four-byte amount.
#include <cstdint>
#include <string>

#include "seed_folder.h"

namespace {

std::string Seed(std::int32_t amount, const std::string& format) {
    std::string bytes(4, '\0');
    const auto u = static_cast<std::uint32_t>(amount);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return bytes + format;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("gold", Seed(250, "%d gold"));
    folder.Save("percent", Seed(-3, "100%%: %i"));
    folder.Save("string", Seed(250, "%s"));
    folder.Save("two", Seed(1, "%d %d"));
    folder.Save("count", Seed(7, "%n"));
    folder.Save("width", Seed(2147483647, "%5d"));
    folder.Save("trailing", Seed(-2147483647 - 1, "50%"));
    return folder.ExitCode();
}
