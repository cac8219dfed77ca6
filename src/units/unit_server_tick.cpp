// The server half's tick: the fall and clean-up of a dead unit; the
// regeneration, carried spell items, idle phrase, brain, order step and
// action step of a living one; and at the end the animation clock. Also the
// unit events, the list of carried spell items and the removal of objects
// the half refers to.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/ai_map.h"
#include "foundation/object_ref.h"
#include "foundation/random.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "mapobjects/server_halves.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"

namespace {

// Idle ticks before the unit may say its idle phrase.
constexpr std::int32_t kIdlePhraseAfter = 500;
// A spell that works by itself, and the prototype of healing.
constexpr std::int32_t kSelfWorkingSpell = CSpell::kTargetRuneC;
constexpr int kHealingPrototype = 24;
// The wait after a spell item fired whose spell lasts 3 ticks or less.
constexpr std::int32_t kShortSpellWait = 8;
// The regeneration counter's word in the map half's parameter block.
constexpr std::size_t kTickCounterWord = 1;

} // namespace

int CUnitServer::Segment() {
    if (!unit_)
        return 1;
    if (unit_->IsDead()) {
        Vector3 position = unit_->GetLocalPosition();
        if (position.z > 0.0f) {
            fallSpeed_ += 0.01f;
            position.z -= fallSpeed_;
            if (position.z < 0.0f)
                position.z = 0.0f;
            unit_->SetLocalPosition(position);
            unit_->MarkBlock(2);
        }
        if (!deathHandled_ && currentSequence_.Empty()) {
            deathHandled_ = 1;
            if (IUnitServerWorld* world = GetServerWorld())
                world->AnnounceBodyFallen(*unit_);
            IUnitPlayer* owner = unit_->GetPlayer();
            const bool ownHero = owner && owner->IsOwnHero(*unit_);
            unit_->SetPlayer(nullptr);
            if (ownHero) {
                owner->OnOwnHeroFallen(*unit_);
            } else {
                logic_.ResetTargets();
                alarm_.Init();
            }
            current_.Clear();
            pending_.Clear();
        }
    } else {
        Regenerate();
        TickSpellItems();
        if (unit_->HasPlayer()) {
            float margins[CUnit::kDetectionMargins];
            logic_.ComputeExposure(margins);
            unit_->SetDetectionMargins(margins);
            unit_->MarkBlock(12);
            ++idleCounter_;
            if (idleCounter_ > kIdlePhraseAfter && IsaacNextRandom() % 1001u == 0) {
                IUnitServerWorld* world = GetServerWorld();
                if (!world || world->GetAlertState(unit_->GetPlayer()) == 0) {
                    NotifyPlayer(41);
                    idleCounter_ = 400;
                } else {
                    idleCounter_ = 0;
                }
            }
        }
        // Steps leave a trace every tick the noise mask lets through: fast
        // movers every tick, units at rest every 16th.
        if (IUnitServerWorld* world = GetServerWorld()) {
            if ((world->GetTick() & stepNoiseMask_) == 0)
                if (CAIMap* map = world->GetAIMap())
                    map->GetStimulusMap().EmitStep(*unit_);
        }
        if (IPerceptionWorld* perceptionWorld = SharedPerceptionContext().world)
            alarm_.Step(*unit_, *perceptionWorld);
        logic_.ChooseMotivation();
        ExchangeEnemyClaims();
        const bool held = (unit_->GetFlags() & kUnitHeld) != 0;
        if (!held && !interrupted_ &&
            (actionState_ == kActionFollowRoute || actionState_ == kActionFollowRouteUnchecked ||
             actionState_ == kActionStandIdle || actionState_ == kActionStopped))
            ProcessOrders();
        StepActionState();
    }
    RunAnimationClock();
    return 1;
}

void CUnitServer::Regenerate() {
    CUnit& u = *unit_;
    ObjectParams params;
    if (!ReadUnitParams(u, params))
        return;
    // Mana comes back only while the unit stands without an order.
    const bool busy = current_.type != kOrderStand && current_.type != kOrderNone;
    CUnitStats stats = u.GetUnitStats();
    if (stats.Regenerate(params, u, busy, UnitPerks())) {
        WriteUnitParams(u, params);
        u.SetUnitStats(stats);
        Recalculate(0);
        u.MarkBlock(4);
    } else if (CMapObjectServer* half = u.GetServerHalf()) {
        // Only the counter moved: nothing to replicate.
        half->GetParameters().words[kTickCounterWord] = static_cast<std::uint32_t>(params.tickCounter);
    }
}

void CUnitServer::RebuildSpellItems() {
    if (!unit_)
        return;
    std::vector<IUnitItem*> held;
    std::vector<CSpell*> spells;
    unit_->CollectItems(held, spells);
    IUnitItem* wielded = GetWieldedWeapon();
    for (CarriedSpellItem& node : spellItems_)
        node.seen = 0;
    for (IUnitItem* link : held) {
        if (!link || (link->GetWeaponClass() >= 0 && link != wielded))
            continue;
        CItem* item = LinkedItem(link);
        const CSpell* spell = link->GetSpell();
        if (!item || !spell || !(spell->spellFlags & kSelfWorkingSpell))
            continue;
        const auto found = std::find_if(spellItems_.begin(), spellItems_.end(),
                                        [item](const CarriedSpellItem& node) { return node.item.Get() == item; });
        if (found != spellItems_.end()) {
            found->seen = 1;
        } else {
            CarriedSpellItem node;
            node.item.Attach(item);
            node.seen = 1;
            spellItems_.push_back(std::move(node));
        }
    }
    spellItems_.remove_if([](const CarriedSpellItem& node) { return node.seen == 0; });
}

void CUnitServer::TickSpellItems() {
    if (!unit_)
        return;
    IUnitServerWorld* world = GetServerWorld();
    // A cast may change what the unit holds, and so the list: walk the items
    // listed now, each found again in the list before it is used.
    std::vector<CObjectRef> listed;
    for (const CarriedSpellItem& node : spellItems_)
        listed.push_back(node.item);
    bool healed = false;
    for (const CObjectRef& entry : listed) {
        const auto node = std::find_if(spellItems_.begin(), spellItems_.end(),
                                       [&entry](const CarriedSpellItem& n) { return n.item.Get() == entry.Get(); });
        if (node == spellItems_.end())
            continue;
        if (node->countdown > 0) {
            --node->countdown;
            continue;
        }
        auto* item = dynamic_cast<CItem*>(entry.Get());
        CSpell* spell = item ? item->GetSpell() : nullptr;
        if (!spell || !(item->magicEnergy > spell->manaCost))
            continue;
        if (spell->GetPrototypeIndex() == kHealingPrototype) {
            ObjectParams params;
            const bool hurt = ReadUnitParams(*unit_, params) && params.hitPoints < params.maxHitPoints;
            if (healed || !hurt)
                continue;
            healed = true;
        }
        // The spell is cast again shortly before its effect runs out.
        const std::int64_t wait = std::int64_t(spell->effect.duration) - 3;
        node->countdown = wait > 0 ? std::int32_t(wait) : kShortSpellWait;
        item->magicEnergy -= spell->manaCost;
        if (world) {
            if (IUnitItem* link = LinkItem(item))
                world->MarkItemChanged(*unit_, *link, spell->manaCost);
            const Vector3 at = unit_->GetLocalPosition();
            world->ApplySpell(*spell, *unit_, at, unit_, at);
        }
    }
}

void CUnitServer::StepActionState() {
    held_ = 0;
    delayed_ = 0;
    if (!unit_)
        return;
    if (actionState_ == kActionCarryOut && !IsActionValid())
        EndAction(false);
    if (unit_->GetFlags() & kUnitHeld) {
        held_ = 1;
        requestedAnimation_ = -1;
        return;
    }
    if (interrupted_) {
        if (!currentSequence_.Empty()) {
            delayed_ = 1;
            requestedAnimation_ = -1;
            return;
        }
        ResumeSavedSequence();
        interrupted_ = 0;
    }
    switch (actionState_) {
    case kActionFollowRoute:
        SwitchWeapon();
        if (replan_ && !PlanRouteTo(route_.GetTarget(), routeBook_.lengthLimit))
            break;
        FollowRoute();
        break;
    case kActionFollowRouteUnchecked:
        SwitchWeapon();
        FollowRoute();
        break;
    case kActionStandIdle:
    case kActionPlayEndless:
        SwitchWeapon();
        HandleRequestedWhileStanding();
        break;
    case kActionPlayOnce:
        if (currentSequence_.Empty()) {
            SetActionState(kActionStopped);
            if (sequenceEnd_)
                sequenceEnd_(unit_);
            ProcessOrders();
        }
        break;
    case kActionCarryOut:
        StepAction();
        break;
    default:
        break;
    }
    requestedAnimation_ = -1;
}

int CUnitServer::NotifyPlayer(int code) {
    if (code < 0 || (code > 41 && code != 48))
        return 0;
    if (!unit_ || !unit_->HasPlayer())
        return 0;
    unit_->NotifyPlayer(code);
    return 1;
}

void CUnitServer::OnObjectRemoved(CMapObject* object) {
    if (!object)
        return;
    if (current_.target.Get() == object) {
        current_.Clear();
        if (pending_.type == kOrderNone)
            FinishOrder();
    }
    if (pending_.target.Get() == object && current_.type != kOrderStand && !pending_.IsAnimation()) {
        pending_.Clear();
        pending_.type = kOrderStand;
    }
    logic_.ForgetObject(object);
    if (blocking_.Get() == object) {
        waiting_ = 0;
        blocking_.Reset();
    }
}
