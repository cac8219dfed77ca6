// Session search input from anywhere: the first byte picks the reader (a
// session description, a master record, a master list answer, an address
// book, an info datagram into a searching client), the rest is its data.
// Texts that are read hold no byte below 32 and at most 256 bytes; the list
// holds at most the bounded number of servers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "net/link_sessions.h"
#include "net/session_info.h"
#include "net_fuzz_support.h"

namespace {

// Traps on a text that is too long or holds a control byte. The cast matters: where char is
// signed, a byte of 128 or more would be negative and wrongly count as below 32.
void CheckText(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(kMaxSessionText))
        __builtin_trap();
    for (char c : text)
        if (static_cast<std::uint8_t>(c) < 32)
            __builtin_trap();
}

// Checks the texts of a game session. A null pointer or another kind of session fails the cast and
// passes unchecked.
void CheckInfo(const CSessionInfo* info) {
    if (const auto* game = dynamic_cast<const CGameSessionInfo*>(info)) {
        CheckText(game->serverName);
        CheckText(game->mapName);
    }
}

} // namespace

// Sends the bytes after the first to one of five readers. Refused input is a normal end; only
// accepted data that breaks a limit traps. Empty input and input above 1 MiB are skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t rest = size - 1;
    // The remainder picks the reader, so a first byte of 7 gives 2, the master list answer.
    switch (data[0] % 5) {
    case 0: {
        CGameSessionInfo info;
        CByteView view(body, static_cast<std::int64_t>(rest));
        if (info.Read(view))
            CheckInfo(&info);
        break;
    }
    case 1: {
        CSessionRecord record;
        CByteView view(body, static_cast<std::int64_t>(rest));
        if (record.Read(view)) {
            CheckText(record.serverName);
            CheckText(record.mapName);
        }
        break;
    }
    case 2: {
        int entries = 0;
        ReadMasterAnswer(std::vector<std::uint8_t>(body, body + rest), [&](CGameSessionInfo* info) {
            CheckInfo(info);
            // The count goes up before it is compared, so exactly kMaxMasterEntries servers pass
            // and one more traps.
            if (info->address.GetBytes()[0] != 2 || ++entries > kMaxMasterEntries)
                __builtin_trap();
        });
        break;
    }
    case 3: {
        // Only a whole image goes on to the archive, which is opened after the stream is rewound
        // to its start.
        if (!CTaggedArchive::IsWholeImage(body, rest))
            break;
        CMemoryStream stream;
        stream.Write(body, static_cast<int>(rest));
        stream.Seek(0);
        CTaggedArchive archive;
        archive.Open(stream, true, 1);
        CKnownServerList list;
        list.Serialize(archive);
        archive.Close(stream);
        if (list.servers.size() > static_cast<std::size_t>(CKnownServerList::kMaxServers))
            __builtin_trap();
        for (const CKnownServerList::Entry& server : list.servers)
            if (server.description.size() > static_cast<std::size_t>(CKnownServerList::kMaxCachedDescription))
                __builtin_trap();
        // The list that passed the size checks now goes through a client, whose own session
        // entries must keep the text rules too. The loop ends at the first null entry.
        TRefHandle<CNetClientSession> client(new CNetClientSession);
        client->SetPort(std::make_unique<netfuzz::CQuietPort>());
        client->LoadKnownServers(list);
        for (int i = 0; CSessionInfo* info = client->GetSessionInfo(i); ++i)
            CheckInfo(info);
        break;
    }
    default: {
        TRefHandle<CNetClientSession> client(new CNetClientSession);
        client->SetProtocolMagic(static_cast<std::int32_t>(0xDEC0AD07u));
        client->SetPort(std::make_unique<netfuzz::CQuietPort>());
        client->AddKnownServer(CNetAddress::FromParts(192, 168, 0, 1, 8888));
        // The kind byte is fixed, so the fuzzed bytes are always the contents of an info datagram.
        std::vector<std::uint8_t> datagram{kDatagramInfo};
        datagram.insert(datagram.end(), body, body + rest);
        for (std::uint8_t last : {1, 2}) {
            client->HandleDatagram(CNetAddress::FromParts(10, 0, 0, last, 8888), datagram.data(),
                                   datagram.size());
            client->HandleDatagram(CNetAddress::FromParts(192, 168, 0, last, 8888), datagram.data(),
                                   datagram.size());
        }
        // The client is updated before its entries are read, so the checks see the list after that
        // step.
        client->Update(30);
        for (int i = 0; CSessionInfo* info = client->GetSessionInfo(i); ++i)
            CheckInfo(info);
        break;
    }
    }
    return 0;
}
