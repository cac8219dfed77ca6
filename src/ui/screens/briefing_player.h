// The briefing as the settlement plays it: the stage (persons who take part
// and quest items on screen), the phrases with speech, lips, gestures and
// camera cuts, the reward lines, and the close that sends everyone back and
// has the server give the rewards. Everything outside reaches it through
// IBriefingWorld, by object id, so the player never keeps a unit pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "services/world_facades.h"
#include "ui/screens/briefing_script.h"
#include "ui/screens/settlement_dialogue.h"

class IBriefingWorld {
public:
    virtual ~IBriefingWorld() = default;

    struct Unit {
        Vector3 position;
        // The y axis of its orientation; a unit faces the opposite way.
        Vector3 back;
        // Its own name (may be empty) and its prototype's size and eye height.
        std::string name;
        float size = 0.0f;
        float eyeHeight = 0.0f;
        std::string model;
    };
    // The client's unit of this id.
    virtual std::optional<Unit> FindUnit(std::int32_t id) = 0;
    // The server world holds a unit of this id with its server half.
    virtual bool HasServerUnit(std::int32_t id) = 0;

    // Server units.
    virtual void SetObjectHeight(std::int32_t id, float height) = 0;
    virtual void SetBriefingFlag(std::int32_t id, bool set) = 0;
    // Resets the motion and plays the model's animation of that kind, when
    // the model has one.
    virtual void PlayAnimation(std::int32_t id, int kind) = 0;
    // On: the unit's animation end reports to the settlement. Off: no more
    // reports, and the motion is reset.
    virtual void SetAnimationCallback(std::int32_t id, bool on) = 0;
    // The client unit's talking flag; false stops the lip animation at once.
    virtual void SetTalking(std::int32_t id, bool talking) = 0;
    // Walks (or puts at once) a unit back to a place, facing a direction.
    virtual void WalkBack(std::int32_t id, const Vector3& place, const Vector3& facing, bool atOnce,
                          bool run) = 0;

    // Through the server's player 0.
    virtual void SendUnitMark(int kind, std::int32_t id) = 0;
    virtual void SendCameraPlacement(const Vector3& position, const Vector3& lookAt, int flag) = 0;
    virtual void SendCameraMove(const Vector3& position) = 0;
    virtual void ClearCameraFlag(std::uint32_t bits) = 0;
    virtual void CompleteBriefing(const std::string& variable) = 0;
    virtual PartyVariables GetPartyVariables() = 0;

    // The camera's position and orientation.
    virtual void GetCamera(Vector3& position, Quaternion& orientation) = 0;

    // Sound: a speech sample's id (-1 when it cannot play), whether it still
    // plays or waits, and its stop; the music's fade.
    virtual int PlaySpeech(const std::string& path) = 0;
    virtual bool IsSoundActive(int id) = 0;
    virtual void StopSound(int id) = 0;
    virtual void FadeMusic(bool out) = 0;
    // The C runtime's rand (0..32767) and the shared random table's next word.
    virtual int Rand() = 0;
    virtual std::uint32_t NextRandomWord() = 0;

    // Texts: an entry's bytes, a text key's text, a person's display name.
    virtual bool GetEntry(const std::string& name, std::string& text) = 0;
    virtual std::string GetString(const std::string& key) = 0;
    virtual std::string GetPersonName(std::int32_t id) = 0;

    // Quest items on screen, slot counted from 0; false when nothing shows.
    virtual bool ShowQuestItem(const std::string& name, int slot) = 0;
    virtual void HideQuestItem(const std::string& name) = 0;
    // The reward facts of the briefing's record (nullopt without a record).
    virtual std::optional<RewardFacts> GetRewards(const std::string& briefing) = 0;

    // The scrolling text.
    virtual void AppendText(const std::string& text) = 0;
    virtual void SetText(const std::string& text, bool scrollToEnd) = 0;
};

// Where the persons of a briefing stand and the places they came from.
struct BriefingCast {
    std::int32_t leader = 0;
    std::int32_t firstPerson = 0;
    std::int32_t secondPerson = 0;
    StageGeometry stage;
    bool fixedPlaces = false;
    // Saved places and facings of the persons called to the stage.
    Vector3 firstPlace, firstFacing, secondPlace, secondFacing;
};

enum class BriefingState { Idle, Briefing, Rewards };

class CBriefingPlayer {
public:
    explicit CBriefingPlayer(IBriefingWorld& world) : world_(world) {}

    // Starts the briefing `name`. `offeredBy` is the variable that offered it
    // (a person's "b." variable, or the zone's on arrival); empty for a
    // briefing a script asked for. False (and Idle) without an entry.
    bool Start(const std::string& name, const std::string& offeredBy, const BriefingCast& cast, bool arrival);
    // The next phrase; with skip the rest of the briefing plays at once.
    void Step(bool skip);
    void SkipToEnd();
    // The frame's time: ends the phrase when its time or speech is over.
    void Update(float frameSeconds);
    // The rewards were read: clears the stage, sends the persons back, has
    // the server complete the offering variable, gives the camera back.
    void Close();
    // The settlement goes away mid-briefing: the stage is put back as Close
    // does, without rewards or walks.
    void Abandon();

    BriefingState GetState() const { return state_; }
    const std::string& GetText() const { return text_; }
    const std::vector<std::int32_t>& GetActors() const { return actors_; }
    bool IsActor(std::int32_t id) const;
    std::int32_t GetSpeaker() const { return speaker_; }
    float GetPhraseTimer() const { return phraseTimer_; }
    int GetSpeechId() const { return speechId_; }
    const BriefingCast& GetCast() const { return cast_; }
    // A gesture of a person on stage: talking or idle.
    void PlayGesture(std::int32_t id, bool talking);

    static constexpr std::uint32_t kCameraHeldBit = 0x40;

private:
    void ShowOnStage(const std::string& name, int slot);
    void HideFromStage(const std::string& name, bool atOnce, bool run);
    void ClearStage();
    // One person leaves the stage: its mark, lips, briefing flag, height and
    // animation callback go back to the world's.
    void ReleaseActor(std::int32_t id);
    // Every actor leaves the stage; the leader and first person stand on the
    // ground.
    void ReleaseActors();
    void ApplyCamera(const BriefingStep& step, const std::string& actorName);
    void PlaceOn(std::int32_t target, float angle, float distance, float height);
    void SetCameraPreset(int mode);
    void StopSpeech();
    void StopLips(std::int32_t id);
    void AppendRewards(bool skip);

    IBriefingWorld& world_;
    BriefingState state_ = BriefingState::Idle;
    std::string name_;
    std::string offeredBy_;
    bool arrival_ = false;
    BriefingCast cast_;
    BriefingScript script_;
    std::optional<CBriefingReader> reader_;
    std::vector<std::int32_t> actors_;
    std::vector<std::string> actorNames_;
    std::vector<std::string> items_;
    std::string text_;
    bool firstPhrase_ = false;
    float phraseTimer_ = 0.0f;
    int speechId_ = -1;
    std::int32_t speaker_ = 0;
    bool lipsDone_ = false;
    Vector3 savedCamera_, savedLook_;
};
