// The base of the two worlds of one process: the game clock with its time of
// day and night level, the sun, the tick and segment counts, the paused flag,
// the water-level ramps, the two link factories through which players
// connect, and the managers of the world's players, spells and items. The
// server world simulates one zone; the client world mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/route.h"
#include "foundation/base_object.h"
#include "foundation/ref_object.h"
#include "foundation/vector_math.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell_manager.h"
#include "net/message_link.h"
#include "players/player.h"
#include "terrain/water_ramps.h"
#include "world/world_links.h"

class CStream;

class CWorld : public CBaseObject, public ISpellOwner, public IRouteObjects {
public:
    static constexpr int kServerClassCode = 8;
    static constexpr int kClientClassCode = 7;
    static constexpr int kTicksPerGameHourFactor = 15;

    CWorld() = default;
    ~CWorld() override = default;

    // Reads the paths, resets the counts and the sun, makes the local link
    // factory, starts the player, spell and item managers with this world as
    // their owner, seeds the shared random table and empties the water ramps; 1.
    int Init() override;
    // Releases the players, the link factories, the items and the spells.
    void Done() override;
    int Segment() override { return 1; }

    virtual bool IsServer() const { return false; }
    virtual float GetGroundHeight(float x, float y) = 0;
    virtual float GetSurfaceHeight(float x, float y) = 0;
    virtual float GetGroundHeightOverBridges(float x, float y) = 0;
    virtual float GetSurfaceHeightOverBridges(float x, float y) = 0;
    // The object with that id, or none.
    virtual IWorldObject* GetObject(std::int32_t /*id*/) { return nullptr; }
    // The object when it is a unit.
    IWorldObject* GetUnit(std::int32_t id);
    // Routes that face an object face a unit of this world: its map object,
    // or none when the id is not a unit's.
    CMapObject* FindRouteObject(std::int32_t id) override;

    // The world's managers; they keep their objects between Init and Done.
    CPlayerManager& GetPlayerManager() { return playerManager_; }
    // ISpellOwner
    CSpellConstructor* GetSpellConstructor() override { return &spellConstructor_; }
    CSpellManager* GetSpellManager() override { return &spellManager_; }
    CItemConstructor* GetItemConstructor() override { return &itemConstructor_; }
    CItemManager* GetItemManager() override { return &itemManager_; }
    // A new item of the item manager with the kind, prototype, material and
    // state of `item` (its spell copied into the world's spell manager), or
    // none when the manager cannot make one. Nobody holds it yet.
    virtual CItem* DuplicateItem(const CItem& item);

    // Clock: the time of day is fmod(ticks × hours per tick + offset, 24).
    virtual void SetTime(float hour);
    // Speed s makes one game hour last 15·s ticks; below 0 the DefaultTimeScale
    // setting is the speed, 0 stops the clock. The time of day does not jump.
    virtual void SetTimeSpeed(float speed);
    // The hours per tick for a speed alone, the time of day left to the caller.
    void SetClockSpeed(float speed);
    float GetTimeOfDay() const;
    void GetTimeAndSpeed(float& hour, float& speed) const;
    float GetNightLevel() const;
    bool IsNight() const;
    void SetSun(const Vector3& direction, float intensity);
    const Vector3& GetSunDirection() const { return sunDirection_; }
    float GetSunIntensity() const { return sunIntensity_; }
    float GetHoursPerTick() const { return hoursPerTick_; }
    float GetTimeOffset() const { return timeOffset_; }

    std::int32_t GetTickCount() const { return tickCount_; }
    std::int32_t GetSegmentCount() const { return segmentCount_; }
    bool IsPaused() const { return paused_ != 0; }
    CWaterRamps& GetWaterRamps() { return waterRamps_; }

    CLocalLinkFactory* GetLocalLinkFactory() const { return localFactory_.Get(); }
    CNetLinkFactory* GetNetLinkFactory() const { return netFactory_.Get(); }
    // Tells a shared factory to reset, then lets it go.
    void DropNetLinkFactory();
    // Hosting: peers of the server session become players through it.
    void SetNetLinkFactory(CNetLinkFactory* factory) { netFactory_.Assign(factory); }

    const std::string& GetCdRomPath() const { return cdRomPath_; }
    const std::string& GetResourcePath() const { return resourcePath_; }
    const std::string& GetWorkPath() const { return workPath_; }
    // The work path followed by "maps\".
    std::string GetMapsPath() const;

    // The player's first full state: per object a byte 1, its key, type code
    // and user word, then its own saved form; a byte 0 after the last.
    static void WriteObjectList(CStream& stream, const std::vector<CBaseObject*>& objects);

protected:
    static void DropFactory(CRefHandle& handle);

    float timeOffset_ = 0.0f;
    float hoursPerTick_ = 0.0f;
    Vector3 sunDirection_{1.0f, 0.0f, 0.0f};
    float sunIntensity_ = 0.0f;
    TRefHandle<CLocalLinkFactory> localFactory_;
    TRefHandle<CNetLinkFactory> netFactory_;
    std::int32_t tickCount_ = 0;
    std::int32_t segmentCount_ = 0;
    std::uint8_t paused_ = 0;
    CWaterRamps waterRamps_;
    std::string cdRomPath_;
    std::string resourcePath_;
    std::string workPath_;

private:
    // Items hold their spells: the spell manager goes last.
    CSpellManager spellManager_;
    CItemManager itemManager_;
    CSpellConstructor spellConstructor_;
    CItemConstructor itemConstructor_;
    CPlayerManager playerManager_;
};
