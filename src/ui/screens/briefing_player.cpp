/*
 * Plays one briefing script as a small state machine. Start reads the script and takes the first
 * step, and Update takes another whenever the phrase's speech or timer runs out, while SkipToEnd
 * takes the remaining steps without speech or waiting. The step that reaches the script's end
 * turns the state to Rewards, which lasts until Close or Abandon sets Idle. The lists actors_ and
 * actorNames_ run in parallel, so the index of a name gives the id, and both must change together.
 * Camera cuts look speakers up there, which is why a step changes the stage before it aims the
 * camera.
 */
#include "ui/screens/briefing_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/named_variables.h"

namespace {

// Compares byte by byte, so "Ring" equals "RING". The casts to unsigned char are needed because
// tolower is undefined for negative values other than EOF, which a plain char above 127 can
// become.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Lowers a person out of the shot for one camera cut. Step sets the height back to 0 before the
// next cut, and ReleaseActors does so when the stage is left.
constexpr float kHiddenHeight = -100.0f;

} // namespace

bool CBriefingPlayer::IsActor(std::int32_t id) const {
    return std::find(actors_.begin(), actors_.end(), id) != actors_.end();
}

void CBriefingPlayer::StopSpeech() {
    if (speechId_ >= 0)
        world_.StopSound(speechId_);
    // With -1 Update goes by phraseTimer_ instead of asking whether a sound still plays.
    speechId_ = -1;
}

// Id 0 stands for nobody, so callers may pass speaker_ without a check.
void CBriefingPlayer::StopLips(std::int32_t id) {
    if (id != 0)
        world_.SetTalking(id, false);
}

bool CBriefingPlayer::Start(const std::string& name, const std::string& offeredBy, const BriefingCast& cast,
                            bool arrival) {
    // A briefing started over a running one closes that one first, so no
    // person stays on its stage and its offer is not lost.
    if (state_ != BriefingState::Idle)
        Close();
    StopSpeech();
    world_.FadeMusic(true);
    std::string entry;
    if (!world_.GetEntry("briefing " + name, entry)) {
        state_ = BriefingState::Idle;
        return false;
    }
    name_ = name;
    offeredBy_ = offeredBy;
    arrival_ = arrival;
    cast_ = cast;
    script_ = ReadBriefingScript(entry);
    reader_.emplace(script_);
    world_.SendUnitMark(3, 0);

    // The view is saved before the first step can move the camera. The look point is the position
    // plus the orientation's rotated z axis; for the identity quaternion (0, 0, 0, 1) that adds
    // (0, 0, 1).
    Quaternion q;
    world_.GetCamera(savedCamera_, q);
    savedLook_ = {savedCamera_.x + 2 * (q.x * q.z + q.w * q.y), savedCamera_.y + 2 * (q.y * q.z - q.w * q.x),
                  savedCamera_.z + q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z};

    text_.clear();
    world_.SetText("", false);
    // State and reader_ must both be set before the call to Step, which otherwise returns at once.
    state_ = BriefingState::Briefing;
    firstPhrase_ = true;
    lipsDone_ = false;
    Step(false);
    return true;
}

// Takes one step from the reader: stage changes, phrase, end of script, camera, then gestures.
// With skip the text only gathers in text_, and the scrolling text is set in one go when the end
// is reached.
void CBriefingPlayer::Step(bool skip) {
    if (state_ != BriefingState::Briefing || !reader_)
        return;
    const BriefingStep step = reader_->NextStep();
    for (const BriefingStageAction& a : step.stage) {
        if (a.show)
            ShowOnStage(a.name, a.slot);
        else
            HideFromStage(a.name, skip, a.run);
    }
    // Stays 0 when the speaker has no client unit; the phrase is still shown, under the name the
    // script gives.
    std::int32_t speaker = 0;
    if (step.hasPhrase) {
        const std::int32_t id = NameToObjectId(step.speaker);
        std::string displayName;
        if (std::optional<IBriefingWorld::Unit> unit = world_.FindUnit(id)) {
            speaker = id;
            displayName = unit->name.empty() ? world_.GetPersonName(id) : unit->name;
        }
        if (displayName.empty())
            displayName = step.speaker;
        const std::string line = BuildPhraseLine(displayName, step.text, step.lips);
        text_ += line;
        // The previous speech is cut even when the new phrase has none, so that Update does not
        // wait on the old sound.
        StopSpeech();
        if (!skip) {
            if (step.speechNumber > 0) {
                const std::string path =
                    BriefingSpeechPath(BriefingVoiceFolder(world_.Rand()), name_, step.speechNumber);
                if (!path.empty())
                    speechId_ = world_.PlaySpeech(path);
            }
            // Set even when a speech was started, but counted down only while speechId_ is
            // negative, so it also covers a sample that could not play.
            phraseTimer_ = PhraseDuration(line.size(), firstPhrase_);
            world_.AppendText(line);
        }
    } else if (!skip) {
        world_.AppendText("");
    }
    // The last step may carry a phrase too, so the reward lines are added after its text and the
    // rest of the step still runs.
    if (step.endReached) {
        state_ = BriefingState::Rewards;
        lipsDone_ = false;
        AppendRewards(skip);
    }
    // The last cut may have hidden the leader or first person; both are raised again before a new
    // cut decides whom to hide. While skipping, this waits for the final step.
    if (!skip || step.endReached) {
        if (cast_.leader != 0)
            world_.SetObjectHeight(cast_.leader, 0.0f);
        if (cast_.firstPerson != 0)
            world_.SetObjectHeight(cast_.firstPerson, 0.0f);
        if (step.hasPhrase)
            ApplyCamera(step, step.speaker);
    }
    if (!skip && step.hasPhrase) {
        // The loop runs over a copy of the ids, so a change to actors_ during the calls cannot
        // invalidate it.
        for (std::int32_t a : std::vector<std::int32_t>(actors_))
            if (a != speaker) {
                PlayGesture(a, false);
                StopLips(a);
            }
        // An animation kind of 1 or more comes from the script and replaces the talking gesture;
        // below 1 the gesture is chosen by PlayGesture.
        if (speaker != 0) {
            if (step.animationKind < 1) {
                PlayGesture(speaker, true);
            } else if (world_.HasServerUnit(speaker)) {
                world_.SetAnimationCallback(speaker, true);
                world_.PlayAnimation(speaker, step.animationKind);
            }
            world_.SetTalking(speaker, step.lips);
        }
        // Kept so that Update can stop these lips once the last phrase is over.
        speaker_ = speaker;
    }
    // Cleared only here, because both the phrase duration and the default camera mode above depend
    // on it.
    firstPhrase_ = false;
    // Skipped steps appended nothing to the scrolling text, so the whole text, rewards included,
    // is set now. Quest items go at once, but the persons stay on stage until Close or Abandon.
    if (skip && step.endReached) {
        world_.SetText(text_, true);
        for (std::int32_t a : std::vector<std::int32_t>(actors_)) {
            StopLips(a);
            PlayGesture(a, false);
        }
        speaker_ = 0;
        ClearStage();
    }
}

// Ends only through a step with endReached, which is what moves the state out of Briefing.
void CBriefingPlayer::SkipToEnd() {
    while (state_ == BriefingState::Briefing)
        Step(true);
}

void CBriefingPlayer::AppendRewards(bool skip) {
    // Only a briefing that will be completed lists rewards: one already done
    // (a replay) or offered by nobody gives nothing.
    if (ChooseBriefingToComplete(world_.GetPartyVariables(), offeredBy_, name_).empty())
        return;
    const std::optional<RewardFacts> facts = world_.GetRewards(name_);
    if (!facts)
        return;
    // The labels are filled by position, so the order of the keys must match the fields of
    // RewardLabels.
    RewardLabels labels{world_.GetString("brief_get_exp"),   world_.GetString("brief_get_money"),
                        world_.GetString("brief_get_item"),  world_.GetString("brief_lost_item"),
                        world_.GetString("brief_get_quest"), world_.GetString("brief_complete_quest")};
    const std::string lines = BuildRewardLines(*facts, labels);
    text_ += lines;
    if (!skip)
        world_.AppendText(lines);
}

// In Briefing the end of a phrase brings the next step. In Rewards it only stops the last
// speaker's lips, once, and the state then waits for Close.
void CBriefingPlayer::Update(float frameSeconds) {
    if (state_ != BriefingState::Briefing && state_ != BriefingState::Rewards)
        return;
    bool over;
    if (speechId_ >= 0) {
        over = !world_.IsSoundActive(speechId_);
    } else {
        phraseTimer_ -= frameSeconds;
        // The time must fall below zero: with 0.5 seconds left and frames of 0.25, the timer goes
        // 0.25, 0, -0.25 and the phrase ends on the third frame.
        over = phraseTimer_ < 0.0f;
    }
    if (!over)
        return;
    if (state_ == BriefingState::Briefing) {
        Step(false);
    } else if (!lipsDone_) {
        lipsDone_ = true;
        StopLips(speaker_);
    }
}

// Kind 1 is the talking and 2 the idle animation, except for the "unhuma" model, which has four of
// each. The low two bits of the random word choose: 14 & 3 is 2, giving 7 for talking or 12 for
// idle. The word is drawn before the server unit is checked, so the shared random table advances
// even when nothing plays.
void CBriefingPlayer::PlayGesture(std::int32_t id, bool talking) {
    int kind = talking ? 1 : 2;
    const std::optional<IBriefingWorld::Unit> unit = world_.FindUnit(id);
    if (unit && unit->model == "unhuma") {
        static const int kTalk[4] = {1, 6, 7, 8};
        static const int kIdle[4] = {2, 10, 12, 13};
        const std::uint32_t w = world_.NextRandomWord() & 3u;
        kind = talking ? kTalk[w] : kIdle[w];
    }
    if (!world_.HasServerUnit(id))
        return;
    world_.SetAnimationCallback(id, true);
    world_.PlayAnimation(id, kind);
}

// A name that resolves to a client unit becomes an actor and its slot is ignored; any other name
// is taken as a quest item, which needs a slot of 0 or more.
void CBriefingPlayer::ShowOnStage(const std::string& name, int slot) {
    const std::int32_t id = NameToObjectId(name);
    if (world_.FindUnit(id)) {
        const auto at = std::find(actors_.begin(), actors_.end(), id);
        // An actor shown again moves to the end of both lists instead of being listed twice.
        if (at != actors_.end()) {
            actorNames_.erase(actorNames_.begin() + (at - actors_.begin()));
            actors_.erase(at);
        }
        actors_.push_back(id);
        actorNames_.push_back(name);
        world_.SendUnitMark(1, id);
        if (world_.HasServerUnit(id)) {
            world_.SetBriefingFlag(id, true);
            world_.SetAnimationCallback(id, true);
        }
        return;
    }
    if (slot < 0)
        return;
    for (const std::string& item : items_)
        if (SameNoCase(item, name)) {
            // The call erases from items_, which invalidates this loop, so the break must follow
            // directly.
            HideFromStage(item, false, false);
            break;
        }
    // Only items that really appeared are listed, so ClearStage hides no others.
    if (world_.ShowQuestItem(name, slot))
        items_.push_back(name);
}

void CBriefingPlayer::HideFromStage(const std::string& name, bool atOnce, bool run) {
    const std::int32_t id = NameToObjectId(name);
    if (world_.FindUnit(id)) {
        const auto at = std::find(actors_.begin(), actors_.end(), id);
        if (at != actors_.end()) {
            // Released before the walk back below, as switching the animation callback off resets
            // the motion.
            ReleaseActor(id);
            actorNames_.erase(actorNames_.begin() + (at - actors_.begin()));
            actors_.erase(at);
            if (speaker_ == id)
                speaker_ = 0;
        }
        // Only the second person is sent back in mid-briefing. Setting the id to 0 keeps Close
        // from sending the same person again and leaves later shots of the second person without a
        // target.
        if (id == cast_.secondPerson && id != 0) {
            world_.WalkBack(id, cast_.secondPlace, cast_.secondFacing, atOnce, run);
            cast_.secondPerson = 0;
        }
        return;
    }
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (SameNoCase(*it, name)) {
            world_.HideQuestItem(*it);
            // Nothing may use `name` after the erase: ShowOnStage passes a reference to the very
            // element removed here.
            items_.erase(it);
            return;
        }
}

void CBriefingPlayer::ClearStage() {
    for (const std::string& item : items_)
        world_.HideQuestItem(item);
    items_.clear();
}

// Moves the camera only when the speaker is on stage under that name. An explicit shot takes
// angle, distance and height from the script; otherwise a preset is used.
void CBriefingPlayer::ApplyCamera(const BriefingStep& step, const std::string& actorName) {
    std::int32_t actor = 0;
    for (std::size_t i = 0; i < actors_.size(); ++i)
        if (SameNoCase(actorNames_[i], actorName)) {
            actor = actors_[i];
            break;
        }
    if (actor == 0)
        return;
    if (step.explicitCamera) {
        std::int32_t target = 0;
        bool stage = false;
        switch (step.cameraMode) {
        case 2:
            target = cast_.leader;
            break;
        case 3:
            target = cast_.firstPerson;
            break;
        case 4:
            target = cast_.secondPerson;
            break;
        default:
            stage = true;
        }
        if (stage)
            PlaceOn(0, step.cameraAngle, step.cameraDistance, step.cameraHeight);
        else if (target != 0)
            PlaceOn(target, step.cameraAngle, step.cameraDistance, step.cameraHeight);
        return;
    }
    int mode = step.cameraMode;
    // Without a mode in the script, the first phrase gets preset 1 whoever speaks. After it the
    // leader gets 2, the second person 4 and anyone else 3.
    if (mode < 1)
        mode = firstPhrase_ ? 1 : actor == cast_.leader ? 2 : actor == cast_.secondPerson ? 4 : 3;
    SetCameraPreset(mode);
}

void CBriefingPlayer::PlaceOn(std::int32_t target, float angle, float distance, float height) {
    std::optional<CameraPlacement> placement;
    if (target == 0) {
        placement = PlaceStageCamera(cast_.stage, angle, distance, height);
    } else {
        Vector3 stand;
        std::optional<Vector3> facing;
        const std::optional<IBriefingWorld::Unit> unit = world_.FindUnit(target);
        // The cast are framed at their stage points, wherever their units are at the moment; only
        // size and eye height come from the unit. Any other target is framed where it stands,
        // facing against its `back` axis.
        if (target == cast_.leader) {
            stand = cast_.stage.leaderPoint;
            facing = cast_.stage.leaderFacing;
        } else if (target == cast_.firstPerson) {
            stand = cast_.stage.personPoint;
            facing = cast_.stage.personFacing;
        } else if (target == cast_.secondPerson) {
            stand = cast_.stage.sidePoint;
            facing = cast_.stage.sideFacing;
        } else if (unit) {
            stand = unit->position;
            facing = NormalisePlanar({-unit->back.x, -unit->back.y, 0.0f});
        }
        // A facing without length (two points met, a vertical axis) gives no
        // direction to look from: the camera stays.
        if (!facing)
            return;
        const float size = unit ? unit->size : 0.0f;
        const float eye = unit ? unit->eyeHeight : 0.0f;
        placement =
            PlaceCameraAt(StageLookPoint(stand, *facing, size, eye), *facing, angle, distance, height);
    }
    if (placement)
        world_.SendCameraPlacement(placement->position, placement->lookAt, 1);
}

void CBriefingPlayer::SetCameraPreset(int mode) {
    const CameraPreset preset = FindCameraPreset(mode);
    if (preset.target == StageTarget::None)
        return;
    if (preset.hideFirstPerson && cast_.firstPerson != 0)
        world_.SetObjectHeight(cast_.firstPerson, kHiddenHeight);
    if (preset.hideLeader && cast_.leader != 0)
        world_.SetObjectHeight(cast_.leader, kHiddenHeight);
    float distance = preset.distance;
    // Here the preset's distance is a multiple of the gap between leader and first person,
    // measured in the plane: points (0, 0) and (3, 4) are 5 apart, so a factor of 2 gives 10.
    if (preset.distanceTimesStage) {
        const Vector3& l = cast_.stage.leaderPoint;
        const Vector3& p = cast_.stage.personPoint;
        distance *= std::sqrt((l.x - p.x) * (l.x - p.x) + (l.y - p.y) * (l.y - p.y));
    }
    std::int32_t target = 0;
    switch (preset.target) {
    case StageTarget::Stage:
        PlaceOn(0, preset.angle, distance, preset.height);
        return;
    case StageTarget::Leader:
        target = cast_.leader;
        break;
    case StageTarget::FirstPerson:
        target = cast_.firstPerson;
        break;
    case StageTarget::SecondPerson:
        target = cast_.secondPerson;
        break;
    case StageTarget::None:
        break;
    }
    if (target != 0)
        PlaceOn(target, preset.angle, distance, preset.height);
}

// Undoes what ShowOnStage set for a person but leaves the id in the lists; removing it is the
// caller's part.
void CBriefingPlayer::ReleaseActor(std::int32_t id) {
    world_.SendUnitMark(2, id);
    StopLips(id);
    if (world_.HasServerUnit(id)) {
        world_.SetBriefingFlag(id, false);
        world_.SetObjectHeight(id, 0.0f);
        world_.SetAnimationCallback(id, false);
    }
}

void CBriefingPlayer::ReleaseActors() {
    for (std::int32_t a : actors_)
        ReleaseActor(a);
    actors_.clear();
    actorNames_.clear();
    speaker_ = 0;
    // These two may have been hidden without being actors, so the loop above need not have reached
    // them.
    if (cast_.leader != 0)
        world_.SetObjectHeight(cast_.leader, 0.0f);
    if (cast_.firstPerson != 0)
        world_.SetObjectHeight(cast_.firstPerson, 0.0f);
}

// Also completes the offer when called before the script's end, as Start does with a running
// briefing.
void CBriefingPlayer::Close() {
    if (state_ == BriefingState::Idle)
        return;
    StopSpeech();
    world_.FadeMusic(false);
    ClearStage();
    // Comes before the walks, since releasing an actor resets its motion.
    ReleaseActors();
    if (cast_.secondPerson != 0) {
        world_.WalkBack(cast_.secondPerson, cast_.secondPlace, cast_.secondFacing, false, false);
        cast_.secondPerson = 0;
    }
    // The first person is walked back only when the cast has fixed places.
    if (cast_.fixedPlaces && cast_.firstPerson != 0)
        world_.WalkBack(cast_.firstPerson, cast_.firstPlace, cast_.firstFacing, false, false);
    const std::string variable = ChooseBriefingToComplete(world_.GetPartyVariables(), offeredBy_, name_);
    if (!variable.empty())
        world_.CompleteBriefing(variable);
    state_ = BriefingState::Idle;
    // After an arrival the camera goes to the leader and its held bit is cleared; otherwise it
    // returns to the view saved by Start. Without a leader no camera message is sent.
    if (cast_.leader != 0) {
        world_.SendUnitMark(0, cast_.leader);
        if (arrival_) {
            if (std::optional<IBriefingWorld::Unit> leader = world_.FindUnit(cast_.leader))
                world_.SendCameraMove(leader->position);
            world_.ClearCameraFlag(kCameraHeldBit);
            arrival_ = false;
        } else {
            world_.SendCameraPlacement(savedCamera_, savedLook_, 0);
        }
    }
}

// Leaves the music, the camera and the offering variable as they are. With the state Idle, a later
// Start does not close this briefing again.
void CBriefingPlayer::Abandon() {
    if (state_ == BriefingState::Idle)
        return;
    StopSpeech();
    ClearStage();
    ReleaseActors();
    state_ = BriefingState::Idle;
}
