/*
 * Loads the print tables from a tagged archive and finds their entries by name. Load takes the
 * entry's bytes out of the resource pack and passes them to ReadImage, which copies them into a
 * memory stream and reads the three tables in turn. Each table is a vector paired with a name
 * index holding positions in it, so the two must be replaced together.
 */
#include "terrain/prints_database.h"

#include "foundation/error_report.h"
#include "foundation/resource_pack.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"

namespace {

// Tags of the three tables in the root record and of the entries in them.
constexpr int kBloodTable = 1;
constexpr int kFootPrintTable = 2;
constexpr int kFireTable = 3;
constexpr int kEntryTag = 1;

// Resets the values first, so a record that is absent yields zeros and not what the target held
// before. The ordinal is set back to 1 because reading table entries moves it.
void ReadValues(CTaggedArchive& archive, int tag, CPrintValues& values) {
    values = CPrintValues{};
    archive.SetOrdinal(1);
    if (!archive.OpenRecord(tag))
        return;
    archive.SerializeFloat(1, values.opacity);
    archive.SerializeInt32(2, values.ticks);
    archive.SerializeInt32(3, values.lifetime);
    archive.CloseRecord();
}

template <class Record>
void ReadTable(CTaggedArchive& archive, int table, std::vector<Record>& out,
               std::unordered_map<std::string, int>& index) {
    out.clear();
    index.clear();
    archive.SetOrdinal(1);
    // Nothing was opened in this case, so there is nothing to close; the table and its index stay
    // empty.
    if (!archive.OpenRecord(table))
        return;
    const int n = archive.CountFields(kEntryTag);
    out.resize(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < int(out.size()); ++i) {
        // Ordinals count from 1, vector positions from 0.
        archive.SetOrdinal(i + 1);
        if (!archive.OpenRecord(kEntryTag))
            continue;
        out[std::size_t(i)].Serialize(archive);
        archive.CloseRecord();
    }
    archive.CloseRecord();
    // Later entries overwrite earlier ones of the same name: for names a, b, a the index gives 2
    // for a and 1 for b.
    for (int i = 0; i < int(out.size()); ++i)
        index[out[std::size_t(i)].name] = i;
}

} // namespace

void CPrintRecord::Serialize(CTaggedArchive& archive) {
    archive.SetOrdinal(1);
    archive.SerializeCString(1, name);
    ReadValues(archive, 2, dry);
    ReadValues(archive, 3, wet);
}

void CFootPrintRecord::Serialize(CTaggedArchive& archive) {
    CPrintRecord::Serialize(archive);
    ReadValues(archive, 10, third);
}

int CPrintsDatabase::Find(const NameIndex& index, const std::string& name) {
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

bool CPrintsDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    // The size limit keeps the conversion to int below from overflowing.
    if (!data || size > std::size_t(2000000000) || !CTaggedArchive::IsWholeImage(data, size))
        return false;
    CMemoryStream stream;
    stream.SetVersion(kNewestStreamVersion);
    stream.Write(data, int(size));
    // Writing leaves the position at the end, so it goes back to the start before the archive
    // reads.
    stream.Seek(0);
    CTaggedArchive archive;
    archive.Open(stream, true, 1);

    // Read into fresh tables so that a refused image changes nothing.
    std::vector<CPrintRecord> blood;
    std::vector<CFootPrintRecord> footPrints;
    std::vector<CPrintRecord> fire;
    NameIndex bloodIndex, footIndex, fireIndex;
    ReadTable(archive, kBloodTable, blood, bloodIndex);
    ReadTable(archive, kFootPrintTable, footPrints, footIndex);
    ReadTable(archive, kFireTable, fire, fireIndex);
    // The state is taken before closing, and the archive is closed before the early return so that
    // both outcomes release the stream.
    const bool good = archive.IsGood();
    archive.Close(stream);
    if (!good)
        return false;
    blood_ = std::move(blood);
    footPrints_ = std::move(footPrints);
    fire_ = std::move(fire);
    bloodIndex_ = std::move(bloodIndex);
    footIndex_ = std::move(footIndex);
    fireIndex_ = std::move(fireIndex);
    return true;
}

void CPrintsDatabase::Load(const std::string& resourcePath) {
    const std::string path = resourcePath + kPackName;
    CMappedResource pack;
    if (!pack.TryOpenResource(path.c_str(), 0))
        ReportError("Can't open database file \"%s\"\n", path.c_str());
    int size = 0;
    void* data = pack.OpenFile(kEntryName, &size);
    // An entry that opened but is empty still has to be closed before the pack.
    if (!data || size <= 0) {
        if (data)
            pack.CloseFile(data);
        pack.Close();
        ReportError("%s", kMissingMessage);
        return;
    }
    const bool read = ReadImage(static_cast<const std::uint8_t*>(data), std::size_t(size));
    // The entry can be let go here because ReadImage works on its own copy and the tables hold no
    // pointers into the pack.
    pack.CloseFile(data);
    pack.Close();
    if (!read)
        ReportError("%s", kMissingMessage);
}
