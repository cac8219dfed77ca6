// Writes a few small movies for the movie-file fuzz target.
#include "seed_folder.h"
#include "writers/movie_writer.h"

// Writes a silent two-frame movie and a three-frame one with sound, reusing one set of fields so
// that both stay 32 by 16.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    moviewriter::MovieFields shape;
    shape.width = 32;
    shape.height = 16;
    shape.frames = 2;
    shape.sound = false;
    bool ok = true;
    try {
        moviewriter::WriteMovie(folder.Path("silent"), shape);
        shape.sound = true;
        shape.frames = 3;
        moviewriter::WriteMovie(folder.Path("sound"), shape);
    } catch (...) {
        // An exception from the first write also skips the second movie.
        ok = false;
    }
    folder.Note(ok);
    return folder.ExitCode();
}
