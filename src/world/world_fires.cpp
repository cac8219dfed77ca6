/*
 * Turns a zone's fire record into a working fire, casting the campfire spell first and then
 * setting up the torch.
 */
#include "world/world_fires.h"

#include "foundation/error_report.h"
#include "mapobjects/fire_setup.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/torch_object.h"
#include "world/world_server.h"

bool LightCampfire(CWorldServer& world, const CMobFireRecord& record) {
    if (!FireLightsCampfire(record))
        return false;
    ISpellWorks* spells = world.GetLinks().spells;
    // A world without a spell library takes the same failure path as an unknown spell.
    IWorldSpell* spell = spells ? spells->CreateSpell(kCampfireSpell) : nullptr;
    if (!spell) {
        // Zone data must not stop the server: the fire burns without it.
        DebugTrace("Can't create spell \"%s\" for fire %d.\n", kCampfireSpell, record.id);
        return false;
    }
    const Vector3 point = GetFlamePoint(record);
    world.ApplySpell(spell, nullptr, point, nullptr, point, 0);
    // Gives back the reference CreateSpell handed over.
    spells->ReleaseSpell(spell);
    return true;
}

bool LightFire(CWorldServer& world, const CMobFireRecord& record, CTorchObject& torch) {
    const bool lit = LightCampfire(world, record);
    // Runs even when no campfire was lit.
    SetUpFireHalf(record, torch);
    return lit;
}
