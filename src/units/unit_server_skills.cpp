// The deliveries of act orders: science on a map object, stealing from and
// taming of units no player owns, and looting a body; and the taming state
// of the unit being tamed.
#include <cmath>
#include <vector>

#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_hit_world.h"
#include "units/unit_motivations.h"
#include "units/unit_server.h"

namespace {

// An act order names its skill in current_.parameter, and UseSkill branches on it. Looting
// involves no contest, while the other three compare the action skills of both sides first. Taming
// then moves to the half of the unit being tamed: TameStep raises its tameState_ by one stage per
// successful delivery, from 0 to 3, and Untame takes the effects back. A complete taming therefore
// needs three deliveries, each of which must beat a higher threshold.
constexpr int kLootNoiseKind = 26;

CUnit* AsUnit(CMapObject* object) {
    return object && object->GetClassCode() == CUnit::kClassCode ? static_cast<CUnit*>(object) : nullptr;
}

CUnitServer* HalfOf(CUnit* unit) {
    return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

const char* SkillWord(std::int32_t skill) {
    switch (skill) {
    case kSkillScience:
        return "science";
    case kSkillSteal:
        return "stealing";
    case kSkillTame:
        return "tame";
    default:
        return "unknown";
    }
}

// The tool a science order names, when the unit carries it: a quick item or
// an item in the backpack. An order names the tool by key, and a player's
// order could name any item in the world.
IUnitItem* CarriedTool(const CUnit& unit, std::int32_t key) {
    // Quick slots are searched before the backpack, and empty places are skipped. A null result
    // makes the science order go on without a tool.
    for (int i = 0; i < CUnit::kQuickSlots; ++i)
        if (IUnitItem* item = unit.GetQuickItem(i); item && item->GetId() == key)
            return item;
    for (IUnitItem* item : unit.GetBackpack())
        if (item && item->GetId() == key)
            return item;
    return nullptr;
}

} // namespace

void CUnitServer::DeliverAct(CMapObject* target) {
    UseSkill(target);
}

void CUnitServer::UseSkill(CMapObject* target) {
    if (!unit_ || !target)
        return;
    CUnit& u = *unit_;
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    const std::int32_t skill = current_.parameter;
    CUnit* r = AsUnit(target);
    if (skill == kSkillLootBody) {
        if (!r)
            return;
        // The body is removed whether or not TakeBodyLoot gave anything, and also when the looter
        // has no player. The noise below needs only the world.
        if (hits) {
            if (IUnitPlayer* player = u.GetPlayer())
                hits->TakeBodyLoot(*r, *player);
            hits->RemoveObject(*r);
        }
        if (world)
            world->EmitNoise(u, 1.5f * u.GetUnitStats().perceptionB[3][1], kLootNoiseKind);
        return;
    }
    // Each skill contests with its own action skill: science 0, stealing 1,
    // taming 2.
    if (skill != kSkillScience && skill != kSkillSteal && skill != kSkillTame)
        return;
    const float his = u.GetUnitStats().GetActionSkillWithItems(skill, u);
    const float theirs = r ? r->GetUnitStats().GetActionSkillWithItems(skill, *r) : 0.0f;
    AiLog << "Unit" << u.GetKey() << " is using skill " << SkillWord(skill) << " his_skill = " << his
          << " target_skill = " << theirs << std::endl;
    // A tie goes to the target: 30 against 30 fails and counts as an attack on it. Science is left
    // out because its level is judged by the target object instead.
    if ((skill == kSkillSteal || skill == kSkillTame) && theirs >= his) {
        if (r && hits)
            hits->OnAttack(u, *r);
        return;
    }
    if (skill == kSkillScience) {
        // These words stand for work without a tool. A tool replaces all three together, and only
        // if its first word is not 0.
        std::int32_t values[3] = {1, 0, 0};
        if (IUnitItem* tool = CarriedTool(u, current_.extra)) {
            std::int32_t own[3] = {0, 0, 0};
            if (tool->GetScienceParameters(own) && own[0] != 0)
                for (int i = 0; i < 3; ++i)
                    values[i] = own[i];
        }
        // The rounded skill is added to the third word: 3 with a skill of 12.4 gives 15. The sum
        // is made in double so that it can be clamped before the cast to 32 bits, and a skill that
        // is not finite leaves the word as it was.
        const double level = double(values[2]) + std::nearbyint(double(his));
        values[2] = static_cast<std::int32_t>(std::isfinite(level) ? std::clamp(level, -2147483648.0, 2147483647.0)
                                                                   : double(values[2]));
        // ApplyScience receives only the unit, so the words are left on the unit for the length of
        // the call and cleared on success and failure alike.
        u.SetOfferedScience(ScienceWords{values[0], values[1], values[2]});
        const bool done = target->ApplyScience(&u);
        u.SetOfferedScience(ScienceWords{});
        if (!done)
            NotifyPlayer(17);
        return;
    }
    if (skill == kSkillSteal) {
        if (!r || r->HasPlayer())
            return;
        // Release comes after AddObjects because it gives up the reference held here. A thief
        // without a player takes the item from the target but hands it to nobody.
        if (IUnitItem* item = r->TakeRandomItem()) {
            AiLog << "Item has been stolen from" << std::endl;
            if (IUnitPlayer* player = u.GetPlayer())
                player->AddObjects({item});
            item->Release();
            return;
        }
        // When no item could be taken, the target's body loot is tried, which needs a player to
        // receive it.
        IUnitPlayer* player = u.GetPlayer();
        if (player && hits && hits->TakeBodyLoot(*r, *player))
            return;
        NotifyPlayer(34);
        return;
    }
    if (CUnitServer* half = HalfOf(r))
        if (half->TameStep(u, his) == 0)
            NotifyPlayer(22);
}

int CUnitServer::TameStep(CUnit& tamer, float tamerSkill) {
    if (!unit_)
        return 1;
    CUnit& u = *unit_;
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    const float x = u.GetUnitStats().GetActionSkillWithItems(kSkillTame, u);
    // Each stage reached adds 10 to the skill to beat: with a skill of 20, the stages 0, 1 and 2
    // need more than 20, 30 and 40.
    const float v = 10.0f * float(tameState_) + x;
    // The negated comparison also refuses a skill that is not a number.
    if (u.HasPlayer() || !(v < tamerSkill)) {
        // Only a failure by the side that made the last successful step undoes the progress;
        // another side's failure leaves it standing.
        if (tamerSide_ == tamer.GetSide())
            Untame();
        if (hits)
            hits->OnAttack(tamer, u);
        return 0;
    }
    switch (tameState_) {
    case 0:
        // The mask loses the bit of the tamer's side. The unsigned remainder keeps the shift
        // within 0..31, so side 37 shares bit 5 with side 5.
        u.SetTargetMask(~(1u << (static_cast<std::uint32_t>(tamer.GetSide()) % 32u)));
        tameState_ = 1;
        break;
    case 1:
        // The old side must be saved before SetSide, since Untame gives it back from stage 2 on.
        sideBeforeTaming_ = u.GetSide();
        u.SetSide(tamer.GetSide());
        tameState_ = 2;
        break;
    case 2:
        // A tamer without a player stays at stage 2, though the step still counts as a success.
        if (IUnitPlayer* player = tamer.GetPlayer()) {
            // A player keeps one tamed unit: the ones it had go free.
            std::vector<CUnit*> owned;
            player->GetUnits(owned);
            for (CUnit* other : owned)
                if (other && other->GetHalf() && other->GetHalf()->GetTameState() != 0)
                    other->SetPlayer(nullptr);
            u.SetSide(tamer.GetSide());
            u.SetPlayer(player);
            logic_.AddMotivation(new CTamedMotivation);
            CPerceptionRecord& record = logic_.record;
            record.seen.clear();
            record.corpses.clear();
            tameState_ = 3;
        }
        break;
    default:
        break;
    }
    tamerSide_ = tamer.GetSide();
    logic_.StopAction();
    // A pending animation is kept; any other pending order gives way to standing, unless the unit
    // already stands.
    if (current_.type != kOrderStand && !pending_.IsAnimation()) {
        pending_.Clear();
        pending_.type = kOrderStand;
    }
    return 1;
}

void CUnitServer::Untame() {
    if (tameState_ == 0)
        return;
    logic_.RemoveMotivationsOfKind(kMotivationTamed);
    if (unit_) {
        unit_->SetPlayer(nullptr);
        unit_->SetTargetMask(0xFFFFFFFFu);
        // Stage 1 has changed only the target mask, and sideBeforeTaming_ is not set for this
        // taming until stage 2. The state is cleared last because it is read here.
        if (tameState_ >= 2)
            unit_->SetSide(sideBeforeTaming_);
    }
    tameState_ = 0;
}
