// Writes the server's message base ("SMessBase.reg"): the texts the server
// sends its clients, in the section "SrvErrMsg".
#pragma once

#include "writers/reg_writer.h"

namespace messagebasewriter {

// The sample's texts; "WrongClientVersion" takes two numbers.
regwriter::RegFileWriter SampleMessageBase();

} // namespace messagebasewriter
