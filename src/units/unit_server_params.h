// The unit's map-object parameters as the server half's rules read them.
#pragma once

class CUnit;
class IPerkSource;
struct ObjectParams;

// False when the unit has no server map half (then nothing is read).
bool ReadUnitParams(CUnit& unit, ObjectParams& out);
void WriteUnitParams(CUnit& unit, const ObjectParams& params);
// The program's perks, as the rules read them.
const IPerkSource* UnitPerks();
