// Seeds for the quest file target: the sample quest file and an empty registry.
#include "seed_folder.h"
#include "writers/reg_writer.h"
#include "writers/sample_game_data.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("quest.reg", gamedatawriter::SampleQuestFile());
    folder.Save("empty.reg", regwriter::RegFileWriter().Build());
    return folder.ExitCode();
}
