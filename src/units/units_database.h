// The units database ("units.udb" in the database pack): unit prototypes, the
// unit-stats records that families of prototypes share, the armour records of
// hit locations and the hero presets. One object for the whole program, read
// once and shared by both worlds; units keep indices into its tables.
//
// Records refer to one another by exact, case-sensitive name, resolved to
// indices at load (-1 when not found). A field missing from an entry reads as
// zero, an empty text or an empty list; a field shorter than its width reads
// its missing bytes as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CTaggedArchive;

// The unit sample names of the sound packs (the sound manager's listing):
// empties `names`, then appends the entry names that match `pattern` in each
// sample pack, in the order the packs were opened.
class IUnitSampleLister {
public:
    virtual ~IUnitSampleLister() = default;
    virtual void ListFiles(std::vector<std::string>& names, const char* pattern) = 0;
};

struct UnitArmorRecord {
    std::string name;
    float values[7] = {};
    float secondValues[7] = {};
    std::int32_t cripplingMask = 0;
    // 0 head, 1 torso, 2 arm, 3 leg, 4 none.
    std::int32_t bodyPartClass = 0;
};

struct HitLocationEntry {
    std::string armorName;
    // Index of the armour record named, resolved at load; -1 for none.
    std::int32_t armorIndex = -1;
    // 0: the unit has no such location.
    float baseMaximum = 0.0f;
    float weight = 0.0f;
};

struct UnitStatsRecord {
    std::string name;
    // Map-object kind of the units: 50 hero, 51, 52.
    std::int32_t objectKind = 0;
    std::uint8_t hitPointWord[4] = {};
    std::uint8_t manaWord[4] = {};
    std::uint8_t spareWord[4] = {};
    std::int32_t bodyType = 0;
    float viewAngle = 0.0f;
    float gaitFactors[4] = {};
    float reachFactor = 0.0f;
    std::int32_t uprightLayer = 0;
    std::int32_t lowLayers = 0;
    float naturalDamage[7] = {};
    // Head, body, left hand, right hand, left leg, right leg.
    HitLocationEntry hitLocations[6];
    std::string figureName;
    std::vector<std::string> spareList1;
    std::vector<std::string> spareList2;
    float offsetTerm = 0.0f;
    // Folder of the attack, idle, death and hit sounds.
    std::string soundFolder;
    // One step-sound folder per ground surface kind; lower-cased by LoadUnitSounds.
    std::vector<std::string> stepFolders;
    float animationSpeeds[6] = {};
    std::int32_t idleSoundChance = 0;
    std::int32_t attackSoundChance = 0;
    float naturalProtection[7] = {};
    std::int32_t bloodKind = 0;
    std::int32_t castCarriesEffect = 0;
    std::int32_t footprintKind = 0;
    std::int32_t footprintSize = 0;
    std::string bodyMaterial;
    std::uint8_t swapFootprints = 0;
    float bodyHeightScale = 0.0f;
    // Left edge, distance of the lower edge from the bottom, right edge, height.
    std::int32_t mouthArea[4] = {};
    // Numbered step samples per folder of stepFolders; built by LoadUnitSounds.
    std::vector<std::int32_t> stepCounts;
};

// A money amount a dead unit leaves.
struct UnitMoneyDrop {
    float chance = 0.0f;
    std::int32_t unused = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

struct UnitPrototype {
    std::string name;
    std::string statsName;
    // Index of the unit-stats record named, resolved at load; -1 for none.
    std::int32_t statsIndex = -1;
    std::int32_t headNumber = 0;
    std::int32_t hairNumber = 0;
    float morph[3] = {};
    // Replaces the unit-stats record's sound folder when not empty.
    std::string soundFolder;
    float hitPoints = 0.0f;
    float mana = 0.0f;
    float protectionFactor = 0.0f;
    float attackTime = 0.0f;
    float speed = 0.0f;
    float reach = 0.0f;
    float attack = 0.0f;
    float defence = 0.0f;
    float weight = 0.0f;
    std::int32_t weaponClass = 0;
    float damageMinimum = 0.0f;
    float damageRange = 0.0f;
    float skills = 0.0f;
    float actionSkills = 0.0f;
    float tamingSkill = 0.0f;
    float peripheralRange = 0.0f;
    float perceptionA[6] = {};
    float perceptionB[6] = {};
    UnitMoneyDrop money[2];
    std::vector<std::string> loot;
    float combatSkills[3] = {};
    std::vector<std::string> spells;
    std::vector<std::string> armor;
    std::string weapon;
    std::int32_t panelValue = 0;
    float hoverHeight = 0.0f;
    float attackSpread = 0.0f;
    float dialogueDistance = 0.0f;
    float dialogueHeight = 0.0f;
    std::uint8_t hitSoundClass = 0;
    float shakeStrength = 0.0f;
    std::int32_t considerLevel = 0;
    std::string secondWeapon;
    float experience = 0.0f;
};

struct HeroPresetRecord {
    // The prototype whose units use this preset.
    std::string name;
    std::uint8_t spareWord[4] = {};
    float experience = 0.0f;
    float strength = 0.0f;
    float dexterity = 0.0f;
    float intelligence = 0.0f;
    // Science, stealing, taming.
    std::uint8_t actionSkills[3] = {};
    std::uint8_t combatSkills[8] = {};
    std::vector<std::string> perks;
    std::vector<std::string> weapons;
    std::vector<std::string> quickItems;
    std::vector<std::string> spells;
    float startExperience = 0.0f;
    std::int32_t money = 0;
    std::uint8_t offersVoice = 0;
};

// What a unit's hit location starts with.
struct HitLocationSetup {
    // 3 whole, 0 absent.
    std::int32_t state = 0;
    std::int32_t bodyPartClass = 0;
    std::int32_t cripplingMask = 0;
    float baseMaximum = 0.0f;
    float weight = 0.0f;
};

class CUnitsDatabase {
public:
    static constexpr const char* kEntryName = "units.udb";
    // Table tags of the root record.
    static constexpr int kArmorTable = 1;
    static constexpr int kStatsTable = 2;
    static constexpr int kPrototypeTable = 3;
    static constexpr int kHeroPresetTable = 4;
    // A table with more entries is refused: a few bytes per entry must not
    // make records of hundreds.
    static constexpr int kMaxTableEntries = 65536;

    static constexpr std::int32_t kHeroKind = 50;
    // The kind of units whose prototype or unit-stats record is missing.
    static constexpr std::int32_t kDefaultKind = 51;

    CUnitsDatabase() = default;
    CUnitsDatabase(const CUnitsDatabase&) = delete;
    CUnitsDatabase& operator=(const CUnitsDatabase&) = delete;

    // Reads "units.udb" of the pack `resourcePath` + `packName` into the
    // database. A pack that cannot be opened, one without the entry and a
    // damaged entry are fatal. Returns 1.
    int Load(const std::string& resourcePath, const std::string& packName);
    // Reads a database file's bytes. False with the reason, and nothing
    // changed, when the archive is damaged (a table with too many entries).
    bool LoadBytes(const std::uint8_t* data, std::size_t size, std::string* error);
    // Rebuilds the step-sound counts of every unit-stats record from the
    // sample names: per folder, the unbroken run folder\1.wav, folder\2.wav,
    // ... present, each name once, compared after lower-casing by the text
    // code page.
    void LoadUnitSounds(IUnitSampleLister& samples);
    void Clear();

    // Null for an index outside the table (so -1 gives null).
    const UnitPrototype* GetPrototype(std::size_t index) const;
    const UnitStatsRecord* GetStatsRecord(std::size_t index) const;
    const UnitArmorRecord* GetArmorRecord(std::size_t index) const;
    const HeroPresetRecord* GetHeroPreset(std::size_t index) const;
    // Exact-name lookups; when two records share a name the later one is found.
    const UnitPrototype* FindPrototype(const std::string& name) const;
    const UnitStatsRecord* FindStatsRecord(const std::string& name) const;
    const UnitArmorRecord* FindArmorRecord(const std::string& name) const;
    const HeroPresetRecord* FindHeroPreset(const std::string& name) const;
    // Index of FindPrototype's record, -1 when there is none.
    std::int32_t FindPrototypeIndex(const std::string& name) const;

    std::size_t GetPrototypeCount() const { return prototypes_.size(); }
    std::size_t GetStatsRecordCount() const { return stats_.size(); }
    std::size_t GetArmorRecordCount() const { return armors_.size(); }
    std::size_t GetHeroPresetCount() const { return presets_.size(); }

    // The unit-stats record of the prototype at `index`; null when either is missing.
    const UnitStatsRecord* GetStatsRecordOf(std::size_t prototypeIndex) const;
    // The map-object kind of the prototype's units: its unit-stats record's
    // kind, 51 when the prototype or the record is missing.
    std::int32_t GetObjectKind(std::size_t prototypeIndex) const;
    // The unit-stats values a unit of the prototype is made from: a prototype
    // without its record gets the reset record (every value zero or empty).
    const UnitStatsRecord& GetStatsForUnit(std::size_t prototypeIndex) const;
    // How a unit's hit location starts: absent when its base maximum is 0;
    // otherwise whole, with the armour record's class and mask, or class 4
    // (none) and mask 0 when the location names no armour record.
    HitLocationSetup GetHitLocationSetup(const UnitStatsRecord& stats, int location) const;

private:
    struct Tables;
    void Adopt(Tables& tables);

    std::vector<UnitArmorRecord> armors_;
    std::vector<UnitStatsRecord> stats_;
    std::vector<UnitPrototype> prototypes_;
    std::vector<HeroPresetRecord> presets_;
    std::unordered_map<std::string, std::size_t> armorNames_;
    std::unordered_map<std::string, std::size_t> statsNames_;
    std::unordered_map<std::string, std::size_t> prototypeNames_;
    std::unordered_map<std::string, std::size_t> presetNames_;
};

// The program's one units database.
CUnitsDatabase& GetUnitsDatabase();
