/*
 * Keeps a view that circles a target point and turns its yaw, pitch and distance into an eye
 * position and orientation. Input calls store wanted speeds; AdvanceTo cuts elapsed time into
 * ticks, and Advance eases the speeds, moves the target and lets PlaceCamera compute the eye,
 * lifted over ground and obstacles. While kFlagHeld or kFlagPlaying is set, Advance leaves the
 * view alone, and LookFromTo or PlayPathStep writes it instead. InitFromSettings sets kFlagHeld,
 * so that flag has to be cleared before the circling motion runs. View state goes through a
 * stream, the first four shortcuts through the settings, and keyframe paths through files.
 */
#include "render/camera.h"

#include <algorithm>
#include <cmath>

#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "services/settings.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kScrollRate = 2.0f / 15.0f;
constexpr float kSpeedRate = 1.0f / 3.0f;
constexpr float kFieldOfView = 2.0f * kPi / 7.0f;
constexpr float kShakeRange = 20.0f;
constexpr float kShakeFullRange = 8.0f;
constexpr float kObstacleRange = 16.0f;
constexpr float kObstacleSizeLimit = 100.0f;
// A grid sample loop never runs longer than this per axis, whatever the
// settings say (a tiny step against a large area would otherwise spin).
constexpr int kMaxGroundSteps = 512;
// The camera clock catches up at most this many whole ticks in one call.
constexpr int kMaxCatchUpTicks = 1000;
// Stream versions before this one carry all eight shortcuts.
constexpr std::int32_t kFourShortcutVersion = 111;

bool IsZero(const Vector3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

Vector3 Scaled(const Vector3& v, float s) {
    Vector3 out;
    return VectorScale(out, v, s);
}

Vector3 Minus(const Vector3& a, const Vector3& b) {
    Vector3 out;
    return VectorSubtract(out, a, b);
}

Vector3 Plus(const Vector3& a, const Vector3& b) {
    Vector3 out;
    return VectorAdd(out, a, b);
}

Vector3 HorizontalUnit(const Vector3& v) {
    Vector3 out{v.x, v.y, 0.0f};
    return VectorNormalize(out, out);
}

float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Quaternion Rotation(const Vector3& axis, float angle) {
    Quaternion q;
    return QuaternionFromAxisAngle(q, axis, angle);
}

void WriteVector(CStream& s, const Vector3& v) {
    s.WriteFloat(v.x);
    s.WriteFloat(v.y);
    s.WriteFloat(v.z);
}

// The w component goes first; ReadQuaternion depends on the same order.
void WriteQuaternion(CStream& s, const Quaternion& q) {
    s.WriteFloat(q.w);
    s.WriteFloat(q.x);
    s.WriteFloat(q.y);
    s.WriteFloat(q.z);
}

Vector3 ReadVector(CStream& s) {
    Vector3 v;
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
    return v;
}

Quaternion ReadQuaternion(CStream& s) {
    Quaternion q;
    q.w = s.ReadFloat();
    q.x = s.ReadFloat();
    q.y = s.ReadFloat();
    q.z = s.ReadFloat();
    return q;
}

} // namespace

// Covers the share rate * dt of the remaining gap: from 0 towards 3 at rate 1/3 and dt 1, the
// value goes to 1, then about 1.67. Once the step falls below 0.001 it lands on the wanted value,
// which ends the otherwise endless approach.
void EaseScalar(float& current, float wanted, float rate, float dt) {
    const float step = (wanted - current) * rate;
    if (std::fabs(step) < 0.001f) {
        current = wanted;
        return;
    }
    // Squares compare magnitudes, so a step that jumps past the goal is caught. From 0 towards 3
    // at rate 1/3 and dt 4 the value would reach 4; 0 < 9 and 16 > 9, so it becomes 3.
    const float before = current * current;
    const float goal = wanted * wanted;
    current += step * dt;
    const float after = current * current;
    if ((before < goal && after > goal) || (before > goal && after < goal))
        current = wanted;
}

void EaseVector(Vector3& current, const Vector3& wanted, float rate, float dt) {
    const Vector3 step = Scaled(Minus(wanted, current), rate);
    if (VectorLength(step) < 0.001f) {
        current = wanted;
        return;
    }
    // Squared lengths stand in for the scalar's squares. With a wanted vector of zero this test
    // cannot fire, and the 0.001 limit above ends the motion.
    const float before = VectorDot(current, current);
    const float goal = VectorDot(wanted, wanted);
    current = Plus(current, Scaled(step, dt));
    const float after = VectorDot(current, current);
    if ((before < goal && after > goal) || (before > goal && after < goal))
        current = wanted;
}

CCamera::CCamera() {
    scroll_.rate = kScrollRate;
    yawSpeed_.rate = kSpeedRate;
    pitchSpeed_.rate = kSpeedRate;
    zoomSpeed_.rate = kSpeedRate;
    for (CameraShortcutState& shortcut : shortcuts_)
        shortcut = CameraShortcutState{30.0f, kIdentityQuaternion, kQuarterPi};
    fieldOfView_ = kFieldOfView;
}

// Resets the followed key and the projection; target, flags, speeds and shortcuts keep their
// values.
int CCamera::Init() {
    followedKey_ = -1;
    nearClip_ = 1.0f;
    farClip_ = 2000.0f;
    fieldOfView_ = kFieldOfView;
    return 1;
}

void CCamera::Done() {
    followedKey_ = -1;
}

// The shared defaults let the other methods read settings without a null check, even before
// InitFromSettings.
const CSettings& CCamera::Settings() const {
    static const CSettings defaults;
    return settings_ ? *settings_ : defaults;
}

std::string CCamera::WorkPath() const {
    if (world_)
        return world_->GetWorkPath();
    return Settings().workPath;
}

bool CCamera::HasTerrain(float& width, float& height) const {
    return world_ && world_->GetTerrainSize(width, height);
}

float CCamera::GroundAt(float x, float y) const {
    float width, height;
    return HasTerrain(width, height) ? world_->GetSurfaceHeight(x, y) : 0.0f;
}

void CCamera::ClampToTerrain(Vector3& point) const {
    float width, height;
    if (!HasTerrain(width, height))
        return;
    // The inner max keeps the upper bound from falling below the lower one on a terrain narrower
    // than one unit, which std::clamp does not allow.
    point.x = std::clamp(point.x, 0.0f, std::max(0.0f, width - 1.0f));
    point.y = std::clamp(point.y, 0.0f, std::max(0.0f, height - 1.0f));
}

// Gives two nested ranges: lo and hi are hard stops, while between minimum and maximum the
// distance is left as it is. Advance lets the distance enter the zones in between and drift back;
// ZoomBy stays within the inner range.
void CCamera::DistanceLimits(float& lo, float& minimum, float& maximum, float& hi) const {
    const CSettings& s = Settings();
    if (flags_ & kFlagBriefing) {
        lo = s.cameraBriefingMinLimitDistanceToCarrier;
        minimum = s.cameraBriefingMinDistanceToCarrier;
        maximum = s.cameraBriefingMaxDistanceToCarrier;
        hi = s.cameraBriefingMaxLimitDistanceToCarrier;
    } else {
        lo = s.cameraMinLimitDistanceToCarrier;
        minimum = s.cameraMinDistanceToCarrier;
        maximum = s.cameraMaxDistanceToCarrier;
        hi = s.cameraMaxLimitDistanceToCarrier;
    }
}

// Clears both halves of each eased value; with a wanted speed left standing, the next Advance
// would start the motion again.
void CCamera::StopAllMotion() {
    scroll_.current = scroll_.wanted = kZeroVector;
    yawSpeed_.current = yawSpeed_.wanted = 0.0f;
    pitchSpeed_.current = pitchSpeed_.wanted = 0.0f;
    zoomSpeed_.current = zoomSpeed_.wanted = 0.0f;
}

void CCamera::InitFromSettings(CSettings* settings, float nearClip, float farClip, float fieldOfView) {
    // The pointer is kept, so the settings must outlive the camera; StoreShortcut also writes
    // through it.
    settings_ = settings;
    const CSettings& s = Settings();
    LoadShortcuts(s);
    distance_ = s.cameraDefaultDistanceToCarrier;
    target_ = {s.cameraDefaultXDeploy, s.cameraDefaultYDeploy, s.cameraDefaultHeight};
    nearClip_ = nearClip;
    farClip_ = farClip;
    fieldOfView_ = fieldOfView;
    flags_ |= kFlagHeld;
    // LoadShortcuts has just filled slots 0 to 3. Slots 6 and 7 get the default distance and pitch
    // but keep their yaw, and 4 and 5 are not touched.
    for (int k = 6; k < 8; ++k) {
        shortcuts_[k].distance = s.cameraDefaultDistanceToCarrier;
        shortcuts_[k].pitch = kQuarterPi;
    }
    pitch_ = kQuarterPi;
}

// Runs one tick. The order matters: the target has to settle before the ground under it is
// sampled, the angles and distance before PlaceCamera uses them, and shaking comes last.
void CCamera::Advance(float dt) {
    // The listener is served before the held test, so it is updated during held views and playback
    // too. It then sits at the eye; otherwise it sits above the ground at the target.
    if (listener_) {
        Vector3 point = localPosition_;
        if (!(flags_ & (kFlagHeld | kFlagPlaying))) {
            point = target_;
            point.z = GroundAt(target_.x, target_.y) + targetHeight_;
        }
        Vector3 axis;
        QuaternionAxisZ(axis, localOrientation_);
        listener_->SetListener(point, axis);
    }
    if (flags_ & (kFlagHeld | kFlagPlaying))
        return;

    CameraObjectInfo object;
    // An object that cannot be found leaves followedKey_ as it is, so following resumes if the key
    // turns up again.
    const bool present = followedKey_ != -1 && world_ && world_->FindObject(followedKey_, object);

    // Places the eye at the top of the object's bounding box, facing along its reversed y axis
    // without tilt. The return skips the target, the easing and the shakes for this tick.
    if ((flags_ & kFlagFollowView) && present) {
        Vector3 eye = object.position;
        eye.z += object.boundingSize.z + object.boundingOffset.z;
        localPosition_ = eye;
        Vector3 back;
        QuaternionAxisY(back, object.orientation);
        const Vector3 facing = HorizontalUnit(Scaled(back, -1.0f));
        if (!IsZero(facing))
            AlignUpAxis(facing);
        LevelRoll();
        return;
    }

    if (present) {
        // Each call closes a fifth of the gap: a target 10 units away is 8 away after one call and
        // 6.4 after two.
        target_.x += (object.position.x - target_.x) * 0.2f;
        target_.y += (object.position.y - target_.y) * 0.2f;
        ClampToTerrain(target_);
    }

    EaseVector(scroll_.current, scroll_.wanted, scroll_.rate, dt);
    if (!IsZero(scroll_.current)) {
        float lo, minimum, maximum, hi;
        DistanceLimits(lo, minimum, maximum, hi);
        const float span = (maximum - minimum) * 1.125f;
        // Scrolling speeds up with distance: the factor is 0.2 at minimum and 1/1.125 + 0.2, about
        // 1.09, at maximum. The span test avoids dividing by zero when both limits are equal.
        const float s = (span > 0.0f ? (distance_ - minimum) / span : 0.0f) + 0.2f;
        target_.x += dt * scroll_.current.x * s;
        target_.y += dt * scroll_.current.y * s;
        ClampToTerrain(target_);
        // Scrolling by hand lets go of the followed object; otherwise the pull above would drag
        // the target back on the next tick.
        followedKey_ = -1;
        flags_ &= ~kFlagFollowView;
        if (flags_ & kFlagBounded) {
            const float away = HorizontalDistance(target_, boundsCentre_);
            if (away > boundsRadius_) {
                // Shrinks the offset to the radius and keeps its direction: an offset of (12, 16)
                // with radius 10 has length 20 and becomes (6, 8).
                target_.x = boundsCentre_.x + (target_.x - boundsCentre_.x) * boundsRadius_ / away;
                target_.y = boundsCentre_.y + (target_.y - boundsCentre_.y) * boundsRadius_ / away;
            }
        }
    }

    const float area = Settings().cameraTerrainSensitiveArea;
    float average, lowest, highest;
    // With a step of half the area, this covers up to 5 by 5 points around the target, so small
    // bumps do not jolt the view.
    SampleGround(target_, area * 0.5f, area, area, average, lowest, highest);
    // The key is tested again because the scroll step may have released the object after present
    // was set.
    const float ground = (present && followedKey_ != -1) ? object.position.z : average;
    target_.z += (ground + targetHeight_ - target_.z) * 0.1f;

    EaseScalar(pitchSpeed_.current, pitchSpeed_.wanted, pitchSpeed_.rate, dt);
    // The pitch limits are applied just while the pitch is moving, so a pitch set through a
    // shortcut stays as stored until then.
    if (pitchSpeed_.current != 0.0f) {
        const CSettings& s = Settings();
        const bool briefing = (flags_ & kFlagBriefing) != 0;
        const float low = (briefing ? s.cameraBriefingMinPitch : s.cameraDefaultMinPitch) * kDegrees;
        const float high = (briefing ? s.cameraBriefingMaxPitch : s.cameraDefaultMaxPitch) * kDegrees;
        pitch_ += dt * pitchSpeed_.current;
        if (pitch_ < low)
            pitch_ = low;
        else if (pitch_ > high)
            pitch_ = high;
    }

    EaseScalar(yawSpeed_.current, yawSpeed_.wanted, yawSpeed_.rate, dt);
    if (yawSpeed_.current != 0.0f)
        QuaternionMultiply(yaw_, Rotation({0.0f, 0.0f, 1.0f}, dt * yawSpeed_.current));

    EaseScalar(zoomSpeed_.current, zoomSpeed_.wanted, zoomSpeed_.rate, dt);
    if (zoomSpeed_.current != 0.0f)
        distance_ += dt * zoomSpeed_.current;
    float lo, minimum, maximum, hi;
    DistanceLimits(lo, minimum, maximum, hi);
    // Between a hard and a soft limit the distance creeps back. With lo 10, minimum 20, distance
    // 15 and dt 1, it gains 5 * 1.1 / 10 = 0.55. The earlier tests ensure that neither divisor can
    // be zero.
    if (distance_ < lo)
        distance_ = lo;
    else if (distance_ < minimum)
        distance_ += (minimum - distance_) * dt * 1.1f / (minimum - lo);
    else if (distance_ > hi)
        distance_ = hi;
    else if (distance_ > maximum)
        distance_ -= (distance_ - maximum) * dt * 1.1f / (hi - maximum);

    PlaceCamera();

    // Shakes are added after PlaceCamera has computed a fresh position, so offsets from earlier
    // ticks do not pile up.
    float shake = 0.0f;
    for (auto it = shakes_.begin(); it != shakes_.end();) {
        // A fading cosine that swings once every 15 ticks: full amplitude at elapsed 0, the
        // opposite sign at 7.5.
        shake += std::exp(-it->decay * it->elapsed) * std::cos(it->elapsed * kHalfPi * 0.26666668f) *
                 it->amplitude;
        it->elapsed += dt;
        // Written so that a record with an unusable duration leaves too.
        if (!(it->elapsed < it->duration))
            it = shakes_.erase(it);
        else
            ++it;
    }
    localPosition_.z += shake;
}

void CCamera::AdvanceTo(double time) {
    // A time that is not finite is dropped before it can reach the clock or the eased values.
    if (!std::isfinite(time))
        return;
    if (!clockSet_ || time < clock_) {
        // First call, or a clock that went back: start counting from here.
        clockSet_ = true;
        clock_ = time;
        return;
    }
    double elapsed = time - clock_;
    clock_ = time;
    if (elapsed <= 0.0)
        return;
    int ticks = 0;
    // An elapsed time of 2.5 runs ticks of 1, 1 and 0.5. The clock has already moved to the new
    // time, so whatever exceeds the catch-up limit is dropped instead of being carried into the
    // next call.
    while (elapsed > 1.0 && ticks < kMaxCatchUpTicks) {
        Advance(1.0f);
        elapsed -= 1.0;
        ++ticks;
    }
    Advance(static_cast<float>(std::min(elapsed, 1.0)));
}

void CCamera::GetProjection(float& nearClip, float& farClip, float& fieldOfView) const {
    nearClip = nearClip_;
    farClip = farClip_;
    fieldOfView = fieldOfView_;
}

// The target means nothing to a held or played view, so the eye stands in for it. AddShake
// measures its distance from this point.
Vector3 CCamera::GetFocusPoint() const {
    return (flags_ & (kFlagHeld | kFlagPlaying)) ? localPosition_ : target_;
}

void CCamera::GetGroundPoint(Vector3& out) const {
    Vector3 axis;
    QuaternionAxisZ(axis, localOrientation_);
    out = localPosition_;
    if (std::fabs(axis.z) > 0.00001f) {
        // Meets the view line with the plane z = 0, not with the terrain: an eye at height 10 with
        // axis.z -0.5 gives g = 20. If the view is level or the plane lies behind, the result is
        // the eye itself.
        const float g = -localPosition_.z / axis.z;
        if (g > 0.0f)
            out = Plus(localPosition_, Scaled(axis, g));
    }
}

void CCamera::SetTarget(const Vector3& point) {
    target_ = point;
    const float area = Settings().cameraTerrainSensitiveArea;
    float average, lowest, highest;
    SampleGround(target_, area * 0.5f, area, area, average, lowest, highest);
    // The z of the given point is replaced by the ground height at once, where Advance would
    // approach it gradually.
    target_.z = average + targetHeight_;
}

// Leaves the height alone; the next free-running Advance eases it towards the new ground.
void CCamera::MoveTarget(float x, float y) {
    target_.x = x;
    target_.y = y;
}

// Keeps the key and not the pointer, so the object may disappear while it is followed; Advance
// looks it up again on each tick.
void CCamera::FollowObject(const CBaseObject* object) {
    FollowKey(object ? object->GetKey() : -1);
}

void CCamera::FollowKey(std::int32_t key) {
    followedKey_ = key;
    // Leftover scroll would make the next Advance drop the key that was just set.
    if (key != -1)
        scroll_.current = scroll_.wanted = kZeroVector;
}

// Flattening both axes keeps the scroll speed independent of the pitch. The direction is fixed at
// the time of the call, so a later turn of the view does not bend it until this is called again.
void CCamera::SetScroll(float a, float b) {
    Vector3 right, down;
    QuaternionAxisX(right, localOrientation_);
    QuaternionAxisY(down, localOrientation_);
    scroll_.wanted = Plus(Scaled(HorizontalUnit(right), a), Scaled(HorizontalUnit(down), b));
    scroll_.wanted.z = 0.0f;
}

void CCamera::SetYawSpeed(float speed) {
    yawSpeed_.wanted = speed;
    // A larger speed takes effect at once, while a smaller or opposite one of the same size is
    // eased in: 0.5 to 2 jumps, but 2 to 0 glides to a stop. SetPitchSpeed works the same way.
    if (std::fabs(yawSpeed_.current) < std::fabs(speed))
        yawSpeed_.current = speed;
}

void CCamera::SetPitchSpeed(float speed) {
    pitchSpeed_.wanted = speed;
    if (std::fabs(pitchSpeed_.current) < std::fabs(speed))
        pitchSpeed_.current = speed;
}

void CCamera::SetZoomSpeed(float speed) {
    zoomSpeed_.wanted = speed;
}

// Clears the wanted speeds alone, so the current motion glides out; StopAllMotion halts it at
// once.
void CCamera::StopInput() {
    scroll_.wanted = kZeroVector;
    yawSpeed_.wanted = 0.0f;
    pitchSpeed_.wanted = 0.0f;
    zoomSpeed_.wanted = 0.0f;
}

void CCamera::ZoomBy(float steps) {
    float lo, minimum, maximum, hi;
    DistanceLimits(lo, minimum, maximum, hi);
    // Each step scales the distance by 5 percent, so 100 becomes 105 for one step and about 95.2
    // for minus one. Equal steps therefore feel alike near and far.
    distance_ *= std::pow(1.05f, steps);
    if (distance_ < minimum)
        distance_ = minimum;
    else if (distance_ > maximum)
        distance_ = maximum;
}

void CCamera::SetYaw(float angle) {
    yaw_ = Rotation({0.0f, 0.0f, 1.0f}, angle);
    // Places the view immediately, even when it is held; SetView changes the stored values and
    // waits for the next placement.
    PlaceCamera();
}

void CCamera::SetDistanceAndPitch(const CameraShortcutState& state) {
    distance_ = state.distance;
    pitch_ = state.pitch;
    StopAllMotion();
}

void CCamera::SetView(const CameraShortcutState& state) {
    SetDistanceAndPitch(state);
    yaw_ = state.yaw;
}

// Copies the current view into a slot. With settings attached, the first four slots are written
// there as well; the others are kept by Save.
bool CCamera::StoreShortcut(int k) {
    if (k < 0 || k >= kShortcutCount)
        return false;
    shortcuts_[k] = CameraShortcutState{distance_, yaw_, pitch_};
    if (settings_)
        SaveShortcuts(*settings_);
    return true;
}

bool CCamera::RecallShortcut(int k) {
    if (k < 0 || k >= kShortcutCount)
        return false;
    // The stored yaw is not applied, so recalling a shortcut changes distance and pitch but keeps
    // the current heading.
    SetDistanceAndPitch(shortcuts_[k]);
    return true;
}

void CCamera::LoadShortcuts(const CSettings& settings) {
    for (int k = 0; k < 4; ++k) {
        const CameraShortcut& stored = settings.cameraShortcuts[k];
        CameraShortcutState& shortcut = shortcuts_[k];
        shortcut.distance = stored.distance;
        const Vector3 axis{stored.axisX, stored.axisY, stored.axisZ};
        // A zero axis has no rotation to give; it would make the yaw NaN.
        shortcut.yaw = VectorLength(axis) > 0.0f ? Rotation(axis, stored.angle) : kIdentityQuaternion;
        // The stored defaults give the pitch in degrees (45) while the camera
        // stores radians; no view pitch lies beyond a right angle, so such a
        // value can only be degrees.
        shortcut.pitch = std::fabs(stored.pitch) > kHalfPi ? stored.pitch * kDegrees : stored.pitch;
    }
}

void CCamera::SaveShortcuts(CSettings& settings) const {
    for (int k = 0; k < 4; ++k) {
        const CameraShortcutState& shortcut = shortcuts_[k];
        CameraShortcut& stored = settings.cameraShortcuts[k];
        stored.distance = shortcut.distance;
        const Vector3 v{shortcut.yaw.x, shortcut.yaw.y, shortcut.yaw.z};
        const float length2 = VectorDot(v, v);
        // The vector part of a quaternion shrinks with the angle, and near zero it gives no usable
        // axis. The x axis with angle 0 is stored instead, which LoadShortcuts reads back as no
        // rotation.
        if (length2 > 1e-8f) {
            const float length = std::sqrt(length2);
            stored.axisX = v.x / length;
            stored.axisY = v.y / length;
            stored.axisZ = v.z / length;
            // A unit quaternion holds the cosine of half the angle in w: w = 0.7071 gives 2 *
            // 0.785, a quarter turn. The clamp keeps rounding from pushing acos out of its domain.
            stored.angle = 2.0f * std::acos(ClampUnit(shortcut.yaw.w));
        } else {
            stored.axisX = 1.0f;
            stored.axisY = 0.0f;
            stored.axisZ = 0.0f;
            stored.angle = 0.0f;
        }
        stored.pitch = shortcut.pitch;
    }
}

// The circle limits x and y and is enforced while the target scrolls; setting it does not move a
// target that is already outside.
void CCamera::SetBounds(const Vector3& centre, float radius) {
    boundsCentre_ = centre;
    boundsRadius_ = radius;
    flags_ |= kFlagBounded;
}

bool CCamera::LookFromTo(const Vector3& eye, const Vector3& point) {
    // Held so that Advance does not overwrite the view. The flag and the eye stay set even if both
    // points coincide and the result is false.
    flags_ |= kFlagHeld;
    localPosition_ = eye;
    return LookAlong(Minus(point, eye));
}

bool CCamera::LookAlong(const Vector3& direction) {
    const float length2 = VectorDot(direction, direction);
    // The negated comparison refuses a NaN length along with one too short to normalise.
    if (!(length2 > 1e-18f))
        return false;
    const Vector3 n = Scaled(direction, 1.0f / std::sqrt(length2));
    // Looking down counts as positive pitch: n.z = -0.5 gives 30 degrees.
    const float pitch = std::asin(ClampUnit(-n.z));
    const float h = std::sqrt(n.x * n.x + n.y * n.y);
    Quaternion yaw = kIdentityQuaternion;
    if (n.x != 0.0f) {
        // acos yields the angle away from +y without its side, so the sign of x picks the turning
        // direction: (1, 0, 0) becomes a quarter turn about -z.
        const float u = std::acos(ClampUnit(n.y / h));
        if (u != 0.0f)
            yaw = Rotation({0.0f, 0.0f, -n.x > 0.0f ? 1.0f : -1.0f}, u);
    } else if (n.y < 0.0f) {
        // Straight along -y: the half turn, not the identity (which would
        // look the opposite way).
        yaw = Rotation({0.0f, 0.0f, 1.0f}, kPi);
    }
    yaw_ = yaw;
    // The pitch goes straight into the orientation and pitch_ is left alone, so the next
    // PlaceCamera uses the earlier tilt with the new yaw.
    OrientFromYawAndPitch(pitch);
    return true;
}

void CCamera::AddShake(const Vector3& point, float time, float amplitude, float decay) {
    const float d = HorizontalDistance(GetFocusPoint(), point);
    if (!(d < kShakeRange))
        return;
    // Full strength up to 8 units, then a linear fade to nothing at 20: at 14 the factor is 1 - 6
    // / 12 = 0.5.
    if (d > kShakeFullRange)
        amplitude *= 1.0f - (d - kShakeFullRange) / (kShakeRange - kShakeFullRange);
    // The duration is held in the tick units that Advance counts, 30 for each unit of time, so a
    // time of 2 lasts 60 ticks.
    shakes_.push_back(CameraShake{0.0f, time * 30.0f, amplitude, decay});
}

void CCamera::OrientFromYawAndPitch(float pitch) {
    Quaternion q = yaw_;
    Vector3 right;
    QuaternionAxisX(right, q);
    // The view looks along the local z axis. At pitch 0 the extra quarter turn brings that axis
    // level, and at a pitch of a quarter turn it points straight down.
    QuaternionMultiply(q, Rotation(right, -(pitch + kHalfPi)));
    localOrientation_ = q;
}

void CCamera::PlaceCamera() {
    OrientFromYawAndPitch(pitch_);
    Vector3 axis;
    QuaternionAxisZ(axis, localOrientation_);
    localPosition_ = Minus(target_, Scaled(axis, distance_));
    const float before = localPosition_.z;
    KeepAboveGround();
    // Lifting the eye would move the target off the centre of the view, so the tilt is worked out
    // again: an eye 10 above the target and 10 across looks down at 45 degrees. pitch_ keeps the
    // wanted value for when the lift ends.
    if (localPosition_.z > before) {
        const float across = HorizontalDistance(localPosition_, target_);
        OrientFromYawAndPitch(std::atan2(localPosition_.z - target_.z, across));
    }
}

// Raises the eye above the highest nearby ground and obstacle tops. It changes z alone and does
// not lower the eye.
void CCamera::KeepAboveGround() {
    Vector3 eye = localPosition_;
    float average, lowest, highest;
    SampleGround(eye, 1.0f, 2.0f, 2.0f, average, lowest, highest);

    std::vector<CameraObjectInfo> objects;
    if (world_)
        world_->CollectObjectsNear(eye, kObstacleRange, objects);
    float top = 0.0f;
    for (const CameraObjectInfo& o : objects) {
        const Vector3& size = o.boundingSize;
        // Skips very large objects, which would otherwise throw the eye far up, and also sizes
        // that are NaN.
        if (!(size.x <= kObstacleSizeLimit && size.y <= kObstacleSizeLimit && size.z <= kObstacleSizeLimit &&
              o.boundingOffset.z <= kObstacleSizeLimit))
            continue;
        const Vector3 centre = Plus(o.position, o.boundingOffset);
        // Treats the object as a ball with the radius of its horizontal diagonal. The weight falls
        // from 1 at its edge to 0 at 10 units, for example 0.6 at 4, so the eye rises gradually on
        // approach.
        const float d = VectorLength(Minus(centre, eye)) - std::sqrt(size.x * size.x + size.y * size.y);
        float weight = 0.0f;
        if (d <= 0.0f)
            weight = 1.0f;
        else if (d <= 10.0f)
            weight = 1.0f - 0.1f * d;
        top = std::max(top, (o.position.z + size.z + o.boundingOffset.z) * weight);
    }

    const CSettings& s = Settings();
    if (top > highest)
        eye.z = std::max(eye.z, highest + std::min(top - highest, s.cameraMaxHeight) + s.cameraMinHeight);
    else
        eye.z = std::max(eye.z, highest + s.cameraMinHeight);
    localPosition_.z = eye.z;
}

void CCamera::SampleGround(const Vector3& point, float step, float halfX, float halfY, float& average,
                           float& minimum, float& maximum) const {
    float width, height;
    if (!HasTerrain(width, height)) {
        average = minimum = maximum = 0.0f;
        return;
    }
    // The point itself is the first sample, so count starts at 1 and the average has a divisor
    // even when every grid point lies outside the terrain.
    float sum = world_->GetSurfaceHeight(point.x, point.y);
    minimum = maximum = sum;
    int count = 1;
    if (step > 0.0f) {
        int i = 0;
        for (float x = point.x - halfX; x <= point.x + halfX && i < kMaxGroundSteps; x += step, ++i) {
            if (!(x >= 0.0f && x < width))
                continue;
            int j = 0;
            for (float y = point.y - halfY; y <= point.y + halfY && j < kMaxGroundSteps; y += step, ++j) {
                if (!(y >= 0.0f && y < height))
                    continue;
                const float h = world_->GetSurfaceHeight(x, y);
                sum += h;
                ++count;
                minimum = std::min(minimum, h);
                maximum = std::max(maximum, h);
            }
        }
    }
    average = sum / static_cast<float>(count);
}

void CCamera::LevelRoll() {
    Vector3 forward, right;
    QuaternionAxisZ(forward, localOrientation_);
    QuaternionAxisX(right, localOrientation_);
    // The horizontal right-hand direction for this view: looking along +y gives (1, 0, 0). Looking
    // straight up or down has none, hence the length test.
    Vector3 level{forward.y, -forward.x, 0.0f};
    if (VectorLength(level) < 0.00001f)
        return;
    VectorNormalize(level, level);
    const float angle = std::acos(ClampUnit(VectorDot(right, level)));
    // A roll below one degree is left as it is.
    if (std::fabs(angle) < kDegrees)
        return;
    Vector3 axis;
    VectorCross(axis, right, level);
    // When right points exactly opposite to level, the cross product vanishes and offers no axis
    // to turn about.
    if (VectorLength(axis) < 0.00001f)
        return;
    QuaternionMultiply(localOrientation_, Rotation(axis, angle));
    KeepAboveGround();
}

// Writes fields without names or sizes, so Load has to read them in exactly this order.
// Projection, bounds, shakes and the keyframe path are not part of the record.
void CCamera::Save(CStream& stream) {
    WriteVector(stream, target_);
    stream.WriteFloat(targetHeight_);
    WriteQuaternion(stream, yaw_);
    stream.WriteFloat(pitch_);
    stream.WriteFloat(distance_);
    WriteVector(stream, scroll_.current);
    WriteVector(stream, scroll_.wanted);
    stream.WriteFloat(scroll_.rate);
    for (const EasedScalar* e : {&yawSpeed_, &pitchSpeed_, &zoomSpeed_}) {
        stream.WriteFloat(e->current);
        stream.WriteFloat(e->wanted);
        stream.WriteFloat(e->rate);
    }
    stream.WriteInt32(flags_);
    stream.WriteInt32(followedKey_);
    // Newer streams leave out slots 0 to 3, which SaveShortcuts keeps in the settings.
    const int first = stream.GetVersion() < kFourShortcutVersion ? 0 : 4;
    for (int k = first; k < kShortcutCount; ++k) {
        stream.WriteFloat(shortcuts_[k].distance);
        WriteQuaternion(stream, shortcuts_[k].yaw);
        stream.WriteFloat(shortcuts_[k].pitch);
    }
}

void CCamera::Load(CStream& stream) {
    // Everything is read first so that a record cut short changes nothing.
    const Vector3 target = ReadVector(stream);
    const float targetHeight = stream.ReadFloat();
    const Quaternion yaw = ReadQuaternion(stream);
    const float pitch = stream.ReadFloat();
    const float distance = stream.ReadFloat();
    EasedVector scroll;
    scroll.current = ReadVector(stream);
    scroll.wanted = ReadVector(stream);
    scroll.rate = stream.ReadFloat();
    EasedScalar speeds[3];
    for (EasedScalar& e : speeds) {
        e.current = stream.ReadFloat();
        e.wanted = stream.ReadFloat();
        e.rate = stream.ReadFloat();
    }
    const std::int32_t flags = stream.ReadInt32();
    const std::int32_t key = stream.ReadInt32();
    const int first = stream.GetVersion() < kFourShortcutVersion ? 0 : 4;
    CameraShortcutState shortcuts[kShortcutCount];
    for (int k = first; k < kShortcutCount; ++k) {
        shortcuts[k].distance = stream.ReadFloat();
        shortcuts[k].yaw = ReadQuaternion(stream);
        shortcuts[k].pitch = stream.ReadFloat();
    }
    if (!stream.IsGood()) {
        DebugTrace("CCamera::Load().\nThe camera record is cut short.\n");
        return;
    }

    target_ = target;
    targetHeight_ = targetHeight;
    yaw_ = yaw;
    pitch_ = pitch;
    distance_ = distance;
    scroll_ = scroll;
    yawSpeed_ = speeds[0];
    pitchSpeed_ = speeds[1];
    zoomSpeed_ = speeds[2];
    // Of the stored flags just this one is used, and it is switched on only if there is an object
    // to follow. Held, playing and recording keep their present state.
    if (flags & kFlagFollowView)
        SetFlag(kFlagFollowView, key != -1);
    followedKey_ = key;
    if (key != -1)
        scroll_.current = scroll_.wanted = kZeroVector;
    for (int k = first; k < kShortcutCount; ++k)
        shortcuts_[k] = shortcuts[k];
}

// Replaces the loaded path and returns 1, or returns 0 and keeps the old path. Playback does not
// start here; BeginPathPlayback does that.
int CCamera::LoadPath(const std::string& name, int holdLimit, CameraPathSource source) {
    std::string file;
    if (!MakeCameraPathFileName(WorkPath(), name, source, file)) {
        DebugTrace("CCamera::LoadPath().\nRefused camera path name \"%s\".\n", name.c_str());
        return 0;
    }
    CRawFile in;
    if (!in.Open(file.c_str(), CRawFile::Mode::Read))
        return 0;
    const std::int64_t length = in.GetLength();
    if (length < 0)
        return 0;
    // Rounds down to whole records, so an incomplete one at the end of the file is ignored.
    const std::int64_t wanted = length / kCameraKeyframeSize * kCameraKeyframeSize;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
    if (wanted > 0 && in.Read(bytes.data(), wanted) != wanted) {
        DebugTrace("CCamera::LoadPath().\nCannot read \"%s\".\n", file.c_str());
        return 0;
    }
    std::vector<CameraKeyframe> frames;
    DecodeCameraPath(bytes.data(), bytes.size(), frames);
    if (!IsUsableCameraPath(frames)) {
        DebugTrace("CCamera::LoadPath().\nA keyframe of \"%s\" is not a number.\n", file.c_str());
        return 0;
    }
    ApplyCameraPathHold(frames, holdLimit);
    // Swapped in after the last check, which is why a failed load cannot damage the current path.
    keyframes_.swap(frames);
    return 1;
}

// Sets the view without holding it, so a free-running Advance will move it away again.
int CCamera::GoToPathStart() {
    if (keyframes_.empty())
        return 0;
    localPosition_ = keyframes_[0].eye;
    localOrientation_ = keyframes_[0].orientation;
    return 1;
}

bool CCamera::BeginPathPlayback(float now) {
    if (keyframes_.empty())
        return false;
    // Shifts path time to the caller's clock: with now at 100 and a first keyframe at 5 the offset
    // is 95, and a keyframe at 7 is due at 102.
    const float offset = now - keyframes_[0].time;
    // A keyframe whose moment cannot be told would stop playback there for good.
    for (const CameraKeyframe& frame : keyframes_)
        if (!std::isfinite(frame.time + offset))
            return false;
    flags_ |= kFlagPlaying;
    timeOffset_ = offset;
    keyframeIndex_ = 0;
    return true;
}

void CCamera::PlayPathStep(float now) {
    if (!(flags_ & kFlagPlaying))
        return;
    if (keyframes_.empty()) {
        // A path replaced by an empty one has nothing left to play; staying
        // in playback would hold the camera for good.
        flags_ &= ~kFlagPlaying;
        return;
    }
    const int last = static_cast<int>(keyframes_.size()) - 1;
    auto at = [&](int j) { return keyframes_[j].time + timeOffset_; };
    // Ends exactly on the last keyframe, whatever the time of the call, and hands the view back by
    // clearing the flag.
    auto finish = [&]() {
        keyframeIndex_ = last;
        localPosition_ = keyframes_[last].eye;
        localOrientation_ = keyframes_[last].orientation;
        flags_ &= ~kFlagPlaying;
    };
    int k = std::max(0, keyframeIndex_);
    if (k >= last) {
        finish();
        return;
    }
    // A late call may pass several keyframes, so the index moves on until now lies before the next
    // one.
    while (now > at(k + 1)) {
        ++k;
        if (k == last) {
            finish();
            return;
        }
    }
    keyframeIndex_ = k;
    const float span = at(k + 1) - at(k);
    // With keyframes due at 102 and 106 and now at 103, t is 0.25. Two keyframes with the same
    // time would divide by zero, so the first of them is used.
    const float t = span == 0.0f ? 0.0f : (now - at(k)) / span;
    const CameraKeyframe& a = keyframes_[k];
    const CameraKeyframe& b = keyframes_[k + 1];
    localPosition_ = Plus(a.eye, Scaled(Minus(b.eye, a.eye), t));
    QuaternionSlerp(localOrientation_, t, a.orientation, b.orientation);
}

// Notes the file and sets the flag without touching the disk; RecordPathStep does the writing.
bool CCamera::StartRecording(const std::string& name, CameraPathSource source) {
    std::string file;
    if (!MakeCameraPathFileName(WorkPath(), name, source, file)) {
        DebugTrace("CCamera::StartRecording().\nRefused camera path name \"%s\".\n", name.c_str());
        return false;
    }
    recordingFile_ = file;
    flags_ |= kFlagRecording;
    return true;
}

// Reads the whole file, adds one keyframe of the current view and writes everything back, so
// nothing waits in memory between calls. A failure returns 0 but leaves recording on, and the next
// call tries again.
int CCamera::RecordPathStep(float now) {
    if (!(flags_ & kFlagRecording))
        return 0;
    const std::string host = ResolveHostPath(recordingFile_);
    std::string contents;
    // Only an existing file is recorded into.
    if (!ReadWholeFile(host, contents))
        return 0;
    // A torn last record would shift every keyframe appended after it.
    contents.resize(contents.size() - contents.size() % kCameraKeyframeSize);
    std::uint8_t record[kCameraKeyframeSize];
    EncodeCameraKeyframe(CameraKeyframe{now, localPosition_, localOrientation_}, record);
    contents.append(reinterpret_cast<const char*>(record), sizeof record);
    std::string error;
    if (!ReplaceFileContents(host, contents, &error)) {
        DebugTrace("CCamera::RecordPathStep().\nCannot write \"%s\": %s\n", recordingFile_.c_str(),
                   error.c_str());
        return 0;
    }
    return 1;
}

CCamera& GetCamera() {
    // Built on the first call and shared by all callers from then on.
    static CCamera camera;
    return camera;
}
