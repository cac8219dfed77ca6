/*
 * Replaces a file through a temporary sibling, and reads regular files whole or up to a limit.
 * ReplaceFileContents writes, flushes and renames in that order, so the target is touched only by
 * the rename. Failures after the temporary file is opened remove it again.
 */
#include "platform/replace_file.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
}

} // namespace

bool ReplaceFileContents(const std::string& hostPath, std::string_view contents, std::string* error) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems;
    // the process id keeps two processes from sharing one name.
    std::string temp = hostPath + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create \"" + temp + "\"");
        return false;
    }
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is built before close and unlink, since either of them may change errno.
            SetError(error, "cannot write \"" + temp + "\"");
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(fd) != 0) {
        SetError(error, "cannot flush \"" + temp + "\"");
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temp.c_str(), hostPath.c_str()) != 0) {
        SetError(error, "cannot rename \"" + temp + "\" to \"" + hostPath + "\"");
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadFileStart(const std::string& hostPath, std::size_t maxBytes, std::string& contents) {
    contents.clear();
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[8192];
    while (contents.size() < maxBytes) {
        // The last request is cut to what remains: a limit of 10000 asks for 8192 bytes, then 1808
        // after a full first read.
        const std::size_t want = std::min(sizeof buffer, maxBytes - contents.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReadWholeFile(const std::string& hostPath, std::string& contents) {
    contents.clear();
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            // Drops the part already read, so a failed call leaves no partial contents.
            contents.clear();
            return false;
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}
