// The records of a zone's map-object file become world objects: placed
// objects, units, levers, fires and magic traps through the map-object
// manager, light, sound and particle sources through the effect maker.
#include "world/world_record_objects.h"
#include "world/world_unit_server.h"

#include <algorithm>
#include <cmath>

#include "ai/sector_grid.h"
#include "ai/unit_logic.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/trap_objects.h"
#include "mapobjects/unit_record.h"
#include "models/figure_manager.h"
#include "models/model_set.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_prototype_source.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/world_fires.h"
#include "world/world_map_objects.h"
#include "world/world_server.h"

// Entry and object are counted together: each reference on the entry also holds one on the object,
// so object_ stays valid as long as someone holds the entry.
void CWorldMapObjectEntry::AddRef() {
    ++refs_;
    object_.AddRef();
}

// The entry's own count is settled before the object is let go, and object_ is not used after
// that. Once the entry has deleted itself, no member may be touched, so nothing can follow the
// delete.
void CWorldMapObjectEntry::Release() {
    const bool last = --refs_ == 0;
    object_.Release();
    if (last)
        delete this;
}

std::int32_t CWorldMapObjectEntry::GetId() const {
    return object_.GetKey();
}

int CWorldMapObjectEntry::GetClassCode() const {
    return object_.GetClassCode();
}

int CWorldMapObjectEntry::GetTypeCode() const {
    return object_.GetType();
}

std::int32_t CWorldMapObjectEntry::GetFlags() const {
    return object_.GetFlags();
}

void CWorldMapObjectEntry::SetFlags(std::int32_t flags) {
    object_.SetFlags(flags);
}

Vector3 CWorldMapObjectEntry::GetPosition() const {
    return object_.GetPosition();
}

float CWorldMapObjectEntry::GetOrientation() const {
    // The turn about the vertical axis.
    const Quaternion& q = object_.GetLocalOrientation();
    // A quarter turn has z and w both near 0.7071: atan2 gives pi/4, and doubling it gives pi/2.
    // This is exact only while x and y are zero; any tilt they hold is ignored. The result lies
    // between -2 pi and 2 pi and is not brought into a single turn.
    return 2.0f * std::atan2(q.z, q.w);
}

int CWorldMapObjectEntry::Segment() {
    return object_.Segment();
}

bool CWorldMapObjectEntry::IsBusy() const {
    const CUnitServer* half = FindUnitHalf(&object_);
    return half && half->IsBusy();
}

std::int32_t CWorldMapObjectEntry::GetActivityCounter() const {
    return object_.GetActivityCounter();
}

void CWorldMapObjectEntry::SetActivityCounter(std::int32_t counter) {
    object_.SetActivityCounter(counter);
}

std::int32_t CWorldMapObjectEntry::GetChangeTick() const {
    return object_.GetLastChangeTick();
}

// Magic traps are skipped because AddMapRecordObject does not put them into the sector grid. Other
// objects leave the grid before they are detached, and a unit also gives up its player so that it
// no longer points to one.
void CWorldMapObjectEntry::Detach() {
    if (grid_ && object_.GetClassCode() != CMagicTrapObject::kClassCode)
        grid_->RemoveObject(&object_);
    object_.Detach();
    if (IMapUnit* unit = AsMapUnit(&object_))
        unit->ClearPlayer();
}

bool CWorldMapObjectEntry::IsDead() const {
    return object_.IsDead();
}

// Works from the list in the brain's current record, so an object without a brain sees nothing.
// References that no longer give an object are passed over.
bool CWorldMapObjectEntry::SeesObject(std::int32_t id) const {
    const CUnitLogic* brain = FindUnitBrain(&object_);
    if (!brain)
        return false;
    for (const CObjectRef& ref : brain->GetRecord().seen)
        if (const CBaseObject* seen = ref.Get(); seen && seen->GetKey() == id)
            return true;
    return false;
}

// Objects that are not units report 0, which cannot be told apart from a unit of side 0.
int CWorldMapObjectEntry::GetSide() const {
    IMapUnit* unit = AsMapUnit(&object_);
    return unit ? unit->GetSide() : 0;
}

IMapUnit* CWorldMapObjectEntry::GetMapUnit() {
    return AsMapUnit(&object_);
}

bool CWorldMapObjectEntry::IsDynamicObject() const {
    return object_.IsDynamic();
}

void CWorldMapObjectEntry::OnObjectRemoved(IWorldObject& removed) {
    if (CMapObject* gone = removed.GetMapObject())
        object_.OnObjectRemoved(gone);
}

namespace {

constexpr std::int32_t kFlagsHiddenBit = 0x8;

// Call this only for records that pass IsSourceRecord: any other type would fall to the default
// and be taken for a particle source.
int SourceEffectCode(const CMobRecord& record) {
    switch (record.GetTypeCode()) {
    case mobrecordtype::kLight:
        return 'K';
    case mobrecordtype::kSound:
        return static_cast<const CMobSoundRecord&>(record).ambient ? 'I' : 'H';
    default:
        return 'J';
    }
}

bool IsSourceRecord(int type) {
    return type == mobrecordtype::kLight || type == mobrecordtype::kSound ||
           type == mobrecordtype::kParticleSource;
}

} // namespace

// A model counts as present when its set holds a part file of the same name, or, when there is no
// such set, when the manager can open the name with ".lnk" added. Once a set is loaded its answer
// is final and the ".lnk" file is not tried. A null manager or one of another type gives false.
bool WorldHasModel(CBaseManager* figures, const std::string& model) {
    auto* manager = dynamic_cast<CFigureManager*>(figures);
    if (!manager)
        return false;
    int size = 0;
    if (CModelSet* set = manager->LoadModelSet(model)) {
        const void* data = set->GetParts().OpenFile(model.c_str(), &size);
        if (data)
            set->GetParts().CloseFile(data);
        // The data is closed already; the pointer is only compared with null here and must not be
        // read.
        return data != nullptr;
    }
    const void* data = manager->OpenFile((model + ".lnk").c_str(), &size);
    if (data)
        manager->CloseFile(data);
    return data != nullptr;
}

namespace {

// Lets go of an object made for a record that does not become part of the world.
void Discard(CMapObject& object) {
    // The count goes up and back down, so an object that nobody else holds meets its last Release
    // here.
    object.AddRef();
    object.Release();
}

} // namespace

// Returns the id of the new object or effect, or -1 when the record is refused or not wanted in
// this load. The order matters: checks that need no object come first, then the object is made,
// filled from its prototype and its record, placed, and only then given to the world. The record
// is changed too: it receives the object in created and, if it had none, its id.
int CWorldServer::AddMapRecordObject(CMobRecord& record) {
    const int type = record.GetTypeCode();
    if (IsSourceRecord(type)) {
        if (!scriptsFromObjectFile_ || !links_.sourceEffects)
            return -1;
        IWorldEffect* effect = links_.sourceEffects->CreateSourceEffect(SourceEffectCode(record), record);
        if (!effect)
            return -1;
        // A source over an effect already under its id replaces that effect.
        AddEffect(*effect);
        // AddEffect must come before this: the world's hold on the effect keeps it alive after our
        // reference is dropped, and the id is still read from it.
        effect->Release();
        return effect->GetId();
    }
    // Relies on the order of the mobrecordtype constants. What passes is cast to CMobObjectRecord
    // below without a check, so a new type between these two must have a record derived from it.
    if (type < mobrecordtype::kObject || type > mobrecordtype::kPlacedTrap || !mapObjects_->IsCreated())
        return -1;
    if (record.id != -1 && objects_.Find(record.id)) {
        EventLog << "Map-object record " << record.id << " refused: the id is already in use" << std::endl;
        return -1;
    }
    auto& fields = static_cast<CMobObjectRecord&>(record);
    // Hostility masks hold one bit per side: a unit of another side could be
    // nobody's enemy, or the wrong side's.
    if (type == mobrecordtype::kUnit && fields.side > CUnit::kMaxSide) {
        EventLog << "Map-object record " << record.id << " refused: side " << int(fields.side)
                 << " is outside 0..31" << std::endl;
        return -1;
    }
    // Magic traps are exempt because their branch returns before a model name is set or figure
    // parts are loaded.
    if (type != mobrecordtype::kMagicTrap &&
        !WorldHasModel(mapObjects_->GetFigureManager(), fields.modelName)) {
        EventLog << "Map-object record " << record.id << " refused: no model \"" << fields.modelName << "\""
                 << std::endl;
        return -1;
    }
    CMapObjectManager& manager = mapObjects_->GetManager();
    auto* object = dynamic_cast<CMapObject*>(manager.RegisterInstant(fields.kind, record.id));
    if (!object) {
        EventLog << "Map-object record of kind " << fields.kind << " refused: no such object" << std::endl;
        return -1;
    }
    // A script name alone is enough to make an object dynamic. The flag has to be set before
    // IsDynamic is asked below, as that answer decides whether the object is kept.
    if (type != mobrecordtype::kFire && type != mobrecordtype::kMagicTrap &&
        (fields.dynamic || !fields.scriptName.empty()))
        object->SetFlags(object->GetFlags() | kMapObjectDynamic);
    const bool dynamic = object->IsDynamic();
    // Dynamic and static objects depend on separate switches. With scriptsFromObjectFile_ off and
    // objectFileNew_ on, a scripted object is discarded while a plain one from the same file is
    // kept. The record is not yet changed at this point.
    if ((dynamic && !scriptsFromObjectFile_) || (!dynamic && !objectFileNew_)) {
        Discard(*object);
        return -1;
    }
    const std::int32_t id = object->GetKey();
    if (record.id == -1)
        record.id = id;
    record.created = object;

    // Nothing else owns the entry until AddObject gets it, so no return may be put in between.
    auto* entry = new CWorldMapObjectEntry(*object, &aiMap_.GetMap().GetSectorGrid());
    const bool isUnit = object->GetClassCode() == kWorldUnitClassCode;
    IMapUnit* unit = AsMapUnit(object);

    // A trap takes the short way: no model, script, prototype or place in the sector grid. It is
    // always hidden, whatever the record's shown field says.
    if (type == mobrecordtype::kMagicTrap) {
        object->ResetStateBaseline();
        object->MarkChanged(2);
        object->SetFlags(object->GetFlags() | kFlagsHiddenBit);
        AddObject(*entry, WorldObjectPlacement{false, false});
        SetUnitActive(*entry);
        if (object->GetFlags() & kMapObjectStateChanged)
            object->PrepareStateUpdate();
        if (auto* trap = dynamic_cast<CMagicTrapObject*>(object))
            trap->SetFromRecord(static_cast<const CMobMagicTrapRecord&>(record));
        return id;
    }

    object->SetModelName(fields.modelName);
    object->SetScriptName(fields.scriptName);
    // The players' copies are made with these looks.
    if (CMapObjectServer* half = object->GetServerHalf()) {
        half->SetTextureSets(fields.primaryTextureSet, fields.secondaryTextureSet);
        half->GetPartNames() = fields.bodyparts;
    }
    if (isUnit && unit) {
        object->SetParametersFromPrototype(static_cast<CMobUnitRecord&>(record).unitPrototype.c_str());
    } else {
        object->SetParametersFromPrototype(fields.prototypeName.c_str());
    }
    object->ResetStateBaseline();
    object->RecalculateParameters(false);

    if (type == mobrecordtype::kUnit && unit) {
        auto& unitRecord = static_cast<CMobUnitRecord&>(record);
        unit->ClearPlayer();
        unit->SetSide(fields.side);
        unit->SetEnemySides(GetSideRelations().GetHostileMask(fields.side));
        manager.ApplyPrototype(*object, unitRecord.unitPrototype);
        manager.EquipFromPrototype(*object, unitRecord.unitPrototype);
        // Comes after the prototype's values and equipment, so that what the record states for
        // this one unit overrides them.
        ApplyUnitRecord(unitRecord, *object, links_.items);
        if (auto* source = dynamic_cast<CUnitPrototypeSource*>(links_.prototypes))
            TakeAnimationSpeeds(object, source->GetDatabase().FindPrototypeIndex(unitRecord.unitPrototype));
        // The prototype's block came after the first recalculation: a unit
        // the record gives no values of its own takes the block whole now,
        // with current speed and senses worked out and every location at
        // full health, before its first tick.
        if (!UnitRecordHasStats(unitRecord))
            if (auto* placed = dynamic_cast<CUnit*>(object))
                if (CUnitServer* half = placed->GetServerUnitHalf())
                    half->SetStats(placed->GetUnitStats());
        object->MarkChanged(5);
        object->MarkChanged(6);
        object->MarkChanged(11);
    } else if (type == mobrecordtype::kLever) {
        if (auto* lever = dynamic_cast<CLeverObject*>(object))
            lever->SetFromRecord(static_cast<const CMobLeverRecord&>(record));
        object->MarkChanged(5);
    } else if (type == mobrecordtype::kFire) {
        // A flame near the ground also lights a campfire.
        if (auto* torch = dynamic_cast<CTorchObject*>(object))
            LightFire(*this, static_cast<const CMobFireRecord&>(record), *torch);
        manager.ApplyDefaultParameters(*object);
    } else {
        manager.ApplyDefaultParameters(*object);
    }

    object->SetMorphCoefficients(fields.morph[0], fields.morph[1], fields.morph[2]);
    object->SetBaseMorph(fields.morph[0], fields.morph[1], fields.morph[2]);
    object->ResetMorph();
    object->SetLocalPosition(record.position);
    object->SetLocalOrientation(record.orientation);
    if (type == mobrecordtype::kFire) {
        // Block 4 carries the torch half's flame, light and sound: without
        // it the players' copies burn with nothing.
        object->MarkChanged(2);
        object->MarkChanged(4);
    } else {
        // Every object here marks block 2, which passes the test by being below 4. Blocks 6, 7 and
        // 8 are marked for units only, so a plain object marks 2 and a unit marks all four.
        for (int block : {2, 6, 7, 8})
            if (block < 4 || isUnit)
                object->MarkChanged(block);
    }
    if (!fields.shown)
        object->SetFlags(object->GetFlags() | kFlagsHiddenBit);
    // The parts must be loaded before a unit is measured, since MeasureFigure works on the unit's
    // figure.
    object->LoadFigureParts(fields.modelName);
    if (auto* measured = dynamic_cast<CUnit*>(object))
        measured->MeasureFigure();
    if (unit)
        unit->Stop();

    AddObject(*entry, WorldObjectPlacement{false, !fields.scriptName.empty()});
    // Entered only now that the position is set, so that the grid files the object where it
    // stands. Detach takes it out again.
    aiMap_.GetMap().GetSectorGrid().AddObject(object);
    if (object->GetFlags() & kMapObjectStateChanged)
        object->PrepareStateUpdate();
    if (type == mobrecordtype::kLever || type == mobrecordtype::kPlacedTrap || type == mobrecordtype::kFire) {
        SetUnitActive(*entry);
    }
    return id;
}

// A dead object or one without a brain answers false and changes nothing. Otherwise the level is
// handed on as it is to choose the brain's record, and SeesObject then reads from that record.
bool CWorldMapObjectEntry::OnAlarm(int level) {
    CUnitLogic* brain = FindUnitBrain(&object_);
    if (!brain || object_.IsDead())
        return false;
    brain->SwitchRecord(level);
    return true;
}
