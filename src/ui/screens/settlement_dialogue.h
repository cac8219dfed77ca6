// The settlement's dialogue rules over the party variables, the briefing
// stage's geometry and camera, the reward lines, and the once-only sends the
// settlement and its status panel make to the server.
//
// Briefing variables have three point-separated fields: "b.PERSON.TOPIC"
// (the person offers the topic while the value is 1.0; 2 once done) and
// "b.ZONE.BRIEFING" (plays by itself on arrival).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "services/world_facades.h"

// The name split at points into exactly three fields; false otherwise.
bool SplitBriefingVariable(const std::string& name, std::vector<std::string>& fields);

// A camp topic: "constr" (any case) first; its trader number follows its
// seventh character (the sixth is the separator after "constr").
bool IsCampTopic(const std::string& topic);
int CampTopicNumber(const std::string& topic);

// The entry "briefing " + this gives a topic's title: the topic in lower case,
// "constr" for every camp topic.
std::string TopicTitleKey(const std::string& topic);

// A person's topics: the briefing topics it offers (sorted byte by byte in a
// network game, else in the store's order), then its camp topic (the last one
// met) when it has one. "goodbye" is not included.
std::vector<std::string> BuildTopicList(const PartyVariables& vars, std::int32_t personId, bool networkGame);

// The persons (of `persons`) that offer a briefing topic, sorted, unique.
std::vector<std::int32_t> MarkedPersons(const PartyVariables& vars, const std::vector<std::int32_t>& persons);

// The arrival briefing of a zone: the first "b.ZONE.X" at 1.0. Empty name
// when there is none.
struct BriefingOffer {
    std::string variable;
    std::string topic;
};
BriefingOffer FindArrivalBriefing(const PartyVariables& vars, const std::string& zone);

// The person's variable that offered `topic` ("b.PERSON.TOPIC" at 1.0), or
// an empty text.
std::string FindPersonOffer(const PartyVariables& vars, const std::string& personName,
                            const std::string& topic);
// The same for the person of this object id.
std::string FindPersonOffer(const PartyVariables& vars, std::int32_t personId, const std::string& topic);

// The variable the server completes when a briefing closes. With an offering
// variable remembered (a person's topic or the zone's arrival briefing) that
// variable, and only while it still holds 1.0; without one (a briefing a
// script asked for) the first "b." variable at 1.0 whose third field is the
// topic (any case). Empty: nothing is completed and no rewards are listed.
std::string ChooseBriefingToComplete(const PartyVariables& vars, const std::string& offeredBy,
                                     const std::string& topic);

// Unit marks (message 0x19): 1 marks a person, 2 unmarks it. The tracker
// remembers what was sent last per person so that a frame sends only changes;
// Reset makes the next Update send every mark again.
struct UnitMarkSend {
    int kind = 0;
    std::int32_t id = 0;
};
class CUnitMarkTracker {
public:
    // `persons` are the persons the client knows this frame; `marked` those
    // that offer a topic.
    std::vector<UnitMarkSend> Update(const std::vector<std::int32_t>& persons,
                                     const std::vector<std::int32_t>& marked);
    void Reset() { sent_.clear(); }

private:
    std::map<std::int32_t, int> sent_;
};

// The status panel asks for the exchange screen once per pairing.
class CPairingRequestGate {
public:
    // Whether to request now: a pairing of this key that has not been
    // requested yet. No pairing (nullopt) forgets the last one.
    bool ShouldRequest(std::optional<std::uint64_t> pairKey);

private:
    std::optional<std::uint64_t> requested_;
};

// The horizontal part of v scaled to length 1 (z 0); nothing when it has no
// length (two points meet, or an axis stands vertical).
std::optional<Vector3> NormalisePlanar(const Vector3& v);

// Where the leader and the two persons of a briefing stand and face.
struct StageGeometry {
    Vector3 personPoint;
    Vector3 leaderPoint;
    Vector3 sidePoint;
    Vector3 middle;
    // Normalised in the plane; missing when the two points meet.
    std::optional<Vector3> personFacing;
    std::optional<Vector3> leaderFacing;
    std::optional<Vector3> sideFacing;
};
// Fixed places: the leader stays and the person point lies `distance` in
// front of it (against its back axis); otherwise the person stays and the
// leader point lies in front of the person.
StageGeometry ComputeStage(bool fixedPlaces, const Vector3& leaderPos, const Vector3& leaderBack,
                           const Vector3& personPos, const Vector3& personBack, float distance);

struct CameraPlacement {
    Vector3 position;
    Vector3 lookAt;
};
// The camera `distance` from the look point along the base direction turned
// by `angle` (clockwise seen from above), `height` above it. Nothing when the
// direction has no horizontal length.
std::optional<CameraPlacement> PlaceCameraAt(const Vector3& lookAt, const Vector3& direction, float angle,
                                             float distance, float height);
// The look point of a unit on stage: `size` along its facing, raised by its
// eye height.
Vector3 StageLookPoint(const Vector3& stand, const Vector3& facing, float size, float eyeHeight);
// The stage as a whole: the middle of the two points, seen from the side.
std::optional<CameraPlacement> PlaceStageCamera(const StageGeometry& stage, float angle, float distance,
                                                float height);

enum class StageTarget { None, Stage, Leader, FirstPerson, SecondPerson };
struct CameraPreset {
    StageTarget target = StageTarget::None;
    bool hideFirstPerson = false;
    bool hideLeader = false;
    float angle = 0.0f;
    // Stage presets multiply the planar distance between the two points.
    float distance = 0.0f;
    bool distanceTimesStage = false;
    float height = 0.0f;
};
// Presets 1..12; any other mode has target None and does nothing.
CameraPreset FindCameraPreset(int mode);

// The texts and names the reward lines show, looked up by the caller.
struct RewardFacts {
    float experience = 0.0f;
    float money = 0.0f;
    std::vector<std::string> itemsGiven;
    std::vector<std::string> itemsLost;
    std::vector<std::string> questsGiven;
    std::vector<std::string> questsCompleted;
    // The whole "brief_get_specials_%d" text; empty without one.
    std::string specials;
};
struct RewardLabels {
    std::string experience, money, item, lostItem, quest, completedQuest;
};
// White lines: label, a blank and the amount (fraction dropped) or the name.
std::string BuildRewardLines(const RewardFacts& facts, const RewardLabels& labels);

// A person walking (phase 1) or turning (phase 2) to its briefing place.
struct StageWalk {
    Vector3 target;
    Vector3 facing;
    int phase = 1;
    std::int32_t unit = 0;
    bool awaited = false;
    float elapsed = 0.0f;
};
// What a frame of a walk asks of the unit.
enum class WalkAction { None, Turn, PutAtPlace };
// Advances the walk by the frame's seconds, given the client unit's present
// position and back axis. After 30 seconds the unit is put at its place
// (a blocked path never holds a briefing up); within 0.1 of the target in
// the plane it turns to the facing; it is done (phase 0) once its back axis
// points against the facing. A facing without horizontal length is taken as
// reached at once: there is no way to turn to it.
WalkAction AdvanceStageWalk(StageWalk& walk, float frameSeconds, const Vector3& position,
                            const Vector3& back);
constexpr float kStageWalkTimeout = 30.0f;
