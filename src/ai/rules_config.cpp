/*
 * Fills one process-wide record of game-rule numbers from a registry and works out consider levels
 * from such a record. Load opens the registry and hands it to LoadFrom, which passes each scalar
 * field's present value as the fallback for its key. Values that end up as divisors or in
 * logarithms go through a guard on the way in, so the formulas can use them directly. The loaded
 * flag stops a second Load, until ResetRulesConfig clears it.
 */
#include "ai/rules_config.h"

#include "foundation/file_registry.h"
#include "services/log_channels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

RulesConfig g_rules;

enum class Guard { None, NonZero, Positive, LogBase };

// Guard::None lets everything through, even NaN or infinity. LogBase refuses 1 because log(1) is 0
// and the formulas divide by the logarithm of the base.
bool Usable(float v, Guard guard) {
    switch (guard) {
    case Guard::None:
        return true;
    case Guard::NonZero:
        return std::isfinite(v) && v != 0.0f;
    case Guard::Positive:
        return std::isfinite(v) && v > 0.0f;
    case Guard::LogBase:
        return std::isfinite(v) && v > 0.0f && v != 1.0f;
    }
    return false;
}

// The field is both fallback and target, so it must hold its default before the call. A refused
// value leaves it as it was.
void ReadFloat(const CFileRegistry& reg, const char* section, const char* key, float& field,
               Guard guard = Guard::None) {
    const float v = reg.GetFloat(section, key, field);
    if (Usable(v, guard)) {
        field = v;
        return;
    }
    AiLog << "RulesConfig: \"" << key << "\" cannot be used by the formulas; the default stays\n"
          << std::flush;
}

// Unlike ReadFloat, this resets the factors to 1 before reading, so a missing key or a short array
// leaves 1 in the unread places: {0.5, 0.8} gives 0.5, 0.8, 1. Entries past the third are ignored.
void ReadFactors(const CFileRegistry& reg, const char* key, float (&factors)[3]) {
    factors[0] = factors[1] = factors[2] = 1.0f;
    std::vector<float> values;
    if (!reg.GetFloatArray("DifficultyLevels", key, values))
        return;
    const std::size_t n = std::min<std::size_t>(values.size(), 3);
    for (std::size_t i = 0; i < n; ++i)
        factors[i] = values[i];
}

} // namespace

RulesConfig& GetRulesConfig() {
    return g_rules;
}

// Assigns in place, so references from GetRulesConfig stay valid and see the defaults.
void ResetRulesConfig() {
    g_rules = RulesConfig{};
}

int ClampDifficulty(int level) {
    return std::clamp(level, 0, 2);
}

void RulesConfig::Load(const std::string& path) {
    if (loaded)
        return;
    CFileRegistry reg;
    // A missing or foreign file reads as empty: every value keeps its default.
    reg.IsValid(path.c_str());
    LoadFrom(reg);
}

void RulesConfig::LoadFrom(const CFileRegistry& reg) {
    // Set whether or not any key is found. Only Load tests the flag; a direct second LoadFrom
    // reads again over the present values.
    loaded = 1;
    const char* logic = "Logic";
    ReadFloat(reg, logic, "GuardStayTime", guardStayTime);
    ReadFloat(reg, logic, "SentryStayTime", sentryStayTime);
    ReadFloat(reg, logic, "FollowMinDist", followMinDist);
    ReadFloat(reg, logic, "FollowMaxDist", followMaxDist);
    ReadFloat(reg, logic, "GuardRadius", guardRadius);
    ReadFloat(reg, logic, "CallForHelpRadius", callForHelpRadius);
    ReadFloat(reg, logic, "CallForHelpRadiusDefault", callForHelpRadiusDefault);
    ReadFloat(reg, logic, "FollowLimit", followLimit);
    ReadFloat(reg, logic, "PlayerCallForHelp", playerCallForHelp);
    ReadFloat(reg, logic, "RangedRunDist", rangedRunDist);
    ReadFloat(reg, logic, "RangedAttackDist", rangedAttackDist);
    ReadFloat(reg, logic, "SwarmRadius", swarmRadius);

    const char* rpg = "RPG";
    ReadFloat(reg, rpg, "HumanCrossAnimationSpeed", humanCrossAnimationSpeed);
    ReadFloat(reg, rpg, "BackstabAdd", backstabAdd);
    ReadFloat(reg, rpg, "BackstabMult", backstabMult);
    ReadFloat(reg, rpg, "RotateSpeedMult", rotateSpeedMult);
    ReadFloat(reg, rpg, "DamageLevel1", damageLevel1);
    ReadFloat(reg, rpg, "DamageLevel1Value", damageLevel1Value);
    ReadFloat(reg, rpg, "DamageLevel2", damageLevel2);
    ReadFloat(reg, rpg, "DamageLevel2Value", damageLevel2Value);
    ReadFloat(reg, rpg, "DamageLevelRunLimit", damageLevelRunLimit);
    ReadFloat(reg, rpg, "Int1ExpBonus", int1ExpBonus);
    // Keys 1 and 3 divide, 3 is also under a logarithm, 5 is a logarithm base.
    static const Guard kValGuards[5] = {Guard::NonZero, Guard::None, Guard::Positive, Guard::None,
                                        Guard::LogBase};
    static const char* const kHpKeys[5] = {"HP Val 1", "HP Val 2", "HP Val 3", "HP Val 4", "HP Val 5"};
    static const char* const kMpKeys[5] = {"MP Val 1", "MP Val 2", "MP Val 3", "MP Val 4", "MP Val 5"};
    for (int i = 0; i < 5; ++i)
        ReadFloat(reg, rpg, kHpKeys[i], hpVal[i], kValGuards[i]);
    for (int i = 0; i < 5; ++i)
        ReadFloat(reg, rpg, kMpKeys[i], mpVal[i], kValGuards[i]);
    ReadFloat(reg, rpg, "Skill Val 1", skillVal1);
    ReadFloat(reg, rpg, "Skill Val 2", skillVal2, Guard::NonZero);
    ReadFloat(reg, rpg, "Perk Power Base", perkPowerBase);
    ReadFloat(reg, rpg, "Consider Modifier", considerModifier, Guard::Positive);
    ReadFloat(reg, rpg, "Consider Log Base", considerLogBase, Guard::LogBase);
    ReadFloat(reg, rpg, "Item Durability Critical", itemDurabilityCritical);

    questsToRespawn = reg.GetInt("Scenario", "QuestsToRespawn", questsToRespawn);

    ReadFloat(reg, "LMP", "Lost Money", lostMoney);
    ReadFloat(reg, "LMP", "Lost XP", lostXp);

    ReadFactors(reg, "Absorption", absorption);
    ReadFactors(reg, "Attack", attack);
    ReadFactors(reg, "Defence", defence);
}

int ComputeConsiderLevel(const RulesConfig& rules, float experience) {
    // Written as a negated comparison so that NaN is turned away too.
    if (!(experience > 0.0f))
        return kNoConsiderLevel;
    // With the defaults 200 and 1.61, experience 200 gives log(1) = 0, 322 gives 1, and 100 gives
    // about -1.46, which rounds to -1.
    const double level =
        std::log(double(experience) / rules.considerModifier) / std::log(double(rules.considerLogBase));
    // Catches infinite experience, and a record filled by hand with a log base of 1.
    if (!std::isfinite(level))
        return kNoConsiderLevel;
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    return static_cast<int>(std::nearbyint(std::clamp(level, -1000.0, 1000.0)));
}
