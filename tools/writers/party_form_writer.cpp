/*
 * Serialises a party into an untagged byte stream and wraps it as a save chunk or file.
 * BuildPartyForm writes the instance lists, their states, the inventory, heroes, optional
 * variables and money in a fixed order, with the version deciding which fields exist.
 * BuildPartyFile adds the chunk around it, WritePartyFile stores that on disk, and
 * WriteSamplePartyFolder feeds the same path with one made-up hero.
 */
#include "writers/party_form_writer.h"
#include "writers/byte_appender.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "writers/save_chunk_writer.h"
#include "writers/unit_stats_writer.h"

namespace partywriter {

namespace {

using namespace writerbytes;

constexpr std::uint32_t kPartyTag = 0x114;
// Ends a state list, which has no count; States keeps it distinct from a real object with this
// key.
constexpr std::int32_t kEndOfObjects = -1313;

// Zero-terminated, so an empty text is one 0 byte and a zero inside the text would end it early
// for a reader.
void Text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void Instances(std::vector<std::uint8_t>& out, const std::vector<InstanceFields>& list) {
    I32(out, static_cast<std::int32_t>(list.size()));
    for (const InstanceFields& e : list) {
        I32(out, e.key);
        I32(out, e.type);
        I32(out, e.userWord);
    }
}
// Writes key and raw state pairs up to an end mark. An object whose key happens to be -1313 is
// followed by a byte 1, while the end mark is followed by 0, so the byte settles which it is.
// States have no length, so their own content must show where they end.
void States(std::vector<std::uint8_t>& out, const std::vector<ObjectStateFields>& list) {
    for (const ObjectStateFields& e : list) {
        I32(out, e.key);
        if (e.key == kEndOfObjects)
            U8(out, 1);
        out.insert(out.end(), e.state.begin(), e.state.end());
    }
    I32(out, kEndOfObjects);
    U8(out, 0);
}
void Keys(std::vector<std::uint8_t>& out, const std::vector<std::int32_t>& keys) {
    I32(out, static_cast<std::int32_t>(keys.size()));
    for (std::int32_t k : keys)
        I32(out, k);
}

// The version tests add up: version 100 includes the fields from 81, 91 and 97 but not
// equippedUnitType. statsImage goes in without a length, so a size that does not suit the version
// would shift every field after it.
void Hero(std::vector<std::uint8_t>& out, const HeroFields& h, std::int32_t version) {
    Text(out, h.name);
    Text(out, h.figureText);
    Text(out, h.appearance1);
    Text(out, h.appearance2);
    Text(out, h.unitType);
    I32(out, h.unitId);
    out.insert(out.end(), h.statsImage.begin(), h.statsImage.end());
    for (float b : h.build)
        F32(out, b);
    Keys(out, h.weapons);
    Keys(out, h.quickItems);
    Keys(out, h.armour);
    Keys(out, h.spells);
    Text(out, h.objectName);
    if (version >= 81) {
        I32(out, h.posture);
        I32(out, h.weaponSet);
        U8(out, h.interfaceMark);
    }
    if (version >= 91)
        I32(out, h.linkedUnit);
    if (version >= 97)
        I32(out, h.initiative);
    if (version >= 107)
        Text(out, h.equippedUnitType);
}

} // namespace

std::vector<std::uint8_t> BuildPartyForm(const PartyFields& f, std::int32_t version, bool withVariables) {
    std::vector<std::uint8_t> out;
    Text(out, f.zone);
    I32(out, f.entryPoint);
    Instances(out, f.itemInstances);
    Instances(out, f.spellInstances);
    States(out, f.itemStates);
    States(out, f.spellStates);
    Keys(out, f.inventory);
    I32(out, static_cast<std::int32_t>(f.heroes.size()));
    for (const HeroFields& h : f.heroes)
        Hero(out, h, version);
    if (withVariables) {
        for (const auto& [name, value] : f.variables) {
            Text(out, name);
            F32(out, value);
        }
        // Stands where the next name would begin and reads as an empty one, so variables need
        // non-empty names. Without variables even this byte is absent, and a reader has to know
        // that beforehand.
        U8(out, 0);
    }
    if (version >= 108) {
        // XOR with the mask that follows gives the amount back: 200 with the default mask is
        // stored as 0x5A5AA56D.
        U32(out, static_cast<std::uint32_t>(f.money) ^ f.moneyMask);
        U32(out, f.moneyMask);
    } else {
        I32(out, f.money);
    }
    return out;
}

std::vector<std::uint8_t> BuildPartyFile(const PartyFields& fields, std::int32_t version) {
    return writers::BuildSaveChunk(kPartyTag, version, BuildPartyForm(fields, version, true));
}

void WritePartyFile(const std::string& path, const PartyFields& fields, std::int32_t version) {
    const std::vector<std::uint8_t> bytes = BuildPartyFile(fields, version);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers opening, writing and flushing, because a stream that failed earlier stays
    // failed. Leaving the flush to the destructor would lose the error.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void WriteSamplePartyFolder(const std::string& workFolder) {
    const std::filesystem::path folder = std::filesystem::path(workFolder) / "mp";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + folder.string());
    PartyFields party;
    HeroFields hero;
    hero.name = "Sample Hero";
    hero.unitType = "Hero";
    hero.equippedUnitType = "Hero";
    hero.objectName = "samplehero";
    // The id the program derives from the object name.
    std::uint32_t h = 0;
    // Letters count as upper case, so the id ignores ASCII case, and the sum wraps at 32 bits. For
    // "ab" it is 65 * 5 + 66 = 391.
    for (char c : hero.objectName)
        h = h * 5 + static_cast<std::uint32_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Keeps the id between 1000000000 and 1999999999, which fits a signed 32-bit word; a hash of
    // 391 would give 1000000391.
    hero.unitId = static_cast<std::int32_t>(h % 1000000000u + 1000000000u);
    unitstatswriter::StatsFields stats = unitstatswriter::WholeBody();
    stats.experience = 100.0f;
    hero.statsImage = unitstatswriter::StatsImage(stats);
    party.heroes = {hero};
    party.money = 200;
    WritePartyFile((folder / "1.mp").string(), party, 113);
}

} // namespace partywriter
