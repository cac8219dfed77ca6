// The number of damage kinds, in the order of every seven-value array. The
// map objects and the game data both count by it; it lives here so that one
// translation unit can include both.
#pragma once

inline constexpr int kDamageKinds = 7;
