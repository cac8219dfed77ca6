// A zone file's unit record applied to the unit just made from it: the
// record's own stats block (when it asks for one) replaces part of the
// prototype's parameters and the prototype's equipment, and its item lists
// are given to the unit.
#pragma once

class CMapObject;
class CMobUnitRecord;
class IMapItemFactory;

// Whether the record's stats block is applied: the custom-stats flag and any
// of the fourth stat, the maximum hit points or Actions not zero.
bool UnitRecordHasStats(const CMobUnitRecord& record);
void ApplyUnitRecord(const CMobUnitRecord& record, CMapObject& unit, IMapItemFactory* items);
