#include "writers/units_db_writer.h"

#include "writers/res_writer.h"

namespace unitsdbwriter {

using dbwriter::Record;

Record Armor(const std::string& name, std::int32_t cripplingMask, std::int32_t bodyPartClass) {
    return Record()
        .Text(0, name)
        .Floats(1, {1, 1, 1, 1, 1, 1, 1})
        .Floats(2, {0, 0, 0, 0, 0, 0, 0})
        .Int(3, cripplingMask)
        .Int(4, bodyPartClass);
}

Record HitLocation(const std::string& armorName, float baseMaximum, float weight) {
    return Record().Text(0, armorName).Int(1, 77).Float(2, baseMaximum).Float(3, weight);
}

Record Stats(const std::string& name, std::int32_t objectKind, const std::string& figure) {
    return Record().Text(0, name).Int(1, objectKind).Text(30, figure);
}

Record Prototype(const std::string& name, const std::string& statsName, float hitPoints, float mana) {
    return Record().Text(0, name).Text(1, statsName).Int(2, 99).Float(9, hitPoints).Float(10, mana);
}

Record MoneyDrop(float chance, float minimum, float maximum) {
    return Record().Float(0, chance).Int(1, 0).Float(2, minimum).Float(3, maximum);
}

Record HeroPreset(const std::string& prototypeName, float strength, float dexterity, float intelligence) {
    return Record().Text(0, prototypeName).Float(3, strength).Float(4, dexterity).Float(5, intelligence);
}

std::vector<std::uint8_t> UnitsDatabaseImage(const std::vector<dbwriter::Block>& tables) {
    return dbwriter::DatabaseImage(tables);
}

std::vector<std::uint8_t> SampleUnitsDatabase() {
    const std::vector<std::string> steps = {"steps\\grass", "steps\\stone", "steps\\water"};
    // View angles in degrees: people see a third of the circle ahead, wolves
    // a little more.
    Record human = Stats("human", 50, "unhuma")
                       .Float(6, 120.0f)
                       .Floats(7, {1.0f, 0.8f, 0.5f, 0.25f})
                       .Nested(12, HitLocation("skull", 0.3f, 0.1f))
                       .Nested(13, HitLocation("torso", 1.0f, 0.4f))
                       .Nested(14, HitLocation("arms", 0.4f, 0.1f))
                       .Nested(15, HitLocation("arms", 0.4f, 0.1f))
                       .Nested(16, HitLocation("legs", 0.5f, 0.15f))
                       .Nested(17, HitLocation("legs", 0.5f, 0.15f))
                       .Text(34, "units\\human")
                       .TextList(35, steps)
                       .Int(37, 20)
                       .Int(38, 50)
                       .Int(40, 1);
    Record villagerStats = Stats("villager", 51, "unhuma")
                               .Float(6, 120.0f)
                               .Floats(7, {1.0f, 0.8f, 0.5f, 0.25f})
                               .Nested(12, HitLocation("skull", 0.3f, 0.2f))
                               .Nested(13, HitLocation("torso", 1.0f, 0.8f))
                               .Text(34, "units\\villager")
                               .TextList(35, steps)
                               .Floats(11, {0, 3, 0, 0, 0, 0, 0});
    Record wolf = Stats("wolf", 52, "unwolf")
                      .Float(6, 150.0f)
                      .Floats(7, {1.0f, 0.9f, 0.5f, 0.25f})
                      .Nested(12, HitLocation("hide", 0.4f, 0.25f))
                      .Nested(13, HitLocation("hide", 1.0f, 0.75f))
                      .Text(34, "units\\wolf")
                      .TextList(35, steps)
                      .Floats(11, {0, 4, 0, 0, 0, 0, 0})
                      .Int(40, 2);

    Record hero = Prototype("Hero", "human", 120.0f, 60.0f)
                      .Int(3, 1)
                      .Int(4, 2)
                      .Float(13, 1.0f)
                      .TextList(32, {"Leather Jacket.leather"})
                      .Text(33, "Short Sword.steel")
                      .Text(42, "Hunting Bow.oak");
    // The hero kind a new game's party starts with.
    Record humanHero = Prototype("Human Hero", "human", 120.0f, 60.0f)
                           .Int(3, 1)
                           .Int(4, 2)
                           .Float(13, 1.0f)
                           .TextList(32, {"Leather Jacket.leather"})
                           .Text(33, "Short Sword.steel");
    // A hero kind with a way with animals: its taming skill beats the third
    // step of taming a beast of taming skill 0, and it has the villagers'
    // senses with a keener sight, so that what it is sent to tame or loot
    // is in its sight.
    Record ranger = Prototype("Ranger", "human", 120.0f, 60.0f)
                        .Int(3, 1)
                        .Int(4, 2)
                        .Float(13, 1.0f)
                        .Float(24, 2.0f)
                        .Floats(25, {20.0f, 50.0f, 0.0f, 15.0f, 0.0f, 0.0f})
                        .Floats(26, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
                        .TextList(32, {"Leather Jacket.leather"})
                        .Text(33, "Short Sword.steel");
    // The villager always leaves 25 and its sword; the wolf sometimes a few coins.
    // Villagers and wolves walk, and sense each other: sight and hearing
    // ranges (pairs A), visibility and step noise (pairs B), a short
    // peripheral range. Neither is named, so both fight with their natural
    // attack and damage (the villager's sword only gives her its class and
    // reach): a villager cuts for 3 to 6 with three shares of slashing, a wolf
    // bites harder.
    Record villager = Prototype("Villager", "villager", 40.0f, 0.0f)
                          .Float(13, 1.0f)
                          .Float(15, 10.0f)
                          .Float(17, 2.0f)
                          .Float(19, 3.0f)
                          .Float(20, 3.0f)
                          .Float(24, 2.0f)
                          .Floats(25, {8.0f, 50.0f, 0.0f, 15.0f, 0.0f, 0.0f})
                          .Floats(26, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
                          .Float(21, 10.0f)
                          .Int(41, 1)
                          .Nested(27, MoneyDrop(100.0f, 25.0f, 25.0f))
                          .TextList(29, {"Short Sword.iron"});
    Record beast = Prototype("Wolf", "wolf", 60.0f, 0.0f)
                       .Float(13, 1.4f)
                       .Float(24, 2.0f)
                       .Floats(25, {6.0f, 80.0f, 0.0f, 20.0f, 0.0f, 0.0f})
                       .Floats(26, {1.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f})
                       .Float(15, 12.0f)
                       .Float(19, 3.0f)
                       .Float(20, 4.0f)
                       .Nested(27, MoneyDrop(50.0f, 2.0f, 9.0f))
                       .Nested(28, MoneyDrop(0.0f, 100.0f, 100.0f));

    Record preset = HeroPreset("Hero", 30.0f, 24.0f, 28.0f)
                        .Float(2, 100.0f)
                        .Bytes(6, {10, 5, 0})
                        .Bytes(7, {20, 15, 10, 0, 0, 0, 5, 5})
                        .TextList(9, {"Short Sword.steel"})
                        .Int(13, 50);
    // The new game's hero starts with some experience: without any, the
    // health formula gives it no hit points at all.
    Record humanHeroPreset = HeroPreset("Human Hero", 32.0f, 26.0f, 25.0f)
                                 .Float(2, 100.0f)
                                 .Bytes(6, {10, 5, 0})
                                 .Bytes(7, {20, 15, 10, 0, 0, 0, 5, 5});
    Record rangerPreset = HeroPreset("Ranger", 28.0f, 28.0f, 30.0f)
                              .Float(2, 100.0f)
                              .Bytes(6, {5, 5, 40})
                              .Bytes(7, {20, 15, 10, 0, 0, 0, 5, 5});

    return UnitsDatabaseImage({
        {kArmorTable,
         {Armor("skull", 0x7F, 0), Armor("torso", 0, 1), Armor("arms", 0x03, 2), Armor("legs", 0x03, 3),
          Armor("hide", 0, 1)}},
        {kStatsTable, {human, villagerStats, wolf}},
        {kPrototypeTable, {hero, villager, beast, humanHero, ranger}},
        {kHeroPresetTable, {preset, humanHeroPreset, rangerPreset}},
    });
}

namespace {

// A mono 8-bit PCM wave of `samples` silent samples at 11,025 Hz.
std::vector<std::uint8_t> SilentWave(std::uint32_t samples) {
    std::vector<std::uint8_t> out;
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    text("RIFF");
    reswriter::AppendU32(out, 36 + samples);
    text("WAVE");
    text("fmt ");
    reswriter::AppendU32(out, 16);
    reswriter::AppendU16(out, 1);
    reswriter::AppendU16(out, 1);
    reswriter::AppendU32(out, 11025);
    reswriter::AppendU32(out, 11025);
    reswriter::AppendU16(out, 1);
    reswriter::AppendU16(out, 8);
    text("data");
    reswriter::AppendU32(out, samples);
    out.insert(out.end(), samples, 0x80);
    return out;
}

} // namespace

std::vector<std::uint8_t> SilentWaveBytes(std::uint32_t samples) {
    return SilentWave(samples);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleStepSounds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    for (int i = 1; i <= 4; ++i)
        out.emplace_back("steps\\grass\\" + std::to_string(i) + ".wav", SilentWave(64));
    for (int i = 1; i <= 3; ++i)
        out.emplace_back("steps\\stone\\" + std::to_string(i) + ".wav", SilentWave(64));
    return out;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleUnitSounds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    for (const char* folder : {"units\\human", "units\\villager", "units\\wolf"}) {
        for (const char* event : {"attack", "idle", "death", "hit"}) {
            const int count = std::string(event) == "attack" ? 2 : 1;
            for (int i = 1; i <= count; ++i)
                out.emplace_back(std::string(folder) + "\\" + event + "\\" + std::to_string(i) + ".wav",
                                 SilentWave(256));
        }
    }
    return out;
}

} // namespace unitsdbwriter
