// The zone editor's operations on ".mob" records: move, remove, apply and
// mark moved, carried out on the server world's objects and effects.
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/mob_records.h"

// Shifts the record first, then leaves it to the overriding Apply to bring the world in line.
void CMobRecord::MoveBy(const Vector3& delta, IMobEditWorld& world) {
    position.x += delta.x;
    position.y += delta.y;
    position.z += delta.z;
    Apply(world);
}

// The ground is sampled at the new x and y, and a source below it is lifted: with ground at 12.5,
// a z of 10 becomes 12.5 while 15 stays.
void CMobSourceRecord::MoveBy(const Vector3& delta, IMobEditWorld& world) {
    position.x += delta.x;
    position.y += delta.y;
    position.z += delta.z;
    const float ground = world.GetTerrainHeight(position.x, position.y);
    if (position.z < ground)
        position.z = ground;
    Apply(world);
}

// Needs created to be set. Only the hidden bit of the flags changes.
void CMobObjectRecord::PlaceCreated() {
    created->SetLocalOrientation(orientation);
    created->SetMorphCoefficients(morph[0], morph[1], morph[2]);
    created->SetBaseMorph(morph[0], morph[1], morph[2]);
    created->ResetMorph();
    const std::int32_t flags = created->GetFlags();
    created->SetFlags(shown ? (flags & ~kMapObjectHidden) : (flags | kMapObjectHidden));
}

void CMobObjectRecord::Apply(IMobEditWorld& world) {
    if (!created) {
        world.AddMapRecordObject(*this);
        return;
    }
    world.BeginAIMapUpdate();
    // Taken out of the grid while still at the old position and put back at the new one.
    if (InSectorGrid())
        world.RemoveFromSectors(*created);
    created->SetLocalPosition(position);
    PlaceCreated();
    created->MarkChanged(2);
    created->MarkChanged(1);
    if (InSectorGrid())
        world.AddToSectors(*created);
    world.EndAIMapUpdate();
}

void CMobObjectRecord::Remove(IMobEditWorld& world) {
    if (created) {
        world.RemoveObject(id);
        // Cleared so that Apply takes its creating path and builds the object anew from the
        // record.
        created = nullptr;
    }
    Apply(world);
}

void CMobObjectRecord::MarkMoved(IMobEditWorld& /*world*/) {
    if (created)
        created->MarkChanged(2);
}

void CMobUnitRecord::Apply(IMobEditWorld& world) {
    if (!created) {
        world.AddMapRecordObject(*this);
        return;
    }
    // Told the target while the unit still has its old position.
    world.MoveInSectors(*created, position);
    created->SetLocalPosition(position);
    // Leaving and re-entering the grid lets the footprint follow the turn.
    world.RemoveFromSectors(*created);
    PlaceCreated();
    world.AddToSectors(*created);
    // Orders given at the old place are cancelled.
    if (IMapUnit* unit = AsMapUnit(created))
        unit->Stop();
    created->MarkChanged(1);
}

// Rebuilds the fire on each change instead of updating it in place.
void CMobFireRecord::Apply(IMobEditWorld& world) {
    if (created) {
        world.RemoveObject(id);
        created = nullptr;
    }
    world.AddMapRecordObject(*this);
}

void CMobLightRecord::Apply(IMobEditWorld& world) {
    if (world.HasEffect(id))
        world.UpdateLightEffect(id, position, colour, range);
    else
        world.AddMapRecordObject(*this);
}

void CMobParticleSourceRecord::Apply(IMobEditWorld& world) {
    // Type 0 creates no new source, but an existing one is still updated.
    if (world.HasEffect(id))
        world.UpdateParticleEffect(id, position, particleType, strength);
    else if (particleType != 0)
        world.AddMapRecordObject(*this);
}

void CMobSoundRecord::Apply(IMobEditWorld& world) {
    // A sound is replaced, not updated; with no waves left it is just removed.
    if (world.HasEffect(id))
        world.RemoveEffect(id);
    if (!waves.empty())
        world.AddMapRecordObject(*this);
}
