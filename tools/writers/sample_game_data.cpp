/*
 * Builds the sample game databases in memory and writes them as two packs, a small one and a full
 * one. Each table function fills plain structs, turns them into records and returns the bytes of
 * one database image. SampleDatabaseEntries pairs those images with their entry names, and
 * WriteSampleDatabasePacks puts them on disk. The tables refer to one another by text, such as a
 * briefing naming a quest or a scroll naming a spell and a rune, so a renamed record must be
 * renamed wherever it is mentioned.
 */
#include "writers/sample_game_data.h"

#include <filesystem>

#include "writers/effect_model_writer.h"
#include "writers/items_db_writer.h"
#include "writers/levers_db_writer.h"
#include "writers/perks_db_writer.h"
#include "writers/prints_db_writer.h"
#include "writers/quests_db_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_music.h"
#include "writers/spells_db_writer.h"
#include "writers/units_db_writer.h"

namespace gamedatawriter {

namespace {

// Bits of traders 1 to 5: every default trader, single player or
// multiplayer, stocks every sample record.
constexpr std::int32_t kEveryDefaultTrader = 0x1F;

// One row of the spell table. A row put in the middle renumbers those after it and shifts the
// values SampleSpellsDatabase works out from the index.
struct SpellType {
    const char* name;
    const char* identifier;
    // Copied unchanged into the prototype's targetKind; the table holds only 'u' and 't'.
    char target;
};

// Index = spell type.
const SpellType kSpellTypes[42] = {
    {"Fire Arrow", "fa", 'u'},
    {"Lightning", "li", 'u'},
    {"Acid Spit", "as", 'u'},
    {"Fireball", "fb", 't'},
    {"Chain Lightning", "cl", 'u'},
    {"Poison Cloud", "pc", 't'},
    {"Fire Wall", "fw", 't'},
    {"Storm", "st", 't'},
    {"Acid Rain", "ar", 't'},
    {"Heal", "he", 'u'},
    {"Cure", "cu", 'u'},
    {"Shield", "sh", 'u'},
    {"Haste", "ha", 'u'},
    {"Strength", "sr", 'u'},
    {"Light", "lt", 'u'},
    {"Invisibility", "in", 'u'},
    {"Sense Life", "sl", 'u'},
    {"Slow", "sw", 'u'},
    {"Resist", "re", 'u'},
    {"Weakness", "wk", 'u'},
    {"Regenerate", "rg", 'u'},
    {"Mana Well", "mw", 'u'},
    {"Teleport", "tp", 't'},
    {"Recall", "rc", 'u'},
    {"Enlarge", "en", 'u'},
    {"Shrink", "sk", 'u'},
    {"Tame", "tm", 'u'},
    {"Calm", "ca", 'u'},
    {"Detect", "dt", 't'},
    {"Reveal", "rv", 't'},
    {"Blind", "bl", 'u'},
    {"See", "se", 'u'},
    {"Fear", "fe", 'u'},
    {"Courage", "co", 'u'},
    {"Stun", "sn", 'u'},
    {"Wake", "wa", 'u'},
    {"Curse", "cs", 'u'},
    {"Bless", "bs", 'u'},
    {"Drain", "dr", 'u'},
    {"Campfire", "campfire", 't'},
    {"Flame Blast", "fl", 't'},
    {"Lightning Blast", "lb", 't'},
};

// One rune row. kRunes fills the members by position, so their order matters: the Thrift row reads
// as factor -0.25, mana 0, value 25 and skill 2.
struct R {
    const char* name;
    const char* code;
    float factor, mana, value;
    int skill;
};
// The small pack takes rows from the front, so the first five, Range to Duration, are in both
// packs. Range must stay among them, because the sample scroll's descriptor "fa{ra}" uses its
// code.
const R kRunes[] = {
    {"Range", "ra", 0.5f, 1, 10, 1},     {"Targets", "ta", 1, 2, 15, 1},
    {"Area", "aa", 1, 2, 15, 1},         {"Power", "ea", 0.5f, 2, 20, 1},
    {"Duration", "da", 0.5f, 1, 10, 1},  {"Thrift", "ma", -0.25f, 0, 25, 2},
    {"Friends", "ff", 0, 1, 5, 1},       {"Enemies", "fe", 0, 1, 5, 1},
    {"Spare Humans", "fh", 0, 1, 5, 1},  {"Unit Target", "it", 0, 1, 5, 1},
    {"Circle Target", "ic", 0, 1, 5, 1},
};

} // namespace

// The identifier ends the key of the spell's text entry, as in "spell fa" for Fire Arrow.
std::vector<std::pair<std::string, std::string>> SampleSpellNames() {
    std::vector<std::pair<std::string, std::string>> names;
    for (const SpellType& t : kSpellTypes)
        names.emplace_back(t.name, t.identifier);
    return names;
}

// Returns all eleven runes whichever pack is being built, so texts made from the list also cover
// the small pack's five.
std::vector<std::pair<std::string, std::string>> SampleRuneNames() {
    std::vector<std::pair<std::string, std::string>> names;
    for (const R& r : kRunes)
        names.emplace_back(r.name, r.code);
    return names;
}

// The flag shortens just the rune table. Both packs hold all 42 prototypes, so a spell type means
// the same in either.
std::vector<std::uint8_t> SampleSpellsDatabase(bool small) {
    using namespace spellswriter;
    std::vector<dbwriter::Record> prototypes;
    // The bound repeats the size of kSpellTypes and has to change with it: too high reads past the
    // table, too low drops the last types. If the table had fewer rows than its declared size, the
    // rest would hold null name pointers.
    for (int i = 0; i < 42; ++i) {
        Prototype p;
        p.name = kSpellTypes[i].name;
        p.identifier = kSpellTypes[i].identifier;
        p.baseValue = 50.0f + 10.0f * float(i);
        p.school = i % 4;
        p.skillIndex = 7 + i % 4;
        p.manaCost = 5.0f + float(i % 5);
        p.rankCount = 1;
        p.range = 15;
        // These are areas of circles: pi for radius 1, and 4 pi for radius 2 at type 39, the
        // Campfire.
        p.area = i == 39 ? 12.566371f : 3.1415927f;
        p.effect = 10.0f + float(i);
        p.targetKind = kSpellTypes[i].target;
        p.targetCount = 1;
        // Types 0 to 8, Fire Arrow to Acid Rain, get no duration; everything from Heal on gets
        // 200, the two blasts at the end included.
        p.duration = i < 9 ? 0 : 200;
        // Integer division makes three tiers of 14 types: 0 to 13 get level 1, 14 to 27 level 2
        // and 28 to 41 level 3. Type 20 gives 1 + 20 / 14 = 2.
        p.baseSkillLevel = 1 + i / 14;
        p.lightColour = {1.0f, 0.5f, 0.25f};
        p.lightRange = 4;
        p.lightDivisor = 2;
        p.traderMask = kEveryDefaultTrader;
        prototypes.push_back(PrototypeRecord(p));
    }
    std::vector<dbwriter::Record> runes;
    const std::size_t count = small ? 5 : sizeof kRunes / sizeof kRunes[0];
    for (std::size_t i = 0; i < count; ++i) {
        Rune r;
        r.name = kRunes[i].name;
        r.code = kRunes[i].code;
        r.factor = kRunes[i].factor;
        r.mana = kRunes[i].mana;
        r.value = kRunes[i].value;
        r.skillLevel = kRunes[i].skill;
        r.traderMask = kEveryDefaultTrader;
        runes.push_back(RuneRecord(r));
    }
    return SpellsImage(prototypes, runes);
}

// Weapons, armour and quick items name a material type, not a material: the sword's "metal" is the
// type of both iron and steel.
std::vector<std::uint8_t> SampleItemsDatabase(bool /*small*/) {
    using namespace itemswriter;
    ItemsFile file;
    const char* materialNames[] = {"iron", "steel", "leather", "oak"};
    const char* materialTypes[] = {"metal", "metal", "hide", "wood"};
    for (int i = 0; i < 4; ++i) {
        Material m;
        m.name = materialNames[i];
        m.materialType = materialTypes[i];
        // The first two letters give "ir", "st", "le" and "oa". A new material that starts like
        // one of these would share its word.
        m.textureWord = std::string(materialNames[i]).substr(0, 2);
        // Number, value and damage factor all follow the position, so reordering the names changes
        // them together. Oak, at 3, gets 5 per unit and a factor of 1.75.
        m.number = i;
        m.valuePerUnit = 2.0f + float(i);
        m.damageFactor = 1.0f + 0.25f * float(i);
        m.traderMask = kEveryDefaultTrader;
        file.materials.push_back(MaterialRecord(m));
    }
    Weapon sword;
    sword.name = "short sword";
    sword.klass = 0;
    sword.materialType = "metal";
    sword.modelNumber = 1;
    sword.baseValue = 40;
    sword.weight = 2;
    sword.durability = 100;
    sword.materialAmount = 3;
    sword.materialFlag = 1;
    sword.traderMask = kEveryDefaultTrader;
    sword.reach = 1.2f;
    sword.minDamage = 6;
    sword.damageSpread = 4;
    // A single 1 picks one of seven damage kinds. The positions agree with the "damage_" texts,
    // where 1 is slashing and 0, used by the bow, is piercing.
    sword.damageFactors = {0, 1, 0, 0, 0, 0, 0};
    sword.skillBonus = std::array<std::uint8_t, 8>{2, 0, 0, 0, 0, 0, 0, 0};
    // The bow starts as a copy, so the price, weight, reach, damage and trader mask set above
    // carry over. A change to the sword reaches the bow too, unless the bow sets that field below.
    Weapon bow = sword;
    bow.name = "hunting bow";
    bow.klass = 5;
    bow.materialType = "wood";
    bow.modelNumber = 2;
    bow.damageFactors = {1, 0, 0, 0, 0, 0, 0};
    bow.skillBonus = std::array<std::uint8_t, 8>{0, 2, 0, 0, 0, 0, 0, 0};
    file.weapons = {WeaponRecord(sword), WeaponRecord(bow)};

    Armor jacket;
    jacket.name = "leather jacket";
    jacket.klass = 1;
    jacket.materialType = "hide";
    jacket.modelNumber = 1;
    jacket.baseValue = 30;
    jacket.durability = 80;
    jacket.materialAmount = 2;
    jacket.materialFlag = 1;
    jacket.traderMask = kEveryDefaultTrader;
    jacket.protection1 = {1, {2, 2, 1, 1, 0, 0, 0}, 0};
    jacket.protection2 = {1, {1, 1, 1, 0, 0, 0, 0}, 0};
    file.armors = {ArmorRecord(jacket)};

    QuickItem potion;
    potion.name = "potion";
    potion.materialType = "none";
    potion.subtype = 1;
    potion.baseValue = 10;
    potion.traderMask = kEveryDefaultTrader;
    QuickItem wand;
    wand.name = "wand";
    wand.materialType = "wood";
    wand.subtype = 5;
    wand.magicEnergy = 50;
    wand.magicLevel = 3;
    wand.materialFlag = 1;
    wand.traderMask = kEveryDefaultTrader;
    QuickItem scroll;
    scroll.name = "scroll";
    scroll.materialType = "none";
    scroll.subtype = 8;
    // A spell identifier with a rune code in braces: Fire Arrow with the Range rune.
    scroll.spellDescriptor = "fa{ra}";
    scroll.traderMask = kEveryDefaultTrader;
    // Only the name and material type are set; the other fields, the trader mask among them, keep
    // the defaults of QuickItem.
    QuickItem container;
    container.name = "spell container";
    container.materialType = "none";
    file.quickItems = {QuickItemRecord(potion), QuickItemRecord(wand), QuickItemRecord(scroll),
                       QuickItemRecord(container)};

    QuestItem key;
    key.name = "old key";
    key.useParameter = 1;
    key.texts = {"opens the old gate"};
    file.questItems = {QuestItemRecord(key)};

    struct L {
        const char* name;
        int kind, shape;
    };
    // The columns are name, lootKind and instructionShape. The shape tells apart the five rows of
    // kind 2, from 0 for weapons to 4 for runes.
    const L loot[] = {{"material", 1, 0},          {"instruction weapon", 2, 0},
                      {"instruction armor", 2, 1}, {"instruction quick item", 2, 2},
                      {"prototype", 2, 3},         {"rune", 2, 4}};
    for (const L& l : loot) {
        Loot p;
        p.name = l.name;
        p.materialType = "none";
        p.lootKind = l.kind;
        p.instructionShape = l.shape;
        file.loot.push_back(LootRecord(p));
    }
    return ItemsImage(file);
}

// Quests and briefings are linked by name alone: the receive and complete briefings must spell
// "sample quest" exactly as quest.name does.
std::vector<std::uint8_t> SampleQuestsDatabase() {
    using namespace questswriter;
    Quest quest;
    quest.name = "sample quest";
    quest.exp = 100;
    quest.money = 50;
    quest.order = 1;
    quest.questPlaces = {10, 20};
    Briefing receive;
    receive.name = "sample_1";
    receive.giveQuests = {"sample quest"};
    Briefing reject;
    reject.name = "sample_2";
    Briefing complete;
    complete.name = "sample_3";
    complete.exp = 100;
    complete.money = 50;
    // Names the quick item of SampleItemsDatabase, so the two must be renamed together.
    complete.giveItems = {"potion"};
    complete.completeQuests = {"sample quest"};
    // The sample zone's script watches and completes this one.
    Quest ford;
    ford.name = "fordwatch";
    ford.exp = 40;
    ford.order = 2;
    ford.questPlaces = {112, 96};
    return QuestsImage({QuestEntry(quest), QuestEntry(ford)},
                       {BriefingEntry(receive), BriefingEntry(reject), BriefingEntry(complete)});
}

// The eleven skills are the same in both packs. The flag halves the perk groups, which gives 54
// perk records instead of 108.
std::vector<std::uint8_t> SamplePerksDatabase(bool small) {
    using namespace perkswriter;
    const char* skills[] = {"melee",       "ranged",      "defence", "magic",    "fire magic", "air magic",
                            "earth magic", "water magic", "science", "stealing", "tame"};
    std::vector<dbwriter::Record> skillRecords;
    for (int i = 0; i < 11; ++i) {
        Skill s;
        s.name = skills[i];
        s.number = i;
        // Skills 0 to 2 get "s", 3 to 7 "i" and 8 to 10 "d".
        s.statLetters = {i < 3 ? "s" : i < 8 ? "i" : "d"};
        skillRecords.push_back(SkillEntry(s));
    }
    std::vector<dbwriter::Record> perks;
    // Groups 7 to 14 carry the skill requirements, so 18 still keeps all of them; a limit under 15
    // would drop some.
    const int groups = small ? 18 : 36;
    for (int g = 0; g < groups; ++g) {
        for (int level = 1; level <= 3; ++level) {
            Perk p;
            p.name = "perk" + std::to_string(g) + "_" + std::to_string(level);
            p.title = "Perk " + std::to_string(g) + " level " + std::to_string(level);
            p.number = g;
            // Chains the levels of a group: perk4_3 asks for perk4_2, that one for perk4_1, and
            // perk4_1 for "none". The format has to match p.name above, and
            // AddItemDescriptionTexts builds its perk keys the same way.
            p.prerequisite =
                level == 1 ? "none" : "perk" + std::to_string(g) + "_" + std::to_string(level - 1);
            p.exclusionGroup = g;
            // Eight groups are tied to skills 0 to 7, melee to water magic. Group 9 needs skill 9
            // - 7 = 2, defence, at 20, 40 and 60 for its three levels. The other groups keep the
            // default requirement.
            if (g >= 7 && g <= 14) {
                p.requiredSkill = skills[g - 7];
                p.skillNumber = g - 7;
                p.requiredSkillValue = std::uint32_t(20 * level);
            }
            p.power = 100 * level;
            p.amount = std::uint32_t(5 * level);
            perks.push_back(PerkEntry(p));
        }
    }
    return PerksImage(&skillRecords, &perks);
}

std::vector<std::uint8_t> SampleLeversDatabase() {
    using namespace leverswriter;
    Lever lever;
    lever.name = "lever01";
    // Two pairs, (0, -1) and (0, 1), to go with the approachCount of 2; the count has to follow
    // when offsets are added.
    lever.approachOffsets = {0, -1, 0, 1};
    lever.approachCount = 2;
    lever.approachScale = 1.2f;
    lever.switchTime = 12;
    lever.switchSound = "objects\\lever.wav";
    return LeversImage({LeverEntry(lever)});
}

// Here the briefings sit inside the quest's own struct, and the place is text where the quest
// database takes numbers. The quest's name appears three times and must match each time.
std::vector<std::uint8_t> SampleQuestFile() {
    questswriter::QuestFile f;
    f.name = "sample side quest";
    f.exp = 40;
    f.money = 15;
    f.order = 2;
    f.questPlaces = {"{12;34}"};
    f.receive.name = "side_1";
    f.receive.giveQuests = {"sample side quest"};
    f.reject.name = "side_2";
    f.complete.name = "side_3";
    f.complete.completeQuests = {"sample side quest"};
    return QuestFileImage(f);
}

// Perks and spells shrink with the flag, and the voice sets depend on it; the other entries come
// out the same for both packs.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleDatabaseEntries(bool small) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries = {
        {"perks.pdb", SamplePerksDatabase(small)},
        {"quests.qdb", SampleQuestsDatabase()},
        {"spells.sdb", SampleSpellsDatabase(small)},
        {"items.idb", SampleItemsDatabase(small)},
        {"Levers.ldb", SampleLeversDatabase()},
        {"units.udb", unitsdbwriter::SampleUnitsDatabase()},
        {"prints.db", printswriter::SamplePrintsDatabase()},
    };
    // The animation records of the effects' figures.
    for (auto& entry : figurewriter::EffectAnimationDatabases())
        entries.emplace_back(entry.first, std::move(entry.second));
    // The voice sets are read from the full pack only.
    if (!small)
        entries.emplace_back("acks.db", musicwriter::SampleAcksDatabase());
    return entries;
}

// Missing folders are created and an existing one is accepted. A failure there throws
// std::filesystem::filesystem_error, which is a std::runtime_error.
void WriteSampleDatabasePacks(const std::string& resFolder) {
    std::filesystem::create_directories(resFolder);
    // Each turn starts from an empty pack, so nothing of the small set carries over into the full
    // one. The entry list is a temporary that the loop keeps alive, which lets the bytes be moved
    // out of it.
    for (bool small : {false, true}) {
        reswriter::ResPackWriter pack;
        for (auto& [name, bytes] : SampleDatabaseEntries(small))
            pack.Add(name, std::move(bytes));
        pack.WriteFile(
            (std::filesystem::path(resFolder) / (small ? "databaseLMP.res" : "database.res")).string());
    }
}

} // namespace gamedatawriter
