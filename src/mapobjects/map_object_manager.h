// The manager from which both worlds get every placeable object: it makes an
// object of a kind code with its animation system and halves, gives objects
// their prototype parameters and equipment and answers the animation lookups
// of the models in its "database.res". Units are made by the unit library,
// which installs their makers here; the units database, items and spells are
// reached through the interfaces below, implemented above this library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/resource_manager.h"
#include "mapobjects/map_object_services.h"
#include "models/animation_database.h"

class CMapObject;
struct CMapObjectParameters;

// Map-object kind codes.
namespace mapobjectkind {
inline constexpr int kUnit = 50;
inline constexpr int kUnitUnknown = 51; // reported for a prototype without a known kind
inline constexpr int kUnitOther = 52;
inline constexpr int kTree = 53;
inline constexpr int kBuilding = 54;
inline constexpr int kStone = 55;
inline constexpr int kStuff = 56;
inline constexpr int kFakeUnit = 57;
inline constexpr int kTorch = 58;
inline constexpr int kMagicTrap = 59;
inline constexpr int kLever = 60;
inline constexpr int kAnimationSystem = 12301;
inline constexpr int kTrap = 12304;
// True for 50, 51, 52 and 57 (objects that get a unit half).
bool IsUnitKind(int kind);
} // namespace mapobjectkind

// Half kinds asked of the world's half manager.
inline constexpr int kObjectHalfKind = 70;
inline constexpr int kMapHalfKind = 71;
inline constexpr int kUnitHalfKind = 72;
inline constexpr int kTorchHalfKind = 75;

// A maker of one object kind, installed by the library that owns the class.
using MapObjectMaker = CMapObject* (*)(int kind);

// The values of a unit prototype the manager's rules read (units database
// field numbers in the comments).
struct UnitPrototypeFields {
    int index = -1;                      // position in the prototype table
    int statsIndex = -1;                 // field 2
    float morph[3] = {0.5f, 0.5f, 0.5f}; // fields 5 to 7
    float hitPoints = 0.0f;              // field 9
    float secondValue = 0.0f;            // field 10
    float armourFactor = 0.0f;           // field 11
    std::vector<std::string> armour;     // field 32
    std::string weapon1;                 // field 33
    std::string weapon2;                 // field 42
    std::vector<std::string> spells;     // field 31 (spell descriptors)
};

// The values of a unit-stats record the manager's rules read.
struct UnitStatsFields {
    int kind = 51;             // field 1
    float thirdValue = 0.0f;   // field 2
    float sixthValue = 0.0f;   // field 3
    float figureLift = 0.0f;   // field 33
    float damageKinds[7] = {}; // field 39
};

// The units database as the manager reads it. Names are looked up byte for
// byte, letter case included.
class IUnitPrototypeSource {
public:
    virtual ~IUnitPrototypeSource() = default;
    virtual const UnitPrototypeFields* FindPrototype(const std::string& name) = 0;
    // None for an index outside the table.
    virtual const UnitStatsFields* GetStatsRecord(int index) = 0;
    // Whether a hero preset of that name exists.
    virtual bool HasHeroPreset(const std::string& /*name*/) { return false; }
};

// Builds a new hero's unit parameter block from its prototype (and the hero
// preset of the same name when there is one); the unit library implements it
// over its parameter block.
class IHeroBlockBuilder {
public:
    virtual ~IHeroBlockBuilder() = default;
    virtual void BuildHeroBlock(const std::string& prototypeName, bool withPreset) = 0;
};

// Items and spell items of the world (item and spell managers).
class IMapItemFactory {
public:
    virtual ~IMapItemFactory() = default;
    // A new item of that name, or none.
    virtual CBaseObject* CreateItem(const std::string& name) = 0;
    // A spell item built from a spell descriptor, or none.
    virtual CBaseObject* CreateSpellItem(const std::string& descriptor) = 0;
};

// What the manager needs of the world it belongs to.
class IMapObjectManagerHost {
public:
    virtual ~IMapObjectManagerHost() = default;
    // The server or client half manager (kinds 70 to 75).
    virtual CBaseManager* GetHalfManager() = 0;
    // Makes the animation systems (kind 12301).
    virtual CBaseManager* GetFigureManager() = 0;
    virtual IMapItemFactory* GetItemFactory() = 0;
    // The resource path "database.res" is opened under.
    virtual std::string GetResourcePath() = 0;
};

// The equipment names of a prototype.
struct PrototypeEquipment {
    std::vector<std::string> armour;
    std::string weapon1;
    std::string weapon2;
    std::vector<std::string> spells;
};

class CMapObjectManager : public CResourceManager, public IMapObjectOwner {
public:
    static constexpr int kClassCode = 45;
    static constexpr const char* kPackName = "database.res";

    CMapObjectManager() = default;
    ~CMapObjectManager() override;

    // Installs the maker of unit kind 50, 51, 52 or 57 (none removes it).
    // False for any other kind. Until one is installed those kinds make no
    // object, like an unknown kind.
    static bool RegisterUnitKind(int kind, MapObjectMaker maker);

    void SetHost(IMapObjectManagerHost* host) { host_ = host; }
    IMapObjectManagerHost* GetHost() const { return host_; }
    void SetPrototypes(IUnitPrototypeSource* prototypes) { prototypes_ = prototypes; }
    IUnitPrototypeSource* GetPrototypes() const { return prototypes_; }

    // Base init, then opens "database.res" under the host's resource path.
    int Init() override;
    void Done() override;
    int Segment() override { return 0; }
    const char* GetClassName() const override { return "CMapObjectManager"; }
    int GetClassCode() const override { return kClassCode; }
    const char* GetResourceName() const override { return "map objects"; }
    const char* GetTitle() const { return "map objects"; }

    // Constructs an unregistered object of the kind; none for a kind not made here.
    CBaseObject* CreateInstant(int kind) override;
    // The base registration, then the animation system and halves 70, 71
    // (and 72 for units, 75 for torches). When any of them cannot be made the
    // object is unregistered again and the answer is none.
    CBaseObject* RegisterInstant(int kind, int key) override;

    // Map-object block defaults (hit points 1000, armour pairs 100).
    static void GetDefaultParameters(CMapObjectParameters& block);
    // Default parameters for an object; then RecalculateParameters(0). 1.
    int ApplyDefaultParameters(CMapObject& object);
    // The prototype's parameters for a unit (defaults when none is found). 1.
    int ApplyPrototype(CMapObject& object, const std::string& prototypeName);
    // The prototype's armour, weapons (kind 50 only) and spells. 0 when the
    // prototype is missing (logged; the caller refuses the unit).
    int EquipFromPrototype(CMapObject& object, const std::string& prototypeName);
    // A new hero's parameter block; 0 (logged, nothing built) when the
    // prototype is missing, so that the caller refuses the hero.
    int CreateHero(IHeroBlockBuilder& block, const std::string& prototypeName);
    // 0 when the prototype is missing (logged).
    int GetPrototypeEquipment(const std::string& prototypeName, PrototypeEquipment& out);
    // The map-object block of a prototype: 1 when filled from the prototype
    // or (no such prototype) with the defaults.
    int BuildParameters(const std::string& prototypeName, CMapObjectParameters& block);
    // The kind of a unit prototype's stats record, 51 when either is missing.
    int GetUnitPrototypeKind(const std::string& prototypeName);

    // The name of the first record of the model's database that answers the
    // request word, or none.
    const char* FindAnimation(const std::string& modelName, std::uint32_t request);
    // The record of that name (letter case ignored), or none.
    const AnimationRecord* FindAnimationByName(const std::string& modelName,
                                               const std::string& animationName);

    // IMapObjectOwner
    const CAnimationDatabase* FindAnimationDatabase(const std::string& fileName) override;
    bool IsUnitPrototype(const char* name) override;
    void BuildPrototypeParameters(const char* name, CMapObjectParameters& out) override;
    void BuildDefaultParameters(CMapObjectParameters& out) override { GetDefaultParameters(out); }

private:
    struct ParsedDatabase {
        const void* data = nullptr;
        std::unique_ptr<CAnimationDatabase> database;
    };
    bool AttachNewHalf(CMapObject& object, int halfKind);
    void ForgetDatabases();

    IMapObjectManagerHost* host_ = nullptr;
    IUnitPrototypeSource* prototypes_ = nullptr;
    std::map<std::string, ParsedDatabase> databases_;
};

// Diagnostic lines of the map-object library (skipped data, refused
// prototypes); tests install a sink to see them.
using MapObjectLogSink = void (*)(const std::string& line);
MapObjectLogSink SetMapObjectLogSink(MapObjectLogSink sink);
void MapObjectLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
