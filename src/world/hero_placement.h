// What a hero's unit record is built from, apart from the world.
#pragma once

#include <string>
#include <vector>

class IUnitPrototypeSource;

// The hair number of a prototype as the units database gives it (-1: no
// hair); 1 when the source knows no such prototype.
int HeroHairNumber(IUnitPrototypeSource* source, const std::string& prototype);

// The body parts of a humanoid hero's unit record, in their fixed order: the
// hair part is "hr.NN" with the hair number, and is left out for -1.
std::vector<std::string> HeroBodyPartNames(int hairNumber);
