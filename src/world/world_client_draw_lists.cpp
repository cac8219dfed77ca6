/*
 * Supplies the orderings, the class mapping and the emptying of the draw lists. Both orderings end
 * on the object key, so equal entries fall the same way each time.
 */
#include "world/world_client_draw_lists.h"

#include <cmath>

#include "mapobjects/object3d.h"

namespace {

constexpr int kClassCodeTree = 82;
constexpr int kClassCodeLever = 93;

// Depths that are not numbers go behind everything.
float OrderedDepth(float depth) {
    // A NaN compares false both ways, which would break the strict ordering that std::sort relies
    // on.
    return std::isnan(depth) ? INFINITY : depth;
}

} // namespace

bool DrawOrder(const DrawEntry& a, const DrawEntry& b) {
    if (a.texture != b.texture)
        return a.texture < b.texture;
    if (a.figure != b.figure)
        return a.figure < b.figure;
    const float da = OrderedDepth(a.depth), db = OrderedDepth(b.depth);
    if (da != db)
        return da < db;
    return a.key < b.key;
}

bool RelightOrder(const DrawEntry& a, const DrawEntry& b, std::uint32_t now) {
    // Unsigned subtraction carries over the wrap: now 5 and stamp 4294967290 give an age of 11.
    const std::uint32_t ageA = now - a.stamp, ageB = now - b.stamp;
    if (ageA != ageB)
        return ageA > ageB;
    return a.key < b.key;
}

// Codes without a case land in Other, so no object is left without a list.
DrawClass DrawClassOf(int classCode) {
    switch (classCode) {
    case kClassCodeUnit:
        return DrawClass::Unit;
    case kClassCodeTree:
        return DrawClass::Tree;
    case kClassCodeBuilding:
        return DrawClass::Building;
    case kClassCodeLever:
        return DrawClass::Lever;
    default:
        return DrawClass::Other;
    }
}

// Clearing deferredUnits also releases the reference held on each unit.
void ClientDrawLists::Clear() {
    deferredUnits.clear();
    relightQueue.clear();
    for (auto& v : visible)
        v.clear();
    for (auto& v : shadows)
        v.clear();
}

bool ClientDrawLists::Empty() const {
    if (!deferredUnits.empty() || !relightQueue.empty())
        return false;
    for (const auto& v : visible)
        if (!v.empty())
            return false;
    for (const auto& v : shadows)
        if (!v.empty())
            return false;
    return true;
}
