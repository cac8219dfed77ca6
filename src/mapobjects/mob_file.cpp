/*
 * Loading runs in two passes: the chunk readers parse the file into one MobFileContents, and only
 * then is the world touched. TopLevelReader picks a child reader by chunk id, and the readers
 * write through references into the same contents. ApplyMobContents then sets time and wind, side
 * relations, optionally quantised morphs, the records in list order and last the script.
 * LoadMobFile joins the two passes and stops between them when the contents are marked damaged.
 */
#include "mapobjects/mob_file.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/chunk_file.h"
#include "foundation/little_endian.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/morph_clustering.h"
#include "mapobjects/side_relations.h"

namespace {

// Fills the environment from its child chunks in order. A chunk with fewer than five children
// leaves the later fields at their defaults, and children after the fifth are ignored.
class EnvironmentReader : public CChunk {
public:
    EnvironmentReader(CChunk* parent, MobEnvironment& environment) : CChunk(parent), env_(environment) {}
    void Handle() override {
        // Values by position; their ids are not looked at.
        switch (index_++) {
        case 0:
            env_.windDirection = ReadVec3();
            break;
        case 1:
            env_.windForce = ReadFloat();
            break;
        case 2:
            env_.timeOfDay = ReadFloat();
            break;
        case 3:
            env_.value4 = ReadFloat();
            break;
        case 4:
            env_.value5 = ReadFloat();
            break;
        default:
            break;
        }
    }

private:
    MobEnvironment& env_;
    // Counts the children across calls of Handle, so one reader object must serve exactly one
    // environment chunk.
    int index_ = 0;
};

class SideTableReader : public CChunk {
public:
    SideTableReader(CChunk* parent, MobSideTable& table) : CChunk(parent), table_(table) {}
    void Handle() override {
        // Counted before the tests, so the first child is 1 (relations) and the second is 2
        // (names). The names are still read when the relations were refused.
        ++index_;
        if (index_ == 1) {
            constexpr std::int64_t kBytes = 32 * 32 * 4;
            // Only a full table of 4096 bytes is taken; otherwise the default relations stand and
            // present stays false.
            if (GetRemaining() != kBytes) {
                MapObjectLog("Side table of %lld bytes ignored.\n", static_cast<long long>(GetRemaining()));
                return;
            }
            // Goes through a buffer, so a failed read leaves no half-filled table.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kBytes));
            if (!ReadBytes(bytes.data(), kBytes))
                return;
            // Row by row, four bytes a value: side 2 towards side 3 lies at 4 * (32 * 2 + 3) =
            // 268.
            for (int i = 0; i < 32; ++i)
                for (int j = 0; j < 32; ++j)
                    table_.relations[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                        static_cast<std::int32_t>(GetU32LE(bytes.data() + 4 * (32 * i + j)));
            table_.present = true;
        } else if (index_ == 2) {
            // Drops the default "Player-n" names first, so the list can end up shorter than 32.
            table_.names.clear();
            ReadStringArray(table_.names);
        }
    }

private:
    MobSideTable& table_;
    int index_ = 0;
};

class RecordListReader : public CChunk {
public:
    RecordListReader(CChunk* parent, MobFileContents& contents) : CChunk(parent), contents_(contents) {}
    void Handle() override {
        // The chunk id alone decides the record type; ids without one give null and the chunk is
        // skipped.
        std::unique_ptr<CMobRecord> record = MakeMobRecord(GetId(), this);
        if (!record)
            return;
        record->Read();
        auto& records = contents_.records;
        // Can run only after Read, which supplies the id. Ids are compared across record types, so
        // a light with id 5 also displaces an object with id 5. Ids read as 5, 7, 5 leave the list
        // as 7, 5.
        if (record->id != -1) {
            const std::int32_t id = record->id;
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [id](const std::unique_ptr<CMobRecord>& r) { return r->id == id; }),
                          records.end());
        }
        records.push_back(std::move(record));
    }

private:
    MobFileContents& contents_;
};

class TopLevelReader : public CChunk {
public:
    TopLevelReader(CChunk* parent, MobFileContents& contents) : CChunk(parent), contents_(contents) {}
    void Handle() override {
        switch (GetId()) {
        case mobchunk::kEnvironment: {
            // Starts again from the defaults, so a second environment chunk does not mix with
            // values of the first.
            contents_.environment = MobEnvironment{};
            contents_.environment.present = true;
            EnvironmentReader reader(this, contents_.environment);
            reader.ReadChildren();
            break;
        }
        case mobchunk::kRecordList: {
            RecordListReader reader(this, contents_);
            reader.ReadChildren();
            break;
        }
        // Plain and scrambled scripts end in the same field; when a file has several, the last one
        // read counts.
        case mobchunk::kScript:
            contents_.script = ReadString();
            break;
        case mobchunk::kScrambledScript:
            contents_.script = ReadScrambledString();
            break;
        case mobchunk::kSideTable: {
            SideTableReader reader(this, contents_.sides);
            reader.ReadChildren();
            break;
        }
        // The presence of the chunk is the whole message; its body is not read. Of several such
        // chunks the last decides.
        case mobchunk::kApplyRelations:
            contents_.applyRelations = true;
            break;
        case mobchunk::kKeepRelations:
            contents_.applyRelations = false;
            break;
        default:
            break;
        }
    }

private:
    MobFileContents& contents_;
};

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsUnitRecordKind(int kind) {
    return kind == 50 || kind == 51 || kind == 52;
}

} // namespace

// Defaults: 0 towards the own side, 1 towards the others. Since applyRelations starts as true, a
// file without a side table still sets these in the world unless it holds the keep-relations
// chunk.
MobSideTable::MobSideTable() {
    for (int i = 0; i < kSides; ++i) {
        for (int j = 0; j < kSides; ++j)
            relations[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = i == j ? 0 : 1;
        names.push_back("Player-" + std::to_string(i));
    }
}

bool ReadMobChunks(CChunk& root, MobFileContents& contents) {
    if (!root.ReadHeader()) {
        contents.damaged = true;
        return contents.applyRelations;
    }
    TopLevelReader reader(&root, contents);
    reader.ReadChildren();
    // Asked after the whole walk, so contents may already hold whatever was read before the error.
    if (root.HasError())
        contents.damaged = true;
    return contents.applyRelations;
}

void QuantiseMobMorphs(std::vector<std::unique_ptr<CMobRecord>>& records) {
    // Groups in order of first appearance of the model name.
    std::vector<std::string> order;
    // The map finds a model's group, while the order vector keeps the file's sequence, which the
    // sorted map would lose.
    std::map<std::string, std::vector<CMobObjectRecord*>> groups;
    for (auto& record : records) {
        // The type code makes the cast below valid and leaves out records with a type code of
        // their own, such as units and traps.
        if (record->GetTypeCode() != mobrecordtype::kObject)
            continue;
        auto* object = static_cast<CMobObjectRecord*>(record.get());
        if (IsUnitRecordKind(object->kind))
            continue;
        auto& group = groups[object->modelName];
        // The lookup above creates a missing group, so an empty one means the model is seen for
        // the first time.
        if (group.empty())
            order.push_back(object->modelName);
        group.push_back(object);
    }
    for (const std::string& model : order) {
        auto& group = groups[model];
        std::vector<MorphTriple> triples;
        for (CMobObjectRecord* r : group)
            triples.push_back(MorphTriple{r->morph[0], r->morph[1], r->morph[2]});
        std::vector<MorphTriple> centres;
        ClusterMorphTriples(triples, centres, 2);
        // Without centres there is nothing to snap to, and the group keeps its morphs.
        if (centres.empty())
            continue;
        for (CMobObjectRecord* r : group) {
            const MorphTriple c =
                FindNearestMorph(centres, MorphTriple{r->morph[0], r->morph[1], r->morph[2]});
            r->morph[0] = c.x;
            r->morph[1] = c.y;
            r->morph[2] = c.z;
        }
    }
}

void ApplyMobContents(MobFileContents& contents, IMobWorld& world, bool objectsOnly) {
    const MobEnvironment& env = contents.environment;
    if (env.present) {
        // A value that is not a number would poison the world's clock or wind.
        if (std::isfinite(env.timeOfDay))
            world.SetWorldTime(env.timeOfDay);
        // The default force is a ceiling: with a default of 0.4, a file's 0.9 becomes 0.4 and its
        // 0.2 stays 0.2.
        if (Finite(env.windDirection) && std::isfinite(env.windForce))
            world.SetWind(env.windDirection, std::min(world.GetDefaultWindForce(), env.windForce));
    }
    if (contents.applyRelations) {
        CSideRelations& relations = world.GetSideRelations();
        for (int i = 0; i < MobSideTable::kSides; ++i)
            for (int j = 0; j < MobSideTable::kSides; ++j)
                relations.SetRelation(
                    i, j, contents.sides.relations[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                    true);
    }
    // Has to come before the loop below, which hands the records to the world.
    if (world.GetAutomaticQuantization() != 0)
        QuantiseMobMorphs(contents.records);

    const std::size_t n = contents.records.size();
    // Progress step; the + 1 keeps it above zero for an empty list. With 12 records s is 3, so
    // stages 2, 3, 4 and 5 are shown after records 3, 6, 9 and 12. As s exceeds n / 5, the stage
    // never passes 5.
    const std::size_t s = n / 5 + 1;
    std::size_t c = 0;
    for (auto& record : contents.records) {
        if (record->GetTypeCode() == mobrecordtype::kMagicTrap) {
            auto* trap = static_cast<CMobMagicTrapRecord*>(record.get());
            // Recomputes the trap's targets from its side's row in the file's table, replacing the
            // value read from the record. Hostility towards sides 1 and 4 gives 2 + 16 = 18. This
            // uses the file's table even when the world keeps its own relations.
            std::uint32_t mask = 0;
            const auto& row = contents.sides.relations[trap->side & 31];
            for (int i = 0; i < MobSideTable::kSides; ++i)
                if (row[static_cast<std::size_t>(i)] == CSideRelations::kHostile)
                    mask |= 1u << i;
            trap->targetSides = static_cast<std::int32_t>(mask);
            trap->trapPosition = trap->position;
        }
        if (record->GetTypeCode() == mobrecordtype::kSound &&
            static_cast<CMobSoundRecord*>(record.get())->waves.empty()) {
            // The server never waits on a box over data.
            MapObjectLog("Adding sound without wave name\n");
        }
        // Must precede the behaviours, which need the unit that this call stores in created.
        world.AddMapRecordObject(*record);
        if (record->GetTypeCode() == mobrecordtype::kUnit) {
            auto* unit = static_cast<CMobUnitRecord*>(record.get());
            if (unit->created && !(unit->id == 2 && unit->modelName == "unmoco2"))
                world.SetUnitBehaviours(*unit);
        }
        ++c;
        if (c % s == 0)
            world.ShowLoadingStage(static_cast<int>(c / s + 1));
    }
    // objectsOnly holds back just the script; time, wind and relations are applied either way. The
    // script comes last, when the records have been handed over.
    if (!objectsOnly)
        world.LoadWorldScript(contents.script);
    // Destroys the records, so the world must not hold on to references to them after this call.
    contents.records.clear();
}

bool LoadMobFile(CChunk& root, IMobWorld& world, bool objectsOnly) {
    MobFileContents contents;
    ReadMobChunks(root, contents);
    if (contents.damaged) {
        MapObjectLog("Map-object file is damaged; nothing of it was loaded.\n");
        return false;
    }
    ApplyMobContents(contents, world, objectsOnly);
    return true;
}
