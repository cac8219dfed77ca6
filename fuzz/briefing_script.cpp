// A "briefing " entry as a text pack (a map's own pack too) may hold it: any
// bytes read and played step by step. Every step ends, the steps end, a
// speech path never leaves its folder, and an explicit camera is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/screens/briefing_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const BriefingScript script = ReadBriefingScript(entry);
    CBriefingReader reader(script);
    std::size_t steps = 0;
    while (!reader.Finished()) {
        const BriefingStep step = reader.NextStep();
        if (++steps > script.directives.size())
            __builtin_trap();
        if (step.explicitCamera && !(std::isfinite(step.cameraAngle) && std::isfinite(step.cameraDistance) &&
                                     std::isfinite(step.cameraHeight)))
            __builtin_trap();
        if (step.hasPhrase) {
            if (step.text.find('#') != std::string::npos)
                __builtin_trap();
            const std::string path = BriefingSpeechPath("t", step.speaker, step.speechNumber);
            if (!path.empty() && (path.find("..") != std::string::npos ||
                                  path.find('/') != std::string::npos || path.rfind("t\\briefing\\", 0) != 0))
                __builtin_trap();
            BuildPhraseLine(step.speaker, step.text, step.lips);
        }
    }
    return 0;
}
