/*
 * Drives both ends of the UDP protocol: NetworkTick turns elapsed milliseconds into a time step
 * and updates the global server session, then the client one. Update makes the session visible
 * through Current(), passes waiting datagrams to HandleDatagram, which picks a virtual handler by
 * kind, and then updates the links. FindLink ties a sender's address to its link, and AddClient
 * replaces a link the address already has. Links leave through RemoveClient, or through the
 * destructor, which also notifies the peers.
 */
#include "net/net_session.h"

#include <typeinfo>

#include "foundation/little_endian.h"
#include "net/net_environment.h"
#include "net/net_limits.h"
#include "net/shim_port.h"
#include "platform/clock.h"

namespace {

CNetSession* g_currentSession = nullptr;

// Restores the current session when an update ends, however it ends.
class CurrentSessionScope {
public:
    // The old pointer is saved before the body overwrites it, so an update started inside another
    // one hands the outer session back when it ends.
    explicit CurrentSessionScope(CNetSession* session) : previous_(g_currentSession) {
        g_currentSession = session;
    }
    ~CurrentSessionScope() { g_currentSession = previous_; }
    CurrentSessionScope(const CurrentSessionScope&) = delete;
    CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

private:
    CNetSession* previous_;
};

} // namespace

CNetSession* CNetSession::Current() {
    return g_currentSession;
}

bool HasFixedFields(const CNetAddress& from, std::size_t size, std::size_t needed) {
    if (size >= needed)
        return true;
    NetLogLine("ERROR: Short datagram dropped from ", from);
    return false;
}

CNetSession::CNetSession() : port_(std::make_unique<CUdpDatagramPort>()) {}

// The body runs before the members are destroyed, so port_ can still carry the notices. Each link
// loses its owner first, because a handle elsewhere may keep the link object after this session is
// gone.
CNetSession::~CNetSession() {
    for (auto& element : links_) {
        if (CNetLink* link = element.Get()) {
            SendDisconnect(link->GetAddress(), link->GetLinkId());
            link->SetOwner(nullptr);
        }
    }
    links_.clear();
}

void CNetSession::SetPort(std::unique_ptr<IDatagramPort> port) {
    // A null port is ignored, so port_ stays set; SendTo, GetRateFor and Update use it without a
    // check.
    if (port)
        port_ = std::move(port);
}

CUdpSocket* CNetSession::GetSocket() {
    IDatagramPort* port = port_.get();
    // A shim passes its datagrams to the socket beneath it.
    if (auto* shim = dynamic_cast<CShimDatagramPort*>(port))
        port = &shim->GetInner();
    // Only one shim is unwrapped; if the port beneath it is not a CUdpDatagramPort, the result is
    // null.
    auto* plain = dynamic_cast<CUdpDatagramPort*>(port);
    return plain ? &plain->GetSocket() : nullptr;
}

// Elements whose link is gone are skipped, so a result other than end() can be dereferenced
// without a null check, as OnData and OnDisconnect do.
CNetSession::LinkList::iterator CNetSession::FindLink(const CNetAddress& address) {
    for (auto it = links_.begin(); it != links_.end(); ++it)
        if (it->Get() && it->Get()->GetAddress() == address)
            return it;
    return links_.end();
}

CNetLink* CNetSession::FindLinkObject(const CNetAddress& address) {
    auto it = FindLink(address);
    return it == links_.end() ? nullptr : it->Get();
}

CNetLink* CNetSession::AddClient(const CNetAddress& address, std::int32_t linkId, int rate) {
    NetLogLine("ADD client ", address);
    auto existing = FindLink(address);
    // The old link goes first, with no disconnect datagram; left in place, it would come earlier
    // in the list and FindLink would keep returning it.
    if (existing != links_.end())
        RemoveClient(existing);
    auto* link = new CNetLink(linkId);
    link->SetOwner(this);
    link->SetAddress(address);
    // The rate is held within 500 to 50000, which also keeps the divisor above zero. A rate of 0
    // becomes 500 and gives 0.5, 25000 gives 0.01, and 100000 becomes 50000 and gives 0.005.
    int clamped = rate <= 500 ? 500 : rate > 49999 ? 50000 : rate;
    link->SetSendInterval(250.0f / static_cast<float>(clamped));
    links_.emplace_back(link);
    return link;
}

void CNetSession::RemoveClient(LinkList::iterator position) {
    if (position == links_.end())
        return;
    if (CNetLink* link = position->Get()) {
        NetLogLine("REMOVE client ", link->GetAddress());
        link->DropReceivedObjects();
        link->SetOwner(nullptr);
    }
    links_.erase(position); // disposes the link: a message link still holding it sees it dead
}

bool CNetSession::SendTo(const CNetAddress& address, const std::vector<std::uint8_t>& bytes) {
    return port_->SendTo(address, bytes.data(), bytes.size());
}

void CNetSession::SendDisconnect(const CNetAddress& address, std::int32_t linkId) {
    // One kind byte, then the link id as four little-endian bytes, which OnDisconnect reads back.
    // Link id 258 is sent as 01 02 01 00 00.
    std::vector<std::uint8_t> bytes(5);
    bytes[0] = kDatagramDisconnect;
    PutU32LE(&bytes[1], static_cast<std::uint32_t>(linkId));
    SendTo(address, bytes);
}

int CNetSession::GetRateFor(const CNetAddress& address) {
    return port_->IsLanAddress(address) ? GetLocalConnectionRate() : GetInternetConnectionRate();
}

void CNetSession::RegisterType(std::uint8_t typeId, ReplicatedFactory factory) {
    if (!factory)
        return;
    CReplicatedObject* probe = factory();
    if (!probe)
        return;
    // typeid on a polymorphic object gives its dynamic class, which is why a real instance has to
    // be made first.
    typeIds_[std::type_index(typeid(*probe))] = typeId;
    TRefHandle<CReplicatedObject> release(probe); // the probe only tells the class
    factories_[typeId] = std::move(factory);
    replicationMode_[typeId] = 0;
}

// The lookup is by exact class: an object of an unregistered class gives 255, even if its base
// class is registered.
std::uint8_t CNetSession::TypeOf(const CReplicatedObject& object) const {
    auto it = typeIds_.find(std::type_index(typeid(object)));
    return it == typeIds_.end() ? 255 : it->second;
}

CReplicatedObject* CNetSession::CreateObject(std::uint8_t typeId) const {
    return factories_[typeId] ? factories_[typeId]() : nullptr;
}

void CNetSession::AddHandler(HandlerKind kind, std::uint8_t typeId, ReplicatedHandler handler) {
    handlers_[kind][typeId].push_back(std::move(handler));
}

void CNetSession::RunHandlers(HandlerKind kind, std::uint8_t typeId, CReplicatedObject& object) {
    // A handler may add handlers; run the ones present now.
    std::vector<ReplicatedHandler> list = handlers_[kind][typeId];
    for (auto& handler : list)
        handler(*this, object);
}

void CNetSession::CollectReplicated(CNetLink&, ReplicatedList&) {}

void CNetSession::HandleDatagram(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    // This must come before the reads below: an empty datagram has no kind byte, and size - 1
    // would wrap to a huge length.
    if (size == 0) {
        NetLogLine("ZERO length packet received from ", from);
        return;
    }
    const std::uint8_t* body = data + 1;
    std::size_t rest = size - 1;
    switch (data[0]) {
    case kDatagramData:
        OnData(from, body, rest);
        break;
    case kDatagramDisconnect:
        OnDisconnect(from, body, rest);
        break;
    case kDatagramGetInfo:
        OnGetInfo(from, body, rest);
        break;
    case kDatagramLogin:
        OnLogin(from, body, rest);
        break;
    case kDatagramInfo:
        OnInfo(from, body, rest);
        break;
    case kDatagramAccepted:
        OnAccepted(from, body, rest);
        break;
    case kDatagramRejected:
        OnRejected(from, body, rest);
        break;
    case kDatagramMaster:
        OnMasterPacket(from, body, rest);
        break;
    default:
        break; // unknown kinds are ignored quietly
    }
}

// OnLinkLost runs while the link is still in the list; RemoveClient then erases it, so position
// must not be used after this call.
void CNetSession::DropIncorrect(LinkList::iterator position) {
    CNetLink* link = position->Get();
    if (!link)
        return;
    NetLogLine("ERROR: client " + NetAddressToText(link->GetAddress()) + " sent incorrect update");
    OnLinkLost(*link);
    RemoveClient(position);
}

bool CNetSession::OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    auto it = FindLink(from);
    if (it == links_.end()) {
        NetLogLine("ERROR: Update from unknown host");
        return false;
    }
    TRefHandle<CNetLink> keep(it->Get()); // a handler may remove the link
    if (!keep->OnDataPacket(data, size)) {
        // The address is looked up again because handlers may have changed the list and left the
        // first iterator dangling. Comparing with keep spares a new link that took over the
        // address meanwhile.
        auto again = FindLink(from);
        if (again != links_.end() && again->Get() == keep.Get())
            DropIncorrect(again);
    }
    return true;
}

void CNetSession::OnDisconnect(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (!HasFixedFields(from, size, 4))
        return;
    std::int32_t linkId = static_cast<std::int32_t>(GetU32LE(data));
    auto it = FindLink(from);
    // The id must match as well as the address, so a late notice carrying an earlier link's id
    // does not end the present link.
    if (it == links_.end() || it->Get()->GetLinkId() != linkId)
        return;
    OnLinkRemoved(*it->Get());
    RemoveClient(it);
}

void CNetSession::OnGetInfo(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle get info");
}
void CNetSession::OnLogin(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle login");
}
void CNetSession::OnInfo(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle info");
}
void CNetSession::OnAccepted(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle accepted");
}
void CNetSession::OnRejected(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle rejected");
}
void CNetSession::OnMasterPacket(const CNetAddress&, const std::uint8_t*, std::size_t) {
    NetLogLine("ERROR: Can`t handle master packet");
}

void CNetSession::Update(double dt) {
    CurrentSessionScope scope(this);
    TRefHandle<CNetSession> keep; // a handler may release the global handle
    // A session that no handle counts is left alone, since taking and dropping a handle would
    // bring its count back to zero. At the end keep is released before scope, which then writes
    // only the global pointer.
    if (GetRefCount() > 0)
        keep.Assign(this);
    clock_ += dt;
    // The limit lets the links get their turn even when datagrams arrive as fast as they are read.
    for (int i = 0; i < kMaxDatagramsPerUpdate; ++i) {
        CNetAddress from;
        CUdpSocket::ReceiveResult result = port_->Receive(from, datagram_);
        if (result == CUdpSocket::ReceiveResult::kNone)
            break;
        if (result == CUdpSocket::ReceiveResult::kDatagram)
            HandleDatagram(from, datagram_.data(), datagram_.size());
    }
    for (auto it = links_.begin(); it != links_.end();) {
        CNetLink* link = it->Get();
        // The next position is taken first because RemoveClient and DropIncorrect erase the
        // element at it; erasing from a std::list leaves iterators to other elements valid.
        auto next = std::next(it);
        if (!link) {
            it = next;
            continue;
        }
        CNetLink::Status status = link->Update(dt);
        if (status == CNetLink::Status::kTimeout) {
            NetLogLine("TIMEOUT client, drop ", link->GetAddress());
            OnLinkLost(*link);
            RemoveClient(it);
        } else if (status == CNetLink::Status::kBroken) {
            DropIncorrect(it);
        }
        it = next;
    }
}

TRefHandle<CNetSession>& GlobalServerSession() {
    static TRefHandle<CNetSession> handle;
    return handle;
}

TRefHandle<CNetSession>& GlobalClientSession() {
    static TRefHandle<CNetSession> handle;
    return handle;
}

namespace {

std::function<std::uint32_t()> g_tickClock;
std::function<void()> g_stateHook;
bool g_tickStarted = false;
std::uint32_t g_lastTick = 0;

} // namespace

void SetNetworkTickClock(std::function<std::uint32_t()> clock) {
    g_tickClock = std::move(clock);
    // The last tick came from the old clock, so a difference against the new one would mean
    // nothing; the next tick counts as the first.
    g_tickStarted = false;
}

void SetNetworkStateHook(std::function<void()> hook) {
    g_stateHook = std::move(hook);
}

void NetworkTick() {
    std::uint32_t now = g_tickClock ? g_tickClock() : GetMillisecondTime();
    // The first call counts from the clock's origin, which lies far behind.
    std::uint32_t elapsed = g_tickStarted ? now - g_lastTick : now;
    g_tickStarted = true;
    g_lastTick = now;
    // The unsigned subtraction above stays right when the counter wraps: from 0xFFFFFFF0 to
    // 0x00000010 is 32 ms. A step of 5000 passes and gives 4.8828125, while 5001 is cut to 1000
    // and gives 0.9765625.
    if (elapsed > 5000)
        elapsed = 1000;
    double dt = static_cast<double>(elapsed) / 1024.0;
    if (CNetSession* server = GlobalServerSession().Get())
        server->Update(dt);
    if (CNetSession* client = GlobalClientSession().Get())
        client->Update(dt);
    if (g_stateHook)
        g_stateHook();
}

void CNetSession::SetPeerLinksState(std::int32_t state) {
    for (auto& link : links_)
        if (link.Get())
            link->SetPeerState(state);
}
