// Writes a create payload and a saved record of every effect class with
// every field set, each behind the class and mode bytes the target reads.
#include <string>
#include <vector>

#include "effects/objects/effect_classes.h"
#include "foundation/stream.h"
#include "seed_folder.h"

namespace {

// Gives the effects fixed answers, so the seeds do not depend on a running world. Object 3 is the
// one with a position and object 2 the one that is a unit, matching the target, carrier and
// shooter ids that Fill assigns.
class ServerHost : public IEffectHost {
public:
    bool IsServer() const override { return true; }
    std::int32_t GetTickCount() override { return 100; }
    std::int32_t GetChangeTick() override { return 100; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return random; }
    // `out` is written even for an unknown id; the return value alone tells whether the position
    // counts.
    bool GetObjectPosition(std::int32_t id, Vector3& out) override {
        out = Vector3{9.0f, 9.0f, 0.0f};
        return id == 3;
    }
    bool IsUnit(std::int32_t id) override { return id == 2; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
    CRandom random;
};

// Sets the shared fields, then those of the first class whose cast succeeds. Because the chain
// stops at the first match, a class derived from another one listed here must be tested before its
// base. An effect that matches no branch keeps the shared fields alone.
void Fill(CEffect& e) {
    e.position = Vector3{10.0f, 20.0f, 1.0f};
    e.velocity = Vector3{0.5f, 0.0f, 0.0f};
    e.moving = 1;
    if (auto* s = dynamic_cast<CEffectSound*>(&e)) {
        s->SetName("nature\\fire.wav");
        s->maxDistance = 30.0f;
    } else if (auto* q = dynamic_cast<CEffectSoundSeq*>(&e)) {
        q->name = "open.wav";
        q->names = {"a.wav", "b.wav", "c.wav"};
    } else if (auto* a = dynamic_cast<CEffectAmbientSound*>(&e)) {
        a->names = {"bird1.wav", "bird2.wav"};
        a->outerRadius = 40.0f;
    } else if (auto* w = dynamic_cast<CEffectWall*>(&e)) {
        w->typeId = 8208;
        w->wallVector = Vector3{3.0f, 4.0f, 0.0f};
    } else if (auto* p = dynamic_cast<CEffectParticle*>(&e)) {
        p->typeId = 8194;
        p->carrierId = 3;
        p->shooterId = 2;
    } else if (auto* l = dynamic_cast<CEffectPointLight*>(&e)) {
        l->colour = Vector3{1.0f, 0.5f, 0.0f};
        l->range = -4.0f;
    } else if (auto* m = dynamic_cast<CEffectLightning*>(&e)) {
        m->SetEndPoints(Vector3{0, 0, 0}, Vector3{10, 10, 2}, 2.0f);
        m->SetObjects(2, 3);
    } else if (auto* n = dynamic_cast<CEffectArrow*>(&e)) {
        n->SetTarget(3);
        n->soundName = "magic.wav";
        n->particleType = 8201;
        n->launched = 1;
        n->shooterId = 2;
    } else if (auto* f = dynamic_cast<CEffectArrowFigure*>(&e)) {
        f->SetTarget(3);
        f->launched = 1;
        f->shooterId = 2;
    } else if (auto* v = dynamic_cast<CEffectShowVisibility*>(&e)) {
        v->area = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 1, 1, 0};
    } else if (auto* t = dynamic_cast<CEffectTornado*>(&e)) {
        t->ticksLeft = 125;
    }
}

// Puts the class index and the mode byte ahead of `size` bytes copied from `data`.
std::vector<std::uint8_t> Bytes(const void* data, int size, std::uint8_t first, std::uint8_t second) {
    std::vector<std::uint8_t> out{first, second};
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    return out;
}

} // namespace

// Each effect class goes through the same steps: register, fill, mark as changed, write the
// update, then save three seeds from that one object. The leading byte is the index into
// `classes`, not the class code, so 'K' is stored as 3.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const int classes[] = {'H', 'I', 'J', 'K', 'M', 'N', 'Z', '[', '^', 'c', 'e'};
    ServerHost host;
    CEffectManager manager(&host);
    manager.Init();
    for (std::uint8_t i = 0; i < sizeof(classes) / sizeof(classes[0]); ++i) {
        // A null result, whether from the manager or from the cast, ends the program with exit
        // code 1 before the remaining classes are written.
        auto* effect = dynamic_cast<CEffect*>(manager.RegisterInstant(classes[i], -1));
        if (!effect)
            return 1;
        Fill(*effect);
        // Marking and writing come after Fill and before both GetChanges calls, so the payloads
        // are taken from the filled effect.
        effect->MarkChanged();
        effect->WriteUpdate();
        CDeltaBytes& create = effect->GetChanges(true);
        folder.Save("create_" + std::to_string(i), Bytes(create.GetBuffer(), create.GetSize(), i, 0));
        CDeltaBytes& update = effect->GetChanges(false);
        folder.Save("update_" + std::to_string(i), Bytes(update.GetBuffer(), update.GetSize(), i, 1));
        CMemoryStream saved;
        // The version is set before Save and has to agree with the version index in the mode byte
        // below.
        saved.SetVersion(109);
        effect->Save(saved);
        std::vector<std::uint8_t> record(static_cast<std::size_t>(saved.GetSize()));
        // Saving leaves the stream at its end, so it is rewound before the record is read back.
        saved.Seek(0);
        // Skips the read for an empty record, where data() may be null.
        if (!record.empty())
            saved.Read(record.data(), saved.GetSize());
        // Version index 7 (109) in bits 2 and up, the load flag in bit 1.
        folder.Save("saved_" + std::to_string(i), Bytes(record.data(), int(record.size()), i, 2 | (7 << 2)));
    }
    return folder.ExitCode();
}
