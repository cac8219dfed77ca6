/*
 * Runs one TCP exchange as a small state machine over a non-blocking socket. Connect stores the
 * request and starts the connection; repeated Poll calls then send the request, gather the reply
 * and notice the server closing. The socket is closed on reaching kFinished or kFailed, after
 * which Poll only repeats the state until the next Connect.
 */
#include "platform/tcp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The events the socket reports now, without waiting.
short PollNow(int fd, short events) {
    pollfd p{};
    p.fd = fd;
    p.events = events;
    int ready;
    do {
        // A zero timeout makes poll return at once. An interrupted call is repeated, and both no
        // event and a failure come back as 0. Error and hang-up bits can appear without being
        // asked for.
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? p.revents : 0;
}

} // namespace

CTcpClient::~CTcpClient() {
    Close();
}

void CTcpClient::CloseSocket() {
    if (socket_ >= 0)
        ::close(socket_);
    // The value -1 marks no socket, so a second call does not close a descriptor number that may
    // since belong to something else.
    socket_ = -1;
}

void CTcpClient::Close() {
    CloseSocket();
    request_.clear();
    reply_.clear();
}

void CTcpClient::Connect(const CNetAddress& address, const std::vector<std::uint8_t>& request) {
    // Drops any exchange still running, so one client can be used for several requests in turn.
    Close();
    request_ = request;
    // Set early so that each return before the end leaves kFailed behind.
    state_ = kFailed;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ < 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    int flags = ::fcntl(socket_, F_GETFL, 0);
    // Port 0 on any local address lets the system choose both. O_NONBLOCK has to be set before
    // connect, which would otherwise wait for the server.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || flags < 0 ||
        ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        CloseSocket();
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.GetPort());
    std::uint8_t raw[4] = {address.GetByte(0), address.GetByte(1), address.GetByte(2), address.GetByte(3)};
    std::memcpy(&to.sin_addr.s_addr, raw, 4);
    // The result shows on a later poll: writable when connected, an error otherwise.
    (void)::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    state_ = kConnecting;
}

int CTcpClient::Poll() {
    if (state_ == kConnecting) {
        short events = PollNow(socket_, POLLOUT);
        int error = 0;
        socklen_t length = sizeof error;
        // A socket also turns writable when its connection attempt failed, so SO_ERROR decides
        // between the two outcomes.
        if (events & (POLLERR | POLLHUP | POLLNVAL) ||
            ((events & POLLOUT) &&
             (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0))) {
            CloseSocket();
            state_ = kFailed;
        } else if (events & POLLOUT) {
            ssize_t sent = ::send(socket_, request_.data(), request_.size(), MSG_NOSIGNAL);
            // The request must be taken whole by this one call; a short count ends the exchange,
            // since nothing tracks an unsent rest.
            if (sent < 0 || static_cast<std::size_t>(sent) != request_.size()) {
                CloseSocket();
                state_ = kFailed;
            } else {
                state_ = kReceiving;
            }
        }
    } else if (state_ == kReceiving) {
        short events = PollNow(socket_, POLLIN);
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t chunk[kReceiveChunk];
            // At most one chunk is read per call, so a reply of 5000 bytes needs at least three
            // polls for 2048, 2048 and 904 bytes, and another to see the close.
            ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
            if (got > 0) {
                reply_.insert(reply_.end(), chunk, chunk + got);
                if (reply_.size() > replyLimit_) { // an answer past the bound is refused whole
                    CloseSocket();
                    reply_.clear();
                    state_ = kFailed;
                }
            } else if (got == 0) {
                // Zero bytes means the server has closed its side, which is the only sign that the
                // reply is complete.
                CloseSocket();
                // reply_ is left in place for GetReply until the next Connect or Close.
                state_ = kFinished;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Bytes received before the error stay in reply_, so the state, not the buffer,
                // tells whether the reply is usable.
                CloseSocket();
                state_ = kFailed;
            }
        }
    }
    return state_;
}
