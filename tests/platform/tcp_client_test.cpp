/*
 * Runs the polled TCP client against a real listener on the loopback address. One test has a
 * thread take the request, send an answer and close; the other connects to a port whose listener
 * is already gone. The client advances only when polled, so a helper polls it until it finishes or
 * fails.
 */
#include "platform/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 at a port the system picks.
int Listen(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so bind picks a free one, which is read back below.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(fd, 1) != 0)
        return -1;
    socklen_t length = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
    port = ntohs(in.sin_port);
    return fd;
}

// Waits 200 microseconds between polls, at least 4 seconds in all. After that the unsettled state
// is returned, so the caller's check fails instead of hanging.
int PollUntilSettled(CTcpClient& client) {
    for (int i = 0; i < 20000; ++i) {
        int state = client.Poll();
        if (state == CTcpClient::kFailed || state == CTcpClient::kFinished)
            return state;
        ::usleep(200);
    }
    return client.GetState();
}

} // namespace

TEST(TcpClient, SendsTheRequestAndCollectsTheWholeAnswer) {
    int port = 0;
    int listener = Listen(port);
    ASSERT_GE(listener, 0);
    std::vector<std::uint8_t> answer(5000);
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> seenRequest;
    // No length is sent, so closing the connection is what marks the end of the answer.
    std::thread server([&] {
        int peer = ::accept(listener, nullptr, nullptr);
        std::uint8_t buffer[64];
        ssize_t got = ::recv(peer, buffer, 3, MSG_WAITALL);
        if (got > 0)
            seenRequest.assign(buffer, buffer + got);
        ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(peer);
    });
    CTcpClient client;
    client.Connect(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port)), {'a', 'b', 'c'});
    EXPECT_EQ(client.GetState(), CTcpClient::kConnecting);
    EXPECT_EQ(PollUntilSettled(client), CTcpClient::kFinished);
    // The thread writes seenRequest, so it must end before that is read.
    server.join();
    ::close(listener);
    EXPECT_EQ(seenRequest, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(client.GetReply(), answer);
    // Close discards the reply, so it has to be read first.
    client.Close();
    EXPECT_TRUE(client.GetReply().empty());
}

TEST(TcpClient, RefusedConnectionEndsFailed) {
    int port = 0;
    int listener = Listen(port);
    ASSERT_GE(listener, 0);
    ::close(listener); // nobody listens there any more
    CTcpClient client;
    client.Connect(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port)), {'x'});
    EXPECT_EQ(PollUntilSettled(client), CTcpClient::kFailed);
    EXPECT_TRUE(client.GetReply().empty());
}
