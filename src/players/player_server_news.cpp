// The server half's records of camera moves, party updates, party variables,
// weather, time of day, wind, water levels and music. Each appends one record
// to the next message; the pending-notice bits of the per-tick update are
// cleared by the update that calls them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/byte_stream.h"
#include "foundation/named_variables.h"
#include "players/player_client.h"
#include "players/player_server.h"

namespace {

// SendTimeOfDay divides by this times the rate, so a rate of 1 gives an hour length of 1/15, about
// 0.067, and a rate of 2 gives half that.
constexpr float kTicksPerHourUnit = 15.0f;
// The client refuses embedded streams above this.
constexpr std::int64_t kMaxObjectRecordBytes = 100000;
constexpr float kHoursPerDay = 24.0f;

// Three floats in the order x, y, z, with no record code of its own; the calling record has
// already written one.
void WriteVector(CStream& out, const Vector3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

// Rounded to the nearest tick, ties to even; what does not fit an int saturates.
std::int32_t RoundTicks(float ticks) {
    // NaN compares false with both limits below and would reach the integer cast, which is
    // undefined for it, so it becomes 0 first.
    if (std::isnan(ticks))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The work is done in double because
    // a float cannot hold the largest int32 exactly.
    const double rounded = std::nearbyint(static_cast<double>(ticks));
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

// [1][key][type code][user word][the object's saved data].
void WriteObjectRecord(CMemoryStream& out, CBaseObject& object) {
    // The 1 says that a record follows. A list of these records ends with a single 0 in its place,
    // which the callers write.
    out.WriteUInt8(1);
    out.WriteInt32(object.GetKey());
    out.WriteInt32(object.GetType());
    out.WriteInt32(object.GetUserWord());
    object.Save(out);
}

void Append(std::vector<std::uint8_t>& out, CMemoryStream& stream) {
    out.insert(out.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

} // namespace

// Builds each object's records aside and gathers them until the next would pass the limit, then
// starts another 0x05 record. The closing 0x06 record names the keys of the objects that were
// sent, so it must come after all the 0x05 records.
void CPlayerServer::SendObjects(const std::vector<CBaseObject*>& objects, int flag) {
    CPlayer* player = GetPlayer();
    if (state_ != kInGame || !player)
        return;
    // One object record: the carried objects' list, then the given objects'.
    std::vector<std::uint8_t> carried, given;
    std::vector<std::int32_t> keys;
    // Ends both lists with a 0, joins them with the carried objects in front, and empties the
    // buffers for the next record. With nothing gathered it still writes a valid record of two
    // empty lists.
    auto flushRecords = [&] {
        carried.push_back(0);
        given.push_back(0);
        carried.insert(carried.end(), given.begin(), given.end());
        outgoing_.WriteUInt8(0x05);
        WriteEmbeddedStream(outgoing_, carried.data(), static_cast<std::uint32_t>(carried.size()));
        carried.clear();
        given.clear();
    };
    for (CBaseObject* object : objects) {
        if (!object)
            continue;
        // The content and its holder are measured together, so the two always travel in the same
        // 0x05 record.
        CMemoryStream inside, own;
        if (world_)
            if (CBaseObject* content = world_->GetContainedObject(*object))
                WriteObjectRecord(inside, *content);
        WriteObjectRecord(own, *object);
        const std::int64_t size = static_cast<std::int64_t>(inside.GetSize()) + own.GetSize();
        // The 2 stands for the two list ends. An object of 99998 bytes still fits alone; one of
        // 99999 is logged and skipped, and its key stays out of the 0x06 record.
        if (size + 2 > kMaxObjectRecordBytes) {
            if (world_)
                world_->LogLine("Object " + std::to_string(object->GetKey()) +
                                " is too large to send to player " + std::to_string(player->GetNumber()));
            continue;
        }
        // With 60000 bytes gathered and 50000 more to come, the gathered part goes out first. With
        // empty buffers this test equals the one above, so no empty record is written here.
        if (static_cast<std::int64_t>(carried.size() + given.size()) + size + 2 > kMaxObjectRecordBytes)
            flushRecords();
        Append(carried, inside);
        Append(given, own);
        keys.push_back(object->GetKey());
    }
    // Runs even when no object was gathered, so at least one 0x05 record precedes the 0x06 record.
    flushRecords();
    outgoing_.WriteUInt8(0x06);
    outgoing_.WriteInt32(player->GetParty().GetMoney());
    outgoing_.WriteUInt8(static_cast<std::uint8_t>(flag));
    for (std::int32_t key : keys)
        outgoing_.WriteInt32(key);
    // The key list has no count in front; -1 ends it.
    outgoing_.WriteInt32(-1);
}

// The view point is set here too, so the server's idea of where the camera looks matches the
// record without waiting for the client to report it.
void CPlayerServer::SendCameraMove(const Vector3& position, float yaw, std::int32_t mode) {
    viewX_ = position.x;
    viewY_ = position.y;
    viewZ_ = position.z;
    outgoing_.WriteUInt8(0x04);
    WriteVector(outgoing_, position);
    outgoing_.WriteFloat(yaw);
    outgoing_.WriteInt32(mode);
}

// The view point takes the camera's position, not the target it looks at.
void CPlayerServer::SendCameraPlacement(const Vector3& position, const Vector3& target, bool fixed) {
    viewX_ = position.x;
    viewY_ = position.y;
    viewZ_ = position.z;
    outgoing_.WriteUInt8(0x0f);
    WriteVector(outgoing_, position);
    WriteVector(outgoing_, target);
    outgoing_.WriteUInt8(fixed ? 1 : 0);
}

void CPlayerServer::SendPartyUpdate() {
    CPlayer* player = GetPlayer();
    if (!player)
        return;
    CMemoryStream block;
    player->GetParty().Write(block, false);
    outgoing_.WriteUInt8(0x83);
    outgoing_.WriteBlock(block);
}

// An equal value sends nothing. With 3 stored, 2 and 3 are ignored and 5 is passed on; an absent
// variable counts as 0, so a negative value never creates it.
void CPlayerServer::RaisePartyVariable(const std::string& name, float value) {
    CPlayer* player = GetPlayer();
    if (!player)
        return;
    const float current = player->GetParty().GetVariables().Get(name);
    // A value that is not a number raises nothing.
    if (!(value > current))
        return;
    SendPartyVariable(name, value);
}

// The record is written even when there is no player or the variable was absent.
void CPlayerServer::RemovePartyVariable(const std::string& name) {
    if (CPlayer* player = GetPlayer())
        player->GetParty().GetVariables().Remove(name);
    outgoing_.WriteUInt8(0x82);
    WriteMessageText(outgoing_, name);
}

void CPlayerServer::SendWeather(std::uint8_t mode, float durationTicks) {
    outgoing_.WriteUInt8(0x70);
    outgoing_.WriteUInt8(mode);
    // Only 16 bits travel, so durations wrap: 70000 ticks arrive as 4464, since 70000 - 65536 =
    // 4464.
    outgoing_.WriteUInt16(
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(RoundTicks(durationTicks)) & 0xFFFF));
}

void CPlayerServer::SendTimeOfDay(float clockHours, float rate) {
    // A stopped clock sends an endless hour, which the client reads as rate 0.
    const float length = 1.0f / (kTicksPerHourUnit * rate);
    outgoing_.WriteUInt8(0x71);
    // A clock that runs on over several days is cut to the hour of the day: 49.5 is sent as 1.5.
    outgoing_.WriteFloat(std::fmod(clockHours, kHoursPerDay));
    outgoing_.WriteFloat(length);
}

void CPlayerServer::SendWind(const Vector3& direction, float strength) {
    outgoing_.WriteUInt8(0x72);
    WriteVector(outgoing_, direction);
    outgoing_.WriteFloat(strength);
}

void CPlayerServer::SendWaterLevels(const CWaterRamps& ramps) {
    CByteBuffer bytes;
    // The saved ramps follow the record code directly, with no length written in front of them.
    ramps.Save(bytes);
    outgoing_.WriteUInt8(0x73);
    outgoing_.Write(bytes.GetData(), static_cast<int>(bytes.GetDataEnd()));
}

void CPlayerServer::SendMusic(const std::string& track) {
    outgoing_.WriteUInt8(0x0d);
    WriteMessageText(outgoing_, track);
}

void CPlayerServer::SendWorldData(CMemoryStream& data) {
    // Only this record's own notice bit is cleared; other pending notices stay for the update to
    // handle.
    if (CPlayer* player = GetPlayer())
        player->pendingNotices &= ~CPlayer::kNoticeWorldData;
    // The client empties its world on this record, so whatever it held is
    // gone: the next update sends every object and effect in view anew.
    ForgetSent();
    outgoing_.WriteUInt8(0x02);
    WriteEmbeddedStream(outgoing_, data.GetBuffer(), static_cast<std::uint32_t>(data.GetSize()));
}

void CPlayerServer::SendFullState(const std::vector<CBaseObject*>& objects) {
    CMemoryStream list;
    for (CBaseObject* object : objects)
        if (object)
            WriteObjectRecord(list, *object);
    // Null objects were skipped, and this 0 ends the list, so an empty list is still one byte
    // long.
    list.WriteUInt8(0);
    outgoing_.WriteUInt8(0x03);
    WriteEmbeddedStream(outgoing_, list.GetBuffer(), static_cast<std::uint32_t>(list.GetSize()));
}

int CPlayerServer::ResendActiveItems() {
    CPlayer* player = GetPlayer();
    if (!player)
        return 0;
    CBaseManager* items = player->GetParty().GetItemManager();
    int written = 0;
    // Keys the item manager no longer finds are passed over, and without a manager nothing is
    // written. The count adds up what AddActiveItem returns.
    for (std::int32_t key : player->GetActiveItems())
        if (CBaseObject* item = items ? items->FindInstant(key) : nullptr)
            written += AddActiveItem(item);
    return written;
}

void CPlayerServer::OnPartyDefeated() {
    CPlayer* player = GetPlayer();
    if (!player || !world_)
        return;
    auto& heroes = player->GetParty().GetHeroes();
    // Looked up before anything changes, while the hero still has the id its unit goes by in the
    // world.
    const bool heroUnitExists = !heroes.empty() && orders_ && orders_->FindUnit(heroes.front().unitId);
    if (world_->GetGameMode() == 1) {
        outgoing_.WriteUInt8(0x09);
        if (heroUnitExists)
            SendUnitEvent(heroes.front().unitId, 255);
        return;
    }
    // In network games a party of no hero or of several is left as it is.
    if (heroes.size() != 1)
        return;
    CParty& party = player->GetParty();
    const std::int32_t oldId = heroes.front().unitId;
    const float fraction = orders_ ? orders_->GetDeathCostFraction() : 0.0f;
    // With 101 money and a fraction of 0.5 the loss is 50.5, which rounds to 50 and leaves 51.
    const double loss = std::nearbyint(static_cast<double>(party.GetMoney()) * static_cast<double>(fraction));
    // A fraction outside 0..1 from the rules never makes money from nothing.
    const std::int32_t lost = std::isfinite(loss) && loss > 0.0
                                  ? static_cast<std::int32_t>(std::min<double>(loss, party.GetMoney()))
                                  : 0;
    party.SetMoney(party.GetMoney() - lost);
    if (heroUnitExists)
        SendUnitEvent(oldId, 255);
    constexpr std::int32_t kComebackBase = 1001000000;
    constexpr std::int32_t kComebackStep = 1000000;
    // An id below the base moves up by one step, so 1000011214 becomes 1001011214. An id already
    // at or above the base is kept, which stops repeated defeats from climbing, and the second
    // test keeps the sum from overflowing.
    std::int32_t newId = oldId >= kComebackBase || oldId > std::numeric_limits<std::int32_t>::max() - kComebackStep
                             ? oldId
                             : oldId + kComebackStep;
    // An id still in use is raised by one until a free one is found; the upper bound keeps the
    // increment from overflowing.
    while (orders_ && orders_->IsIdInUse(newId) && newId < std::numeric_limits<std::int32_t>::max())
        ++newId;
    // The order world hears of the defeat under the old id, before the hero is renamed.
    if (orders_)
        orders_->OnPartyDefeated(*player, oldId, lost);
    player->ClearObjects();
    // The party leaves the world while its hero still has the old id. Renaming, sending and adding
    // it again follow in that order, so the party record with the new id precedes whatever adding
    // the party writes.
    if (partyInWorld_) {
        world_->RemovePartyFromWorld(*player);
        partyInWorld_ = 0;
    }
    heroes.front().unitId = newId;
    SendParty();
    // This z means no camera move, so the old view point does not count as a camera position for
    // the returning hero.
    viewZ_ = -1313.0f;
    world_->AddPartyToWorld(*player);
    partyInWorld_ = 1;
}
