// Writes message-log texts with font and colour codes, good and cut short,
// for the scrolling text fuzz target.
#include <string>

#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("plain", std::string("\x05one two three\nfour five six seven eight nine ten"));
    folder.Save("codes", std::string("\x09\x07" "F2Title\n\x07" "F1\x07" "C\xFF\x80\x00red words\n\nnext", 33));
    folder.Save("bad_codes", std::string("\x03\x07X\x07" "F9 word \x07" "C\x01", 15));
    folder.Save("wide_word", std::string(1, '\x02') + std::string(400, 'W') + " x");
    return folder.ExitCode();
}
