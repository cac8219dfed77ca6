// The questions a world object asks of its model's animation database.
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/little_endian.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/object3d.h"
#include "models/animation_database.h"
#include "platform/runtime_rand.h"

namespace {

// The low fifteen flag bits are matched as properties; the bits above them form the group that
// SameGroup compares.
constexpr std::uint32_t kPropertyBits = 0x7FFF;

// Bits 15-31 compared as signed values shifted right by 15.
bool SameGroup(std::uint32_t a, std::uint32_t b) {
    // The shift drops the property bits, so 0x8001 and 0x8002 both become 1 and count as the same
    // group.
    return (static_cast<std::int32_t>(a) >> 15) == (static_cast<std::int32_t>(b) >> 15);
}

// Candidate n of c drawn from one run-time random number.
std::size_t PickIndex(std::size_t c) {
    // The count must not be 0, so callers return early on an empty list. With three candidates a
    // draw of 16384 gives 1, while 32767 gives 3, which the remainder wraps to 0.
    const long long r = RuntimeRand();
    return static_cast<std::size_t>((r * static_cast<long long>(c) / 32767) % static_cast<long long>(c));
}

} // namespace

std::int32_t AnimationOrderValue(const AnimationRecord& record) {
    return static_cast<std::int32_t>(GetU32LE(record.GetBytes() + 16));
}

std::uint32_t AnimationRequirement(const AnimationRecord& record) {
    return GetU32LE(record.GetBytes() + 24);
}

std::uint32_t AnimationChance(const AnimationRecord& record) {
    // ChooseAnimation compares this with a threshold from 0 to 99: 100 or more passes each time, 0
    // only when the threshold is 0.
    return GetU32LE(record.GetBytes() + 28);
}

// The database is looked up on first need and kept; while it is set, the model name is not
// consulted again.
const CAnimationDatabase* CObject3D::GetAnimationDatabase() {
    if (database_)
        return database_;
    // A failed lookup is not remembered: the pack may hold the file later.
    if (auto* owner = dynamic_cast<IMapObjectOwner*>(GetOwner()))
        database_ = owner->FindAnimationDatabase(modelName_ + ".adb");
    return database_;
}

float CObject3D::GetSizeFactor(float morph) {
    if (GetClassCode() != kClassCodeUnit)
        return 1.0f;
    // Without a database or a reference size a unit keeps the neutral factor, as everything that
    // is not a unit does.
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (!database || database->GetReferenceSize() == 0.0f)
        return 1.0f;
    return database->GetSizeFactor(morph);
}

const AnimationRecord* CObject3D::GetAnimationRecord(int index) {
    const CAnimationDatabase* database = GetAnimationDatabase();
    // Only the low byte counts, so 261 asks for record 5.
    return database ? database->GetRecord(index & 0xFF) : nullptr;
}

const AnimationRecord* CObject3D::FindAnimationRecordOfKind(int kind) {
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (!database)
        return nullptr;
    for (int i = 0; i < database->GetCount(); ++i) {
        const AnimationRecord* record = database->GetRecord(i);
        const std::uint32_t f = record->GetFlags();
        // Bits 18 to 21 must hold 1 and bits 22 to 29 the kind: flags of 0x1440000 match kind 5.
        // The first match in table order wins.
        if (((f >> 18) & 0xF) == 1 && static_cast<int>((f >> 22) & 0xFF) == kind)
            return record;
    }
    return nullptr;
}

const AnimationRecord* CObject3D::ChooseAnimation(std::uint32_t request) {
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (!database)
        return nullptr;
    const std::uint32_t wanted = request & kPropertyBits;
    std::vector<const AnimationRecord*> candidates;
    for (int i = 0; i < database->GetCount(); ++i) {
        const AnimationRecord* record = database->GetRecord(i);
        const std::uint32_t f = record->GetFlags();
        // Wanted bits must all be present and extra ones are allowed: 0x3 accepts 0x7 but not 0x1.
        // A request without property bits accepts only records that have none.
        const bool properties = wanted ? (f & wanted) == wanted : (f & kPropertyBits) == 0;
        if (properties && SameGroup(f, request) && IsAnimationSuitable(*record))
            candidates.push_back(record);
    }
    if (candidates.empty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.front();
    // A draw of 16384 gives 50; the remainder turns the 100 from a draw of 32767 into 0.
    const std::uint32_t threshold = static_cast<std::uint32_t>((RuntimeRand() * 100 / 32767) % 100);
    // Drawn before the chances are checked, so it uses up a random number even when the fallback
    // is not needed; moving it would change the later draws.
    const AnimationRecord* fallback = candidates[PickIndex(candidates.size())];
    std::vector<const AnimationRecord*> likely;
    for (const AnimationRecord* record : candidates)
        if (AnimationChance(*record) >= threshold)
            likely.push_back(record);
    if (likely.empty())
        return fallback;
    return likely[PickIndex(likely.size())];
}

// Property bits and chances play no part here, and even a single candidate uses up a random
// number, unlike in ChooseAnimation.
const AnimationRecord* CObject3D::ChooseAnimationOfGroup(std::uint32_t request) {
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (!database)
        return nullptr;
    std::vector<const AnimationRecord*> candidates;
    for (int i = 0; i < database->GetCount(); ++i) {
        const AnimationRecord* record = database->GetRecord(i);
        if (SameGroup(record->GetFlags(), request) && IsAnimationSuitable(*record))
            candidates.push_back(record);
    }
    if (candidates.empty())
        return nullptr;
    return candidates[PickIndex(candidates.size())];
}
