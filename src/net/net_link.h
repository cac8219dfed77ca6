// The peer link: a session's state for one peer. It numbers and acknowledges
// data packets, estimates the response time, declares unacknowledged packets
// lost, paces sending by the peer's rate, carries one reliable ordered byte
// stream (message links ride on it) and replicates objects in the same packets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/ref_object.h"
#include "net/replicated_object.h"
#include "platform/net_address.h"

class CNetSession;
class CNetWriter;
class CNetReader;

// One object as published to one peer.
class CNetReplicaEntry : public CSharedObject {
public:
    void Clear() override;
    CSharedObject* Clone() const override;

    std::int64_t confirmedVersion = 0; // 0: must be sent; removal: 1 while in flight
    std::int64_t deliveredVersion = 0; // the newest version the peer acknowledged
    std::uint16_t id = 0;              // 0: none yet
    std::uint8_t type = 255;
    std::uint8_t flags = 0;  // bits 1..7 priority class, bit 0 replication mode
    std::uint64_t order = 0; // place in its priority class
    std::uint64_t objectSerial = 0;
    bool inClass = false;
    TRefHandle<CReplicatedObject> object;

    int GetPriorityClass() const { return flags >> 1; }
};

// A contiguous piece of the byte stream.
struct NetStreamBlock {
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

class CNetLink : public CSharedObject {
public:
    enum class Status { kAlive, kTimeout, kBroken };
    static constexpr int kPriorityClasses = 11;
    static constexpr double kDefaultCeiling = 5.0;

    explicit CNetLink(std::int32_t linkId = 0);
    ~CNetLink() override;

    void Clear() override;
    CSharedObject* Clone() const override;

    // Once per session update; anything but kAlive asks the session to drop the peer.
    Status Update(double dt);
    // A data packet without its kind byte; false when it is unreadable (the
    // session drops the peer).
    bool OnDataPacket(const std::uint8_t* data, std::size_t size);
    // Builds and sends one packet; true when everything that waited fit and
    // the send succeeded.
    bool SendDataPacket(int limit);

    // The session that owns the link (null once it let go).
    void SetOwner(CNetSession* owner) { owner_ = owner; }
    CNetSession* GetOwner() const { return owner_; }

    // The peer's state as the game flow marks it (6: the host is leaving its
    // zone); marking restarts the silence and send timers, so a peer is not
    // dropped for the quiet of a zone change.
    void SetPeerState(std::int32_t state);
    std::int32_t GetPeerState() const { return peerState_; }
    float GetSilence() const { return silence_; }

    std::int32_t GetLinkId() const { return linkId_; }
    void SetLinkId(std::int32_t id) { linkId_ = id; }
    const CNetAddress& GetAddress() const { return address_; }
    void SetAddress(const CNetAddress& address) { address_ = address; }
    float GetSendInterval() const { return sendInterval_; }
    void SetSendInterval(float seconds) { sendInterval_ = seconds; }
    double GetClock() const { return clock_; }
    float GetResponseMean() const { return mean_; }
    float GetLossTimeout() const;
    void SetResponseEstimate(float mean, float meanSquare) {
        mean_ = mean;
        meanSquare_ = meanSquare;
    }
    std::uint16_t GetNextSendSequence() const { return nextSendSequence_; }
    void SetNextSendSequence(std::uint16_t sequence) { nextSendSequence_ = sequence; }
    std::int64_t GetHighestReceived() const { return highestReceived_; }

    // The byte stream as message links see it.
    void AppendOutgoing(const std::uint8_t* data, std::size_t size);
    std::size_t GetOutgoingSize() const { return outgoing_.size() - outgoingHead_; }
    std::size_t GetIncomingSize() const { return incoming_.size(); }
    // Moves every received byte to the end of `out`.
    void TakeIncoming(std::vector<std::uint8_t>& out);
    // Puts bytes back in front of the received ones (a message link that closes).
    void PrependIncoming(const std::uint8_t* data, std::size_t size);
    // A message link found the stream unreadable; the next update drops the peer.
    void MarkStreamBroken() { streamBroken_ = true; }
    bool IsStreamBroken() const { return streamBroken_; }

    std::size_t GetPendingPacketCount() const { return pending_.size(); }
    std::size_t GetLostPacketCount() const { return lost_.size(); }
    std::size_t GetQueuedBlockCount() const { return sendQueue_.size(); }
    std::size_t GetEarlyBlockCount() const { return early_.size(); }
    std::uint16_t GetOutgoingOffset() const { return outgoingOffset_; }
    std::uint16_t GetIncomingOffset() const { return incomingOffset_; }

    // Replication (object entries in the packets).
    // References inside object encodings, coded against this link's ids.
    void WriteObjectRef(CNetWriter& out, CReplicatedObject* object);
    CReplicatedObject* ReadObjectRef(CNetReader& in);
    // Runs the remove handlers of every object received from the peer, in the
    // order the objects were made, and disposes them.
    void DropReceivedObjects();
    // Releases the older retired-id bucket (the session's id reuse delay does it).
    void ReleaseRetiredIds();
    std::size_t GetReceivedEntryCount() const { return received_.size(); }
    // The object received under (type, id), or null.
    CReplicatedObject* FindReceived(std::uint8_t type, std::uint16_t id) const;
    // The replica of a published object, or null.
    const CNetReplicaEntry* FindReplica(const CReplicatedObject* object) const;
    // True once the peer has acknowledged a packet carrying the object's
    // current version.
    bool HasDelivered(const CReplicatedObject* object) const;
    std::size_t GetReplicaCount() const { return byObject_.size(); }

    // The link being coded now (its update, a packet being read or written).
    static CNetLink* Current();

private:
    struct ReplicationNote {
        bool removal = false;
        std::int64_t version = 0;
        TRefHandle<CNetReplicaEntry> replica;
    };
    struct SentPacket {
        double sendTime = 0;
        std::uint16_t sequence = 0;
        std::vector<ReplicationNote> notes;
        NetStreamBlock block;
        bool lost = false;
    };
    struct ReceivedEntry {
        TRefHandle<CReplicatedObject> object;
        std::int64_t version = 0;
    };
    struct IdPool {
        std::vector<std::uint16_t> free;
        std::uint16_t last = 0;
    };

    void CopyFrom(const CNetLink& other);
    void DisposeReceived();
    double Ceiling() const;
    void ApplyAcknowledgement(std::uint16_t base, std::uint32_t mask);
    void Acknowledge(std::uint16_t sequence);
    void OnPacketAcknowledged(SentPacket& packet);
    void OnPacketLost(SentPacket& packet);
    bool AcceptBlock(NetStreamBlock block);
    NetStreamBlock ChooseBlock(int maxBytes);
    int UnackedSpan() const;
    void CompactOutgoing();

    // Replication helpers.
    void SynchroniseReplicas();
    int FirstWaitingEntrySize();
    bool WriteEntries(CNetWriter& out, int budget, std::vector<ReplicationNote>& notes, int& count);
    bool NeedsWrite(const CNetReplicaEntry& replica) const;
    int MeasureEncoding(const CReplicatedObject& object);
    bool EnsureReplicaId(CNetReplicaEntry& replica);
    void LeaveClass(CNetReplicaEntry& replica);
    bool ApplyEntries(CNetReader& in, int count, std::int64_t version, bool dryRun);
    CReplicatedObject* CreateReceived(std::uint8_t type, std::uint32_t key, ReceivedEntry& entry);

    CNetSession* owner_ = nullptr;
    std::uint16_t nextSendSequence_ = 0;
    std::int64_t highestReceived_ = 0;
    std::int64_t extensionBase_ = 65536;
    std::vector<std::int64_t> receivedSequences_;
    std::int32_t linkId_ = 0;
    float mean_ = 0;
    float meanSquare_ = 0;
    CNetAddress address_;
    float sendInterval_ = 0.04f;
    float sendCredit_ = 0;
    std::int32_t peerState_ = 0;
    float silence_ = 0;
    double clock_ = 0;
    int sizeLimit_ = 220;

    std::array<IdPool, 256> idPools_;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> retired_[2];
    int newerBucket_ = 0;
    float retireTimer_ = 0;
    std::map<std::uint32_t, TRefHandle<CNetReplicaEntry>> sentReplicas_;
    std::map<std::uint64_t, TRefHandle<CNetReplicaEntry>> byObject_;                  // by object serial
    std::map<std::uint64_t, TRefHandle<CNetReplicaEntry>> classes_[kPriorityClasses]; // by replica order
    std::uint64_t nextReplicaOrder_ = 1;
    std::map<std::uint32_t, ReceivedEntry> received_;
    std::map<std::uint64_t, std::uint32_t> receivedByObject_; // object serial -> key
    std::set<std::uint64_t> refused_;    // objects too large or of no registered type (logged once)
    std::set<std::uint32_t> dryNewKeys_; // keys a packet being checked would add
    bool dryRun_ = false;                // reading a packet once to check it: references change nothing
    bool measuring_ = false;             // sizing an encoding: references assign no ids

    std::deque<SentPacket> pending_;
    std::deque<SentPacket> lost_;

    std::uint16_t outgoingOffset_ = 0;
    std::uint16_t incomingOffset_ = 0;
    std::deque<NetStreamBlock> sendQueue_;
    std::vector<NetStreamBlock> early_;
    std::size_t earlyBytes_ = 0;
    std::uint32_t ackMask_ = 0;
    std::uint16_t lastAckBase_ = 0;
    std::vector<std::uint8_t> outgoing_;
    std::size_t outgoingHead_ = 0; // bytes before it were cut into blocks
    std::vector<std::uint8_t> incoming_;
    bool streamBroken_ = false;
};
