// Resource packs from outside: any bytes, as an image in memory and as a file
// read through the pack reader and the mapped reader. A bad pack is refused
// without a fatal report; a good one answers every lookup inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/resource_pack.h"

namespace {

std::string ScratchFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_resource_pack." + std::to_string(::getpid()) +
               ".res";
    }();
    return path;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void Exercise(CMappedResource& pack, const std::uint8_t* begin, std::size_t size, bool inImage) {
    std::vector<std::string> names;
    pack.ListNames(names, nullptr);
    for (const std::string& name : names) {
        // The name table built at open answers exactly as the hash chains do,
        // in any letter case.
        Check(pack.FindEntry(name.c_str()) == pack.FindEntryByChain(name.c_str()));
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        Check(pack.FindEntry(upper.c_str()) == pack.FindEntryByChain(upper.c_str()));
        int length = -1;
        void* data = pack.OpenFile(name.c_str(), &length);
        if (!data)
            continue; // names after a NUL, or a shadowed duplicate
        Check(length >= 0 && std::size_t(length) <= size);
        if (inImage)
            Check(static_cast<const std::uint8_t*>(data) >= begin &&
                  static_cast<const std::uint8_t*>(data) + length <= begin + size);
        else {
            volatile std::uint8_t sum = 0;
            for (int i = 0; i < length; ++i)
                sum = static_cast<std::uint8_t>(sum + static_cast<const std::uint8_t*>(data)[i]);
        }
        pack.CloseFile(data);
    }
    pack.ListNames(names, "*.mob");
    pack.ListNames(names, "maps\\?a*.*");
    Check(pack.FindEntry("abc") == pack.FindEntryByChain("abc"));
    Check(pack.FindEntry("") == pack.FindEntryByChain(""));
    pack.OpenFile("texts\\string hello", nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    {
        CMappedResource pack;
        if (pack.TryAttach(image.data(), image.size()))
            Exercise(pack, image.data(), image.size(), true);
    }
    {
        std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
        if (!f)
            return 0;
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        CMappedResource filePack;
        if (filePack.TryOpenResource(ScratchFile().c_str(), 0))
            Exercise(filePack, nullptr, size, false);
        CMappedResourceFile mapped;
        if (mapped.TryOpenResource(ScratchFile().c_str(), 0))
            Exercise(mapped, nullptr, size, false);
    }
    return 0;
}
