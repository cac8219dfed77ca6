/*
 * Sends a four-byte list stamp to a master server over TCP; Poll, called repeatedly afterwards,
 * turns the finished reply into session entries.
 */
#include "net/master_list.h"

#include "foundation/little_endian.h"

void CMasterListRequest::Start(const CNetAddress& master, std::int32_t stamp) {
    std::vector<std::uint8_t> request(4);
    PutU32LE(request.data(), static_cast<std::uint32_t>(stamp));
    read_ = false;
    tcp_.SetReplyLimit(kMaxMasterAnswer);
    tcp_.Connect(master, request);
}

int CMasterListRequest::Poll(CNetClientSession& session) {
    const int before = tcp_.GetState();
    // Only a running request is stepped, so an answer that has finished is not read again.
    if (before != CTcpClient::kConnecting && before != CTcpClient::kReceiving)
        return before;
    const int state = tcp_.Poll();
    if (state == CTcpClient::kFinished) {
        read_ = ReadMasterAnswer(tcp_.GetReply(),
                                 [&](CGameSessionInfo* info) { session.AddMasterListEntry(info); });
        tcp_.Close();
    }
    return tcp_.GetState();
}
