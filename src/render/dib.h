// The in-memory Windows bitmap: information header, colour masks or colour
// table, and the pixel rows (bottom row first). Read from BMP files (texture
// overrides) and written to them (screenshots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A device error of a bitmap file.
class CFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The open file a bitmap reads from and writes to. A read near the end returns
// fewer bytes; a device error throws CFileException.
class CDibFile {
public:
    virtual ~CDibFile() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
    // Bytes between the position and the end, or -1 when unknown.
    virtual std::int64_t Remaining() const { return -1; }
};

// Bytes in memory: reads from a copy, writes append.
class CDibMemoryFile final : public CDibFile {
public:
    CDibMemoryFile() = default;
    explicit CDibMemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Remaining() const override { return static_cast<std::int64_t>(bytes_.size() - position_); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// A disk file. Open for reading an existing file or creating a new one.
class CDibDiskFile final : public CDibFile {
public:
    CDibDiskFile();
    ~CDibDiskFile() override;
    bool OpenRead(const std::string& path);
    bool OpenCreate(const std::string& path);
    void Close();
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Remaining() const override;

private:
    struct Impl;
    Impl* impl_;
};

// The archive a bitmap serialises through: loading or storing, over an open file.
class CDibArchive {
public:
    virtual ~CDibArchive() = default;
    virtual bool IsLoading() const = 0;
    // Writes out or drops whatever the archive buffers, so the file is positioned.
    virtual void Flush() = 0;
    virtual CDibFile& GetFile() = 0;
};

struct CDibSize {
    int cx = 0;
    int cy = 0;
};

// Shows a bitmap reading or writing message (a modal box with an OK button).
// Replaceable so that tests can see the texts.
using DibMessageHandler = void (*)(const char* text);
DibMessageHandler SetDibMessageHandler(DibMessageHandler handler);

class CDib {
public:
    static constexpr const char* kClassName = "CDib";
    static constexpr int kSchema = 0;
    static constexpr std::size_t kInfoHeaderSize = 40;
    static constexpr std::size_t kFileHeaderSize = 14;

    CDib();
    CDib(int width, int height, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
         std::uint32_t blueMask);
    ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    static CDib* CreateObject() { return new CDib(); }
    // A new bitmap when the name is the class's own ("CDib"), else null.
    static CDib* CreateByName(const char* className);
    const char* GetClassName() const { return kClassName; }
    int GetSchema() const { return kSchema; }

    // Flushes the archive, then reads from its file when loading, else writes.
    int Serialize(CDibArchive& archive);

    void Clear();
    int Read(CDibFile& file);
    int Write(CDibFile& file);
    CDibSize GetSize() const;
    std::uint8_t* AllocPixels();

    bool HasHeader() const { return !header_.empty(); }
    int GetBitCount() const;
    std::uint32_t GetCompression() const;
    std::uint32_t GetImageSize() const { return imageSize_; }
    std::uint32_t GetColourTableEntries() const { return colourTableEntries_; }
    std::uint32_t GetMaskBytes() const { return maskBytes_; }
    // Bytes from one row to the next: the row's bits rounded up to 32, in bytes.
    std::uint32_t GetStride() const;
    std::uint8_t* GetPixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
    const std::uint8_t* GetPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    // Just behind the information header: the masks or the colour table.
    const std::uint8_t* GetColourTable() const {
        return header_.size() > kInfoHeaderSize ? header_.data() + kInfoHeaderSize : nullptr;
    }
    const std::vector<std::uint8_t>& GetHeaderBlock() const { return header_; }

    // Row stride for a width and bit count, 64-bit so that outside numbers cannot wrap.
    static std::uint64_t StrideFor(std::int64_t width, int bitsPerPixel);

private:
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> pixels_;
    std::uint32_t imageSize_ = 0;
    std::uint32_t colourTableEntries_ = 0;
    std::uint32_t maskBytes_ = 0;
};
