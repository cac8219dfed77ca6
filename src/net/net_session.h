// One endpoint of the UDP protocol: the socket (through a datagram port), a
// peer link per connected peer, the registry of replicated object types with
// their create, update and remove handlers, and the dispatch of every received
// datagram by its first byte. The network tick drives the global server and
// client sessions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "foundation/ref_object.h"
#include "net/datagram_port.h"
#include "net/net_link.h"

// Datagram kinds (the first byte).
enum NetDatagramKind : std::uint8_t {
    kDatagramData = 0,
    kDatagramDisconnect = 1,
    kDatagramGetInfo = 3,
    kDatagramLogin = 4,
    kDatagramInfo = 5,
    kDatagramAccepted = 6,
    kDatagramRejected = 7,
    kDatagramMaster = 255,
};

// Objects the current peer should hold, each with its priority class 0..10.
using ReplicatedList = std::vector<std::pair<CReplicatedObject*, std::uint8_t>>;
using ReplicatedFactory = std::function<CReplicatedObject*()>;
using ReplicatedHandler = std::function<void(CNetSession&, CReplicatedObject&)>;

class CNetSession : public CRefObject {
public:
    using LinkList = std::list<TRefElement<CNetLink>>;
    enum HandlerKind { kOnCreate = 0, kOnUpdate = 1, kOnRemove = 2 };

    CNetSession();
    // Tells every peer that its link ends.
    ~CNetSession() override;

    // The port datagrams go through; the session owns it. A session starts
    // with a closed UDP socket.
    IDatagramPort& GetPort() { return *port_; }
    void SetPort(std::unique_ptr<IDatagramPort> port);
    // The UDP socket when the port is the plain one, else null.
    CUdpSocket* GetSocket();

    std::int32_t GetProtocolMagic() const { return magic_; }
    void SetProtocolMagic(std::int32_t magic) { magic_ = magic; }
    int GetSilenceLimit() const { return silenceLimit_; }
    void SetSilenceLimit(int seconds) { silenceLimit_ = seconds; }
    int GetLossCeiling() const { return lossCeiling_; }
    int GetIdReuseDelay() const { return idReuseDelay_; }
    double GetClock() const { return clock_; }

    LinkList& GetLinks() { return links_; }
    // Every peer's link goes into the state, its timers restarted.
    void SetPeerLinksState(std::int32_t state);
    LinkList::iterator FindLink(const CNetAddress& address);
    CNetLink* FindLinkObject(const CNetAddress& address);
    // A new link for the address (replacing one it already has).
    CNetLink* AddClient(const CNetAddress& address, std::int32_t linkId, int rate);
    virtual void RemoveClient(LinkList::iterator position);

    bool SendTo(const CNetAddress& address, const std::vector<std::uint8_t>& bytes);
    void SendDisconnect(const CNetAddress& address, std::int32_t linkId);
    int GetRateFor(const CNetAddress& address);

    // Replicated types and their handlers.
    void RegisterType(std::uint8_t typeId, ReplicatedFactory factory);
    std::uint8_t TypeOf(const CReplicatedObject& object) const;
    CReplicatedObject* CreateObject(std::uint8_t typeId) const;
    void AddHandler(HandlerKind kind, std::uint8_t typeId, ReplicatedHandler handler);
    void RunHandlers(HandlerKind kind, std::uint8_t typeId, CReplicatedObject& object);

    // What the link's peer should hold; nothing here.
    virtual void CollectReplicated(CNetLink& link, ReplicatedList& out);

    // Takes every waiting datagram (at most kMaxDatagramsPerUpdate), updates
    // every link and drops the ones that failed.
    virtual void Update(double dt);

    // One datagram as the socket delivered it (dispatch by kind).
    void HandleDatagram(const CNetAddress& from, const std::uint8_t* data, std::size_t size);

    // The session being updated now.
    static CNetSession* Current();

protected:
    virtual bool OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnGetInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnLogin(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnDisconnect(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnAccepted(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnRejected(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    virtual void OnMasterPacket(const CNetAddress& from, const std::uint8_t* data, std::size_t size);
    // A peer is being dropped for silence, overflow or a bad packet.
    virtual void OnLinkLost(CNetLink&) {}
    // A peer announced its disconnect.
    virtual void OnLinkRemoved(CNetLink&) {}

    // Drops a peer whose packet or stream could not be read.
    void DropIncorrect(LinkList::iterator position);

private:
    std::int32_t magic_ = 0;
    int silenceLimit_ = 60;
    int lossCeiling_ = 5;
    int idReuseDelay_ = 75;
    double clock_ = 0;
    LinkList links_;
    std::map<std::type_index, std::uint8_t> typeIds_;
    std::array<ReplicatedFactory, 256> factories_;
    std::array<std::uint8_t, 256> replicationMode_{};
    std::array<std::vector<ReplicatedHandler>, 256> handlers_[3];
    std::unique_ptr<IDatagramPort> port_;
    std::vector<std::uint8_t> datagram_;
};

// The fixed fields of a datagram after its kind byte; a shorter datagram is
// dropped with a log line.
bool HasFixedFields(const CNetAddress& from, std::size_t size, std::size_t needed);

// The global sessions the game flow fills and releases.
TRefHandle<CNetSession>& GlobalServerSession();
TRefHandle<CNetSession>& GlobalClientSession();

// The milliseconds the network tick reads; tests install their own clock (an
// empty function restores the platform clock).
void SetNetworkTickClock(std::function<std::uint32_t()> clock);
// Called after the sessions' updates (the game flow's network-state update).
void SetNetworkStateHook(std::function<void()> hook);
// Advances the global sessions by the milliseconds since the previous call /
// 1024 (a jump of more than 5,000 ms counts as 1,000).
void NetworkTick();
