// The object, effect and unit records: the server half's senders, run by the
// per-tick update of the player, and the client half's handlers, which make,
// change and drop the copies in the client world. Each handler reads its
// whole payload and tests the stream before it changes anything.
#include "players/object_records.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "players/player_client.h"
#include "players/player_server.h"

namespace {

void CutName(std::string& name) {
    if (name.size() > objrec::kMaxCopyName)
        name.resize(objrec::kMaxCopyName);
}

// The longest result is 14 characters, "mo-2147483648p", so 32 bytes hold it with its zero.
std::string KeyName(const char* format, std::int32_t key) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(key));
    return buffer;
}

} // namespace

// Works on its own copy of the header. The cuts come first, so the tests below see the names at
// their final length.
ClientObjectCreate ResolveObjectCreate(const MapObjectCreateHeader& received) {
    ClientObjectCreate out;
    out.header = received;
    MapObjectCreateHeader& h = out.header;
    CutName(h.modelName);
    CutName(h.primaryTextureSet);
    CutName(h.secondaryTextureSet);
    for (std::string& part : h.partNames)
        CutName(part);
    // Such a kind ignores the texture names it was sent: key 17 gives "mo17p" and "mo17s". The
    // test for "none" is skipped, as the secondary name has just been replaced.
    if (h.kind == objrec::kKeyTexturedKind) {
        h.primaryTextureSet = KeyName("mo%dp", h.key);
        h.secondaryTextureSet = KeyName("mo%ds", h.key);
    } else if (h.secondaryTextureSet == "none") {
        h.secondaryTextureSet.clear();
    }
    // Of the received flags only the hidden bit moves into the copy's flags. The header keeps the
    // whole word for the reader of the copy.
    if (h.flags & objrec::kCopyHidden)
        out.copyFlags |= objrec::kCopyHidden;
    if (h.modelName == "unmoco1" || h.modelName == "unmoco2")
        out.copyFlags |= objrec::kCopyNoShadowModel;
    return out;
}

// Level 25 shows the amount as it is. An amount of 100 shows as 108 at level 27 (100 * 1.0816) and
// as 82 at level 20 (100 * 0.8219).
std::int32_t ShownExperience(float amount, int level) {
    const double shown = std::round(static_cast<double>(amount) * std::pow(1.04, level - 25));
    // The test is negated so that NaN, for which each comparison is false, ends here at the
    // minimum. Casting NaN or a value outside the range to an integer is undefined, so both ends
    // are settled before the cast.
    if (!(shown > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (!(shown < std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(shown);
}

// ---------------------------------------------------------------------------
// Server senders

void CPlayerServer::UpdateObjects(const std::vector<CMapObject*>& candidates, std::int32_t tick) {
    // Builds the key list for this tick. Null candidates are skipped, and of two candidates with
    // one key the first wins, so a key enters the list once.
    std::map<std::int32_t, CMapObject*> byKey;
    std::vector<std::int32_t> keys;
    keys.reserve(candidates.size());
    for (CMapObject* object : candidates)
        if (object && byKey.emplace(object->GetKey(), object).second)
            keys.push_back(object->GetKey());
    std::vector<std::int32_t> added, removed, kept;
    MergeKeySets(sentObjects_, keys, added, removed, kept);
    // Records leave in the order delete, create, update. An added object gets its whole state in
    // the create record, and only kept objects go through the change test of SendObjectUpdates.
    SendObjectDeletes(removed);
    std::vector<CMapObject*> objects;
    // The index operator would insert a null object for an unknown key, and the senders use their
    // objects unchecked. The added and kept lists must therefore hold only keys of this tick's
    // candidates.
    for (std::int32_t key : added)
        objects.push_back(byKey[key]);
    SendObjectCreates(objects);
    objects.clear();
    for (std::int32_t key : kept)
        objects.push_back(byKey[key]);
    SendObjectUpdates(objects, tick);
}

// The sent table holds one reference for each object the client has been told of, until
// SendObjectDeletes gives it back. The entries of the list must not be null.
void CPlayerServer::SendObjectCreates(const std::vector<CMapObject*>& objects) {
    for (CMapObject* object : objects) {
        outgoing_.WriteUInt8(objrec::kObjectCreate);
        object->WriteCreateMessage(outgoing_);
        // The new reference is taken before the old one in the slot is released. If the same
        // object is sent twice, its count cannot drop to zero in between.
        object->AddRef();
        CMapObject*& slot = sentObjectTable_[object->GetKey()];
        if (slot)
            slot->Release();
        slot = object;
    }
}

void CPlayerServer::SendObjectUpdates(const std::vector<CMapObject*>& objects, std::int32_t tick) {
    for (CMapObject* object : objects) {
        // A change goes out only in a call made with the tick it was stamped with: an object last
        // changed in tick 40 is skipped by the call for tick 41.
        if (object->GetLastChangeTick() != tick)
            continue;
        outgoing_.WriteUInt8(objrec::kObjectUpdate);
        // No key is written here, while OnObjectUpdate reads one first. The object's own message
        // must therefore begin with its key.
        object->WriteUpdateMessage(outgoing_);
    }
}

void CPlayerServer::SendObjectDeletes(const std::vector<std::int32_t>& keys) {
    for (std::int32_t key : keys) {
        const auto at = sentObjectTable_.find(key);
        if (at != sentObjectTable_.end()) {
            // The pointer is saved and the entry erased before the release, so code that the
            // release reaches does not find a dying object in the table. The delete record is
            // written even when the table had no entry.
            CMapObject* object = at->second;
            sentObjectTable_.erase(at);
            object->Release();
        }
        outgoing_.WriteUInt8(objrec::kObjectDelete);
        outgoing_.WriteInt32(key);
    }
}

// Each effect's state is written to a side stream first and then embedded in the record, so the
// client can take it out whole before it makes the effect. One buffer serves the whole list and is
// emptied for each effect.
void CPlayerServer::SendEffectCreates(const std::vector<IReplicatedEffect*>& effects) {
    CMemoryStream changes;
    for (IReplicatedEffect* effect : effects) {
        changes.Resize(0);
        effect->WriteChanges(changes, true);
        outgoing_.WriteUInt8(objrec::kEffectCreate);
        outgoing_.WriteInt32(effect->GetKey());
        outgoing_.WriteInt32(effect->GetEffectClass());
        WriteEmbeddedStream(outgoing_, changes.GetBuffer(), static_cast<std::uint32_t>(changes.GetSize()));
        // As with objects, the new reference comes before the release of the old one, so sending
        // the same effect again under its key cannot destroy it.
        effect->AddRef();
        IReplicatedEffect*& slot = sentEffectTable_[effect->GetKey()];
        if (slot)
            slot->Release();
        slot = effect;
    }
}

// An update carries no class code, since the client finds the effect by its key. As with objects,
// only effects changed in this very tick are written.
void CPlayerServer::SendEffectUpdates(const std::vector<IReplicatedEffect*>& effects, std::int32_t tick) {
    CMemoryStream changes;
    for (IReplicatedEffect* effect : effects) {
        if (effect->GetChangeTick() != tick)
            continue;
        changes.Resize(0);
        effect->WriteChanges(changes, false);
        outgoing_.WriteUInt8(objrec::kEffectUpdate);
        outgoing_.WriteInt32(effect->GetKey());
        WriteEmbeddedStream(outgoing_, changes.GetBuffer(), static_cast<std::uint32_t>(changes.GetSize()));
    }
}

void CPlayerServer::SendEffectDeletes(const std::vector<std::int32_t>& keys) {
    for (std::int32_t key : keys) {
        const auto at = sentEffectTable_.find(key);
        if (at != sentEffectTable_.end()) {
            IReplicatedEffect* effect = at->second;
            // The entry goes before the reference does, for the same reason as in
            // SendObjectDeletes.
            sentEffectTable_.erase(at);
            effect->Release();
        }
        outgoing_.WriteUInt8(objrec::kEffectDelete);
        outgoing_.WriteInt32(key);
    }
}

void CPlayerServer::SendUnitNotice(std::int32_t unitKey) {
    outgoing_.WriteUInt8(objrec::kUnitNotice);
    outgoing_.WriteInt32(unitKey);
}

void CPlayerServer::SendUnitEvent(std::int32_t unitKey, std::int32_t code) {
    outgoing_.WriteUInt8(objrec::kUnitEvent);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteInt32(code);
}

// The fields must keep the order in which OnUnitEffectEvent reads them.
void CPlayerServer::SendUnitEffectEvent(const UnitEffectEvent& feedback,
                                        const std::function<void(CDeltaStateBlock&)>& writePlan) {
    outgoing_.WriteUInt8(objrec::kUnitEffectEvent);
    outgoing_.WriteInt32(feedback.kind);
    outgoing_.WriteInt32(feedback.flag);
    outgoing_.WriteFloat(feedback.x);
    outgoing_.WriteFloat(feedback.y);
    outgoing_.WriteInt32(feedback.unitKey);
    outgoing_.WriteFloat(feedback.ticks);
    // For this kind the record ends here. The client makes the same test and reads no embedded
    // stream after it, so the two tests must change together or the records that follow are
    // misread.
    if (feedback.kind == objrec::kEffectEventWithoutPlan)
        return;
    // A fresh block with a reset write codes every field of the plan as new.
    CDeltaStateBlock block;
    block.BeginWrite(false);
    // Without a writer the block stays empty but is still finished and embedded, because the
    // client expects a plan for each kind other than the one above.
    if (writePlan)
        writePlan(block);
    block.Finish();
    CDeltaBytes& changes = block.GetCreationChanges();
    WriteEmbeddedStream(outgoing_, changes.GetBuffer(), static_cast<std::uint32_t>(changes.GetSize()));
}

// The raw amount is sent, not the shown number. The client scales it for each of its units by that
// unit's own level.
void CPlayerServer::SendExperience(float amount) {
    outgoing_.WriteUInt8(objrec::kExperience);
    outgoing_.WriteFloat(amount);
}

void CPlayerServer::SendUnitExperience(std::int32_t unitKey, float amount) {
    outgoing_.WriteUInt8(objrec::kUnitExperience);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteFloat(amount);
}

// The client accepts operations 0 to 3: select, highlight, end the highlight, and deselect all.
// Any higher value makes its handler refuse the record.
void CPlayerServer::SendSelection(std::uint8_t operation, std::int32_t unitKey) {
    outgoing_.WriteUInt8(objrec::kSelection);
    outgoing_.WriteUInt8(operation);
    outgoing_.WriteInt32(unitKey);
}

// ---------------------------------------------------------------------------
// Client handlers

void CPlayerClient::RegisterObjectHandlers() {
    // The handlers hold a bare pointer to this client, so it must stay alive and in place while
    // they are registered. Each returns false for a record it refuses.
    handlers_.Register(objrec::kObjectCreate, [this] { return OnObjectCreate(); });
    handlers_.Register(objrec::kObjectUpdate, [this] { return OnObjectUpdate(); });
    handlers_.Register(objrec::kObjectDelete, [this] { return OnObjectDelete(); });
    handlers_.Register(objrec::kUnitNotice, [this] { return OnUnitNotice(); });
    handlers_.Register(objrec::kEffectCreate, [this] { return OnEffectCreate(); });
    handlers_.Register(objrec::kEffectUpdate, [this] { return OnEffectUpdate(); });
    handlers_.Register(objrec::kEffectDelete, [this] { return OnEffectDelete(); });
    handlers_.Register(objrec::kStatus, [this] { return OnStatus(); });
    handlers_.Register(objrec::kUnitEvent, [this] { return OnUnitEvent(); });
    handlers_.Register(objrec::kUnitEffectEvent, [this] { return OnUnitEffectEvent(); });
    handlers_.Register(objrec::kExperience, [this] { return OnExperience(); });
    handlers_.Register(objrec::kUnitExperience, [this] { return OnUnitExperience(); });
    handlers_.Register(objrec::kSelection, [this] { return OnSelection(); });
}

// Only the key lists are forgotten. The known flags on copies that still exist stay as they are,
// and the next status record will not clear them for these keys.
void CPlayerClient::ClearObjectRecords() {
    knownKeys_.clear();
    teamKeys_.clear();
}

bool CPlayerClient::OnObjectCreate() {
    MapObjectCreateHeader header;
    CPlayer* player = GetPlayer();
    if (!CMapObject::ReadCreateHeader(incoming_, header) || !objects_ || !player)
        return false;
    auto& table = player->GetObjectTable();
    // The server deletes a key before it uses it again; a second copy under
    // one key would leave the first unreachable.
    if (table.count(header.key))
        return false;
    const ClientObjectCreate record = ResolveObjectCreate(header);
    // The copy reads its state straight from the record stream, not from an embedded one, so the
    // stream has to be tested again afterwards.
    CBaseObject* copy = objects_->CreateObject(record, incoming_);
    if (!copy)
        return false;
    // The copy is in neither the table nor the world yet, so giving back its one reference is all
    // the undoing needed.
    if (!incoming_.IsGood()) {
        copy->Release();
        return false;
    }
    // The table takes over the reference that CreateObject returned. The entry is made before
    // AddObject, so the key can already be found while the copy enters the world.
    table[header.key] = copy;
    objects_->AddObject(*copy);
    return true;
}

bool CPlayerClient::OnObjectUpdate() {
    const std::int32_t key = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !objects_ || !player)
        return false;
    // An update for a key without a copy is refused rather than skipped, because its state has no
    // reader here and would be left in the stream.
    const auto at = player->GetObjectTable().find(key);
    if (at == player->GetObjectTable().end() || !at->second)
        return false;
    return objects_->UpdateObject(*at->second, incoming_) && incoming_.IsGood();
}

bool CPlayerClient::OnObjectDelete() {
    const std::int32_t key = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !objects_ || !player)
        return false;
    auto& table = player->GetObjectTable();
    const auto at = table.find(key);
    if (at == table.end())
        return false;
    // The unit is parted from its player while the copy is still whole and in the table.
    if (IPlayerUnit* unit = player->FindUnit(key))
        unit->SetPlayer(nullptr);
    // The unit's call-back may have reached the table: look the key up again.
    const auto still = table.find(key);
    // The key was there when the record came in, so an entry that the call-back has removed counts
    // as deleted, not as an error.
    if (still == table.end())
        return true;
    CBaseObject* copy = still->second;
    // The entry is erased first, then the copy leaves the world, and the table's reference goes
    // last. After the release the copy may no longer exist.
    table.erase(still);
    if (copy) {
        objects_->RemoveObject(*copy);
        copy->Release();
    }
    return true;
}

bool CPlayerClient::OnUnitNotice() {
    const std::int32_t key = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !objects_)
        return false;
    objects_->OnUnitNotice(key);
    return true;
}

bool CPlayerClient::OnEffectCreate() {
    const std::int32_t key = incoming_.ReadInt32();
    const std::int32_t classCode = incoming_.ReadInt32();
    CMemoryStream state;
    CPlayer* player = GetPlayer();
    // The embedded state is taken out in full before the world and player are tested, and the
    // effect is read from that separate stream.
    if (!incoming_.IsGood() || !ReadEmbeddedStream(incoming_, state) || !objects_ || !player)
        return false;
    auto& table = player->GetEffectTable();
    if (table.count(key))
        return false;
    CBaseObject* effect = objects_->CreateEffect(classCode, key, state);
    if (!effect)
        return false;
    // The table now owns the reference that came with the new effect. OnEffectDelete gives it
    // back.
    table[key] = effect;
    return true;
}

bool CPlayerClient::OnEffectUpdate() {
    const std::int32_t key = incoming_.ReadInt32();
    CMemoryStream state;
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !ReadEmbeddedStream(incoming_, state) || !objects_ || !player)
        return false;
    const auto at = player->GetEffectTable().find(key);
    if (at == player->GetEffectTable().end() || !at->second)
        return false;
    // The state has a stream of its own, so a malformed one shows only in this result, and the
    // record stream needs no second test.
    return objects_->UpdateEffect(*at->second, state);
}

bool CPlayerClient::OnEffectDelete() {
    const std::int32_t key = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !objects_ || !player)
        return false;
    auto& table = player->GetEffectTable();
    const auto at = table.find(key);
    if (at == table.end())
        return false;
    CBaseObject* effect = at->second;
    // Nothing between the lookup and this line calls out, so the iterator is still good, unlike in
    // OnObjectDelete. The reference is released last, after the world has marked the effect.
    table.erase(at);
    if (effect) {
        objects_->RemoveEffect(*effect);
        effect->Release();
    }
    return true;
}

namespace {

// A key list of n entries, refused when the bytes left cannot hold it.
bool ReadKeyList(CMemoryStream& in, std::vector<std::int32_t>& keys) {
    // The product is taken in 64 bits so that a huge count cannot wrap past the test. With n =
    // 1000 and 3999 bytes left the list is refused before any memory is set aside for it.
    const std::int32_t n = in.ReadInt32();
    if (!in.IsGood() || n < 0 || static_cast<std::int64_t>(n) * 4 > in.GetRemaining()) {
        in.SetGood(false);
        return false;
    }
    keys.resize(static_cast<std::size_t>(n));
    for (std::int32_t& key : keys)
        key = in.ReadInt32();
    return in.IsGood();
}

} // namespace

bool CPlayerClient::OnStatus() {
    const std::uint8_t paused = incoming_.ReadUInt8();
    incoming_.ReadInt32(); // the shared-sight key: the client has no use for it
    std::vector<std::int32_t> known, team;
    if (!incoming_.IsGood() || !ReadKeyList(incoming_, known))
        return false;
    const std::int32_t alarm = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !ReadKeyList(incoming_, team) || !objects_)
        return false;
    std::int32_t flags = 0;
    // The flag is taken off the old keys before it is set on the new ones, so a key in both lists
    // ends with it set. With old keys 4 and 7 and new keys 7 and 9, copy 4 loses the flag while 7
    // and 9 have it. Keys without a copy are skipped.
    for (std::int32_t key : knownKeys_)
        if (objects_->GetObjectFlags(key, flags))
            objects_->SetObjectFlags(key, flags & ~objrec::kCopyKnown);
    objects_->SetPaused(paused != 0);
    for (std::int32_t key : known)
        if (objects_->GetObjectFlags(key, flags))
            objects_->SetObjectFlags(key, flags | objrec::kCopyKnown);
    objects_->SetAlarmLevel(alarm);
    // The new list is kept because the next status record needs it to know which flags to clear.
    knownKeys_.swap(known);
    teamKeys_.swap(team);
    return true;
}

bool CPlayerClient::OnUnitEvent() {
    const std::int32_t key = incoming_.ReadInt32();
    const std::int32_t code = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !objects_)
        return false;
    objects_->OnCombatMessage(key, code);
    return true;
}

bool CPlayerClient::OnUnitEffectEvent() {
    UnitEffectEvent feedback;
    feedback.kind = incoming_.ReadInt32();
    feedback.flag = incoming_.ReadInt32();
    feedback.x = incoming_.ReadFloat();
    feedback.y = incoming_.ReadFloat();
    feedback.unitKey = incoming_.ReadInt32();
    feedback.ticks = incoming_.ReadFloat();
    if (!incoming_.IsGood() || !objects_)
        return false;
    // This mirrors the sender's test: the kind without a plan has no embedded stream to read.
    if (feedback.kind == objrec::kEffectEventWithoutPlan)
        return objects_->OnUnitEffectEvent(feedback, nullptr);
    CMemoryStream plan;
    if (!ReadEmbeddedStream(incoming_, plan))
        return false;
    return objects_->OnUnitEffectEvent(feedback, &plan);
}

bool CPlayerClient::OnExperience() {
    const float amount = incoming_.ReadFloat();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !objects_ || !player)
        return false;
    // One amount serves all the player's units, but each shows its own number: 50 appears as 50
    // over a unit of level 25 and as 54 over one of level 27. Units without a copy in the world
    // are passed over.
    for (const auto& entry : player->GetUnits()) {
        int level = 0;
        if (objects_->GetUnitLevel(entry.first, level))
            objects_->ShowNumber(entry.first, ShownExperience(amount, level), objrec::kExperienceNumber);
    }
    return true;
}

bool CPlayerClient::OnUnitExperience() {
    const std::int32_t key = incoming_.ReadInt32();
    const float amount = incoming_.ReadFloat();
    if (!incoming_.IsGood() || !objects_)
        return false;
    int level = 0;
    // A key without a unit shows nothing, yet the record still counts as handled, since its
    // payload has been read in full.
    if (objects_->GetUnitLevel(key, level))
        objects_->ShowNumber(key, ShownExperience(amount, level), objrec::kExperienceNumber);
    return true;
}

bool CPlayerClient::OnSelection() {
    const std::uint8_t operation = incoming_.ReadUInt8();
    const std::int32_t key = incoming_.ReadInt32();
    if (!incoming_.IsGood() || operation > 3 || !objects_)
        return false;
    std::int32_t flags = 0;
    // A key without a copy is no error here. Operations 0 to 2 then do nothing and the handler
    // still returns true.
    const bool exists = objects_->GetObjectFlags(key, flags);
    switch (operation) {
    case 0:
        if (exists)
            objects_->SelectObject(key);
        break;
    case 1:
        // Highlighting is skipped for a copy that is already selected or highlighted. The flag and
        // the visible highlight change together so that they stay in step.
        if (exists && !(flags & (objrec::kCopySelected | objrec::kCopyHighlighted))) {
            objects_->SetObjectFlags(key, flags | objrec::kCopyHighlighted);
            objects_->SetHighlight(key, true);
        }
        break;
    case 2:
        // A selected copy keeps its highlight. Only one that is highlighted and not selected loses
        // it.
        if (exists && (flags & objrec::kCopyHighlighted) && !(flags & objrec::kCopySelected)) {
            objects_->SetObjectFlags(key, flags & ~objrec::kCopyHighlighted);
            objects_->SetHighlight(key, false);
        }
        break;
    // Only operation 3 gets here, as higher values were refused above. The key plays no part in
    // it.
    default:
        objects_->DeselectAll();
        break;
    }
    return true;
}
