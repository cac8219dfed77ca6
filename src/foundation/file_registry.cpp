/*
 * Looks up typed values straight in a registry image, which is either a mapped file or memory lent
 * by the caller. Both ways of opening set the image and its size and then run one structural
 * check, and an image that fails it is dropped. The getters find a key record through its hash
 * chain, then a value inside that record, and decode the bytes on each call. They do no bounds
 * checks of their own, so they depend on the opening check and on the bytes staying unchanged
 * until the registry is closed.
 */
#include "foundation/file_registry.h"

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "platform/ascii.h"

#include <cmath>
#include <cstring>

namespace {

// The stored name comes with an explicit length, so it needs no terminator in the image.
bool SameName(const std::uint8_t* stored, std::size_t storedLength, const char* name, std::size_t length) {
    return AsciiEqualNoCase(std::string_view(reinterpret_cast<const char*>(stored), storedLength),
                            std::string_view(name, length));
}

// A table has at most 65535 slots, so the highest index is 65534 and this mark can never be a real
// slot.
constexpr std::uint16_t kEnd = 0xFFFF;
constexpr std::size_t kSlotSize = 6;

// Truncation toward zero; out-of-range values and NaN give the processor's
// "integer indefinite" 0x80000000 instead of undefined behaviour.
int TruncateToInt(float f) {
    // The test is negated so that NaN, which fails both comparisons, takes this branch. The lower
    // literal rounds to -2147483648.0f as a float, so exactly that value lands here too and still
    // gets the right answer, INT32_MIN.
    if (!(f > -2147483649.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int>(f);
}

} // namespace

// Order plays no part in the sum: "Ab" and "ba" both give 97 + 98 = 195, and the chains sort out
// such collisions. A folded byte of 0xE9 counts as -23, with the sum wrapping modulo 2^32. Files
// are laid out by this hash, so any change to it makes stored names unfindable.
std::uint32_t CFileRegistry::HashName(const char* name, std::size_t length) {
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < length; ++i)
        hash += static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<signed char>(AsciiLower(name[i]))));
    return hash;
}

int CFileRegistry::IsValid(const char* path) {
    // Whatever was open is dropped first, so a failed open leaves the registry closed.
    Close();
    if (!file_.Open(path, 0))
        return 0;
    callerImage_ = 0;
    // The view belongs to file_, so image_ is good only while the mapping stays open.
    image_ = file_.GetView();
    size_ = file_.GetSize();
    return AcceptImage();
}

int CFileRegistry::IsValidBuffer(const void* image, std::uint64_t size) {
    Close();
    // Set after Close(), which resets the flag; it keeps a later Close() from touching file_ for
    // memory the caller owns.
    callerImage_ = 1;
    image_ = static_cast<const std::uint8_t*>(image);
    size_ = size;
    return AcceptImage();
}

int CFileRegistry::AcceptImage() {
    // The size test comes before the magic is read, so a shorter image is never read past its end.
    if (!image_ || size_ < 4 || GetU32LE(image_) != kMagic) {
        DebugTrace("CFileRegistry::IsValid().\nThat is not registry file.\n");
        // Close() clears lastError_, so the message has to be stored after it.
        Close();
        lastError_ = "CFileRegistry::IsValid().\nThat is not registry file.\n";
        return 0;
    }
    std::string reason;
    if (!Check(reason)) {
        Close();
        lastError_ = "CFileRegistry::IsValid().\nDamaged registry file: " + reason + "\n";
        DebugTrace("%s", lastError_.c_str());
        return 0;
    }
    return 1;
}

void CFileRegistry::Close() {
    // The flag must be read before it is reset below, since it tells who owns the image.
    if (!callerImage_)
        file_.Close();
    callerImage_ = 0;
    image_ = nullptr;
    size_ = 0;
    lastError_.clear();
}

bool CFileRegistry::Check(std::string& reason) const {
    if (size_ < 6) {
        reason = "the key count lies outside the file";
        return false;
    }
    // Counts and offsets are held in 64 bits so that the sums below cannot wrap. Three keys, for
    // example, need 6 + 3 * 6 = 24 bytes.
    const std::uint64_t keyCount = GetU16LE(image_ + 4);
    if (6 + keyCount * kSlotSize > size_) {
        reason = "the key table lies outside the file";
        return false;
    }
    for (std::uint64_t k = 0; k < keyCount; ++k) {
        const std::uint8_t* slot = image_ + 6 + k * kSlotSize;
        const std::uint16_t next = GetU16LE(slot);
        // Only the range of a link is checked here, not whether the chain loops; the lookups limit
        // their steps for that.
        if (next != kEnd && next >= keyCount) {
            reason = "key slot " + std::to_string(k) + " links to a missing slot";
            return false;
        }
        const std::uint64_t keyAt = GetU32LE(slot + 2);
        // In 32 bits an offset of 0xFFFFFFFE plus 4 would wrap to 2 and pass.
        if (keyAt + 4 > size_) {
            reason = "key " + std::to_string(k) + " lies outside the file";
            return false;
        }
        const std::uint64_t valueCount = GetU16LE(image_ + keyAt);
        // The value table follows the name directly: a key at 100 with a 5-byte name has its table
        // at 109.
        const std::uint64_t tableAt = keyAt + 4 + GetU16LE(image_ + keyAt + 2);
        if (tableAt + valueCount * kSlotSize > size_) {
            reason = "key " + std::to_string(k) + " lies outside the file";
            return false;
        }
        for (std::uint64_t v = 0; v < valueCount; ++v) {
            const std::uint8_t* vslot = image_ + tableAt + v * kSlotSize;
            const std::uint16_t vnext = GetU16LE(vslot);
            const std::string where = "value " + std::to_string(v) + " of key " + std::to_string(k);
            if (vnext != kEnd && vnext >= valueCount) {
                reason = where + " links to a missing slot";
                return false;
            }
            // Value offsets count from the key record, not from the start of the image.
            const std::uint64_t valueAt = keyAt + GetU32LE(vslot + 2);
            // The left test proves the name length itself can be read before the right one reads
            // it.
            if (valueAt + 3 > size_ || valueAt + 3 + GetU16LE(image_ + valueAt + 1) > size_) {
                reason = where + " lies outside the file";
                return false;
            }
            const std::uint8_t type = image_[valueAt];
            std::uint64_t at = valueAt + 3 + GetU16LE(image_ + valueAt + 1);
            // With an unknown type, end stays at the start of the data, so the entry passes with
            // its data unexamined.
            std::uint64_t end = at;
            switch (type) {
            case kInt:
            case kFloat:
                end = at + 4;
                break;
            case kString:
                // If even the length field does not fit, at + 2 is already beyond size_ and the
                // common test below rejects the entry.
                end = at + 2 <= size_ ? at + 2 + GetU16LE(image_ + at) : at + 2;
                break;
            case kIntArray:
            case kFloatArray:
                end = at + 2 <= size_ ? at + 2 + 4ull * GetU16LE(image_ + at) : at + 2;
                break;
            case kStringArray:
                if (at + 2 > size_) {
                    end = at + 2;
                    break;
                }
                end = at + 2;
                // Each string's length must be read to find the next one, so the walk stops once
                // end passes size_. Strings of 3 and 0 bytes end at + 2 + 5 + 2 = at + 9.
                for (std::uint32_t i = 0, n = GetU16LE(image_ + at); i < n && end <= size_; ++i)
                    end = end + 2 <= size_ ? end + 2 + GetU16LE(image_ + end) : end + 2;
                break;
            default:
                // Types this program does not know are never returned.
                break;
            }
            if (end > size_) {
                reason = "the data of " + where + " lies outside the file";
                return false;
            }
        }
    }
    return true;
}

const std::uint8_t* CFileRegistry::FindKey(const char* key) const {
    if (!image_ || !key)
        return nullptr;
    const std::uint32_t keyCount = GetU16LE(image_ + 4);
    // An empty table has to leave here, as the modulo below would divide by zero.
    if (keyCount == 0)
        return nullptr;
    const std::size_t length = std::strlen(key);
    // With 7 keys, a hash of 195 starts the search at slot 6.
    std::uint32_t slot = HashName(key, length) % keyCount;
    // Chains of a damaged file may loop: none is longer than the table.
    for (std::uint32_t steps = 0; steps < keyCount; ++steps) {
        const std::uint8_t* entry = image_ + 6 + std::size_t(slot) * kSlotSize;
        const std::uint8_t* record = image_ + GetU32LE(entry + 2);
        // Different names can share a chain, so the name decides, not the hash.
        if (SameName(record + 4, GetU16LE(record + 2), key, length))
            return record;
        if (GetU16LE(entry) == kEnd)
            return nullptr;
        slot = GetU16LE(entry);
    }
    return nullptr;
}

const std::uint8_t* CFileRegistry::FindData(const char* key, const char* value, int type, int* scalar) const {
    const std::uint8_t* record = FindKey(key);
    if (!record)
        return nullptr;
    if (!value)
        return record;
    const std::uint32_t valueCount = GetU16LE(record);
    if (valueCount == 0)
        return nullptr;
    // Skips the two counts and the key's name to reach the value slots.
    const std::uint8_t* table = record + 4 + GetU16LE(record + 2);
    const std::size_t length = std::strlen(value);
    std::uint32_t slot = HashName(value, length) % valueCount;
    for (std::uint32_t steps = 0; steps < valueCount; ++steps) {
        const std::uint8_t* entry = table + std::size_t(slot) * kSlotSize;
        const std::uint8_t* data = record + GetU32LE(entry + 2);
        const std::uint16_t nameLength = GetU16LE(data + 1);
        if (SameName(data + 3, nameLength, value, length)) {
            // Preset from the type asked for: 0 for an array type, 1 for a single one. The
            // fallback below corrects it when an array request meets a single value.
            if (scalar)
                *scalar = (type & 0x80) ? 0 : 1;
            const int stored = data[0];
            if (stored == type)
                return data + 3 + nameLength;
            // Dropping the 0x80 bit turns an array type into its single type: kFloatArray 0x81
            // becomes 1, kFloat. For a single type the mask changes nothing, so a mismatch goes on
            // to the trace.
            if (stored == (type & 0x7F)) {
                if (scalar)
                    *scalar = 1;
                return data + 3 + nameLength;
            }
            // The search ends at the first matching name, even if its type is wrong.
            DebugTrace("CFileRegistry::FindData().\nWrong type of entry.\n");
            return nullptr;
        }
        if (GetU16LE(entry) == kEnd)
            return nullptr;
        slot = GetU16LE(entry);
    }
    return nullptr;
}

int CFileRegistry::GetKeyNames(std::vector<std::string>& names) const {
    names.clear();
    // With no image open the list is simply empty, and the call still succeeds.
    if (!image_)
        return 1;
    const std::uint32_t keyCount = GetU16LE(image_ + 4);
    for (std::uint32_t k = 0; k < keyCount; ++k) {
        const std::uint8_t* record = image_ + GetU32LE(image_ + 6 + std::size_t(k) * kSlotSize + 2);
        names.emplace_back(reinterpret_cast<const char*>(record + 4), GetU16LE(record + 2));
    }
    return 1;
}

int CFileRegistry::GetValueNames(const char* key, std::vector<std::string>& names) const {
    names.clear();
    const std::uint8_t* record = FindKey(key);
    if (!record)
        return 0;
    const std::uint8_t* table = record + 4 + GetU16LE(record + 2);
    for (std::uint32_t v = 0, n = GetU16LE(record); v < n; ++v) {
        // The + 2 steps over the slot's link to its offset.
        const std::uint8_t* data = record + GetU32LE(table + std::size_t(v) * kSlotSize + 2);
        names.emplace_back(reinterpret_cast<const char*>(data + 3), GetU16LE(data + 1));
    }
    return 1;
}

int CFileRegistry::GetInt(const char* key, const char* value, int defaultValue) const {
    // For a float entry this first lookup fails and traces a type mismatch before the second one
    // finds it.
    if (const std::uint8_t* data = FindData(key, value, kInt, nullptr))
        return static_cast<std::int32_t>(GetU32LE(data));
    if (const std::uint8_t* data = FindData(key, value, kFloat, nullptr))
        return TruncateToInt(GetF32LE(data));
    return defaultValue;
}

float CFileRegistry::GetFloat(const char* key, const char* value, float defaultValue) const {
    if (const std::uint8_t* data = FindData(key, value, kFloat, nullptr))
        return GetF32LE(data);
    // Integers beyond 2^24 may round: 16777217 becomes 16777216.
    if (const std::uint8_t* data = FindData(key, value, kInt, nullptr))
        return static_cast<float>(static_cast<std::int32_t>(GetU32LE(data)));
    return defaultValue;
}

std::string CFileRegistry::GetString(const char* key, const char* value, const char* defaultValue) const {
    if (const std::uint8_t* data = FindData(key, value, kString, nullptr))
        return std::string(reinterpret_cast<const char*>(data + 2), GetU16LE(data));
    return defaultValue ? defaultValue : "";
}

void CFileRegistry::GetStringBuffer(const char* key, const char* value, char* buffer, int& length,
                                    const char* defaultValue) const {
    // Without room for a terminator the buffer is left untouched.
    if (!buffer || length <= 0) {
        length = 0;
        return;
    }
    // One byte is kept for the terminator: a length of 8 and a 10-character value copy 7
    // characters.
    const std::size_t room = static_cast<std::size_t>(length) - 1;
    const char* source = defaultValue ? defaultValue : "";
    std::size_t count = std::strlen(source);
    if (const std::uint8_t* data = FindData(key, value, kString, nullptr)) {
        source = reinterpret_cast<const char*>(data + 2);
        count = GetU16LE(data);
    }
    count = std::min(count, room);
    std::memcpy(buffer, source, count);
    buffer[count] = '\0';
    length = static_cast<int>(count);
}

int CFileRegistry::GetIntArray(const char* key, const char* value, std::vector<std::int32_t>& out) const {
    out.clear();
    int scalar = 0;
    const std::uint8_t* data = FindData(key, value, kIntArray, &scalar);
    if (!data)
        return 0;
    // A single value has no count in front, so the number starts at data itself.
    if (scalar) {
        out.push_back(static_cast<std::int32_t>(GetU32LE(data)));
        return 1;
    }
    // Elements start after the 2-byte count, so element 3 lies at data + 14.
    for (std::uint32_t i = 0, n = GetU16LE(data); i < n; ++i)
        out.push_back(static_cast<std::int32_t>(GetU32LE(data + 2 + 4 * std::size_t(i))));
    return 1;
}

int CFileRegistry::GetFloatArray(const char* key, const char* value, std::vector<float>& out) const {
    out.clear();
    int scalar = 0;
    const std::uint8_t* data = FindData(key, value, kFloatArray, &scalar);
    if (!data)
        return 0;
    // As in GetIntArray, a single value is read without skipping a count.
    if (scalar) {
        out.push_back(GetF32LE(data));
        return 1;
    }
    for (std::uint32_t i = 0, n = GetU16LE(data); i < n; ++i)
        out.push_back(GetF32LE(data + 2 + 4 * std::size_t(i)));
    return 1;
}

int CFileRegistry::GetStringArray(const char* key, const char* value, std::vector<std::string>& out) const {
    out.clear();
    int scalar = 0;
    const std::uint8_t* data = FindData(key, value, kStringArray, &scalar);
    if (!data)
        return 0;
    if (scalar) {
        out.emplace_back(reinterpret_cast<const char*>(data + 2), GetU16LE(data));
        return 1;
    }
    // The strings vary in size and cannot be indexed, so p moves by each one's length plus 2; a
    // 5-byte string moves it by 7.
    const std::uint8_t* p = data + 2;
    for (std::uint32_t i = 0, n = GetU16LE(data); i < n; ++i) {
        out.emplace_back(reinterpret_cast<const char*>(p + 2), GetU16LE(p));
        p += 2 + GetU16LE(p);
    }
    return 1;
}
