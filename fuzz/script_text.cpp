// Script text as a map, a console line or a peer may hand it to the
// compiler: into a fresh program, or into one that already holds a first
// text (the first input byte chooses). A text that compiles must save, load
// and save again to the same bytes; one that fails must leave the program
// exactly as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "script/script.h"
#include "script/script_check.h"
#include "writers/script_text_writer.h"

namespace {

class NoObjects : public IObjectResolver {
public:
    CBaseObject* GetObjectById(std::int32_t) override { return nullptr; }
};

std::string Saved(const CScript& program) {
    CMemoryStream stream;
    program.SaveCompiled(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()),
                       static_cast<std::size_t>(stream.GetSize()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    static const std::string first = MakeScriptText(7, 40);
    CScript program;
    if ((data[0] & 1) != 0 && !program.LoadText(first))
        __builtin_trap();
    const std::string before = Saved(program);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!CheckScriptText(program, text)) {
        if (Saved(program) != before)
            __builtin_trap();
        return 0;
    }
    const std::string after = Saved(program);
    NoObjects none;
    CMemoryStream stream;
    stream.Write(after.data(), static_cast<int>(after.size()));
    stream.Seek(0);
    CScript loaded;
    if (!loaded.LoadCompiled(stream, none) || Saved(loaded) != after)
        __builtin_trap();
    return 0;
}
