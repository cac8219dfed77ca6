// What each player's client must know: the changed world settings, the zone
// snapshot, and the objects and effects of its interest set, sent as the
// difference from what it was sent last.
#include <algorithm>
#include <cmath>

#include "foundation/stream.h"
#include "players/interest_sets.h"
#include "services/settings.h"
#include "world/world_map_objects.h"
#include "world/world_server.h"

namespace {

// Works out what a player's client must be told in one segment and sends it. UpdatePlayer leads: a
// player due a snapshot gets that and then waits for its map, while others get the flagged
// settings first and the world's changes after them. GatherCandidates lists the object ids of
// interest, and the two change senders compare wanted ids with those already sent to choose
// deletes, creates and updates. A refused send comes back as 0 from UpdatePlayer, on which the
// segment drops the player. A resend bit handled here is cleared only after its message was
// accepted.
bool InsideRadius(const Vector3& p, const Vector3& centre, float radius) {
    // Height plays no part, so an object far above the centre still counts as near. A point
    // exactly on the radius is outside.
    const float dx = p.x - centre.x;
    const float dy = p.y - centre.y;
    return dx * dx + dy * dy < radius * radius;
}

} // namespace

void CWorldServer::GatherCandidates(IWorldPlayer& player, std::vector<std::int32_t>& out) {
    const Vector3 centre = player.GetViewCentre();
    const int number = player.GetNumber();
    auto insideOf = [&](const CWorldIdTable<IWorldObject>& table) {
        for (const auto& entry : table.GetMap())
            if (InsideRadius(entry.second->GetPosition(), centre, kInterestRadius))
                out.push_back(entry.first);
    };
    // With the setting off, distance alone decides, except that the player's own units are listed
    // wherever they are.
    if (zoneType_ == kZoneGame && GetSettings().drawVisibleOnly == 0) {
        for (const auto& entry : dynamic_.GetMap()) {
            IWorldObject& object = *entry.second;
            if (InsideRadius(object.GetPosition(), centre, kInterestRadius) ||
                (object.GetClassCode() == kWorldUnitClassCode && object.GetPlayerNumber() == number))
                out.push_back(entry.first);
        }
    } else if (zoneType_ == kZoneGame) {
        // With the setting on, only objects other than units go by distance. Units come in through
        // the shared sight list, the scripted table or the reach of the player's own units, so one
        // id may be added several times.
        insideOf(dynamicNonUnit_);
        const std::vector<std::int32_t>& visible = player.VisibleIds();
        out.insert(out.end(), visible.begin(), visible.end());
        for (const auto& entry : scripted_.GetMap())
            out.push_back(entry.first);
        if (links_.aiMap)
            for (std::int32_t id : player.GetUnitIds()) {
                IWorldObject* unit = GetObjectById(id);
                if (!unit || unit->GetClassCode() != kWorldUnitClassCode)
                    continue;
                // A perception reach of 10 asks for a radius of 25. A reach that is not finite
                // adds nothing.
                const float radius = 2.0f * unit->GetPerceptionReach() + 5.0f;
                if (std::isfinite(radius))
                    links_.aiMap->QueryRadius(unit->GetPosition(), radius, out);
            }
    } else if (zoneType_ == kZoneBrief) {
        for (const auto& entry : dynamic_.GetMap())
            if (!(entry.second->GetFlags() & kWorldObjectHiddenInBrief))
                out.push_back(entry.first);
    } else {
        insideOf(dynamic_);
    }
    // Only objects of this zone, and never magic traps.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [this](std::int32_t id) {
                                 // Ids from the sight list or the AI map may name objects no
                                 // longer in the table. Dropping them here is what lets
                                 // SendObjectChanges use GetObjectById on added and kept ids
                                 // without a null test.
                                 IWorldObject* object = GetObjectById(id);
                                 return !object || object->GetTypeCode() == kMagicTrapTypeCode;
                             }),
              out.end());
    // The merge with the sent ids works on sorted keys without repeats.
    SortUniqueKeys(out);
}

bool CWorldServer::SendObjectChanges(IWorldPlayer& player, std::vector<std::int32_t>& candidates) {
    std::vector<std::int32_t> added, removed, kept;
    // With 1, 2, 3 sent and 2, 3, 4 wanted, 1 is removed, 4 is added and 2 and 3 are kept.
    MergeKeySets(player.SentObjectIds(), candidates, added, removed, kept);
    // A removed object may be gone from the world already, so only its id is used.
    for (std::int32_t id : removed)
        if (!player.SendObjectDelete(id))
            return false;
    for (std::int32_t id : added)
        if (!player.SendObjectCreate(*GetObjectById(id)))
            return false;
    for (std::int32_t id : kept) {
        IWorldObject* object = GetObjectById(id);
        // segmentCount_ goes up only after all players were updated, so a change stamped in this
        // segment reaches each of them and is not repeated in the next.
        if (object->GetChangeTick() == segmentCount_ && !player.SendObjectUpdate(*object))
            return false;
    }
    return true;
}

bool CWorldServer::SendEffectChanges(IWorldPlayer& player) {
    const Vector3 centre = player.GetViewCentre();
    std::vector<std::int32_t> candidates;
    for (const auto& entry : transient_.GetMap()) {
        IWorldEffect& effect = *entry.second;
        // Each effect brings its own range instead of kInterestRadius, and its position may depend
        // on what this player sees.
        if (InsideRadius(effect.GetPosition(player.VisibleIds()), centre, effect.GetRange()))
            candidates.push_back(entry.first);
    }
    std::vector<std::int32_t> added, removed, kept;
    MergeKeySets(player.SentEffectIds(), candidates, added, removed, kept);
    for (std::int32_t id : removed)
        if (!player.SendEffectDelete(id))
            return false;
    for (std::int32_t id : added)
        if (!player.SendEffectCreate(*transient_.Find(id)))
            return false;
    for (std::int32_t id : kept) {
        IWorldEffect* effect = transient_.Find(id);
        if (effect->GetChangeTick() == segmentCount_ && !player.SendEffectUpdate(*effect))
            return false;
    }
    return true;
}

int CWorldServer::UpdatePlayer(IWorldPlayer& p) {
    // The flags are read afresh on each call, so clearing one bit keeps others that were set since
    // the copy in flags was taken.
    auto clear = [&p](std::uint32_t bit) { p.SetResendFlags(p.GetResendFlags() & ~bit); };
    if (p.GetState() == kHalfInWorld && zoneValid_) {
        if (p.GetResendFlags() & kResendSnapshot) {
            if (SendSnapshot(p) == 0)
                return 0;
            // Leaving the in-world state stops object and effect changes from being sent until the
            // state is set back.
            p.SetState(kHalfAwaitingMap);
            if (!p.SendResendList())
                return 0;
            return p.Flush();
        }
        const std::uint32_t flags = p.GetResendFlags();
        if (flags & kResendPrecipitation) {
            const float rounded = std::nearbyint(precipitationIntensity_);
            // The message carries 16 bits: 40000 goes out as 32767, and a value that is not finite
            // as 0, because casting it would be undefined.
            const std::int16_t intensity =
                std::isfinite(rounded) ? static_cast<std::int16_t>(std::clamp(rounded, -32768.0f, 32767.0f))
                                       : 0;
            if (!p.SendPrecipitation(precipitationKind_ & 0xFF, intensity))
                return 0;
            clear(kResendPrecipitation);
        }
        if (flags & kResendClock) {
            float hour = 0.0f, speed = 0.0f;
            GetTimeAndSpeed(hour, speed);
            if (!p.SendClock(hour, speed))
                return 0;
            clear(kResendClock);
        }
        if (flags & kResendSun) {
            if (!p.SendSun(sunDirection_, sunIntensity_))
                return 0;
            clear(kResendSun);
        }
        // A refused water-level message drops the player like any other.
        if (flags & kResendWater) {
            if (!p.SendWaterLevels(waterRamps_))
                return 0;
            clear(kResendWater);
        }

        std::vector<std::int32_t> candidates;
        candidates.reserve(7 * objects_.GetCount());
        GatherCandidates(p, candidates);
        if (!SendObjectChanges(p, candidates) || !SendEffectChanges(p))
            return 0;

        if (zoneType_ == kZoneGame && IsNetworkMode()) {
            // The countdown goes on falling below 0 while the resend is blocked or an alarm is on,
            // so the party is sent on the first update that finds neither.
            const std::int32_t countdown = p.GetPartyResendCountdown() - 1;
            p.SetPartyResendCountdown(countdown);
            if (countdown <= 0 && !p.IsPartyResendBlocked() && p.GetAlarmLevel() == 0 && !p.ResendParty())
                return 0;
        }
    }
    const int state = p.GetState();
    if ((state == kHalfInWorld || state == kHalfOtherScreen) && zoneValid_ && !p.SendStatus())
        return 0;
    // A closed player is no failure: 1 keeps it from being dropped here, and the flush is skipped.
    if (state == kHalfClosed)
        return 1;
    if (state != kHalfNotLoggedIn && state != kHalfAwaitingMap && (p.GetResendFlags() & kResendScreen)) {
        if (!p.SendScreenSwitch(p.GetScreenCode(), tickCount_))
            return 0;
        clear(kResendScreen);
    }
    return p.Flush();
}

int CWorldServer::SendSnapshot(IWorldPlayer& p) {
    // Nothing is sent in any other state, yet the call counts as a success.
    if (p.GetState() != kHalfInWorld)
        return 1;
    CMemoryStream stream;
    stream.SetVersion(kSnapshotStreamVersion);
    stream.WriteInt32(tickCount_ - 1);
    stream.WriteCString(mapName_.c_str());
    stream.WriteCString(objectFileName_.c_str());
    stream.WriteInt32(static_cast<std::int32_t>(mapAreas_.size()));
    for (const CMapArea& area : mapAreas_)
        area.Write(stream);
    stream.WriteInt32(caveFlag_ ? 1 : 0);
    // The world's own table covers the units of its map-object manager.
    IAppearanceTable* looks = links_.appearances;
    if (!looks && mapObjects_->IsCreated())
        looks = unitLooks_.get();
    if (looks) {
        // The table is refilled for each snapshot; without the clearing, units entered for an
        // earlier one would stay in it.
        looks->Clear();
        for (const auto& entry : dynamic_.GetMap())
            if (entry.second->GetClassCode() == kWorldUnitClassCode)
                looks->Enter(*entry.second);
        looks->Write(stream);
    }
    if (!p.SendSnapshot(stream))
        return 0;
    p.SetResendFlags(p.GetResendFlags() & ~kResendSnapshot);
    if (recording_) {
        // The camera goes to the first of the player's units found in this world, at surface
        // height, and the break leaves the rest out.
        for (std::int32_t id : p.GetUnitIds()) {
            IWorldObject* unit = GetObjectById(id);
            if (!unit)
                continue;
            Vector3 point = unit->GetPosition();
            point.z = GetSurfaceHeight(point.x, point.y);
            if (!p.SendCameraMove(point, 0, zoneType_))
                return 0;
            break;
        }
    }
    return p.SendFullState() ? 1 : 0;
}

void CWorldServer::SendUnitEventToViewers(IWorldObject& unit, int code) {
    if (!links_.players)
        return;
    const std::int32_t id = unit.GetId();
    for (IWorldPlayer* player : links_.players->GetPlayers()) {
        const std::vector<std::int32_t>& visible = player->VisibleIds();
        // The search needs sorted ids, which the segment provides when it hands the shared list to
        // each player.
        if (std::binary_search(visible.begin(), visible.end(), id))
            player->SendUnitEvent(id, code);
    }
}
