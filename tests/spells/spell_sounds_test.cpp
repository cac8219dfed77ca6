// The sample sound pack holds every sound a spell plays over its whole life:
// each type is run from its start to its end against the recording world
// (missiles arrive), and each sound and sequence name it asked for must be
// in the pack, found as the platform finds names (case-insensitively).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "spell_fakes.h"
#include "spells/spell_object.h"
#include "writers/sample_sounds.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(SampleSpellSoundsTest, EverySoundASpellPlaysIsInTheSamplePack) {
    std::set<std::string> pack;
    for (const std::string& name : writers::SampleSpellSoundNames())
        EXPECT_TRUE(pack.insert(Lower(name)).second) << "twice: " << name;

    std::set<std::string> asked;
    for (int type = 0; type <= 41; ++type) {
        FakeSpellWorld world;
        FakeUnit& caster = world.Unit(1);
        caster.position = {0.0f, 0.0f, 2.0f};
        caster.player = 0;
        FakeUnit& target = world.Unit(2);
        target.position = {6.0f, 0.0f, 2.0f};
        target.player = 3;
        CSpell spell;
        MakeSpell(spell, type, 10.0f, 12, 3.0f);
        CSpellObject object;
        object.AddRef();
        object.Setup(&world, spell, 1, caster.position, 2, target.position, 1);
        for (int tick = 0; tick < 400 && object.Segment() != 0; ++tick)
            for (auto& [key, effect] : world.effects)
                effect->arrived = true;
        for (const SpellEffectSetup& setup : world.made) {
            if (setup.classCode != kEffectSound && setup.classCode != kEffectSoundSequence)
                continue;
            if (!setup.sound.empty())
                asked.insert(Lower(setup.sound));
            for (const std::string& name : setup.names)
                if (!name.empty())
                    asked.insert(Lower(name));
        }
    }
    // The start, flight and end sounds of the missiles, walls, clouds and
    // bolts at least.
    for (const char* name : {"magic\\firearrow\\end.wav", "magic\\firewall\\circle.wav", "magic\\poison\\end.wav",
                             "magic\\lightning\\start.wav", "magic\\firework\\5.wav"})
        EXPECT_TRUE(asked.count(name)) << "never asked for: " << name;
    for (const std::string& name : asked)
        EXPECT_TRUE(pack.count(name)) << "missing from the pack: " << name;
}

} // namespace
