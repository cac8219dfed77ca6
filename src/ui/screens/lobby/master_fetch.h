// The fetch behind the master-list progress box: the request to the master
// server named by the settings, its progress, and when the box closes.
#pragma once

#include <cstdint>
#include <string>

#include "net/master_list.h"

class CNetClientSession;

class CMasterListFetch {
public:
    // Polls of the connection per frame, at most.
    static constexpr int kPollsPerFrame = 3;

    // "host" or "host:port" (port 1 to 65535, default 28004). An empty host
    // or one that does not parse or resolve starts nothing; the fetch is then
    // over at its first update, as for a server that cannot be reached.
    bool Start(const std::string& host, std::int32_t sessionId);
    // One frame. True when the box should close: the answer has been read
    // (its servers are queued for the session's search), the connection
    // failed, or nothing was started.
    bool Update(CNetClientSession& session);
    // The part of the announced answer received, 0..1.
    float GetProgress() const;
    bool WasRead() const { return started_ && request_.WasRead(); }

    // The host text split and checked as Start does; false when unusable.
    static bool ParseMasterHost(const std::string& host, CNetAddress& out);

private:
    CMasterListRequest request_;
    bool started_ = false;
};
