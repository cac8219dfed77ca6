/*
 * Creates a file in one step as seen from outside, by writing a temporary file beside it and then
 * hard-linking that under the final name.
 */
#include "platform/new_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool CreateNewFile(const std::string& hostPath, std::string_view contents) {
    const std::string temp = hostPath + ".new." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    while (ok && left > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs even after a failure.
    ok = ::close(fd) == 0 && ok;
    // link() refuses an existing name, so a file already there stays as it was.
    ok = ok && ::link(temp.c_str(), hostPath.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}
