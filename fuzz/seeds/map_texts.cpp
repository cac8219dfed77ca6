// Seeds for the map text readers: a "map.txt" text with zone positions and
// quest records, then a NUL and a quest's text with its sub-objectives.
#include <string>

#include "seed_folder.h"
#include "writers/map_list_writer.h"

// Saves two seeds that each hold two texts with a NUL between them: a map text first, then a
// quest's text. The first seed is well formed and the second is cut short and holds numbers that
// are hard to read.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::string map = writers::MapListWriter()
                                .Line("#zone a1")
                                .Line("#position")
                                .Line("1.5 -2 3")
                                .Line("##")
                                .Line("#quest q")
                                .Line("5 7")
                                .Line("10 20 30 40")
                                .Text();
    const std::string quest = writers::MapListWriter()
                                  .Line("Quest title")
                                  .Line("The quest's text.")
                                  .Line("#subobj s1")
                                  .Line("First")
                                  .Line("Its text.")
                                  .Line("#subobj s22")
                                  .Line("Second")
                                  .Line("#quest next")
                                  .Text();
    // The NUL is made by count, because a "\0" literal would be taken as an empty string and the
    // two texts would run together.
    folder.Save("positions", map + std::string(1, '\0') + quest);
    // "1e999" is beyond the range of a double and "nan" is not a number; the quest text ends right
    // after "#subobj", with no name.
    folder.Save("broken",
                std::string("#quest q\r\nnan 1e999\r\n##\r\n-.5") + std::string(1, '\0') + "#subobj");
    return folder.ExitCode();
}
