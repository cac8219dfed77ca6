// The replication half of the peer link: which objects the peer should hold,
// their entries in the data packets, acknowledgement and loss of those
// entries, and the objects received from the peer.
#include <algorithm>
#include <climits>

#include "net/net_cursor.h"
#include "net/net_environment.h"
#include "net/net_limits.h"
#include "net/net_link.h"
#include "net/net_session.h"

namespace {

// The type sits above the 16 id bits, so ids of different types never collide: type 3, id 7 gives
// 0x30007. WriteObjectRef takes the key apart again the same way.
std::uint32_t KeyOf(std::uint8_t type, std::uint16_t id) {
    return (std::uint32_t(type) << 16) | id;
}

// A bigger entry than a packet without stream bytes can hold.
constexpr int kTooLarge = INT_MAX / 2;

} // namespace

// The map to erase from is found through the priority bits of flags, so those bits must not change
// while the replica is in a class. A second call does nothing.
void CNetLink::LeaveClass(CNetReplicaEntry& replica) {
    if (!replica.inClass)
        return;
    replica.inClass = false;
    classes_[replica.GetPriorityClass()].erase(replica.order);
}

// Encodes into a throwaway writer just to learn the size. While measuring_ is set, WriteObjectRef
// writes a null reference, which has the same fields as a real one, so the size holds and no ids
// are assigned. An encoding that overflows the writer comes back as kTooLarge, which still leaves
// room for adding a prefix without integer overflow.
int CNetLink::MeasureEncoding(const CReplicatedObject& object) {
    measuring_ = true;
    CNetWriter scratch(kMaxObjectEncoding + 1024);
    object.Write(scratch);
    measuring_ = false;
    return scratch.HasError() ? kTooLarge : static_cast<int>(scratch.GetSize());
}

// Brings byObject_ in line with what the session lists for this peer by walking two sequences
// sorted by object serial side by side. With replicas 4 and 7 and a list of 7 and 9, 4 is
// withdrawn, 7 stays and 9 gets a new replica.
void CNetLink::SynchroniseReplicas() {
    if (!owner_)
        return;
    static ReplicatedList scratch; // one per process: the main thread codes one link at a time
    scratch.clear();
    owner_->CollectReplicated(*this, scratch);
    std::vector<std::pair<std::uint64_t, std::pair<CReplicatedObject*, std::uint8_t>>> listed;
    listed.reserve(scratch.size());
    for (auto& [object, priority] : scratch)
        if (object && !object->IsDead())
            listed.push_back({object->EnsureSerial(), {object, priority}});
    scratch.clear();
    auto bySerial = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(listed.begin(), listed.end(), bySerial))
        std::sort(listed.begin(), listed.end(), bySerial);
    // The merge below relies on strictly rising serials; a serial listed twice would otherwise get
    // a second replica that displaces the first in byObject_ while both stay in a class.
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 listed.end());

    auto have = byObject_.begin();
    auto want = listed.begin();
    while (have != byObject_.end() || want != listed.end()) {
        // The smaller serial is on the replica side, or the list has run out, so the session no
        // longer lists this object.
        if (want == listed.end() || (have != byObject_.end() && have->first < want->first)) {
            // Withdrawn: a peer that knows the object gets a removal.
            TRefHandle<CNetReplicaEntry> replica(have->second.Get());
            have = byObject_.erase(have);
            if (!replica)
                continue;
            // An id means the peer may have heard of the object, through an entry or a reference.
            // The replica then stays in its class with no object and confirmedVersion 0, the state
            // NeedsWrite and WriteEntries take as a removal to send. Without an id there is
            // nothing to tell the peer.
            if (replica->id != 0) {
                replica->object.Release();
                replica->confirmedVersion = 0;
                replica->deliveredVersion = 0;
            } else {
                LeaveClass(*replica.Get());
            }
            continue;
        }
        // An object already published keeps its replica, and with it the priority class it was
        // first given.
        if (have != byObject_.end() && have->first == want->first) {
            ++have;
            ++want;
            continue;
        }
        CReplicatedObject* object = want->second.first;
        const std::uint64_t serial = want->first;
        const int priority = std::min<int>(want->second.second, kPriorityClasses - 1);
        ++want;
        const std::uint8_t type = owner_->TypeOf(*object);
        // A refused object gets no replica, so it is tried again on each call while it is listed
        // and is published once its encoding fits. refused_ just keeps the log to one line per
        // serial.
        if (type == 255 || MeasureEncoding(*object) > kMaxObjectEncoding) {
            if (refused_.insert(serial).second)
                NetLogLine(type == 255 ? "ERROR: Object of unregistered type not published"
                                       : "ERROR: Object too large to publish, encoding over " +
                                             std::to_string(kMaxObjectEncoding) + " bytes");
            continue;
        }
        auto* replica = new CNetReplicaEntry;
        replica->type = type;
        // Bit 0 is left clear: priority 10, the highest class, is stored as 20 and
        // GetPriorityClass shifts it back to 10.
        replica->flags = static_cast<std::uint8_t>(priority << 1);
        // Orders only rise, and the class maps are sorted by them, so within a class the replica
        // published first is written first.
        replica->order = nextReplicaOrder_++;
        replica->objectSerial = serial;
        replica->inClass = true;
        replica->object.Assign(object);
        // Inserting into a std::map leaves the iterator `have` valid, and the new serial lies
        // before it, so the walk does not meet the new replica.
        byObject_[serial].Assign(replica);
        classes_[priority][replica->order].Assign(replica);
    }
}

// With an object, any difference in version counts, so resetting confirmedVersion to 0 is enough
// to have it sent again. Without one, a removal waits if the peer may know the id and either the
// handle has not been released yet or the removal is not in flight.
bool CNetLink::NeedsWrite(const CNetReplicaEntry& replica) const {
    if (CReplicatedObject* object = replica.object.Get())
        return replica.confirmedVersion != object->GetVersion();
    return replica.id != 0 && (replica.object.GetRaw() != nullptr || replica.confirmedVersion == 0);
}

// Walks the classes in the same order as WriteEntries and sizes the first entry that waits,
// without assigning ids. The result is capped at kMaxEntryBytes, even for an object that has grown
// too large; 0 means nothing waits.
int CNetLink::FirstWaitingEntrySize() {
    for (int priority = kPriorityClasses - 1; priority >= 0; --priority) {
        for (auto& [order, handle] : classes_[priority]) {
            CNetReplicaEntry* replica = handle.Get();
            if (!replica || !NeedsWrite(*replica))
                continue;
            CReplicatedObject* object = replica->object.Get();
            if (!object)
                return kEntryPrefixBytes;
            return std::min(kMaxEntryBytes, kEntryPrefixBytes + MeasureEncoding(*object));
        }
    }
    return 0;
}

// Gives the replica an id on first need, from WriteEntries or from a reference in another object's
// encoding. Freed ids are used before new ones, and new ones run from 1 to 65535 because 0 stands
// for none.
bool CNetLink::EnsureReplicaId(CNetReplicaEntry& replica) {
    if (replica.id != 0)
        return true;
    IdPool& pool = idPools_[replica.type];
    std::uint16_t id;
    if (!pool.free.empty()) {
        id = pool.free.back();
        pool.free.pop_back();
    } else if (pool.last < 65535) {
        id = ++pool.last;
    } else {
        return false; // every id of the type is live or retiring: the object waits unpublished
    }
    replica.id = id;
    // ReadObjectRef looks here when the peer refers back to one of this side's objects.
    sentReplicas_[KeyOf(replica.type, id)].Assign(&replica);
    return true;
}

// Appends waiting entries, highest class first, and leaves one note per entry for later
// acknowledgement or loss. It returns false when it stops at an entry that has no room, without
// trying smaller ones behind it, so order is kept; true means the walk reached the end.
bool CNetLink::WriteEntries(CNetWriter& out, int budget, std::vector<ReplicationNote>& notes, int& count) {
    for (int priority = kPriorityClasses - 1; priority >= 0; --priority) {
        // Writing never takes a replica out of its class, so the set can be
        // walked as it is.
        for (auto& [order, handle] : classes_[priority]) {
            CNetReplicaEntry* replica = handle.Get();
            if (!replica || !replica->inClass)
                continue;
            CReplicatedObject* object = replica->object.Get();
            if (object) {
                if (replica->confirmedVersion == object->GetVersion())
                    continue;
            } else {
                // The object is gone before an id was assigned, so the peer has nothing to remove.
                if (replica->id == 0)
                    continue;
                // The object went away before SynchroniseReplicas withdrew it, so the same change
                // to a waiting removal is made here. byObject_ is erased only if it still maps the
                // serial to this very replica.
                if (replica->object.GetRaw()) {
                    auto mapped = byObject_.find(replica->objectSerial);
                    if (mapped != byObject_.end() && mapped->second.GetRaw() == replica)
                        byObject_.erase(mapped);
                    replica->object.Release();
                    replica->confirmedVersion = 0;
                }
                if (replica->confirmedVersion != 0)
                    continue;
            }
            if (count == 255)
                return false;
            // Remembered so that an id assigned just for this entry can be given back if the entry
            // does not fit.
            const bool hadId = replica->id != 0;
            if (object && !EnsureReplicaId(*replica))
                continue;
            const std::int64_t before = out.GetSize();
            const CBitStream mark = out.Mark();
            out.WriteBit(object != nullptr);
            out.WriteUInt8(replica->type);
            out.WriteUInt16(replica->id);
            if (object)
                object->Write(out);
            const std::int64_t entrySize = out.GetSize() - before;
            // The budget bounds the writer's total size, not that of this entry. Rewinding removes
            // the partial entry, but ids that its references gave to other replicas stay assigned.
            if (out.HasError() || out.GetSize() > budget) {
                out.Rewind(mark);
                if (!hadId) {
                    sentReplicas_.erase(KeyOf(replica->type, replica->id));
                    idPools_[replica->type].free.push_back(replica->id);
                    replica->id = 0;
                }
                if (object && (out.HasError() || entrySize > kMaxEntryBytes)) {
                    // Grown past what a packet holds since it was published:
                    // this state is skipped so that later entries still go out.
                    NetLogLine("ERROR: Object grew too large to send, change dropped");
                    // No note is made for the skipped state, so deliveredVersion does not reach it
                    // and HasDelivered stays false for this version.
                    replica->confirmedVersion = object->GetVersion();
                    continue;
                }
                return false;
            }
            ReplicationNote note;
            note.removal = object == nullptr;
            note.replica.Assign(replica);
            if (object) {
                note.version = object->GetVersion();
                // Set on sending, not on acknowledgement, so the same state is not repeated in the
                // next packet. The note keeps the version that was actually written, since the
                // object may change before the answer comes.
                replica->confirmedVersion = note.version;
            } else {
                replica->confirmedVersion = 1;
            }
            notes.push_back(std::move(note));
            ++count;
        }
    }
    return true;
}

// Two buckets take turns, so an id put in the newer one survives the next call and is freed by the
// one after. With newerBucket_ 0, this call frees bucket 1 and makes it the newer; bucket 0 is
// freed next time.
void CNetLink::ReleaseRetiredIds() {
    const int older = 1 - newerBucket_;
    for (auto [id, type] : retired_[older])
        idPools_[type].free.push_back(id);
    retired_[older].clear();
    newerBucket_ = older;
}

// Records the new object's serial too, which lets WriteObjectRef name it to the peer and
// DropReceivedObjects find it. The entry's version is left to the caller.
CReplicatedObject* CNetLink::CreateReceived(std::uint8_t type, std::uint32_t key, ReceivedEntry& entry) {
    CReplicatedObject* object = owner_ ? owner_->CreateObject(type) : nullptr;
    if (!object)
        return nullptr;
    entry.object.Assign(object);
    receivedByObject_[object->EnsureSerial()] = key;
    return object;
}

// Reads the entries one after another. The dry run parses them into temporary objects and leaves
// received_ alone; the real run applies an entry only if its version is above the stored one, so a
// second entry for the same key in one packet is skipped.
bool CNetLink::ApplyEntries(CNetReader& in, int count, std::int64_t version, bool dryRun) {
    for (int i = 0; i < count; ++i) {
        const bool update = in.ReadBit();
        const std::uint8_t type = in.ReadUInt8();
        const std::uint16_t id = in.ReadUInt16();
        if (in.Failed())
            return false;
        const std::uint32_t key = KeyOf(type, id);
        if (dryRun) {
            if (!received_.count(key))
                dryNewKeys_.insert(key);
            if (update) {
                // Entries carry no length, so the way to reach the next one is to let an object of
                // the type read the body. A type that cannot be created therefore makes the whole
                // packet unreadable.
                CReplicatedObject* probe = owner_ ? owner_->CreateObject(type) : nullptr;
                if (!probe)
                    return false;
                TRefHandle<CReplicatedObject> hold(probe);
                probe->Read(in);
                if (in.Failed())
                    return false;
            }
            continue;
        }
        auto it = received_.find(key);
        if (update) {
            if (it == received_.end() || it->second.version < version) {
                if (it == received_.end()) {
                    if (received_.size() >= kMaxReceivedEntries)
                        return false;
                    it = received_.emplace(key, ReceivedEntry()).first;
                }
                ReceivedEntry& entry = it->second;
                CReplicatedObject* object = entry.object.Get();
                if (!object)
                    object = CreateReceived(type, key, entry);
                if (!object)
                    return false;
                TRefHandle<CReplicatedObject> hold(object);
                // Reading may add entries to received_ through ReadObjectRef; `entry` stays valid
                // because a std::map does not move its elements.
                object->Read(in);
                if (in.Failed())
                    return false;
                // Version 0 means the object was so far just named by a reference, or is brand
                // new, so its first update runs the create handlers even if the object already
                // existed.
                const bool known = entry.version != 0;
                entry.version = version;
                owner_->RunHandlers(known ? CNetSession::kOnUpdate : CNetSession::kOnCreate, type, *object);
            } else {
                NetLogLine("SKIP update, newer version of object is already here");
                // A stale body must still be consumed: with version 70 stored, an update of
                // version 68 is read into a scratch object so that the reader stands at the next
                // entry.
                CReplicatedObject* scratch = owner_->CreateObject(type);
                if (!scratch)
                    return false;
                TRefHandle<CReplicatedObject> hold(scratch);
                scratch->Read(in);
                if (in.Failed())
                    return false;
            }
        } else {
            if (it == received_.end()) {
                if (received_.size() >= kMaxReceivedEntries)
                    return false;
                received_[key].version = version; // an older update arriving later is skipped
            } else if (it->second.version < version) {
                ReceivedEntry& entry = it->second;
                if (CReplicatedObject* object = entry.object.Get()) {
                    TRefHandle<CReplicatedObject> hold(object);
                    receivedByObject_.erase(object->GetSerial());
                    owner_->RunHandlers(CNetSession::kOnRemove, type, *object);
                    entry.object.Dispose();
                }
                // The entry outlives its object, so an update older than the removal does not
                // bring the object back.
                entry.version = version;
            } else {
                NetLogLine("SKIP remove, newer version of object is already here");
            }
        }
    }
    return true;
}

// The first bit tells whose ids are used: false for an object this side publishes, true for one
// received from the peer. Null, dead and unknown objects go out as id 0, which ReadObjectRef
// returns as null.
void CNetLink::WriteObjectRef(CNetWriter& out, CReplicatedObject* object) {
    auto writeRef = [&](bool fromPeer, std::uint8_t type, std::uint16_t id) {
        out.WriteBit(fromPeer);
        out.WriteUInt8(type);
        out.WriteUInt16(id);
    };
    if (!object || object->IsDead() || measuring_) {
        writeRef(false, 0, 0);
        return;
    }
    auto mine = byObject_.find(object->GetSerial());
    if (object->GetSerial() != 0 && mine != byObject_.end() && mine->second.Get() &&
        mine->second->object.Get() == object) {
        // A reference may need an id before the object's own entry has been written; ReadObjectRef
        // on the other side then creates the object ahead of its first update.
        CNetReplicaEntry& replica = *mine->second.Get();
        if (EnsureReplicaId(replica))
            writeRef(false, replica.type, replica.id);
        else
            writeRef(false, 0, 0);
        return;
    }
    auto theirs = receivedByObject_.find(object->GetSerial());
    if (object->GetSerial() != 0 && theirs != receivedByObject_.end()) {
        writeRef(true, static_cast<std::uint8_t>(theirs->second >> 16),
                 static_cast<std::uint16_t>(theirs->second & 0xFFFF));
        return;
    }
    writeRef(false, 0, 0);
}

CReplicatedObject* CNetLink::ReadObjectRef(CNetReader& in) {
    const bool fromPeer = in.ReadBit();
    const std::uint8_t type = in.ReadUInt8();
    const std::uint16_t id = in.ReadUInt16();
    if (in.Failed() || id == 0)
        return nullptr;
    const std::uint32_t key = KeyOf(type, id);
    // In the checking pass nothing is created, so each reference reads as null; just the keys it
    // would add are collected.
    if (dryRun_) {
        if (!fromPeer && !received_.count(key))
            dryNewKeys_.insert(key);
        return nullptr;
    }
    // The flag is from the writer's point of view, so true points at an object published here. It
    // yields null if that object has since been withdrawn.
    if (fromPeer) {
        auto it = sentReplicas_.find(key);
        return it == sentReplicas_.end() || !it->second ? nullptr : it->second->object.Get();
    }
    auto it = received_.find(key);
    if (it == received_.end()) {
        if (received_.size() >= kMaxReceivedEntries) {
            // Null alone would pass for an ordinary empty reference; the error makes ApplyEntries
            // reject the packet.
            in.SetError();
            return nullptr;
        }
        // The new entry keeps version 0, so an update with any positive version is accepted and
        // counts as the creation.
        it = received_.emplace(key, ReceivedEntry()).first;
        CReplicatedObject* object = CreateReceived(type, key, it->second);
        if (!object)
            received_.erase(it);
        return object;
    }
    if (CReplicatedObject* object = it->second.object.Get())
        return object;
    // The entry was left behind by a removed or dropped object. Version 0 makes the next update
    // run the create handlers for the new one.
    CReplicatedObject* object = CreateReceived(type, key, it->second);
    if (object)
        it->second.version = 0;
    return object;
}

void CNetLink::DropReceivedObjects() {
    std::map<std::uint64_t, std::uint32_t> order;
    // Handlers run while the loop is going, so it walks a private copy that they cannot change.
    // Each key is looked up afresh for the same reason.
    order.swap(receivedByObject_);
    for (auto& [serial, key] : order) {
        auto it = received_.find(key);
        if (it == received_.end())
            continue;
        CReplicatedObject* object = it->second.object.Get();
        if (!object)
            continue;
        TRefHandle<CReplicatedObject> hold(object);
        if (owner_)
            owner_->RunHandlers(CNetSession::kOnRemove, owner_->TypeOf(*object), *object);
        it->second.object.Dispose();
    }
}

// Null also for an entry that remains after its object was removed.
CReplicatedObject* CNetLink::FindReceived(std::uint8_t type, std::uint16_t id) const {
    auto it = received_.find(KeyOf(type, id));
    return it == received_.end() ? nullptr : it->second.object.Get();
}

const CNetReplicaEntry* CNetLink::FindReplica(const CReplicatedObject* object) const {
    if (!object || object->GetSerial() == 0)
        return nullptr;
    auto it = byObject_.find(object->GetSerial());
    return it == byObject_.end() ? nullptr : it->second.Get();
}

// Compares with the version as it is now: delivered 4 with the object at 5 is false until an
// acknowledgement covers 5.
bool CNetLink::HasDelivered(const CReplicatedObject* object) const {
    const CNetReplicaEntry* replica = FindReplica(object);
    return replica && replica->object.GetRaw() == object && replica->deliveredVersion >= object->GetVersion();
}
