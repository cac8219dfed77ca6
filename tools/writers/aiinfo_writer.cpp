/*
 * Assembles the AI's resource pack from tile types, as bytes or as a file. BuildAiInfoPack and
 * WriteAiInfoPack repeat the same steps and differ only in the last call, so a change to the
 * contents has to be made in both. WriteSampleAiInfo sends the sample types through the second.
 */
#include "writers/aiinfo_writer.h"

#include "writers/reg_writer.h"
#include "writers/res_writer.h"

namespace aiinfowriter {

std::vector<std::uint8_t> BuildTileDescRegistry(const std::vector<TileTypeFields>& types) {
    regwriter::RegFileWriter reg;
    for (const TileTypeFields& t : types) {
        // Added on its own so that a type without values still appears as a key.
        reg.AddKey(t.key);
        if (t.name)
            reg.AddString(t.key, "Name", *t.name);
        // The test is for presence, not for the number: a speed of 0 is written.
        if (t.speed)
            reg.AddInt(t.key, "Speed", *t.speed);
        if (t.costMul)
            reg.AddInt(t.key, "CostMul", *t.costMul);
        if (t.stepLook)
            reg.AddInt(t.key, "StepLook", *t.stepLook);
        if (t.stepSmell)
            reg.AddInt(t.key, "StepSmell", *t.stepSmell);
        if (t.stepSound)
            reg.AddInt(t.key, "StepSound", *t.stepSound);
    }
    return reg.Build();
}

std::vector<std::uint8_t> NormalTable() {
    // A fixed pattern: the table's meaning is not ours to choose, only its size.
    std::vector<std::uint8_t> table(kNormalTableSize);
    std::uint32_t x = 0x2545F491u;
    for (std::uint8_t& b : table) {
        // The unsigned product wraps at 32 bits, and the fixed start makes the table the same on
        // every run. The top byte is taken because the low bits of such a sequence repeat after
        // short periods.
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 24);
    }
    return table;
}

std::vector<std::uint8_t> BuildAiInfoPack(const AiInfoFields& fields) {
    reswriter::ResPackWriter pack;
    // Raw bytes win over the types and go in as they are; withTileDesc set to false leaves out
    // both.
    if (fields.withTileDesc)
        pack.Add("tileDesc.reg",
                 fields.rawTileDesc ? *fields.rawTileDesc : BuildTileDescRegistry(fields.types));
    if (fields.withNormal)
        pack.Add("normal.dat", NormalTable());
    return pack.Build();
}

void WriteAiInfoPack(const AiInfoFields& fields, const std::string& path) {
    reswriter::ResPackWriter pack;
    if (fields.withTileDesc)
        pack.Add("tileDesc.reg",
                 fields.rawTileDesc ? *fields.rawTileDesc : BuildTileDescRegistry(fields.types));
    if (fields.withNormal)
        pack.Add("normal.dat", NormalTable());
    pack.WriteFile(path);
}

std::vector<TileTypeFields> SampleTileTypes() {
    return {
        {"0", "Grass", 1024, 1, 100, 100, 100},   {"1", "Earth", 1024, 1, 100, 100, 90},
        {"4", "Rock", 900, 3, 100, 50, 130},      {"5", "Field", 1000, 2, 90, 110, 80},
        {"6", "Shallows", 700, 10, 100, 30, 150}, {"7", "Road", 1228, 1, 100, 100, 110},
        {"14", "Swamp", 600, 35, 80, 150, 160},
    };
}

void WriteSampleAiInfo(const std::string& folder) {
    AiInfoFields fields;
    fields.types = SampleTileTypes();
    WriteAiInfoPack(fields, folder + "/aiinfo.res");
}

} // namespace aiinfowriter
