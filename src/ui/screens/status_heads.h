// The heads of the multiplayer status panel: one per session player shown,
// the local player first and rightmost, each 56 virtual pixels further left.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct StatusPlayer {
    std::string name;
    // The hero kind names a prototype of the units database; without one
    // the head is a flat quad with a white cell.
    bool hasPrototype = false;
    std::string model;
    int headNumber = 0;
    int faceNumber = 0;
};

struct StatusHead {
    // Left edge of the head's 56-pixel column: 744 - 56n.
    int left = 0;
    // Empty figure: the flat quad over (left, 0)-(left + 56, 60).
    std::string figure;
    // Empty picture: the cell stays white.
    std::string picture;
    // A new 256x256 texture begins with this head (every fourth).
    bool newTexture = false;
    int cellX = 0;
    int cellY = 0;
};

// Six heads fit the panel's text; later players get none, so that heads,
// hot areas and entries stay one to one.
constexpr std::size_t kMaxStatusHeads = 6;

// One head per player, in order, at most kMaxStatusHeads.
std::vector<StatusHead> PlanStatusHeads(const std::vector<StatusPlayer>& players);

// The text key of a status word (0 zone, 1 base, 2 camp, 3 and 4
// connecting); null for any other word.
const char* StatusTextKey(int status);
// The second line under a head: "lmp_exch_they_offer" when that player
// offers the local one an exchange, else "lmp_exch_we_offer" when the local
// player's offer names that player, else null.
const char* OfferTextKey(bool weOffer, bool theyOffer);
