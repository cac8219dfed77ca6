// A "briefing " entry as a text pack (a map's own pack too) may hold it: any
// bytes read and played step by step, then played by the briefing player
// against a recording world. Every step ends, the steps end, a speech path
// never leaves its folder, an explicit camera is finite, and a closed
// briefing leaves no actor on stage.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "foundation/named_variables.h"
#include "ui/screens/briefing_player.h"
#include "ui/screens/briefing_script.h"

namespace {

// The trap kills the process, which is how the fuzzing engine learns that an input broke a rule. A
// plain return would let the run go on and count as a pass.
[[noreturn]] void Fail() {
    __builtin_trap();
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Stands in for the game with fixed answers, so a run depends on the input bytes alone and a
// failing input fails again on replay. The checks sit inside the callbacks because the player
// hands over its camera placements and speech paths only there.
class FuzzWorld : public IBriefingWorld {
public:
    std::string entry;
    // Ids whose briefing flag is set at the moment. Being a set, it needs one clearing call per
    // id, however often the flag was set.
    std::set<std::int32_t> onStage;
    // Just these three names resolve to a unit; any other id takes the player through its
    // missing-unit handling.
    std::optional<Unit> FindUnit(std::int32_t id) override {
        if (id == NameToObjectId("elder") || id == NameToObjectId("hero") || id == NameToObjectId("scribe"))
            return Unit{{1, 2, 0}, {0, 1, 0}, "", 1.0f, 1.5f, "unhuma"};
        return std::nullopt;
    }
    bool HasServerUnit(std::int32_t) override { return true; }
    void SetObjectHeight(std::int32_t, float) override {}
    void SetBriefingFlag(std::int32_t id, bool set) override {
        if (set)
            onStage.insert(id);
        else
            onStage.erase(id);
    }
    void PlayAnimation(std::int32_t, int) override {}
    void SetAnimationCallback(std::int32_t, bool) override {}
    void SetTalking(std::int32_t, bool) override {}
    void WalkBack(std::int32_t, const Vector3&, const Vector3&, bool, bool) override {}
    void SendUnitMark(int, std::int32_t) override {}
    void SendCameraPlacement(const Vector3& p, const Vector3& l, int) override {
        if (!Finite(p) || !Finite(l))
            Fail();
    }
    void SendCameraMove(const Vector3&) override {}
    void ClearCameraFlag(std::uint32_t) override {}
    void CompleteBriefing(const std::string&) override {}
    PartyVariables GetPartyVariables() override { return {{"b.elder.fuzz", 1.0f}}; }
    void GetCamera(Vector3& p, Quaternion& q) override {
        p = {};
        q = {};
    }
    // The handle 1 reports a started sound, while IsSoundActive denies that it is still playing,
    // so no speech can hold a step open.
    int PlaySpeech(const std::string& path) override {
        if (path.find("..") != std::string::npos || path.find('/') != std::string::npos)
            Fail();
        return 1;
    }
    bool IsSoundActive(int) override { return false; }
    void StopSound(int) override {}
    void FadeMusic(bool) override {}
    int Rand() override { return 16384; }
    std::uint32_t NextRandomWord() override { return 3; }
    // The key is ignored: whichever entry the player asks for, it gets the fuzzed text.
    bool GetEntry(const std::string&, std::string& text) override {
        text = entry;
        return true;
    }
    std::string GetString(const std::string& key) override { return key; }
    std::string GetPersonName(std::int32_t) override { return {}; }
    bool ShowQuestItem(const std::string&, int slot) override { return slot >= 0; }
    void HideQuestItem(const std::string&) override {}
    // A huge experience value and negative money exercise the reward text beyond ordinary amounts.
    std::optional<RewardFacts> GetRewards(const std::string&) override {
        RewardFacts facts;
        facts.experience = 1e30f;
        facts.money = -1.0f;
        facts.itemsGiven = {"item"};
        return facts;
    }
    void AppendText(const std::string&) override {}
    void SetText(const std::string&, bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const BriefingScript script = ReadBriefingScript(entry);
    CBriefingReader reader(script);
    std::size_t steps = 0;
    while (!reader.Finished()) {
        const BriefingStep step = reader.NextStep();
        // Each step has to use up at least one directive. With 3 directives a fourth step traps,
        // which also turns an endless reader loop into a failure.
        if (++steps > script.directives.size())
            Fail();
        if (step.explicitCamera && !(std::isfinite(step.cameraAngle) && std::isfinite(step.cameraDistance) &&
                                     std::isfinite(step.cameraHeight)))
            Fail();
        if (step.hasPhrase && step.text.find('#') != std::string::npos)
            Fail();
    }

    // Declared before the player, so it is destroyed after it.
    FuzzWorld world;
    world.entry = std::string(entry);
    CBriefingPlayer player(world);
    BriefingCast cast;
    cast.leader = NameToObjectId("hero");
    cast.firstPerson = NameToObjectId("elder");
    cast.stage = ComputeStage(false, {}, {}, {0, 0, 0}, {1, 0, 0}, 3.5f);
    // Start has to succeed even on empty or senseless text. The parity of the size picks the last
    // argument, so a 7-byte input passes true.
    if (!player.Start("fuzz", "b.elder.fuzz", cast, (size & 1) != 0))
        Fail();
    // Allows two updates more than there are directives: with 3 directives, i runs from 0 to 4,
    // and a briefing still open at i = 5 traps.
    for (std::size_t i = 0; player.GetState() == BriefingState::Briefing; ++i) {
        if (i > script.directives.size() + 1)
            Fail();
        player.Update(100.0f);
    }
    player.Close();
    // Checks the player's own actor list and the flags the world recorded, since either could be
    // cleared without the other.
    if (player.GetState() != BriefingState::Idle || !player.GetActors().empty() || !world.onStage.empty())
        Fail();
    return 0;
}
