// Writes a few small movies for the movie-file fuzz target.
#include "seed_folder.h"
#include "writers/movie_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    moviewriter::MovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.frames = 2;
    spec.sound = false;
    bool ok = true;
    try {
        moviewriter::WriteMovie(folder.Path("silent"), spec);
        spec.sound = true;
        spec.frames = 3;
        moviewriter::WriteMovie(folder.Path("sound"), spec);
    } catch (...) {
        ok = false;
    }
    folder.Note(ok);
    return folder.ExitCode();
}
