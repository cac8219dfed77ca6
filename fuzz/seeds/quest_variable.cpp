// Writes quest variables for the quest-news fuzz target: a value's four
// bytes, then the name; quests, sub-objectives, other names and odd values.
#include <cstring>
#include <limits>
#include <string>

#include "seed_folder.h"

namespace {

std::string Variable(float value, const std::string& name) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes + name;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("quest", Variable(1.0f, "q.greenfold.wolves"));
    folder.Save("completed", Variable(2.0f, "q.greenfold.wolves"));
    folder.Save("sub_failed", Variable(3.0f, "q.greenfold.wolves.den"));
    folder.Save("nan", Variable(std::numeric_limits<float>::quiet_NaN(), "q.greenfold.wolves"));
    folder.Save("huge", Variable(1e30f, "q.a.b"));
    folder.Save("zone", Variable(1.0f, "z.gz1g"));
    folder.Save("short", Variable(1.0f, "q.x"));
    folder.Save("many_parts", Variable(2.0f, "q.a.b.c.d.e"));
    return folder.ExitCode();
}
