/*
 * Flies one client-side bird around an object in three phases, stepped by Fly. Attach finds a
 * perch, makes the figure and trail and starts phase 0, the approach; phase 1 circles the object;
 * phase 2 flies away and ends in Reset. A figure of 0 means no bird, and Fly then does nothing.
 * While the bird flies, figurePosition is where it is now and position is the perch it came from
 * or leaves for.
 */
#include "effects/objects/bird_effect.h"

#include <algorithm>
#include <cmath>

#include "effects/particle.h"

void CEffectMoshka::Reset() {
    if (figure != 0 && host_)
        host_->RemoveFigure(figure);
    figure = 0;
    if (trail) {
        trail->StopAndDetach();
        trail->Release();
        trail = nullptr;
    }
    lastTime = 0.0f;
    objectId = -1;
    timer = 0.0f;
    angleOffset = 0.0f;
    circleHeight = 0.0f;
    phase = 0;
    departureTries = 0;
    figurePosition = Vector3{};
    ResetBase();
}

bool CEffectMoshka::FindPerch(const Vector3& centre, Vector3& out) {
    const Vector3 eye{centre.x, centre.y, centre.z + 1.5f};
    float r = 50.0f;
    float h = 30.0f;
    // Each try comes closer and steeper: the radius falls 50, 45, down to 5 and then stays at 4,
    // while the height climbs by 3 from 30.
    for (int i = 0; i < kPerchTries; ++i) {
        const float rho = std::max(r, 4.0f);
        const float angle =
            static_cast<float>(static_cast<double>(IsaacNextRandom(host_->GetRandom())) * 6.28 / 4294967296.0);
        out = Vector3{centre.x + rho * std::cos(angle), centre.y + rho * std::sin(angle), centre.z + h};
        if (host_->GetLineOfSight(eye, out) > 0.5f)
            return true;
        h += 3.0f;
        r = rho - 5.0f;
    }
    return false;
}

bool CEffectMoshka::Attach(std::int32_t object) {
    objectId = object;
    Vector3 at;
    if (!host_ || !host_->GetObjectPosition(object, at))
        return false;
    Vector3 perch;
    // Off the map no point sees the object: no bird then.
    if (!FindPerch(at, perch))
        return false;
    position = perch;
    figure = host_->CreateFigure(perch, "unmobi", "unmobi", "bird00");
    if (figure == 0)
        return false;
    // The bird beats its wings from its first animation, whatever was queued.
    host_->StartFirstAnimation(figure);
    figurePosition = perch;
    trail = host_->CreateParticle(kTrailType);
    if (trail) {
        trail->ScaleSize(0.5f);
        trail->SetCarrier(host_->FindCarrier(figure));
    }
    phase = 0;
    timer = 200.0f;
    departureTries = 0;
    return true;
}

int CEffectMoshka::Segment() {
    if (host_)
        Fly(static_cast<float>(host_->GetTickCount()));
    return 0;
}

void CEffectMoshka::Fly(float now) {
    Vector3 o;
    if (figure == 0 || !host_ || !host_->GetObjectPosition(objectId, o))
        return;
    // The cap also covers the first step: lastTime is still 0 then, so at tick 1000 the bird moves
    // 5 ticks' worth, not 1000.
    const float dt = std::clamp(now - lastTime, 0.0f, 5.0f);
    lastTime = now;
    timer -= dt;
    const Vector3 b = figurePosition;
    Vector3 g;
    if (phase == 0) {
        if (timer < 0.0f) {
            Vector3 perch;
            FindPerch(o, perch); // the leaving bird takes its last candidate
            position = perch;
            phase = 2;
            timer = 150.0f;
        }
        const Vector3 d = VecSub(o, b);
        // Tested after the timer, so a bird within 5 units when its time runs out circles instead
        // of leaving.
        if (d.x * d.x + d.y * d.y < 25.0f) {
            phase = 1;
            timer = 100.0f;
            circleHeight = 30.0f;
            // Cancels 0.2 * now so that the circle starts near the bird's own bearing. With d =
            // (4, 0) the bird is at bearing pi, and atan2(-4, 0) - 1.5 is about -3.07, nearly the
            // same direction.
            angleOffset = std::atan2(-d.x, d.y) - 0.2f * now - 1.5f;
        }
        Vector3 side{d.y, -d.x, 0.0f};
        const float len = std::sqrt(side.x * side.x + side.y * side.y);
        side = len > 0.0f ? VecScale(side, 1.5f / len) : Vector3{};
        g = Vector3{o.x + side.x, o.y + side.y, o.z + 3.2f};
    } else if (phase == 1) {
        const float angle = 0.2f * now + angleOffset;
        if (timer < 0.0f) {
            // A quarter turn ahead of the circle angle is the way the bird is heading. It circles
            // on while blocked, so each try looks in a new direction and 0.5 higher.
            const Vector3 candidate{o.x + 50.0f * std::cos(kHalfPi + angle), o.y + 50.0f * std::sin(kHalfPi + angle),
                                    o.z + circleHeight};
            // No departure is sought for ever: after enough tries the bird
            // takes the last candidate.
            if (host_->GetLineOfSight(o, candidate) > 0.5f || ++departureTries >= kPerchTries) {
                position = candidate;
                phase = 2;
                timer = 150.0f;
            } else {
                circleHeight += 0.5f;
            }
        }
        g = Vector3{o.x + 1.5f * std::cos(angle), o.y + 1.5f * std::sin(angle), o.z + 3.2f};
    } else {
        // The match is exact, so rounding or a goal lifted to the bridge height can prevent it;
        // the timer then ends the flight.
        if (timer < 0.0f || (b.x == position.x && b.y == position.y && b.z == position.z)) {
            Reset();
            return;
        }
        g = position;
    }
    g.z = std::max(g.z, host_->GetBridgeHeight(g.x, g.y) + 0.5f);

    Vector3 s = VecSub(g, b);
    const float slen = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (slen > 0.0f) {
        const Vector3 fromObject = VecSub(b, o);
        const float distance =
            std::sqrt(fromObject.x * fromObject.x + fromObject.y * fromObject.y + fromObject.z * fromObject.z);
        // Speed grows with distance: 0.6 a tick at 100 units, 0.36 at 4. It never drops below the
        // 0.3 a tick (1.5 * 0.2) of the goal circling a still object, so the bird keeps up.
        const float limit = (std::sqrt(distance) * 0.03f + 0.3f) * dt;
        if (slen > limit)
            s = VecScale(s, limit / slen);
        figurePosition = VecAdd(b, s);
        host_->MoveFigure(figure, figurePosition, s);
    }
    host_->AdvanceFigure(figure, dt);
}
