/*
 * Plans the status panel's heads as plain data, with position, texture cell and resource names,
 * and maps status and offer values to text keys. It draws nothing and keeps no state.
 */
#include "ui/screens/status_heads.h"

#include <cstdio>

std::vector<StatusHead> PlanStatusHeads(const std::vector<StatusPlayer>& players) {
    std::vector<StatusHead> heads;
    for (std::size_t n = 0; n < players.size() && n < kMaxStatusHeads; ++n) {
        const StatusPlayer& p = players[n];
        StatusHead h;
        // Head 0 is at 744 and head 5 at 464.
        h.left = 744 - 56 * static_cast<int>(n);
        h.newTexture = n % 4 == 0;
        // Four heads share a texture as a 2 by 2 grid: heads 0 to 3 take (0,0), (128,0), (0,128)
        // and (128,128), and head 4 starts a new one.
        h.cellX = (n % 4 == 1 || n % 4 == 3) ? 128 : 0;
        h.cellY = n % 4 >= 2 ? 128 : 0;
        if (p.hasPrototype) {
            const char* gender = p.model == "unhuma" ? "m" : p.model == "unhufe" ? "f" : "";
            char buffer[160];
            // Model "unhufe" with head 2 and face 7 gives "infaunhufeme3face" and "facef07". The
            // largest int is not raised, which would overflow.
            std::snprintf(buffer, sizeof buffer, "infa%.64s%s%dface", p.model.c_str(), "me",
                          p.headNumber + (p.headNumber < 2147483647 ? 1 : 0));
            h.figure = buffer;
            std::snprintf(buffer, sizeof buffer, "face%s%02d", gender, p.faceNumber);
            h.picture = buffer;
        }
        heads.push_back(std::move(h));
    }
    return heads;
}

const char* StatusTextKey(int status) {
    switch (status) {
    case 0:
        return "lmp_status_zone";
    case 1:
        return "lmp_status_base";
    case 2:
        return "lmp_status_camp";
    case 3:
    case 4:
        return "lmp_status_connect";
    default:
        return nullptr;
    }
}

const char* OfferTextKey(bool weOffer, bool theyOffer) {
    if (theyOffer)
        return "lmp_exch_they_offer";
    return weOffer ? "lmp_exch_we_offer" : nullptr;
}
