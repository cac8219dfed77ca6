// The map object of every hero, person and beast, in both worlds. It owns
// the state both worlds need (name, sides, player, posture, animation,
// motion, weapons, items, packed parameters), replicates it in fourteen
// state blocks, saves it, and reaches each world's behaviour through its
// unit half.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/ai_unit.h"
#include "ai/motion_plan.h"
#include "ai/perception.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"
#include "units/unit_links.h"
#include "units/unit_halves.h"
#include "units/unit_stats.h"
#include "units/units_database.h"

// The speeds the unit's motion plan runs with, where it stands in it, and
// the plan itself, rebuilt from the route whenever block 10 changes.
struct UnitMotionPlan {
    // The plan holds the same speeds from the start: a save carries the plan's.
    UnitMotionPlan() { plan.SetSpeeds(moveSpeed, turnSpeed); }
    float moveSpeed = 0.1f;
    float turnSpeed = 0.1f;
    std::int32_t segment = -1;
    CMotionPlan plan;
};

// The size values of a unit's figure, set when its figure is built.
struct UnitFigureSizes {
    float height = 0.0f;
    float length = 0.0f;
    float baseHeight = 0.0f;
    // Bit 1 measures the figure by its height value.
    std::uint32_t flags = 0;
    float width = 0.0f;
};

// Answers of CanCastSpell and CanUseQuickItem.
inline constexpr int kUnitCanUse = 0;
inline constexpr int kUnitLacksMana = 1;
inline constexpr int kUnitNothingToUse = 3;
inline constexpr int kUnitSpellsBlocked = 4;

// Unit flag bits (of the object flags word).
inline constexpr std::int32_t kUnitHostilityChanged = 0x80000;
inline constexpr std::int32_t kUnitClearedOnLoad = 0x800000;
// The same bit while the unit speaks a phrase that holds it in a dialogue; a
// load clears it.
inline constexpr std::int32_t kUnitSpeaking = kUnitClearedOnLoad;
inline constexpr std::int32_t kUnitHeld = 0x1000000;
inline constexpr std::int32_t kUnitPlayerMotivated = 0x4000000;
inline constexpr std::int32_t kUnitKeepPosition = 0x8000000;
inline constexpr std::int32_t kUnitHelmetHidden = 0x40000000;

// Save versions that add unit fields.
inline constexpr std::int32_t kSaveVersionInitiative = 73;
inline constexpr std::int32_t kSaveVersionPrototypeNames = 77;
inline constexpr std::int32_t kSaveVersionTemplateByMap = 106;

class CUnit : public CMapObject,
              public IMapUnit,
              public IAIUnit,
              public IRulesUnit,
              public IScienceOffer,
              public IPerceptionUnit {
public:
    static constexpr int kClassCode = 80;
    static constexpr int kStateBlocks = 14;
    static constexpr int kItemSlots = 23;
    static constexpr int kWeaponSlots = 4;
    static constexpr int kQuickSlots = 4;
    static constexpr int kSpellSlots = 8;
    static constexpr int kArmorSlots = 7;
    static constexpr int kFirstQuickSlot = 4;
    static constexpr int kFirstSpellSlot = 8;
    static constexpr int kFirstArmorSlot = 16;
    static constexpr int kMaxSide = 31;
    static constexpr int kDetectionMargins = 5;

    CUnit();
    ~CUnit() override;

    int Init() override;
    void Done() override;
    void Detach() override { DetachAll(); }
    int Segment() override;
    const char* GetName() const override { return name_.c_str(); }
    void Load(CStream& stream) override { LoadUnit(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CUnit"; }
    int GetClassCode() const override { return kClassCode; }
    void AttachHalf(CBaseObject* half) override;
    int CompleteFigure() override;
    void UpdateMorphFromEffects() override;
    // Effects came or went: the half's flags that follow them (a silenced
    // unit's) are brought up to date.
    void OnEffectsChanged() override { UpdateEffectFlags(); }
    int UpdateEffectFlags();
    bool IsDynamic() const override { return true; }
    int OnHit(HitRecord& hit, CMapObject* attacker, CMapObject* attackingObject) override;
    int PackParameters() override;
    void SetHeld(bool on) override;
    bool ReadStateBlocks(bool isUpdate) override;
    void WriteStateBlocks() override;
    // Where the unit will be at a tick: a walking unit (a type 2 route,
    // flag 0x8000000 clear) along its motion plan, at its current height; a
    // dead unit where it lies; any other where it stands.
    Vector3 PredictPosition(float time) override;
    // Records that need a weapon (requirement bit 4) suit only a unit with a
    // weapon in hand; records that need armour (bit 5) only one that wears
    // some. Both answer from replicated state, so both worlds choose alike.
    bool IsAnimationSuitable(const AnimationRecord& record) override;
    // A dead unit lies where its death animation threw it.
    Vector3 GetPosition() override;
    bool IsDead() override { return dead_ != 0; }
    void OnObjectRemoved(CMapObject* object) override;
    void OnParametersChanged() override;
    float GetMoveSpeed() override;
    float GetRadius() override { return radius_; }
    Vector3 GetAimPoint() override;
    Vector3 GetAimGround() override { return Vector3{localPosition_.x, localPosition_.y, 0.0f}; }
    void SetHeightAboveTerrain(float height) override;
    virtual void SetName(const std::string& name) { name_ = name; }

    // The saved form. False, and the unit unchanged, when the data is cut
    // short or inconsistent.
    bool LoadUnit(CStream& stream);
    void DetachAll();
    void ResetFields();

    // Halves.
    CUnitSpecific* GetHalf() const { return half_; }
    void SetUnitHalf(CUnitSpecific* half);
    int Recalculate(int flag) { return half_ ? half_->Recalculate(flag) : 0; }
    // A unit's recalculation is its half's: the world's placement and the
    // effect changes reach it through this.
    int RecalculateParameters(bool sizeEffect) override { return Recalculate(sizeEffect ? 1 : 0); }
    // Advances the half; a hero (an id made from a name) also shows the
    // client world's footprints within its sight range at the night level.
    void UpdateFrame(float time);

    // Sides, hostility and players. Sides are 0..31: other values (from
    // scripts and map files) are refused and change nothing.
    void AddEnemySides(std::uint32_t bits) override;
    void SetEnemySides(std::uint32_t mask) override;
    void SetTargetMask(std::uint32_t mask);
    void SetSide(int side) override;
    bool IsEnemyOf(const CUnit& other) const;
    void SetPlayer(IUnitPlayer* player);
    IUnitPlayer* GetPlayer() const { return player_; }
    bool HasPlayer() const override { return player_ != nullptr; }
    void SetInitiativeMode(std::int32_t mode);
    bool IsVisibleTo(const CBaseObject& observer);

    // Posture, animation and motion.
    void SetPosture(std::int32_t posture, std::int32_t requested);
    void SetAnimationState(std::uint8_t a, std::uint8_t b, std::int32_t startTick, std::uint8_t byte);
    void SetAnimationMode(std::int32_t mode);
    void SetAnimationHold(std::int32_t hold);
    void GetMoveSpeeds(float& move, float& turn) const override;
    float GetMoveSpeedInPosture(int posture) const;
    void RebuildMotionPlan();
    void SetMotionPlan(float move, float turn);
    void SetDead(bool dead);
    void SetMoving(bool moving);
    void SetCurrentWeapon(std::int32_t weapon);
    void SetDetectionMargins(const float (&margins)[kDetectionMargins]);

    // Items. Every index out of range (negative ones included) gives none
    // or does nothing.
    int AddWeapon(IUnitItem* item) { return AddToSlots(item, 0, kWeaponSlots); }
    int AddQuickItem(IUnitItem* item) { return AddToSlots(item, kFirstQuickSlot, kQuickSlots); }
    int AddSpellItem(IUnitItem* item) { return AddToSlots(item, kFirstSpellSlot, kSpellSlots); }
    void RemoveWeapon(int i) { ClearSlot(i, 0, kWeaponSlots); }
    void RemoveQuickItem(int i) { ClearSlot(i, kFirstQuickSlot, kQuickSlots); }
    void RemoveSpellItem(int i) { ClearSlot(i, kFirstSpellSlot, kSpellSlots); }
    // Weapons, quick items and spell items: from the slots, except under a
    // client half, which reads them from the player's hero record of the
    // unit (none without a player).
    IUnitItem* GetWeapon(int i) const { return CarriedItem(HeroItemList::kWeapons, i, 0, kWeaponSlots); }
    IUnitItem* GetQuickItem(int i) const {
        return CarriedItem(HeroItemList::kQuickItems, i, kFirstQuickSlot, kQuickSlots);
    }
    IUnitItem* GetSpellItem(int i) const {
        return CarriedItem(HeroItemList::kSpells, i, kFirstSpellSlot, kSpellSlots);
    }
    // The spell that spell item i carries, or none.
    CSpell* GetSpellOfSpellItem(int i) const;
    IUnitItem* GetArmor(int i) const { return SlotItem(i, kFirstArmorSlot, kArmorSlots); }
    IUnitItem* GetSlot(int slot) const { return SlotItem(slot, 0, kItemSlots); }
    // The displaced item with the caller's reference, or none; none also
    // when the item is refused (null, worn out, or not armour of kind 0..6).
    IUnitItem* EquipArmor(IUnitItem* item);
    // The removed item with its reference handed to the caller, or none.
    IUnitItem* RemoveArmor(int i);
    void AddToBackpack(IUnitItem* item);
    void RemoveFromBackpack(int i);
    const std::vector<IUnitItem*>& GetBackpack() const { return backpack_; }
    void RemoveAllItems() override;
    // Every carried item (weapons, armour, quick, spell items, backpack) and
    // the spells those that carry one carry, in the same order.
    void CollectItems(std::vector<IUnitItem*>& items, std::vector<CSpell*>& spells) const;
    void DropBrokenItems() override;
    void UpdateEquipmentLook();
    void SetHelmetVisible(bool visible);
    float GetLoad() const;
    // Takes the first backpack item, else a quick item picked with the shared
    // random table; the caller gets the item's reference. None when nothing
    // is carried (stealing).
    IUnitItem* TakeRandomItem();

    // Heights and sizes. Swimmers (body type 2) stand on the water surface.
    float GetGroundHeight(float x, float y);
    float GetFigureHeight() const;
    // Lying or dead units see from a fifth of their height, crouched ones
    // from seven tenths.
    float GetSightHeight() const;
    float GetBodyHeight() const { return 2.0f * figureSizes_.height; }
    // Across the body part ("bd", else "chest"); 0 without either.
    float GetBodyWidth() const;
    // How much the current morph grew or shrank the unit against its base
    // morph; 1 when the base size cannot be measured.
    float GetSizeRatio();
    // The AI layer, radius and reach radius of the unit's footprint: a client
    // unit's from its body type, a server unit's from its half's parameter
    // block, posture and figure size (a hovering flyer is reached at its
    // centre). Nothing without a half, or on a server half without a block.
    void UpdateFootprint();
    // Where shots leave the unit: on a client a humanoid's right hand ("rh3"),
    // else the client half's point, else the figure's centre; on the server
    // the figure's centre turned with the unit.
    Vector3 GetShotOrigin();
    void SetFigureSizes(const UnitFigureSizes& sizes) { figureSizes_ = sizes; }
    // The sizes a figure box gives (offsets from the unit's feet): measured
    // by its height, half the top's height; the half extents across; nothing
    // a model's numbers could make infinite or larger than a footprint may be.
    static UnitFigureSizes FigureSizesFromBox(const Vector3& centre, const Vector3& negative,
                                              const Vector3& positive);
    const UnitFigureSizes& GetFigureSizes() const { return figureSizes_; }
    // After the figure's box was read (the figure was built, loaded or
    // changed): the unit takes its sizes from it and redoes its footprint.
    // A unit just read from a saved state keeps the footprint it was saved
    // with (layer, radii, perception factors): redone, it would take the
    // state's last action instead of what the unit had when it was saved.
    enum class Footprint { Redo, Keep };
    void MeasureFigure(Footprint footprint = Footprint::Redo);

    // A player's unit without a ranged weapon in hand stands behind the
    // target when it looks at the target's back (backstabs).
    bool IsBehind(CUnit& target);
    // 0 when the spell of spell slot i can be cast, 1 for too little mana,
    // 3 for nothing to cast, 4 while spells are blocked (effect 32).
    int CanCastSpell(int i);
    // 0 when quick slot i holds a wand with charge enough or a scroll, 1 for
    // a wand short of charge, 3 otherwise.
    int CanUseQuickItem(int i);

    // What engaging a target at this distance costs when picking fights: a
    // player's unit fights by itself only when its player's AI let it.
    float GetEngageCost(float distance) const;
    // The record a unit plays for an animation key (see unit_animation.cpp
    // for the order of the looser keys tried); none for other kinds than
    // 50..52 and when nothing fits.
    const AnimationRecord* FindAnimation(std::uint32_t key, bool fallback);
    // The record of animation index `index` of the unit's model, or none.
    const AnimationRecord* FindAnimationRecord(int index) { return GetAnimationRecord(index); }

    // The playing speed of an animation record (its flags word: the kind in
    // bits 18..21). Kind-50 units cross at the rules' own speed.
    float GetAnimationSpeedFactor(std::uint32_t recordFlags) const;
    // Factors of animation kinds 2, 3, 8, 7, 9 and 1, in this order.
    void SetAnimationSpeedFactors(const float (&factors)[6]);
    const float* GetAnimationSpeedFactors() const { return speedFactors_; }

    // Database records by the prototype index; none when out of range.
    const UnitPrototype* GetPrototypeRecord() const;
    const UnitStatsRecord* GetStatsRecord() const;
    const UnitPrototype* GetTemplatePrototypeRecord() const;
    // Looked up among the prototype names; -1 when not found.
    void SetTemplatePrototypeByName(const std::string& name);
    // A record of the units database's prototypes; -1 for none or one that
    // is not among them.
    void SetTemplatePrototype(const UnitPrototype* record);
    // Named units ask their half; others read their prototype. Without
    // either: kNoConsiderLevel.
    int GetConsiderLevel() const;
    // The 4 weapon and 7 armour type codes as block 5 sends them.
    void GetEquipmentCodes(std::uint32_t (&weapons)[kWeaponSlots], std::uint32_t (&armor)[kArmorSlots]) const;

    // What the map objects ask of a unit. Items come as game items.
    CMapObject& GetMapObject() override { return *this; }
    void GetPlayerUnits(std::vector<IMapUnit*>& out) override;
    void ClearPlayer() override { SetPlayer(nullptr); }
    void EquipArmor(CBaseObject* item) override;
    int AddWeapon(CBaseObject* item) override;
    void AddQuickItem(CBaseObject* item) override;
    void AddSpellItem(CBaseObject* item) override;
    void AddToBackpack(CBaseObject* item) override;
    void SelectWeaponSlot(int slot) override;
    void ApplyDefaultUnitBlock() override;
    void ApplyPrototypeUnitBlock(const std::string& prototypeName) override;
    void ApplyRecordStats(const std::uint8_t* block) override;
    bool GetStatsDamageKinds(float (&out)[7]) override;
    // Cancels the server half's orders; other halves have none.
    void Stop() override;

    // The unit parameter block. The unit keeps the block it was given;
    // setting it also packs it for state block 4.
    const CUnitStats& GetUnitStats() const { return unitStats_; }
    void SetUnitStats(const CUnitStats& stats);
    // Packs a block (hero and camp screens): the packed stats, and the packed
    // hit points and maximum of the map-object parameters.
    void ApplyStats(const CUnitStats& stats);
    // Both blocks of a prototype (the defaults for a name the databases
    // lack), packed into the packed parameters and the packed stats.
    void SetParametersFromPrototype(const char* prototypeName) override;

    // What the AI map asks of a unit.
    int GetAILayer() const override { return aiLayer_; }
    float GetAIRadius() const override { return radius_; }
    // The water flag: routes are planned with every open tile at one cost.
    // A pursuit sets it; a move order's start takes it from the tile under
    // the unit.
    bool HasUniformCost() const override { return waterFlag_ != 0; }
    bool GetWaterFlag() const { return waterFlag_ != 0; }
    void SetWaterFlag(bool on) { waterFlag_ = on ? 1 : 0; }
    bool UsesSecondPresenceLayer() const override { return false; }
    IAttackUnit* GetAttackUnit() override;

    // What the brains' perception asks of a unit (unit_perception.cpp). A
    // unit without a server half perceives nothing and has no record.
    CMapObject& GetUnitObject() override { return *this; }
    std::int32_t GetPlayerKey() const override;
    bool IsEnemyOf(const IPerceptionUnit& other) const override;
    const PerceptionValues& GetPerceptionValues() const override;
    EyeTerms GetEyeTerms() const override;
    bool GetAlertFlag() const override;
    bool IsKeptActive() const override;
    float GetSightHeight() override { return static_cast<const CUnit*>(this)->GetSightHeight(); }
    CPerceptionRecord* GetPerceptionRecord() override;
    const IPerceptionBrain* GetPerceptionBrain() const override;
    CAlarmState* GetAlarmState() override;
    // The server half, or none.
    CUnitServer* GetServerUnitHalf() const { return half_ ? half_->AsServerHalf() : nullptr; }

    // What the rules ask of a unit.
    // Heroes and named characters: units whose key is made from a name.
    bool IsNamed() const override;
    bool IsServerHalf() const override;
    void GetActiveEffects(std::vector<UnitEffect>& out) const override;
    float GetEquippedWeight() const override { return GetLoad(); }
    void MarkBlock(int block) override { MarkChanged(block); }
    void NotifyPlayer(int code) override;
    IArmourItem* GetArmourSlotItem(int kind) override;
    bool GetWieldedModifiers(int& melee, int& ranged) const override;
    int GetQuickItemSkillBonus(int slot, int skill) const override;
    void GetMorph(int index, float& base, float& current) const override;
    void SetMorph(int index, float base, float current) override;

    // What the unit offers a science target while it uses its science.
    ScienceWords GetOfferedScience() override { return offeredScience_; }
    void SetOfferedScience(const ScienceWords& words) { offeredScience_ = words; }

    // Fields.
    std::int32_t GetPrototypeIndex() const { return userWord_; }
    void SetPrototypeIndex(std::int32_t index) { userWord_ = index; }
    std::int32_t GetTemplatePrototype() const override { return templatePrototype_; }
    void SetTemplatePrototype(int index) override { templatePrototype_ = index; }
    // Prototype names as saves carry them; the units database fills these.
    void SetPrototypeNames(const std::vector<std::string>* names) { prototypeNames_ = names; }
    std::uint32_t GetEnemySides() const override { return enemySides_; }
    std::uint32_t GetTargetMask() const { return targetMask_; }
    int GetSide() const override { return side_; }
    std::uint8_t GetAnimationA() const { return animationA_; }
    std::uint8_t GetAnimationB() const { return animationB_; }
    std::uint8_t GetAnimationByte() const { return animationByte_; }
    std::int32_t GetAnimationStart() const { return animationStart_; }
    std::int32_t GetAnimationMode() const { return animationMode_; }
    std::int32_t GetAnimationHold() const { return animationHold_; }
    std::int32_t GetPosture() const { return posture_; }
    std::int32_t GetRequestedPosture() const { return requestedPosture_; }
    std::int32_t GetCurrentWeapon() const { return currentWeapon_; }
    std::int32_t GetWantedWeapon() const { return wantedWeapon_; }
    void SetWantedWeapon(std::int32_t w) { wantedWeapon_ = w; }
    bool IsMoving() const { return moving_ != 0; }
    const UnitMotionPlan& GetMotionPlan() const { return motion_; }
    UnitMotionPlan& GetMotionPlanForUpdate() { return motion_; }
    float GetHeightOffset() const { return heightOffset_; }
    void SetHeightOffset(float h) { heightOffset_ = h; }
    std::int32_t GetAiLayer() const { return aiLayer_; }
    void SetAiLayer(std::int32_t layer) { aiLayer_ = layer; }
    void SetRadius(float r) { radius_ = r; }
    float GetReachRadius() const { return reachRadius_; }
    void SetReachRadius(float r) { reachRadius_ = r; }
    PackedUnitStats& GetPackedStats() { return packedStats_; }
    const PackedUnitStats& GetPackedStats() const { return packedStats_; }
    std::int32_t GetInitiativeMode() const { return initiativeMode_; }
    const float* GetDetectionMargins() const { return margins_; }

private:
    int AddToSlots(IUnitItem* item, int first, int count);
    void ClearSlot(int i, int first, int count);
    IUnitItem* SlotItem(int i, int first, int count) const {
        return i >= 0 && i < count ? items_[static_cast<std::size_t>(first + i)] : nullptr;
    }
    IUnitItem* CarriedItem(HeroItemList list, int i, int first, int count) const;
    // Client halves know a hero's items from its hero record only.
    bool ReadsHeroRecord() const;
    void LeavePlayer();
    void JoinPlayer(IUnitPlayer* player);
    float GaitFactor(int gait) const;
    std::int32_t FindPrototypeName(const std::string& name) const;
    std::string PrototypeName(std::int32_t index) const;

    std::string name_;
    std::int32_t templatePrototype_ = -1;
    CUnitSpecific* half_ = nullptr;
    std::uint32_t enemySides_ = 0;
    std::uint32_t targetMask_ = 0xFFFFFFFFu;
    IUnitPlayer* player_ = nullptr;
    std::int32_t side_ = 0;
    std::uint8_t animationA_ = 0xFF;
    std::uint8_t animationB_ = 0xFF;
    std::uint8_t animationByte_ = 0;
    std::int32_t animationStart_ = 0;
    std::int32_t animationMode_ = 0;
    std::int32_t animationHold_ = 0;
    std::int32_t posture_ = 2;
    std::int32_t requestedPosture_ = 2;
    std::int32_t currentWeapon_ = -1;
    std::int32_t wantedWeapon_ = -1;
    std::int32_t dead_ = 0;
    std::int32_t moving_ = 0;
    UnitMotionPlan motion_;
    float heightOffset_ = 0.0f;
    std::int32_t aiLayer_ = 3;
    std::uint8_t waterFlag_ = 0;
    float radius_ = 0.75f;
    float reachRadius_ = 0.5f;
    PackedUnitStats packedStats_;
    CUnitStats unitStats_;
    std::int32_t initiativeMode_ = 1;
    std::int32_t spare_ = 0;
    std::array<IUnitItem*, kItemSlots> items_{};
    std::vector<IUnitItem*> backpack_;
    float speedFactors_[6] = {1, 1, 1, 1, 1, 1};
    float margins_[kDetectionMargins] = {3, 3, 3, 3, 3};
    const std::vector<std::string>* prototypeNames_ = nullptr;
    UnitFigureSizes figureSizes_;
    ScienceWords offeredScience_;
    mutable PerceptionValues perceptionValues_;
};

// A ratio of packed hit points to a packed maximum; 1 for a maximum of 0 or
// less (absent locations, a bad peer).
float HitRatio(std::int32_t hitPoints, std::int32_t maximum);
