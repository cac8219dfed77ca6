// Writes a few console sessions for the console fuzz target.
#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("public", "console l\nfps on\nrate 100\nlocalrate 999999\nkick \"Bob\"\nlastfps\n");
    folder.Save("developer",
                "help\nfilter net on\nfilter\ndebuginfo rt\nhistory 10\nshow fps 1\ngive 0 money 5\n");
    // Read as day, month and year, 31021999 names 31 February, a date that does not exist; the
    // third line's numbers are far too short for that form.
    folder.Save("days", "days 25011978 01072000\ndays 31021999 01032000\ndays 1 2\nnet time 1\n");
    // Lines led by '@', '#' and '$' sit beside a plain command.
    folder.Save("script", "@Say \"hello world\"\n#GetVar x\n$Name\nlistvar 0 out.txt\n");
    return folder.ExitCode();
}
