// The single camera of the client: an orbit camera looking at a target point
// on the ground from a distance, a pitch and a yaw. It follows a unit when
// asked, keeps above the ground and nearby objects, eases its speeds toward
// what the interface asks for, shakes, keeps eight shortcuts, plays and
// records camera paths, and feeds the sound listener.
//
// The camera looks along its own +z axis; +x is screen right and +y screen
// down. Its local position is the eye point.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/positioned_object.h"
#include "render/camera_path.h"

class CSettings;

// What the camera needs to know of a world object it follows or avoids.
struct CameraObjectInfo {
    std::int32_t key = -1;
    Vector3 position;
    Quaternion orientation;
    Vector3 boundingOffset; // from the position to the centre of the box
    Vector3 boundingSize;
};

// The client world as the camera sees it.
class CCameraWorld {
public:
    virtual ~CCameraWorld() = default;
    // False while no terrain is loaded; the camera then makes no ground query.
    virtual bool GetTerrainSize(float& width, float& height) = 0;
    // Ground or water surface height; only asked while a terrain exists. The
    // point may lie outside the terrain.
    virtual float GetSurfaceHeight(float x, float y) = 0;
    // Appends the objects whose bounding circle comes within radius of the
    // point in the horizontal plane.
    virtual void CollectObjectsNear(const Vector3& point, float radius,
                                    std::vector<CameraObjectInfo>& out) = 0;
    // The object of that key in the client world's object manager.
    virtual bool FindObject(std::int32_t key, CameraObjectInfo& out) = 0;
    // Ends with a backslash.
    virtual std::string GetWorkPath() = 0;
};

// The sound system's listener.
class CCameraListener {
public:
    virtual ~CCameraListener() = default;
    virtual void SetListener(const Vector3& point, const Vector3& direction) = 0;
};

// Distance, yaw and pitch: a shortcut, and the record SetDistanceAndPitch takes.
struct CameraShortcutState {
    float distance = 30.0f;
    Quaternion yaw;
    float pitch = kQuarterPi;
};

struct CameraShake {
    float elapsed = 0.0f;  // ticks
    float duration = 0.0f; // ticks
    float amplitude = 0.0f;
    float decay = 0.0f; // per tick
};

// c eases toward w at rate r over dt ticks; a step below 0.001 or one that
// crosses w in magnitude lands on w.
void EaseScalar(float& current, float wanted, float rate, float dt);
void EaseVector(Vector3& current, const Vector3& wanted, float rate, float dt);

class CCamera : public CPositionedObject {
public:
    // Bits of the flags word.
    static constexpr std::int32_t kFlagFollowView = 0x08;
    static constexpr std::int32_t kFlagRecording = 0x10;
    static constexpr std::int32_t kFlagPlaying = 0x20;
    static constexpr std::int32_t kFlagHeld = 0x40;
    static constexpr std::int32_t kFlagBounded = 0x100;
    static constexpr std::int32_t kFlagBriefing = 0x200;

    static constexpr int kShortcutCount = 8;

    CCamera();

    int Init() override;
    void Done() override;
    int Segment() override { return 1; }
    void Load(CStream& stream) override;
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CCamera"; }
    int GetClassCode() const override { return 67; }

    // Neither is owned; either may be none.
    void SetWorld(CCameraWorld* world) { world_ = world; }
    void SetListener(CCameraListener* listener) { listener_ = listener; }

    void InitFromSettings(CSettings* settings, float nearClip, float farClip, float fieldOfView);

    // One motion step of dt ticks.
    void Advance(float dt);
    // The camera's own clock: advances by the time passed since the previous
    // call (whole ticks one by one, then the rest), so that calling it again
    // for a time already covered moves nothing. The first call, and a call
    // after ResetClock, only sets the clock. Time in ticks (milliseconds / 55).
    void AdvanceTo(double time);
    void ResetClock() { clockSet_ = false; }

    void GetProjection(float& nearClip, float& farClip, float& fieldOfView) const;
    Vector3 GetFocusPoint() const;
    void GetGroundPoint(Vector3& out) const;

    void SetTarget(const Vector3& point);
    // Moves the look-at point to (x, y), keeping its height.
    void MoveTarget(float x, float y);
    void FollowObject(const CBaseObject* object);
    void FollowKey(std::int32_t key);
    void SetScroll(float a, float b);
    void SetYawSpeed(float speed);
    void SetPitchSpeed(float speed);
    void SetZoomSpeed(float speed);
    void StopInput();
    void ZoomBy(float steps);
    void SetYaw(float angle);
    void SetDistanceAndPitch(const CameraShortcutState& state);
    // Distance, yaw and pitch together; stops all motion.
    void SetView(const CameraShortcutState& state);
    bool StoreShortcut(int k);
    bool RecallShortcut(int k);
    void LoadShortcuts(const CSettings& settings);
    void SaveShortcuts(CSettings& settings) const;
    void SetBounds(const Vector3& centre, float radius);
    void ClearBounds() { flags_ &= ~kFlagBounded; }
    void SetHeld(bool on) { SetFlag(kFlagHeld, on); }
    void SetFollowView(bool on) { SetFlag(kFlagFollowView, on); }
    void SetBriefingLimits(bool on) { SetFlag(kFlagBriefing, on); }
    bool LookFromTo(const Vector3& eye, const Vector3& point);
    bool LookAlong(const Vector3& direction);
    void AddShake(const Vector3& point, float time, float amplitude, float decay);

    // Orientation from yaw and pitch, eye from target and distance, then
    // clearance above ground and obstacles.
    void PlaceCamera();
    void KeepAboveGround();
    // Ground heights around a point: the point itself, then a grid of `step`
    // within the half sizes, restricted to the terrain. Without a terrain the
    // ground counts as 0.
    void SampleGround(const Vector3& point, float step, float halfX, float halfY, float& average,
                      float& minimum, float& maximum) const;
    void LevelRoll();

    // Camera paths. Loading replaces the keyframes: 1, or 0 when the file
    // cannot be opened or read (or the name is refused), keyframes unchanged.
    int LoadPath(const std::string& name, int holdLimit, CameraPathSource source = CameraPathSource::Data);
    // Replaces the keyframes as loading does (paths made in memory).
    void SetKeyframes(std::vector<CameraKeyframe> frames) { keyframes_ = std::move(frames); }
    int GoToPathStart();
    // Playback from now on, keyframe 0 falling on now; false without keyframes
    // or when a keyframe's moment would not be a finite number.
    bool BeginPathPlayback(float now);
    void PlayPathStep(float now);
    // Records into an existing file only; the file is named as for LoadPath.
    bool StartRecording(const std::string& name, CameraPathSource source = CameraPathSource::Data);
    void StopRecording() { flags_ &= ~kFlagRecording; }
    int RecordPathStep(float now);

    // State, read by drawing, the interface and tests.
    const Vector3& GetTarget() const { return target_; }
    float GetTargetHeight() const { return targetHeight_; }
    float GetDistance() const { return distance_; }
    float GetPitch() const { return pitch_; }
    const Quaternion& GetYaw() const { return yaw_; }
    std::int32_t GetFollowedKey() const { return followedKey_; }
    const Vector3& GetScrollVelocity() const { return scroll_.current; }
    const Vector3& GetWantedScrollVelocity() const { return scroll_.wanted; }
    float GetYawSpeed() const { return yawSpeed_.current; }
    float GetPitchSpeed() const { return pitchSpeed_.current; }
    float GetWantedPitchSpeed() const { return pitchSpeed_.wanted; }
    float GetZoomSpeed() const { return zoomSpeed_.current; }
    const CameraShortcutState& GetShortcut(int k) const { return shortcuts_[k]; }
    const std::vector<CameraShake>& GetShakes() const { return shakes_; }
    const std::vector<CameraKeyframe>& GetKeyframes() const { return keyframes_; }
    int GetKeyframeIndex() const { return keyframeIndex_; }
    float GetPathTimeOffset() const { return timeOffset_; }
    const std::string& GetRecordingFile() const { return recordingFile_; }

private:
    struct EasedVector {
        Vector3 current;
        Vector3 wanted;
        float rate = 0.0f;
    };
    struct EasedScalar {
        float current = 0.0f;
        float wanted = 0.0f;
        float rate = 0.0f;
    };

    void SetFlag(std::int32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    const CSettings& Settings() const;
    bool HasTerrain(float& width, float& height) const;
    float GroundAt(float x, float y) const;
    void ClampToTerrain(Vector3& point) const;
    void StopAllMotion();
    void DistanceLimits(float& lo, float& minimum, float& maximum, float& hi) const;
    void OrientFromYawAndPitch(float pitch);
    std::string WorkPath() const;

    CSettings* settings_ = nullptr;
    CCameraWorld* world_ = nullptr;
    CCameraListener* listener_ = nullptr;

    EasedVector scroll_;
    EasedScalar yawSpeed_;
    EasedScalar pitchSpeed_;
    EasedScalar zoomSpeed_;
    Vector3 target_{10.0f, 10.0f, 2.0f};
    float targetHeight_ = 2.0f;
    float distance_ = 30.0f;
    Quaternion yaw_;
    float pitch_ = 0.0f;
    std::vector<CameraShake> shakes_;
    Vector3 boundsCentre_;
    float boundsRadius_ = 0.0f;
    std::int32_t followedKey_ = -1;
    CameraShortcutState shortcuts_[kShortcutCount];
    float nearClip_ = 1.0f;
    float farClip_ = 2000.0f;
    float fieldOfView_ = 0.8975979f;

    std::string recordingFile_;
    std::vector<CameraKeyframe> keyframes_;
    float timeOffset_ = 0.0f;
    std::int32_t keyframeIndex_ = 0;

    bool clockSet_ = false;
    double clock_ = 0.0;
};

// The one camera of the run.
CCamera& GetCamera();
