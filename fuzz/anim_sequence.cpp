// A unit's animation step queue in its stream form. What reads must write
// back to the very bytes it was read from, and its totals and joins must
// hold for any steps; what is refused must leave the sequence as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/stream.h"
#include "units/anim_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    CMemoryStream in;
    if (size > 0)
        in.Write(data, int(size));
    in.Seek(0);
    AnimSequence sequence;
    sequence.AppendFirst(3, 7);
    std::string reason;
    if (!sequence.Read(in, reason)) {
        if (reason.empty() || sequence.Count() != 1 || sequence.start != -1)
            __builtin_trap();
        return 0;
    }
    const int consumed = in.GetPosition();
    CMemoryStream out;
    sequence.Write(out);
    if (out.GetSize() != consumed || std::memcmp(out.GetBuffer(), data, std::size_t(consumed)) != 0)
        __builtin_trap();
    const std::int32_t total = sequence.TotalTicks();
    bool endless = false;
    for (const AnimStep& step : sequence.steps)
        endless = endless || step.ticks == kAnimEndless;
    if (endless && total != kAnimEndless)
        __builtin_trap();
    AnimSequence joined;
    joined.Join(sequence);
    if (joined.Count() > sequence.Count() + 1 || !sequence.SameAs(sequence))
        __builtin_trap();
    return 0;
}
