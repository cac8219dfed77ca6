#include "net/address_book.h"

#include <chrono>
#include <cstring>

#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "platform/entropy.h"
#include "platform/replace_file.h"

namespace {

// Larger books than this are not read: a thousand servers with full
// descriptions fit many times over.
constexpr std::size_t kMaxBookBytes = 16u << 20;

std::uint32_t SystemStampWord() {
    std::uint32_t word = 0;
    if (GetEntropyBytes(&word, sizeof word))
        return word;
    // Without the system's source the clock still differs between clients.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32);
}

} // namespace

bool LoadAddressBook(const std::string& hostPath, CKnownServerList& list) {
    std::string contents;
    if (!ReadFileStart(hostPath, kMaxBookBytes + 1, contents) || contents.size() > kMaxBookBytes)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(contents.data());
    if (!CTaggedArchive::IsWholeImage(data, contents.size()))
        return false;
    CMemoryStream stream;
    stream.Write(data, static_cast<int>(contents.size()));
    stream.Seek(0);
    CTaggedArchive archive;
    archive.Open(stream, true, 1);
    CKnownServerList loaded;
    loaded.Serialize(archive);
    archive.Close(stream);
    list = std::move(loaded);
    return true;
}

bool SaveAddressBook(const std::string& hostPath, CKnownServerList& list, std::string* error) {
    CMemoryStream stream;
    CTaggedArchive archive;
    archive.Open(stream, false, 1);
    list.Serialize(archive);
    archive.Close(stream);
    const std::string_view contents(reinterpret_cast<const char*>(stream.GetBuffer()),
                                    static_cast<std::size_t>(stream.GetSize()));
    return ReplaceFileContents(hostPath, contents, error);
}

std::int32_t EnsureListStamp(CKnownServerList& list, const StampSource& source) {
    // A source that keeps giving 0 gets a few more tries, then a fixed word,
    // so the stamp is never 0 and the loop always ends.
    for (int attempt = 0; list.stamp == 0 && attempt < 8; ++attempt)
        list.stamp = static_cast<std::int32_t>(source ? source() : SystemStampWord());
    if (list.stamp == 0)
        list.stamp = 1;
    return list.stamp;
}
