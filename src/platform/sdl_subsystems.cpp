#include "platform/sdl_subsystems.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace platform {

namespace {

// Each part is tried until it comes up once; after that it is never released.
struct Kept {
    std::mutex lock;
    bool up = false;
};

} // namespace

bool EnsureVideoAndGl(std::string* error) {
    static Kept video;
    std::lock_guard<std::mutex> hold(video.lock);
    if (video.up)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    // Our own reference on the GL library: windows and contexts come and go,
    // the driver stays loaded.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        if (error)
            *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    video.up = true;
    return true;
}

bool EnsureAudio() {
    static Kept audio;
    std::lock_guard<std::mutex> hold(audio.lock);
    if (!audio.up)
        audio.up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return audio.up;
}

} // namespace platform
