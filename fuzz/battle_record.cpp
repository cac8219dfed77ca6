// The battle screen's record of a saved game, as any file may hold it: the
// first byte picks the format version (below 71, 71 to 97, 98 on), the rest
// is the record. A record is read whole or refused whole, never past its
// end, and what is read is written back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/stream.h"
#include "ui/ingame/battle_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 17))
        return 0;
    static const std::int32_t kVersions[] = {70, 71, 97, 98, 120};
    const std::int32_t version = kVersions[data[0] % 5];
    CMemoryStream in;
    if (size > 1)
        in.Write(data + 1, static_cast<int>(size - 1));
    in.Seek(0);
    BattleRecord record;
    if (!ReadBattleRecord(in, version, record, nullptr))
        return 0;
    if (in.GetPosition() > in.GetSize() || record.logText.size() > CBattleScreen::kMaxLogText)
        std::abort();
    // Written at the newest version and read again, the record stays the same.
    CMemoryStream out;
    WriteBattleRecord(out, record);
    out.Seek(0);
    BattleRecord again;
    if (!ReadBattleRecord(out, 98, again, nullptr) || again.selected != record.selected ||
        again.logText != record.logText || again.exitArea != record.exitArea)
        std::abort();
    return 0;
}
