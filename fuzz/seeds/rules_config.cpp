// Seed rule-constant files: every default, the sample game's file, and one
// holding values the formulas cannot use.
#include "seed_folder.h"
#include "writers/rules_config_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    rulesconfigwriter::DefaultRules().WriteFile(folder.Path("defaults.reg"));
    rulesconfigwriter::SampleRules().WriteFile(folder.Path("sample.reg"));
    regwriter::RegFileWriter bad;
    bad.AddFloat("RPG", "HP Val 5", 1.0f);
    bad.AddFloat("RPG", "Skill Val 2", 0.0f);
    bad.AddInt("RPG", "Consider Modifier", -1);
    bad.AddFloatArray("DifficultyLevels", "Attack", {2.0f, 3.0f, 4.0f, 5.0f});
    bad.AddFloat("DifficultyLevels", "Defence", 0.5f);
    bad.WriteFile(folder.Path("unusable.reg"));
    return folder.ExitCode();
}
