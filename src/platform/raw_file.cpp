/*
 * Wraps a POSIX file descriptor for disk files and maps data paths onto names that exist on a
 * case-sensitive disk. Open sends its path through ResolveHostPath, opens the result and stores
 * the descriptor in fd_ only once its checks have passed. The other methods work on fd_, where a
 * negative value means closed. Read, Write and Seek share the kernel's file offset, so each
 * transfer starts where the previous one ended.
 */
#include "platform/raw_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link with a missing target still counts as
    // existing and keeps its spelling.
    return ::lstat(path.c_str(), &st) == 0;
}

// An entry of `folder` equal to `name` without letter case, or empty.
std::string FindCaseless(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // If several entries differ only in letter case, the first one readdir returns wins, and
        // that order is not sorted.
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::string ResolveHostPath(const std::string& path) {
    std::string unix_path = path;
    for (char& c : unix_path)
        if (c == '\\')
            c = '/';
    if (unix_path.empty() || Exists(unix_path))
        return unix_path;

    std::string result;
    std::size_t start = 0;
    if (unix_path[0] == '/') {
        result = "/";
        start = 1;
    }
    while (start <= unix_path.size()) {
        std::size_t end = unix_path.find('/', start);
        if (end == std::string::npos)
            end = unix_path.size();
        std::string part = unix_path.substr(start, end - start);
        if (!part.empty()) {
            std::string candidate = result + part;
            // Each part is looked up in the folder resolved so far, so corrections carry forward:
            // if the disk holds "data/a.txt", "Data\A.TXT" first becomes "data/" and then
            // "data/a.txt".
            if (part != "." && part != ".." && !Exists(candidate)) {
                std::string match = FindCaseless(result, part);
                if (!match.empty())
                    candidate = result + match;
            }
            result = candidate;
        }
        // The separator is added only between parts and never twice, so "a//b" becomes "a/b" while
        // a trailing slash is kept.
        if (end < unix_path.size() && (result.empty() || result.back() != '/'))
            result += '/';
        start = end + 1;
    }
    return result;
}

CRawFile::~CRawFile() {
    Close();
}

bool CRawFile::Open(const char* path, Mode mode) {
    Close();
    if (!path)
        return false;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        flags |= O_WRONLY;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::CreateWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::CreateReadWrite:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    std::string host = ResolveHostPath(path);
    int fd;
    do {
        fd = ::open(host.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // A directory can be opened read-only without an error, so it has to be refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CRawFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t CRawFile::Read(void* dst, std::int64_t n) {
    if (fd_ < 0 || n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(dst);
    std::int64_t done = 0;
    while (done < n) {
        ssize_t got = ::read(fd_, out + done, static_cast<std::size_t>(n - done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file and a negative value an error; both end the loop, and the caller
        // gets the count transferred so far.
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

std::int64_t CRawFile::Write(const void* src, std::int64_t n) {
    if (fd_ < 0 || n <= 0)
        return 0;
    auto* in = static_cast<const unsigned char*>(src);
    std::int64_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, in + done, static_cast<std::size_t>(n - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return done;
}

bool CRawFile::Seek(std::int64_t position) {
    if (fd_ < 0 || position < 0)
        return false;
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::int64_t CRawFile::GetLength() const {
    if (fd_ < 0)
        return 0;
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

std::int64_t CRawFile::GetPosition() const {
    if (fd_ < 0)
        return 0;
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    return pos < 0 ? 0 : pos;
}

bool CRawFile::Flush() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}
