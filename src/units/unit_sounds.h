// The sample names a unit's sounds are made from, as the units database and
// the sound packs agree on them; the unit client half only calls these. A
// random value r runs from 0 to 32767 (the run-time generator's range).
#pragma once

#include <string>
#include <vector>

#include "units/units_database.h"

// Lists the "*.wav" names of resource packs, in the order given; a pack that
// cannot be opened lists nothing. Stands in for the sound manager's listing
// until the sound subsystem gives one.
class CPackSampleLister : public IUnitSampleLister {
public:
    explicit CPackSampleLister(std::vector<std::string> packPaths) : packPaths_(std::move(packPaths)) {}
    void ListFiles(std::vector<std::string>& names, const char* pattern) override;

private:
    std::vector<std::string> packPaths_;
};

// The program's sample packs until the sound manager lists its own: "sfx.res"
// in the resources folder, then "res\speech.res" under the CD folder.
CPackSampleLister MakeProgramSampleLister(const std::string& resourcesPath, const std::string& cdRomPath);

namespace unitsounds {

constexpr int kRandomMax = 32767;
constexpr int kCrawlSampleCount = 6;
// A unit over a bridge steps on this surface.
constexpr int kBridgeSurface = 2;

// The step sample of a unit on ground surface `surface`: the surface's folder
// and a number from 1 to its count; a lying unit crawls instead (except on
// surfaces 6 and 14). False, and no name, when the ground's surface has no
// folder or no samples, or the unit is over a bridge and surface 2 has none.
bool PickStepSample(const UnitStatsRecord& stats, int surface, bool overBridge, bool lying, int r,
                    std::string& name);
// Whether a sound with the chance in percent plays for draw r.
bool RollsChance(int chancePercent, int r);
// The folder of the attack, idle, death and hit sounds: the template
// prototype's own folder when it has one, else its unit-stats record's.
std::string SoundFolder(const UnitPrototype* templatePrototype, const UnitStatsRecord& stats);

std::string AttackSample(const std::string& folder, int number);
std::string IdleSample(const std::string& folder, int number);
std::string DeathSample(const std::string& folder, int number);
std::string HitSample(const std::string& folder, int number);
std::string RangedAttackSample(int number);
std::string MissSample();

} // namespace unitsounds
