// The two sides of a connection on top of the datagram session. The server
// answers information requests and logins, keeps accepted logins pending until
// the client's first data packet, and only then makes the peer link. The
// client logs in to one server with growing retry intervals and turns the
// acceptance into a peer link to it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "net/net_session.h"
#include "net/session_info.h"

// Whether a peer may get a game link (a message link over its stream). The
// server session answers it; the lobby's session narrows it later.
class IGameLinkReadiness {
public:
    virtual ~IGameLinkReadiness() = default;
    virtual bool IsPeerReadyForGameLink(CNetLink& link) = 0;
};

class CNetServerSession : public CNetSession, public IGameLinkReadiness {
public:
    struct PendingAccept {
        CNetAddress address;
        std::int32_t linkId = 0;
        int rate = 0;
        float age = 0;
    };
    static constexpr float kAcceptPeriod = 60.0f;
    // Get-info answers are larger than the request and may go to a forged
    // source: at most this many a second per address, and in all.
    static constexpr int kInfoAnswersPerAddress = 2;
    static constexpr int kInfoAnswersInAll = 50;

    // The encoding of the session description sent in info answers; false
    // for none (nothing is answered).
    virtual bool MakeSessionInfo(std::vector<std::uint8_t>& out);
    // Decides a login from its payload; false rejects it with `reason`.
    virtual bool AcceptLogin(const CNetAddress& sender, const std::uint8_t* payload, std::size_t size,
                             std::uint8_t& reason);
    // Sends [5][echo][magic][description] when there is a description.
    void SendSessionInfo(const CNetAddress& address, const std::uint8_t echo[4]);

    void Update(double dt) override;
    // Every linked peer may have a game link here.
    bool IsPeerReadyForGameLink(CNetLink& link) override;

    const std::vector<PendingAccept>& GetPendingAccepts() const { return pending_; }

protected:
    bool OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;
    void OnGetInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;
    void OnLogin(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;

private:
    std::vector<PendingAccept> pending_;
    std::map<CNetAddress, int> infoAnswers_;
    int infoAnswersInAll_ = 0;
    double infoWindowStart_ = 0;
};

class CNetClientSession : public CNetSession {
public:
    enum State : int { kIdle = 0, kConnecting = 1, kConnected = 2 };
    static constexpr double kFirstRetryInterval = 0.1;
    static constexpr double kLastRetryInterval = 3.0;

    // Starts logging in (nothing when already connecting to that address).
    void Connect(const CNetAddress& server, const std::vector<std::uint8_t>& loginPayload);
    void SendLogin();
    void Update(double dt) override;
    void RemoveClient(LinkList::iterator position) override;

    int GetState() const { return state_; }
    std::uint8_t GetRejectReason() const { return rejectReason_; }
    std::int32_t GetOwnLinkId() const { return linkId_; }
    const CNetAddress& GetServerAddress() const { return server_; }
    CNetLink* GetServerLink() { return FindLinkObject(server_); }

    // Session search (session_search.cpp). The port broadcasts and the
    // address book's servers are asked at when they name none.
    static constexpr int kDefaultSearchPort = 8888;
    static constexpr float kLanLifetime = 20.0f;
    static constexpr float kMasterLifetime = 1e38f;
    // A master-list server that has not answered this many queries leaves
    // the search, and later lists naming it are not followed: a master list
    // must not aim every client at one host.
    static constexpr int kMasterQueryLimit = 3;
    // Silent master-list servers remembered at most; the oldest go first.
    static constexpr std::size_t kMaxSilentServers = 4096;
    using SearchList = std::vector<TRefElement<CSessionInfo>>;

    void SetSearchPort(int port) { searchPort_ = port; }
    int GetSearchPort() const { return searchPort_; }
    // [3][float32 session clock] to the address.
    void SendGetInfo(const CNetAddress& address);
    // One search step (the lobby calls it every 0.5 s).
    void SearchSessions();
    void SetWatchedAddress(const CNetAddress& address) { watched_ = address; }
    void AddKnownServer(const CNetAddress& address);
    void RemoveKnownServer(const CNetAddress& address);
    void LoadKnownServers(const CKnownServerList& list);
    const CKnownServerList& GetKnownServers() const { return known_; }
    // Takes the description (source 2) unless an entry has its address; its
    // address is queued to be asked either way.
    void AddMasterListEntry(CSessionInfo* description);
    CSessionInfo* GetSessionInfo(int index) const;
    const SearchList& GetSearchList() const { return searchList_; }
    const std::vector<CNetAddress>& GetSearchQueue() const { return searchQueue_; }
    // A new, empty description of the kind this session lists.
    virtual CSessionInfo* NewSessionInfo();

protected:
    // The server accepted; nothing here.
    virtual void OnConnected() {}
    // Ages the search list (before the base update).
    virtual void UpdateSearch(double dt);
    void OnInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;

    bool OnData(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;
    void OnAccepted(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;
    void OnRejected(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;

private:
    CNetAddress server_;
    std::vector<std::uint8_t> payload_;
    std::int32_t linkId_ = 0;
    int state_ = kIdle;
    std::uint8_t rejectReason_ = 0;
    double retryTimer_ = 0;
    double retryInterval_ = 0;

    SearchList searchList_;
    CKnownServerList known_;
    std::vector<CNetAddress> searchQueue_;
    // Queries sent to each master-list server since its last answer.
    std::map<CNetAddress, int> masterQueries_;
    std::set<CNetAddress> silent_;
    std::deque<CNetAddress> silentOrder_;
    CNetAddress watched_;
    int knownIndex_ = -1;
    int searchPort_ = kDefaultSearchPort;
};
