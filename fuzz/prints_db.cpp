// Prints databases as packs bring them: arbitrary bytes as the archive image.
// A refused image leaves the tables as they were; an accepted one gives
// tables whose entries each carry three value sets.
#include <cstddef>
#include <cstdint>

#include "terrain/prints_database.h"
#include "writers/prints_db_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18))
        return 0;
    CPrintsDatabase db;
    const std::vector<std::uint8_t> sample = printswriter::SamplePrintsDatabase();
    if (!db.ReadImage(sample.data(), sample.size()))
        __builtin_trap();
    const std::size_t blood = db.Blood().size();
    if (!db.ReadImage(data, size)) {
        if (db.Blood().size() != blood)
            __builtin_trap();
        return 0;
    }
    for (std::size_t i = 0; i < db.Blood().size(); ++i)
        if (db.FindBlood(db.Blood()[i].name) < int(i))
            __builtin_trap();
    return 0;
}
