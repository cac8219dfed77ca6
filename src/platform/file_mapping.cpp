/*
 * Maps a regular file whole into memory and keeps its descriptor beside the view, so that a flush
 * can also stamp the file. Open fills the descriptor, pointer and size together only once
 * everything has succeeded, and Close resets them together, which makes the pointer alone enough
 * to tell whether a mapping exists. Two free functions read size and write time from the path
 * without opening it.
 */
#include "platform/file_mapping.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FileMapping::~FileMapping() {
    Close();
}

MapResult FileMapping::Open(const std::string& hostPath, bool writable, std::uint64_t maxSize) {
    foundSize_ = 0;
    lastError_ = 0;
    int fd = ::open(hostPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return MapResult::CannotOpen;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        lastError_ = errno;
        ::close(fd);
        return MapResult::SizeUnknown;
    }
    if (!S_ISREG(st.st_mode)) {
        lastError_ = EISDIR;
        ::close(fd);
        return MapResult::CannotOpen;
    }
    foundSize_ = static_cast<std::uint64_t>(st.st_size);
    if (foundSize_ == 0) {
        ::close(fd);
        return MapResult::Empty;
    }
    // A file of exactly maxSize bytes is accepted; this refusal and the empty one leave lastError_
    // at 0.
    if (foundSize_ > maxSize) {
        ::close(fd);
        return MapResult::TooLarge;
    }
    void* view =
        ::mmap(nullptr, foundSize_, writable ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        // Saved before close, which may set errno itself.
        lastError_ = errno;
        ::close(fd);
        return MapResult::MapFailed;
    }
    fd_ = fd;
    data_ = static_cast<std::uint8_t*>(view);
    size_ = foundSize_;
    return MapResult::Mapped;
}

void FileMapping::Close() {
    if (data_)
        ::munmap(data_, size_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

bool FileMapping::Flush() {
    if (!data_)
        return false;
    bool ok = ::msync(data_, size_, MS_SYNC) == 0;
    // Last-write time to now; access time unchanged.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
    // Tried even when msync failed; either failure makes the result false.
    if (::futimens(fd_, times) != 0)
        ok = false;
    if (!ok)
        lastError_ = errno;
    return ok;
}

std::optional<std::uint64_t> GetFileSize(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::int64_t> GetFileWriteTime(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0)
        return std::nullopt;
    // Two seconds and 5 ns past the epoch give 2000000005.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
