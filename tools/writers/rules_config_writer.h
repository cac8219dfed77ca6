// Writes rule-constant registry files ("config\ai.reg").
#pragma once

#include <string>

#include "writers/reg_writer.h"

namespace rulesconfigwriter {

// Every key with its built-in default, in its section.
regwriter::RegFileWriter DefaultRules();
// The sample game's file: the defaults with the "Attack" factor of
// difficulty 1 raised to 1.25, so that a loaded file can be told from none.
regwriter::RegFileWriter SampleRules();
constexpr float kSampleAttack1 = 1.25f;
void WriteSampleRules(const std::string& path);

} // namespace rulesconfigwriter
