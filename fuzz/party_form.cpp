// Party forms as saves, party messages and party files carry them. The first
// byte says whether the form holds variables (bit 0), the next two pick the
// form version (0xFFFF: the newest), the rest is the form. A refused form must
// leave the party as it was; an accepted one must be written and read back
// to the same party.
#include <cstddef>
#include <cstdint>

#include "foundation/stream.h"
#include "party_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (1u << 20))
        return 0;
    SetUpPartyFuzzing();
    const bool withVariables = (data[0] & 1) != 0;
    const unsigned selector = data[1] | (unsigned(data[2]) << 8);
    const std::int32_t version = selector == 0xFFFF ? kNewestStreamVersion : std::int32_t(60 + selector % 70);

    CParty party;
    party.Init();
    party.SetZone("before");
    party.SetMoney(17);
    party.GetVariables().Set("kept", 1.0f);
    party.AddHero("", "", "Old");
    const PartySummary before(party);

    CMemoryStream stream;
    stream.Write(data + 3, static_cast<int>(size - 3));
    stream.Seek(0);
    stream.SetVersion(version);
    if (!party.Read(stream, withVariables)) {
        if (stream.IsGood() || !(PartySummary(party) == before))
            __builtin_trap();
        return 0;
    }
    if (!withVariables && party.GetVariables().Get("kept") != 1.0f)
        __builtin_trap();

    CMemoryStream again;
    party.Write(again, withVariables);
    again.Seek(0);
    again.SetVersion(kNewestStreamVersion);
    CParty back;
    if (!back.Read(again, withVariables) || again.GetRemaining() != 0)
        __builtin_trap();
    PartySummary a(party), b(back);
    if (!withVariables)
        a.variables = b.variables = 0;
    if (!(a == b))
        __builtin_trap();
    return 0;
}
