// The sound pack of the sample data set: "sfx.res" with the numbered step
// samples of the sample units' two surfaces and the spells' sounds under
// "magic\".
#pragma once

#include <string>
#include <vector>

namespace writers {

// Writes "sfx.res" into `resourcesFolder` (created when missing). Throws
// std::runtime_error when the file cannot be written.
void WriteSampleSoundPack(const std::string& resourcesFolder);

// The names of the spells' sounds the pack holds, one short silent sample
// each: every sound a spell at work plays, from its start to its end.
std::vector<std::string> SampleSpellSoundNames();

} // namespace writers
