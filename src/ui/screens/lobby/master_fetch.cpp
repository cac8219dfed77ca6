/*
 * Runs the master-list request from a per-frame update: the host text is split, checked and parsed
 * into an address, the request is started, and each update then polls it until it finishes or
 * fails. `started_` guards the request, so after a bad host neither the update nor the progress
 * touches it.
 */
#include "ui/screens/lobby/master_fetch.h"

#include <cctype>

#include "net/game_client_session.h"

bool CMasterListFetch::ParseMasterHost(const std::string& host, CNetAddress& out) {
    out = CNetAddress();
    std::string name = host;
    int port = CMasterListRequest::kDefaultMasterPort;
    // Splits at the first colon, and all that follows must be digits, so "a:b:1" is refused.
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) {
        name = host.substr(0, colon);
        const std::string digits = host.substr(colon + 1);
        // Checked here rather than left to atoi: "host:99999" must not wrap
        // to some other port.
        if (digits.empty() || digits.size() > 5)
            return false;
        // With five digits at most the value stays within 99999, so it cannot overflow before the
        // range check.
        port = 0;
        for (const char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return false;
    }
    if (name.empty())
        return false;
    return out.Parse(name, port);
}

bool CMasterListFetch::Start(const std::string& host, std::int32_t sessionId) {
    CNetAddress master;
    started_ = ParseMasterHost(host, master);
    if (started_)
        request_.Start(master, sessionId);
    return started_;
}

bool CMasterListFetch::Update(CNetClientSession& session) {
    if (!started_)
        return true;
    // Leaves at the first final state, so a finished request is not polled again in that frame.
    for (int i = 0; i < kPollsPerFrame; ++i) {
        const int state = request_.Poll(session);
        if (state == CTcpClient::kFinished || state == CTcpClient::kFailed)
            return true;
    }
    return false;
}

float CMasterListFetch::GetProgress() const {
    return started_ ? CGameClientSession::MasterListProgress(request_.GetReceived()) : 0.0f;
}
