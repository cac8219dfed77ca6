// Seeds of the animation step queue: empty, a played step with a held
// continuation, an endless cycle with the client's idle, and a reaction
// joined to a walk cycle.
#include "foundation/stream.h"
#include "seed_folder.h"
#include "units/anim_sequence.h"

namespace {

std::vector<std::uint8_t> Image(const AnimSequence& s) {
    CMemoryStream out;
    s.Write(out);
    const auto* b = static_cast<const std::uint8_t*>(out.GetBuffer());
    return std::vector<std::uint8_t>(b, b + out.GetSize());
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    AnimSequence empty;
    folder.Save("empty.seq", Image(empty));

    AnimSequence cast;
    cast.AppendFirst(12, 11);
    AnimStep hold;
    hold.ticks = 20;
    hold.mode = kAnimModeHold;
    cast.Append(hold);
    AnimStep rest;
    rest.ticks = 7;
    cast.Append(rest);
    cast.start = 480;
    folder.Save("cast_hold.seq", Image(cast));

    AnimSequence stand;
    stand.SetSecondEndless(kAnimClientIdle);
    stand.start = 3;
    folder.Save("stand_idle.seq", Image(stand));

    AnimSequence reaction;
    reaction.AppendFirst(40, 9);
    reaction.steps[0].reserved = 1;
    AnimSequence walk;
    walk.SetSecondEndless(5);
    walk.SetModeAll(kAnimModeCycle);
    reaction.Join(walk);
    reaction.SetModeAll(kAnimModeCycle);
    reaction.start = 1000;
    folder.Save("reaction_walk.seq", Image(reaction));
    return folder.ExitCode();
}
