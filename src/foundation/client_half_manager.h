// The client world's factory and keeper of client halves: every client half
// (figure, 3D object, map object, unit, player, torch) is made, keyed, pooled
// and released through it by its half kind.
//
// The halves live in higher libraries, so each one registers its maker here
// (RegisterClientHalfKind) when its library starts; a kind whose maker is not
// registered creates nothing, like a kind outside the table.
#pragma once

#include "foundation/base_manager.h"

// Half kinds of the table.
inline constexpr int kHalfKindFigure = 69;
inline constexpr int kHalfKindObject3D = 70;
inline constexpr int kHalfKindMapObject = 71;
inline constexpr int kHalfKindUnit = 72;
inline constexpr int kHalfKindPlayer = 73;
inline constexpr int kHalfKindTorch = 75;

// Builds one client half with its default constructor, unregistered.
using ClientHalfMaker = CBaseObject* (*)();

// Installs the maker of one kind of the table (a later call replaces it;
// none removes it). False, and nothing stored, for a kind outside the table.
bool RegisterClientHalfKind(int kind, ClientHalfMaker maker);
// The maker of a kind, or none.
ClientHalfMaker GetClientHalfMaker(int kind);

class CClientSpecificManager : public CBaseManager {
public:
    static constexpr int kClassCode = 48;

    CClientSpecificManager() = default;

    const char* GetClassName() const override { return "CClientSpecificManager"; }
    int GetClassCode() const override { return kClassCode; }

    // A new half of the kind, not registered; none for a kind outside the
    // table or one whose maker is not installed.
    CBaseObject* CreateInstant(int kind) override;
};
