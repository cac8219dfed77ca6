/*
 * Checks a database image and serves its records straight from it. Parse makes one AnimationRecord
 * per entry, which copies out the name but loads its numbers from the image at each call, so the
 * image must outlive the records. Another Parse drops them all, and with them the pointers that
 * lookups returned.
 */
#include "models/animation_database.h"

#include <cstring>
#include <strings.h>

#include "models/figure_file.h"

AnimationRecord::AnimationRecord(const std::uint8_t* bytes, const CAnimationDatabase* database, int index)
    : bytes_(bytes), database_(database), index_(index) {
    const void* zero = std::memchr(bytes, 0, 16);
    name_.assign(reinterpret_cast<const char*>(bytes),
                 zero ? static_cast<const std::uint8_t*>(zero) - bytes : std::ptrdiff_t(16));
}

std::uint32_t AnimationRecord::GetFlags() const {
    return LoadU32(bytes_ + 20);
}

std::uint32_t AnimationRecord::GetLength() const {
    return LoadU32(bytes_ + 32);
}

std::uint32_t AnimationRecord::GetStrikeFrame() const {
    return LoadU32(bytes_ + 52);
}

bool CAnimationDatabase::Parse(const void* data, std::uint64_t size, std::string& reason) {
    records_.clear();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes || size < kHeaderSize) {
        reason = "the database is shorter than its header";
        return false;
    }
    const std::int32_t count = static_cast<std::int32_t>(LoadU32(bytes + 4));
    // The sign is tested first, since a negative count would turn into a huge unsigned one. The
    // division rounds down to whole records: 44 + 2 * 88 = 220 bytes hold two, 219 only one.
    if (count < 0 || std::uint64_t(count) > (size - kHeaderSize) / AnimationRecord::kSize) {
        reason = "the record count does not fit the database";
        return false;
    }
    sizeMin_ = LoadFloat(bytes + 32);
    sizeDivisor_ = LoadFloat(bytes + 36);
    sizeMax_ = LoadFloat(bytes + 40);
    records_.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i)
        records_.emplace_back(bytes + kHeaderSize + AnimationRecord::kSize * std::size_t(i), this, i);
    return true;
}

const AnimationRecord* CAnimationDatabase::GetRecord(int index) const {
    return index >= 0 && index < GetCount() ? &records_[std::size_t(index)] : nullptr;
}

const AnimationRecord* CAnimationDatabase::FindByName(const std::string& name) const {
    for (const AnimationRecord& record : records_)
        if (strcasecmp(record.GetName().c_str(), name.c_str()) == 0)
            return &record;
    return nullptr;
}

float CAnimationDatabase::GetSizeFactor(float c) const {
    if (sizeDivisor_ == 0.0f)
        return 1.0f;
    // With sizes 2 and 4, divisor 2 and c = 0.5 this gives 3 / 2 = 1.5.
    return (sizeMin_ + (sizeMax_ - sizeMin_) * c) / sizeDivisor_;
}
