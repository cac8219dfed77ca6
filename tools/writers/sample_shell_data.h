// The files the game's start-up reads from its work folder in the sample data
// set: start-up texts, key bindings, the movie lists with their movies, and
// a settings store that runs the game in a window with movies on.
#pragma once

#include <string>

namespace shellwriter {

// The two start-up texts, one per line.
std::string StartupTextsFile();
// The sample "config\keyboard.ini": the camera, speed and pause keys, and H
// for the script tutorial.
std::string SampleKeyboardFile();
// A "config\movie.ini" with the list "Start" naming the given movies.
std::string MovieListFile(const std::string& startMovies);

// Writes into `workFolder`: "res/sysmsg.txt", "config/keyboard.ini",
// "config/movie.ini", "Movies/Logo.bik", "Movies/Progres.bik" and, when it is
// missing, "settings/settings.cfg". Throws std::runtime_error on failure.
void WriteSampleShellData(const std::string& workFolder);

// The tone of the start-up logo's first frame (each frame 40 Hz higher),
// above every tone of the sample sounds and music.
inline constexpr double kLogoMovieToneHz = 1500.0;
// The tone of the loading movie's first frame (each frame 40 Hz higher,
// eight frames), above the logo's and below the birds'.
inline constexpr double kLoadingMovieToneHz = 2000.0;

} // namespace shellwriter
