// Writes saved spell objects of every phase, with each slot's effects (the
// fuzz world's effect keys 500..507 are classes 72, 74, 75, 77, 78, 90, 94
// and 99 in that order), and a few damaged ones.
#include <limits>
#include <string>

#include "seed_folder.h"
#include "writers/spell_object_writer.h"

// Expands a table of short rows into full saved spell objects, giving every row the same
// positions, caster, target and strengths so that the seeds differ only in type, phase, effect
// keys and ticks. Two more objects, built from the writer's defaults, carry a bad coordinate and
// an unknown type.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using spellobjectwriter::SavedSpellObject;
    using spellobjectwriter::SpellObjectBytes;
    struct Seed {
        const char* name;
        int type, phase, main, sound, light, ticks;
    };
    // The last row puts keys in slots they do not have elsewhere in the table: 500 is otherwise a
    // sound key, 502 a light key and 505 a main key.
    const Seed seeds[] = {
        {"arrow_start", 0, 0, -1, -1, -1, 0},
        {"arrow_flight", 0, 1, 504, -1, -1, 120},
        {"fireball_flight", 3, 1, 501, 507, 502, 20},
        {"lightning_lasting", 1, 2, 503, 500, 502, 4},
        {"wall_lasting", 6, 2, 505, 507, 502, 12},
        {"lightning_wall", 7, 2, 503, 507, 502, 9},
        {"cloud_tail", 8, 2, -1, -1, 502, -30},
        {"fog", 23, 2, 506, -1, -1, 10},
        {"link", 27, 2, 505, 507, -1, 10},
        {"teleport", 28, 2, 501, -1, 502, 31},
        {"endless", 39, 2, -1, -1, -1, 3},
        {"ended", 5, 3, 501, 500, 502, 0},
        {"wrong_slots", 6, 2, 500, 502, 505, 8},
    };
    for (const Seed& s : seeds) {
        SavedSpellObject o;
        o.position = {1.0f, 2.0f, 1.0f};
        o.positionAgain = o.position;
        o.casterKey = 1;
        o.targetKey = 2;
        o.targetPoint = {6.0f, 2.0f, 1.3f};
        // The type goes in the upper 16 bits and 1 in the lower, so type 6 gives 0x60001. The
        // prototype index below repeats the type and must agree with it.
        o.identifier = s.type << 16 | 1;
        o.prototypeIndex = std::uint8_t(s.type);
        o.phase = s.phase;
        o.mainKey = s.main;
        o.soundKey = s.sound;
        o.lightKey = s.light;
        o.ticksLeft = s.ticks;
        o.duration = 16;
        o.strength = 12.0f;
        o.radius = 3.0f;
        o.carriedFirst = 4.0f;
        folder.Save(std::string(s.name) + ".spo", SpellObjectBytes(o));
    }
    SavedSpellObject bad;
    bad.identifier = 1 << 16;
    bad.positionAgain = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    folder.Save("nan_position.spo", SpellObjectBytes(bad));
    // Clearing the NaN keeps the two kinds of damage in separate files.
    bad.positionAgain = {};
    bad.identifier = 200 << 16;
    folder.Save("unknown_type.spo", SpellObjectBytes(bad));
    return folder.ExitCode();
}
