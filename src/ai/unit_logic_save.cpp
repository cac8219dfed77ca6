// The brain's save: the whole brain, its motivations in their own formats,
// its perception record, behaviour records and attack options. A brain
// stream carries no length, so nothing in it can be skipped: any part that
// does not read fails the whole brain, which is read aside and taken in only
// once every part has read.
#include <cmath>

#include "ai/rules_config.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "foundation/stream_fields.h"
#include "ai/unit_logic.h"

namespace {

// Stream versions of the motivations' own fields.
constexpr std::int32_t kGuardFailuresVersion = 102;
constexpr std::int32_t kFearKindVersion = 83;
constexpr std::int32_t kFleePointVersion = 112;

// The order x, y, z is the one that both BrainReader::Point and ReadPoint expect.
void WritePoint(CStream& s, const Vector3& p) {
    s.WriteFloat(p.x);
    s.WriteFloat(p.y);
    s.WriteFloat(p.z);
}

// Reads field by field; the first failure names itself and ends the read.
class BrainReader : public CStreamFieldReader {
public:
    BrainReader(CStream& stream, std::string* error) : CStreamFieldReader(stream), error_(error) {}

    bool Fail(const std::string& why) {
        // Keeps the first reason: the broader message of an outer step cannot replace the precise
        // one of an inner read. The caller's string must be empty at the start, or no reason is
        // stored. Returning false lets callers write return r.Fail(...).
        if (error_ && error_->empty())
            *error_ = "brain: " + why;
        return false;
    }
    bool Point(Vector3& p, const char* what) { return F32(p.x, what) && F32(p.y, what) && F32(p.z, what); }
    // A count of entries of at least `bytes` each that the bytes left can back.
    bool Count(std::int32_t& n, std::int64_t bytes, const char* what) {
        if (!I32(n, what))
            return false;
        // Checked before the callers size their vectors, so a damaged count cannot ask for a huge
        // allocation: 1000 entries of 13 bytes need 13000 bytes left. The product is taken in 64
        // bits and cannot overflow.
        if (n < 0 || std::int64_t(n) * bytes > Stream().GetRemaining())
            return Fail(std::string("a ") + what + " of " + std::to_string(n) + " that the bytes cannot back");
        return true;
    }
    bool Ref(CObjectRef& ref, IObjectResolver& world, const char* what) {
        std::int32_t key = -1;
        if (!I32(key, what))
            return false;
        // Key -1 stands for no object; any other key is looked up in the world that is being
        // loaded.
        ref.Attach(key == -1 ? nullptr : world.GetObjectById(key));
        return true;
    }

protected:
    bool Short(const char* what) override { return Fail(std::string("the stream ends within the ") + what); }
    bool NotFinite(const char* what) override { return Fail(std::string("the ") + what + " is not a number"); }

private:
    std::string* error_;
};

// The look list of a brain or of a patrol point: the flag byte of each stop
// from version 68 on.
bool ReadLooks(BrainReader& r, std::vector<LookStop>& out) {
    const bool flagged = r.Version() >= CUnitLogic::kLookFlagVersion;
    std::int32_t n = 0;
    // A stop takes 4 + 4 + 4 bytes, plus 1 for the flag where the version has it.
    if (!r.Count(n, flagged ? 13 : 12, "look stop count"))
        return false;
    out.resize(std::size_t(n));
    for (LookStop& l : out) {
        if (!r.F32(l.heading, "look stop") || !r.I32(l.turnParameter, "look stop") || !r.F32(l.stay, "look stop"))
            return false;
        // Older streams have no flag byte, so their stops are plain ones.
        l.special = 0;
        if (flagged && !r.U8(l.special, "look stop"))
            return false;
    }
    return true;
}

// Writes the flag byte without a version test, since saving uses the newest layout only. ReadLooks
// must be changed together with it.
void WriteLooks(CStream& s, const std::vector<LookStop>& looks) {
    s.WriteInt32(std::int32_t(looks.size()));
    for (const LookStop& l : looks) {
        s.WriteFloat(l.heading);
        s.WriteInt32(l.turnParameter);
        s.WriteFloat(l.stay);
        s.WriteUInt8(l.special);
    }
}

// A motivation's Load: reads through the stream, then checks what it read.
bool ReadFloat(CStream& s, float& v) {
    // Stores the value before it is checked, so the Load methods read into locals and take them
    // over only after success.
    v = s.ReadFloat();
    return s.IsGood() && std::isfinite(v);
}

bool ReadPoint(CStream& s, Vector3& p) {
    return ReadFloat(s, p.x) && ReadFloat(s, p.y) && ReadFloat(s, p.z);
}

// Does for a motivation's Load what BrainReader::Ref does for the brain, with -1 again meaning no
// object. The reference is left alone when the stream fails.
bool ReadKey(CStream& s, IObjectResolver& world, CObjectRef& ref) {
    const std::int32_t key = s.ReadInt32();
    if (!s.IsGood())
        return false;
    ref.Attach(key == -1 ? nullptr : world.GetObjectById(key));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The motivations' own fields

CMotivation* MakeMotivation(std::int32_t kind) {
    // The constructor arguments are only starting values, which Load then replaces with those of
    // the stream. An unknown kind gives null and fails the brain's read: without a stored length
    // its fields could not be stepped over. The caller takes charge of the new object.
    switch (kind) {
    case kMotivationGuard:
        return new CGuardMotivation(Vector3{}, 10.0f, 10.0f);
    case kMotivationPatrol:
        return new CPatrolMotivation();
    case kMotivationSentry:
        return new CSentryMotivation(Vector3{});
    case kMotivationSuspection:
        return new CSuspectionMotivation();
    case kMotivationAggression:
        return new CAggressionMotivation(0);
    case kMotivationCorpseWatcher:
        return new CCorpseWatcherMotivation();
    case kMotivationPlayer:
    case kMotivationTamed:
        return MakeOwnerMotivation(kind);
    case kMotivationFear:
        return new CFearMotivation(0);
    case kMotivationFollow:
        return new CFollowMotivation();
    default:
        return nullptr;
    }
}

void CGuardMotivation::Save(CStream& s) const {
    s.WriteFloat(radius);
    s.WriteFloat(stay);
    WritePoint(s, guardPoint);
    s.WriteInt32(failures);
}

bool CGuardMotivation::Load(CStream& s, std::int32_t version, IObjectResolver&) {
    // All fields go through locals, so a read that fails halfway leaves the motivation as it was.
    // Before version 102 no failure count was stored and it starts at 0.
    float r = 0.0f, st = 0.0f;
    Vector3 p;
    if (!ReadFloat(s, r) || !ReadFloat(s, st) || !ReadPoint(s, p))
        return false;
    std::int32_t f = 0;
    if (version >= kGuardFailuresVersion) {
        f = s.ReadInt32();
        if (!s.IsGood())
            return false;
    }
    radius = r;
    stay = st;
    guardPoint = p;
    failures = f;
    return true;
}

void CPatrolMotivation::Save(CStream& s) const {
    // The layout is the point count, then each point with its own look list, then the index. An
    // empty route is written as a count of 0 and the index.
    s.WriteInt32(std::int32_t(points.size()));
    for (const ActionPoint& p : points) {
        WritePoint(s, p.point);
        WriteLooks(s, p.looks);
    }
    s.WriteInt32(index);
}

bool CPatrolMotivation::Load(CStream& s, std::int32_t, IObjectResolver&) {
    // Has no error string, so the detail is dropped here; ReadImage reports only the kind of the
    // motivation that failed.
    BrainReader r(s, nullptr);
    std::int32_t n = 0;
    // Each point takes its 12 bytes and its look count.
    if (!r.Count(n, 16, "patrol point count"))
        return false;
    std::vector<ActionPoint> read(static_cast<std::size_t>(n));
    for (ActionPoint& p : read)
        if (!r.Point(p.point, "patrol point") || !ReadLooks(r, p.looks))
            return false;
    std::int32_t i = 0;
    if (!r.I32(i, "patrol index"))
        return false;
    // Taken over only after the index has read too, so points and index come from the same image.
    points = std::move(read);
    index = i;
    return true;
}

void CSentryMotivation::Save(CStream& s) const {
    WritePoint(s, sentryPoint);
}

bool CSentryMotivation::Load(CStream& s, std::int32_t, IObjectResolver&) {
    Vector3 p;
    if (!ReadPoint(s, p))
        return false;
    sentryPoint = p;
    return true;
}

void CFollowMotivation::Save(CStream& s) const {
    followed.Save(s);
}

bool CFollowMotivation::Load(CStream& s, std::int32_t, IObjectResolver& world) {
    return ReadKey(s, world, followed);
}

void CSuspectionMotivation::Save(CStream& s) const {
    WritePoint(s, point);
    s.WriteInt32(value);
}

bool CSuspectionMotivation::Load(CStream& s, std::int32_t, IObjectResolver&) {
    Vector3 p;
    if (!ReadPoint(s, p))
        return false;
    // Read after the point, in the order Save wrote them; both members change only once the stream
    // is known to be good.
    const std::int32_t v = s.ReadInt32();
    if (!s.IsGood())
        return false;
    point = p;
    value = v;
    return true;
}

void CAggressionMotivation::Save(CStream& s) const {
    target.Save(s);
    s.WriteUInt8(mode);
}

bool CAggressionMotivation::Load(CStream& s, std::int32_t, IObjectResolver& world) {
    CObjectRef t;
    if (!ReadKey(s, world, t))
        return false;
    const std::uint8_t m = s.ReadUInt8();
    // Modes 0 and 1 are the only ones the fight knows.
    if (!s.IsGood() || m > 1)
        return false;
    target = t;
    mode = m;
    // The option picked for the fight is not part of the stream, so the pick is cleared and
    // nothing carries over from before the load.
    optionIndex = -1;
    optionObject.Reset();
    return true;
}

void CFearMotivation::Save(CStream& s) const {
    s.WriteFloat(radius);
    s.WriteFloat(spread);
    WritePoint(s, hazard);
    s.WriteUInt8(fearKind);
    WritePoint(s, fleePoint);
}

bool CFearMotivation::Load(CStream& s, std::int32_t version, IObjectResolver&) {
    // A temporary supplies the defaults for what older streams lack. Version 90 has the kind but
    // no flee point, so the flee point keeps its constructed value; version 80 has neither.
    CFearMotivation f(0);
    if (!ReadFloat(s, f.radius) || !ReadFloat(s, f.spread) || !ReadPoint(s, f.hazard))
        return false;
    if (version >= kFearKindVersion) {
        f.fearKind = s.ReadUInt8();
        // Kinds 0 and 1 are the only ones that flee.
        if (!s.IsGood() || f.fearKind > 1)
            return false;
    }
    if (version >= kFleePointVersion && !ReadPoint(s, f.fleePoint))
        return false;
    radius = f.radius;
    spread = f.spread;
    hazard = f.hazard;
    fearKind = f.fearKind;
    fleePoint = f.fleePoint;
    return true;
}

// ---------------------------------------------------------------------------
// The brain

CUnitLogic::SavedImage::SavedImage() : record(std::make_unique<CPerceptionRecord>()) {}
CUnitLogic::SavedImage::~SavedImage() = default;
// Moving takes the perception record along and leaves the source without one. ApplyImage
// dereferences it, so an image that was moved from must not be applied.
CUnitLogic::SavedImage::SavedImage(SavedImage&&) noexcept = default;
CUnitLogic::SavedImage& CUnitLogic::SavedImage::operator=(SavedImage&&) noexcept = default;

// The order of the writes is the format: ReadImage must read the same fields in the same order. A
// new field needs a write here and a read there behind a version test, or older streams no longer
// load.
void CUnitLogic::Save(CStream& s) const {
    s.WriteInt32(actionState);
    WritePoint(s, actionPoint);
    WriteLooks(s, lookList);
    s.WriteInt32(actionParameter);
    target.Save(s);
    attacker.Save(s);
    s.WriteFloat(callForHelpRadius);
    s.WriteFloat(nearRange);
    s.WriteFloat(farRange);
    s.WriteFloat(reactionFactor);
    WritePoint(s, previousHome);
    WritePoint(s, home);
    s.WriteInt32(alarmMode);

    // The current motivation by its place in the list.
    std::int32_t current = -1;
    for (std::size_t i = 0; i < motivations_.size(); ++i)
        if (motivations_[i].Get() && motivations_[i].Get() == current_.Get())
            current = std::int32_t(i);
    std::vector<const CMotivation*> listed;
    // Handles whose motivation is gone are left out, since they have no kind or fields to write.
    for (const CRefHandle& h : motivations_)
        if (const auto* m = static_cast<const CMotivation*>(h.Get()))
            listed.push_back(m);
    if (current >= 0) {
        // Count the place among the motivations written.
        std::int32_t place = 0;
        // With the list A, gone, C and C current, the index 2 becomes 1, because only two
        // motivations are written. Without this step the saved index would reach past the list and
        // ReadImage would refuse the brain.
        for (std::size_t i = 0; i < std::size_t(current); ++i)
            if (motivations_[i].Get())
                ++place;
        current = place;
    }
    s.WriteInt32(std::int32_t(listed.size()));
    s.WriteInt32(current);
    for (const CMotivation* m : listed) {
        // The kind goes first because ReadImage must create the right class before that class can
        // read its fields.
        s.WriteInt32(m->GetKind());
        m->Save(s);
    }

    record.Save(s);
    s.WriteUInt8(alarmFlag);
    s.WriteInt8(alarmNumber);
    s.WriteInt32(std::int32_t(records_.size()));
    for (const CUnitAIParams& r : records_)
        r.Save(s);
    s.WriteInt32(alarmCountdown);
    s.WriteUInt8(alwaysActive);
    attackOptions.Save(s);
    s.WriteUInt8(recordIndex);
}

bool CUnitLogic::ReadImage(CStream& s, IObjectResolver& world, SavedImage& out, std::string* error) {
    BrainReader r(s, error);
    // Everything is collected in this local image and moved to the caller at the very end, so any
    // early return leaves the caller's image unchanged.
    SavedImage m;
    const std::int32_t version = s.GetVersion();
    m.version = version;
    if (!r.I32(m.actionState, "action state") || !r.Point(m.actionPoint, "action point"))
        return false;
    // Only the states of BrainAction pass, 0 to 6; a value outside them fails the read here
    // instead of reaching the brain.
    if (m.actionState < kBrainIdle || m.actionState > kBrainApproach)
        return r.Fail("an action state of " + std::to_string(m.actionState));
    if (!ReadLooks(r, m.lookList) || !r.I32(m.actionParameter, "action parameter") ||
        !r.Ref(m.target, world, "target") || !r.Ref(m.attacker, world, "attacker") ||
        !r.F32(m.callForHelpRadius, "call-for-help radius") || !r.F32(m.nearRange, "near range") ||
        !r.F32(m.farRange, "far range") || !r.F32(m.reactionFactor, "reaction factor") ||
        !r.Point(m.previousHome, "previous home point") || !r.Point(m.home, "home point") ||
        !r.I32(m.alarmMode, "alarm mode"))
        return false;

    // Every motivation takes at least its kind.
    std::int32_t count = 0;
    if (!r.Count(count, 4, "motivation count") || !r.I32(m.currentIndex, "current motivation"))
        return false;
    // -1 means that no motivation is current. With a count of 0 it is the only value that passes,
    // as index 0 would already equal the count.
    if (m.currentIndex < -1 || m.currentIndex >= count)
        return r.Fail("a current motivation " + std::to_string(m.currentIndex) + " of " + std::to_string(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t kind = 0;
        if (!r.I32(kind, "motivation kind"))
            return false;
        CMotivation* made = MakeMotivation(kind);
        if (!made)
            return r.Fail("a motivation of kind " + std::to_string(kind));
        // The handle takes the new motivation before its fields are read, so a failure on the next
        // line leaves it to the image and it needs no cleanup of its own.
        m.motivations.emplace_back();
        m.motivations.back().AssignUnique(made);
        // Load tells only success or failure, so the message names the kind. The stream is tested
        // as well, since a Load reads from it directly.
        if (!made->Load(s, version, world) || !s.IsGood())
            return r.Fail(std::string("the fields of a motivation of kind ") + std::to_string(kind));
    }

    if (!m.record->Load(s, world))
        return r.Fail("the perception record");
    // The alarm number is signed but read as a raw byte; the cast below brings back negative
    // values, so 255 becomes -1.
    std::uint8_t number = 0;
    if (!r.U8(m.alarmFlag, "alarm flag") || !r.U8(number, "alarm number"))
        return false;
    m.alarmNumber = std::int8_t(number);

    std::int32_t records = 0;
    // The smallest size of a record depends on the stream's version, so the check neither refuses
    // a valid old stream nor lets an oversized count through.
    if (!r.Count(records, CUnitAIParams::MinimumImageSize(version), "behaviour record count"))
        return false;
    m.records.resize(std::size_t(records));
    for (CUnitAIParams& p : m.records) {
        std::string why;
        if (!p.Load(s, &why))
            return r.Fail(why);
    }
    if (!r.I32(m.alarmCountdown, "alarm countdown") || !r.U8(m.alwaysActive, "always-active flag"))
        return false;

    // Older streams have no options at this place. The flag stays false for them, which tells
    // ApplyImage to build the options from the unit instead.
    if (version >= CAttackOptions::kFirstVersion) {
        std::string why;
        if (!m.attackOptions.Load(s, version, &why))
            return r.Fail(why);
        m.hasAttackOptions = true;
    }
    if (version >= kRecordIndexVersion && !r.U8(m.recordIndex, "record index"))
        return false;
    // A last test for the parts that read straight from the stream and not through the reader.
    if (!s.IsGood())
        return r.Fail("the stream");
    out = std::move(m);
    return true;
}

void CUnitLogic::ApplyImage(SavedImage&& m) {
    // Clears first because some of what follows is conditional: the current motivation is set only
    // when the image names one. The owner is kept, so GetUnit can still be used further down.
    ClearAll();
    actionState = m.actionState;
    actionPoint = m.actionPoint;
    lookList = std::move(m.lookList);
    actionParameter = m.actionParameter;
    target = m.target;
    attacker = m.attacker;
    const RulesConfig& rules = GetRulesConfig();
    // A radius saved at the rule's default follows the rule now configured, while one set
    // specially is kept. With a default of 10 and a rule of 15, a saved 10 becomes 15 and a saved
    // 12 stays 12.
    callForHelpRadius =
        m.callForHelpRadius == rules.callForHelpRadiusDefault ? rules.callForHelpRadius : m.callForHelpRadius;
    nearRange = m.nearRange;
    farRange = m.farRange;
    reactionFactor = m.reactionFactor;
    previousHome = m.previousHome;
    home = m.home;
    alarmMode = m.alarmMode;
    motivations_ = std::move(m.motivations);
    // Has to come after the list has been moved in, as the index counts places in it. The range is
    // tested again because this method also accepts images not filled by ReadImage.
    if (m.currentIndex >= 0 && std::size_t(m.currentIndex) < motivations_.size())
        current_ = motivations_[std::size_t(m.currentIndex)];
    record.TakeFrom(*m.record);
    alarmFlag = m.alarmFlag;
    alarmNumber = m.alarmNumber;
    records_ = std::move(m.records);
    alarmCountdown = m.alarmCountdown;
    alwaysActive = m.alwaysActive;
    // A stream too old to keep the options: the unit's equipment gives them.
    if (m.hasAttackOptions)
        attackOptions = std::move(m.attackOptions);
    else
        attackOptions.Build(GetUnit());
    recordIndex = m.recordIndex;
    // Not kept: the search back-off, the approach counter and what the
    // perception works out afresh every tick.
    searchBackOff = 0;
    approachCounter = 0;
    enemyInSight = 0;
}

bool CUnitLogic::Load(CStream& stream, IObjectResolver& world, std::string* error) {
    SavedImage image;
    // ApplyImage has no way to fail midway, so all the checking belongs in ReadImage, before the
    // brain is touched.
    if (!ReadImage(stream, world, image, error))
        return false;
    ApplyImage(std::move(image));
    return true;
}

// ---------------------------------------------------------------------------
// Script commands

void CUnitLogic::RebuildMotivations() {
    record.Reset();
    if (records_.empty()) {
        // Passing no records makes the brain build from its default record and keep it, so the
        // next rebuild finds one.
        SetBehaviourRecords(nullptr, 0);
        return;
    }
    // An index past the end falls back to the first record: index 5 with 3 records uses record 0.
    // The stored recordIndex is not changed on this line.
    const std::size_t at = recordIndex < records_.size() ? recordIndex : 0;
    // A copy, so the build does not hold a reference into records_ while it works.
    const CUnitAIParams r = records_[at];
    BuildMotivations(r, std::int32_t(at));
}

namespace {

// Shared by the guard and the sentry so that both react to threats alike; only the motivation
// added before it differs.
void AddAlertKinds(CUnitLogic& brain) {
    brain.AddMotivation(new CSuspectionMotivation());
    brain.AddMotivation(new CAggressionMotivation(0));
    brain.AddMotivation(new CCorpseWatcherMotivation());
    brain.AddMotivation(new CFearMotivation(0));
}

} // namespace

void CUnitLogic::SetGuardBehaviour(const Vector3& point, float radius) {
    // Must come first: it drops the old motivations, and without it the new ones would only join
    // them. The records are untouched, so RebuildMotivations can return the unit to its recorded
    // behaviour.
    Reset();
    AddMotivation(new CGuardMotivation(point, radius, -1.0f));
    AddAlertKinds(*this);
    // Ends the action of the former behaviour; being idle, the brain stops the unit's old orders
    // at the next StepAction unless a new action starts before it.
    target.Reset();
    actionState = kBrainIdle;
}

void CUnitLogic::SetSentryBehaviour(const Vector3& point) {
    // Same order as for the guard: clear the set, add the motivation for the post, then the alert
    // kinds, and leave the brain idle without a target.
    Reset();
    AddMotivation(new CSentryMotivation(point));
    AddAlertKinds(*this);
    target.Reset();
    actionState = kBrainIdle;
}
