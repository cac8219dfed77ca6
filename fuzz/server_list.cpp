// The connection screen's list from an arbitrary address book: the first byte
// picks the sort mode and the selection moves, the rest is the book. The list
// always starts with the new-game row, holds one row per listed server, keeps
// its selection inside the list and is ordered by the mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "net/link_sessions.h"
#include "net/session_info.h"
#include "net_fuzz_support.h"
#include "ui/screens/lobby/server_list.h"

namespace {

void CheckList(const CServerList& list, std::size_t servers) {
    const auto& rows = list.GetRows();
    if (rows.size() != servers + 1 || rows[0].name != "??" || !list.SelectionInList())
        __builtin_trap();
    if (list.GetTopRow() < 0 || list.GetTopRow() > list.GetScrollRange())
        __builtin_trap();
    for (const ServerListRow& row : rows)
        if (row.thalm < 0 || row.thalm > 4)
            __builtin_trap();
    // Sorting an already sorted list changes nothing (the sort is stable).
    std::vector<ServerListRow> sorted(rows.begin() + 1, rows.end());
    SortServerRows(sorted, list.GetSortMode());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (!(sorted[i].address == rows[i + 1].address) || sorted[i].name != rows[i + 1].name)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t rest = size - 1;
    if (!CTaggedArchive::IsWholeImage(body, rest))
        return 0;
    CMemoryStream stream;
    stream.Write(body, static_cast<int>(rest));
    stream.Seek(0);
    CTaggedArchive archive;
    archive.Open(stream, true, 1);
    CKnownServerList book;
    book.Serialize(archive);
    archive.Close(stream);

    TRefHandle<CNetClientSession> client(new CNetClientSession);
    client->SetPort(std::make_unique<netfuzz::CQuietPort>());
    client->LoadKnownServers(book);
    std::vector<const CSessionInfo*> entries;
    for (int i = 0; const CSessionInfo* info = client->GetSessionInfo(i); ++i)
        entries.push_back(info);

    CServerList list;
    list.SetSortMode(static_cast<ServerSortMode>(data[0] % 9));
    list.Rebuild(entries);
    CheckList(list, entries.size());
    list.MoveSelection((data[0] >> 4) * 3 - 7);
    if (!list.SelectionInList())
        __builtin_trap();
    const int selected = list.GetSelectedRow();
    list.ClickColumn((data[0] >> 2) % 4, entries);
    CheckList(list, entries.size());
    // The selected server stays selected through the new order.
    if (selected > 0 && list.GetSelectedRow() == 0)
        __builtin_trap();
    return 0;
}
