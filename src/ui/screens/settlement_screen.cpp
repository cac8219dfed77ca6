/*
 * Runs a settlement's conversations as a state machine over SettlementState. A topic reaches Talk
 * from a click in the topic list, from the arrival of the first hero or from a script. Talk picks
 * the cast, saves where its persons stand and either puts them on the stage at once or lets them
 * walk there while the state is Staging. StartBriefing then hands the cast to player_, whose own
 * state drives the change to Rewards and back to Idle. Update advances the walks and the player
 * each frame. Init must run before Release has anything to undo.
 */
#include "ui/screens/settlement_screen.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "foundation/named_variables.h"
#include "foundation/stream.h"
#include "ui/camera_scroll_handler.h"
#include "ui/hot_area.h"
#include "ui/interface3d.h"

namespace {

// Compares without regard to case, so "GoodBye" matches as well as the entry that OpenTopics
// appends.
bool IsGoodbye(const std::string& topic) {
    static const char kGoodbye[] = "goodbye";
    // The array's size counts its terminating zero: 8 - 1 = 7 characters to compare.
    if (topic.size() != sizeof kGoodbye - 1)
        return false;
    // The cast to unsigned char matters, because std::tolower is undefined for negative values,
    // which a plain char above 127 can give.
    for (std::size_t i = 0; i < topic.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(topic[i])) != kGoodbye[i])
            return false;
    return true;
}

} // namespace

// Both world and host are kept as references, here and through player_, so they must outlive the
// screen.
CSettlementScreen::CSettlementScreen(CInterface3D* owner, IBriefingWorld& world, ISettlementHost& host)
    : CInterfaceScreen(owner), world_(world), host_(host), player_(world) {}

CSettlementScreen::~CSettlementScreen() = default;

void CSettlementScreen::Init() {
    // A saved game's interface state is not the settlement's: it keeps none.
    if (owner_ != nullptr)
        owner_->interfaceBlock.GetScreenState().SetSize(0);
    state_ = SettlementState::Idle;
    leader_ = 0;
    autoBriefing_ = false;
    // Read before the settlement's own width is set, since Release restores this value.
    savedBorderFade_ = host_.GetBorderFade();
    host_.SetBorderFade(kSettlementBorderFade);
    host_.MuteAmbientSounds();
    AddHandler(std::make_unique<CNullInputHandler>());
    AddHandler(std::make_unique<CCameraScrollHandler>(owner_));
    host_.SetCameraFlags(kCameraSecondZoomBit, CBriefingPlayer::kCameraHeldBit);
    marks_.Reset();
    // Set last. Release and OnPersonAnimationEnd do nothing while this flag is false.
    initialised_ = true;
}

void CSettlementScreen::Release() {
    // Makes a second Release, or one without Init, harmless: otherwise a border fade that was
    // never saved would be written back.
    if (!initialised_)
        return;
    initialised_ = false;
    // A briefing cut off by another screen puts its stage back: no person
    // stays under the ground with its flags and callbacks set.
    player_.Abandon();
    // Nothing advances the walks once the screen is gone, so each unit still under way is put at
    // its target at once instead of being left halfway.
    for (const StageWalk& walk : walks_)
        world_.WalkBack(walk.unit, walk.target, walk.facing, true, false);
    walks_.clear();
    host_.SetBorderFade(savedBorderFade_);
    host_.StopSoundsAndResetAmbient();
    // The reverse of the camera call in Init: the held bit that was cleared there is set, and the
    // second zoom bit is cleared.
    host_.SetCameraFlags(CBriefingPlayer::kCameraHeldBit, kCameraScrollCircleBit | kCameraSecondZoomBit);
}

void CSettlementScreen::StoreState(CStream& stream) {
    stream.WriteInt32(0);
}

void CSettlementScreen::Click() {
    host_.PlaySound(kClickSound);
}

void CSettlementScreen::PushModal(const std::string& name) {
    // Without an owner or a factory no screen is made, and the name is only logged if there is a
    // shell to log to.
    std::unique_ptr<CInterfaceScreen> screen =
        modalFactory_ && owner_ ? modalFactory_(*owner_, name) : nullptr;
    if (screen) {
        owner_->PushScreen(std::move(screen), true, true);
    } else if (owner_ != nullptr && owner_->GetShell() != nullptr) {
        owner_->GetShell()->LogLine(name + ": not there yet.");
    }
}

// ---- heroes and briefings asked for ----

void CSettlementScreen::OnHeroAdded(int unitKey) {
    const std::int32_t id = unitKey;
    // Only the first hero leads. Other heroes join without changing the leader or starting a
    // briefing.
    if (!host_.IsFirstHero(id))
        return;
    leader_ = id;
    host_.FollowLeader(id);
    const BriefingOffer offer = FindArrivalBriefing(world_.GetPartyVariables(), host_.GetZoneName());
    if (offer.variable.empty())
        return;
    topic_ = offer.topic;
    offeredBy_ = offer.variable;
    scriptBriefing_ = false;
    // Set before Talk, which keeps it when it has to close a running briefing and passes it on to
    // the player.
    autoBriefing_ = true;
    Talk(true, true);
}

void CSettlementScreen::OnHeroRemoved(int unitKey) {
    // With leader_ at 0, Talk ends in Idle until OnHeroAdded names a new leader.
    if (leader_ == unitKey)
        leader_ = 0;
}

void CSettlementScreen::OnBriefing(const std::string& name) {
    topic_ = name;
    offeredBy_.clear();
    scriptBriefing_ = true;
    Talk(true, true);
}

// ---- topics ----

void CSettlementScreen::OpenTopics(std::int32_t person) {
    topics_ = BuildTopicList(world_.GetPartyVariables(), person, host_.IsNetworkGame());
    if (topics_.empty()) {
        state_ = SettlementState::Idle;
        return;
    }
    // Remembered for ChooseTopic, which looks up this person's offer of the chosen topic.
    talkingTo_ = person;
    ClearHotAreas();
    // The hot areas stand for rows on the screen, not for topics: row 0 covers y 440 to 464 and
    // row 4 covers 536 to 560. Scrolling changes only firstRow_, so the areas stay as they are.
    for (int k = 0; k < kTopicRows; ++k)
        NewHotArea()->SetRect(210, 440 + 24 * k, 570, 464 + 24 * k);
    topics_.push_back("goodbye");
    const int n = static_cast<int>(topics_.size());
    // The count includes "goodbye". Seven topics make n = 8 and a range of 3, so rows 3 to 7 show
    // at the far end; with n = 5 everything fits and the range is 0.
    scrollRange_ = n >= kTopicRows + 1 ? n - kTopicRows : 0;
    firstRow_ = 0;
    hoveredRow_ = -1;
    state_ = SettlementState::ChoosingTopic;
}

void CSettlementScreen::SetFirstRow(int row) {
    // Clamped to 0..scrollRange_: with a range of 3, a request for 7 gives 3 and one for -1 gives
    // 0.
    firstRow_ = row < 0 ? 0 : row > scrollRange_ ? scrollRange_ : row;
}

int CSettlementScreen::TopicAt(int x, int y) const {
    const int area = HotAreaAt(x, y);
    if (area < 0 || area >= kTopicRows)
        return -1;
    // With firstRow_ at 2, a point in area 3 means topic 5. A short list leaves its lower areas
    // empty: with three entries, area 4 gives row 4, which is past the end and becomes -1.
    const int row = firstRow_ + area;
    return row < static_cast<int>(topics_.size()) ? row : -1;
}

void CSettlementScreen::ChooseTopic(const std::string& topic) {
    topic_ = topic;
    scriptBriefing_ = false;
    // The person's own offer of the topic: the close completes exactly it.
    offeredBy_ = FindPersonOffer(world_.GetPartyVariables(), talkingTo_, topic);
    Talk(false, true);
}

// Carries out topic_, which the caller must set first together with offeredBy_ and
// scriptBriefing_. The checks run from cheap to costly: leader, goodbye, camp, briefing entry,
// cast. The ways out before the cast is staged leave the state at Idle.
void CSettlementScreen::Talk(bool startNow, bool rememberPlaces) {
    // A briefing asked for while another one plays (a script's, or the
    // leader's arrival) ends that one first as the player's own close would:
    // its persons go back to their places and its offer is completed, whether
    // or not the new one can start.
    if (player_.GetState() != BriefingState::Idle) {
        // CloseBriefing clears autoBriefing_, but OnHeroAdded may just have set it for the
        // briefing about to start, so the value is carried across the call.
        const bool autoBriefing = autoBriefing_;
        CloseBriefing();
        autoBriefing_ = autoBriefing;
    }
    startNow_ = startNow;
    const auto toIdle = [this] {
        state_ = SettlementState::Idle;
        autoBriefing_ = false;
    };
    if (leader_ == 0) {
        toIdle();
        return;
    }
    if (IsGoodbye(topic_)) {
        state_ = SettlementState::Idle;
        return;
    }
    if (IsCampTopic(topic_)) {
        host_.OpenCamp(CampTopicNumber(topic_));
        state_ = SettlementState::Idle;
        return;
    }
    // Without remembering, the places saved when the briefing was chosen stay.
    BriefingCast cast;
    // Used when the player cuts the staging short. The persons are already on their way then, so
    // their present positions are no longer the places to send them back to. The leader, the
    // persons and the stage are worked out again below.
    if (!rememberPlaces)
        cast = cast_;
    cast.leader = leader_;
    cast.firstPerson = 0;
    cast.secondPerson = 0;
    std::string entry;
    if (!world_.GetEntry("briefing " + topic_, entry)) {
        toIdle();
        return;
    }
    // The persons the briefing shows: the first one named, then the last
    // other one. Quest items name no unit the world knows.
    const BriefingScript script = ReadBriefingScript(entry);
    // If the entry shows A, B, the leader and then C, A becomes the first person and C the second.
    // Showing A again changes nothing, so A, B, A gives A and B.
    for (const BriefingDirective& d : script.directives) {
        if (d.kind != BriefingDirectiveKind::Show || d.args.empty())
            continue;
        const std::int32_t id = NameToObjectId(d.args[0]);
        if (id == leader_ || !world_.FindUnit(id))
            continue;
        if (cast.firstPerson == 0)
            cast.firstPerson = id;
        else if (id != cast.firstPerson)
            cast.secondPerson = id;
    }
    const std::optional<IBriefingWorld::Unit> leader = world_.FindUnit(leader_);
    const std::optional<IBriefingWorld::Unit> first =
        cast.firstPerson != 0 ? world_.FindUnit(cast.firstPerson) : std::nullopt;
    // There is nothing to stage without both a leader and one person the world can find.
    if (!first || !leader) {
        toIdle();
        return;
    }
    cast.fixedPlaces = host_.HasFixedPlaces();
    const float d = first->size + 2.5f;
    cast.stage =
        ComputeStage(cast.fixedPlaces, leader->position, leader->back, first->position, first->back, d);
    // Fixed places decide who moves. With them the first person comes to the leader, so that
    // person's place must be saved; without them the leader walks to the person, who stays put.
    if (cast.fixedPlaces) {
        if (rememberPlaces) {
            cast.firstPlace = first->position;
            // The world reports the direction of a unit's back, so the facing is its negative: a
            // back of (0, -1, 0) gives a facing of (0, 1, 0).
            cast.firstFacing = Vector3{-first->back.x, -first->back.y, -first->back.z};
        }
    } else {
        const Vector3& p = cast.stage.personPoint;
        const Vector3& l = cast.stage.leaderPoint;
        // The facing is the plain difference of the two points, not a unit vector: from (7, 5)
        // towards (10, 5) it is (3, 0, 0). AdvanceWalks normalises it before turning the unit.
        WalkTo(leader_, l, Vector3{p.x - l.x, p.y - l.y, 0.0f}, true, startNow, false);
    }
    if (cast.secondPerson != 0 && rememberPlaces) {
        if (const std::optional<IBriefingWorld::Unit> second = world_.FindUnit(cast.secondPerson)) {
            cast.secondPlace = second->position;
            cast.secondFacing = Vector3{-second->back.x, -second->back.y, -second->back.z};
        }
    }
    // An older walk of the same unit has to go before WalkTo adds a new one. This comes after the
    // places are saved, because DropWalk may replace them with the old walk's target.
    if (cast.secondPerson != 0)
        DropWalk(cast.secondPerson, cast.secondPlace, cast.secondFacing);
    if (cast.fixedPlaces)
        DropWalk(cast.firstPerson, cast.firstPlace, cast.firstFacing);
    if (cast.secondPerson != 0) {
        const Vector3& s = cast.stage.sidePoint;
        const Vector3& m = cast.stage.middle;
        WalkTo(cast.secondPerson, s, Vector3{m.x - s.x, m.y - s.y, 0.0f}, true, startNow, false);
    }
    if (cast.fixedPlaces) {
        const Vector3& p = cast.stage.personPoint;
        const Vector3& l = cast.stage.leaderPoint;
        WalkTo(cast.firstPerson, p, Vector3{l.x - p.x, l.y - p.y, 0.0f}, true, startNow, false);
    }
    // Stored before the start, since StartBriefing reads cast_. In Staging it also keeps the saved
    // places for a later call that does not remember them again.
    cast_ = cast;
    if (startNow)
        StartBriefing();
    else
        state_ = SettlementState::Staging;
}

void CSettlementScreen::StartBriefing() {
    // A script's briefing names no offer: the close then completes the first
    // open one of its topic.
    if (player_.Start(topic_, scriptBriefing_ ? std::string() : offeredBy_, cast_, autoBriefing_)) {
        state_ = SettlementState::Briefing;
    } else {
        state_ = SettlementState::Idle;
        autoBriefing_ = false;
    }
}

void CSettlementScreen::CloseBriefing() {
    player_.Close();
    state_ = SettlementState::Idle;
    autoBriefing_ = false;
    // Starts the mark tracking afresh, as Init does, before the next idle frame runs RefreshMarks.
    marks_.Reset();
}

// ---- walks ----

void CSettlementScreen::DropWalk(std::int32_t id, Vector3& place, Vector3& facing) {
    for (auto it = walks_.begin(); it != walks_.end(); ++it) {
        if (it->unit != id)
            continue;
        if (!it->awaited) {
            place = it->target;
            facing = it->facing;
        }
        // Erasing invalidates the iterator, so the loop must end here.
        walks_.erase(it);
        return;
    }
}

void CSettlementScreen::WalkTo(std::int32_t id, const Vector3& target, const Vector3& facing, bool awaited,
                               bool atOnce, bool run) {
    if (!world_.HasServerUnit(id))
        return;
    const std::optional<IBriefingWorld::Unit> unit = world_.FindUnit(id);
    Vector3 place = target;
    // The stage is planned on the plane, so the unit keeps its own height: target (12, 8, 0) for a
    // unit at height 3.5 becomes (12, 8, 3.5).
    if (unit)
        place.z = unit->position.z;
    // An immediate move leaves no entry in walks_, so nothing waits for it. It also comes before
    // the held check, which therefore stops only real walks.
    if (atOnce) {
        world_.WalkBack(id, place, facing, true, false);
        return;
    }
    // No walk is recorded for a held unit. Recording one would make Staging wait for a unit that
    // was never told to move.
    if (host_.IsUnitHeld(id))
        return;
    StageWalk walk;
    walk.target = place;
    walk.facing = facing;
    walk.unit = id;
    walk.awaited = awaited;
    walks_.insert(walks_.begin(), walk);
    world_.WalkBack(id, place, facing, false, run);
}

void CSettlementScreen::AdvanceWalks() {
    const float seconds = host_.GetFrameSeconds();
    for (StageWalk& walk : walks_) {
        const std::optional<IBriefingWorld::Unit> unit = world_.FindUnit(walk.unit);
        if (!unit) {
            // Phase 0 marks a walk as finished. A unit that has vanished is finished too, or an
            // awaited walk would hold up the briefing for good.
            walk.phase = 0;
            continue;
        }
        switch (AdvanceStageWalk(walk, seconds, unit->position, unit->back)) {
        case WalkAction::Turn:
            // NormalisePlanar may yield no direction, and the unit is then not turned.
            if (const std::optional<Vector3> f = NormalisePlanar(walk.facing))
                host_.RotateUnitTo(walk.unit, *f);
            break;
        case WalkAction::PutAtPlace:
            world_.WalkBack(walk.unit, walk.target, walk.facing, true, false);
            break;
        case WalkAction::None:
            break;
        }
    }
    // Finished walks are removed only after the loop, because erasing inside it would upset the
    // iteration.
    walks_.erase(
        std::remove_if(walks_.begin(), walks_.end(), [](const StageWalk& w) { return w.phase == 0; }),
        walks_.end());
}

void CSettlementScreen::RefreshMarks() {
    std::vector<std::int32_t> known;
    for (std::int32_t id : persons_)
        if (world_.FindUnit(id))
            known.push_back(id);
    const std::vector<std::int32_t> marked = MarkedPersons(world_.GetPartyVariables(), persons_);
    // The tracker compares the persons still in the world with those to be marked and returns just
    // the marks to send, so this can run on each idle frame.
    for (const UnitMarkSend& send : marks_.Update(known, marked))
        world_.SendUnitMark(send.kind, send.id);
}

// ---- frame ----

void CSettlementScreen::Update() {
    CInterfaceScreen::Update();
    // Comes before the switch, so that the frame in which the last awaited walk ends also starts
    // the briefing.
    AdvanceWalks();
    switch (state_) {
    case SettlementState::Idle:
        RefreshMarks();
        break;
    case SettlementState::ChoosingTopic:
        break;
    case SettlementState::Staging: {
        // An empty list counts as not waiting: if no unit could walk, the briefing starts on the
        // next frame.
        const bool waiting =
            std::any_of(walks_.begin(), walks_.end(), [](const StageWalk& w) { return w.awaited; });
        if (!waiting)
            StartBriefing();
        break;
    }
    case SettlementState::Briefing:
    case SettlementState::Rewards:
        player_.Update(host_.GetFrameSeconds());
        // The screen's state follows the player's, which can move on by itself during its update.
        if (player_.GetState() == BriefingState::Rewards)
            state_ = SettlementState::Rewards;
        else if (player_.GetState() == BriefingState::Idle)
            state_ = SettlementState::Idle;
        break;
    }
}

// ---- input ----

void CSettlementScreen::OnLButtonDown(int buttons, int x, int y) {
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
    // Something in the base class has already taken the click.
    if (handled)
        return;
    switch (state_) {
    case SettlementState::ChoosingTopic: {
        const int row = TopicAt(x, y);
        if (row < 0)
            break;
        Click();
        // Cleared only after TopicAt has used the areas to find the row.
        ClearHotAreas();
        ChooseTopic(topics_[static_cast<std::size_t>(row)]);
        break;
    }
    case SettlementState::Briefing:
        Click();
        player_.Step(false);
        if (player_.GetState() == BriefingState::Rewards)
            state_ = SettlementState::Rewards;
        break;
    case SettlementState::Rewards:
        Click();
        CloseBriefing();
        break;
    default:
        break;
    }
}

void CSettlementScreen::OnMouseMove(int buttons, int x, int y) {
    CInterfaceScreen::OnMouseMove(buttons, x, y);
    if (state_ == SettlementState::ChoosingTopic)
        hoveredRow_ = TopicAt(x, y);
}

void CSettlementScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    const bool network = host_.IsNetworkGame();
    const auto skip = [this] {
        Click();
        player_.SkipToEnd();
        if (player_.GetState() == BriefingState::Rewards)
            state_ = SettlementState::Rewards;
    };
    const auto close = [this] {
        Click();
        CloseBriefing();
    };
    // Assumed for the keys dealt with first and taken back below for the rest.
    handled = true;
    if (key == kBackKey && network) {
        host_.ClearChatMessages();
        return;
    }
    if (key == kEnterKey || key == kEscapeKey || key == kSpaceKey) {
        // In a network game Enter belongs to the chat in every state, so only Escape and Space
        // steer a briefing there.
        if (key == kEnterKey && network) {
            host_.OpenChatInput();
            return;
        }
        switch (state_) {
        case SettlementState::Idle:
            if (key == kEscapeKey)
                PushModal("escape menu");
            return;
        case SettlementState::ChoosingTopic:
            if (key == kEscapeKey) {
                ClearHotAreas();
                state_ = SettlementState::Idle;
            }
            return;
        case SettlementState::Staging:
            // Escape and Space cut the walk short: the cast is put on the stage at once, and the
            // places saved when the topic was chosen are kept.
            if (key != kEnterKey)
                Talk(true, false);
            return;
        case SettlementState::Briefing:
            if (key == kSpaceKey) {
                Click();
                player_.Step(false);
                if (player_.GetState() == BriefingState::Rewards)
                    state_ = SettlementState::Rewards;
            } else {
                skip();
            }
            return;
        case SettlementState::Rewards:
            close();
            return;
        }
        return;
    }
    handled = false;
    // The shortcuts below work only in Idle, so no quick save or quest screen can interrupt a
    // conversation.
    if (state_ != SettlementState::Idle || owner_ == nullptr)
        return;
    switch (owner_->GetKeyAction(keyFlags)) {
    case kActionQuests:
        PushModal("quests");
        break;
    case kActionCameraTrack:
        if (leader_ != 0)
            host_.FollowLeader(leader_);
        handled = true;
        break;
    case kActionQuickSave:
        host_.QuickSave("saveq");
        break;
    case kActionQuickLoad:
        host_.QuickLoad("saveq");
        break;
    default:
        break;
    }
}

void CSettlementScreen::OnPersonAnimationEnd(CInterface3D* owner, std::int32_t unit) {
    if (owner == nullptr)
        return;
    auto* settlement = dynamic_cast<CSettlementScreen*>(owner->GetBottomScreen());
    // The cast gives null when the bottom screen is of another kind. A settlement that has been
    // released, or whose briefing does not use this unit, ignores the report.
    if (settlement == nullptr || !settlement->initialised_ || !settlement->player_.IsActor(unit))
        return;
    settlement->player_.PlayGesture(unit, false);
}
