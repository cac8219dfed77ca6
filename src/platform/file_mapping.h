// Whole-file memory mappings, and the size and times of files on disk.
//
// Paths here are host paths; callers holding data paths (backslashes, any
// letter case) turn them into host paths with ResolveHostPath first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class MapResult {
    Mapped,
    CannotOpen,  // missing, a folder, or no permission
    Empty,       // nothing to map
    SizeUnknown, // the size could not be read
    TooLarge,    // above the caller's limit
    MapFailed,   // the system refused the view
};

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the whole file, shared with other readers. A writable mapping writes
    // through to the file. Closes nothing: callers close first.
    MapResult Open(const std::string& hostPath, bool writable, std::uint64_t maxSize);
    void Close();
    // Writes the view back and stamps the file's last-write time with now.
    bool Flush();

    bool IsOpen() const { return data_ != nullptr; }
    std::uint8_t* GetData() const { return data_; }
    std::uint64_t GetSize() const { return size_; }
    // The size found by the latest Open, also when it refused the file.
    std::uint64_t GetFoundSize() const { return foundSize_; }
    // errno of the latest failure.
    int GetLastError() const { return lastError_; }

private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t foundSize_ = 0;
    int lastError_ = 0;
};

// Size in bytes of a regular file; nothing when it is missing or not a file.
std::optional<std::uint64_t> GetFileSize(const std::string& hostPath);

// Last-write time in nanoseconds since 1970 (UTC); nothing when missing.
std::optional<std::int64_t> GetFileWriteTime(const std::string& hostPath);
