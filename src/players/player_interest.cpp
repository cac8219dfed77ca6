// What a player knows each tick, its status record with the alarm level, and
// the sets of what its client holds.
#include <cstring>

#include "players/player_server.h"

namespace {

constexpr float kAlertThreshold = 2.0f;

} // namespace

CPlayerServer::~CPlayerServer() {
    ReleaseSentTables();
}

// Each table is swapped into a local map before anything is released, so the members are already
// empty while Release runs. Code that comes back to this object meanwhile finds no half-released
// entries, and a second call has nothing left to release.
void CPlayerServer::ReleaseSentTables() {
    std::map<std::int32_t, CMapObject*> objects;
    objects.swap(sentObjectTable_);
    for (auto& entry : objects)
        entry.second->Release();
    std::map<std::int32_t, IReplicatedEffect*> effects;
    effects.swap(sentEffectTable_);
    for (auto& entry : effects)
        entry.second->Release();
}

void CPlayerServer::ForgetSent() {
    // The next update sends every object of the interest area as new.
    ReleaseSentTables();
    sentObjects_.clear();
    sentEffects_.clear();
}

// Besides what was sent, this drops what the player knows. A sharedSight_ of -1 means none is set,
// which lets UpdateKnownSet ask the player's own units again.
void CPlayerServer::ClearInterest() {
    ForgetSent();
    revealed_.clear();
    known_.clear();
    alarmLevel_ = 0;
    sharedSight_ = -1;
}

void CPlayerServer::RevealObject(std::int32_t key) {
    revealed_.push_back(key);
    SortUniqueKeys(revealed_);
}

int CPlayerServer::ForgetRevealedObjects() {
    const int count = static_cast<int>(revealed_.size());
    revealed_.clear();
    return count;
}

// Rebuilds the set from the revealed objects, then adds each unit's own key and what that unit
// perceives. When sharedSight_ is set, the units are left out for this one call; resetting it to
// -1 brings them back on the next.
void CPlayerServer::UpdateKnownSet() {
    known_ = revealed_;
    if (sharedSight_ == -1) {
        CPlayer* player = GetPlayer();
        if (player && interest_)
            for (const auto& entry : player->GetUnits()) {
                known_.push_back(entry.first);
                interest_->GetPerceived(entry.first, known_);
            }
    } else {
        sharedSight_ = -1;
    }
    SortUniqueKeys(known_);
}

// Works out the alarm level while writing the record: 1 when a unit has an alert value of 2 or
// less, 2 when a known living object attacks or is the target of a matching creature. The level
// can still rise during the key loop, so it is written after the keys. Run UpdateKnownSet first,
// as the keys come from known_.
void CPlayerServer::SendStatus() {
    CPlayer* player = GetPlayer();
    alarmLevel_ = 0;
    if (player && interest_)
        for (const auto& entry : player->GetUnits()) {
            float alert[5] = {};
            if (!interest_->GetAlertValues(entry.first, alert))
                continue;
            for (float value : alert)
                if (value <= kAlertThreshold)
                    alarmLevel_ = 1;
        }
    const int number = player ? player->GetNumber() : -1;
    // Player 3 gets bit 8. A number outside 0 to 31 gets no bit, which avoids an undefined shift
    // and means no creature can match below.
    const std::uint32_t sideBit = number >= 0 && number < 32 ? 1u << number : 0u;

    outgoing_.WriteUInt8(objrec::kStatus);
    outgoing_.WriteUInt8(interest_ && interest_->IsWorldPaused() ? 1 : 0);
    outgoing_.WriteInt32(sharedSight_);
    outgoing_.WriteInt32(static_cast<std::int32_t>(known_.size()));
    std::vector<std::int32_t> aware;
    for (std::int32_t key : known_) {
        // Once the level is 2 the costly queries are skipped, but the loop goes on because the
        // count already written promises every key.
        if (alarmLevel_ != 2 && interest_ && !interest_->IsDead(key)) {
            if (interest_->IsAttacking(key)) {
                alarmLevel_ = 2;
            } else {
                aware.clear();
                interest_->GetAwareCreatures(key, aware);
                for (std::int32_t creature : aware) {
                    std::uint32_t first = 0, second = 0;
                    std::int32_t target = -1;
                    if (interest_->GetCreatureSides(creature, first, second, target) && (first & sideBit) &&
                        (second & sideBit) && target == key) {
                        alarmLevel_ = 2;
                        break;
                    }
                }
            }
        }
        outgoing_.WriteInt32(key);
    }
    outgoing_.WriteInt32(alarmLevel_);
    std::vector<std::int32_t> team;
    // Outside a network game, or with a party of more or fewer than one hero, the list stays empty
    // and a count of 0 is still written.
    if (player && interest_ && interest_->IsNetworkGame() && player->GetParty().GetHeroes().size() == 1)
        interest_->GetTeamObjects(*player, team);
    outgoing_.WriteInt32(static_cast<std::int32_t>(team.size()));
    for (std::int32_t key : team)
        outgoing_.WriteInt32(key);
}

// The delete record goes out only if the object is in the sent table, so the client is not told to
// delete something it was never sent. The table entry is erased before its reference is released,
// and the revealed and known sets lose the key in either case.
void CPlayerServer::OnObjectRemoved(std::int32_t key) {
    const auto at = sentObjectTable_.find(key);
    if (at != sentObjectTable_.end()) {
        CMapObject* object = at->second;
        sentObjectTable_.erase(at);
        object->Release();
        while (EraseKey(sentObjects_, key)) {
        }
        outgoing_.WriteUInt8(objrec::kObjectDelete);
        outgoing_.WriteInt32(key);
    }
    EraseKey(revealed_, key);
    EraseKey(known_, key);
}
