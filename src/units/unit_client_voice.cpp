// The client half's reactions to hits and falls, and the phrases it speaks.
#include <algorithm>
#include <cmath>

#include "gamedata/items_database.h"
#include "mapobjects/particle_services.h"
#include "models/figure.h"
#include "sound/sound_services.h"
#include "units/unit.h"
#include "units/unit_client.h"

namespace {

// Armour kinds searched, in order, for the material a blow lands on.
constexpr int kLocationArmour[6][3] = {{0, -1, -1}, {1, 3, -1}, {1, 3, 6}, {1, 3, 6}, {2, 4, 5}, {2, 4, 5}};
// Indexed by hit location 0..5, in step with kLocationArmour above and kBloodAnchor below.
// Location 0, for example, searches armour kind 0, looks for the part "hd" and anchors its blood
// at 1, so the three tables must be changed together.
constexpr const char* kBloodPart[6] = {"hd", "bd", "lh2", "rh2", "ll2", "rl2"};
constexpr int kBloodAnchor[6] = {1, 7, 3, 4, 5, 6};
constexpr int kBloodParticle[4] = {8207, 8241, 8242, 8243};

// Kinds 5..8 share the emitters of kinds 1..4, because the mask wraps the index: kind 6 gives 5 &
// 3 = 1, which is 8241, the same as kind 2.
int BloodParticleType(int bloodKind) {
    return kBloodParticle[(bloodKind - 1) & 3];
}

Vector3 PartPosition(const CFigure& part) {
    const Matrix4& m = part.GetFigureWorldMatrix();
    return Vector3{m(3, 0), m(3, 1), m(3, 2)};
}

// This is the sum of both widths, not their mean; callers halve it. A part 0.4 by 0.2 gives 0.6.
float PartHorizontalExtentSum(const CFigure& part) {
    const BoundsRecord& b = part.GetBoundsRecord();
    return std::fabs(b.second[0] - b.first[0]) + std::fabs(b.second[1] - b.first[1]);
}

// The extents are added, not subtracted, so the negative ones count as distances from the origin
// to the minus side.
float MinHorizontalExtent(const CUnit& unit) {
    const Vector3& n = unit.GetNegativeExtents();
    const Vector3& p = unit.GetPositiveExtents();
    return std::min(n.x + p.x, n.y + p.y);
}

// Events whose phrases may queue behind others.
bool QueuesBehind(int event) {
    switch (event) {
    case 29:
    case 30:
    case 31:
    case 35:
    case 36:
    case 37:
    case 38:
    case 42:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace unitclient {

// Codes without a folder, such as 7 and 8, give an empty name, which the caller takes as no sound.
// Code 4 on "Metal" gives weapons\crash\Metal\1.wav.
std::string HitSoundName(int c, const std::string& material) {
    const char* folder = nullptr;
    switch (c) {
    case 0:
    case 1:
    case 13:
        folder = "slash";
        break;
    case 2:
    case 3:
    case 5:
    case 6:
    case 10:
        folder = "pierce";
        break;
    case 4:
    case 11:
        folder = "crash";
        break;
    case 9:
        folder = "hands1";
        break;
    case 12:
        folder = "hands4";
        break;
    case 14:
        folder = "hands6";
        break;
    case 15:
        folder = "hands7";
        break;
    default:
        return {};
    }
    return std::string("weapons\\") + folder + "\\" + material + "\\1.wav";
}

// Reduces the material names to the three folder words in use. The comparison is exact in case,
// and an unknown or empty name becomes leather.
std::string HitMaterialWord(const std::string& name) {
    if (name == "Crystal" || name == "Bone" || name == "Stone")
        return "stone";
    if (name == "Metal")
        return "Metal";
    return "leather";
}

} // namespace unitclient

void CUnitClientSpecific::OnHitReaction(int location, float lost, std::uint8_t hitFlags) {
    // The range check protects the location tables indexed below. The loss is tested in negated
    // form so that a value that is not a number is turned away too.
    if (!unit_ || location < 0 || location > 5 || (hitFlags & 8) != 0 || !(lost > 0.0001f))
        return;
    CUnit& unit = *unit_;
    const UnitStatsRecord* stats = unit.GetStatsRecord();
    std::string material = stats ? stats->bodyMaterial : std::string();
    if (unit.GetType() == kKindUnit) {
        const ItemsDatabase& items = GetItemsDatabase();
        // The first listed kind that has a material decides, so the order in the table is a
        // priority. Without a match the body material from the stats stays in force.
        for (int kind : kLocationArmour[location]) {
            if (kind < 0)
                break;
            const std::uint32_t id = armorLooks_[kind];
            const ItemMaterial* m =
                id == kNoItem ? nullptr : items.Materials().At(static_cast<int>(id & 0xFFFFu));
            // The low 16 bits are the material index, and 0xFFFF there means the look has none, so
            // the search goes on to the next kind.
            if ((id & 0xFFFFu) != 0xFFFFu && m) {
                material = m->name;
                break;
            }
        }
        material = unitclient::HitMaterialWord(material);
    }
    int c = unit.GetPackedStats().hitSound;
    // Values from 16 up name the attacker's prototype instead of a sound code: 18 means prototype
    // 2, whose weapon class is then used. A missing prototype becomes 7, which has no folder and
    // so stays silent.
    if (c >= 16) {
        const UnitPrototype* attacker = GetUnitsDatabase().GetPrototype(static_cast<std::size_t>(c - 16));
        c = attacker ? attacker->weaponClass : 7;
    }
    const std::string name = unitclient::HitSoundName(c, material);
    const Vector3 p = unit.GetPosition();
    if (!name.empty())
        GetSoundManager().PlaySampleAt(name, 1000, p.x, p.y, p.z, 8.0f, 40.0f, false, false);

    CFigure* part = unit.FindPartByPrefix(kBloodPart[location]);
    const int b = stats ? stats->bloodKind : 0;
    // A unit without stats has blood kind 0 and stops here. The sound has already been played by
    // now, so a hit without blood is still heard.
    if (!part || (unit.GetFlags() & kObjectFigureComplete) == 0 || b < 1 || b > 8)
        return;
    if (CParticleEmitter* e = GetParticleManager().CreateParticle(BloodParticleType(b))) {
        e->SetPosition(Vector3{0.0f, 0.0f, 0.1f});
        e->ScaleSize(part->GetBoundsRecord().radius * 2.5f);
        e->SetTypeParameters(std::clamp(lost, 0.1f, 1.0f), 0.033333335f);
        e->SetAnchor(kBloodAnchor[location]);
        e->SetCarrier(&unit);
        unit.AddParticle(e);
        e->Release();
    }
    // Kinds 5..8 spray but leave no print on the ground.
    if (b > 4)
        return;
    IUnitClientWorld& world = GetUnitClientWorld();
    const float s = std::max(1.0f, MinHorizontalExtent(unit));
    // This z comes from the part's size, not its position: half the sum is the mean width, and 0.3
    // of that is used. Widths of 0.4 and 0.2 give 0.09, and 0.27 for the argument after it.
    const float z = PartHorizontalExtentSum(*part) * 0.5f * 0.3f;
    const Vector3 q = PartPosition(*part);
    const int n = static_cast<int>(std::lround(s * 100.0f));
    // Scatters the print around the part by up to s each way in steps of 0.02. With s = 1, n is
    // 100, and picks of 0 and 99 give offsets of -1 and 0.98.
    const float x = q.x + float(unitclient::PickOf(world.NextRandom15(), n)) * 0.02f - s;
    const float y = q.y + float(unitclient::PickOf(world.NextRandom15(), n)) * 0.02f - s;
    // The low half holds 0 or 1 and the high half the blood kind less one, so kind 3 gives 0x20000
    // or 0x20001. OnBodyFallen uses 2 and 3 in the low half.
    const std::uint32_t variant =
        static_cast<std::uint32_t>(unitclient::PickOf(world.NextRandom15(), 2)) | std::uint32_t(b - 1) << 16;
    world.AddBloodPrint(x, y, z, z * 3.0f, variant, 1);
}

void CUnitClientSpecific::OnElectricalHit(float) {
    if (!unit_)
        return;
    if (CParticleEmitter* e = GetParticleManager().CreateParticle(8259)) {
        e->SetPosition(Vector3{0.0f, 0.0f, 0.0f});
        e->ScaleSize(unit_->GetFigureHeight());
        e->SetTypeParameters(10.0f, 0.0f);
        e->SetAnchor(7);
        e->SetCarrier(unit_);
        unit_->AddParticle(e);
        e->Release();
    }
    if (flashCountdown_ == 0)
        SetWhiteFlash(true);
    // Raises the countdown to at least 4 but never shortens a longer one: 2 becomes 4, while 7
    // stays 7.
    flashCountdown_ = std::max(flashCountdown_, 4);
}

void CUnitClientSpecific::OnBodyFallen() {
    if (!unit_)
        return;
    CUnit& unit = *unit_;
    unit.SetLightMode(0);
    const UnitStatsRecord* stats = unit.GetStatsRecord();
    const int b = stats ? stats->bloodKind : 0;
    if (b < 1 || b > 4)
        return;
    float z = 0.0f;
    Vector3 q;
    if (CFigure* body = unit.FindPartByPrefix("bd")) {
        z = PartHorizontalExtentSum(*body) * 0.5f;
        q = PartPosition(*body);
    } else {
        // Without a body part the size comes from the unit's narrower side, and the print is
        // placed at the unit itself.
        z = MinHorizontalExtent(unit) * 0.75f;
        q = unit.GetPosition();
    }
    IUnitClientWorld& world = GetUnitClientWorld();
    const std::uint32_t variant =
        std::uint32_t(2 + unitclient::PickOf(world.NextRandom15(), 2)) | std::uint32_t(b - 1) << 16;
    world.AddBloodPrint(q.x, q.y, z, z * 3.0f, variant, 0);
}

// Acts on changes alone, so repeated calls do not report to the client world again. Without a unit
// just the field changes.
void CUnitClientSpecific::SetSpeaking(bool on) {
    if (speaking_ == on)
        return;
    speaking_ = on;
    if (!unit_)
        return;
    // The client's own unit carries the flag its screens test; the server
    // world hears of it through the client world, never by a write into it.
    unit_->SetFlags(on ? unit_->GetFlags() | kUnitSpeaking : unit_->GetFlags() & ~kUnitSpeaking);
    GetUnitClientWorld().SetUnitSpeaking(unit_->GetKey(), on);
}

// First drops superseded and finished entries, then decides whether the new phrase may enter. The
// entry and lastPhrase_ keep the pointer itself, so the phrase must outlive both.
void CUnitClientSpecific::QueueVoice(const void* phrasePointer, int event) {
    const auto* phrase = static_cast<const VoicePhrase*>(phrasePointer);
    if (!phrase)
        return;
    ISoundManager& sounds = GetSoundManager();
    auto supersedes = [event](int queued) {
        switch (event) {
        case 13:
            return queued == 9;
        case 14:
            return queued == 1;
        case 15:
        case 16:
        case 19:
            return queued == 3;
        case 17:
            return queued == 5 || queued == 6;
        default:
            return false;
        }
    };
    for (auto it = voices_.begin(); it != voices_.end();) {
        // A sound of -1 means nothing has been played for the entry, so it is waiting rather than
        // finished and stays in the queue.
        const bool finished = it->sound != -1 && !IsSoundBusy(sounds, it->sound);
        if (supersedes(it->event) || finished) {
            if (it->speakingMark)
                SetSpeaking(false);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    if (!voices_.empty() && !QueuesBehind(event))
        return;
    // Only the front entry counts down, so a queued phrase starts on the third step after it
    // reaches the front. Event 43 carries the speaking mark and may not queue, so it enters an
    // empty queue or is dropped.
    VoiceEntry entry{phrase, event, 3, -1, event == 43};
    if (voices_.empty()) {
        // Started at once, the entry keeps countdown 0; the next StepVoices takes it to -1 and
        // from then on just waits for the sound to end.
        entry.countdown = 0;
        StartEntry(entry);
    }
    voices_.push_back(entry);
}

void CUnitClientSpecific::StartEntry(VoiceEntry& entry) {
    if (entry.speakingMark)
        SetSpeaking(true);
    if (entry.event == 2 || entry.event == 28) {
        // The attack sound and these phrases never overlap.
        if (IsSoundBusy(GetSoundManager(), attackSound_))
            return;
        if (PlayPhrase(entry))
            attackSound_ = entry.sound;
        return;
    }
    PlayPhrase(entry);
}

bool CUnitClientSpecific::PlayPhrase(VoiceEntry& entry) {
    const std::uint32_t now = GetUnitClientWorld().GetMilliseconds();
    // Refuses to repeat the same phrase within five seconds. The unsigned subtraction stays right
    // when the millisecond counter wraps: from 4294966296 to 500 is 1500. A refusal leaves
    // entry.sound as it was.
    if (entry.phrase == lastPhrase_ && lastPhrase_ && now - lastPhraseTime_ < 5000u)
        return false;
    entry.sound = GetSoundManager().PlaySample(entry.phrase->sampleName, 1, 100, 0, false, false, true);
    lastPhrase_ = entry.phrase;
    lastPhraseTime_ = now;
    return true;
}

void CUnitClientSpecific::StepVoices() {
    if (voices_.empty())
        return;
    VoiceEntry& front = voices_.front();
    --front.countdown;
    if (front.countdown == 0) {
        StartEntry(front);
    } else if (front.countdown < 0) {
        if (!IsSoundBusy(GetSoundManager(), front.sound)) {
            if (front.speakingMark)
                SetSpeaking(false);
            voices_.pop_front();
        }
    }
}

// Stops the samples as well as emptying the queue. lastPhrase_ and its time are left alone, so the
// five-second rule still holds afterwards.
void CUnitClientSpecific::ClearVoices() {
    ISoundManager& sounds = GetSoundManager();
    for (VoiceEntry& entry : voices_) {
        if (entry.speakingMark)
            SetSpeaking(false);
        if (entry.sound != -1)
            sounds.StopSample(entry.sound);
    }
    voices_.clear();
}
