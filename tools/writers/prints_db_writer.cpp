/*
 * Writes up to three surface tables into a tagged archive as nested records: table, entry, then
 * value sets. Whatever optional is empty is skipped whole, so its tag is simply absent. Records
 * are closed in the reverse order of opening, which keeps the nesting intact.
 */
#include "writers/prints_db_writer.h"

#include "foundation/tagged_archive.h"
#include "writers/tagged_archive_writer.h"

namespace printswriter {

namespace {

void WriteValues(CTaggedArchive& a, int tag, const std::optional<Values>& v) {
    if (!v)
        return;
    // The argument is const, so the Serialize calls are handed a modifiable copy.
    Values copy = *v;
    a.OpenRecord(tag);
    a.SerializeFloat(1, copy.opacity);
    a.SerializeInt32(2, copy.ticks);
    a.SerializeInt32(3, copy.lifetime);
    a.CloseRecord();
}

void WriteTable(CTaggedArchive& a, int tag, const std::optional<std::vector<Entry>>& table) {
    if (!table)
        return;
    // A table that is present but has no entries still writes an empty record, unlike an absent
    // one.
    a.OpenRecord(tag);
    for (const Entry& e : *table) {
        // Entries all use tag 1, so only their order tells their positions apart.
        a.OpenRecord(1);
        std::string name = e.name;
        a.SerializeCString(1, name);
        WriteValues(a, 2, e.dry);
        WriteValues(a, 3, e.wet);
        WriteValues(a, 10, e.third);
        a.CloseRecord();
    }
    a.CloseRecord();
}

} // namespace

std::vector<std::uint8_t> PrintsImage(const std::optional<std::vector<Entry>>& blood,
                                      const std::optional<std::vector<Entry>>& footPrints,
                                      const std::optional<std::vector<Entry>>& fire) {
    return SaveArchiveBytes(1, [&](CTaggedArchive& a) {
        WriteTable(a, 1, blood);
        WriteTable(a, 2, footPrints);
        WriteTable(a, 3, fire);
    });
}

std::vector<std::uint8_t> SamplePrintsDatabase() {
    const char* names[] = {"ground", "grass", "sand", "stone"};
    std::vector<Entry> blood, foot, fire;
    for (int i = 0; i < 4; ++i) {
        blood.push_back({names[i], Values{0.9f, 300, 240}, Values{0.6f, 150, 120}, std::nullopt});
        // The third set is all zeros but present, so its record is written; the other two tables
        // pass nullopt and get none.
        foot.push_back({names[i], Values{0.7f, 200, 160}, Values{0.5f, 100, 80}, Values{0.0f, 0, 0}});
        fire.push_back({names[i], Values{1.0f, 400, 300}, Values{1.0f, 200, 150}, std::nullopt});
    }
    return PrintsImage(blood, foot, fire);
}

} // namespace printswriter
