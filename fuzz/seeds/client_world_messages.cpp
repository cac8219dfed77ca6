// Writes the client world's message payloads as the server world writes
// them: zone snapshots of the sample zone (with exit areas, one of them
// "none", in a cave and outside), item and spell lists, and water levels;
// and a snapshot beside the create records of two static stones, as the
// server world describes its static objects.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_manager.h"
#include "players/object_records.h"
#include "../map_object_kinds.h"
#include "seed_folder.h"
#include "terrain/map_area.h"
#include "terrain/water_ramps.h"
#include "units/unit_appearance.h"
#include "writers/sample_zone.h"

namespace {

bool Save(SeedFolder& folder, const char* name, std::uint8_t handler, CMemoryStream& payload) {
    std::vector<std::uint8_t> bytes{handler};
    bytes.insert(bytes.end(), payload.GetBuffer(), payload.GetBuffer() + payload.GetSize());
    return folder.Save(name, bytes.data(), bytes.size());
}

void WriteSnapshot(CMemoryStream& s, const std::vector<CMapArea>& areas, std::int32_t sky) {
    s.WriteInt32(99);
    s.WriteCString((std::string(writers::kSampleZoneMap) + ".mpr").c_str());
    s.WriteCString("");
    s.WriteInt32(static_cast<std::int32_t>(areas.size()));
    for (const CMapArea& a : areas)
        a.Write(s);
    s.WriteInt32(sky);
    UnitAppearanceRegistry looks(AppearanceItemLimits{});
    looks.Write(s);
}

CMapArea Area(const char* name, float x0, float y0, float x1, float y1, float turn) {
    CMapArea a;
    a.name = name;
    a.area[0] = x0;
    a.area[1] = y0;
    a.area[2] = x1;
    a.area[3] = y1;
    a.rotation = turn;
    a.deploy[2] = 4.0f;
    a.deploy[3] = 4.0f;
    return a;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    {
        CMemoryStream s;
        WriteSnapshot(s, {}, 0);
        Save(folder, "snapshot_plain.bin", 0, s);
    }
    {
        CMemoryStream s;
        WriteSnapshot(s, {Area("none", 0, 0, 10, 10, 0.0f), Area("gz02", 100, 0, 120, 20, 0.5f)}, 1);
        Save(folder, "snapshot_exits_cave.bin", 0, s);
    }
    {
        // Two stones as the server world writes their create records.
        fuzzobjects::Stones stones;
        CServerSpecificManager halves;
        CMemoryStream description;
        for (std::int32_t key : {31, 32}) {
            auto* stone = static_cast<CMapObject*>(stones.RegisterInstant(mapobjectkind::kStone, key));
            stone->AddRef();
            stone->AttachHalf(halves.RegisterInstant(71, -1));
            stone->SetModelName("fpmarker");
            stone->ResetStateBaseline();
            stone->SetLocalPosition(Vector3{10.0f * static_cast<float>(key - 30), 12.0f, 0.5f});
            stone->MarkChanged(2);
            description.WriteUInt8(objrec::kObjectCreate);
            stone->WriteCreateMessage(description);
            stone->SetMapHalf(nullptr);
            stone->Release();
        }
        CMemoryStream s;
        s.WriteUInt16(static_cast<std::uint16_t>(description.GetSize()));
        s.Write(description.GetBuffer(), description.GetSize());
        WriteSnapshot(s, {}, 0);
        Save(folder, "snapshot_static_objects.bin", 4, s);
    }
    {
        CMemoryStream s;
        Save(folder, "items_empty.bin", 1, s);
        // The player's object list the server sends: no records.
        s.WriteUInt8(0);
        Save(folder, "items_none.bin", 1, s);
        // One record of a kind and its end mark.
        CMemoryStream one;
        one.WriteUInt8(1);
        one.WriteInt32(7);
        one.WriteInt32(1);
        one.WriteInt32(0);
        one.WriteUInt8(0);
        Save(folder, "items_one.bin", 1, one);
    }
    {
        CMemoryStream s;
        s.WriteUInt8(0);
        s.WriteUInt8(0);
        Save(folder, "replace_none.bin", 2, s);
    }
    {
        CWaterRamps ramps;
        ramps.Set(0, 2.5f, 10);
        ramps.Set(3, -1.0f, 0);
        CByteBuffer buffer;
        ramps.Save(buffer);
        CMemoryStream s;
        s.Write(buffer.GetData(), static_cast<int>(buffer.GetDataEnd()));
        Save(folder, "water.bin", 3, s);
    }
    return folder.ExitCode();
}
