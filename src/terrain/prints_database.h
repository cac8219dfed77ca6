// How long and how strongly blood, foot and scorch prints show on each kind
// of ground, once for dry weather and once for rain or snow. Read from
// "prints.db" in "database.res": three tables indexed by surface kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CTaggedArchive;

// One set of print values; a missing record leaves all three 0.
struct CPrintValues {
    float opacity = 0.0f;
    std::int32_t ticks = 0;
    std::int32_t lifetime = 0;
};

class CPrintRecord {
public:
    virtual ~CPrintRecord() = default;
    // Load mode only: reads the current record of the archive.
    virtual void Serialize(CTaggedArchive& archive);

    std::string name;
    CPrintValues dry;
    CPrintValues wet;
};

class CFootPrintRecord : public CPrintRecord {
public:
    void Serialize(CTaggedArchive& archive) override;

    // Kept with the record; nothing reads it.
    CPrintValues third;
};

class CPrintsDatabase {
public:
    static constexpr const char* kPackName = "database.res";
    static constexpr const char* kEntryName = "prints.db";
    static constexpr const char* kMissingMessage = "Can't open terrain prints database\n";

    // Reads "prints.db" of "database.res" under the resource path. A pack that
    // cannot be opened, a missing entry or an entry that is no whole archive
    // is a fatal report; the tables are then left as they were.
    void Load(const std::string& resourcePath);
    // Replaces the three tables from an archive image; false (and nothing
    // changed) when the image is cut short or no archive.
    bool ReadImage(const std::uint8_t* data, std::size_t size);

    const std::vector<CPrintRecord>& Blood() const { return blood_; }
    const std::vector<CFootPrintRecord>& FootPrints() const { return footPrints_; }
    const std::vector<CPrintRecord>& Fire() const { return fire_; }
    // Position of the last entry of that name in a table, or -1.
    int FindBlood(const std::string& name) const { return Find(bloodIndex_, name); }
    int FindFootPrint(const std::string& name) const { return Find(footIndex_, name); }
    int FindFire(const std::string& name) const { return Find(fireIndex_, name); }

private:
    using NameIndex = std::unordered_map<std::string, int>;
    static int Find(const NameIndex& index, const std::string& name);

    std::vector<CPrintRecord> blood_;
    std::vector<CFootPrintRecord> footPrints_;
    std::vector<CPrintRecord> fire_;
    NameIndex bloodIndex_;
    NameIndex footIndex_;
    NameIndex fireIndex_;
};
