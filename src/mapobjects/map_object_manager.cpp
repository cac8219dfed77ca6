/*
 * Makes map objects by kind, completes them with an animation system and their halves, fills them
 * from unit prototypes and looks up animations by model. CreateInstant supplies the bare object,
 * and RegisterInstant either returns it complete or takes it back. The prototype methods share
 * prototypes_ and fall back to defaults or refuse when a name is not found. Parsed animation
 * databases are cached in databases_ and stay valid until ForgetDatabases, which runs in Init,
 * Done and the destructor. Makers for unit kinds must be registered before such units can be made.
 */
#include "mapobjects/map_object_manager.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/error_report.h"
#include "foundation/string_helpers.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/static_objects.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/trap_objects.h"
#include "models/animation_database.h"
#include "models/animation_system.h"

namespace {

// A static inside the function is set up on first use, so logging works even while other globals
// are still being initialised.
MapObjectLogSink& LogSink() {
    static MapObjectLogSink sink = nullptr;
    return sink;
}

// Makers of the unit kinds, installed by the unit library.
struct UnitMakers {
    MapObjectMaker unit50 = nullptr;
    MapObjectMaker unit51 = nullptr;
    MapObjectMaker unit52 = nullptr;
    MapObjectMaker fake57 = nullptr;
};

// One table for the whole process, so a maker registered through one manager serves every manager.
UnitMakers& Makers() {
    static UnitMakers makers;
    return makers;
}

// Returns the slot and not the maker, so RegisterUnitKind can write it and CreateInstant can tell
// an empty slot from a kind that has none.
MapObjectMaker* MakerSlot(int kind) {
    switch (kind) {
    case mapobjectkind::kUnit:
        return &Makers().unit50;
    case mapobjectkind::kUnitUnknown:
        return &Makers().unit51;
    case mapobjectkind::kUnitOther:
        return &Makers().unit52;
    case mapobjectkind::kFakeUnit:
        return &Makers().fake57;
    default:
        return nullptr;
    }
}

// The low 15 bits of an animation's flags are its properties; FindAnimation compares the bits
// above them as a group number.
constexpr std::uint32_t kPropertyBits = 0x7FFF;

bool IsNamed(const std::string& name) {
    return !name.empty() && name != "none";
}

} // namespace

// These are the same four kinds that have a maker slot. RegisterInstant uses this test to add the
// unit half, so a new unit kind has to be entered in both places.
bool mapobjectkind::IsUnitKind(int kind) {
    return kind == kUnit || kind == kUnitUnknown || kind == kUnitOther || kind == kFakeUnit;
}

// Returns the former sink so that a caller can put it back. A null sink leaves only the debug
// trace.
MapObjectLogSink SetMapObjectLogSink(MapObjectLogSink sink) {
    MapObjectLogSink previous = LogSink();
    LogSink() = sink;
    return previous;
}

// Text longer than 1023 characters is cut. The finished text is traced through "%s", so a percent
// sign inside a name is not read as a format.
void MapObjectLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugTrace("%s", text);
    if (LogSink())
        LogSink()(text);
}

CMapObjectManager::~CMapObjectManager() {
    ForgetDatabases();
}

// A later call for the same kind replaces the maker, and a null maker makes the kind impossible to
// create again. Kinds other than the four unit kinds are refused.
bool CMapObjectManager::RegisterUnitKind(int kind, MapObjectMaker maker) {
    MapObjectMaker* slot = MakerSlot(kind);
    if (!slot)
        return false;
    *slot = maker;
    return true;
}

int CMapObjectManager::Init() {
    // Cached databases point into data opened earlier, so they are dropped before the manager
    // starts afresh.
    ForgetDatabases();
    if (CBaseManager::Init() == 0)
        return 0;
    // The server's halves of the kinds made here.
    InstallTorchServerHalf();
    if (host_) {
        const std::string path = host_->GetResourcePath() + kPackName;
        OpenResource(path.c_str());
    }
    return 1;
}

void CMapObjectManager::Done() {
    // The parsed databases point into the packs' data.
    ForgetDatabases();
    CResourceManager::Done();
}

// Pointers obtained from FindAnimationDatabase are dead after this call; the next request opens
// and parses the file again.
void CMapObjectManager::ForgetDatabases() {
    for (auto& entry : databases_)
        if (entry.second.data)
            CloseFile(entry.second.data);
    databases_.clear();
}

CBaseObject* CMapObjectManager::CreateInstant(int kind) {
    switch (kind) {
    case mapobjectkind::kTree:
        return new CTree;
    case mapobjectkind::kBuilding:
        return new CBuilding;
    case mapobjectkind::kStone:
        return new CStone;
    case mapobjectkind::kStuff:
        return new CStuffObject;
    case mapobjectkind::kTorch:
        return new CTorchObject;
    case mapobjectkind::kMagicTrap:
        return new CMagicTrapObject;
    case mapobjectkind::kLever:
        return new CLeverObject;
    case mapobjectkind::kTrap:
        return new CTrapObject;
    case mapobjectkind::kAnimationSystem:
        return new CAnimationSystem2;
    default:
        break;
    }
    // Unit kinds end up here. A slot without a maker gives null, just like an unknown kind.
    if (MapObjectMaker* slot = MakerSlot(kind))
        return *slot ? (*slot)(kind) : nullptr;
    return nullptr;
}

// The object must get its animation system, then its object and map halves, then a unit or torch
// half if its kind has one. A tree thus needs two halves and a torch three. If the host, one of
// its managers or one of these parts is missing, the object is taken back and the caller gets
// null.
CBaseObject* CMapObjectManager::RegisterInstant(int kind, int key) {
    CBaseObject* registered = CBaseManager::RegisterInstant(kind, key);
    if (!registered)
        return nullptr;
    auto* object = dynamic_cast<CMapObject*>(registered);
    if (!object)
        return registered; // animation systems carry no halves
    bool complete = false;
    if (host_ && host_->GetFigureManager() && host_->GetHalfManager()) {
        CBaseObject* system = host_->GetFigureManager()->RegisterInstant(mapobjectkind::kAnimationSystem, -1);
        auto* animation = dynamic_cast<CAnimationSystem2*>(system);
        if (animation) {
            object->SetAnimationSystem(animation);
            // The && stops at the first half that cannot be made. Halves already attached stay on
            // the object until it is unregistered below.
            complete = AttachNewHalf(*object, kObjectHalfKind) && AttachNewHalf(*object, kMapHalfKind);
            if (complete && mapobjectkind::IsUnitKind(kind))
                complete = AttachNewHalf(*object, kUnitHalfKind);
            else if (complete && kind == mapobjectkind::kTorch)
                complete = AttachNewHalf(*object, kTorchHalfKind);
        } else if (system && system->GetRefCount() == 0) {
            // The figure manager returned something that is not a CAnimationSystem2. With no
            // references nobody else is using it, so it goes back to its owner.
            system->GetOwner()->UnregisterInstant(system);
        }
    }
    if (!complete) {
        // Everything that uses map objects relies on their halves.
        MapObjectLog("CMapObjectManager::RegisterInstant: object of kind %d could not be completed.\n", kind);
        UnregisterInstant(object); // fresh: nothing refers to it yet
        return nullptr;
    }
    return object;
}

// Uses host_ and its half manager without a check; RegisterInstant has tested both before it calls
// this.
bool CMapObjectManager::AttachNewHalf(CMapObject& object, int halfKind) {
    CBaseObject* half = host_->GetHalfManager()->RegisterInstant(halfKind, -1);
    if (!half)
        return false;
    object.AttachHalf(half);
    return true;
}

// Writes only these entries and does not reset the block, so the caller decides what the others
// hold.
void CMapObjectManager::GetDefaultParameters(CMapObjectParameters& block) {
    block.Set(8, 1000.0f);
    block.Set(12, 1000.0f);
    block.Set(16, 10.0f);
    block.Set(20, 1000.0f);
    block.Set(24, 1000.0f);
    block.Set(28, 10.0f);
    for (int kind = 0; kind < kDamageKinds; ++kind) {
        block.SetBonus(kind, 100.0f);
        block.SetArmour(kind, 100.0f);
    }
}

int CMapObjectManager::ApplyDefaultParameters(CMapObject& object) {
    CMapObjectParameters block;
    block.Reset();
    // A unit applies its own default block, so the local one is used only for other objects. Both
    // ways then go through the recalculation below.
    if (IMapUnit* unit = AsMapUnit(&object)) {
        unit->ApplyDefaultUnitBlock();
    } else {
        GetDefaultParameters(block);
        object.SetParameters(block);
    }
    object.RecalculateParameters(false);
    object.SetUserWord(0);
    return 1;
}

// For an unknown name only the default entries are written and the rest of the block stays as the
// caller left it. A known name resets the block first.
int CMapObjectManager::BuildParameters(const std::string& prototypeName, CMapObjectParameters& block) {
    const UnitPrototypeFields* p = prototypes_ ? prototypes_->FindPrototype(prototypeName) : nullptr;
    if (!p) {
        GetDefaultParameters(block);
        return 1;
    }
    block.Reset();
    const UnitStatsFields* s = prototypes_->GetStatsRecord(p->statsIndex);
    // A stats index outside the table leaves the reset values S would give.
    block.Set(8, p->hitPoints);
    block.Set(12, p->hitPoints);
    block.Set(16, s ? s->thirdValue : 0.0f);
    block.Set(20, p->secondValue);
    block.Set(24, p->secondValue);
    block.Set(28, s ? s->sixthValue : 0.0f);
    for (int kind = 0; kind < kDamageKinds; ++kind) {
        // Bonus and armour get the same product: a damageKinds value of 40 with an armourFactor of
        // 0.5 gives 20 for both.
        const float value = s ? s->damageKinds[kind] * p->armourFactor : 0.0f;
        block.SetBonus(kind, value);
        block.SetArmour(kind, value);
    }
    return 1;
}

// An unknown name still counts as success: the object gets the defaults and a log entry. A known
// one changes parameters, offset and morph only on units; other objects just receive the
// prototype's index as their user word.
int CMapObjectManager::ApplyPrototype(CMapObject& object, const std::string& prototypeName) {
    const UnitPrototypeFields* p = prototypes_ ? prototypes_->FindPrototype(prototypeName) : nullptr;
    if (!p) {
        ApplyDefaultParameters(object);
        MapObjectLog("Can't find prototype \"%s\" for object %d.\n", prototypeName.c_str(), object.GetKey());
        return 1;
    }
    if (IMapUnit* unit = AsMapUnit(&object)) {
        CMapObjectParameters block;
        BuildParameters(prototypeName, block);
        // Added here and not in BuildParameters, so it has to be set before the block is handed to
        // the object.
        block.words[0] |= 1u;
        object.SetParameters(block);
        unit->ApplyPrototypeUnitBlock(prototypeName);
        const UnitStatsFields* s = prototypes_->GetStatsRecord(p->statsIndex);
        // The lift is negated: a figureLift of 0.5 moves the root to -0.5 on the second axis.
        // Without a stats record the offset is 0.
        object.SetRootOffset(Vector3{0.0f, s ? -s->figureLift : 0.0f, 0.0f});
        object.SetMorphCoefficients(p->morph[0], p->morph[1], p->morph[2]);
        object.SetBaseMorph(p->morph[0], p->morph[1], p->morph[2]);
        object.ResetMorph();
        unit->SetTemplatePrototype(p->index);
    }
    object.SetUserWord(p->index);
    return 1;
}

// Only a missing prototype refuses the hero. A missing preset is logged, and the builder is told
// about it through its second argument.
int CMapObjectManager::CreateHero(IHeroBlockBuilder& block, const std::string& prototypeName) {
    const UnitPrototypeFields* p = prototypes_ ? prototypes_->FindPrototype(prototypeName) : nullptr;
    if (!p) {
        // Hero names come from party files and peers: refuse the hero, never end.
        MapObjectLog("Can't find prototype \"%s\" for new HERO.\n", prototypeName.c_str());
        return 0;
    }
    const bool preset = prototypes_->HasHeroPreset(prototypeName);
    if (!preset)
        MapObjectLog("Can't find NPC prototype \"%s\" for new HERO.\n", prototypeName.c_str());
    block.BuildHeroBlock(prototypeName, preset);
    return 1;
}

// On failure out is left untouched, so a caller must test the result before reading it.
int CMapObjectManager::GetPrototypeEquipment(const std::string& prototypeName, PrototypeEquipment& out) {
    const UnitPrototypeFields* p = prototypes_ ? prototypes_->FindPrototype(prototypeName) : nullptr;
    if (!p) {
        // Names come from zone files, party files and peers: refuse, never end.
        MapObjectLog("Can't find prototype \"%s\".\n", prototypeName.c_str());
        return 0;
    }
    out.armour = p->armour;
    out.weapon1 = p->weapon1;
    out.weapon2 = p->weapon2;
    out.spells = p->spells;
    return 1;
}

// Returns 0 only for an unknown prototype. An object that is not a unit, or a host without an item
// factory, gives 1 with nothing equipped, and an item that cannot be made is logged and skipped.
int CMapObjectManager::EquipFromPrototype(CMapObject& object, const std::string& prototypeName) {
    PrototypeEquipment equipment;
    if (!GetPrototypeEquipment(prototypeName, equipment))
        return 0;
    IMapUnit* unit = AsMapUnit(&object);
    IMapItemFactory* items = host_ ? host_->GetItemFactory() : nullptr;
    if (!unit || !items)
        return 1;
    // Armour and weapons are for kUnit alone; the spells further down go to the other unit kinds
    // too.
    if (object.GetType() == mapobjectkind::kUnit) {
        for (const std::string& name : equipment.armour) {
            CBaseObject* item = items->CreateItem(name);
            if (!item) {
                MapObjectLog("Can't create armor \"%s\" for unit \"%s\".\n", name.c_str(),
                             prototypeName.c_str());
                continue;
            }
            unit->EquipArmor(item);
        }
        // Only weapon1 can set this. The slot is selected after both weapons are added, and if
        // weapon1 is unnamed or cannot be made, no selection takes place.
        int firstSlot = -1;
        const std::string* weapons[2] = {&equipment.weapon1, &equipment.weapon2};
        for (int w = 0; w < 2; ++w) {
            if (!IsNamed(*weapons[w]))
                continue;
            CBaseObject* item = items->CreateItem(*weapons[w]);
            if (!item) {
                MapObjectLog("Can't create weapon \"%s\" for unit \"%s\".\n", weapons[w]->c_str(),
                             prototypeName.c_str());
                continue;
            }
            const int slot = unit->AddWeapon(item);
            if (w == 0)
                firstSlot = slot;
        }
        if (firstSlot != -1)
            unit->SelectWeaponSlot(firstSlot);
    }
    for (const std::string& descriptor : equipment.spells) {
        CBaseObject* item = items->CreateSpellItem(descriptor);
        if (!item) {
            MapObjectLog("Can't create spell \"%s\" for unit \"%s\".\n", descriptor.c_str(),
                         prototypeName.c_str());
            continue;
        }
        unit->AddSpellItem(item);
    }
    return 1;
}

// An unknown name and a stats index without a record both give kUnitUnknown, so the result does
// not show whether the prototype exists; IsUnitPrototype does.
int CMapObjectManager::GetUnitPrototypeKind(const std::string& prototypeName) {
    const UnitPrototypeFields* p = prototypes_ ? prototypes_->FindPrototype(prototypeName) : nullptr;
    const UnitStatsFields* s = p ? prototypes_->GetStatsRecord(p->statsIndex) : nullptr;
    return s ? s->kind : mapobjectkind::kUnitUnknown;
}

bool CMapObjectManager::IsUnitPrototype(const char* name) {
    // The null test must come before the lookup, because a std::string cannot be built from a null
    // pointer.
    return prototypes_ && name && prototypes_->FindPrototype(name) != nullptr;
}

void CMapObjectManager::BuildPrototypeParameters(const char* name, CMapObjectParameters& out) {
    // Needed because BuildParameters does not reset the block when it falls back to the defaults.
    out.Reset();
    BuildParameters(name ? name : "", out);
}

// The result belongs to the manager and must not be deleted by the caller. Failures are not
// cached, so each later request for a missing or refused file tries again.
const CAnimationDatabase* CMapObjectManager::FindAnimationDatabase(const std::string& fileName) {
    auto found = databases_.find(fileName);
    if (found != databases_.end())
        return found->second.database.get();
    int size = 0;
    const void* data = OpenFile(fileName.c_str(), &size);
    if (!data || size < 0)
        return nullptr;
    auto database = std::make_unique<CAnimationDatabase>();
    std::string reason;
    if (!database->Parse(data, static_cast<std::uint64_t>(size), reason)) {
        MapObjectLog("Animation database \"%s\" refused: %s\n", fileName.c_str(), reason.c_str());
        // No entry takes over refused data, so it is closed here.
        CloseFile(data);
        return nullptr;
    }
    // The entry is made only after a successful parse, so the cache never holds an empty one. It
    // keeps the data open because the parsed database points into it.
    ParsedDatabase& entry = databases_[fileName];
    entry.data = data;
    entry.database = std::move(database);
    return entry.database.get();
}

// Returns the first record in index order that fits. Request 0x8005 means group 1 with property
// bits 1 and 4: flags 0x8007 fit because extra bits are allowed, 0x8001 lacks a bit, and 0x0007 is
// in group 0.
const char* CMapObjectManager::FindAnimation(const std::string& modelName, std::uint32_t request) {
    const CAnimationDatabase* database = FindAnimationDatabase(modelName + ".adb");
    if (!database) {
        MapObjectLog("Can't find animation database file for \"%s\".\n", modelName.c_str());
        return nullptr;
    }
    const std::uint32_t wanted = request & kPropertyBits;
    for (int i = 0; i < database->GetCount(); ++i) {
        const AnimationRecord* record = database->GetRecord(i);
        const std::uint32_t f = record->GetFlags();
        const bool group = (f >> 15) == (request >> 15);
        // A request without property bits does not mean that anything will do: it fits only
        // records that have none either, so 0x8000 matches flags 0x8000 but not 0x8001.
        const bool properties = wanted ? (f & wanted) == wanted : (f & kPropertyBits) == 0;
        if (group && properties)
            return record->GetName().c_str();
    }
    return nullptr;
}

// Searches by name alone, without the group and property tests of FindAnimation, but uses the same
// cached database.
const AnimationRecord* CMapObjectManager::FindAnimationByName(const std::string& modelName,
                                                              const std::string& animationName) {
    const CAnimationDatabase* database = FindAnimationDatabase(modelName + ".adb");
    if (!database) {
        MapObjectLog("Can't find animation database file for \"%s\".\n", modelName.c_str());
        return nullptr;
    }
    return database->FindByName(animationName);
}
