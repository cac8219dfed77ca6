/*
 * Keeps lever records in file order and finds them by model name or by index. ReadImage parses
 * into a local vector and moves it into place once the reader accepts the image, then rebuilds the
 * name index. That index holds positions in the vector, so the two must change together. Returned
 * pointers aim into the vector and end with the next successful ReadImage or Clear.
 */
#include "gamedata/levers_database.h"

const LeverRecord* LeversDatabase::FindLever(const std::string& modelName) const {
    const int* p = index_.Find(modelName);
    return p ? GetLever(*p) : nullptr;
}

const LeverRecord* LeversDatabase::GetLever(int index) const {
    return index >= 0 && index < int(levers_.size()) ? &levers_[std::size_t(index)] : nullptr;
}

bool LeversDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    std::vector<LeverRecord> levers;
    ReadRecords(reader, 1, 0x7FFFFFFF, levers, [](CTaggedArchive& a, LeverRecord& r) {
        r.name = ReadText(a, 0);
        ReadFloats(a, 1, r.approachOffsets.data(), 4);
        // A stored count of 5 becomes 2 below, matching the two pairs read above.
        r.approachCount = ReadUInt(a, 2);
        r.approachScale = ReadFloat(a, 3);
        r.switchTime = ReadUInt(a, 4);
        r.text5 = ReadText(a, 5);
        r.switchSound = ReadText(a, 6);
        r.text7 = ReadText(a, 7);
        // The record holds two offsets only.
        if (r.approachCount > LeverRecord::kMaxApproaches)
            r.approachCount = LeverRecord::kMaxApproaches;
    });
    if (!reader.Finish())
        return false;
    levers_ = std::move(levers);
    // Old entries hold positions in the replaced table.
    index_.Clear();
    for (std::size_t i = 0; i < levers_.size(); ++i)
        index_.Set(levers_[i].name, int(i));
    return true;
}

void LeversDatabase::Clear() {
    levers_.clear();
    index_.Clear();
}

LeversDatabase& GetLeversDatabase() {
    static LeversDatabase database;
    return database;
}

int LoadLeversDatabase(LeversDatabase& database, const std::string& resourcePath) {
    return LoadDatabaseEntry(database, resourcePath, "database.res", "Levers.ldb",
                             "Can't open Levers database\n");
}
