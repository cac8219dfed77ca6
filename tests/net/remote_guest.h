// A peer of a game server on loopback, for tests that play a client (honest
// or hostile) against a real server socket: a client session on a port of its
// own, and a framed link over it once the server has accepted the session.
// The caller steps it; a draining guest throws away what the server sends.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "net/datagram_port.h"
#include "net/game_server_session.h"
#include "net/link_sessions.h"
#include "net/lobby_objects.h"
#include "net/message_link.h"
#include "net/net_session.h"

namespace nettest {

// A loopback port that keeps a copy of every datagram it sends, so a test
// can send them again (a replay from the same address).
class RecordingUdpPort : public IDatagramPort {
public:
    bool Open() { return port_.GetSocket().OpenLoopback(0); }
    int GetLocalPort() { return port_.GetSocket().GetLocalPort(); }
    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        sent.push_back({address, std::vector<std::uint8_t>(data, data + size)});
        return port_.SendTo(address, data, size);
    }
    CUdpSocket::ReceiveResult Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) override {
        return port_.Receive(from, datagram);
    }
    bool IsLanAddress(const CNetAddress& address) override { return port_.IsLanAddress(address); }
    // Sends every recorded datagram again, in order, without recording it.
    void Replay() {
        const auto copies = sent;
        for (const auto& [to, bytes] : copies)
            port_.SendTo(to, bytes.data(), bytes.size());
    }

    std::vector<std::pair<CNetAddress, std::vector<std::uint8_t>>> sent;

private:
    CUdpDatagramPort port_;
};

// A client of a game lobby: it speaks the lobby's object types and publishes
// a profile ready to play, so the host opens its game link.
class LobbyGuestSession : public CNetClientSession {
public:
    LobbyGuestSession() {
        SetProtocolMagic(CGameServerSession::kProtocolMagic);
        RegisterGameObjectTypes(*this);
        profile_.Assign(new CNetClientProfile);
        profile_->name = "Tango";
        profile_->heroKind = "Human Hero";
        profile_->status = 3;
    }
    void CollectReplicated(CNetLink&, ReplicatedList& out) override { out.push_back({profile_.Get(), 1}); }

private:
    TRefHandle<CNetClientProfile> profile_;
};

class RemoteGuest {
public:
    // A guest of a game lobby.
    explicit RemoteGuest(int serverPort, bool drain = true) : RemoteGuest(0, serverPort, drain) {}
    // A guest of a plain session with that magic (0: of a game lobby).
    RemoteGuest(std::int32_t magic, int serverPort, bool drain = true) : drain_(drain) {
        if (magic == 0) {
            session_.Assign(new LobbyGuestSession);
        } else {
            session_.Assign(new CNetClientSession);
            session_->SetProtocolMagic(magic);
        }
        auto port = std::make_unique<RecordingUdpPort>();
        if (port->Open()) {
            localPort_ = port->GetLocalPort();
            port_ = port.get();
            session_->SetPort(std::move(port));
            session_->Connect(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(serverPort)),
                              {});
        }
    }
    ~RemoteGuest() {
        if (link_.Get())
            link_->Close();
    }
    RemoteGuest(const RemoteGuest&) = delete;
    RemoteGuest& operator=(const RemoteGuest&) = delete;

    // One step of the session and of the link's bytes.
    void Step(double seconds = 0.01) {
        if (localPort_ == 0)
            return;
        session_->Update(seconds);
        if (!link_.Get() && session_->GetServerLink())
            link_.Assign(factory_.ConnectToServer(session_->GetServerLink()).Get());
        factory_.Update(session_.Get());
        CMemoryStream message;
        while (drain_ && link_.Get() && link_->HasData() && link_->Receive(message))
            ++received;
    }
    bool IsConnected() {
        return session_->GetState() == CNetClientSession::kConnected && session_->GetServerLink() &&
               link_.Get();
    }
    // False once the session has lost the server.
    bool IsLost() { return session_->GetState() == CNetClientSession::kIdle; }
    // One message of the given bytes on the link.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        CMemoryStream m;
        if (!bytes.empty())
            m.Write(bytes.data(), static_cast<int>(bytes.size()));
        return link_.Get() && link_->Send(m);
    }
    CRemoteLink* Link() { return link_.Get(); }
    int GetLocalPort() const { return localPort_; }
    // What the guest sent so far, for replays (none when its port failed).
    RecordingUdpPort* GetPort() { return port_; }

    int received = 0;

private:
    bool drain_;
    int localPort_ = 0;
    RecordingUdpPort* port_ = nullptr; // owned by the session
    TRefHandle<CNetClientSession> session_;
    TRefHandle<CRemoteLink> link_;
    CNetLinkFactory factory_;
};

} // namespace nettest
