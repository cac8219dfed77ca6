/*
 * Produces three byte streams about units: a saved unit, a creation stream and an appearance
 * table. The save and the table are appended field by field, with Text for strings and Count for
 * list lengths. The creation stream goes through a delta state set of 14 numbered blocks, most of
 * them filled from BlockFields. Count overrides and the cut block let a caller make streams whose
 * lengths don't agree with their content.
 */
#include "writers/unit_writer.h"
#include "writers/byte_appender.h"

#include <bit>

#include "foundation/delta_state.h"
#include "foundation/little_endian.h"

namespace unitwriter {
namespace {

using namespace writerbytes;





// No length goes before the text; the zero byte alone marks its end, so a zero inside the text
// would end it early for a reader.
void Text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void Count(Bytes& out, std::size_t size, std::int64_t override) {
    // INT64_MIN stands for "no override", which leaves 0 and -1 free as false counts; -1 goes out
    // as FF FF FF FF.
    U32(out, static_cast<std::uint32_t>(override == INT64_MIN ? static_cast<std::int64_t>(size) : override));
}

// One block's fields in order; the block codes each.
class Fields {
public:
    explicit Fields(CDeltaStateBlock& block) : block_(block) {}
    // One call is one field to the block, so the grouping matters: three floats in one Put are a
    // single field of 12 bytes.
    void Put(const Bytes& bytes) { block_.Write(bytes.data(), static_cast<int>(bytes.size())); }
    void I32(std::int32_t v) {
        Bytes b;
        U32(b, static_cast<std::uint32_t>(v));
        Put(b);
    }
    void Byte(std::uint8_t v) { Put(Bytes{v}); }
    void Floats(const float* v, int n) {
        Bytes b;
        for (int i = 0; i < n; ++i)
            F32(b, v[i]);
        Put(b);
    }

private:
    // A reference, so the block has to outlive this object.
    CDeltaStateBlock& block_;
};

// The blocks' fields as byte groups, so that a cut can drop the last byte.
std::vector<Bytes> BlockFields(const UnitStateBlocks& s, int n) {
    auto i32 = [](std::int32_t v) {
        Bytes b;
        U32(b, static_cast<std::uint32_t>(v));
        return b;
    };
    auto floats = [](const float* v, int count) {
        Bytes b;
        for (int i = 0; i < count; ++i)
            F32(b, v[i]);
        return b;
    };
    switch (n) {
    case 0:
        return {Bytes(s.packedParameters.begin(), s.packedParameters.end())};
    case 1:
        return {floats(s.morph.data(), 3)};
    case 2:
        return {Bytes{s.hidden}, floats(s.position.data(), 3), floats(s.orientation.data(), 4)};
    case 4:
        return {Bytes(s.packedStats.begin(), s.packedStats.end())};
    case 5: {
        // Each code is a field of its own, weapons before armour.
        std::vector<Bytes> f;
        for (std::int32_t c : s.weaponCodes)
            f.push_back(i32(c));
        for (std::int32_t c : s.armorCodes)
            f.push_back(i32(c));
        return f;
    }
    case 6:
        return {i32(s.posture), i32(s.requestedPosture), i32(s.currentWeapon)};
    case 7:
        return {Bytes{s.animationBits}};
    case 8:
        return {Bytes{s.animationA}, Bytes{s.animationB}, i32(s.animationStart), Bytes{s.animationByte}};
    case 11:
        return {i32(static_cast<std::int32_t>(s.enemyMask)), Bytes{s.side}, i32(s.playerId)};
    case 12:
        return {floats(s.margins.data(), 5)};
    case 13:
        return {i32(s.initiativeMode)};
    default:
        return {};
    }
}

} // namespace

Bytes WriteUnitSave(const SavedUnit& u, std::int32_t version) {
    Bytes out = mapobjectwriter::WriteMapObject(u.object);
    // The half is a ready image that `version` doesn't touch, so the caller has to have written it
    // at the same version.
    out.insert(out.end(), u.serverHalf.begin(), u.serverHalf.end());
    Text(out, u.name);
    U32(out, u.enemySides);
    U32(out, static_cast<std::uint32_t>(u.playerNumber));
    U32(out, u.side);
    U8(out, u.animationA);
    U8(out, u.animationB);
    for (std::int32_t v : {u.animationStart, u.animationMode, u.animationHold, u.posture, u.requestedPosture,
                           u.currentWeapon, u.wantedWeapon, u.dead, u.moving})
        U32(out, static_cast<std::uint32_t>(v));
    const Bytes plan = routewriter::BuildPlan(u.plan);
    out.insert(out.end(), plan.begin(), plan.end());
    F32(out, u.heightOffset);
    U32(out, static_cast<std::uint32_t>(u.aiLayer));
    F32(out, u.radius);
    // The current weapon goes out a second time; it is also among the nine values above.
    U32(out, static_cast<std::uint32_t>(u.currentWeapon));
    // Items and margins go out without a count, unlike the backpack, so a reader has to know how
    // many there are.
    for (std::int32_t id : u.items)
        U32(out, static_cast<std::uint32_t>(id));
    for (float m : u.margins)
        F32(out, m);
    U32(out, u.targetMask);
    Count(out, u.backpack.size(), u.backpackCountOverride);
    for (std::int32_t id : u.backpack)
        U32(out, static_cast<std::uint32_t>(id));
    F32(out, u.reachRadius);
    // Older saves end sooner: below 73 the reach radius is last, 73 to 76 add the mode, and 77
    // onward adds both names.
    if (version >= 73)
        U32(out, static_cast<std::uint32_t>(u.initiativeMode));
    if (version >= 77) {
        Text(out, u.prototypeName);
        Text(out, u.templateName);
    }
    return out;
}

Bytes WriteUnitCreationStream(const UnitStateBlocks& s, std::uint16_t mask, int cutBlock) {
    CDeltaStateSet set;
    set.SetBlockCount(14);
    // An empty reset pass: every field then travels whole, which a client
    // reads against whatever baseline it holds.
    set.BeginWrite(false);
    for (int n = 0; n < 14; ++n)
        if (CDeltaStateBlock* block = set.SelectBlock(n))
            block->Finish();
    set.EndPass();
    // Bit n picks block n: a mask of 0x0205 marks blocks 0, 2 and 9. Bits 14 and 15 match no block
    // and are ignored.
    for (int n = 0; n < 14; ++n)
        if (mask & (1u << n))
            set.MarkDirty(n);
    set.BeginWrite(true);
    for (int n = 0; n < 14; ++n) {
        CDeltaStateBlock* block = set.SelectBlock(n);
        // Where SelectBlock gives no block, its fields are left out, and a cutBlock of that number
        // has no effect.
        if (!block)
            continue;
        Fields fields(*block);
        if (n == 3) {
            // The count is one byte, so it can tell at most 255 effects. With no effects the block
            // is a single zero byte, and a cut takes away even that.
            Bytes raw{static_cast<std::uint8_t>(s.effects.size())};
            for (const auto& e : s.effects)
                raw.insert(raw.end(), e.begin(), e.end());
            // The count byte is already in place, so the cut leaves the last effect one byte short
            // of what it promises.
            if (n == cutBlock)
                raw.pop_back();
            block->WriteRaw(raw.data(), static_cast<int>(raw.size()));
        } else if (n == 9) {
            std::string name = s.name;
            if (n == cutBlock) {
                // The text loses its terminating zero.
                block->WriteRaw(name.data(), static_cast<int>(name.size()));
            } else {
                block->WriteString(name.c_str());
            }
        } else if (n == 10) {
            routewriter::WriteMotionFields(*block, s.route, n == cutBlock);
        } else {
            std::vector<Bytes> groups = BlockFields(s, n);
            // Only the last group is shortened. Where that group is a single byte it becomes empty
            // and is skipped below, so a cut block 7 holds no field and a cut block 8 holds three
            // of its four.
            if (n == cutBlock && !groups.empty())
                groups.back().pop_back();
            for (const Bytes& g : groups)
                if (!g.empty())
                    fields.Put(g);
        }
        // Cut or whole, a block is finished before the next one is selected.
        block->Finish();
    }
    set.EndPass();
    CMemoryStream& stream = set.GetCreationStream();
    // The set ends with this function, so the bytes are copied out.
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

Bytes WriteAppearanceTable(const std::vector<AppearanceRecord>& figures,
                           const std::vector<AppearanceRecord>& units) {
    // Both lists share this part. Figures go on with morph values and part names; for a unit those
    // members are not written.
    auto record = [](Bytes& out, const AppearanceRecord& r) {
        U16(out, r.type);
        Count(out, r.armorIds.size(), r.armorCountOverride);
        for (std::uint32_t id : r.armorIds)
            U32(out, id);
        Count(out, r.weaponIds.size(), r.weaponCountOverride);
        for (std::uint32_t id : r.weaponIds)
            U32(out, id);
        U8(out, r.weaponIndex);
        U32(out, static_cast<std::uint32_t>(r.unitKey));
    };
    Bytes out;
    // The two outer counts are the true list sizes; only the counts inside a record can be
    // overridden.
    U32(out, static_cast<std::uint32_t>(figures.size()));
    for (const AppearanceRecord& f : figures) {
        record(out, f);
        for (float m : f.morph)
            F32(out, m);
        Count(out, f.partNames.size(), f.nameCountOverride);
        for (const std::string& name : f.partNames)
            Text(out, name);
    }
    U32(out, static_cast<std::uint32_t>(units.size()));
    for (const AppearanceRecord& u : units)
        record(out, u);
    return out;
}

} // namespace unitwriter
