// A peer of a game server on loopback, for tests that play a client (honest
// or hostile) against a real server socket: a client session on a port of its
// own, and a framed link over it once the server has accepted the session.
// The caller steps it; a draining guest throws away what the server sends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/datagram_port.h"
#include "net/link_sessions.h"
#include "net/message_link.h"
#include "net/net_session.h"

namespace nettest {

class RemoteGuest {
public:
    RemoteGuest(std::int32_t magic, int serverPort, bool drain = true) : drain_(drain) {
        session_.Assign(new CNetClientSession);
        session_->SetProtocolMagic(magic);
        auto port = std::make_unique<CUdpDatagramPort>();
        if (port->GetSocket().OpenLoopback(0)) {
            localPort_ = port->GetSocket().GetLocalPort();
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

    int received = 0;

private:
    bool drain_;
    int localPort_ = 0;
    TRefHandle<CNetClientSession> session_;
    TRefHandle<CRemoteLink> link_;
    CNetLinkFactory factory_;
};

} // namespace nettest
