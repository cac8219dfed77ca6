// Party files as they lie in the party folder: the input is the whole file.
// A file that loads must save and load again to the same party; one that is
// refused leaves the party as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "party_fuzz_support.h"
#include "players/party_file.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/party_fuzz.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    SetUpPartyFuzzing();
    {
        std::ofstream out(Folder() + "1.mp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CPartyFile file;
    file.fileName = "1.mp";
    file.party.Init();
    file.party.SetMoney(5);
    const PartySummary before(file.party);
    if (!file.Load(Folder())) {
        if (!(PartySummary(file.party) == before))
            __builtin_trap();
        return 0;
    }
    file.fileName = "2.mp";
    if (!file.Save(Folder()))
        __builtin_trap();
    CPartyFile back;
    back.fileName = "2.mp";
    if (!back.Load(Folder()) || !(PartySummary(back.party) == PartySummary(file.party)))
        __builtin_trap();
    return 0;
}
