// A model's animation database (".adb"): a 44-byte header with the size
// values, then 88-byte animation records. The records are read in place; each
// knows the database it came from, so nothing is found by an index stored in
// the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAnimationDatabase;

class AnimationRecord {
public:
    static constexpr std::size_t kSize = 88;
    static constexpr std::uint32_t kLoopMask = 0xC0000000u;
    static constexpr std::uint32_t kLoopBits = 0x80000000u;

    AnimationRecord(const std::uint8_t* bytes, const CAnimationDatabase* database, int index);

    // The name: text up to its zero byte, at most 16 bytes.
    const std::string& GetName() const { return name_; }
    std::uint32_t GetFlags() const;
    // Length in frames.
    std::uint32_t GetLength() const;
    // The frame a blow lands on.
    std::uint32_t GetStrikeFrame() const;
    // Bit 31 set with bit 30 clear: loops; any other pair holds the last frame.
    bool Loops() const { return (GetFlags() & kLoopMask) == kLoopBits; }
    int GetIndex() const { return index_; }
    const CAnimationDatabase& GetDatabase() const { return *database_; }
    const std::uint8_t* GetBytes() const { return bytes_; }

private:
    const std::uint8_t* bytes_;
    const CAnimationDatabase* database_;
    int index_;
    std::string name_;
};

class CAnimationDatabase {
public:
    static constexpr std::size_t kHeaderSize = 44;

    CAnimationDatabase() = default;
    CAnimationDatabase(const CAnimationDatabase&) = delete;
    CAnimationDatabase& operator=(const CAnimationDatabase&) = delete;

    // Reads a database image that the caller keeps alive. False with the
    // reason (and no records) when the record count does not fit the image.
    bool Parse(const void* data, std::uint64_t size, std::string& reason);

    int GetCount() const { return static_cast<int>(records_.size()); }
    const AnimationRecord* GetRecord(int index) const;
    // Names are compared without letter case.
    const AnimationRecord* FindByName(const std::string& name) const;

    float GetSizeAtMorph0() const { return sizeMin_; }
    float GetReferenceSize() const { return sizeDivisor_; }
    float GetSizeAtMorph1() const { return sizeMax_; }
    // (min + (max - min) * c) / divisor, or 1 when the divisor is 0.
    float GetSizeFactor(float c) const;

private:
    std::vector<AnimationRecord> records_;
    float sizeMin_ = 0.0f;
    float sizeDivisor_ = 0.0f;
    float sizeMax_ = 0.0f;
};
