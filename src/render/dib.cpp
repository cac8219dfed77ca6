/*
 * Holds a Windows bitmap in memory as its raw header block plus its pixel bytes, and moves it to
 * and from a file. Reading checks the numbers in the header against each other and against the
 * bytes left before it loads pixels; writing rebuilds the file header from the sizes kept with the
 * bitmap. Bytes pass through an abstract file, so memory and disk share one path. File exceptions
 * during either transfer become a message through one shared handler and a result of 0. A bitmap
 * built from a size has no pixels until they are allocated.
 */
#include "render/dib.h"

#include <algorithm>
#include <cstring>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "platform/raw_file.h"

namespace {

// Largest side a bitmap may claim; far beyond any screen or texture.
constexpr std::int64_t kMaxSide = 32768;
// Largest header block: the biggest information header with a full colour table.
constexpr std::int64_t kMaxHeaderBlock = 124 + 256 * 4 + 64;
// Pixel data are read in pieces so that a lying header cannot size a huge buffer.
constexpr std::size_t kReadPiece = 1 << 20;

void DefaultDibMessage(const char* text) {
    ShowMessageBox(text, MessageBoxIcon::Information, MessageBoxButtons::Ok);
}

DibMessageHandler g_dibMessage = DefaultDibMessage;

// The pointer can be called without a check because SetDibMessageHandler swaps a null handler for
// the default.
void Message(const char* text) {
    g_dibMessage(text);
}

// Information header field offsets.
constexpr std::size_t kHdrSize = 0, kHdrWidth = 4, kHdrHeight = 8, kHdrPlanes = 12, kHdrBitCount = 14,
                      kHdrCompression = 16, kHdrImageSize = 20, kHdrColoursUsed = 32;

} // namespace

// Returns the handler it replaces, so a caller can put that one back later.
DibMessageHandler SetDibMessageHandler(DibMessageHandler handler) {
    DibMessageHandler previous = g_dibMessage;
    g_dibMessage = handler ? handler : DefaultDibMessage;
    return previous;
}

// ---- files ----

std::size_t CDibMemoryFile::Read(void* buffer, std::size_t count) {
    // The position grows only by what was really copied, so it cannot pass the end and the
    // subtraction cannot wrap. At the end n is 0.
    std::size_t n = std::min(count, bytes_.size() - position_);
    if (n)
        std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

// Appends at the end whatever the read position is, so written bytes can be read back from where
// reading stopped.
void CDibMemoryFile::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + count);
}

struct CDibDiskFile::Impl {
    CRawFile file;
    bool writing = false;
};

CDibDiskFile::CDibDiskFile() : impl_(new Impl) {}
CDibDiskFile::~CDibDiskFile() {
    delete impl_;
}

bool CDibDiskFile::OpenRead(const std::string& path) {
    impl_->writing = false;
    return impl_->file.Open(path.c_str(), CRawFile::Mode::Read);
}

bool CDibDiskFile::OpenCreate(const std::string& path) {
    impl_->writing = true;
    return impl_->file.Open(path.c_str(), CRawFile::Mode::CreateWrite);
}

void CDibDiskFile::Close() {
    impl_->file.Close();
}

std::size_t CDibDiskFile::Read(void* buffer, std::size_t count) {
    if (!impl_->file.IsOpen())
        throw CFileException("file not open");
    std::int64_t n = impl_->file.Read(buffer, static_cast<std::int64_t>(count));
    // A negative result becomes 0 bytes, which callers see as a short read rather than as a huge
    // unsigned count.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// A partial write counts as a failure, so a normal return means that all bytes were accepted.
void CDibDiskFile::Write(const void* buffer, std::size_t count) {
    if (!impl_->file.IsOpen() ||
        impl_->file.Write(buffer, static_cast<std::int64_t>(count)) != static_cast<std::int64_t>(count))
        throw CFileException("write failed");
}

std::int64_t CDibDiskFile::Remaining() const {
    if (!impl_->file.IsOpen())
        return -1;
    return impl_->file.GetLength() - impl_->file.GetPosition();
}

// ---- the bitmap ----

CDib::CDib() = default;

CDib::CDib(int width, int height, int bits, std::uint32_t redMask, std::uint32_t greenMask,
           std::uint32_t blueMask) {
    Clear();
    // Three 32-bit channel masks take 12 bytes and follow the information header directly;
    // compression 3 below announces them.
    maskBytes_ = (bits == 16 || bits == 32) ? 12 : 0;
    header_.assign(kInfoHeaderSize + maskBytes_, 0);
    std::uint8_t* h = header_.data();
    PutU32LE(h + kHdrSize, kInfoHeaderSize);
    PutU32LE(h + kHdrWidth, static_cast<std::uint32_t>(width));
    PutU32LE(h + kHdrHeight, static_cast<std::uint32_t>(height));
    PutU16LE(h + kHdrPlanes, 1);
    PutU16LE(h + kHdrBitCount, static_cast<std::uint16_t>(bits));
    PutU32LE(h + kHdrCompression, maskBytes_ ? 3u : 0u);
    if (maskBytes_) {
        PutU32LE(h + 40, redMask);
        PutU32LE(h + 44, greenMask);
        PutU32LE(h + 48, blueMask);
    }
    // Negative sides count as 0. For 100 x 50 at 24 bits the stride is 300, giving 15000 bytes.
    const std::uint64_t size =
        StrideFor(std::max(width, 0), bits) * static_cast<std::uint64_t>(std::max(height, 0));
    // A size beyond 32 bits is stored as 0, and AllocPixels then returns null.
    imageSize_ = size > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(size);
}

CDib::~CDib() {
    Clear();
}

// The caller owns the returned bitmap.
CDib* CDib::CreateByName(const char* className) {
    return className && std::strcmp(className, kClassName) == 0 ? new CDib() : nullptr;
}

int CDib::Serialize(CDibArchive& archive) {
    archive.Flush();
    return archive.IsLoading() ? Read(archive.GetFile()) : Write(archive.GetFile());
}

void CDib::Clear() {
    header_.clear();
    header_.shrink_to_fit();
    pixels_.clear();
    pixels_.shrink_to_fit();
    imageSize_ = 0;
    colourTableEntries_ = 0;
    maskBytes_ = 0;
}

std::uint64_t CDib::StrideFor(std::int64_t width, int bits) {
    if (width <= 0 || bits <= 0)
        return 0;
    // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes.
    return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32) * 4;
}

int CDib::GetBitCount() const {
    return header_.size() >= kInfoHeaderSize ? GetU16LE(&header_[kHdrBitCount]) : 0;
}

// Without a header this gives 0, the same value as an uncompressed bitmap; HasHeader tells the two
// apart.
std::uint32_t CDib::GetCompression() const {
    return header_.size() >= kInfoHeaderSize ? GetU32LE(&header_[kHdrCompression]) : 0;
}

std::uint32_t CDib::GetStride() const {
    if (header_.size() < kInfoHeaderSize)
        return 0;
    return static_cast<std::uint32_t>(
        StrideFor(static_cast<std::int32_t>(GetU32LE(&header_[kHdrWidth])), GetBitCount()));
}

CDibSize CDib::GetSize() const {
    if (header_.size() < kInfoHeaderSize)
        return CDibSize{};
    return CDibSize{static_cast<std::int32_t>(GetU32LE(&header_[kHdrWidth])),
                    static_cast<std::int32_t>(GetU32LE(&header_[kHdrHeight]))};
}

// Zeroes the whole image on each call, so existing pixels are lost. The pointer is null when the
// image size is 0.
std::uint8_t* CDib::AllocPixels() {
    if (!header_.empty())
        pixels_.assign(imageSize_, 0);
    return GetPixels();
}

int CDib::Read(CDibFile& file) {
    // The old bitmap is dropped first, so even a failed read does not keep it.
    Clear();
    std::uint8_t fileHeader[kFileHeaderSize];
    try {
        if (file.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader) {
            Message("read error 1");
            return 0;
        }
    } catch (const CFileException&) {
        Message("read error 1");
        return 0;
    }
    // The letters "BM" read as a little-endian 16-bit number.
    if (GetU16LE(fileHeader) != 0x4D42) {
        Message("Invalid bitmap file");
        return 0;
    }
    // Every field is checked before it is used: the header block must hold an
    // information header, and the numbers in it must describe pixel rows that
    // the file can back.
    const std::int64_t dataOffset = GetU32LE(fileHeader + 10);
    // The block is everything between the file header and the pixels. With pixels at offset 54 it
    // is 40 bytes, the smallest size accepted.
    const std::int64_t blockSize = dataOffset - static_cast<std::int64_t>(kFileHeaderSize);
    if (blockSize < static_cast<std::int64_t>(kInfoHeaderSize) || blockSize > kMaxHeaderBlock) {
        Message("Invalid bitmap file");
        return 0;
    }
    try {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
        if (file.Read(block.data(), block.size()) < block.size()) {
            Message("Read error 1");
            return 0;
        }
        const std::uint32_t infoSize = GetU32LE(&block[kHdrSize]);
        const std::int64_t width = static_cast<std::int32_t>(GetU32LE(&block[kHdrWidth]));
        // Read as signed, so a bitmap stored top row first, which has a negative height, is
        // rejected below.
        const std::int64_t height = static_cast<std::int32_t>(GetU32LE(&block[kHdrHeight]));
        const int planes = GetU16LE(&block[kHdrPlanes]);
        const int bits = GetU16LE(&block[kHdrBitCount]);
        const std::uint32_t compression = GetU32LE(&block[kHdrCompression]);
        const std::uint32_t headerImageSize = GetU32LE(&block[kHdrImageSize]);
        const std::uint32_t coloursUsed = GetU32LE(&block[kHdrColoursUsed]);
        const bool bitsOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        const bool compressionOk = compression == 0 || (compression == 3 && (bits == 16 || bits == 32));
        if (infoSize < kInfoHeaderSize || infoSize > static_cast<std::uint64_t>(blockSize) || width <= 0 ||
            width > kMaxSide || height <= 0 || height > kMaxSide || planes != 1 || !bitsOk ||
            !compressionOk) {
            Message("Invalid bitmap file");
            return 0;
        }
        std::uint32_t tableEntries = 0;
        if (coloursUsed != 0)
            tableEntries = coloursUsed;
        else if (bits <= 8)
            tableEntries = 1u << bits;
        // Masks (when not inside a larger header) or the colour table must lie in the block.
        std::uint64_t needed = infoSize;
        // A plain 40-byte header with masks needs 52 bytes. An 8-bit image with a full table needs
        // 40 + 256 * 4 = 1064.
        if (compression == 3 && infoSize == kInfoHeaderSize)
            needed += 12;
        if (bits <= 8)
            needed += static_cast<std::uint64_t>(tableEntries) * 4;
        if ((bits <= 8 && tableEntries > (1u << bits)) || needed > static_cast<std::uint64_t>(blockSize)) {
            Message("Invalid bitmap file");
            return 0;
        }
        const std::uint64_t rowBytes = StrideFor(width, bits) * static_cast<std::uint64_t>(height);
        const std::uint64_t imageSize = headerImageSize != 0 ? headerImageSize : rowBytes;
        // The side limits alone do not keep the size within 32 bits: 32768 x 32768 at 32 bits is
        // exactly 4294967296 bytes, one too many. A header size larger than the rows is accepted
        // and read in full.
        if (imageSize < rowBytes || imageSize > 0xFFFFFFFFull) {
            Message("Invalid bitmap file");
            return 0;
        }
        const std::int64_t remaining = file.Remaining();
        // A remaining count of -1 means unknown and skips this test; the loop below then detects a
        // file that ends early.
        if (remaining >= 0 && static_cast<std::uint64_t>(remaining) < imageSize) {
            Message("Read error 1");
            return 0;
        }
        // From here the header fields are set, but pixels_ stays empty until every piece has
        // arrived. After a failure in the loop the bitmap has a header without pixels, so callers
        // must go by the return value.
        header_ = std::move(block);
        // Counts all bytes behind the first 40, including a colour table or the rest of a larger
        // header, so that Write puts them back unchanged.
        maskBytes_ = static_cast<std::uint32_t>(header_.size() - kInfoHeaderSize);
        colourTableEntries_ = tableEntries;
        imageSize_ = static_cast<std::uint32_t>(imageSize);
        std::vector<std::uint8_t> pixels;
        while (pixels.size() < imageSize) {
            std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, imageSize - pixels.size()));
            std::size_t at = pixels.size();
            pixels.resize(at + piece);
            if (file.Read(pixels.data() + at, piece) < piece) {
                Message("Read error 1");
                return 0;
            }
        }
        pixels_ = std::move(pixels);
    } catch (const CFileException&) {
        Message("Read error 1");
        return 0;
    }
    return 1;
}

int CDib::Write(CDibFile& file) {
    if (header_.size() < kInfoHeaderSize)
        return 0;
    // Only as many pixel bytes as there are: a bitmap without pixels writes its header alone.
    const std::size_t extra = std::min<std::size_t>(maskBytes_, header_.size() - kInfoHeaderSize);
    std::uint8_t fileHeader[kFileHeaderSize] = {};
    PutU16LE(fileHeader, 0x4D42);
    // 54 is the file header plus the information header, 14 + 40. A 2 x 2 image at 24 bits has a
    // stride of 8 and 16 pixel bytes, so the file size is 70.
    PutU32LE(fileHeader + 2, static_cast<std::uint32_t>(imageSize_ + extra + 54));
    PutU32LE(fileHeader + 10, static_cast<std::uint32_t>(extra + 54));
    try {
        file.Write(fileHeader, sizeof fileHeader);
        file.Write(header_.data(), kInfoHeaderSize + extra);
        if (imageSize_) {
            std::vector<std::uint8_t> zeros;
            const std::size_t have = std::min<std::size_t>(pixels_.size(), imageSize_);
            if (have)
                file.Write(pixels_.data(), have);
            // Rows that were not allocated go out as zeros, which keeps the file as long as its
            // header says.
            if (have < imageSize_) {
                zeros.assign(imageSize_ - have, 0);
                file.Write(zeros.data(), zeros.size());
            }
        }
    } catch (const CFileException&) {
        // Bytes written before the failure are not taken back, so the target may hold part of a
        // bitmap.
        Message("write error");
        return 0;
    }
    return 1;
}
