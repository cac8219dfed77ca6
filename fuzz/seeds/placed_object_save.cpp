// Seeds for the placed-object save fuzz target: a kind byte (0 trap, 1 magic
// trap, 2 lever, 3 torch), then a saved object of that kind.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/chunk_writer.h"
#include "writers/map_object_writer.h"

namespace {

// Saves one seed per kind, each made of a kind byte, the same saved map object from Base and the
// fields particular to that kind. The fields are appended one after another without tags or names,
// so the order of the calls is the layout. Base is built once, and its bytes are copied into all
// four seeds.
std::vector<std::uint8_t> Base() {
    mapobjectwriter::SavedMapObject object;
    object.half.parameters[2] = 25.0f;
    object.modelName = "lever01";
    return mapobjectwriter::WriteMapObject(object);
}

// The cast keeps the bit pattern, so -1 is appended as 0xFFFFFFFF.
void Int(std::vector<std::uint8_t>& out, std::int32_t v) {
    AppendU32(out, static_cast<std::uint32_t>(v));
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    std::vector<std::uint8_t> trap{0};
    auto base = Base();
    trap.insert(trap.end(), base.begin(), base.end());
    Int(trap, 42);
    folder.Save("trap", trap);

    std::vector<std::uint8_t> magic{1};
    magic.insert(magic.end(), base.begin(), base.end());
    Int(magic, -1); // no spell
    // This count comes before the three floats of the zone, so adding a zone means raising it too.
    Int(magic, 1);  // one zone
    AppendFloat(magic, 1);
    AppendFloat(magic, 2);
    AppendFloat(magic, 3);
    Int(magic, 1); // one tracked unit
    Int(magic, 77);
    Int(magic, 1); // one point
    AppendFloat(magic, 4);
    AppendFloat(magic, 5);
    Int(magic, 15);
    Int(magic, 3);
    Int(magic, 1);
    Int(magic, 0x21);
    folder.Save("magic_trap", magic);

    std::vector<std::uint8_t> lever{2};
    lever.insert(lever.end(), base.begin(), base.end());
    // Six 32-bit integers and then two single bytes make 26 bytes after the base.
    for (std::int32_t v : {1, 3, 1, 8, 12, 0})
        Int(lever, v);
    lever.push_back(1);
    lever.push_back(0);
    folder.Save("lever", lever);

    std::vector<std::uint8_t> torch{3};
    torch.insert(torch.end(), base.begin(), base.end());
    Int(torch, 8193);
    // No length is written for the string; the zero byte pushed after the loop marks its end.
    for (char c : std::string("nature\\fire\\small.wav"))
        torch.push_back(static_cast<std::uint8_t>(c));
    torch.push_back(0);
    for (float v : {0.7f, 7.0f, 0.8f, 0.8f, 0.8f, 1.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.2f})
        AppendFloat(torch, v);
    folder.Save("torch", torch);
    return folder.ExitCode();
}
