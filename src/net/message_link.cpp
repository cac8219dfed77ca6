/*
 * Passes whole messages between endpoints, either straight into the other endpoint's queue or as
 * length-prefixed frames over a CNetLink's byte stream. For the framed kind, Send goes through
 * WriteRaw into the peer link's outgoing bytes, while Pump pulls incoming bytes through
 * AppendReceived into buffer_, where Receive takes them out frame by frame. Both Receive methods
 * finish in Record, which copies the message to a file while recording is on. The factories create
 * the endpoints and hold the server-side ones until TakeNewLinks hands them over.
 */
#include "net/message_link.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/little_endian.h"
#include "net/link_sessions.h"
#include "net/net_limits.h"
#include "net/net_session.h"

namespace {

void CopyContent(CMemoryStream& out, const std::uint8_t* data, std::size_t size) {
    out.Clear();
    if (size > 0)
        out.Write(data, static_cast<int>(size));
    out.Seek(0);
}

std::vector<std::uint8_t> ContentOf(CMemoryStream& message) {
    const int size = message.GetSize();
    const std::uint8_t* data = message.GetBuffer();
    return size > 0 && data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

} // namespace

// ---------------------------------------------------------------------------
// Recording

CMessageLink::~CMessageLink() {
    StopRecording();
}

bool CMessageLink::StartRecording(const std::string& path) {
    // Any running recording is finished first, while recordingPath_ still names its own file.
    StopRecording();
    recordingPath_ = path;
    file_ = std::make_unique<CFileStream>();
    bool ok = file_->Open((path + ".part").c_str(), CFileStream::kModeCreateWrite);
    skipNext_ = true;
    recording_ = true;
    return ok;
}

void CMessageLink::StopRecording() {
    if (!file_)
        return;
    // The stream's state has to be read before it is closed and destroyed; it decides whether the
    // partial file takes the final name or is deleted.
    const bool good = file_->IsGood() && file_->IsOpen();
    file_->Close();
    file_.reset();
    recording_ = false;
    // Passing an error code keeps a filesystem failure from throwing, which matters because the
    // destructor runs this too.
    std::error_code error;
    if (good)
        std::filesystem::rename(recordingPath_ + ".part", recordingPath_, error);
    else
        std::filesystem::remove(recordingPath_ + ".part", error);
}

void CMessageLink::Record(CMemoryStream& message) {
    if (!recording_)
        return;
    if (skipNext_) {
        skipNext_ = false;
        return;
    }
    if (file_ && file_->IsOpen()) {
        // Writing the block may move the stream position, so it is put back for the caller who
        // reads the message next.
        const int position = message.GetPosition();
        file_->WriteBlock(message);
        message.Seek(position);
    }
}

// ---------------------------------------------------------------------------
// In-process pair

void CLocalLink::Clear() {
    peer_.Release();
    queue_.clear();
    StopRecording();
}

CSharedObject* CLocalLink::Clone() const {
    auto* copy = new CLocalLink;
    copy->CopyRecordingFlags(*this);
    copy->queue_ = queue_;
    copy->peer_.Assign(peer_.GetRaw());
    return copy;
}

bool CLocalLink::Send(CMemoryStream& message) {
    CLocalLink* peer = peer_.Get();
    if (!peer)
        return false;
    peer->queue_.push_back(ContentOf(message));
    return true;
}

bool CLocalLink::Receive(CMemoryStream& out) {
    if (queue_.empty())
        return false;
    std::vector<std::uint8_t> message = std::move(queue_.front());
    queue_.pop_front();
    CopyContent(out, message.data(), message.size());
    Record(out);
    return true;
}

void CLocalLink::Close() {
    // The own handle is released before the call into the peer, which ends the mutual recursion:
    // the peer calls back, finds no peer here and stops.
    TRefHandle<CLocalLink> peer(peer_.GetRaw()); // alive for the call
    peer_.Release();
    if (peer.GetRaw())
        peer.GetRaw()->Close();
}

// ---------------------------------------------------------------------------
// Framing

bool CFramedLink::AppendReceived(const std::uint8_t* data, std::size_t size) {
    if (failed_)
        return false;
    buffer_.insert(buffer_.end(), data, data + size);
    // checked_ jumps from header to header and may pass the end of buffer_. With a length of 10
    // and 3 body bytes so far, it becomes 14 while the buffer holds 7, and the next header is
    // looked at once 18 bytes are there.
    while (checked_ + 4 <= buffer_.size()) {
        const std::uint32_t length = GetU32LE(&buffer_[checked_]);
        if (length > static_cast<std::uint32_t>(kMaxMessageBytes)) {
            // A peer announcing more than any message would have the link
            // buffer all it sends.
            failed_ = true;
            // Frames before the bad header stay in the buffer and can still be received.
            buffer_.resize(checked_);
            return false;
        }
        checked_ += 4 + length;
    }
    return true;
}

void CFramedLink::CopyFramedState(const CFramedLink& other) {
    CopyRecordingFlags(other);
    buffer_ = other.buffer_;
    checked_ = other.checked_;
    failed_ = other.failed_;
}

void CFramedLink::ResetFramedState() {
    buffer_.clear();
    checked_ = 0;
    failed_ = false;
    StopRecording();
}

bool CFramedLink::HasData() {
    if (buffer_.size() < 4)
        return false;
    return buffer_.size() - 4 >= GetU32LE(buffer_.data());
}

int CFramedLink::Count() {
    int count = 0;
    std::size_t at = 0;
    while (at + 4 <= buffer_.size()) {
        const std::uint32_t length = GetU32LE(&buffer_[at]);
        if (length < 1 || buffer_.size() - at - 4 < length)
            break;
        ++count;
        at += 4 + length;
    }
    return count;
}

bool CFramedLink::Send(CMemoryStream& message) {
    const int size = message.GetSize();
    if (size > kMaxMessageBytes)
        return false;
    std::vector<std::uint8_t> frame(4);
    PutU32LE(frame.data(), static_cast<std::uint32_t>(size));
    if (size > 0)
        frame.insert(frame.end(), message.GetBuffer(), message.GetBuffer() + size);
    if (!WriteRaw(frame.data(), frame.size())) {
        Close();
        return false;
    }
    return true;
}

bool CFramedLink::Receive(CMemoryStream& out) {
    if (!HasData())
        return false;
    const std::size_t length = GetU32LE(buffer_.data());
    CopyContent(out, buffer_.data() + 4, length);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(4 + length));
    // checked_ is an offset into buffer_, so it moves back with the erased frame. It has already
    // passed a whole frame at the front, so the subtraction cannot wrap.
    checked_ -= 4 + length;
    Record(out);
    return true;
}

// ---------------------------------------------------------------------------
// Over a peer link

CRemoteLink::CRemoteLink(CNetLink* link) {
    link_.Assign(link);
}

CRemoteLink::~CRemoteLink() {
    Close();
}

void CRemoteLink::Clear() {
    Close();
    ResetFramedState();
}

CSharedObject* CRemoteLink::Clone() const {
    auto* copy = new CRemoteLink(link_.GetRaw());
    copy->CopyFramedState(*this);
    return copy;
}

bool CRemoteLink::WriteRaw(const std::uint8_t* data, std::size_t size) {
    CNetLink* link = link_.Get();
    if (!link)
        return false;
    link->AppendOutgoing(data, size);
    return true;
}

void CRemoteLink::Pump() {
    CNetLink* link = link_.Get();
    if (!link || HasFailed())
        return;
    scratch_.clear();
    link->TakeIncoming(scratch_);
    if (!scratch_.empty() && !AppendReceived(scratch_.data(), scratch_.size()))
        link->MarkStreamBroken();
}

void CRemoteLink::Close() {
    CNetLink* link = link_.Get();
    // buffer_ starts at a frame header, because Receive removes only whole frames, so the returned
    // bytes let a later link resume at a header. This must happen before the reset empties buffer_
    // and the handle is released.
    if (!buffer_.empty() && link && !HasFailed())
        link->PrependIncoming(buffer_.data(), buffer_.size());
    ResetFramedState();
    link_.Release();
}

// ---------------------------------------------------------------------------
// Factories

CSharedObject* CLocalLinkFactory::Clone() const {
    auto* copy = new CLocalLinkFactory;
    copy->pending_.Assign(pending_.GetRaw());
    return copy;
}

TRefHandle<CLocalLink> CLocalLinkFactory::ConnectLocal() {
    auto* serverSide = new CLocalLink;
    TRefHandle<CLocalLink> clientSide(new CLocalLink);
    serverSide->SetPeer(clientSide.Get());
    clientSide->SetPeer(serverSide);
    // A server-side endpoint that nobody has taken yet is replaced by the new one.
    pending_.Assign(serverSide);
    return clientSide;
}

void CLocalLinkFactory::TakeNewLinks(std::vector<TRefHandle<CMessageLink>>& out) {
    if (!pending_.GetRaw())
        return;
    out.emplace_back(pending_.GetRaw());
    pending_.Release();
}

void CNetLinkFactory::Clear() {
    pumped_.clear();
    fresh_.clear();
}

CSharedObject* CNetLinkFactory::Clone() const {
    auto* copy = new CNetLinkFactory;
    copy->pumped_ = pumped_;
    copy->fresh_ = fresh_;
    return copy;
}

TRefHandle<CRemoteLink> CNetLinkFactory::ConnectToServer(CNetLink* serverLink) {
    pumped_.clear();
    fresh_.clear();
    TRefHandle<CRemoteLink> link(new CRemoteLink(serverLink));
    pumped_.push_back(link);
    link->Pump();
    // Only whole messages are dropped; a frame that has arrived in part stays buffered and is
    // completed by later pumps.
    CMemoryStream discard;
    while (link->HasData())
        link->Receive(discard);
    return link;
}

void CNetLinkFactory::Update(CNetSession* session) {
    if (session && !session->IsDead()) {
        CNetSession* server = GlobalServerSession().Get();
        auto* readiness = dynamic_cast<IGameLinkReadiness*>(server);
        for (auto& element : session->GetLinks()) {
            CNetLink* peer = element.Get();
            if (!peer || peer->GetIncomingSize() == 0 || !readiness)
                continue;
            // Two links over one peer would each take part of the same byte stream, so a peer that
            // already has one is passed over.
            bool wrapped = std::any_of(pumped_.begin(), pumped_.end(), [&](const TRefHandle<CRemoteLink>& l) {
                return l.Get() && l->GetNetLinkRaw() == peer;
            });
            if (wrapped || !readiness->IsPeerReadyForGameLink(*peer))
                continue;
            TRefHandle<CRemoteLink> link(new CRemoteLink(peer));
            // The same link goes into both lists: pumped_ keeps it fed on each update, fresh_
            // hands it out once.
            pumped_.push_back(link);
            fresh_.push_back(link);
        }
    }
    for (auto& link : pumped_)
        if (link.Get())
            link->Pump();
    // A link that was closed or whose peer link is gone is dropped here; handles held elsewhere
    // keep the object itself alive.
    pumped_.erase(
        std::remove_if(pumped_.begin(), pumped_.end(),
                       [](const TRefHandle<CRemoteLink>& l) { return !l.Get() || !l->GetNetLink(); }),
        pumped_.end());
}

void CNetLinkFactory::TakeNewLinks(std::vector<TRefHandle<CMessageLink>>& out) {
    for (auto& link : fresh_)
        if (link.Get())
            out.emplace_back(link.Get());
    fresh_.clear();
}
