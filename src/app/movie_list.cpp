// Named lists of movies in the work path's "config\movie.ini".
#include "app/shell.h"
#include "foundation/ini_file.h"
#include "render/video_playback.h"
#include "services/settings.h"

namespace {
// Starts out pointing at a real player, so the calls below need no null check.
MoviePlayer g_player = &PlayMovie;
}

// Null puts PlayMovie back, which keeps g_player callable at all times.
void SetMoviePlayer(MoviePlayer player) {
    g_player = player ? player : &PlayMovie;
}

bool PlayOneMovie(const char* path, std::uint32_t frameTime, bool keysEnd, bool keysAdvance, bool clearFirst,
                  bool stopSounds, bool useFourCC) {
    return g_player(path, frameTime, keysEnd, keysAdvance, clearFirst, stopSounds, useFourCC);
}

void PlayMovieList(const char* list, bool clearBefore, bool clearAfterEach, int optionA, int optionB) {
    const CSettings& settings = GetSettings();
    CIniFile ini;
    std::string file = settings.workPath + "config\\movie.ini";
    ini.SetFile(file.c_str());
    std::vector<std::string> names;
    ini.GetList(list, "movies", names, ',');
    IShellRenderDevice& device = *GetShellSystems().device;
    // Comes before the loop, so the screen goes blank even when the list has no names.
    if (clearBefore)
        device.BlankScreen();
    for (const std::string& name : names) {
        std::string path = settings.cdRomPath + "Movies\\" + name;
        // The result is ignored, so a movie that fails to play does not stop the rest of the list.
        // Any nonzero optionA or optionB counts as true.
        g_player(path.c_str(), 0, true, false, false, optionA != 0, optionB != 0);
        if (clearAfterEach)
            device.BlankScreen();
    }
}
