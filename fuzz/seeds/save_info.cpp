// Writes slot description files of every version and damage for the save
// info fuzz target.
#include <string>

#include "seed_folder.h"
#include "writers/save_slot_writer.h"

// Fills one base set of slot fields, then saves it as versions 1 to 3 and in three damaged forms.
// Every variant is made from a fresh copy of the base, so a change made for one seed does not
// carry into the next.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    writers::SaveInfoFields f;
    f.gameTime = 30.5f;
    f.thalmName = "thalm1";
    f.zoneName = "gz1g";
    f.saveTime = 1700000000;
    f.displayName = "before the bridge";
    const auto save = [&](const char* name, const writers::SaveInfoFields& fields) {
        const std::vector<std::uint8_t> bytes = writers::SaveInfoBytes(fields);
        folder.Save(name, bytes.data(), bytes.size());
    };
    for (int version = 1; version <= 3; ++version) {
        writers::SaveInfoFields v = f;
        v.version = version;
        save(("version" + std::to_string(version)).c_str(), v);
    }
    writers::SaveInfoFields bad = f;
    bad.magic = 274;
    save("magic", bad);
    // Starting again from the base drops the changed magic, so this seed differs from it only in
    // the unterminated flag.
    bad = f;
    bad.unterminated = true;
    save("unterminated", bad);
    bad = f;
    bad.cutTo = 20;
    save("short", bad);
    return folder.ExitCode();
}
