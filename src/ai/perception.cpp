/*
 * Keeps what one unit perceives: candidates nearby, units seen, corpses, ignored objects, and
 * delayed sounds and events. UpdatePerception runs one tick: it ages the ignore list, delivers due
 * sounds, lets UpdateSight drop lost units and periodically regather candidates from the sector
 * grid, then Look tests candidates by eye, peripheral vision and sense life. Sounds, corpses and
 * lost enemies compete for one investigation point, where the higher alert wins and then changes
 * by alertStep each tick. The eye data in CPerceptionContext must be reset before Look uses it.
 * CVisibleArea is a growing byte map that ComputeVisibleArea fills with the tiles those senses
 * cover.
 */
#include "ai/perception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ai/ai_map.h"
#include "ai/cast_memo.h"
#include "foundation/object_set.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"

namespace {

float Distance3(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Distance3(const CMapObject& a, const CMapObject& b) {
    return Distance3(a.GetLocalPosition(), b.GetLocalPosition());
}

// Lines are written only while the channel is open; callers build them only then.
void AiLine(const std::string& line) {
    AiLog << line << std::endl;
}

std::string Id(const CBaseObject& object) {
    return std::to_string(object.GetKey());
}

std::string Metres(float d) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(d));
    return text;
}

template <class List> bool Holds(const List& list, const CBaseObject* object) {
    for (const CObjectRef& r : list)
        if (r.Get() == object)
            return true;
    return false;
}

void RemoveAll(std::vector<CObjectRef>& list, const CBaseObject* object) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const CObjectRef& r) { return r.Get() == object; }),
        list.end());
}

// The newest entry stands first, so code that walks the seen list meets the latest sighting first.
void PushFront(std::vector<CObjectRef>& list, CBaseObject* object) {
    list.insert(list.begin(), CObjectRef(object));
}

// The memo is per thread, so threads share no cast results. Callers pass the result straight to
// AsPerceptionUnit, which accepts null.
CMapObject* AsMapObject(CBaseObject* object) {
    thread_local CCastMemo<CMapObject, CBaseObject> memo;
    return memo.Cast(object);
}

// The range at which `observer` sees `target` by eye (before the keep factor).
float SightProduct(const IPerceptionUnit& observer, const IPerceptionUnit& target) {
    // The target's visibility scales the observer's range: a range of 20 against a visibility
    // factor of 0.5, with both multipliers at 1, gives 10.
    const PerceptionValues& u = observer.GetPerceptionValues();
    const PerceptionValues& t = target.GetPerceptionValues();
    return t.visibilityMultiplier * u.sightMultiplier * t.visibilityFactor * u.sightRange;
}

float SenseLifeProduct(const IPerceptionUnit& observer, const IPerceptionUnit& target) {
    return target.GetPerceptionValues().lifeSignFactor * observer.GetPerceptionValues().senseLifeRange;
}

// Counters stop at the int32 limits instead of overflowing: the lowest value plus -1 stays the
// lowest value.
std::int32_t AddSaturated(std::int32_t a, std::int32_t b) {
    const std::int64_t s = std::int64_t(a) + std::int64_t(b);
    return std::int32_t(std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// A unit faces along the negative Y axis of its orientation, hence the three negations.
Vector3 ViewDirection(const CMapObject& unit) {
    Vector3 axis;
    QuaternionAxisY(axis, unit.GetLocalOrientation());
    return Vector3{-axis.x, -axis.y, -axis.z};
}

} // namespace

bool AiChannelOpen() {
    return (LogFilterMask & kLogAi) != 0;
}

IPerceptionUnit* AsPerceptionUnit(CMapObject* object) {
    // The class code is checked first, so null and non-units never reach the cast or its memo.
    if (!object || object->GetClassCode() != kClassCodeUnit)
        return nullptr;
    thread_local CCastMemo<IPerceptionUnit, CMapObject> memo;
    return memo.Cast(object);
}

// One context for the whole process, built on first use. Record methods that get no context
// parameter, such as AddCorpse and ComputeExposure, take the world and the map from here.
CPerceptionContext& SharedPerceptionContext() {
    static CPerceptionContext context;
    return context;
}

bool perception::IsFriendly(const IPerceptionUnit& observer, const CMapObject& other,
                            const IPerceptionWorld* world) {
    IPerceptionUnit* o = AsPerceptionUnit(const_cast<CMapObject*>(&other));
    if (!o)
        return false;
    const int side = o->GetSide();
    // The side is used as a bit number in a 32-bit mask, so values outside 0..31 must not reach
    // the shift. They count as not friendly, even to a unit of the same side.
    if (side < 0 || side > 31)
        return false;
    // Without a world only the unit's own side is friendly. With one, a mask of 5 makes sides 0
    // and 2 friendly.
    if (!world)
        return side == observer.GetSide();
    return (world->GetFriendMask(observer.GetSide()) >> side) & 1u;
}

// ---------------------------------------------------------------------------
// Record

void CPerceptionRecord::Reset() {
    candidates.clear();
    // CandidateUnit keeps a parallel array matched by index, so replacing the list goes together
    // with this call.
    CandidatesChanged();
    seen.clear();
    corpses.clear();
    newFriendlyCorpses.clear();
    ignored.clear();
    heard.clear();
    investigationX = investigationY = 0.0f;
    alert = alertStep = candidateCountdown = 0;
}

// The final Reset matters because moved-from vectors have no guaranteed content and the plain
// numbers are merely copied. The source must be a different record, or that Reset would wipe the
// result.
void CPerceptionRecord::TakeFrom(CPerceptionRecord& o) {
    candidates = std::move(o.candidates);
    CandidatesChanged();
    seen = std::move(o.seen);
    corpses = std::move(o.corpses);
    newFriendlyCorpses = std::move(o.newFriendlyCorpses);
    ignored = std::move(o.ignored);
    heard = std::move(o.heard);
    investigationX = o.investigationX;
    investigationY = o.investigationY;
    alert = o.alert;
    alertStep = o.alertStep;
    candidateCountdown = o.candidateCountdown;
    o.Reset();
}

bool CPerceptionRecord::IsSeen(const CBaseObject* object) const {
    return Holds(seen, object);
}

bool CPerceptionRecord::IsCorpse(const CBaseObject* object) const {
    return Holds(corpses, object);
}

IPerceptionUnit* CPerceptionRecord::CandidateUnit(std::size_t i) const {
    if (i >= candidates.size())
        return nullptr;
    // The units are looked up on first request and kept beside the candidates by index.
    if (candidateUnits_.size() != candidates.size())
        candidateUnits_.resize(candidates.size(), {nullptr, nullptr});
    // A held object cannot go away, so an entry naming it is still its unit.
    CBaseObject* object = candidates[i].Get();
    std::pair<const CBaseObject*, IPerceptionUnit*>& entry = candidateUnits_[i];
    // The entry is reused only while it names the same object, and a failed cast is remembered as
    // well, so a candidate that is not a unit is not cast again on each call.
    if (entry.first != object || !object)
        entry = {object, AsPerceptionUnit(AsMapObject(object))};
    return entry.second;
}

bool CPerceptionRecord::SetInvestigation(const Vector3& point, std::int32_t a, std::int32_t step) {
    // An equal or higher alert already held wins, and the new point is discarded.
    if (alert >= a)
        return false;
    const float dx = point.x - investigationX;
    const float dy = point.y - investigationY;
    // The return value tells whether this is worth reporting; the point is stored either way.
    // Going from 800 to 900 with a point 3 away is no news (100 and 9 are within the limits),
    // while a point 4 away is. A distance that is not a number counts as news because the whole
    // test is negated.
    const bool news = !(std::int64_t(a) - alert <= 100 && dx * dx + dy * dy <= 10.0f);
    investigationX = point.x;
    investigationY = point.y;
    alert = a;
    alertStep = step;
    return news;
}

void CPerceptionRecord::AddCorpse(IPerceptionUnit& observer, CMapObject& corpse) {
    if (AiChannelOpen())
        AiLine("Unit " + Id(observer.GetUnitObject()) + " sees corpse of unit " + Id(corpse));
    if (!IsCorpse(&corpse))
        corpses.emplace_back(&corpse);
    // Tested apart from the corpse list: a friendly corpse already known goes back into this list
    // if it has been taken out since, but it is not listed twice.
    if (perception::IsFriendly(observer, corpse, SharedPerceptionContext().world) &&
        !Holds(newFriendlyCorpses, &corpse))
        newFriendlyCorpses.emplace_back(&corpse);
}

void CPerceptionRecord::CorpseSeen(IPerceptionUnit& observer, CMapObject& corpse) {
    AddCorpse(observer, corpse);
}

void CPerceptionRecord::ForceSee(IPerceptionUnit& observer, IPerceptionUnit& target) {
    CMapObject& t = target.GetUnitObject();
    CMapObject& u = observer.GetUnitObject();
    if (IsSeen(&t))
        return;
    const IPerceptionBrain* brain = target.GetPerceptionBrain();
    // Attacking means that the target's brain is in one of the two attack states and is aimed at
    // this very observer.
    const bool attacking =
        brain && (brain->GetActionState() == kActionAttack || brain->GetActionState() == kActionAttackAlt) &&
        brain->GetTarget() == &u;
    const float d = Distance3(u, t);
    // Anyone but an attacker is left alone when sight and sense life both reach it already. If
    // either falls short, the sighting is forced; an attacker is seen at any distance.
    if (!attacking && SightProduct(observer, target) > d && SenseLifeProduct(observer, target) > d)
        return;
    if (t.IsDead()) {
        AddCorpse(observer, t);
        return;
    }
    PushFront(seen, &t);
    if (AiChannelOpen())
        AiLine("Unit " + Id(u) + " is forced to see unit " + Id(t) + " from " + Metres(d) + "m distance");
}

// The object is compared by address only and never dereferenced, so the calls stay valid even if a
// list drops the last reference to it. The heard list holds no object and needs no change.
void CPerceptionRecord::Forget(const CBaseObject* object) {
    RemoveAll(candidates, object);
    CandidatesChanged();
    RemoveAll(seen, object);
    RemoveAll(corpses, object);
    RemoveAll(newFriendlyCorpses, object);
    ignored.erase(std::remove_if(ignored.begin(), ignored.end(),
                                 [&](const IgnoreEntry& e) { return e.object.Get() == object; }),
                  ignored.end());
}

// The result follows the order of the seen list, latest sighting first. Dead and ignored units are
// left out, and whatever out held before is discarded.
void CPerceptionRecord::GetSeenEnemies(IPerceptionUnit& unit, std::vector<CMapObject*>& out) const {
    out.clear();
    for (const CObjectRef& r : seen) {
        CMapObject* s = AsMapObject(r.Get());
        IPerceptionUnit* su = AsPerceptionUnit(s);
        if (su && unit.IsEnemyOf(*su) && !s->IsDead() && !IsIgnored(s))
            out.push_back(s);
    }
}

void CPerceptionRecord::GetEnemiesNear(IPerceptionUnit& unit, std::vector<CMapObject*>& out,
                                       const Vector3& point, float radius) const {
    out.clear();
    for (const CObjectRef& r : seen) {
        CMapObject* s = AsMapObject(r.Get());
        IPerceptionUnit* su = AsPerceptionUnit(s);
        if (!su || !su->IsEnemyOf(unit) || s->IsDead() || IsIgnored(s))
            continue;
        // A radius of zero or less makes everyone far, and so does a distance that is not a
        // number.
        const bool far = radius <= 0.0f || !(Distance3(point, s->GetLocalPosition()) < radius);
        if (far) {
            const IPerceptionBrain* brain = su->GetPerceptionBrain();
            // A far enemy matters only while it is kept active and pursues an aggression.
            if (!brain || !brain->HasActiveAggression() || !su->IsKeptActive())
                continue;
            CMapObject* target = brain->GetAggressionTarget();
            // It is dropped if the aggression is aimed at a unit not friendly to the asking one.
            // An aggression with no target, or with a target that is not a unit, still counts.
            if (target && AsPerceptionUnit(target) &&
                !perception::IsFriendly(unit, *target, SharedPerceptionContext().world))
                continue;
        }
        out.push_back(s);
    }
}

// Compares squared distances, which gives the same order without a square root. Unlike
// GetSeenEnemies it does not consult the ignore list, so an ignored enemy can be returned. On
// equal distances the earlier entry in the seen list wins, and with no living enemy the result is
// null.
CMapObject* CPerceptionRecord::GetNearestEnemy(IPerceptionUnit& unit) const {
    CMapObject* best = nullptr;
    float bestSquared = 1e30f;
    const Vector3& p = unit.GetUnitObject().GetLocalPosition();
    for (const CObjectRef& r : seen) {
        CMapObject* s = AsMapObject(r.Get());
        IPerceptionUnit* su = AsPerceptionUnit(s);
        if (!su || s->IsDead() || !unit.IsEnemyOf(*su))
            continue;
        const Vector3& q = s->GetLocalPosition();
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        if (squared < bestSquared) {
            bestSquared = squared;
            best = s;
        }
    }
    return best;
}

bool CPerceptionRecord::IsKnown(IPerceptionUnit& unit, IPerceptionUnit& other) const {
    if (unit.GetSide() == other.GetSide())
        return true;
    // Two computer-controlled units share no player.
    if (unit.HasPlayer() && unit.GetPlayerKey() == other.GetPlayerKey())
        return true;
    return IsSeen(&other.GetUnitObject());
}

bool CPerceptionRecord::IsIgnored(const CBaseObject* object) const {
    for (const IgnoreEntry& e : ignored)
        if (e.object.Get() == object)
            return true;
    return false;
}

void CPerceptionRecord::Ignore(CBaseObject* object, std::int32_t ticks) {
    for (IgnoreEntry& e : ignored)
        if (e.object.Get() == object) {
            // A second call can lengthen the time but not shorten it: 50 ticks left and a request
            // for 20 stays at 50.
            e.ticks = std::max(e.ticks, ticks);
            return;
        }
    ignored.push_back(IgnoreEntry{CObjectRef(object), ticks});
}

void CPerceptionRecord::AddSound(const Vector3& point, std::int32_t delay, const std::string& text) {
    // A new sound displaces those due at the same time or later, while earlier ones still play
    // first. With delays 5 and 10 pending, a sound with delay 7 removes the 10 and keeps the 5.
    // Events are not touched.
    heard.erase(std::remove_if(heard.begin(), heard.end(),
                               [&](const HeardSound& h) { return h.event == 0 && h.delay >= delay; }),
                heard.end());
    heard.push_back(HeardSound{point.x, point.y, point.z, delay, 0, text});
}

// The mask must not be zero: event == 0 is what marks a plain sound, and such an entry would be
// handled as a noise at the origin.
void CPerceptionRecord::AddEvent(std::int32_t delay, std::int32_t sideMask, const std::string& text) {
    heard.push_back(HeardSound{0.0f, 0.0f, 0.0f, delay, sideMask, text});
}

void CPerceptionRecord::RemoveEvents() {
    heard.erase(std::remove_if(heard.begin(), heard.end(), [](const HeardSound& h) { return h.event != 0; }),
                heard.end());
}

// Measures how near each enemy candidate is to perceiving this unit, as distance divided by that
// sense's range. Slots 0, 1, 2 and 4 stand for sight, smell, hearing and sense life, and each
// keeps the lowest ratio found: 10 away with a range of 20 gives 0.5. The ceiling of 3 also stands
// for no threat, and slot 3 stays at it.
void CPerceptionRecord::ComputeExposure(IPerceptionUnit& unit, float out[5]) const {
    for (int i = 0; i < 5; ++i)
        out[i] = 3.0f;
    const CAIMap* map = SharedPerceptionContext().map;
    const PerceptionValues& u = unit.GetPerceptionValues();
    const auto keep = [&](int slot, float d, float product) {
        const float ratio = product != 0.0f ? std::min(d / product, 3.0f) : 3.0f;
        // A ratio that is not a number leaves the slot as it was.
        if (ratio < out[slot])
            out[slot] = ratio;
    };
    Vector3 aim;
    bool aimReady = false;
    // The walk is over candidates and not the seen list, so enemies this unit has not noticed
    // count too.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        IPerceptionUnit* tu = CandidateUnit(i);
        if (!tu)
            continue;
        CMapObject* t = &tu->GetUnitObject();
        if (t->IsDead() || !unit.IsEnemyOf(*tu))
            continue;
        const PerceptionValues& v = tu->GetPerceptionValues();
        const float d = Distance3(unit.GetUnitObject(), *t);
        // The roles are swapped compared with Look: the enemy's sight is combined with this unit's
        // visibility.
        const float sight = v.sightMultiplier * u.visibilityMultiplier * v.sightRange * u.visibilityFactor;
        if (d < sight) {
            // The aim point is fetched once, and only if some enemy has the unit within its
            // unobstructed sight range.
            if (!aimReady) {
                aim = unit.GetAimPoint();
                aimReady = true;
            }
            // The line of sight yields a factor that shortens the range; at 0 the product is 0 and
            // the ratio falls back to 3.
            const float f = map ? map->IsLineOfSight(aim, tu->GetAimPoint()) : 1.0f;
            keep(0, d, f * sight);
        }
        keep(4, d, v.senseLifeRange * u.lifeSignFactor);
        keep(1, d, v.smellRange * u.smellFactor);
        keep(2, d, v.hearingMultiplier * u.noiseMultiplier * v.hearingRange * u.stepNoise);
    }
}

// ---- persistence ----

namespace {

void SaveList(CStream& stream, const std::vector<CObjectRef>& list) {
    stream.WriteInt32(std::int32_t(list.size()));
    for (const CObjectRef& r : list)
        r.Save(stream);
}

// Reads a counted id list, keeping the units the world knows.
bool LoadList(CStream& stream, IObjectResolver& world, std::vector<CObjectRef>& out) {
    if (stream.GetRemaining() < 4)
        return false;
    const std::int32_t count = stream.ReadInt32();
    // Each id takes four bytes, so a count that the remaining stream cannot hold is refused before
    // memory is reserved for it.
    if (count < 0 || std::int64_t(count) * 4 > stream.GetRemaining())
        return false;
    out.clear();
    out.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // The id is read whether or not it resolves, which keeps the stream aligned for the
        // entries after it.
        CMapObject* object = AsMapObject(world.GetObjectById(stream.ReadInt32()));
        if (object && object->GetClassCode() == kClassCodeUnit)
            out.emplace_back(object);
    }
    return true;
}

// The terminating zero is consumed but not stored. Running out of bytes before it is a failure,
// with the part read so far left in out.
bool ReadText(CStream& stream, std::string& out) {
    out.clear();
    for (;;) {
        if (stream.GetRemaining() < 1)
            return false;
        const char c = char(stream.ReadUInt8());
        if (c == 0)
            return true;
        out.push_back(c);
    }
}

} // namespace

// The order of the fields is the format: Load reads them back in exactly this sequence, with
// alertStep last, after the sounds.
void CPerceptionRecord::Save(CStream& stream) const {
    SaveList(stream, candidates);
    SaveList(stream, seen);
    SaveList(stream, corpses);
    SaveList(stream, newFriendlyCorpses);
    stream.WriteFloat(investigationX);
    stream.WriteFloat(investigationY);
    stream.WriteInt32(alert);
    stream.WriteInt32(candidateCountdown);
    stream.WriteInt32(std::int32_t(ignored.size()));
    for (const IgnoreEntry& e : ignored) {
        e.object.Save(stream);
        stream.WriteInt32(e.ticks);
    }
    stream.WriteInt32(std::int32_t(heard.size()));
    for (const HeardSound& h : heard) {
        stream.WriteFloat(h.x);
        stream.WriteFloat(h.y);
        stream.WriteFloat(h.z);
        stream.WriteInt32(h.delay);
        // The extra byte is the text's terminating zero, which ReadText needs to find the end.
        stream.Write(h.text.c_str(), int(h.text.size()) + 1);
        stream.WriteInt32(h.event);
    }
    stream.WriteInt32(alertStep);
}

bool CPerceptionRecord::Load(CStream& stream, IObjectResolver& world) {
    // Everything is read into locals first and the members are assigned only after the last check,
    // so a failed load leaves the record unchanged, though the stream has advanced.
    std::vector<CObjectRef> lists[4];
    for (auto& list : lists)
        if (!LoadList(stream, world, list))
            return false;
    // Two floats and three 32-bit integers, the last being the ignore count.
    if (stream.GetRemaining() < 20)
        return false;
    const float ix = stream.ReadFloat();
    const float iy = stream.ReadFloat();
    const std::int32_t a = stream.ReadInt32();
    const std::int32_t countdown = stream.ReadInt32();
    const std::int32_t ignoreCount = stream.ReadInt32();
    // An entry is an id and a tick count, 8 bytes in all, so this one check covers the whole loop
    // below.
    if (ignoreCount < 0 || std::int64_t(ignoreCount) * 8 > stream.GetRemaining())
        return false;
    std::vector<IgnoreEntry> ignores;
    for (std::int32_t i = 0; i < ignoreCount; ++i) {
        CBaseObject* object = world.GetObjectById(stream.ReadInt32());
        const std::int32_t ticks = stream.ReadInt32();
        if (object)
            ignores.push_back(IgnoreEntry{CObjectRef(object), ticks});
    }
    if (stream.GetRemaining() < 4)
        return false;
    const std::int32_t heardCount = stream.ReadInt32();
    // Every entry takes at least 21 bytes (its text's zero included).
    if (heardCount < 0 || std::int64_t(heardCount) * 21 > stream.GetRemaining())
        return false;
    std::vector<HeardSound> sounds;
    for (std::int32_t i = 0; i < heardCount; ++i) {
        HeardSound h;
        // Texts differ in length, so the check on the count is only a lower bound and each entry
        // is tested again.
        if (stream.GetRemaining() < 16)
            return false;
        h.x = stream.ReadFloat();
        h.y = stream.ReadFloat();
        h.z = stream.ReadFloat();
        h.delay = stream.ReadInt32();
        if (!ReadText(stream, h.text) || stream.GetRemaining() < 4)
            return false;
        h.event = stream.ReadInt32();
        // An entry with an unusable position is dropped only after all its fields have been read,
        // so the next one starts at the right byte.
        if (std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z))
            sounds.push_back(std::move(h));
    }
    if (stream.GetRemaining() < 4)
        return false;
    const std::int32_t step = stream.ReadInt32();

    candidates = std::move(lists[0]);
    CandidatesChanged();
    seen = std::move(lists[1]);
    corpses = std::move(lists[2]);
    newFriendlyCorpses = std::move(lists[3]);
    investigationX = ix;
    investigationY = iy;
    alert = a;
    candidateCountdown = countdown;
    ignored = std::move(ignores);
    heard = std::move(sounds);
    alertStep = step;
    return true;
}

// ---------------------------------------------------------------------------
// The perception steps

void perception::HearDelayedSounds(IPerceptionUnit& unit, CPerceptionRecord& record) {
    // Most ticks nothing falls due: the list is aged in place and only a
    // due sound moves out of it.
    bool anyDue = false;
    // A sound is due when its delay drops below zero, so a delay of 0 is heard on the next call
    // and a delay of 2 on the third.
    for (HeardSound& h : record.heard) {
        h.delay = AddSaturated(h.delay, -1);
        anyDue = anyDue || h.delay < 0;
    }
    if (!anyDue)
        return;
    std::vector<HeardSound> due;
    std::size_t kept = 0;
    // Compacts the list in one pass and keeps its order; the test on kept avoids moving an entry
    // onto itself.
    for (std::size_t i = 0; i < record.heard.size(); ++i) {
        if (record.heard[i].delay < 0) {
            due.push_back(std::move(record.heard[i]));
        } else {
            if (kept != i)
                record.heard[kept] = std::move(record.heard[i]);
            ++kept;
        }
    }
    record.heard.erase(record.heard.begin() + std::ptrdiff_t(kept), record.heard.end());
    // Due entries have already left record.heard, so that list may change during the calls made
    // here.
    for (const HeardSound& h : due) {
        if (h.event != 0) {
            if (AiChannelOpen())
                AiLine("Unit " + Id(unit.GetUnitObject()) + " hear delayed sound: " + h.text);
            // For an event the stored number is a set of side bits, and its position is not used.
            unit.AddEnemySides(std::uint32_t(h.event));
        } else if (record.alert < 900) {
            // The first due sound raises the alert to 900, which shuts this branch to the others
            // due in the same tick.
            const float dx = h.x - record.investigationX;
            const float dy = h.y - record.investigationY;
            // Only the log line depends on this: a sound near the point already under
            // investigation is taken over silently.
            const bool same = record.alert >= 800 && dx * dx + dy * dy <= 10.0f;
            record.investigationX = h.x;
            record.investigationY = h.y;
            record.alert = 900;
            record.alertStep = -3;
            if (!same && AiChannelOpen())
                AiLine("Delayed sound: " + h.text);
        }
    }
}

void perception::UpdatePerception(IPerceptionUnit& unit, CPerceptionRecord& record,
                                  CPerceptionContext& context) {
    for (auto it = record.ignored.begin(); it != record.ignored.end();) {
        // An entry lives until its count falls below zero, so one added with 2 ticks is still
        // there after two updates and goes on the third.
        it->ticks = AddSaturated(it->ticks, -1);
        if (it->ticks < 0)
            it = record.ignored.erase(it);
        else
            ++it;
    }
    HearDelayedSounds(unit, record);
    UpdateSight(unit, record, context);
    // The step comes last, so an alert raised during this update is already reduced once: a
    // sound's 900 ends the tick at 897.
    record.alert = AddSaturated(record.alert, record.alertStep);
}

namespace {

void RefreshCandidates(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context) {
    CMapObject& u = unit.GetUnitObject();
    record.candidates.clear();
    record.CandidatesChanged();
    if (!context.map)
        return;
    const CSectorGrid& grid = context.map->GetSectorGrid();
    const PerceptionValues& v = unit.GetPerceptionValues();
    // Sense life may reach farther than the eyes, so the larger of the two ranges decides how many
    // sectors are gathered.
    float r = std::max(v.sightMultiplier * v.sightRange, v.senseLifeRange);
    if (std::isnan(r))
        r = 0.0f;
    // The factors amount to a sixteenth of the range: 64 gives a key of 4.
    const float key = r * 2.0f * 0.03125f;
    const int cx = context.eyeTileX / kSectorGridTiles;
    const int cy = context.eyeTileY / kSectorGridTiles;
    // The gathering list's room is kept from one refresh to the next.
    thread_local std::vector<CMapObject*> found;
    found.clear();
    const auto addSector = [&](std::int64_t sx, std::int64_t sy) {
        // The sums are made in 64 bits and checked here, so sectors left of or above the grid are
        // skipped before the narrowing casts.
        if (sx < 0 || sy < 0 || sx > std::numeric_limits<int>::max() || sy > std::numeric_limits<int>::max())
            return;
        const std::vector<CMapObject*>* list = grid.GetUnitList(int(sx), int(sy));
        if (!list)
            return;
        for (CMapObject* other : *list)
            if (other != &u)
                found.push_back(other);
    };
    // The offset table ends at kCellOffsetReach. For longer ranges all of it is used and the rest
    // of the grid is then scanned directly.
    const bool beyondTable = key >= float(kCellOffsetReach);
    const int n = beyondTable ? kCellOffsetCount : CellOffsetCountForKey(key);
    const std::vector<CellOffset>& offsets = GetCellOffsets();
    for (int i = 0; i < n; ++i)
        addSector(std::int64_t(cx) + offsets[std::size_t(i)].dx,
                  std::int64_t(cy) + offsets[std::size_t(i)].dy);
    if (beyondTable)
        for (int sy = 0; sy < grid.GetDown(); ++sy)
            for (int sx = 0; sx < grid.GetAcross(); ++sx) {
                // Sectors within the table's reach were handled above; passing over them keeps a
                // unit from being listed twice.
                if (std::abs(std::int64_t(sx) - cx) <= kCellOffsetReach &&
                    std::abs(std::int64_t(sy) - cy) <= kCellOffsetReach)
                    continue;
                addSector(sx, sy);
            }
    // Each unit goes to the head of the list, so the list runs backwards.
    record.candidates.reserve(found.size());
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        record.candidates.emplace_back(*it);
}

} // namespace

void perception::UpdateSight(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context) {
    CMapObject& u = unit.GetUnitObject();
    // A computer-controlled unit keeps what it has seen to 5 percent beyond the range at which
    // Look would notice it, 21 instead of 20, so a unit at the very edge does not flicker in and
    // out.
    const float k = unit.HasPlayer() ? 1.0f : 1.05f;
    // Cleared together with the new eye position, because Look adds the eye height to it once and
    // then sets the flag.
    context.eyeReady = 0;
    context.eye = u.GetLocalPosition();
    if (!AITileOfPoint(context.eye.x, context.eye.y, context.eyeTileX, context.eyeTileY))
        context.eyeTileX = context.eyeTileY = -1;

    const std::int32_t before = record.candidateCountdown;
    record.candidateCountdown = AddSaturated(before, -1);
    // The value before the decrement is tested, so a freshly reset record, with a countdown of 0,
    // gathers candidates on its first update.
    if (before <= 1) {
        u.SetFlags(u.GetFlags() | kFlagHostilityChanged);
        // The next refresh comes 8 to 11 updates later, and the random part spreads the units'
        // refreshes over different ticks.
        record.candidateCountdown = 8 + std::int32_t(IsaacNextRandom() & 3u);
        RefreshCandidates(unit, record, context);
    }

    const bool open = AiChannelOpen();
    // Erasing moves the next entry into place i, so the index advances only for units that are
    // kept.
    for (std::size_t i = 0; i < record.seen.size();) {
        CMapObject* s = AsMapObject(record.seen[i].Get());
        IPerceptionUnit* su = AsPerceptionUnit(s);
        if (!su) {
            record.seen.erase(record.seen.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float d = Distance3(u, *s);
        if (s->IsDead()) {
            if (perception::IsFriendly(unit, *s, context.world) && record.alert < 800) {
                record.investigationX = s->GetLocalPosition().x;
                record.investigationY = s->GetLocalPosition().y;
                record.alert = 800;
                record.alertStep = -3;
            }
            // The corpse is listed before its seen entry is erased, so the record keeps a
            // reference to it throughout.
            record.CorpseSeen(unit, *s);
            record.seen.erase(record.seen.begin() + std::ptrdiff_t(i));
            continue;
        }
        const IPerceptionBrain* brain = su->GetPerceptionBrain();
        const bool hostile = unit.IsEnemyOf(*su);
        // A computer-controlled unit keeps living enemies at any distance. Others stay while
        // within sight or sense-life range, or while they are after this unit. Neither the view
        // cone nor the line of sight is tested, so turning away or an obstacle in between does not
        // lose anyone.
        const bool keep = (hostile && !unit.HasPlayer()) ||
                          (su->GetAlertFlag() && brain && brain->GetTarget() == &u) ||
                          SightProduct(unit, *su) * k > d || SenseLifeProduct(unit, *su) * k > d ||
                          (brain && brain->GetAggressionTarget() == &u);
        if (keep) {
            ++i;
            continue;
        }
        if (open)
            AiLine("Unit " + Id(u) + " lost from sight unit " + Id(*s));
        // Given the test above, this is reached only for units with a player. The place where the
        // enemy was lost becomes the point to investigate.
        if (hostile && record.alert < 1000) {
            record.investigationX = s->GetLocalPosition().x;
            record.investigationY = s->GetLocalPosition().y;
            record.alert = 1000;
            record.alertStep = -2;
        }
        record.seen.erase(record.seen.begin() + std::ptrdiff_t(i));
    }
    Look(unit, record, context);
}

// Looks again from the present position without ageing anything: the candidates stay as last
// gathered and nobody is removed from the seen list.
void perception::RefreshSight(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context) {
    context.eyeReady = 0;
    context.eye = unit.GetUnitObject().GetLocalPosition();
    if (!AITileOfPoint(context.eye.x, context.eye.y, context.eyeTileX, context.eyeTileY))
        context.eyeTileX = context.eyeTileY = -1;
    Look(unit, record, context);
}

void perception::Look(IPerceptionUnit& unit, CPerceptionRecord& record, CPerceptionContext& context) {
    CMapObject& u = unit.GetUnitObject();
    // Units with a player take in everyone. The forced flag grants the same for one look and is
    // cleared at once.
    const bool lookAll = unit.HasPlayer() || (u.GetFlags() & kFlagForcedToSee) != 0;
    u.SetFlags(u.GetFlags() & ~kFlagForcedToSee);
    const PerceptionValues& uv = unit.GetPerceptionValues();
    const bool open = AiChannelOpen();
    for (std::size_t i = 0; i < record.candidates.size(); ++i) {
        IPerceptionUnit* tu = record.CandidateUnit(i);
        if (!tu || tu == &unit)
            continue;
        CMapObject* t = &tu->GetUnitObject();
        // Without lookAll, a living unit is considered if it is an enemy or has a player. For the
        // dead the test is reversed, so such a unit notices only the bodies of the others.
        const bool relevant = unit.IsEnemyOf(*tu) || tu->HasPlayer();
        const bool dead = t->IsDead();
        if (dead) {
            if ((!lookAll && relevant) || record.IsCorpse(t))
                continue;
        } else if ((!lookAll && !relevant) || record.IsSeen(t)) {
            continue;
        }
        // The eye height is worked out for the first candidate that needs it and then shared. It
        // is added to eye.z, so doing it again without a reset by UpdateSight or RefreshSight
        // would raise the eye twice.
        if (!context.eyeReady) {
            if (context.map && context.map->IsInside(context.eyeTileX, context.eyeTileY))
                context.eye.z += context.map->GetTileHeight(context.eyeTileX, context.eyeTileY);
            const EyeTerms e = unit.GetEyeTerms();
            context.eye.z += 1.8f * e.heightTerm + e.offset1 + e.offset2;
            context.viewDirection = ViewDirection(u);
            context.eyeReady = 1;
        }
        const PerceptionValues& tv = tu->GetPerceptionValues();
        const float g = tv.visibilityMultiplier * uv.sightMultiplier * tv.visibilityFactor * uv.sightRange;
        {
            // Most candidates stand beyond the reach of every sense: leave
            // them before the aim point's height is looked up.
            const Vector3 ground = tu->GetAimGround();
            const float gx = ground.x - context.eye.x, gy = ground.y - context.eye.y;
            const float reach = std::sqrt(gx * gx + gy * gy);
            // The comparisons are negated, so a distance that is not a number fails all three and
            // the candidate is skipped.
            if (!(g >= reach) && !(reach < uv.peripheralRadius) &&
                !(reach < tv.lifeSignFactor * uv.senseLifeRange))
                continue;
        }
        const Vector3 aim = tu->GetAimPoint();
        const Vector3 r{aim.x - context.eye.x, aim.y - context.eye.y, aim.z - context.eye.z};
        const float f = std::sqrt(r.x * r.x + r.y * r.y);
        const float dot = VectorDot(r, context.viewDirection);
        // Being inside the view cone means dot / f >= viewConeCos; multiplying by f avoids a
        // division by zero when the target stands on the eye's tile position. f leaves out the
        // height difference.
        bool byEye = g >= f && dot >= f * uv.viewConeCos;
        // The line of sight is the costly test and runs only after range and cone have passed. Its
        // factor shortens the range: with g = 20 and a factor of 0.5 the target must be nearer
        // than 10.
        if (byEye)
            byEye = f < (context.map ? context.map->IsLineOfSight(context.eye, aim) : 1.0f) * g;
        bool peripheral = false, senseLife = false;
        if (!byEye) {
            // Peripheral vision covers the front half, with no line-of-sight test. Sense life,
            // tried next, works in every direction but only for the living.
            peripheral = dot >= 0.0f && f < uv.peripheralRadius;
            if (peripheral && open)
                AiLine("Unit " + Id(u) + " sees unit " + Id(*t) + " with peripheral vision");
            if (!peripheral)
                senseLife = !dead && f < tv.lifeSignFactor * uv.senseLifeRange;
        }
        if (!dead && (byEye || peripheral || senseLife)) {
            PushFront(record.seen, t);
            if (open)
                AiLine(std::string(senseLife ? "using sense life " : "") + "Unit " + Id(u) + " sees unit " +
                       Id(*t) + " from " + Metres(Distance3(u, *t)) + "m distance");
        } else if (dead && (byEye || peripheral)) {
            record.CorpseSeen(unit, *t);
        }
    }
}

// ---------------------------------------------------------------------------
// Visible area

void CVisibleArea::Reset() {
    // An empty area is marked by its origin and still owns one byte, the form that Load expects
    // back.
    originX_ = originY_ = kEmpty;
    width_ = height_ = 1;
    bytes_.assign(1, 0);
}

std::uint8_t CVisibleArea::At(std::int32_t x, std::int32_t y) const {
    if (IsEmpty())
        return 0;
    // Differences are taken in 64 bits, since two far-apart int32 values could overflow. Rows
    // follow one another: with origin (10, 20) and width 5, tile (12, 21) is byte 7. Anything
    // outside reads as 0.
    const std::int64_t i = std::int64_t(x) - originX_;
    const std::int64_t j = std::int64_t(y) - originY_;
    if (i < 0 || j < 0 || i >= width_ || j >= height_)
        return 0;
    return bytes_[std::size_t(j * width_ + i)];
}

void CVisibleArea::Set(std::int32_t x, std::int32_t y, std::uint8_t value) {
    // Writes outside the area are silently ignored, so the tiles must be covered first.
    if (IsEmpty())
        return;
    const std::int64_t i = std::int64_t(x) - originX_;
    const std::int64_t j = std::int64_t(y) - originY_;
    if (i < 0 || j < 0 || i >= width_ || j >= height_)
        return;
    bytes_[std::size_t(j * width_ + i)] = value;
}

namespace {

bool FitsInt(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

// Grows the area to the bounding box of itself and the half-open rectangle x0..x1, y0..y1, keeping
// the old bytes and zeroing the new ones. It never shrinks, and on false it is unchanged.
bool CVisibleArea::CoverRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    if (x1 <= x0 || y1 <= y0)
        return false;
    if (IsEmpty()) {
        const std::int64_t w = std::int64_t(x1) - x0, h = std::int64_t(y1) - y0;
        if (w * h > kVisibleAreaLimit)
            return false;
        originX_ = x0;
        originY_ = y0;
        width_ = std::int32_t(w);
        height_ = std::int32_t(h);
        bytes_.assign(std::size_t(w * h), 0);
        return true;
    }
    const std::int64_t nx0 = std::min<std::int64_t>(originX_, x0);
    const std::int64_t ny0 = std::min<std::int64_t>(originY_, y0);
    const std::int64_t nx1 = std::max<std::int64_t>(std::int64_t(originX_) + width_, x1);
    const std::int64_t ny1 = std::max<std::int64_t>(std::int64_t(originY_) + height_, y1);
    if (nx0 == originX_ && ny0 == originY_ && nx1 - nx0 == width_ && ny1 - ny0 == height_)
        return true;
    const std::int64_t w = nx1 - nx0, h = ny1 - ny0;
    if (w * h > kVisibleAreaLimit || !FitsInt(nx1) || !FitsInt(ny1))
        return false;
    std::vector<std::uint8_t> grown(std::size_t(w * h), 0);
    for (std::int64_t j = 0; j < height_; ++j)
        for (std::int64_t i = 0; i < width_; ++i)
            grown[std::size_t((originY_ + j - ny0) * w + (originX_ + i - nx0))] =
                bytes_[std::size_t(j * width_ + i)];
    bytes_ = std::move(grown);
    originX_ = std::int32_t(nx0);
    originY_ = std::int32_t(ny0);
    width_ = std::int32_t(w);
    height_ = std::int32_t(h);
    return true;
}

bool CVisibleArea::Cover(std::int32_t x, std::int32_t y, std::int32_t r) {
    if (r < 0)
        return false;
    const std::int64_t x0 = std::int64_t(x) - r, y0 = std::int64_t(y) - r;
    // The upper edge is exclusive, hence the + 1: x = 10 with r = 2 covers 8 to 12.
    const std::int64_t x1 = std::int64_t(x) + r + 1, y1 = std::int64_t(y) + r + 1;
    if (!FitsInt(x0) || !FitsInt(y0) || !FitsInt(x1) || !FitsInt(y1))
        return false;
    if (IsEmpty())
        return CoverRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1));
    if (x0 >= originX_ && y0 >= originY_ && x1 <= std::int64_t(originX_) + width_ &&
        y1 <= std::int64_t(originY_) + height_)
        return true;
    // The map grows to a square over both.
    const std::int64_t nx0 = std::min<std::int64_t>(originX_, x0);
    const std::int64_t ny0 = std::min<std::int64_t>(originY_, y0);
    const std::int64_t nx1 = std::max<std::int64_t>(std::int64_t(originX_) + width_, x1);
    const std::int64_t ny1 = std::max<std::int64_t>(std::int64_t(originY_) + height_, y1);
    // The longer side is used both ways and the extra room goes to the right and below: a 10 by 10
    // area stretched to 14 columns becomes 14 by 14.
    const std::int64_t side = std::max(nx1 - nx0, ny1 - ny0);
    if (side * side > kVisibleAreaLimit || !FitsInt(nx0 + side) || !FitsInt(ny0 + side))
        return false;
    return CoverRect(std::int32_t(nx0), std::int32_t(ny0), std::int32_t(nx0 + side),
                     std::int32_t(ny0 + side));
}

void CVisibleArea::Save(CStream& stream) const {
    stream.WriteInt32(originX_);
    stream.WriteInt32(originY_);
    stream.WriteInt32(width_);
    stream.WriteInt32(height_);
    stream.Write(bytes_.data(), int(bytes_.size()));
}

bool CVisibleArea::Load(CStream& stream) {
    if (stream.GetRemaining() < 16)
        return false;
    const std::int32_t ox = stream.ReadInt32();
    const std::int32_t oy = stream.ReadInt32();
    const std::int32_t w = stream.ReadInt32();
    const std::int32_t h = stream.ReadInt32();
    if (w <= 0 || h <= 0)
        return false;
    const std::int64_t size = std::int64_t(w) * std::int64_t(h);
    if (size > kVisibleAreaLimit || size > stream.GetRemaining())
        return false;
    // Either sentinel alone would make the area look half empty, so only the exact form left by
    // Reset is accepted.
    const bool empty = ox == kEmpty || oy == kEmpty;
    if (empty && !(ox == kEmpty && oy == kEmpty && w == 1 && h == 1))
        return false;
    if (!empty && (!FitsInt(std::int64_t(ox) + w) || !FitsInt(std::int64_t(oy) + h)))
        return false;
    // The size is already checked against the limit and the remaining bytes, and the members
    // change only after the read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    stream.Read(bytes.data(), int(size));
    originX_ = ox;
    originY_ = oy;
    width_ = w;
    height_ = h;
    bytes_ = std::move(bytes);
    return true;
}

// Marks the tiles where unit could perceive other, as the union of up to three passes over one
// area: sight within the view cone, sense life all round, and peripheral vision in the front half.
void ComputeVisibleArea(IPerceptionUnit& unit, IPerceptionUnit& other, const CAIMap& map,
                        CVisibleArea& area) {
    area.Reset();
    const Vector3 eye = unit.GetAimPoint();
    const Vector3 direction = ViewDirection(unit.GetUnitObject());
    const PerceptionValues& u = unit.GetPerceptionValues();
    const PerceptionValues& x = other.GetPerceptionValues();
    const auto pass = [&](float radius, float coneCos, float targetHeight) {
        if (!(std::isfinite(radius) && radius > 0.0f))
            return;
        int ex, ey;
        if (!AITileOfPoint(eye.x, eye.y, ex, ey) || !std::isfinite(eye.z))
            return;
        // The window of tiles around the eye, clipped to the map.
        const double n = std::nearbyint(2.0 * double(radius) - 0.5) + 1.0;
        const std::int64_t x0 = std::int64_t(std::max(double(ex) - n, 0.0));
        const std::int64_t y0 = std::int64_t(std::max(double(ey) - n, 0.0));
        const std::int64_t x1 = std::int64_t(std::min(double(ex) + n, double(map.GetWidth())));
        const std::int64_t y1 = std::int64_t(std::min(double(ey) + n, double(map.GetHeight())));
        if (x0 >= x1 || y0 >= y1)
            return;
        if (!area.CoverRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1)))
            return;
        // Data, origin and width are read after CoverRect, which may have replaced the buffer and
        // moved the origin.
        map.MarkVisibleWindow(eye, radius, direction, coneCos, targetHeight, int(x0), int(y0), int(x1),
                              int(y1), area.Data(), area.GetOriginX(), area.GetOriginY(), area.GetWidth());
    };
    pass(x.visibilityMultiplier * u.sightMultiplier * x.visibilityFactor * u.sightRange, u.viewConeCos,
         other.GetSightHeight());
    const float life = u.senseLifeRange * x.lifeSignFactor;
    // A cosine of -1 accepts every direction, and the 0 used for peripheral vision below accepts
    // the front half.
    if (life != 0.0f)
        pass(life, -1.0f, -1000.0f);
    if (u.peripheralRadius != 0.0f)
        pass(u.peripheralRadius, 0.0f, -1000.0f);
}
