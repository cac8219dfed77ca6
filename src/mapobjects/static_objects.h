// The placed kinds that add nothing to a map object but their class: trees,
// buildings, stones and props.
#pragma once

#include "mapobjects/map_object.h"

// Like the other classes here it overrides just the name and the class code, so its behaviour is
// that of CMapObject and the code is what tells the kinds apart.
class CTree : public CMapObject {
public:
    static constexpr int kClassCode = 82;
    const char* GetClassName() const override { return "CTree"; }
    int GetClassCode() const override { return kClassCode; }
};

// Codes do not follow the order of declaration: this is 84, while CStone below is 83.
class CBuilding : public CMapObject {
public:
    static constexpr int kClassCode = 84;
    const char* GetClassName() const override { return "CBuilding"; }
    int GetClassCode() const override { return kClassCode; }
};

class CStone : public CMapObject {
public:
    static constexpr int kClassCode = 83;
    const char* GetClassName() const override { return "CStone"; }
    int GetClassCode() const override { return kClassCode; }
};

// The code skips 85, which no class here uses.
class CStuffObject : public CMapObject {
public:
    static constexpr int kClassCode = 86;
    const char* GetClassName() const override { return "CStuffObject"; }
    int GetClassCode() const override { return kClassCode; }
};
