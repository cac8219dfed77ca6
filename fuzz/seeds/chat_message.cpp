// Writes a few chat lines for the chat fuzz target.
#include <string>

#include "seed_folder.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("plain", "Hello there, ready for the next island?");
    // Ends in a lone caret, with no colour digit after it.
    folder.Save("colours", "^4Danger ^7ahead ^1blue ^2green ^9odd ^");
    // No space anywhere to break the line at.
    folder.Save("long_word", std::string(300, 'x'));
    std::string words;
    // Colour digits cycle from 0 to 7, so i = 9 adds "^1word9 ".
    for (int i = 0; i < 60; ++i)
        words += "^" + std::to_string(i % 8) + "word" + std::to_string(i) + " ";
    folder.Save("many_words", words);
    return folder.ExitCode();
}
