/*
 * Fills a work folder with the small files a game start needs: texts, key bindings, a movie list,
 * rules, an address book, two movies and first settings. WriteSampleShellData does the work in one
 * pass; the text builders above it only return strings, and WriteText puts those on disk, making
 * folders on the way. The text files are replaced on each run, while an existing settings file is
 * left alone. A failure throws and leaves the files written so far in place.
 */
#include "writers/sample_shell_data.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/settings_store.h"
#include "writers/movie_writer.h"
#include "writers/rules_config_writer.h"
#include "writers/session_writer.h"

namespace shellwriter {
namespace {

// Binary mode keeps the "\r\n" line ends and any raw bytes as given; text mode on Windows would
// turn each "\n" into "\r\n" once more. A failed open needs no check of its own, as it leaves the
// stream in the failed state tested below.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write \"" + path.string() + "\"");
}

// Every one of the 59 actions has a key.
const char* const kKeyboard = "SPACE pause\r\n"
                              "KP_MINUS decel\r\n"
                              "KP_PLUS accel\r\n"
                              "O obj\r\n"
                              "UP camera_up\r\n"
                              "DOWN camera_down\r\n"
                              "LEFT camera_left\r\n"
                              "RIGHT camera_right\r\n"
                              "PGUP camera_zoom_in\r\n"
                              "PGDN camera_zoom_out\r\n"
                              "T camera_track\r\n"
                              "N camera_norm\r\n"
                              "F1 camera1\r\n"
                              "F2 camera2\r\n"
                              "F3 camera3\r\n"
                              "F4 camera4\r\n"
                              "KP_SLASH cs_head\r\n"
                              "KP_STAR cs_body\r\n"
                              "KP_PGDN cs_rleg\r\n"
                              "KP_END cs_lleg\r\n"
                              "KP_PGUP cs_rhand\r\n"
                              "KP_HOME cs_lhand\r\n"
                              "C crawl\r\n"
                              "V sneak\r\n"
                              "B walk\r\n"
                              "R run\r\n"
                              "G swarm\r\n"
                              "F follow\r\n"
                              "U use_science\r\n"
                              "Q spell1\r\n"
                              "W spell2\r\n"
                              "E spell3\r\n"
                              "Y spell4\r\n"
                              "I spell5\r\n"
                              "P spell6\r\n"
                              "Z spell7\r\n"
                              "X spell8\r\n"
                              "F5 weapon1\r\n"
                              "F6 weapon2\r\n"
                              "F7 weapon3\r\n"
                              "F8 weapon4\r\n"
                              "5 item1\r\n"
                              "6 item2\r\n"
                              "7 item3\r\n"
                              "8 item4\r\n"
                              "A w_info1\r\n"
                              "S w_info2\r\n"
                              "D w_info3\r\n"
                              "K w_info4\r\n"
                              "L w_text1\r\n"
                              "M w_text2\r\n"
                              "TAB w_minimap\r\n"
                              "F11 quicksave\r\n"
                              "F12 quickload\r\n"
                              "1 select1\r\n"
                              "2 select2\r\n"
                              "3 select3\r\n"
                              "4 select_all\r\n"
                              "H tutorial_script\r\n";

} // namespace

// Each line is a key name, a space and an action. No key is used twice, and PGUP and KP_PGUP count
// as two keys, so a new action needs a key that is still free, such as J.
std::string SampleKeyboardFile() {
    return kKeyboard;
}

// The lines carry no keys, so only their order tells the two texts apart.
std::string StartupTextsFile() {
    return "This Game requires DX7 in order to run!\r\n"
           "Not enough free disk space - play on your own risk!\r\n";
}

// The argument goes in unchanged: "Logo.bik" gives "[Start]", then "movies=Logo.bik", each ended
// by "\r\n".
std::string MovieListFile(const std::string& startMovies) {
    return "[Start]\r\nmovies=" + startMovies + "\r\n";
}

void WriteSampleShellData(const std::string& workFolder) {
    std::filesystem::path root(workFolder);
    WriteText(root / "res" / "sysmsg.txt", StartupTextsFile());
    WriteText(root / "config" / "keyboard.ini", kKeyboard);
    WriteText(root / "config" / "movie.ini", MovieListFile("Logo.bik"));
    // The config folder exists by now, because WriteText made it for the files before this one.
    rulesconfigwriter::WriteSampleRules((root / "config" / "ai.reg").string());
    // The address book names one known server: a game on this machine.
    const writers::Bytes book = writers::AddressBook({{writers::StoredAddress(127, 0, 0, 1, 8888), {}}}, 0);
    // The book is binary data carried in a string. Building it from the iterator range keeps zero
    // bytes, where a C string would end at the first one.
    WriteText(root / "config" / "addrbook.ini", std::string(book.begin(), book.end()));
    // No WriteText call goes to this folder, so it is made here before the movies are written.
    std::filesystem::create_directories(root / "Movies");

    moviewriter::MovieFields logo;
    logo.width = 320;
    logo.height = 240;
    // Ten frames at ten a second make a movie of one second. With the 40 Hz step a frame given in
    // the header, the last frame sounds at 1500 + 9 * 40 = 1860 Hz, still below the loading
    // movie's 2000.
    logo.frames = 10;
    logo.framesPerSecond = 10;
    logo.toneHz = kLogoMovieToneHz;
    moviewriter::WriteMovie((root / "Movies" / "Logo.bik").string(), logo);

    moviewriter::MovieFields progress;
    progress.width = 320;
    progress.height = 240;
    // Eight frames end at 2000 + 7 * 40 = 2280 Hz, below the birds' 2500. The frame rate is left
    // at the default of MovieFields, so the length follows from that default.
    progress.frames = 8;
    progress.toneHz = kLoadingMovieToneHz;
    moviewriter::WriteMovie((root / "Movies" / "Progres.bik").string(), progress);

    // The player's own choices stay once the game has saved them.
    std::filesystem::path settings = root / "settings" / "settings.cfg";
    // Changed defaults below reach only a work folder without a settings file; delete the file to
    // get them in an old one.
    if (!std::filesystem::exists(settings)) {
        SettingsStore store(settings.string());
        const char* general = "Software\\Varnok\\Morvaith\\General Settings";
        // Objects cast their shadows on the ground (units do by default).
        const char* shadows = "Software\\Varnok\\Morvaith\\Shadow Settings";
        // The calls are joined by ||, so the first one that fails stops the rest and leads to the
        // throw.
        if (!store.Set(general, "FullScreen", SettingValue::DWord(0)) ||
            !store.Set(general, "Video", SettingValue::DWord(1)) ||
            !store.Set(shadows, "ShadowQuality", SettingValue::DWord(1)) ||
            !store.Set(shadows, "BuildingShadow", SettingValue::DWord(1)))
            throw std::runtime_error("cannot write \"" + settings.string() + "\"");
    }
}

} // namespace shellwriter
