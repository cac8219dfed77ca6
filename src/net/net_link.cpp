/*
 * Runs one peer connection over datagrams, carrying a reliable byte stream and object replication
 * in the same packets. Update ages unanswered packets, sends as many as the rate credit allows and
 * reports whether the link is alive. SendDataPacket joins acknowledgements, one stream block and
 * object entries, and keeps a record of them in pending_. OnDataPacket checks an arriving packet,
 * applies its acknowledgements, puts stream blocks in order into incoming_ and applies the
 * entries. An acknowledged record updates the timing averages; a lost one puts its stream block
 * back into sendQueue_.
 */
#include "net/net_link.h"

#include <algorithm>
#include <cmath>

#include "foundation/little_endian.h"
#include "net/net_cursor.h"
#include "net/net_environment.h"
#include "net/net_limits.h"
#include "net/net_session.h"

namespace {

CNetLink* g_currentLink = nullptr;

class CurrentLinkScope {
public:
    // Scopes nest: when SendDataPacket runs inside Update, its scope puts Update's link back at
    // the end, so Current stays right for the rest of the call.
    explicit CurrentLinkScope(CNetLink* link) : previous_(g_currentLink) { g_currentLink = link; }
    ~CurrentLinkScope() { g_currentLink = previous_; }
    CurrentLinkScope(const CurrentLinkScope&) = delete;
    CurrentLinkScope& operator=(const CurrentLinkScope&) = delete;

private:
    CNetLink* previous_;
};

// Offsets and sequences compare with wrap-around: a difference above 32,768
// counts as negative.
bool IsBehind(std::uint16_t offset, std::uint16_t reference) {
    // For example, 65530 against 4 gives 65526, so it is behind; 4 against 65530 gives 10, so it
    // is ahead.
    return static_cast<std::uint16_t>(offset - reference) > 32768;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t KeyOf(std::uint8_t type, std::uint16_t id) {
    return (std::uint32_t(type) << 16) | id;
}

std::uint64_t g_nextSerial = 1;

} // namespace

std::uint64_t CReplicatedObject::EnsureSerial() {
    if (serial_ == 0)
        serial_ = g_nextSerial++;
    return serial_;
}

void CNetReplicaEntry::Clear() {
    object.Release();
    confirmedVersion = 0;
    deliveredVersion = 0;
    id = 0;
}

CSharedObject* CNetReplicaEntry::Clone() const {
    auto* copy = new CNetReplicaEntry;
    copy->confirmedVersion = confirmedVersion;
    copy->deliveredVersion = deliveredVersion;
    copy->id = id;
    copy->type = type;
    copy->flags = flags;
    copy->order = order;
    copy->objectSerial = objectSerial;
    copy->inClass = inClass;
    copy->object.Assign(object.GetRaw());
    return copy;
}

CNetLink* CNetLink::Current() {
    return g_currentLink;
}

CNetLink::CNetLink(std::int32_t linkId) : linkId_(linkId) {
    nextSendSequence_ = static_cast<std::uint16_t>(NetRandom32());
    CNetSession* session = CNetSession::Current();
    mean_ = session ? static_cast<float>(session->GetLossCeiling()) : static_cast<float>(kDefaultCeiling);
    // With this equal to the mean's square the spread is zero, so the loss timeout starts at the
    // ceiling until real samples arrive.
    meanSquare_ = mean_ * mean_;
}

// Received objects may refer to each other in a ring; disposing them clears
// the references, so the ring cannot outlive the link.
void CNetLink::DisposeReceived() {
    for (auto& [key, entry] : received_)
        entry.object.Dispose();
    receivedByObject_.clear();
}

CNetLink::~CNetLink() {
    DisposeReceived();
}

void CNetLink::Clear() {
    DisposeReceived();
    CNetLink fresh(0);
    CopyFrom(fresh);
}

void CNetLink::CopyFrom(const CNetLink& o) {
    // The owner is not copied: until one is set, Ceiling falls back to the default and
    // SendDataPacket counts its packets as lost.
    owner_ = nullptr;
    nextSendSequence_ = o.nextSendSequence_;
    highestReceived_ = o.highestReceived_;
    extensionBase_ = o.extensionBase_;
    receivedSequences_ = o.receivedSequences_;
    linkId_ = o.linkId_;
    mean_ = o.mean_;
    meanSquare_ = o.meanSquare_;
    address_ = o.address_;
    sendInterval_ = o.sendInterval_;
    sendCredit_ = o.sendCredit_;
    silence_ = o.silence_;
    peerState_ = o.peerState_;
    clock_ = o.clock_;
    sizeLimit_ = o.sizeLimit_;
    idPools_ = o.idPools_;
    retired_[0] = o.retired_[0];
    retired_[1] = o.retired_[1];
    newerBucket_ = o.newerBucket_;
    retireTimer_ = o.retireTimer_;
    sentReplicas_ = o.sentReplicas_;
    byObject_ = o.byObject_;
    for (int i = 0; i < kPriorityClasses; ++i)
        classes_[i] = o.classes_[i];
    nextReplicaOrder_ = o.nextReplicaOrder_;
    received_ = o.received_;
    receivedByObject_ = o.receivedByObject_;
    refused_ = o.refused_;
    pending_ = o.pending_;
    lost_ = o.lost_;
    outgoingOffset_ = o.outgoingOffset_;
    incomingOffset_ = o.incomingOffset_;
    sendQueue_ = o.sendQueue_;
    early_ = o.early_;
    earlyBytes_ = o.earlyBytes_;
    ackMask_ = o.ackMask_;
    lastAckBase_ = o.lastAckBase_;
    outgoing_.assign(o.outgoing_.begin() + static_cast<std::ptrdiff_t>(o.outgoingHead_), o.outgoing_.end());
    outgoingHead_ = 0;
    incoming_ = o.incoming_;
    streamBroken_ = o.streamBroken_;
}

CSharedObject* CNetLink::Clone() const {
    auto* copy = new CNetLink(linkId_);
    copy->CopyFrom(*this);
    return copy;
}

double CNetLink::Ceiling() const {
    return owner_ ? static_cast<double>(owner_->GetLossCeiling()) : kDefaultCeiling;
}

float CNetLink::GetLossTimeout() const {
    // Mean plus three standard deviations: a mean of 0.2 and a mean square of 0.05 give 0.2 + 3 *
    // 0.1 = 0.5. The absolute value keeps rounding from handing the root a negative number.
    double t = mean_ + 3.0 * std::sqrt(std::fabs(double(mean_) * mean_ - meanSquare_));
    t = std::max(t, 0.1);
    t = std::min(t, Ceiling());
    return static_cast<float>(t);
}

void CNetLink::AppendOutgoing(const std::uint8_t* data, std::size_t size) {
    outgoing_.insert(outgoing_.end(), data, data + size);
}

void CNetLink::CompactOutgoing() {
    // Sent bytes are only skipped by moving the head; they are erased once they exceed both 4096
    // and half the buffer, so small sends do not shift the remaining bytes each time.
    if (outgoingHead_ == outgoing_.size()) {
        outgoing_.clear();
        outgoingHead_ = 0;
    } else if (outgoingHead_ > 4096 && outgoingHead_ * 2 > outgoing_.size()) {
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(outgoingHead_));
        outgoingHead_ = 0;
    }
}

void CNetLink::TakeIncoming(std::vector<std::uint8_t>& out) {
    out.insert(out.end(), incoming_.begin(), incoming_.end());
    incoming_.clear();
}

void CNetLink::PrependIncoming(const std::uint8_t* data, std::size_t size) {
    incoming_.insert(incoming_.begin(), data, data + size);
}

void CNetLink::SetPeerState(std::int32_t state) {
    peerState_ = state;
    silence_ = 0;
    sendCredit_ = 0;
}

CNetLink::Status CNetLink::Update(double dt) {
    CurrentLinkScope scope(this);
    silence_ += static_cast<float>(dt);
    clock_ += dt;

    const double timeout = GetLossTimeout();
    // pending_ is in send order, so the loop can stop at the first packet that is young enough.
    while (!pending_.empty() && clock_ - pending_.front().sendTime > timeout) {
        SentPacket packet = std::move(pending_.front());
        pending_.pop_front();
        OnPacketLost(packet);
        // The record is kept because an acknowledgement may still come late; it is forgotten when
        // older than the ceiling.
        lost_.push_back(std::move(packet));
    }
    const double ceiling = Ceiling();
    lost_.erase(std::remove_if(lost_.begin(), lost_.end(),
                               [&](const SentPacket& p) { return clock_ - p.sendTime > ceiling; }),
                lost_.end());

    sendCredit_ += static_cast<float>(dt);
    // Each packet costs one interval, which must be positive for the loops to end: a credit of
    // 0.35 at an interval of 0.1 allows three packets and leaves 0.05.
    while (sendCredit_ > sendInterval_) {
        sendCredit_ -= sendInterval_;
        bool everything = SendDataPacket(sizeLimit_);
        if (everything && sendQueue_.empty() && GetOutgoingSize() == 0)
            break;
    }
    // Credit left after an early stop is cut to at most one interval, so an idle link cannot save
    // up a burst.
    while (sendCredit_ > sendInterval_)
        sendCredit_ -= sendInterval_;

    retireTimer_ += static_cast<float>(dt);
    if (owner_ && retireTimer_ > static_cast<float>(owner_->GetIdReuseDelay())) {
        retireTimer_ = 0;
        ReleaseRetiredIds();
    }

    if (streamBroken_)
        return Status::kBroken;
    const float silenceLimit = owner_ ? static_cast<float>(owner_->GetSilenceLimit()) : 60.0f;
    // The stream budget is checked after sending, so bytes that went out in this call do not
    // count.
    if (silence_ >= silenceLimit || GetOutgoingSize() >= kOutgoingStreamBudget)
        return Status::kTimeout;
    return Status::kAlive;
}

int CNetLink::UnackedSpan() const {
    int span = 0;
    auto consider = [&](const NetStreamBlock& block) {
        if (!block.bytes.empty())
            span =
                std::max(span, static_cast<int>(static_cast<std::uint16_t>(outgoingOffset_ - block.offset)));
    };
    for (const NetStreamBlock& block : sendQueue_)
        consider(block);
    for (const SentPacket& packet : pending_)
        consider(packet.block);
    return span;
}

NetStreamBlock CNetLink::ChooseBlock(int maxBytes) {
    if (sendQueue_.empty()) {
        NetStreamBlock block;
        block.offset = outgoingOffset_;
        std::size_t length =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(maxBytes, 0)), GetOutgoingSize());
        // A block cut further ahead than half the offset range would read as
        // behind at the receiver and be lost while its packet is acknowledged.
        if (length > 0 && UnackedSpan() > kUnackedStreamSpan)
            length = 0;
        auto first = outgoing_.begin() + static_cast<std::ptrdiff_t>(outgoingHead_);
        block.bytes.assign(first, first + static_cast<std::ptrdiff_t>(length));
        outgoingHead_ += length;
        outgoingOffset_ = static_cast<std::uint16_t>(outgoingOffset_ + length);
        CompactOutgoing();
        return block;
    }
    // Blocks waiting to be resent go before new bytes, oldest first, because the receiver can
    // append nothing past a gap. A block keeps its first offset and length, whatever maxBytes
    // says.
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < sendQueue_.size(); ++i)
        if (IsBehind(sendQueue_[i].offset, sendQueue_[oldest].offset))
            oldest = i;
    NetStreamBlock block = std::move(sendQueue_[oldest]);
    sendQueue_.erase(sendQueue_.begin() + static_cast<std::ptrdiff_t>(oldest));
    return block;
}

bool CNetLink::SendDataPacket(int limit) {
    CurrentLinkScope scope(this);
    SynchroniseReplicas();

    std::vector<std::uint8_t> packet;
    packet.reserve(static_cast<std::size_t>(limit) + 16);
    packet.push_back(0);
    const std::uint16_t sequence = nextSendSequence_++;
    Put16(packet, sequence);

    std::uint32_t mask = 0;
    for (std::int64_t s : receivedSequences_) {
        // Bit k stands for the sequence highest - 1 - k. With 100 the highest and 99 and 97
        // received, bits 0 and 2 are set and the mask is 5; 100 itself gives -1 and is covered by
        // the base.
        std::int64_t k = highestReceived_ - 1 - s;
        if (k >= 0 && k < 32)
            mask |= 1u << k;
    }
    receivedSequences_.erase(std::remove_if(receivedSequences_.begin(), receivedSequences_.end(),
                                            [&](std::int64_t s) { return s < highestReceived_ - 32; }),
                             receivedSequences_.end());
    Put16(packet, static_cast<std::uint16_t>(highestReceived_));
    Put32(packet, mask);

    int maxBlock = std::min(255, limit - 16);
    int firstEntry = FirstWaitingEntrySize();
    // Room is kept for the first waiting entry, so a steady stream cannot hold objects back: at
    // limit 220 and an entry of 50 bytes, a new block gets at most 220 - 12 - 50 = 158.
    if (firstEntry > 0)
        maxBlock = std::min(maxBlock, std::max(0, limit - kPacketHeaderBytes - firstEntry));
    NetStreamBlock block = ChooseBlock(maxBlock);
    Put16(packet, block.offset);
    packet.push_back(static_cast<std::uint8_t>(block.bytes.size()));
    packet.insert(packet.end(), block.bytes.begin(), block.bytes.end());

    const std::size_t countAt = packet.size();
    packet.push_back(0);
    const int budget = limit - static_cast<int>(packet.size() - 1);
    CNetWriter entries(limit + 1024);
    SentPacket record;
    record.sendTime = clock_;
    record.sequence = sequence;
    int count = 0;
    bool everything = WriteEntries(entries, budget, record.notes, count);
    packet[countAt] = static_cast<std::uint8_t>(count);
    entries.Finish(packet);
    record.block = std::move(block);

    if (!owner_ || !owner_->SendTo(address_, packet)) {
        // A failed send is treated as a loss at once, so the block is queued again instead of
        // waiting for a timeout.
        OnPacketLost(record);
        return false;
    }
    pending_.push_back(std::move(record));
    return everything;
}

bool CNetLink::OnDataPacket(const std::uint8_t* data, std::size_t size) {
    CurrentLinkScope scope(this);
    // Header: sequence, acknowledgement base and mask, block offset and length.
    if (size < 11)
        return false;
    const std::uint16_t sequence = GetU16LE(data);
    const std::uint16_t ackBase = GetU16LE(data + 2);
    const std::uint32_t ackMask = GetU32LE(data + 4);
    NetStreamBlock block;
    block.offset = GetU16LE(data + 8);
    const std::size_t blockLength = data[10];
    if (size < 12 + blockLength)
        return false;
    block.bytes.assign(data + 11, data + 11 + blockLength);
    const int entryCount = data[11 + blockLength];
    const std::uint8_t* entries = data + 12 + blockLength;
    const std::size_t entriesSize = size - 12 - blockLength;

    // The 16-bit sequence is widened to the 64-bit one nearest the highest so far. After 65530,
    // sequence 3 becomes 65539 and the base moves up by 65536; a late 65529 then first reads as
    // 131065 and is brought back.
    std::int64_t s = extensionBase_ + sequence;
    if (highestReceived_ != 0) {
        if (s > highestReceived_ + 32768) {
            s -= 65536;
        } else if (s < highestReceived_ - 32768) {
            s += 65536;
            extensionBase_ += 65536;
        }
    }
    // The mask reaches 32 sequences below the base, so an older packet could not be acknowledged
    // any more. It is dropped without being an error.
    if (highestReceived_ != 0 && s + 32 < highestReceived_) {
        NetLogLine("SKIP too old update, dif=" + std::to_string(highestReceived_ - s));
        return true;
    }
    if (std::find(receivedSequences_.begin(), receivedSequences_.end(), s) != receivedSequences_.end()) {
        NetLogLine("DUPLICATE update received from ", address_);
        return true;
    }

    // The whole packet is read once without effect, so that nothing of an
    // unreadable packet applies.
    {
        dryRun_ = true;
        dryNewKeys_.clear();
        CNetReader check(entries, entriesSize);
        bool readable = ApplyEntries(check, entryCount, s, true);
        dryRun_ = false;
        // The limit counts the objects this packet would add, before any is created.
        if (!readable || received_.size() + dryNewKeys_.size() > kMaxReceivedEntries)
            return false;
    }

    // Only a new and readable packet ends the silence; duplicates, old and unreadable ones have
    // returned above.
    silence_ = 0;
    highestReceived_ = std::max(highestReceived_, s);
    receivedSequences_.push_back(s);
    // Sequences this far behind are refused as too old before the list is
    // searched, so they need not wait for the next send to be forgotten.
    std::erase_if(receivedSequences_, [&](std::int64_t old) { return old < highestReceived_ - 32; });
    ApplyAcknowledgement(ackBase, ackMask);
    if (!AcceptBlock(std::move(block)))
        return false;
    CNetReader reader(entries, entriesSize);
    return ApplyEntries(reader, entryCount, s, false);
}

bool CNetLink::AcceptBlock(NetStreamBlock block) {
    if (block.bytes.empty() || IsBehind(block.offset, incomingOffset_))
        return true;
    for (const NetStreamBlock& early : early_)
        if (early.offset == block.offset)
            return true; // a copy of a block already waiting
    earlyBytes_ += block.bytes.size();
    if (earlyBytes_ > kMaxEarlyBytes)
        return false;
    early_.push_back(std::move(block));
    // One arrival can release several waiting blocks. If 100 is expected and a 50-byte block waits
    // at 150, a 50-byte block at 100 moves the offset to 150, and the next round appends the
    // waiting one.
    for (bool appended = true; appended;) {
        appended = false;
        for (std::size_t i = 0; i < early_.size(); ++i) {
            if (early_[i].offset != incomingOffset_)
                continue;
            incoming_.insert(incoming_.end(), early_[i].bytes.begin(), early_[i].bytes.end());
            incomingOffset_ = static_cast<std::uint16_t>(incomingOffset_ + early_[i].bytes.size());
            earlyBytes_ -= early_[i].bytes.size();
            early_.erase(early_.begin() + static_cast<std::ptrdiff_t>(i));
            appended = true;
            break;
        }
    }
    // Blocks the stream has passed would otherwise wait until the offsets
    // wrap and then be taken for new data.
    for (std::size_t i = 0; i < early_.size();) {
        if (IsBehind(early_[i].offset, incomingOffset_)) {
            earlyBytes_ -= early_[i].bytes.size();
            early_.erase(early_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return true;
}

void CNetLink::ApplyAcknowledgement(std::uint16_t base, std::uint32_t mask) {
    // Base 0 with an empty mask is what a peer that has received nothing yet
    // sends; taking it as an acknowledgement of sequence 0 would lose that
    // packet's block for good.
    if (base == 0 && mask == 0)
        return;
    const int d = static_cast<std::int16_t>(static_cast<std::uint16_t>(base - lastAckBase_));
    // The old mask is shifted to the new base, so that only newly set bits are handled. From base
    // 100 with mask 1 (99 known) to base 102, known is binary 110: bit 1 is 100 and bit 2 is 99.
    // Distances beyond the mask give 0, which also avoids undefined shifts.
    std::uint32_t known;
    if (d > 0)
        known = d > 32 ? 0u : static_cast<std::uint32_t>((((std::uint64_t(ackMask_) << 1) | 1u) << (d - 1)));
    else
        known = -d >= 32 ? 0u : ackMask_ >> -d;
    const std::uint32_t fresh = mask & ~known;
    ackMask_ = known | mask;
    lastAckBase_ = base;
    Acknowledge(base);
    for (int k = 0; k < 32; ++k)
        if (fresh & (1u << k))
            Acknowledge(static_cast<std::uint16_t>(base - 1 - k));
}

void CNetLink::Acknowledge(std::uint16_t sequence) {
    for (auto* list : {&pending_, &lost_}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (it->sequence != sequence)
                continue;
            // The record leaves its list before it is used, and the return follows because the
            // iterator is no longer valid.
            SentPacket packet = std::move(*it);
            list->erase(it);
            OnPacketAcknowledged(packet);
            return;
        }
    }
}

void CNetLink::OnPacketAcknowledged(SentPacket& packet) {
    const float sample = static_cast<float>(clock_ - packet.sendTime);
    // Each sample has a weight of 7 percent: from 1.0, a sample of 0.1 gives 0.93 + 0.007 = 0.937.
    mean_ = 0.93f * mean_ + (1.0f - 0.93f) * sample;
    meanSquare_ = 0.93f * meanSquare_ + (1.0f - 0.93f) * sample * sample;
    for (ReplicationNote& note : packet.notes) {
        CNetReplicaEntry* replica = note.replica.GetRaw();
        // Acknowledgements can come out of order, so an older version must not lower the delivered
        // one.
        if (replica && !note.removal && replica->object.GetRaw())
            replica->deliveredVersion = std::max(replica->deliveredVersion, note.version);
        if (!note.removal || !replica || !replica->inClass)
            continue;
        TRefHandle<CNetReplicaEntry> keep(replica);
        sentReplicas_.erase(KeyOf(replica->type, replica->id));
        // The id goes into a bucket first; Update releases retired ids only when the reuse delay
        // has run out.
        retired_[newerBucket_].emplace_back(replica->id, replica->type);
        LeaveClass(*replica);
    }
}

void CNetLink::OnPacketLost(SentPacket& packet) {
    if (packet.lost)
        return;
    for (ReplicationNote& note : packet.notes) {
        CNetReplicaEntry* replica = note.replica.GetRaw();
        if (!replica)
            continue;
        // An update's loss counts only if the entry still holds the version this packet carried:
        // with 6 already noted, losing 5 changes nothing.
        if (note.removal)
            replica->confirmedVersion = 0;
        else if (replica->confirmedVersion == note.version)
            replica->confirmedVersion = 0;
    }
    // A late acknowledgement does not take this block out again; the receiver then drops the
    // second copy.
    if (!packet.block.bytes.empty())
        sendQueue_.push_back(packet.block);
    packet.lost = true;
}
