// Writes the sample prototypes' voice sets and a small image of each table for
// the "acks.db" fuzz target.
#include "seed_folder.h"
#include "writers/acks_db_writer.h"
#include "writers/sample_music.h"

// Fills the seed folder with three databases: the writer's sample, a small one with a voice set in
// each argument of AcksImage, and one with only the first argument filled.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("sample.db", musicwriter::SampleAcksDatabase());
    ackswriter::Line line;
    line.sound = "speech\\hello.wav";
    line.key = "hello";
    line.mask = 0x2282;
    ackswriter::VoiceSet set;
    set.name = "Scout";
    set.lists[ackswriter::AckTagOfEvent(3)] = {line};
    set.lists[ackswriter::AckTagOfEvent(41)] = {line};
    ackswriter::VoiceSet alarm;
    alarm.name = "human";
    alarm.lists[10] = {line};
    ackswriter::VoiceSet extra;
    // Repeats the name of the first set, so one name turns up in two arguments.
    extra.name = "Scout";
    extra.lists[11] = {line};
    folder.Save("small.db", ackswriter::AcksImage({set}, {alarm}, {extra}));
    folder.Save("acks_only.db", ackswriter::AcksImage({set}, {}, {}));
    return folder.ExitCode();
}
