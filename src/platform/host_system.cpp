/*
 * Gives start-up code a per-user lock file, disk and folder queries, an OpenGL 3.3 probe and thin
 * wrappers over SDL window calls. Data paths pass through ResolveHostPath before they reach the
 * system. Failures come back as return values, and the window functions do nothing, or answer
 * false, for a null handle.
 */
#include "platform/host_system.h"

#include "platform/sdl_subsystems.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/raw_file.h"

namespace platform {

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

std::string SingleInstanceLock::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && access(runtime, W_OK) == 0)
        return runtime;
    std::string folder = "/tmp/morvaith-" + std::to_string(static_cast<unsigned long>(getuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "/tmp";
    return folder;
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name, const std::string& folder) {
    Release();
    path_ = (folder.empty() ? RuntimeFolder() : folder) + "/" + name;
    // Close-on-exec keeps the descriptor out of programs started later, which could otherwise hold
    // the lock after this process ends.
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, so the reason for the refusal is saved first.
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

// Unlocks but leaves the file on disk. Setting fd_ to -1 makes a second call, or the destructor
// after it, do nothing.
void SingleInstanceLock::Release() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

double GetFreeDiskBytes(const std::string& path) {
    const std::string host = ResolveHostPath(path);
    struct statvfs info;
    if (statvfs(host.empty() ? "." : host.c_str(), &info) != 0)
        return 0.0;
    // f_bavail counts blocks of f_frsize bytes: 1,000,000 blocks of 4096 give 4,096,000,000.
    // Converting before the product keeps it out of integer arithmetic.
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

bool CreateFolder(const std::string& path) {
    std::string host = ResolveHostPath(path);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (mkdir(host.c_str(), 0755) == 0)
        return true;
    // mkdir also fails when the name already exists; that counts as success only for a folder, not
    // for a plain file.
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CanCreateGl33Context() {
    if (!EnsureVideoAndGl())
        return false;
    // SDL uses these attributes when it creates the window and context, so they are set first.
    // They stay set after the return.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    bool ok = false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) {
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context) {
            // The version query needs a current context, which SDL_GL_CreateContext has just
            // provided; OpenGL 3.3 reads as 33.
            ok = epoxy_gl_version() >= 33;
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    return ok;
}

void MinimizeWindow(void* nativeWindow) {
    if (nativeWindow)
        SDL_MinimizeWindow(static_cast<SDL_Window*>(nativeWindow));
}

void RestoreWindow(void* nativeWindow) {
    if (nativeWindow)
        SDL_RestoreWindow(static_cast<SDL_Window*>(nativeWindow));
}

bool IsWindowMinimized(void* nativeWindow) {
    return nativeWindow &&
           (SDL_GetWindowFlags(static_cast<SDL_Window*>(nativeWindow)) & SDL_WINDOW_MINIMIZED) != 0;
}

void ShowSystemPointer(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace platform
