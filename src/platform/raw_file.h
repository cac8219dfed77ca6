// A plain disk file: open, raw read and write, seek, length and position.
//
// Paths may use backslashes (they come from data written for the original
// layout); they become '/' here, and each part of the path is matched without
// letter case when the exact spelling does not exist.
#pragma once

#include <cstdint>
#include <string>

class CRawFile {
public:
    enum class Mode {
        Read,            // existing file, read only
        Write,           // existing file, write only, not truncated
        ReadWrite,       // existing file, read and write
        CreateWrite,     // created or truncated, write only
        CreateReadWrite, // created or truncated, read and write
    };

    CRawFile() = default;
    ~CRawFile();
    CRawFile(const CRawFile&) = delete;
    CRawFile& operator=(const CRawFile&) = delete;

    // Closes a file that is already open first.
    bool Open(const char* path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Bytes actually transferred; 0 on error or when closed.
    std::int64_t Read(void* dst, std::int64_t n);
    std::int64_t Write(const void* src, std::int64_t n);

    // Absolute position from the start; false when closed or refused.
    bool Seek(std::int64_t position);
    std::int64_t GetLength() const;
    std::int64_t GetPosition() const;

    bool Flush();

private:
    int fd_ = -1;
};

// Turns a data path into a host path: backslashes become '/', and each part
// that does not exist as spelt is replaced by an entry of its folder that
// matches it without letter case. Parts that match nothing stay as given.
std::string ResolveHostPath(const std::string& path);
