// What the orders, routes and actions ask the animation choice to show.
// The choice itself (keys, records, sequences, the queue's clock) is not
// wired in yet: until it is, these leave the unit's replicated animation
// as it is, which the client shows as its standing idle.
#include "units/unit.h"
#include "units/unit_server.h"

void CUnitServer::ShowStand(bool /*randomPhase*/) {}

void CUnitServer::ShowStandForTurn() {}

void CUnitServer::ShowWalk(bool /*resumeOnly*/) {}

void CUnitServer::ShowTransition(const PostureState& /*from*/, const PostureState& /*to*/) {}

void CUnitServer::PlayOrderAnimation(std::int32_t /*index*/, bool /*endless*/) {
    StandStill();
    actionState_ = kActionPlayOnce;
}

bool CUnitServer::HandleRequestedWhileMoving(bool /*turning*/) {
    return false;
}

void CUnitServer::HandleRequestedWhileStanding() {}

void CUnitServer::ResumeSavedSequence() {
    currentSequence_ = savedSequence_;
    savedSequence_.Clear();
}

void CUnitServer::RunAnimationClock() {}
