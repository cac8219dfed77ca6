// A recording stand-in for the parties of an exchange between players: the
// offered party is a money amount and a list of item blocks, the partner
// party what the last accepted rebuild made of the partner's blocks, and a
// snapshot a text of both. A block whose first byte is 0xEE does not read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/game_client_session.h"

namespace nettest {

class CRecordingTradeParties : public ILobbyTradeParties {
public:
    using Block = std::vector<std::uint8_t>;

    struct Snapshot : ITradeSnapshot {
        std::string text;
    };

    static std::string Describe(std::int32_t money, const std::vector<Block>& blocks) {
        std::string text = std::to_string(money) + ":";
        for (const Block& block : blocks) {
            text += "[";
            for (std::uint8_t byte : block)
                text += std::to_string(byte) + " ";
            text += "]";
        }
        return text;
    }

    std::int32_t GetOfferedMoney() override { return money; }
    std::vector<Block> EncodeOfferedItems() override { return offered; }
    bool RebuildPartnerParty(std::int32_t partnerMoney, const std::vector<Block>& blocks) override {
        ++rebuildCalls;
        for (const Block& block : blocks)
            if (!block.empty() && block[0] == 0xEE)
                return false;
        partner = Describe(partnerMoney, blocks);
        return true;
    }
    void ClearParties() override {
        ++clears;
        money = 0;
        offered.clear();
        partner = Describe(0, {});
    }
    std::unique_ptr<ITradeSnapshot> TakeSnapshot(const CParty*) override {
        auto snapshot = std::make_unique<Snapshot>();
        snapshot->text = "gives " + Describe(money, offered) + " takes " + partner;
        return snapshot;
    }
    void PerformExchange(ITradeSnapshot& snapshot) override {
        exchanges.push_back(static_cast<Snapshot&>(snapshot).text);
    }

    std::int32_t money = 0;
    std::vector<Block> offered;
    std::string partner = "none";
    int rebuildCalls = 0;
    int clears = 0;
    std::vector<std::string> exchanges;
};

} // namespace nettest
