// Slot description files as copied slots bring them. A file that reads
// encodes to bytes that read back to the same record; one that does not
// leaves the record as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/screens/save_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    saveslots::SaveInfoRecord record;
    record.thalmName = "kept";
    if (saveslots::DecodeSaveInfo(bytes, record) != saveslots::InfoStatus::Read) {
        if (record.thalmName != "kept")
            __builtin_trap();
        return 0;
    }
    if (record.thalmName.size() > saveslots::kMaxInfoString ||
        record.zoneName.size() > saveslots::kMaxInfoString ||
        record.displayName.size() > saveslots::kMaxInfoString)
        __builtin_trap();
    saveslots::SaveInfoRecord again;
    if (saveslots::DecodeSaveInfo(saveslots::EncodeSaveInfo(record), again) != saveslots::InfoStatus::Read ||
        again.thalmName != record.thalmName || again.zoneName != record.zoneName ||
        (record.version > 2 && again.displayName != record.displayName) ||
        (record.version > 1 && again.saveTime != record.saveTime))
        __builtin_trap();
    return 0;
}
