/*
 * Builds the relative paths of unit sounds and lists samples from resource packs. The pickers turn
 * a caller's random draw into a sample number or a yes or no, so they keep no state and the same
 * draw gives the same answer. Folder names come from the unit's records, and the name functions
 * only join text without checking that a sample exists.
 */
#include "units/unit_sounds.h"

#include "foundation/resource_pack.h"

// Replaces the caller's list. Names found in several packs stay in it as duplicates.
void CPackSampleLister::ListFiles(std::vector<std::string>& names, const char* pattern) {
    names.clear();
    for (const std::string& path : packPaths_) {
        CMappedResource pack;
        if (!pack.TryOpenResource(path.c_str(), 0))
            continue;
        std::vector<std::string> found;
        pack.ListNames(found, pattern);
        names.insert(names.end(), found.begin(), found.end());
        pack.Close();
    }
}

CPackSampleLister MakeProgramSampleLister(const std::string& resourcesPath, const std::string& cdRomPath) {
    return CPackSampleLister({resourcesPath + "sfx.res", cdRomPath + "res\\speech.res"});
}

namespace unitsounds {

namespace {

// 1 to count for r in 0..32767.
int PickNumber(int count, int r) {
    // The product is 64-bit. Count 6 and r 16384 give 3, hence sample 4. The largest r gives count
    // itself, which the remainder wraps back to sample 1. Count must be above 0.
    return static_cast<int>(static_cast<long long>(count) * r / kRandomMax % count) + 1;
}

// The sample count of a surface; 0 for a surface without a folder.
int CountOf(const UnitStatsRecord& stats, int surface) {
    // Both lists are checked, so a positive count also proves that the folder index is valid.
    if (surface < 0 || static_cast<std::size_t>(surface) >= stats.stepCounts.size() ||
        static_cast<std::size_t>(surface) >= stats.stepFolders.size())
        return 0;
    return stats.stepCounts[static_cast<std::size_t>(surface)];
}

std::string Numbered(const std::string& folder, const char* kind, int number) {
    return folder + "\\" + kind + "\\" + std::to_string(number) + ".wav";
}

} // namespace

bool PickStepSample(const UnitStatsRecord& stats, int surface, bool overBridge, bool lying, int r,
                    std::string& name) {
    name.clear();
    if (CountOf(stats, surface) <= 0)
        return false;
    if (overBridge)
        surface = kBridgeSurface;
    // Tested after the bridge has replaced the surface, so a unit lying on a bridge over surface 6
    // still crawls.
    if (lying && surface != 6 && surface != 14) {
        name = "steps\\human\\crawl\\" + std::to_string(PickNumber(kCrawlSampleCount, r)) + ".wav";
        return true;
    }
    // Over a bridge the count is looked at again: surface 2 may have none.
    const int count = CountOf(stats, surface);
    if (count <= 0)
        return false;
    name = stats.stepFolders[static_cast<std::size_t>(surface)] + "\\" +
           std::to_string(PickNumber(count, r)) + ".wav";
    return true;
}

bool RollsChance(int chancePercent, int r) {
    // For a chance of 25, draw 8191 gives 24 and plays while 8192 gives 25 and does not. The
    // remainder turns the 100 of the largest draw into 0.
    return r * 100 / kRandomMax % 100 < chancePercent;
}

std::string SoundFolder(const UnitPrototype* templatePrototype, const UnitStatsRecord& stats) {
    if (templatePrototype && !templatePrototype->soundFolder.empty())
        return templatePrototype->soundFolder;
    return stats.soundFolder;
}

std::string AttackSample(const std::string& folder, int number) {
    return Numbered(folder, "attack", number);
}

std::string IdleSample(const std::string& folder, int number) {
    return Numbered(folder, "idle", number);
}

std::string DeathSample(const std::string& folder, int number) {
    return Numbered(folder, "death", number);
}

std::string HitSample(const std::string& folder, int number) {
    return Numbered(folder, "hit", number);
}

std::string RangedAttackSample(int number) {
    return "weapons\\" + std::to_string(number) + ".wav";
}

std::string MissSample() {
    return "weapons\\miss.wav";
}

} // namespace unitsounds
