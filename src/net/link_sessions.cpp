/*
 * Runs the login handshake for both ends of a connection and limits how often a server describes
 * itself. A client repeats its login, marked with a random link id, until a reply with the same id
 * arrives or its growing wait runs out. The server notes an accepted login in pending_ and
 * answers, but calls AddClient only when data comes from that address. Update has to run regularly
 * on both sides, since it drives the retries and expires pending logins.
 */
#include "net/link_sessions.h"

#include <algorithm>

#include "foundation/little_endian.h"
#include "net/net_environment.h"

namespace {

// Holds the part that accept and reject replies share: the kind, then the link id in little-endian
// order. For id 258 the last four bytes are 2, 1, 0, 0.
std::vector<std::uint8_t> IdDatagram(std::uint8_t kind, std::int32_t linkId) {
    std::vector<std::uint8_t> bytes(5);
    bytes[0] = kind;
    PutU32LE(&bytes[1], static_cast<std::uint32_t>(linkId));
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Server side

bool CNetServerSession::MakeSessionInfo(std::vector<std::uint8_t>&) {
    return false;
}

bool CNetServerSession::AcceptLogin(const CNetAddress&, const std::uint8_t*, std::size_t, std::uint8_t&) {
    return true;
}

bool CNetServerSession::IsPeerReadyForGameLink(CNetLink&) {
    return true;
}

void CNetServerSession::SendSessionInfo(const CNetAddress& address, const std::uint8_t echo[4]) {
    std::vector<std::uint8_t> description;
    if (!MakeSessionInfo(description))
        return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(9 + description.size());
    bytes.push_back(kDatagramInfo);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(echo[i]);
    const std::uint32_t magic = static_cast<std::uint32_t>(GetProtocolMagic());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(magic >> (8 * i)));
    bytes.insert(bytes.end(), description.begin(), description.end());
    SendTo(address, bytes);
}

// Counts answers in windows that last at least a second and start with a request. The third
// request from one address in a window is dropped, and so is any request after 50 answers in all.
// The four request bytes go back as the echo.
void CNetServerSession::OnGetInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (!HasFixedFields(from, size, 4))
        return;
    if (GetClock() - infoWindowStart_ >= 1.0) {
        infoWindowStart_ = GetClock();
        infoAnswers_.clear();
        infoAnswersInAll_ = 0;
    }
    int& answered = infoAnswers_[from];
    if (answered >= kInfoAnswersPerAddress || infoAnswersInAll_ >= kInfoAnswersInAll)
        return;
    ++answered;
    ++infoAnswersInAll_;
    SendSessionInfo(from, data);
}

// The twelve fixed bytes are magic, link id and rate, as SendLogin writes them after the kind
// byte; the rest is the payload. A login with another magic gets no answer.
void CNetServerSession::OnLogin(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (!HasFixedFields(from, size, 12))
        return;
    if (static_cast<std::int32_t>(GetU32LE(data)) != GetProtocolMagic())
        return;
    const std::int32_t linkId = static_cast<std::int32_t>(GetU32LE(data + 4));
    const int rate = std::min(static_cast<int>(GetU32LE(data + 8)), GetRateFor(from));
    if (FindLink(from) != GetLinks().end()) {
        NetLogLine("ERROR: Ignoring login request for active session from ", from);
        return;
    }
    // A client repeats its login until an accept reaches it, so a pending address is answered
    // again without asking AcceptLogin or adding a second entry. The age is left alone, so repeats
    // do not extend the accept period.
    for (PendingAccept& pending : pending_) {
        if (pending.address != from)
            continue;
        if (pending.linkId != linkId) {
            pending.linkId = linkId;
            NetLogLine("WARNING: LinkID mismatch from ", from);
        }
        pending.rate = rate;
        NetLogLine("Reaccepting client from ", from);
        SendTo(from, IdDatagram(kDatagramAccepted, linkId));
        return;
    }
    std::uint8_t reason = 0;
    if (AcceptLogin(from, data + 12, size - 12, reason)) {
        NetLogLine("Accepting client from ", from);
        pending_.push_back({from, linkId, rate, 0.0f});
        SendTo(from, IdDatagram(kDatagramAccepted, linkId));
    } else {
        std::vector<std::uint8_t> bytes = IdDatagram(kDatagramRejected, linkId);
        bytes.push_back(reason);
        SendTo(from, bytes);
    }
}

// The base session sees the packet first. If it does not take it, a pending login from that
// address becomes a link and the same packet is handed over again, so the client's first data is
// not lost.
bool CNetServerSession::OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (CNetSession::OnData(from, data, size))
        return true;
    auto pending = std::find_if(pending_.begin(), pending_.end(),
                                [&](const PendingAccept& p) { return p.address == from; });
    if (pending == pending_.end())
        return false;
    PendingAccept accepted = *pending;
    pending_.erase(pending);
    AddClient(accepted.address, accepted.linkId, accepted.rate);
    return CNetSession::OnData(from, data, size);
}

void CNetServerSession::Update(double dt) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        it->age += static_cast<float>(dt);
        // Once the entry is gone, data from the address no longer makes a link and the client has
        // to log in again.
        if (it->age > kAcceptPeriod) {
            NetLogLine("Accept period elapsed for ", it->address);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    CNetSession::Update(dt);
}

// ---------------------------------------------------------------------------
// Client side

void CNetClientSession::Connect(const CNetAddress& server, const std::vector<std::uint8_t>& loginPayload) {
    if (state_ == kConnecting && server_ == server)
        return;
    server_ = server;
    // A fresh id lets OnAccepted and OnRejected tell replies to this attempt from late replies to
    // an earlier one.
    linkId_ = static_cast<std::int32_t>(NetRandom32());
    state_ = kConnecting;
    retryTimer_ = 0;
    retryInterval_ = kFirstRetryInterval;
    rejectReason_ = 0;
    payload_ = loginPayload;
}

void CNetClientSession::SendLogin() {
    std::vector<std::uint8_t> bytes(13);
    bytes[0] = kDatagramLogin;
    PutU32LE(&bytes[1], static_cast<std::uint32_t>(GetProtocolMagic()));
    PutU32LE(&bytes[5], static_cast<std::uint32_t>(linkId_));
    PutU32LE(&bytes[9], static_cast<std::uint32_t>(GetRateFor(server_)));
    bytes.insert(bytes.end(), payload_.begin(), payload_.end());
    SendTo(server_, bytes);
}

// Sends logins with a doubling wait. Connect sets the interval to 0.1, so five logins go out,
// followed by waits of 0.2, 0.4, 0.8, 1.6 and 3.2 seconds. The interval is then above 3.0, and the
// attempt ends about 6.2 seconds after the first login.
void CNetClientSession::Update(double dt) {
    UpdateSearch(dt);
    CNetSession::Update(dt);
    if (state_ != kConnecting)
        return;
    retryTimer_ -= dt;
    // The margin treats a timer as run out when rounding in the repeated subtractions leaves it a
    // hair above zero.
    if (retryTimer_ > 1e-9)
        return;
    if (retryInterval_ > kLastRetryInterval) {
        NetLogLine("Connection failed");
        state_ = kIdle;
        return;
    }
    SendLogin();
    retryInterval_ *= 2;
    retryTimer_ = retryInterval_;
}

// Sender, link id and state must all match the running attempt. Repeated logins can bring several
// accepts; one that arrives after the first is logged and changes nothing.
void CNetClientSession::OnAccepted(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (!HasFixedFields(from, size, 4))
        return;
    const std::int32_t linkId = static_cast<std::int32_t>(GetU32LE(data));
    if (from != server_) {
        NetLogLine("ERROR: Accepted msg received from unknown host ", from);
    } else if (linkId != linkId_) {
        NetLogLine("ERROR: Accepted msg received with wrong linkID");
    } else if (state_ == kConnecting) {
        // A link left from an earlier connection goes first, so that its
        // removal does not read as losing the new one.
        auto old = FindLink(server_);
        if (old != GetLinks().end())
            CNetSession::RemoveClient(old);
        state_ = kConnected;
        AddClient(server_, linkId_, GetRateFor(server_));
        NetLogLine("Start connection");
        OnConnected();
    } else {
        NetLogLine("ERROR: Accept for already started session from ", from);
    }
}

// The byte after the link id is the server's reason. Going idle stops the retries in Update, and
// the reason stays readable until Connect starts another attempt.
void CNetClientSession::OnRejected(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (!HasFixedFields(from, size, 5))
        return;
    const std::int32_t linkId = static_cast<std::int32_t>(GetU32LE(data));
    if (from != server_) {
        NetLogLine("ERROR: Rejected msg received from unknown host ", from);
    } else if (linkId != linkId_) {
        NetLogLine("ERROR: Rejected msg received with wrong linkID from ", from);
    } else if (state_ == kConnecting) {
        rejectReason_ = data[4];
        state_ = kIdle;
    } else {
        NetLogLine("ERROR: Reject not during connecting from ", from);
    }
}

bool CNetClientSession::OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (state_ != kConnected) {
        NetLogLine("ERROR: Normal update when not in active state");
        return false;
    }
    return CNetSession::OnData(from, data, size);
}

// The base call comes first, so the loop looks at what remains. Empty references do not count, and
// the session goes idle only when no live link is left.
void CNetClientSession::RemoveClient(LinkList::iterator position) {
    CNetSession::RemoveClient(position);
    bool anyLeft = false;
    for (auto& link : GetLinks())
        anyLeft = anyLeft || link.Get() != nullptr;
    if (!anyLeft) {
        NetLogLine("CONNECTION LOST server link is lost, entering idle");
        state_ = kIdle;
    }
}
