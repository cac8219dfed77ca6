// master_server [udp port] [tcp port]: the stand-in master server on every
// address (28004 for both by default).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "master_server.h"

int main(int argc, char** argv) {
    // Text that is not a number makes std::atoi return 0, and port 0 lets the system choose, so
    // the ports printed below come from the server, not from the arguments.
    const int udpPort = argc > 1 ? std::atoi(argv[1]) : CMasterServerStandIn::kDefaultPort;
    const int tcpPort = argc > 2 ? std::atoi(argv[2]) : CMasterServerStandIn::kDefaultPort;
    CMasterServerStandIn server;
    if (!server.Open(udpPort, tcpPort, false)) {
        std::fprintf(stderr, "master_server: cannot open ports %d and %d\n", udpPort, tcpPort);
        return 1;
    }
    std::printf("master_server: udp %d tcp %d\n", server.GetUdpPort(), server.GetTcpPort());
    // Output to a pipe is held back until flushed, and the loop below never returns to do it.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The steady clock keeps changes of the system time from ageing servers.
        const std::chrono::duration<double> now = std::chrono::steady_clock::now() - start;
        server.Poll(now.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
