// A route image with its motion, a motion plan image, or a unit's motion as
// state block 10 carries it (first byte 0, 1 or 2; the rest is the data).
// What loads must save back to the very bytes it was read from (block 10:
// read back alike after writing it again), and the plan built from it must
// evaluate over a walk without fault.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "foundation/delta_state.h"
#include "foundation/stream.h"

namespace {

void Walk(CMotionPlan& plan, const CRoute& route) {
    MotionSample s;
    const std::int32_t start = route.GetHeader().startTick;
    for (std::int32_t i = -2; i < 64; ++i)
        plan.EvaluateAt(nullptr, route, std::int32_t(std::uint32_t(start) + std::uint32_t(i * 7)), s);
    plan.EvaluateAt(nullptr, route, start, s);
}

void SameBytes(CMemoryStream& saved, const std::uint8_t* data, int consumed) {
    if (saved.GetSize() != consumed || (consumed > 0 && std::memcmp(saved.GetBuffer(), data, std::size_t(consumed))))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const int mode = data[0] % 3;
    CMemoryStream in;
    if (size > 1)
        in.Write(data + 1, int(size - 1));
    in.Seek(0);
    if (mode == 0) {
        CRoute route;
        if (!route.Load(in))
            return 0;
        CMemoryStream saved;
        route.Save(saved);
        SameBytes(saved, data + 1, in.GetPosition());
        CMotionPlan plan;
        plan.SetSpeeds(0.3f, 0.2f);
        plan.BuildFromRoute(route);
        Walk(plan, route);
        CRoute copy;
        route.CopyMotionTo(copy);
        plan.BuildFromRoute(copy);
        Walk(plan, copy);
    } else if (mode == 1) {
        CMotionPlan plan;
        if (!plan.Load(in))
            return 0;
        CMemoryStream saved;
        plan.Save(saved);
        SameBytes(saved, data + 1, in.GetPosition());
        CRoute route;
        route.SetMoveTarget(4.5f, 4.5f);
        Walk(plan, route);
    } else {
        CDeltaStateBlock block;
        block.BeginRead(false, &in);
        CRoute route;
        const bool ok = route.ReadMotionDelta(block);
        block.Finish();
        if (!ok)
            return 0;
        CDeltaStateBlock out;
        out.Reset();
        out.BeginWrite(false);
        route.WriteMotionDelta(out);
        out.Finish();
        CMemoryStream again;
        CDeltaBytes& c = out.GetCreationChanges();
        again.Write(c.GetBuffer(), c.GetSize());
        again.Seek(0);
        CDeltaStateBlock reread;
        reread.BeginRead(false, &again);
        CRoute back;
        if (!back.ReadMotionDelta(reread) || !(back.GetMotionPoints() == route.GetMotionPoints()) ||
            back.GetType() != route.GetType() || back.GetHeader().startTick != route.GetHeader().startTick ||
            std::memcmp(back.GetHeader().param, route.GetHeader().param, sizeof route.GetHeader().param))
            __builtin_trap();
        reread.Finish();
        CMotionPlan plan;
        plan.SetSpeeds(0.3f, 0.2f);
        plan.BuildFromRoute(route);
        Walk(plan, route);
    }
    return 0;
}
