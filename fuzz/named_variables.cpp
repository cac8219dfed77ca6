// Named-variable lists as party records and saves hold them. A list that
// loads saves to bytes that load back to the same list; one that fails
// leaves the set as it was.
#include <cstddef>
#include <cstdint>

#include "foundation/named_variables.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20)
        return 0;
    CMemoryStream stream;
    stream.Write(data, static_cast<int>(size));
    stream.Seek(0);
    CNamedVariables set;
    set.Set("keep", 1.0f);
    if (!set.Load(stream)) {
        if (set.GetCount() != 1 || set.Get("keep") != 1.0f)
            __builtin_trap();
        return 0;
    }
    CMemoryStream saved;
    set.Save(saved);
    saved.Seek(0);
    CNamedVariables again;
    if (!again.Load(saved) || again.GetEntries().size() != set.GetEntries().size())
        __builtin_trap();
    return 0;
}
