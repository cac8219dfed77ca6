// The fires of zone files in the server world: a fire's torch takes its
// flame, light and sound from the record, and a flame near the ground also
// gets the "campfire" spell, cast with no caster at the flame point.
#pragma once

class CMobFireRecord;
class CTorchObject;
class CWorldServer;

// The campfire when the flame lies low, then the torch half's settings.
// True when the campfire spell was cast.
bool LightFire(CWorldServer& world, const CMobFireRecord& record, CTorchObject& torch);
// Casts "campfire" at the record's flame point when it lies low enough. A
// spell the world cannot make is logged and skipped. True when cast.
bool LightCampfire(CWorldServer& world, const CMobFireRecord& record);
