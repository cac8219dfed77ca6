// The per-frame lists the client world sorts its objects into before it
// draws them: the units met in grid cells (one reference each), the objects
// whose lighting is due, and the visible and shadow-casting objects of each
// class. The lists keep their capacity from frame to frame and are empty
// between frames.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "mapobjects/map_object.h"

// One object of a draw list with the keys it is ordered by, taken once when
// it is listed.
struct DrawEntry {
    CMapObject* object = nullptr;
    std::int64_t texture = 0;
    std::int64_t figure = 0;
    float depth = 0.0f;
    std::int32_t key = 0;
    std::uint32_t stamp = 0;
};

// Texture, then figure, then front to back; the key settles the rest, so the
// order never depends on where objects live. Depths that are not numbers
// sort last.
bool DrawOrder(const DrawEntry& a, const DrawEntry& b);
// Oldest lighting first: the age is now minus the stamp, in unsigned
// milliseconds, so the order survives the clock's wrap.
bool RelightOrder(const DrawEntry& a, const DrawEntry& b, std::uint32_t now);

enum class DrawClass { Building, Tree, Lever, Unit, Other };
DrawClass DrawClassOf(int classCode);

struct ClientDrawLists {
    // A unit of a grid cell, held until the deferred pass.
    class UnitRef {
    public:
        explicit UnitRef(CMapObject* unit) : unit_(unit) { unit_->AddRef(); }
        ~UnitRef() {
            if (unit_)
                unit_->Release();
        }
        UnitRef(const UnitRef&) = delete;
        UnitRef& operator=(const UnitRef&) = delete;
        CMapObject* Get() const { return unit_; }

    private:
        CMapObject* unit_;
    };

    std::list<UnitRef> deferredUnits;
    std::vector<DrawEntry> relightQueue;
    std::vector<DrawEntry> visible[5];
    std::vector<DrawEntry> shadows[5];

    std::vector<DrawEntry>& Visible(DrawClass c) { return visible[static_cast<int>(c)]; }
    std::vector<DrawEntry>& Shadows(DrawClass c) { return shadows[static_cast<int>(c)]; }
    void Clear();
    bool Empty() const;
};
