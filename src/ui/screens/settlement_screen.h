// The settlement (screen id 3): the bottom screen while the party stands in a
// settlement zone. The leader walks among the persons; a click on a person
// lists its topics; a topic plays a briefing (staging, phrases, rewards) or
// opens the camp. Briefings also start by themselves on arrival and when a
// script asks for one.
//
// Persons, walks, marks and the camera are reached through IBriefingWorld
// (by object id); the interface side (sounds, chat, modal screens, the
// camera's flags, the terrain's border fade) through ISettlementHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/interface_screen.h"
#include "ui/screens/briefing_player.h"
#include "ui/screens/settlement_dialogue.h"

class ISettlementHost {
public:
    virtual ~ISettlementHost() = default;
    virtual bool IsNetworkGame() = 0;
    // An interface sample such as "buttons\\base\\click1.wav".
    virtual void PlaySound(const std::string& name) = 0;
    virtual void ClearChatMessages() = 0;
    virtual void OpenChatInput() = 0;
    // The party's zone; whether its record asks for fixed places.
    virtual std::string GetZoneName() = 0;
    virtual bool HasFixedPlaces() = 0;
    // Whether this object id is the unit of the party's first hero record.
    virtual bool IsFirstHero(std::int32_t id) = 0;
    // Selects the leader and has the camera follow it.
    virtual void FollowLeader(std::int32_t id) = 0;
    // The camp of trader record `number`; false when there is no such record.
    virtual bool OpenCamp(int number) = 0;
    // The server unit carries the flag that keeps it from being moved.
    virtual bool IsUnitHeld(std::int32_t id) = 0;
    // Has the unit's brain turn it to face a direction.
    virtual void RotateUnitTo(std::int32_t id, const Vector3& facing) = 0;
    virtual float GetBorderFade() = 0;
    virtual void SetBorderFade(float width) = 0;
    // Stops every sample channel and stream, then restarts the ambient sounds.
    virtual void StopSoundsAndResetAmbient() = 0;
    virtual void MuteAmbientSounds() = 0;
    virtual void SetCameraFlags(std::uint32_t set, std::uint32_t clear) = 0;
    virtual void QuickSave(const std::string& slot) = 0;
    virtual void QuickLoad(const std::string& slot) = 0;
    // The interval of the last frame, seconds.
    virtual float GetFrameSeconds() = 0;
};

enum class SettlementState { Idle = 0, ChoosingTopic = 1, Staging = 2, Briefing = 3, Rewards = 4 };

class CSettlementScreen : public CInterfaceScreen {
public:
    static constexpr int kScreenId = 3;
    static constexpr int kBackKey = 8;
    static constexpr int kEnterKey = 13;
    static constexpr int kEscapeKey = 27;
    static constexpr int kSpaceKey = 32;
    static constexpr int kActionQuests = 4;
    static constexpr int kActionCameraTrack = 11;
    static constexpr int kActionQuickSave = 53;
    static constexpr int kActionQuickLoad = 54;
    static constexpr float kSettlementBorderFade = 4.0f;
    static constexpr std::uint32_t kCameraScrollCircleBit = 0x100;
    static constexpr std::uint32_t kCameraSecondZoomBit = 0x200;
    static constexpr const char* kClickSound = "buttons\\base\\click1.wav";

    CSettlementScreen(CInterface3D* owner, IBriefingWorld& world, ISettlementHost& host);
    ~CSettlementScreen() override;

    void Init() override;
    void Release() override;
    void Update() override;
    void OnHeroAdded(int unitKey) override;
    void OnHeroRemoved(int unitKey) override;
    void OnBriefing(const std::string& name) override;
    bool Autosave() override { return true; }
    // The settlement keeps nothing across saved games: one 32-bit zero.
    void StoreState(CStream& stream) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    // Modal screens by name ("escape menu", "quests"); a name the factory does
    // not make logs "<screen>: not there yet.".
    using ModalFactory = std::function<std::unique_ptr<CInterfaceScreen>(CInterface3D&, const std::string&)>;
    void SetModalFactory(ModalFactory factory) { modalFactory_ = std::move(factory); }

    // The persons the client knew when the screen opened (their marks).
    void SetPersons(std::vector<std::int32_t> persons) { persons_ = std::move(persons); }

    // A person's topics, "goodbye" last; Idle when it has none.
    void OpenTopics(std::int32_t person);
    // Carries out the topic: a briefing (staged, or at once), the camp, or
    // goodbye.
    void Talk(bool startNow, bool rememberPlaces);
    void ChooseTopic(const std::string& topic);

    // The end of a person's animation, reported by its server unit. The unit
    // outlives any screen, so the report holds no screen: it finds the
    // settlement at the bottom of `owner`'s stack and acts only when one of
    // that settlement's actors is the unit.
    static void OnPersonAnimationEnd(CInterface3D* owner, std::int32_t unit);

    // The topic list: five rows of 24 units from (210, 440), the first of
    // them showing topic `first row`; the rows beyond the first five scroll.
    static constexpr int kTopicRows = 5;
    int GetFirstRow() const { return firstRow_; }
    int GetScrollRange() const { return scrollRange_; }
    void SetFirstRow(int row);
    int GetHoveredRow() const { return hoveredRow_; }

    SettlementState GetState() const { return state_; }
    const std::vector<std::string>& GetTopics() const { return topics_; }
    const std::string& GetTopic() const { return topic_; }
    std::int32_t GetLeader() const { return leader_; }
    bool IsAutoBriefing() const { return autoBriefing_; }
    const std::vector<StageWalk>& GetWalks() const { return walks_; }
    CBriefingPlayer& GetPlayer() { return player_; }

private:
    void StartBriefing();
    void CloseBriefing();
    void WalkTo(std::int32_t id, const Vector3& target, const Vector3& facing, bool awaited, bool atOnce,
                bool run);
    void AdvanceWalks();
    void RefreshMarks();
    void PushModal(const std::string& name);
    void Click();
    // The topic under the point, -1 for none.
    int TopicAt(int x, int y) const;
    // Drops a walk of this unit; when it was not awaited its target and
    // facing become the place the unit goes back to.
    void DropWalk(std::int32_t id, Vector3& place, Vector3& facing);

    IBriefingWorld& world_;
    ISettlementHost& host_;
    CBriefingPlayer player_;
    ModalFactory modalFactory_;
    SettlementState state_ = SettlementState::Idle;
    std::vector<std::string> topics_;
    int firstRow_ = 0;
    int scrollRange_ = 0;
    int hoveredRow_ = -1;
    std::string topic_;
    std::string offeredBy_;
    bool autoBriefing_ = false;
    bool startNow_ = false;
    bool scriptBriefing_ = false;
    std::int32_t leader_ = 0;
    std::int32_t talkingTo_ = 0;
    BriefingCast cast_;
    std::vector<StageWalk> walks_;
    std::vector<std::int32_t> persons_;
    CUnitMarkTracker marks_;
    float savedBorderFade_ = 0.0f;
    bool initialised_ = false;
};
