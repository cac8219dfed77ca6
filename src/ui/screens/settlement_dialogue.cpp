/*
 * Picks briefing topics out of named party variables, stages and films the briefing, lists its
 * rewards and limits repeated sends. Each variable query runs the same filter over the store: "b."
 * prefix, value exactly 1.0, then a split into three fields whose second and third parts name the
 * person or zone and the topic. MarkedPersons yields the sorted ids that CUnitMarkTracker::Update
 * searches. ComputeStage gives the points and facings from which PlaceStageCamera and the walk's
 * target can be taken. State between calls lives only in the tracker, the pairing gate and the
 * caller's StageWalk.
 */
#include "ui/screens/settlement_dialogue.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "foundation/named_variables.h"
#include "ui/screens/briefing_script.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

std::string Lower(const std::string& s) {
    std::string out = s;
    // tolower is undefined for negative values other than EOF, so bytes above 127 must pass
    // through unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWithBriefing(const std::string& name) {
    return name.size() >= 2 && name[0] == 'b' && name[1] == '.';
}

// The amount as an integer, fraction dropped, held to the int range.
long long WholeAmount(float v) {
    // Written as a negated comparison so that NaN also gives 0, like zero and negative amounts.
    if (!(v > 0.0f))
        return 0;
    // INT_MAX as a float rounds up to 2147483648, so anything that reaches it is clamped here;
    // smaller floats convert exactly once their fraction is dropped.
    if (v >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<long long>(v);
}

} // namespace

// Empty fields count: "b..x" splits into "b", "" and "x" and is accepted, while "b.x" gives two
// fields and "b.x.y.z" four, both refused. `fields` is refilled on every call and keeps the pieces
// even when the answer is false, so use it only after true.
bool SplitBriefingVariable(const std::string& name, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        fields.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return fields.size() == 3;
}

bool IsCampTopic(const std::string& topic) {
    return topic.size() >= 6 && Lower(topic.substr(0, 6)) == "constr";
}

// "constr_12" gives the text "12" to the parser. A topic of seven characters or fewer has no
// number and gives 0.
int CampTopicNumber(const std::string& topic) {
    return topic.size() > 7 ? ParseBriefingInt(topic.substr(7)) : 0;
}

std::string TopicTitleKey(const std::string& topic) {
    return IsCampTopic(topic) ? "constr" : Lower(topic);
}

std::vector<std::string> BuildTopicList(const PartyVariables& vars, std::int32_t personId, bool networkGame) {
    std::vector<std::string> briefings;
    std::string camp;
    std::vector<std::string> fields;
    for (const auto& [name, value] : vars) {
        // The split stands last in the condition because it fills `fields`, which the lines below
        // read; the cheaper tests spare other variables the split.
        if (!StartsWithBriefing(name) || value != 1.0f || !SplitBriefingVariable(name, fields))
            continue;
        if (NameToObjectId(fields[1]) != personId)
            continue;
        if (IsCampTopic(fields[2]))
            camp = fields[2];
        else
            briefings.push_back(fields[2]);
    }
    // Sorted before the camp topic is appended, so the camp topic stays last in both modes.
    if (networkGame)
        std::sort(briefings.begin(), briefings.end());
    if (!camp.empty())
        briefings.push_back(camp);
    return briefings;
}

std::vector<std::int32_t> MarkedPersons(const PartyVariables& vars,
                                        const std::vector<std::int32_t>& persons) {
    std::vector<std::int32_t> kept;
    std::vector<std::string> fields;
    for (const auto& [name, value] : vars) {
        if (!StartsWithBriefing(name) || value != 1.0f || !SplitBriefingVariable(name, fields) ||
            IsCampTopic(fields[2]))
            continue;
        const std::int32_t id = NameToObjectId(fields[1]);
        if (std::find(persons.begin(), persons.end(), id) != persons.end())
            kept.push_back(id);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first; a person
    // offering three topics is then listed once. CUnitMarkTracker::Update also relies on this
    // order.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

BriefingOffer FindArrivalBriefing(const PartyVariables& vars, const std::string& zone) {
    const std::string prefix = "b." + zone;
    std::vector<std::string> fields;
    for (const auto& [name, value] : vars) {
        if (name.compare(0, prefix.size(), prefix) != 0 || value != 1.0f ||
            !SplitBriefingVariable(name, fields))
            continue;
        return {name, fields[2]};
    }
    return {};
}

std::string FindPersonOffer(const PartyVariables& vars, const std::string& personName,
                            const std::string& topic) {
    return FindPersonOffer(vars, NameToObjectId(personName), topic);
}

// The topic must match byte for byte here, unlike in ChooseBriefingToComplete, which ignores case.
std::string FindPersonOffer(const PartyVariables& vars, std::int32_t id, const std::string& topic) {
    std::vector<std::string> fields;
    for (const auto& [name, value] : vars)
        if (StartsWithBriefing(name) && value == 1.0f && SplitBriefingVariable(name, fields) &&
            NameToObjectId(fields[1]) == id && fields[2] == topic)
            return name;
    return {};
}

std::string ChooseBriefingToComplete(const PartyVariables& vars, const std::string& offeredBy,
                                     const std::string& topic) {
    // A remembered variable that is gone or no longer at 1.0 ends the search with an empty answer.
    // It must not fall through to the topic search, which could complete another person's variable
    // with the same topic.
    if (!offeredBy.empty()) {
        for (const auto& [name, value] : vars)
            if (name == offeredBy)
                return value == 1.0f ? name : std::string();
        return {};
    }
    const std::string wanted = Lower(topic);
    std::vector<std::string> fields;
    for (const auto& [name, value] : vars)
        if (StartsWithBriefing(name) && value == 1.0f && SplitBriefingVariable(name, fields) &&
            Lower(fields[2]) == wanted)
            return name;
    return {};
}

// `marked` must be sorted ascending for the binary search. A person seen for the first time is
// always sent, even as an unmark: id 7 offering nothing gives {2, 7}, then nothing while
// unchanged, then {1, 7} once it offers a topic. Ids absent from `persons` keep their entry, so
// one that returns unchanged is not sent again.
std::vector<UnitMarkSend> CUnitMarkTracker::Update(const std::vector<std::int32_t>& persons,
                                                   const std::vector<std::int32_t>& marked) {
    std::vector<UnitMarkSend> sends;
    for (std::int32_t id : persons) {
        const int kind = std::binary_search(marked.begin(), marked.end(), id) ? 1 : 2;
        auto it = sent_.find(id);
        if (it != sent_.end() && it->second == kind)
            continue;
        sent_[id] = kind;
        sends.push_back({kind, id});
    }
    return sends;
}

bool CPairingRequestGate::ShouldRequest(std::optional<std::uint64_t> pairKey) {
    if (!pairKey) {
        requested_.reset();
        return false;
    }
    // An empty `requested_` never equals a key, so the first pairing passes, as does a change
    // straight from one key to another.
    if (requested_ == pairKey)
        return false;
    requested_ = pairKey;
    return true;
}

std::optional<Vector3> NormalisePlanar(const Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // The negated test catches NaN as well as zero, and isfinite catches an overflowed length;
    // either would otherwise spread through the division into positions and facings.
    if (!(length > 0.0f) || !std::isfinite(length))
        return std::nullopt;
    return Vector3{v.x / length, v.y / length, 0.0f};
}

StageGeometry ComputeStage(bool fixedPlaces, const Vector3& leaderPos, const Vector3& leaderBack,
                           const Vector3& personPos, const Vector3& personBack, float distance) {
    StageGeometry s;
    if (fixedPlaces) {
        s.leaderPoint = leaderPos;
        // Subtracting along the back axis moves forwards: with the leader at (0, 0), back (1, 0)
        // and distance 2, the person point is (-2, 0). The axis is not normalised here, so its
        // length scales the distance.
        s.personPoint = {leaderPos.x - distance * leaderBack.x, leaderPos.y - distance * leaderBack.y,
                         leaderPos.z - distance * leaderBack.z};
    } else {
        s.personPoint = personPos;
        s.leaderPoint = {personPos.x - distance * personBack.x, personPos.y - distance * personBack.y,
                         personPos.z - distance * personBack.z};
    }
    const Vector3& p = s.personPoint;
    const Vector3& l = s.leaderPoint;
    s.middle = {(p.x + l.x) * 0.5f, (p.y + l.y) * 0.5f, (p.z + l.z) * 0.5f};
    const Vector3& m = s.middle;
    // The arm from the middle to the person point, turned a quarter clockwise about the middle.
    // Person (0, 0) and leader (2, 0) have the middle (1, 0) and give the side point (1, 1), half
    // the gap away from the middle.
    s.sidePoint = {m.x + (p.y - m.y), m.y - (p.x - m.x), m.z};
    s.personFacing = NormalisePlanar({l.x - p.x, l.y - p.y, 0.0f});
    s.leaderFacing = NormalisePlanar({p.x - l.x, p.y - l.y, 0.0f});
    s.sideFacing = NormalisePlanar({m.x - s.sidePoint.x, m.y - s.sidePoint.y, 0.0f});
    return s;
}

std::optional<CameraPlacement> PlaceCameraAt(const Vector3& lookAt, const Vector3& direction, float angle,
                                             float distance, float height) {
    const std::optional<Vector3> d = NormalisePlanar(direction);
    if (!d)
        return std::nullopt;
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    CameraPlacement p;
    p.lookAt = lookAt;
    // Clockwise rotation of the unit direction: (1, 0) turned by a quarter circle becomes (0, -1).
    // Height is added apart from the distance, so the distance is measured in the plane.
    p.position = {lookAt.x + distance * (d->x * c + d->y * sn), lookAt.y + distance * (d->y * c - d->x * sn),
                  lookAt.z + height};
    return p;
}

Vector3 StageLookPoint(const Vector3& stand, const Vector3& facing, float size, float eyeHeight) {
    return {stand.x + size * facing.x, stand.y + size * facing.y, stand.z + eyeHeight};
}

std::optional<CameraPlacement> PlaceStageCamera(const StageGeometry& stage, float angle, float distance,
                                                float height) {
    const Vector3& p = stage.personPoint;
    const Vector3& l = stage.leaderPoint;
    const Vector3 middle{(p.x + l.x) * 0.5f, (p.y + l.y) * 0.5f, (p.z + l.z) * 0.5f};
    // The base direction is perpendicular to the line between the points and leads away from the
    // side point. With person (0, 0) and leader (2, 0) it is (0, -2), so angle 0 puts the camera
    // at (1, -distance). Its length does not matter, since PlaceCameraAt normalises it.
    return PlaceCameraAt(middle, {l.y - p.y, p.x - l.x, 0.0f}, angle, distance, height);
}

CameraPreset FindCameraPreset(int mode) {
    using T = StageTarget;
    struct Row {
        T target;
        bool hideFirst, hideLeader;
        float angle, distance;
        bool times;
        float height;
    };
    // Rows are in mode order, mode 1 first, and cycle through the four targets; mode 6 reads row
    // 5, the leader at -45 degrees. Angles are in radians, and a row whose `times` is true holds a
    // factor, not a length.
    static const Row kRows[12] = {
        {T::Stage, false, false, 0.0f, 3.0f, true, 1.5f},
        {T::Leader, true, false, -kPi / 6, 4.0f, false, 1.5f},
        {T::FirstPerson, false, true, kPi / 6, 4.0f, false, 1.5f},
        {T::SecondPerson, false, false, 0.0f, 4.0f, false, 1.5f},
        {T::Stage, false, false, kPi / 12, 2.7f, true, 3.0f},
        {T::Leader, true, false, -kPi / 4, 3.5f, false, 3.0f},
        {T::FirstPerson, false, true, kPi / 4, 3.5f, false, 3.0f},
        {T::SecondPerson, false, false, kPi / 12, 3.5f, false, 3.0f},
        {T::Stage, false, false, -kPi / 12, 2.4f, true, 3.0f},
        {T::Leader, false, false, -kPi / 12, 3.0f, false, 1.0f},
        {T::FirstPerson, false, false, kPi / 12, 3.0f, false, 1.0f},
        {T::SecondPerson, true, true, -kPi / 12, 3.0f, false, 1.0f},
    };
    CameraPreset preset;
    if (mode < 1 || mode > 12)
        return preset;
    const Row& r = kRows[mode - 1];
    preset.target = r.target;
    preset.hideFirstPerson = r.hideFirst;
    preset.hideLeader = r.hideLeader;
    preset.angle = r.angle;
    preset.distance = r.distance;
    preset.distanceTimesStage = r.times;
    preset.height = r.height;
    return preset;
}

std::string BuildRewardLines(const RewardFacts& facts, const RewardLabels& labels) {
    const std::string white = ColourCode(255, 255, 255) + " ";
    std::string out;
    // Every line carries its own colour code and line break, so any line can be left out without
    // affecting the others.
    auto numberLine = [&](const std::string& label, float amount) {
        out += white + label + " " + std::to_string(WholeAmount(amount)) + "\n";
    };
    auto nameLines = [&](const std::string& label, const std::vector<std::string>& names) {
        for (const std::string& name : names)
            out += white + label + " " + name + "\n";
    };
    if (facts.experience > 0.0f)
        numberLine(labels.experience, facts.experience);
    if (facts.money > 0.0f)
        numberLine(labels.money, facts.money);
    nameLines(labels.item, facts.itemsGiven);
    nameLines(labels.lostItem, facts.itemsLost);
    nameLines(labels.quest, facts.questsGiven);
    nameLines(labels.completedQuest, facts.questsCompleted);
    if (!facts.specials.empty())
        out += white + facts.specials + "\n";
    return out;
}

WalkAction AdvanceStageWalk(StageWalk& walk, float frameSeconds, const Vector3& position,
                            const Vector3& back) {
    // A NaN added once would make every later timeout comparison false, so odd frame times are
    // skipped.
    if (std::isfinite(frameSeconds) && frameSeconds > 0.0f)
        walk.elapsed += frameSeconds;
    if (walk.phase == 0)
        return WalkAction::None;
    // Tested before arrival and in both phases, with one clock for walking and turning together.
    // The phase drops to 0 first, so PutAtPlace is answered only once.
    if (walk.elapsed > kStageWalkTimeout) {
        walk.phase = 0;
        return WalkAction::PutAtPlace;
    }
    const std::optional<Vector3> f = NormalisePlanar(walk.facing);
    if (walk.phase == 1) {
        const float dx = position.x - walk.target.x;
        const float dy = position.y - walk.target.y;
        // Squared form of the 0.1 limit: offsets of 0.06 and 0.07 sum to 0.0085 and count as
        // arrived. Turn is answered only on this frame, since phase 2 returns None.
        if (dx * dx + dy * dy < 0.01f) {
            walk.phase = f ? 2 : 0;
            return f ? WalkAction::Turn : WalkAction::None;
        }
        return WalkAction::None;
    }
    // Facing and back axis cancel when the unit looks the right way: facing (1, 0) with back (-1,
    // 0) sums to zero. The sum must be shorter than 0.1, about 6 degrees for a back axis of length
    // 1 lying in the plane.
    if (!f || (f->x + back.x) * (f->x + back.x) + (f->y + back.y) * (f->y + back.y) < 0.01f)
        walk.phase = 0;
    return WalkAction::None;
}
