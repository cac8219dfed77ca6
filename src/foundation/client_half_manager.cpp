/*
 * Keeps one maker function per half kind in a small table that libraries fill at start, and
 * creates client halves by calling the maker found there.
 */
#include "foundation/client_half_manager.h"

#include "foundation/error_report.h"

namespace {

constexpr int kFirstKind = kHalfKindFigure;
constexpr int kLastKind = kHalfKindTorch;

bool InTable(int kind) {
    // 74 has no half.
    return kind >= kFirstKind && kind <= kLastKind && kind != 74;
}

ClientHalfMaker& MakerSlot(int kind) {
    // Being local to the function, the table is ready even for registrations during static
    // initialisation. Kind 75 uses slot 6.
    static ClientHalfMaker makers[kLastKind - kFirstKind + 1] = {};
    return makers[kind - kFirstKind];
}

} // namespace

bool RegisterClientHalfKind(int kind, ClientHalfMaker maker) {
    if (!InTable(kind))
        return false;
    MakerSlot(kind) = maker;
    return true;
}

ClientHalfMaker GetClientHalfMaker(int kind) {
    return InTable(kind) ? MakerSlot(kind) : nullptr;
}

CBaseObject* CClientSpecificManager::CreateInstant(int kind) {
    const ClientHalfMaker maker = GetClientHalfMaker(kind);
    if (!maker) {
        DebugTrace("CClientSpecificManager::CreateInstant.\nNo client half of kind %d.\n", kind);
        return nullptr;
    }
    return maker();
}
