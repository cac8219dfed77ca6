// The server half's saved state: everything a restored unit needs to carry
// on with the same orders, route, animation, action, parameter block, brain
// and taming state. Saves come from anywhere, so the reader checks every
// count against the bytes left and every enumerated value against its range,
// and keeps what it read aside until the whole unit has read well.
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/base_manager.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "foundation/stream_fields.h"
#include "units/saved_server_half.h"
#include "units/unit.h"

namespace {

// The versions from which fields are read.
constexpr std::int32_t kVersionLayerRefresh = 68;
// Gates three separate things: each order's point flag, the action plan's direction and the format
// mark. A version 71 save holds none of them, a version 72 save holds all three.
constexpr std::int32_t kVersionDirectionAndMark = 72;
constexpr std::int32_t kVersionPostureForAction = 74;
constexpr std::int32_t kVersionArmour = 76;
// Works the other way round from its neighbours: below this version ReadHalf fills the stored
// maximum from the map object instead of skipping a field.
constexpr std::int32_t kVersionStoredMaximum = 80;
constexpr std::int32_t kVersionIdle = 84;
constexpr std::int32_t kVersionBlow = 105;
// The constant the format mark always holds.
constexpr std::int32_t kFormatMark = 2;
constexpr int kSideCount = 32;

// References travel as object keys, with -1 standing for an empty one. FindIn turns -1 back into
// null, so an empty reference survives the round trip.
void WriteKey(CStream& stream, const CObjectRef& ref) {
    stream.WriteInt32(ref.Get() ? ref->GetKey() : -1);
}

// HalfReader::Order reads these fields back in the same sequence and widths, so a change here
// needs the same change there and a version gate for older saves.
void WriteOrder(CStream& stream, const CUnitOrder& order) {
    stream.WriteInt32(order.type);
    stream.WriteInt32(order.parameter);
    WriteKey(stream, order.target);
    for (float v : order.point)
        stream.WriteFloat(v);
    stream.WriteInt32(order.extra);
    stream.WriteUInt8(order.runFlag);
    stream.WriteUInt8(order.pointFlag);
}

// Takes eight bytes: the posture as four, stance and run bits as one each, then two zero bytes
// that the reader consumes and ignores.
void WritePosture(CStream& stream, const PostureState& p) {
    stream.WriteInt32(p.posture);
    stream.WriteUInt8(p.combatStance);
    stream.WriteUInt8(p.runBits);
    stream.WriteUInt8(0);
    stream.WriteUInt8(0);
}

// The order types from kOrderStand to kOrderNone form one unbroken range. kOrderRest is tested on
// its own, so a new type outside that range must be added here or saves holding it are refused.
bool IsKnownOrderType(std::int32_t type) {
    return (type >= kOrderStand && type <= kOrderNone) || type == kOrderRest;
}

// Sides run from 0 to 31. Where noneAllowed is set, -1 also passes and means no side; 32 or -2
// fails either way.
bool IsSide(std::int32_t side, bool noneAllowed) {
    return (side >= 0 && side < kSideCount) || (noneAllowed && side == -1);
}

bool IsHitLocation(std::int32_t location) {
    return location >= 0 && location <= 6;
}

// A null manager and the key -1 both give null without a lookup, so callers can pass either one on
// unchecked.
CBaseObject* FindIn(CBaseManager* manager, std::int32_t key) {
    return manager && key != -1 ? manager->FindInstant(key) : nullptr;
}

// The brain's keys name objects of the unit's own manager. A zone state
// makes every object before it reads any record, so a brain finds the units
// saved after its own.
class ManagerResolver : public IObjectResolver {
public:
    explicit ManagerResolver(CBaseManager* manager) : manager_(manager) {}
    CBaseObject* GetObjectById(std::int32_t id) override { return FindIn(manager_, id); }

private:
    CBaseManager* manager_;
};

// Reads field by field; the first failure names itself and ends the read.
class HalfReader : public CStreamFieldReader {
public:
    explicit HalfReader(CStream& stream) : CStreamFieldReader(stream) {}

    // Keeps the first reason given and ignores later ones, so the error names the field where
    // reading broke off. It returns false so that callers can fail in one return statement.
    bool Fail(const char* reason) {
        if (error_.empty())
            error_ = reason;
        return false;
    }
    const std::string& Error() const { return error_; }

    // Reads into a local sequence and moves it out on success, leaving the caller's one untouched
    // on failure. The sequence's own reason is dropped in favour of the field name in what.
    bool Sequence(AnimSequence& out, const char* what) {
        std::string reason;
        AnimSequence next;
        if (!next.Read(Stream(), reason))
            return Fail(what);
        out = std::move(next);
        return true;
    }
    bool Posture(PostureState& out, const char* what) {
        std::int32_t posture = 0;
        std::uint8_t stance = 0, run = 0, pad = 0;
        // Both padding bytes land in the same variable and are never looked at, but they must be
        // consumed or each later field would be read two bytes early.
        if (!I32(posture, what) || !U8(stance, what) || !U8(run, what) || !U8(pad, what) || !U8(pad, what))
            return false;
        if (posture < kPostureLying || posture > kPostureResting)
            return Fail(what);
        out.posture = posture;
        out.combatStance = stance;
        out.runBits = run;
        return true;
    }
    // The target is kept as a bare key in targetKey. ApplySaved looks the object up later, so
    // reading an order does not depend on the target existing yet.
    bool Order(SavedServerHalf::Order& out, const char* what) {
        CUnitOrder& o = out.order;
        if (!I32(o.type, what) || !I32(o.parameter, what) || !I32(out.targetKey, what))
            return false;
        for (float& v : o.point)
            if (!F32(v, what))
                return false;
        if (!I32(o.extra, what) || !U8(o.runFlag, what))
            return false;
        // Remembers whether the stream held the flag, because ApplySaved must set it to zero for
        // older saves rather than trust whatever the order holds.
        out.hasPointFlag = Version() >= kVersionDirectionAndMark;
        if (out.hasPointFlag && !U8(o.pointFlag, what))
            return false;
        if (!IsKnownOrderType(o.type))
            return Fail(what);
        // An attack names the hit location it aims at.
        if (o.type == kOrderAttack && !IsHitLocation(o.parameter))
            return Fail(what);
        return true;
    }
    // Checks that n bytes remain before reading, then also treats a short read as a failure, so on
    // success the buffer is completely filled.
    bool Bytes(std::uint8_t* out, int n, const char* what) {
        if (!Need(n, what))
            return false;
        return Stream().Read(out, n) == n || Fail(what);
    }

protected:
    // The base reader's hooks for too few bytes and for non-finite floats both lead to Fail, so
    // these errors are recorded in the same way as range errors.
    bool Short(const char* what) override { return Fail(what); }
    bool NotFinite(const char* what) override { return Fail(what); }

private:
    std::string error_;
};

// Mirrors CUnitServer::Save field by field, with gates for what older versions lack. Nothing here
// touches the live unit: values go into h, and each has flag records whether an optional field was
// present. The unit may be null, in which case the steps that need it are skipped or find no
// objects.
bool ReadHalf(HalfReader& r, SavedServerHalf& h, const CUnit* unit) {
    const std::int32_t v = r.Version();
    h.version = v;
    // Newer streams (in-memory copies) hold the newest layout.
    if (v < kServerHalfOldestVersion)
        return r.Fail("format version");
    // The || chains matter: fields are read from left to right and the first failure stops the
    // chain, so no later field is read from a wrong position.
    if (!r.U8(h.held, "held flag") || !r.U8(h.delayed, "delayed flag") ||
        !r.Sequence(h.currentSequence, "current sequence"))
        return false;
    if (!h.route.Load(r.Stream()))
        return r.Fail("route");
    if (!r.Sequence(h.planSequence, "action plan sequence") || !r.I32(h.planStart, "action plan start") ||
        !r.I32(h.planStrike, "action plan strike") || !r.I32(h.planTarget, "action plan target") ||
        !r.I32(h.planHitLocation, "action plan hit location") || !r.F32(h.planRange, "action plan range") ||
        !r.U8(h.planCast, "action plan cast flag") || !r.U8(h.planCalledShot, "action plan called shot") ||
        !r.I32(h.planProjectile, "action plan projectile"))
        return false;
    if (!IsHitLocation(h.planHitLocation))
        return r.Fail("action plan hit location");
    if (v >= kVersionDirectionAndMark) {
        h.hasDirection = true;
        if (!r.F32(h.planDirection.x, "action plan direction") || !r.F32(h.planDirection.y, "action plan direction") ||
            !r.F32(h.planDirection.z, "action plan direction"))
            return false;
    }
    if (!r.U8(h.interrupted, "interruption flag") || !r.U8(h.unreachable, "unreachable flag") ||
        !r.U8(h.replan, "replan flag") || !r.U8(h.resume, "resume flag") ||
        !r.Sequence(h.savedSequence, "saved sequence") || !r.I32(h.requestedAnimation, "requested animation") ||
        !r.I32(h.actionState, "action state"))
        return false;
    // Relies on the action states being numbered without gaps from kActionFollowRoute to
    // kActionStopped; a state added outside those ends would be refused here.
    if (h.actionState < kActionFollowRoute || h.actionState > kActionStopped)
        return r.Fail("action state");
    if (!r.Posture(h.currentPosture, "current posture") || !r.Posture(h.wantedPosture, "wanted posture") ||
        !r.I32(h.nextStrike, "next strike tick") || !r.I32(h.pursuit, "pursuit tick") ||
        !r.I32(h.runCheck, "run check counter") || !r.Order(h.current, "current order") ||
        !r.Order(h.pending, "pending order"))
        return false;

    // The parameter block reads as long an image as its version holds.
    if (!r.Need(static_cast<std::int64_t>(CUnitStats::ImageLengthForVersion(v)), "parameter block"))
        return false;
    // Starts from the unit's present block, so whatever Load does not set keeps the unit's own
    // value instead of a default.
    if (unit)
        h.stats = unit->GetUnitStats();
    if (!h.stats.Load(r.Stream()))
        return r.Fail("parameter block");
    if (v < kVersionStoredMaximum && unit) {
        // Older blocks do not hold it: the map object's hit-point maximum.
        const auto& packed = unit->GetPackedParameters();
        // The maximum is a signed 16-bit number at bytes 4 and 5 of the packed parameters. It is
        // copied with memcpy because that offset need not be aligned; on a little-endian machine
        // the bytes 2C 01 give 300.
        std::int16_t maximum = 0;
        std::memcpy(&maximum, packed.data() + 4, 2);
        h.stats.storedMaxHitPoints = static_cast<float>(maximum);
    }

    for (float& f : h.perception)
        if (!r.F32(f, "perception factors"))
            return false;
    if (!r.I32(h.tameState, "tame state") || !r.I32(h.sideBeforeTaming, "side before taming") ||
        !r.I32(h.tamerSide, "tamer's side") || !r.I32(h.stepNoiseMask, "step noise mask") ||
        !r.U32(h.knownEnemySides, "known enemy sides"))
        return false;
    if (h.tameState < 0 || h.tameState > 3)
        return r.Fail("tame state");
    // Here and for the tamer's side, -1 is accepted as no side, so a unit that holds no such side
    // still loads.
    if (!IsSide(h.sideBeforeTaming, true))
        return r.Fail("side before taming");
    if (!IsSide(h.tamerSide, true))
        return r.Fail("tamer's side");
    {
        ManagerResolver objects(unit ? unit->GetOwner() : nullptr);
        std::string why;
        // The brain gives its own reason for a failure. Fail copies the text into its string, so
        // it outlives the local why.
        if (!CUnitLogic::ReadImage(r.Stream(), objects, h.brain, &why))
            return r.Fail(why.c_str());
    }
    if (!h.alarm.Load(r.Stream()))
        return r.Fail("alarm state");
    if (!r.U8(h.orderDone, "order done flag") || !r.U8(h.deathHandled, "death handled flag") ||
        !r.F32(h.fallSpeed, "fall speed") || !r.I32(h.effectKey, "effect object"))
        return false;

    std::int32_t count = 0;
    if (!r.I32(count, "spell item count"))
        return false;
    // Each entry is a key and a value.
    if (count < 0 || static_cast<std::int64_t>(count) * 8 > r.Stream().GetRemaining())
        return r.Fail("spell item count");
    h.spellItems.resize(static_cast<std::size_t>(count));
    for (auto& [key, value] : h.spellItems)
        if (!r.I32(key, "spell items") || !r.I32(value, "spell items"))
            return false;

    if (!r.U8(h.waiting, "waiting flag") || !r.I32(h.blockingKey, "blocking unit"))
        return false;
    if (v >= kVersionLayerRefresh) {
        h.hasLayerRefresh = true;
        if (!r.I32(h.layerRefreshTick, "layer refresh tick"))
            return false;
    }
    if (v >= kVersionDirectionAndMark) {
        // Always the same constant: anything else is another layout.
        std::int32_t mark = 0;
        if (!r.I32(mark, "format mark"))
            return false;
        // A wrong mark means the fields before it were not laid out as expected, so the whole half
        // is refused rather than read on from a doubtful position.
        if (mark != kFormatMark)
            return r.Fail("format mark");
    }
    if (v >= kVersionPostureForAction) {
        h.hasPostureForAction = true;
        if (!r.U8(h.postureForAction, "posture-for-action flag"))
            return false;
    }
    if (v >= kVersionArmour) {
        h.hasArmour = true;
        // Eight 16-bit words, sixteen bytes: the first is the summary word and the rest are the
        // values by damage kind. Kind 0 comes from words[1], so kDamageKinds can be at most 7.
        std::uint16_t words[8] = {};
        for (std::uint16_t& w : words) {
            if (!r.Need(2, "armour summary"))
                return false;
            w = r.Stream().ReadUInt16();
        }
        h.armour.word = words[0];
        for (int k = 0; k < kDamageKinds; ++k)
            h.armour.values[k] = words[k + 1];
    }
    if (v >= kVersionIdle) {
        h.hasIdle = true;
        if (!r.I32(h.idleCounter, "idle counter"))
            return false;
    }
    if (v >= kVersionBlow) {
        h.hasBlow = true;
        std::uint8_t image[HitRecord::kImageSize] = {};
        if (!r.Bytes(image, int(sizeof image), "blow record"))
            return false;
        // LoadImage has to run first, since the location tested after it is filled from the image.
        if (!h.blow.LoadImage(image) || !IsHitLocation(h.blow.location))
            return r.Fail("blow record");
    }
    // Catches a stream that went bad without one of the reads above reporting it.
    return r.Stream().IsGood() || r.Fail("stream");
}

} // namespace

// Writes the newest layout without any version gates, in exactly the order ReadHalf expects. A new
// field needs a line here, a new version constant and a gated read at the same place there.
void CUnitServer::Save(CStream& stream) {
    stream.WriteUInt8(held_);
    stream.WriteUInt8(delayed_);
    currentSequence_.Write(stream);
    route_.Save(stream);
    actionPlan_.sequence.Write(stream);
    stream.WriteInt32(actionPlan_.startTick);
    stream.WriteInt32(actionPlan_.strikeTick);
    stream.WriteInt32(actionPlan_.targetKey);
    stream.WriteInt32(actionPlan_.hitLocation);
    stream.WriteFloat(actionPlan_.rangeSquared);
    stream.WriteUInt8(actionPlan_.castFlag);
    stream.WriteUInt8(actionPlan_.calledShot);
    stream.WriteInt32(actionPlan_.projectileKind);
    stream.WriteFloat(actionPlan_.direction.x);
    stream.WriteFloat(actionPlan_.direction.y);
    stream.WriteFloat(actionPlan_.direction.z);
    stream.WriteUInt8(interrupted_);
    stream.WriteUInt8(unreachable_);
    stream.WriteUInt8(replan_);
    stream.WriteUInt8(resume_);
    savedSequence_.Write(stream);
    stream.WriteInt32(requestedAnimation_);
    stream.WriteInt32(actionState_);
    WritePosture(stream, currentPosture_);
    WritePosture(stream, wantedPosture_);
    stream.WriteInt32(nextStrikeTick_);
    stream.WriteInt32(pursuitTick_);
    stream.WriteInt32(runCheck_);
    WriteOrder(stream, current_);
    WriteOrder(stream, pending_);
    (unit_ ? unit_->GetUnitStats() : CUnitStats{}).Save(stream);
    for (float f : perception_)
        stream.WriteFloat(f);
    stream.WriteInt32(tameState_);
    stream.WriteInt32(sideBeforeTaming_);
    stream.WriteInt32(tamerSide_);
    stream.WriteInt32(stepNoiseMask_);
    stream.WriteUInt32(knownEnemySides_);
    logic_.Save(stream);
    alarm_.Save(stream);
    stream.WriteUInt8(orderDone_);
    stream.WriteUInt8(deathHandled_);
    stream.WriteFloat(fallSpeed_);
    WriteKey(stream, effect_);
    // The count comes first, then eight bytes for each entry, which is the size the reader's count
    // check assumes. An entry whose item is gone is still written, with key -1, so the count stays
    // right.
    stream.WriteInt32(static_cast<std::int32_t>(spellItems_.size()));
    for (const CarriedSpellItem& entry : spellItems_) {
        WriteKey(stream, entry.item);
        stream.WriteInt32(entry.countdown);
    }
    stream.WriteUInt8(waiting_);
    WriteKey(stream, blocking_);
    stream.WriteInt32(layerRefreshTick_);
    stream.WriteInt32(kFormatMark);
    stream.WriteUInt8(postureForAction_);
    stream.WriteUInt16(armourSummary_.word);
    for (std::uint16_t value : armourSummary_.values)
        stream.WriteUInt16(value);
    stream.WriteInt32(idleCounter_);
    // The image is written without a length, so its size must equal HitRecord::kImageSize, the
    // number of bytes the reader takes.
    const auto blow = blow_.ToImage();
    stream.Write(blow.data(), static_cast<int>(blow.size()));
}

// First half of a two-step load: it parses into a fresh object and changes no live field besides
// saved_ and loadError_. On failure the earlier saved half is gone too, the reason is in
// loadError_ and the stream is marked bad so that its user sees the failure.
bool CUnitServer::ReadSaved(CStream& stream) {
    saved_.reset();
    loadError_.clear();
    auto next = std::make_unique<SavedServerHalf>();
    HalfReader reader(stream);
    if (!ReadHalf(reader, *next, unit_)) {
        loadError_ = reader.Error();
        stream.SetGood(false);
        return false;
    }
    saved_ = std::move(next);
    return true;
}

void CUnitServer::DropSaved() {
    saved_.reset();
}

// Second half of the load, which does nothing if no read is waiting. Keys become references here,
// so the objects they name must already be in their managers; a key that finds nothing leaves an
// empty reference.
void CUnitServer::ApplySaved() {
    if (!saved_)
        return;
    // Moving the half out empties saved_, so a second call returns at once and the parts moved
    // from below are never applied twice.
    const std::unique_ptr<SavedServerHalf> taken = std::move(saved_);
    SavedServerHalf& h = *taken;
    // Keys belong to different managers: order targets and the blocking unit to the unit's own,
    // the effect and the spell items to those of the server world. Each may be absent, and FindIn
    // then gives null.
    CBaseManager* objects = unit_ ? unit_->GetOwner() : nullptr;
    IUnitServerWorld* world = GetServerWorld();

    // Fields an older version does not hold keep the values of a reset half.
    lastStep_ = nullptr;
    held_ = h.held;
    delayed_ = h.delayed;
    currentSequence_ = std::move(h.currentSequence);
    route_ = std::move(h.route);
    actionPlan_.sequence = std::move(h.planSequence);
    actionPlan_.startTick = h.planStart;
    actionPlan_.strikeTick = h.planStrike;
    actionPlan_.targetKey = h.planTarget;
    actionPlan_.hitLocation = h.planHitLocation;
    actionPlan_.rangeSquared = h.planRange;
    actionPlan_.castFlag = h.planCast;
    actionPlan_.calledShot = h.planCalledShot;
    actionPlan_.projectileKind = h.planProjectile;
    actionPlan_.direction = h.hasDirection ? h.planDirection : Vector3{0.0f, 0.0f, 0.0f};
    interrupted_ = h.interrupted;
    unreachable_ = h.unreachable;
    replan_ = h.replan;
    resume_ = h.resume;
    savedSequence_ = std::move(h.savedSequence);
    requestedAnimation_ = h.requestedAnimation;
    actionState_ = h.actionState;
    currentPosture_ = h.currentPosture;
    wantedPosture_ = h.wantedPosture;
    nextStrikeTick_ = h.nextStrike;
    pursuitTick_ = h.pursuit;
    runCheck_ = h.runCheck;
    for (auto [order, saved] : {std::pair{&current_, &h.current}, std::pair{&pending_, &h.pending}}) {
        *order = saved->order;
        if (!saved->hasPointFlag)
            order->pointFlag = 0;
        // Must follow the assignment of the whole order above, which would otherwise overwrite the
        // target just attached.
        order->target.Attach(FindIn(objects, saved->targetKey));
    }
    if (unit_)
        unit_->SetUnitStats(h.stats);
    // The size comes from the live array, so both perception arrays must have the same length and
    // element type.
    std::memcpy(perception_, h.perception, sizeof perception_);
    tameState_ = h.tameState;
    sideBeforeTaming_ = h.sideBeforeTaming;
    tamerSide_ = h.tamerSide;
    stepNoiseMask_ = h.stepNoiseMask;
    knownEnemySides_ = h.knownEnemySides;
    // Has to come before DeriveActivity at the end, which asks the brain about enemies.
    logic_.ApplyImage(std::move(h.brain));
    alarm_ = h.alarm;
    orderDone_ = h.orderDone;
    deathHandled_ = h.deathHandled;
    fallSpeed_ = h.fallSpeed;
    effect_.Attach(FindIn(world ? world->GetEffectObjects() : nullptr, h.effectKey));
    spellItems_.clear();
    CBaseManager* items = world ? world->GetItemObjects() : nullptr;
    for (const auto& [key, value] : h.spellItems) {
        CarriedSpellItem entry;
        entry.item.Attach(FindIn(items, key));
        entry.countdown = value;
        spellItems_.push_back(std::move(entry));
    }
    waiting_ = h.waiting;
    blocking_.Attach(FindIn(objects, h.blockingKey));
    // Saves before version 68 have no tick, and -1 takes its place; 0 would be an ordinary tick
    // value.
    layerRefreshTick_ = h.hasLayerRefresh ? h.layerRefreshTick : -1;
    postureForAction_ = h.hasPostureForAction ? h.postureForAction : 0;
    armourSummary_ = h.hasArmour ? h.armour : ArmourSummary{};
    idleCounter_ = h.hasIdle ? h.idleCounter : 0;
    if (h.hasBlow) {
        blow_ = h.blow;
    } else {
        blow_ = HitRecord{};
        // A blow record missing from an older save gets an armour factor of 1, set explicitly
        // after the reset.
        blow_.armourFactor = 1.0f;
    }
    // The walk and stand sequences are rebuilt when next asked for.
    walkKey_ = kUnsetAnimationKey;
    walkSequence_.Clear();
    standKey_ = kUnsetAnimationKey;
    standSequence_.Clear();
    restRefusalSent_ = 0;
    // Activity is not saved but worked out from the orders, action state, wanted posture and
    // brain, so this stays after all of them are restored.
    DeriveActivity();
}

bool CUnitServer::IsBusy() const {
    return wantedPosture_.combatStance != 0 || logic_.IsEnemyInSight() || logic_.alwaysActive != 0;
}

// Sets activity_ as well as returning the result. With a stand order current, none pending and the
// action state stopped, the orders and state ask for nothing, and only the brain or a combat
// stance can make the unit active.
bool CUnitServer::DeriveActivity() {
    // A stand order is what a stopped unit is left with: it asks for no work.
    const auto works = [](const CUnitOrder& order) { return order.type != kOrderNone && order.type != kOrderStand; };
    const bool idleState = actionState_ == kActionStandIdle || actionState_ == kActionStopped;
    const bool busy = IsBusy() || logic_.SeesLivingEnemy() || works(current_) || works(pending_) || !idleState;
    activity_ = busy ? 1 : 0;
    return busy;
}

// Reads and applies in one go, for when the objects the keys name already exist. Where units may
// refer to others not made yet, ReadSaved and ApplySaved are called apart. On a failed read the
// live state stays as it was.
void CUnitServer::Load(CStream& stream) {
    if (ReadSaved(stream))
        ApplySaved();
}

// Copies the plan out of the unit's motion plan; without a unit the previous plan_ is kept.
void CUnitServer::RefreshMotion() {
    if (unit_)
        plan_ = unit_->GetMotionPlan().plan;
}
