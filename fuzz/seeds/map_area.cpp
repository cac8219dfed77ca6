// Seeds for the map area fuzz target: a turned exit in the newest form and an
// axis-aligned one in the old form.
#include "terrain/map_area.h"
#include "foundation/stream.h"
#include "seed_folder.h"

namespace {

std::vector<std::uint8_t> Form(std::uint8_t version, const CMapArea& a, std::size_t drop) {
    CMemoryStream s;
    a.Write(s);
    std::vector<std::uint8_t> out{version};
    out.insert(out.end(), s.GetBuffer(), s.GetBuffer() + s.GetSize() - drop);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    CMapArea exit;
    exit.passTime = 2;
    exit.deploy[2] = 4;
    exit.deploy[3] = 4;
    exit.area[2] = 10;
    exit.area[3] = 2;
    exit.rotation = 0.5f;
    exit.name = "harbour";
    exit.entrance = 1;
    exit.deployAngleFlag = 1;
    exit.deployAngle = 1.5f;
    folder.Save("newest", Form(1, exit, 0));
    exit.name = "none";
    // The old form ends after the view angle.
    folder.Save("old", Form(0, exit, 9));
    return folder.ExitCode();
}
