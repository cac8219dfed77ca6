// The game-rule constants of "config\ai.reg": distances and times of the unit
// brain, the role-play formulas, the losses of a defeated party and the
// per-difficulty factors. One record for the whole process, set to its defaults
// at start, filled once by start-up and read directly afterwards.
#pragma once

#include <cstdint>
#include <string>

class CFileRegistry;

struct RulesConfig {
    std::uint8_t loaded = 0;

    // "Logic"
    float guardStayTime = 10.0f;
    float sentryStayTime = 10.0f;
    float followMinDist = 2.0f;
    float followMaxDist = 4.0f;
    float guardRadius = 10.0f;
    float callForHelpRadius = 7.0f;
    float callForHelpRadiusDefault = 7.0f;
    float followLimit = 15.0f;
    float playerCallForHelp = 16.0f;
    float rangedRunDist = 4.0f;
    float rangedAttackDist = 7.0f;
    float swarmRadius = 10.0f;

    // "RPG"
    float humanCrossAnimationSpeed = 1.0f;
    float backstabAdd = 3.0f;
    float backstabMult = 0.0f;
    float rotateSpeedMult = 100.0f;
    float damageLevel1 = 0.5f;
    float damageLevel1Value = 0.5f;
    float damageLevel2 = 0.0f;
    float damageLevel2Value = 0.33f;
    float damageLevelRunLimit = 0.5f;
    float int1ExpBonus = 0.2f;
    float hpVal[5] = {25.0f, 30.0f, 50.0f, 1.1f, 1.61f};
    float mpVal[5] = {25.0f, 30.0f, 50.0f, 1.1f, 1.61f};
    float skillVal1 = 50.0f;
    float skillVal2 = 5.0f;
    float perkPowerBase = 2.0f;
    float considerModifier = 200.0f;
    float considerLogBase = 1.61f;

    // "LMP"
    float lostMoney = 0.1f;
    float lostXp = 0.1f;

    // "Scenario"
    std::int32_t questsToRespawn = 3;

    float itemDurabilityCritical = 0.3f;

    // "DifficultyLevels", indexed by difficulty 0..2.
    float absorption[3] = {1.0f, 1.0f, 1.0f};
    float attack[3] = {1.0f, 1.0f, 1.0f};
    float defence[3] = {1.0f, 1.0f, 1.0f};

    // Reads the file once; later calls do nothing. A missing or damaged file,
    // a missing key or a value of another type keeps the default; so does a
    // value the formulas cannot use (a zero divisor, a logarithm of a value
    // that is not positive, a logarithm base of 1), with a log line naming it.
    void Load(const std::string& path);
    // The same over a registry already opened (also sets the loaded flag).
    void LoadFrom(const CFileRegistry& registry);
};

// The process-wide record.
RulesConfig& GetRulesConfig();
// Back to the defaults, loaded flag cleared (tests, and a fresh start).
void ResetRulesConfig();

// A difficulty level clamped to the factor arrays' range 0..2.
int ClampDifficulty(int level);

// The consider level of a unit with this experience: log(experience /
// "Consider Modifier") / log("Consider Log Base"), rounded to the nearest
// integer. Experience at or below 0 gives kNoConsiderLevel, below every real one.
constexpr int kNoConsiderLevel = -1000;
int ComputeConsiderLevel(const RulesConfig& rules, float experience);
