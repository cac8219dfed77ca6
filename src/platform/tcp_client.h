// A small non-blocking TCP client: connect, send one request, read the answer
// until the server closes. Polled once per frame; nothing blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net_address.h"

class CTcpClient {
public:
    enum State : int { kFailed = 0, kConnecting = 1, kReceiving = 2, kFinished = 3 };
    static constexpr std::size_t kReceiveChunk = 2048;

    CTcpClient() = default;
    ~CTcpClient();
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    // Starts connecting to `address`; the request goes out once the connection
    // is up. State kConnecting, or kFailed when no socket could be made.
    void Connect(const CNetAddress& address, const std::vector<std::uint8_t>& request);
    // One step; answers the state.
    int Poll();
    // Closes the socket and frees both buffers.
    void Close();

    // A reply longer than this ends in kFailed with nothing kept.
    void SetReplyLimit(std::size_t bytes) { replyLimit_ = bytes; }

    int GetState() const { return state_; }
    const std::vector<std::uint8_t>& GetReply() const { return reply_; }

private:
    void CloseSocket();

    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
    int socket_ = -1;
    int state_ = kFailed;
    std::size_t replyLimit_ = static_cast<std::size_t>(-1);
};
