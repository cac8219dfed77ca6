/*
 * Builds the byte image of an attack-options table and supplies a filled-in table to feed it.
 * BuildOptionsImage chooses one of three layouts from the version and appends each value through
 * the Put helpers, low byte first. The image carries no version mark, so its reader must already
 * know the version.
 */
#include "writers/attack_options_writer.h"

#include <cstring>

namespace attackoptionswriter {
namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void PutInt(std::vector<std::uint8_t>& out, std::int32_t v) {
    Put32(out, std::uint32_t(v));
}

// The float's bits go out unchanged as one word: 1.5 is 0x3FC00000, written 00 00 C0 3F.
void PutFloat(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}

// No count precedes the eight values, so they take 16 bytes in either form; 32767 is written FF
// 7F.
void PutDamage(std::vector<std::uint8_t>& out, const OptionFields& o) {
    for (std::int16_t v : o.damage) {
        const auto u = std::uint16_t(v);
        out.push_back(std::uint8_t(u));
        out.push_back(std::uint8_t(u >> 8));
    }
}

} // namespace

std::vector<std::uint8_t> BuildOptionsImage(const OptionsFields& options, std::int32_t version) {
    std::vector<std::uint8_t> out;
    if (version < 75)
        return out;
    // Support options and the best rating are dropped here: the sample's five offensive options
    // give 4 + 5 * 24 = 124 bytes.
    if (version < 90) {
        PutInt(out, std::int32_t(options.offensive.size()));
        for (const OptionFields& o : options.offensive) {
            PutInt(out, o.slot);
            PutInt(out, o.discarded);
            PutDamage(out, o);
        }
        return out;
    }
    // Offensive must come first, as nothing in the bytes tells the arrays apart. The sample gives
    // 204 + 84 + 4 = 292 bytes.
    for (const std::vector<OptionFields>* array : {&options.offensive, &options.support}) {
        PutInt(out, std::int32_t(array->size()));
        for (const OptionFields& o : *array) {
            PutInt(out, o.type);
            PutInt(out, o.slot);
            PutFloat(out, o.range);
            PutInt(out, o.extraTargets);
            PutFloat(out, o.radius);
            PutInt(out, o.kindValue);
            PutDamage(out, o);
        }
    }
    PutFloat(out, options.bestRating);
    return out;
}

OptionsFields SampleOptions() {
    OptionsFields f;
    OptionFields natural;
    natural.type = 0;
    natural.slot = -1;
    natural.range = 1.5f;
    natural.damage[1] = 12;
    natural.damage[3] = 4;
    OptionFields bolt;
    bolt.type = 1;
    bolt.slot = 0;
    bolt.range = 15.0f;
    bolt.extraTargets = 1;
    bolt.damage[0] = 32767;
    bolt.damage[2] = 30;
    OptionFields fireball = bolt;
    fireball.type = 2;
    fireball.slot = 2;
    fireball.radius = 3.5f;
    fireball.extraTargets = 0;
    // Range, radius and damage[0] carry over from the copy; damage[2] has to be cleared below or
    // the bolt's 30 would stay.
    OptionFields cloud = fireball;
    cloud.type = 3;
    cloud.slot = 3;
    cloud.kindValue = 40;
    cloud.damage[2] = 0;
    cloud.damage[6] = 5;
    OptionFields curse;
    curse.type = 4;
    curse.slot = 4;
    curse.range = 10.0f;
    curse.kindValue = 25;
    OptionFields haste;
    haste.type = 5;
    haste.slot = 5;
    haste.range = 8.0f;
    haste.kindValue = 9;
    OptionFields heal;
    heal.type = 7;
    heal.slot = 6;
    heal.range = 8.0f;
    heal.radius = 25.0f;
    f.offensive = {natural, bolt, fireball, cloud, curse};
    f.support = {haste, heal};
    f.bestRating = 39.0f;
    return f;
}

} // namespace attackoptionswriter
