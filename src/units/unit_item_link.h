// The unit's view of a game item: one link per item while a unit holds it,
// so that the same item always gives the same link. The link holds one
// reference on the item for as long as anything holds the link.
#pragma once

#include "units/unit_links.h"

class CBaseObject;
class CItem;

// The link of an item (made on first use), or none for an object that is
// not an item. The caller takes no reference by asking.
IUnitItem* LinkItem(CBaseObject* object);
// The item behind a link made by LinkItem, or none.
CItem* LinkedItem(IUnitItem* link);
// Forgets a link that nothing holds (after a unit refused the item).
void ForgetUnusedLink(IUnitItem* link);
