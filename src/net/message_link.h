// Message links carry whole game messages between the two halves of one
// player, reliably and in order: an in-process pair of endpoints in single
// player, and a framed link over a peer link's byte stream in multiplayer.
// The worlds get their endpoints from two link factories.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/stream.h"
#include "net/net_link.h"

class CNetSession;

class CMessageLink : public CSharedObject {
public:
    ~CMessageLink() override;

    // The other side is still there.
    virtual bool IsConnected() = 0;
    // Something can still be received.
    virtual bool IsOpen() = 0;
    // At least one whole message waits.
    virtual bool HasData() = 0;
    virtual int Count() { return HasData() ? 1 : 0; }
    // True when the message was handed over.
    virtual bool Send(CMemoryStream& message) = 0;
    // True when a message was taken into `out` (whole, position 0).
    virtual bool Receive(CMemoryStream& out) = 0;
    // Moves bytes that arrived from below into the link.
    virtual void Pump() {}
    virtual void Close() = 0;

    // Received messages go to the file as length-prefixed blocks; the first
    // one after the start is skipped. The file is written beside the path and
    // takes its name when the recording stops.
    bool StartRecording(const std::string& path);
    void StopRecording();
    bool IsRecording() const { return recording_; }

protected:
    void Record(CMemoryStream& message);
    void CopyRecordingFlags(const CMessageLink& other) {
        recording_ = false;
        skipNext_ = other.skipNext_;
    }

private:
    bool recording_ = false;
    bool skipNext_ = false;
    std::string recordingPath_;
    std::unique_ptr<CFileStream> file_;
};

// One endpoint of an in-process pair.
class CLocalLink : public CMessageLink {
public:
    void Clear() override;
    CSharedObject* Clone() const override;

    bool IsConnected() override { return peer_.Get() != nullptr; }
    bool IsOpen() override { return !queue_.empty() || IsConnected(); }
    bool HasData() override { return !queue_.empty(); }
    int Count() override { return static_cast<int>(queue_.size()); }
    bool Send(CMemoryStream& message) override;
    bool Receive(CMemoryStream& out) override;
    // Both endpoints end up without a peer; queued messages stay receivable.
    void Close() override;

    void SetPeer(CLocalLink* peer) { peer_.Assign(peer); }

private:
    std::deque<std::vector<std::uint8_t>> queue_;
    TRefHandle<CLocalLink> peer_;
};

// Frames [uint32 length][bytes] over a byte transport.
class CFramedLink : public CMessageLink {
public:
    bool HasData() override;
    int Count() override;
    // Refuses a message longer than the largest (the link stays open); closes
    // the link when the transport is gone.
    bool Send(CMemoryStream& message) override;
    bool Receive(CMemoryStream& out) override;

    // Appends raw bytes to the transport; false when it is gone.
    virtual bool WriteRaw(const std::uint8_t* data, std::size_t size) = 0;

    // A frame announced more than the largest message: the link takes no
    // more bytes.
    bool HasFailed() const { return failed_; }
    std::size_t GetBufferedBytes() const { return buffer_.size(); }

protected:
    // Appends received bytes; false when a frame length is out of bounds
    // (the bad frame's bytes are not kept).
    bool AppendReceived(const std::uint8_t* data, std::size_t size);
    void CopyFramedState(const CFramedLink& other);
    void ResetFramedState();

    std::vector<std::uint8_t> buffer_;

private:
    std::size_t checked_ = 0; // offset of the first frame header not yet checked
    bool failed_ = false;
};

// A framed link over the byte stream of a peer link.
class CRemoteLink : public CFramedLink {
public:
    explicit CRemoteLink(CNetLink* link = nullptr);
    ~CRemoteLink() override;

    void Clear() override;
    CSharedObject* Clone() const override;

    bool WriteRaw(const std::uint8_t* data, std::size_t size) override;
    // Takes what the peer link received; a bad frame marks the peer link's
    // stream broken, so the session drops the peer.
    void Pump() override;
    bool IsConnected() override { return link_.Get() != nullptr; }
    bool IsOpen() override { return true; }
    // Gives the bytes not yet received back to the peer link, so a later link
    // over it continues the stream where this one stopped.
    void Close() override;

    CNetLink* GetNetLink() const { return link_.Get(); }
    CNetLink* GetNetLinkRaw() const { return link_.GetRaw(); }

private:
    TRefHandle<CNetLink> link_;
    std::vector<std::uint8_t> scratch_;
};

class CLinkFactory : public CSharedObject {
public:
    virtual bool IsNetwork() const = 0;
    // Appends the server-side endpoints made since the last call and forgets them.
    virtual void TakeNewLinks(std::vector<TRefHandle<CMessageLink>>& out) = 0;
};

class CLocalLinkFactory : public CLinkFactory {
public:
    void Clear() override { pending_.Release(); }
    CSharedObject* Clone() const override;
    bool IsNetwork() const override { return false; }
    void TakeNewLinks(std::vector<TRefHandle<CMessageLink>>& out) override;

    // Makes a pair; the server-side endpoint waits for TakeNewLinks, the
    // client-side one is returned.
    TRefHandle<CLocalLink> ConnectLocal();

private:
    TRefHandle<CLocalLink> pending_;
};

class CNetLinkFactory : public CLinkFactory {
public:
    void Clear() override;
    CSharedObject* Clone() const override;
    bool IsNetwork() const override { return true; }
    void TakeNewLinks(std::vector<TRefHandle<CMessageLink>>& out) override;

    // The client's link to the server; whole messages already buffered are
    // thrown away.
    TRefHandle<CRemoteLink> ConnectToServer(CNetLink* serverLink);
    // Once per frame: a link for every peer of the session that sent stream
    // bytes and that the global server session calls ready; then every link
    // is pumped and the ones whose peer link is gone are forgotten.
    void Update(CNetSession* session);

    std::size_t GetPumpedCount() const { return pumped_.size(); }

private:
    std::vector<TRefHandle<CRemoteLink>> pumped_;
    std::vector<TRefHandle<CRemoteLink>> fresh_;
};
