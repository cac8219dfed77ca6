/*
 * Builds registry files of rule constants in memory and saves the sample one. DefaultRules fills a
 * fresh writer section by section, SampleRules adds the difficulty arrays to that result, and
 * WriteSampleRules writes it to disk. A change to a default therefore reaches the sample file too.
 */
#include "writers/rules_config_writer.h"

namespace rulesconfigwriter {

// Returns the writer by value, so each caller gets its own set of keys and can add to it without
// touching another's. The "DifficultyLevels" section is not among them; SampleRules adds it.
regwriter::RegFileWriter DefaultRules() {
    regwriter::RegFileWriter w;
    // The array takes its length from its rows, so a new constant needs only a new row. Whole
    // numbers such as 15.0f still go in as floats, because the loop below calls AddFloat for each
    // row.
    const std::pair<const char*, float> logic[] = {{"GuardStayTime", 10.0f},
                                                   {"SentryStayTime", 10.0f},
                                                   {"FollowMinDist", 2.0f},
                                                   {"FollowMaxDist", 4.0f},
                                                   {"GuardRadius", 10.0f},
                                                   {"CallForHelpRadius", 7.0f},
                                                   {"CallForHelpRadiusDefault", 7.0f},
                                                   {"FollowLimit", 15.0f},
                                                   {"PlayerCallForHelp", 16.0f},
                                                   {"RangedRunDist", 4.0f},
                                                   {"RangedAttackDist", 7.0f},
                                                   {"SwarmRadius", 10.0f}};
    for (const auto& [key, value] : logic)
        w.AddFloat("Logic", key, value);
    // Key spelling is passed on unchanged, spaces included: "HP Val 1" has them while
    // "DamageLevel1" has none, so the names must not be brought to one style.
    const std::pair<const char*, float> rpg[] = {{"HumanCrossAnimationSpeed", 1.0f},
                                                 {"BackstabAdd", 3.0f},
                                                 {"BackstabMult", 0.0f},
                                                 {"RotateSpeedMult", 100.0f},
                                                 {"DamageLevel1", 0.5f},
                                                 {"DamageLevel1Value", 0.5f},
                                                 {"DamageLevel2", 0.0f},
                                                 {"DamageLevel2Value", 0.33f},
                                                 {"DamageLevelRunLimit", 0.5f},
                                                 {"Int1ExpBonus", 0.2f},
                                                 {"HP Val 1", 25.0f},
                                                 {"HP Val 2", 30.0f},
                                                 {"HP Val 3", 50.0f},
                                                 {"HP Val 4", 1.1f},
                                                 {"HP Val 5", 1.61f},
                                                 {"MP Val 1", 25.0f},
                                                 {"MP Val 2", 30.0f},
                                                 {"MP Val 3", 50.0f},
                                                 {"MP Val 4", 1.1f},
                                                 {"MP Val 5", 1.61f},
                                                 {"Skill Val 1", 50.0f},
                                                 {"Skill Val 2", 5.0f},
                                                 {"Perk Power Base", 2.0f},
                                                 {"Consider Modifier", 200.0f},
                                                 {"Consider Log Base", 1.61f},
                                                 {"Item Durability Critical", 0.3f}};
    for (const auto& [key, value] : rpg)
        w.AddFloat("RPG", key, value);
    w.AddFloat("LMP", "Lost Money", 0.1f);
    w.AddFloat("LMP", "Lost XP", 0.1f);
    // The one integer among the defaults; it goes through AddInt and so cannot join the float
    // tables above.
    w.AddInt("Scenario", "QuestsToRespawn", 3);
    return w;
}

regwriter::RegFileWriter SampleRules() {
    regwriter::RegFileWriter w = DefaultRules();
    w.AddFloatArray("DifficultyLevels", "Absorption", {1.0f, 1.0f, 1.0f});
    // The arrays are indexed by difficulty from 0, so the raised factor is the middle one: 1.0,
    // 1.25, 1.0. The other two arrays stay at 1.0 throughout.
    w.AddFloatArray("DifficultyLevels", "Attack", {1.0f, kSampleAttack1, 1.0f});
    w.AddFloatArray("DifficultyLevels", "Defence", {1.0f, 1.0f, 1.0f});
    return w;
}

// Builds the rules anew on each call, so nothing added to an earlier SampleRules result ends up in
// the file.
void WriteSampleRules(const std::string& path) {
    SampleRules().WriteFile(path);
}

} // namespace rulesconfigwriter
