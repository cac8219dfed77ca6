// A whole file made available as one block of memory through a file mapping.
// The view is valid from a successful Open until Close.
#pragma once

#include "platform/file_mapping.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMappedFile {
public:
    // Largest file that is mapped: 2 GiB exactly.
    static constexpr std::uint64_t kMaxSize = 0x80000000u;

    CMappedFile() = default;
    ~CMappedFile() { Close(); }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // 1 when the whole file is mapped. A missing or empty file gives 0 with a
    // silent trace; a file whose size cannot be read, one above 2 GiB, or a
    // refused mapping is a fatal report. A second Open does not close the first
    // file: callers close first (the earlier view stays valid until the object
    // goes, as nothing says who still reads it).
    int Open(const char* path, int writable);
    void Close();
    // Writes the view back and stamps the last-write time; nothing when closed.
    void Flush();

    const std::uint8_t* GetView() const { return view_; }
    std::uint8_t* GetWritableView() const { return view_; }
    std::uint32_t GetSize() const { return size_; }
    bool IsOpen() const { return view_ != nullptr; }

private:
    std::unique_ptr<FileMapping> mapping_ = std::make_unique<FileMapping>();
    std::vector<std::unique_ptr<FileMapping>> retired_;
    std::uint8_t* view_ = nullptr;
    std::uint32_t size_ = 0;
};
