// Hits on a unit in the server world: the hit decision, protections, damage
// and the replicated marks, the death of the unit with its reward, witnesses
// and fall, the reaction of a survivor, healing, and the enemy claims that
// allies exchange every tick.
#include <cmath>
#include <limits>
#include <string>

#include "gamedata/perks_database.h"
#include "mapobjects/server_halves.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_hit_world.h"
#include "units/unit_prototype_block.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"

namespace {

// Set on a unit of a network game that died.
constexpr std::int32_t kUnitDiedInNetworkGame = 0x20000000;
// A skill of this size, either sign, marks a hit settled beforehand, and OnAttacked then leaves
// out DecideHit. The sign gives the result in the later comparison with defence: the positive
// value always lands, the negative one always misses.
constexpr float kDecided = std::numeric_limits<float>::max();

// Gives null for a null object and for one of another class code, so callers can pass whatever
// struck and test only the result. The static cast rests on the class code check.
CUnit* AsUnit(CMapObject* object) {
    return object && object->GetClassCode() == CUnit::kClassCode ? static_cast<CUnit*>(object) : nullptr;
}

// Null goes through, so this can be chained after AsUnit without a test in between.
CUnitServer* HalfOf(CUnit* unit) {
    return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

// Serves the log line only. The table covers 0 to 6; a location outside that range gives "xz"
// instead of reading past its end.
const char* LocationWord(std::int32_t location) {
    static const char* const kWords[] = {"Head!", "Body", "LHand", "RHand", "LLeg", "RLeg", "all"};
    return location >= 0 && location <= 6 ? kWords[location] : "xz";
}

} // namespace

// The unit's map-object parameters live in its map half; a unit without one
// (not in a server world) is fought on a scratch copy and never dies of it.
bool ReadUnitParams(CUnit& unit, ObjectParams& out) {
    // A false return means the values in out are not to be relied on; callers that go on
    // regardless must not write them back.
    CMapObjectServer* half = unit.GetServerHalf();
    return half && ObjectParamsFromBlock(half->GetParameters(), out);
}

void WriteUnitParams(CUnit& unit, const ObjectParams& params) {
    // Without a map half the values are silently dropped.
    if (CMapObjectServer* half = unit.GetServerHalf())
        half->SetParameters(BlockFromObjectParams(params));
}

const IPerkSource* UnitPerks() {
    // Built on the first call and shared by later ones, so the returned pointer stays good after
    // the function ends and callers don't own it.
    static const CPerksDatabaseSource perks(GetPerksDatabase());
    return &perks;
}

int CUnitServer::TakeBlow(const HitRecord& blow, CUnit* attacker, CMapObject* attackingObject) {
    // OnAttacked may change the record while deciding the hit, so it gets a copy and the caller's
    // blow stays as it was.
    HitRecord hit = blow;
    return OnAttacked(hit, attacker, attackingObject);
}

// Returns 1 only when the hit did damage. A miss, a blow the armour took whole, a protected player
// and a missing unit all give 0. The attacker is the one reacted to, while attackingObject decides
// the player protection and who earns the experience.
int CUnitServer::OnAttacked(HitRecord& hit, CMapObject* attacker, CMapObject* attackingObject) {
    if (!unit_)
        return 0;
    CUnit& u = *unit_;
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    // Both answers are taken before the hit is applied, because the code after the damage needs
    // the state from before it: whether this blow did the killing, and whether the victim belonged
    // to a player.
    const bool wasDead = u.IsDead();
    const bool hadPlayer = u.HasPlayer();
    if (!(std::fabs(hit.skill) >= kDecided))
        DecideHit(hit, HalfOf(AsUnit(attacker)));
    if (!wasDead) {
        if (hits)
            hits->ActivateObject(u);
        AiLog << "Unit " << u.GetKey() << " was attacked by ";
        if (attacker)
            AiLog << attacker->GetKey();
        else
            AiLog << "xz";
        AiLog << " skill=" << hit.skill << " damage=" << hit.amount;
        if (hit.backstabPower > 1.0f)
            AiLog << " backstab with power=" << hit.backstabPower;
        if (hit.calledShot)
            AiLog << " called shot";
        AiLog << " destHL=" << LocationWord(hit.location) << std::endl;
    }
    CUnit* striker = AsUnit(attacker);
    CUnit* onBehalf = AsUnit(attackingObject);
    if (hadPlayer) {
        // The protections come after the hit is decided and logged, so a protected unit is still
        // activated and named in the log, but takes no damage and doesn't react.
        if (world && (world->GetGodModeLevel(u.GetPlayer()) != 0 || world->IsGodMode(u.GetPlayer())))
            return 0;
        // Units of different players never hurt each other.
        if (onBehalf && onBehalf->HasPlayer() && onBehalf->GetPlayer() != u.GetPlayer())
            return 0;
    }
    CombatParams own;
    GetCombatParams(own);
    // A backstab with power above 1 is measured against defence 0, so it misses only if its skill
    // is negative.
    const float defence = hit.backstabPower > 1.0f ? 0.0f : float(own.defence);
    // Equal values land: skill 40 against defence 40 is a hit, skill 39 is a miss.
    if (!(defence > hit.skill)) {
        // The flag is stored on the unit before ApplyArmourSpells runs, and the stats are read
        // again after it. Going on with the first copy would overwrite whatever that call changed
        // on the unit once the stats are set below.
        CUnitStats stats = u.GetUnitStats();
        stats.hitFlags |= 0x10u;
        u.SetUnitStats(stats);
        u.MarkBlock(4);
        ApplyArmourSpells(true);
        stats = u.GetUnitStats();
        ObjectParams params;
        const bool haveParams = ReadUnitParams(u, params);
        IUnitItem* weapon = striker ? striker->GetWeapon(striker->GetCurrentWeapon()) : nullptr;
        HitContext context{u, params, weapon ? weapon->GetWear() : nullptr, striker, GetRulesConfig(),
                           world ? world->GetDifficulty() : 0};
        const bool damaged = ApplyHit(stats, context, hit);
        if (damaged) {
            // Elemental damage, or a blow without a striking unit, keeps sound 7. A striker of
            // type 50 gives its weapon's class, or its bare-hand class when there is no weapon or
            // the class is negative. Other strikers give their prototype index plus 16, so index 3
            // gives 19.
            std::uint16_t sound = 7;
            if (striker && !hit.HasElementalDamage()) {
                if (striker->GetType() == 50) {
                    const int weaponClass = weapon ? weapon->GetWeaponClass() : -1;
                    sound = static_cast<std::uint16_t>(weaponClass >= 0
                                                           ? weaponClass
                                                           : striker->GetUnitStats().bareHandClass);
                } else {
                    sound = static_cast<std::uint16_t>(striker->GetPrototypeIndex() + 16);
                }
            }
            // Derived values are worked out on the local copies first, then both copies are
            // stored. The parameters must be written before OnDamagedToDeath, which asks the map
            // half whether the unit is dead.
            stats.RecalculateForUnit(params, u, GetRulesConfig(), UnitPerks());
            if (haveParams)
                WriteUnitParams(u, params);
            u.SetUnitStats(stats);
            u.GetPackedStats().hitSound = sound;
            u.MarkBlock(0);
            u.MarkBlock(4);
            // A body can still be damaged, but its death, with reward, witnesses and fall, must
            // not run a second time.
            if (wasDead)
                return 1;
            OnDamagedToDeath(attacker, hit.directionOverride);
            // Experience is given only for a death by this blow, struck on behalf of a player's
            // unit against a unit without a player. In a network game no single player is named as
            // the receiver.
            if (u.IsDead() && onBehalf && onBehalf->HasPlayer() && !hadPlayer && hits) {
                const UnitPrototype* prototype = u.GetPrototypeRecord();
                const float experience = prototype ? prototype->experience : 0.0f;
                hits->GiveExperience(hits->IsNetworkGame() ? nullptr : onBehalf->GetPlayer(), experience);
            }
            return 1;
        }
        // Wear and hit flags stand even when the armour took it all.
        if (haveParams)
            WriteUnitParams(u, params);
        u.SetUnitStats(stats);
    }
    // Reached by a miss and by a blow that did no damage, so the victim still answers the attempt.
    // A damaging blow gets the same two calls from OnDamagedToDeath if the unit survives.
    if (striker && hits)
        hits->OnAttack(*striker, u);
    logic_.ReactToAttacker(attacker);
    return 0;
}

// Handles both outcomes of a damaging blow: the dead branch returns early, and the rest is the
// survivor's reaction. A unit without a map half always takes the survivor's path.
void CUnitServer::OnDamagedToDeath(CMapObject* killer, std::int32_t directionOverride) {
    if (!unit_)
        return;
    CUnit& u = *unit_;
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    CUnit* k = AsUnit(killer);
    CMapObjectServer* params = u.GetServerHalf();
    if (params && params->IsDead()) {
        if (killer) {
            if (k && k->HasPlayer()) {
                k->GetPlayer()->OnUnitEvent(*k, 48);
            } else if (u.HasPlayer()) {
                if (CUnitServer* killerHalf = HalfOf(k))
                    killerHalf->GetAlarmState().Raise(9);
            }
            if (k) {
                // The candidates are copied into a plain list, null references included;
                // OnMurderSeen passes over those.
                std::vector<CMapObject*> nearby;
                for (const CObjectRef& ref : logic_.record.candidates)
                    nearby.push_back(static_cast<CMapObject*>(ref.Get()));
                OnMurderSeen(nearby, u, *k);
                nearby.clear();
                if (CUnitServer* killerHalf = HalfOf(k))
                    for (const CObjectRef& ref : killerHalf->GetLogic().record.candidates)
                        nearby.push_back(static_cast<CMapObject*>(ref.Get()));
                // The second round goes through the killer's own surroundings with the killer as
                // the thing seen. Whoever passes that test sees the killer already, so this round
                // adds nobody to a seen list and only reports the attack.
                OnMurderSeen(nearby, *k, *k);
            }
        }
        {
            // Clearing the size effects asks for a refit; a falling body
            // takes none.
            const std::uint8_t blocked = refitBlocked_;
            // The earlier value is put back afterwards, not zero, so a block that was already in
            // force stays in force.
            refitBlocked_ = 1;
            u.ClearEffects();
            refitBlocked_ = blocked;
        }
        SetDead(true);
        AiLog << "Unit " << u.GetKey() << " damaged to death" << std::endl;
        AnimSequence fall;
        BuildReactionSequence(fall, GetHitDirectionKey(directionOverride ? nullptr : killer), true, false);
        held_ = 0;
        delayed_ = 0;
        PlaySequenceOnce(fall);
        if (hits)
            hits->ForgetTraces(u);
        if (IUnitPlayer* player = u.GetPlayer()) {
            std::vector<CUnit*> mates;
            player->GetUnits(mates);
            for (CUnit* mate : mates) {
                if (mate == &u)
                    continue;
                if (CUnitServer* half = HalfOf(mate)) {
                    CPerceptionRecord& record = half->GetLogic().record;
                    // The test keeps the dead unit from being listed twice as a corpse.
                    if (!record.IsCorpse(&u))
                        record.corpses.emplace_back(&u);
                }
                break;
            }
        }
        if (hits && hits->IsNetworkGame())
            u.SetFlags(u.GetFlags() | kUnitDiedInNetworkGame);
        return;
    }
    ApplyArmourSpells(false);
    if (k && hits)
        hits->OnAttack(*k, u);
    logic_.ReactToAttacker(killer);
    // The flag has to be set first, since ExchangeEnemyClaims returns at once without it and
    // clears it when it runs.
    u.SetFlags(u.GetFlags() | kUnitHostilityChanged);
    ExchangeEnemyClaims();
    if (!interrupted_)
        requestedAnimation_ =
            static_cast<std::int32_t>(directionOverride ? 0u : GetHitDirectionKey(killer));
}

// Witnesses are units whose friends include the side of the unit this is called on, the victim in
// both calls. Each is flagged and has its sight refreshed before the test, so the test reads the
// refreshed record. One that sees the given unit also gets the killer into its seen list, and the
// killer then counts as attacking it.
void CUnitServer::OnMurderSeen(const std::vector<CMapObject*>& nearby, CUnit& seen, CUnit& killer) {
    if (!unit_)
        return;
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    const int victimSide = unit_->GetSide();
    for (CMapObject* object : nearby) {
        CUnit* w = AsUnit(object);
        if (!w)
            continue;
        // Without a hit world a side is friendly only to itself: side 3 gives mask 8. Masking with
        // 31 keeps the shift within the 32 bits.
        const std::uint32_t friends = hits ? hits->GetFriendMask(w->GetSide()) : 1u << (w->GetSide() & 31);
        if (!(friends & (1u << (victimSide & 31))))
            continue;
        w->SetFlags(w->GetFlags() | kFlagForcedToSee);
        if (hits)
            hits->RefreshSight(*w);
        CUnitServer* half = HalfOf(w);
        if (!half)
            continue;
        CPerceptionRecord& record = half->GetLogic().record;
        if (!record.IsSeen(&seen))
            continue;
        if (!record.IsSeen(&killer)) {
            record.seen.emplace_back(&killer);
            AiLog << "Unit " << w->GetKey() << " has seen murder and is forced to see unit " << killer.GetKey()
                  << std::endl;
        }
        if (hits)
            hits->OnAttack(killer, *w);
    }
}

// Sides are a bit mask, one bit for each player number: 0x12 names players 1 and 4. The claim goes
// into knownEnemySides_ and a brain event; the unit's own enemy sides are not changed here.
void CUnitServer::ClaimEnemies(CUnit& claimer, std::uint32_t sides) {
    knownEnemySides_ |= sides;
    std::string text;
    for (int i = 0; i < 32; ++i)
        if (sides & (1u << i))
            text += "Unit " + std::to_string(claimer.GetKey()) + " claims that player " + std::to_string(i) +
                    " are enemies! ";
    logic_.record.AddEvent(30, static_cast<std::int32_t>(sides), text);
}

void CUnitServer::AddEnemySides(std::uint32_t sides) {
    if (unit_)
        unit_->AddEnemySides(sides);
}

void CUnitServer::ExchangeEnemyClaims() {
    if (!unit_ || !(unit_->GetFlags() & kUnitHostilityChanged))
        return;
    CUnit& u = *unit_;
    // Cleared before the work, so a change of hostility raised during the exchange is kept for the
    // next call.
    u.SetFlags(u.GetFlags() & ~kUnitHostilityChanged);
    // The unit's own enemies count as known, so no neighbour claims them back to it below.
    knownEnemySides_ |= u.GetEnemySides();
    IUnitServerWorld* world = GetServerWorld();
    IUnitHitWorld* hits = world ? world->GetHitWorld() : nullptr;
    const std::uint32_t friends = hits ? hits->GetFriendMask(u.GetSide()) : 1u << (u.GetSide() & 31);
    const float radius = logic_.callForHelpRadius;
    const Vector3 p = u.GetLocalPosition();
    // The list is copied: a claim may change what the brains hold. Only the
    // candidates within the radius are worth the copy (a claim moves no one).
    std::vector<CObjectRef> nearby;
    for (const CObjectRef& ref : logic_.record.candidates) {
        if (!ref.Get())
            continue;
        const Vector3 q = static_cast<CMapObject*>(ref.Get())->GetLocalPosition();
        const float dx = p.x - q.x, dy = p.y - q.y;
        // Distance is measured on the ground plane, height left out: offsets 3 and 4 make 5, which
        // is inside a radius of 6. A candidate exactly at the radius is left out.
        if (std::sqrt(dx * dx + dy * dy) < radius)
            nearby.push_back(ref);
    }
    for (const CObjectRef& ref : nearby) {
        CUnit* n = AsUnit(static_cast<CMapObject*>(ref.Get()));
        CUnitServer* half = HalfOf(n);
        if (!half || n == &u || !(friends & (1u << (n->GetSide() & 31))))
            continue;
        const Vector3 q = n->GetLocalPosition();
        const float dx = p.x - q.x, dy = p.y - q.y;
        if (!(std::sqrt(dx * dx + dy * dy) < radius))
            continue;
        if (u.GetEnemySides() == half->knownEnemySides_)
            continue;
        // Only sides new to the receiver are sent: own enemies 6 against known 2 leave 4, player 2
        // alone. The mask comes from the unit's enemy sides, not from knownEnemySides_, so hearsay
        // is not passed on as its own claim.
        const std::uint32_t toThem = u.GetEnemySides() & ~half->knownEnemySides_;
        if (toThem)
            half->ClaimEnemies(u, toThem);
        // knownEnemySides_ is read anew for each neighbour, and ClaimEnemies extends it, so a side
        // claimed by one ally is not claimed again by the next.
        const std::uint32_t toUs = n->GetEnemySides() & ~knownEnemySides_;
        if (toUs)
            ClaimEnemies(*n, toUs);
    }
}

// Returns 1 in every case, even without a unit, so the result doesn't tell whether anything was
// healed.
int CUnitServer::OnHealed(float amount) {
    if (!unit_)
        return 1;
    CUnit& u = *unit_;
    CUnitStats stats = u.GetUnitStats();
    ObjectParams params;
    const bool haveParams = ReadUnitParams(u, params);
    // Healing works on local copies and the derived values follow from the healed state, so the
    // recalculation comes after it and before anything is stored. If the parameters could not be
    // read, only the stats are kept.
    stats.Heal(params, amount);
    stats.RecalculateForUnit(params, u, GetRulesConfig(), UnitPerks());
    if (haveParams)
        WriteUnitParams(u, params);
    u.SetUnitStats(stats);
    u.MarkBlock(0);
    u.MarkBlock(4);
    AiLog << "Unit " << u.GetKey() << " was healed" << std::endl;
    return 1;
}
