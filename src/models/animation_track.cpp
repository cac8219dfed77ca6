/*
 * Reads one part's animation keys from mapped bytes and evaluates them at a time given in frames.
 * Read checks each count against the bytes left and then keeps pointers into that data instead of
 * copies, so the mapping must outlive the keys. Evaluate turns the keys into the position,
 * rotation and morph vectors that the getters hand out. Init, Done and a refused Read share one
 * reset, DropKeys.
 */
#include "models/animation_track.h"

#include <cmath>
#include <cstdio>

#include "foundation/error_report.h"

int CAnimationTrack::Init() {
    animation_ = nullptr;
    node_ = nullptr;
    DropKeys();
    return 1;
}

void CAnimationTrack::Done() {
    animation_ = nullptr;
    node_ = nullptr;
    DropKeys();
}

// The animation record survives this along with the owner node; Init and Done clear both
// themselves. Counts and key pointers are cleared together because Evaluate tests the counts, not
// the pointers, before it reads a key.
void CAnimationTrack::DropKeys() {
    positionCount_ = rotationCount_ = vertexCount_ = frameCount_ = 0;
    positionKeys_ = rotationKeys_ = nullptr;
    frames_.Free();
    morph_.Free();
    position_ = kZeroVector;
    rotation_ = kIdentityQuaternion;
    lastTime_ = 0.0f;
}

// The data holds a rotation count, 16-byte rotations, a position count, 12-byte positions, a frame
// count, a vertex count and then frames of 12 bytes per vertex. With 2 rotations, 1 position, 2
// frames and 3 vertices that is 4 + 32 + 4 + 12 + 4 + 4 + 72 = 132 bytes. Members are set after
// all the checks have passed.
bool CAnimationTrack::Read(ImageCursor& position, std::string* reason) {
    const std::uint8_t* p = position.cursor;
    const std::uint64_t size = position.Remaining();
    std::uint64_t at = 0;
    const char* failure = nullptr;
    auto count = [&](std::uint32_t& out) {
        if (size - at < 4)
            return false;
        out = LoadU32(p + at);
        at += 4;
        return true;
    };
    std::uint32_t r = 0, n = 0, f = 0, v = 0;
    std::uint64_t rotationsAt = 0, positionsAt = 0, framesAt = 0;
    if (!count(r)) {
        failure = "no room for the rotation key count";
    } else if (std::uint64_t(r) * 16 > size - at) {
        failure = "the rotation keys run past the end";
    } else {
        rotationsAt = at;
        at += std::uint64_t(r) * 16;
        if (!count(n)) {
            failure = "no room for the position key count";
        } else if (std::uint64_t(n) * 12 > size - at) {
            failure = "the position keys run past the end";
        } else {
            positionsAt = at;
            at += std::uint64_t(n) * 12;
            // The frame check divides the bytes left instead of multiplying the counts, because f
            // * 12 * v can pass 64 bits and wrap to a small number. A vertex count of 0 skips the
            // division.
            if (!count(f) || !count(v)) {
                failure = "no room for the morph frame counts";
            } else if (v != 0 && std::uint64_t(f) > (size - at) / (12 * std::uint64_t(v))) {
                failure = "the morph frames run past the end";
            } else if (f == 0 && v > kMaxUnbackedVertices) {
                failure = "more vertices than a mesh can have, without frames";
            } else {
                framesAt = at;
                at += std::uint64_t(f) * 12 * v;
            }
        }
    }
    if (failure) {
        DropKeys();
        if (reason)
            *reason = failure;
        return false;
    }
    rotationCount_ = r;
    rotationKeys_ = r ? p + rotationsAt : nullptr;
    positionCount_ = n;
    positionKeys_ = n ? p + positionsAt : nullptr;
    frameCount_ = f;
    vertexCount_ = v;
    // Frames without vertices hold nothing, so only frames with vertices get
    // entries. The morph output always has the V vectors its readers expect,
    // frames or not; without frames it stays zero.
    if (v != 0 && f != 0) {
        frames_.SetSize(int(f));
        for (std::uint32_t i = 0; i < f; ++i)
            frames_[int(i)] = const_cast<std::uint8_t*>(p + framesAt + std::uint64_t(i) * 12 * v);
    } else {
        frames_.Free();
    }
    if (v != 0) {
        morph_.SetSize(int(v));
        for (std::uint32_t i = 0; i < v; ++i)
            morph_[int(i)] = kZeroVector;
    } else {
        morph_.Free();
    }
    // The cursor moves on success alone; a refused track leaves it at the track's start.
    position.cursor += at;
    return true;
}

Vector3 CAnimationTrack::PositionKey(std::uint64_t i) const {
    return LoadVector(positionKeys_ + 12 * i);
}

Quaternion CAnimationTrack::RotationKey(std::uint64_t i) const {
    const std::uint8_t* p = rotationKeys_ + 16 * i;
    return Quaternion{LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8), LoadFloat(p + 12)};
}

Vector3 CAnimationTrack::FrameVector(std::uint64_t frame, std::uint64_t vertex) const {
    return LoadVector(static_cast<const std::uint8_t*>(frames_[int(frame)]) + 12 * vertex);
}

// Time 1.25 with three keys blends keys 1 and 2 with f = 0.25. Time 2.25 has no key 3 to blend
// with, so key 2 is held. Positions, rotations and frames each apply this to their own count, so
// one may still move while another holds.
void CAnimationTrack::Evaluate(float t) {
    // Negative (and not-a-number) times stand at the first key.
    if (!(t >= 0.0f))
        t = 0.0f;
    const float whole = std::trunc(t);
    // For an infinite time this is not a number, but the index chosen below then lies past every
    // count, and the holding branches do not use f.
    const float f = t - whole;
    // Beyond every possible count: any key index from here on holds the last key.
    const std::uint64_t i = whole >= 4294967296.0f ? std::uint64_t(1) << 33 : std::uint64_t(whole);
    const std::uint64_t j = i + 1;

    if (j < positionCount_) {
        const Vector3 a = PositionKey(i), b = PositionKey(j);
        position_ = Vector3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
    } else if (positionCount_ > 0) {
        position_ = PositionKey(positionCount_ - 1);
    } else {
        position_ = kZeroVector;
    }

    if (j < rotationCount_) {
        const Quaternion a = RotationKey(i), b = RotationKey(j);
        QuaternionSlerp(rotation_, f, a, b);
    } else if (rotationCount_ > 0) {
        rotation_ = RotationKey(rotationCount_ - 1);
    } else {
        rotation_ = kIdentityQuaternion;
    }

    // Entries exist when both counts are nonzero, so frameCount_ - 1 below cannot wrap. Without
    // them the morph output keeps the zeros Read gave it.
    if (frames_.GetSize() > 0) {
        Vector3* out = morph_.GetData();
        if (j < frameCount_) {
            for (std::uint64_t v = 0; v < vertexCount_; ++v) {
                const Vector3 a = FrameVector(i, v), b = FrameVector(j, v);
                out[v] = Vector3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
            }
        } else {
            for (std::uint64_t v = 0; v < vertexCount_; ++v)
                out[v] = FrameVector(frameCount_ - 1, v);
        }
    }
    lastTime_ = t;
}
