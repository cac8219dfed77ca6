// What the shell needs of the host system at start-up: one running copy per
// user, free disk space, folders, and whether an OpenGL 3.3 context can be
// made at all.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A lock file in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /tmp/morvaith-$UID) held for the life of the object. Another process of the
// same user that holds it makes Acquire fail.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // `name` is the lock file's name; `folder` empty means the runtime folder.
    Result Acquire(const std::string& name, const std::string& folder = std::string());
    void Release();
    const std::string& GetPath() const { return path_; }

    // The user's runtime folder as described above (created when missing).
    static std::string RuntimeFolder();

private:
    int fd_ = -1;
    std::string path_;
};

// Free bytes available to this user on the file system holding the path
// (a data path: backslashes allowed); 0 when the query fails.
double GetFreeDiskBytes(const std::string& path);

// Creates a folder (a data path; its parent must exist). True when it exists afterwards.
bool CreateFolder(const std::string& path);

// True when an OpenGL 3.3 core context can be created on this display
// (a hidden window is opened and closed again).
bool CanCreateGl33Context();

// The game window (a DisplayWindow's native handle): minimize, restore, and
// whether it is minimized; the system's mouse pointer over it.
void MinimizeWindow(void* nativeWindow);
void RestoreWindow(void* nativeWindow);
bool IsWindowMinimized(void* nativeWindow);
void ShowSystemPointer(bool show);

} // namespace platform
