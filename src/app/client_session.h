// The client's end of the game protocol in this process: a player of its own
// with its client half, on the in-process link to the server world (single
// player) or on a peer link to a host (join). One message is received and one
// sent per client tick. A malformed message closes the link with a log line;
// the program goes on. What the server sends lands in a CClientMirror
// (client_mirror.h) until the client world exists.
#pragma once

#include <cstddef>
#include <memory>

class CClientMirror;
class CMessageLink;
class CPlayer;
class CPlayerClient;

class CClientSession {
public:
    // The text the client shows when the server's message cannot be read.
    static constexpr const char* kParseErrorText =
        "CWorldClient::Segment().\nDisconnecting client due to packet parsing error.\n";

    CClientSession();
    ~CClientSession();

    // Attaches the link (the in-process one or a peer link to a host); the
    // party goes up with the login when `uploadParty` is set.
    void Connect(CMessageLink* link, bool uploadParty);
    bool IsConnected() const;
    // One client tick: one message from the server, then the half's update.
    // False once the link is gone or was closed for a bad message.
    bool Tick();
    void Close();

    CPlayer& GetPlayer() { return *player_; }
    CPlayerClient& GetHalf() { return *half_; }
    CClientMirror& GetMirror() { return *mirror_; }
    // What the mirror holds.
    bool HasParty() const;
    int GetWorldDataCount() const;
    std::size_t GetObjectCount() const;
    bool HadParseError() const { return parseError_; }

private:
    std::unique_ptr<CClientMirror> mirror_;
    std::unique_ptr<CPlayerClient> half_;
    std::unique_ptr<CPlayer> player_;
    bool parseError_ = false;
};
