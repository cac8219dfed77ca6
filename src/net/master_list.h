// The client's request for the master server's list over TCP: the list stamp
// goes out, the answer (at most kMaxMasterAnswer bytes) comes back and its
// servers are handed to the client session's search.
#pragma once

#include <cstdint>
#include <vector>

#include "net/link_sessions.h"
#include "platform/tcp_client.h"

class CMasterListRequest {
public:
    static constexpr int kDefaultMasterPort = 28004;

    void Start(const CNetAddress& master, std::int32_t stamp);
    // One step; on the finished answer the entries go to the session's search
    // (a malformed answer is ignored). Answers the client's state.
    int Poll(CNetClientSession& session);
    int GetState() const { return tcp_.GetState(); }
    // Whether the last finished answer was read (false: ignored).
    bool WasRead() const { return read_; }
    // The answer's bytes received so far (emptied once it has been read).
    const std::vector<std::uint8_t>& GetReceived() const { return tcp_.GetReply(); }

private:
    CTcpClient tcp_;
    bool read_ = false;
};
