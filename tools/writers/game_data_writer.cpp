/*
 * Builds the game-data archive out of nested tagged fields and can wrap it in a length-prefixed
 * block. Traders and party presets become numbered objects, which the root names by number only,
 * while parties and kept records are stored in the root itself. An object's number goes into a
 * class table as well as into the object, and one helper writes both so that they agree.
 */
#include "writers/game_data_writer.h"

#include <cstring>

#include "foundation/stream.h"
#include "writers/res_writer.h"
#include "writers/tagged_archive_writer.h"

namespace gamedatablockwriter {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The closing zero byte counts as part of the field, so an empty string still gives one byte of
// contents.
Bytes Text(int tag, const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return ArchiveField(tag, b);
}

Bytes Byte(int tag, std::uint8_t v) {
    return ArchiveField(tag, {v});
}

// The archive's stream record: {1: size, 2: the bytes}.
Bytes StreamField(int tag, const Bytes& bytes) {
    return ArchiveField(
        tag, ArchiveRecord({ArchiveIntField(1, std::int32_t(bytes.size())), ArchiveField(2, bytes)}));
}

Bytes TraderFields(const Trader& t) {
    // Ten floats of four bytes each, copied as they lie in memory.
    Bytes factors(40);
    std::memcpy(factors.data(), t.priceFactors.data(), 40);
    // Four forms run together with no lengths between them: item party, spell party, item set,
    // spell set. The order is all that tells them apart.
    Bytes form = t.itemParty;
    form.insert(form.end(), t.spellParty.begin(), t.spellParty.end());
    const Bytes itemSet = itemsavewriter::InstructionSetBytes(t.itemSet);
    const Bytes spellSet = itemsavewriter::InstructionSetBytes(t.spellSet);
    form.insert(form.end(), itemSet.begin(), itemSet.end());
    form.insert(form.end(), spellSet.begin(), spellSet.end());
    return ArchiveRecord({ArchiveIntField(1, t.number), Byte(2, t.itemTrade), Byte(3, t.spellTrade),
                          ArchiveField(4, factors), StreamField(5, form), Byte(6, t.restockPending)});
}

Bytes PresetFields(const Preset& p) {
    return ArchiveRecord({Text(1, p.name), StreamField(2, p.party)});
}

// Each number is a field of tag 1 in a record that is itself wrapped in tag 1. An empty list still
// gives the outer field.
Bytes Refs(const std::vector<std::int32_t>& ids) {
    std::vector<Bytes> fields;
    for (std::int32_t id : ids)
        fields.push_back(ArchiveIntField(1, id));
    return ArchiveField(1, ArchiveRecord(fields));
}

} // namespace

std::vector<std::uint8_t> GameDataArchive(const GameDataFields& f) {
    // Traders are numbered from 1 and presets carry on after them: two traders and three presets
    // get 1, 2 and 3, 4, 5.
    const std::int32_t traderCount = std::int32_t(f.traders.size());
    std::vector<std::int32_t> traderIds, presetIds;
    for (std::int32_t i = 0; i < traderCount; ++i)
        traderIds.push_back(i + 1);
    for (std::size_t i = 0; i < f.presets.size(); ++i)
        presetIds.push_back(traderCount + std::int32_t(i) + 1);

    std::vector<Bytes> parties;
    for (std::size_t i = 0; i < f.parties.size(); ++i) {
        parties.push_back(ArchiveField(1, ArchiveIntField(1, f.parties[i].number)));
        // With dropLastParty, three parties give three numbers but only two forms.
        if (!(f.dropLastParty && i + 1 == f.parties.size()))
            parties.push_back(ArchiveField(2, StreamField(1, f.parties[i].party)));
    }
    std::vector<Bytes> kept;
    for (const KeptRecord& k : f.kept) {
        std::vector<Bytes> numbers;
        for (std::int32_t n : k.numbers)
            numbers.push_back(ArchiveIntField(1, n));
        kept.push_back(ArchiveField(1, ArchiveRecord({Text(1, k.first), Text(2, k.second),
                                                      ArchiveField(3, ArchiveRecord(numbers))})));
    }
    // Reference lists given by the caller replace the computed numbers unchecked, so a root can
    // name objects that are not there.
    const Bytes root = ArchiveRecord({
        ArchiveField(1, ArchiveRecord(parties)),
        ArchiveField(2, ArchiveRecord(kept)),
        ArchiveIntField(3, f.keptWord),
        ArchiveField(4, Refs(f.traderRefs.value_or(traderIds))),
        ArchiveField(5, ArchiveRecord({Refs(f.presetRefs.value_or(presetIds)), Text(2, f.nextPreset),
                                       Text(3, f.currentPreset)})),
    });

    Bytes table;
    std::vector<Bytes> objects;
    // Adds the table row (class, then number) and the object's record together, which keeps both
    // lists in the same order.
    auto object = [&](std::int32_t classId, std::int32_t id, const Bytes& body) {
        reswriter::AppendU32(table, std::uint32_t(classId));
        reswriter::AppendU32(table, std::uint32_t(id));
        objects.push_back(ArchiveField(1, ArchiveRecord({ArchiveIntField(0, id), ArchiveField(1, body)})));
    };
    for (std::int32_t i = 0; i < traderCount; ++i)
        object(1, traderIds[std::size_t(i)], TraderFields(f.traders[std::size_t(i)]));
    for (std::size_t i = 0; i < f.presets.size(); ++i)
        object(2, presetIds[i], PresetFields(f.presets[i]));
    // The version shares the record with the objects: they are tag 1, it is tag 2 and comes last.
    objects.push_back(ArchiveIntField(2, f.version));

    // The sections go out as root (1), table (0), objects (2), not in the order of their tags.
    Bytes out = ArchiveField(1, root);
    const Bytes tableSection = ArchiveField(0, table);
    const Bytes objectSection = ArchiveField(2, ArchiveRecord(objects));
    out.insert(out.end(), tableSection.begin(), tableSection.end());
    out.insert(out.end(), objectSection.begin(), objectSection.end());
    return out;
}

std::vector<std::uint8_t> GameDataBlock(const GameDataFields& fields) {
    const Bytes archive = GameDataArchive(fields);
    CMemoryStream body;
    body.Write(archive.data(), int(archive.size()));
    CMemoryStream out;
    out.WriteBlock(body);
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

} // namespace gamedatablockwriter
