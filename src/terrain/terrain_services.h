// What the terrain asks of the layers above it: the client world's settings and
// clock, the tile-page textures, and the decal builder that takes projected
// ground triangles. Each is a small interface the higher layer implements.
#pragma once

#include <string>

#include "foundation/vector_math.h"

class CTexture;

// The client world as the terrain sees it.
class ITerrainHost {
public:
    virtual ~ITerrainHost() = default;
    // The "BorderFogDistance" setting of "Terrain Settings".
    virtual float GetBorderFogDistance() = 0;
    // The client tick count and the fraction of the next tick drawn.
    virtual int GetClientTick() = 0;
    virtual float GetTickFraction() = 0;
    // The client world's clock hour, 0 <= hour < 24 (ClockHour below).
    virtual float GetHourOfDay() = 0;
};

// hour = (ticks x hours per tick + start hour) mod 24.
float ClockHour(int ticks, float hoursPerTick, float startHour);
// "morning", "day", "evening" or "night" for an hour of the clock.
const char* TimeOfDayName(float hour);

// The tile-page textures of a map, one texture and one material per page.
class ITerrainTilePages {
public:
    virtual ~ITerrainTilePages() = default;
    // Whether the texture packs hold the name followed by ".mmp".
    virtual bool HasPage(const std::string& name) = 0;
    // Creates and loads the page's texture and material; false when it fails.
    virtual bool LoadPage(const std::string& name) = 0;
    // Lets go of every page loaded so far.
    virtual void ReleasePages() = 0;
    // The texture of a page in load order (the map's pages, then its extra
    // pages), none when it has none; the terrain binds it to draw the page.
    virtual CTexture* GetPageTexture(int /*page*/) { return nullptr; }
};

// Takes the ground triangles under a projector (prints, object shadows).
class IDecalBuilder {
public:
    virtual ~IDecalBuilder() = default;
    // The direction the decal is projected along.
    virtual Vector3 GetProjectionDirection() = 0;
    virtual void Reserve(int triangles) = 0;
    virtual void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) = 0;
};
