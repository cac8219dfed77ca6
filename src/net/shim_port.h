// A datagram port between a session and its real one that drops, copies or
// holds back outgoing datagrams as a seeded generator decides: tests put it
// under a link to try the link's recovery, and test runs of the game switch
// it on for the client session.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/datagram_port.h"

// How the shim treats the datagrams it sends: each is lost with `loss`, sent
// twice with `copies`, and held back for 0 to reorder - 1 later sends.
struct ShimSettings {
    std::uint32_t seed = 0;
    double loss = 0.0;
    double copies = 0.0;
    int reorder = 1;
};

// "SEED,LOSS,COPIES,REORDER", e.g. "7,0.05,0.05,3": chances in [0, 1), a
// reorder window of 1 to 64 sends. False (settings unchanged) for anything else.
bool ParseShimSettings(const std::string& text, ShimSettings& out);

class CShimDatagramPort : public IDatagramPort {
public:
    CShimDatagramPort(std::unique_ptr<IDatagramPort> inner, std::uint32_t seed, double loss, double copies,
                      int reorder)
        : inner_(std::move(inner)), random_(seed), loss_(loss), copies_(copies), reorder_(reorder) {}
    CShimDatagramPort(std::unique_ptr<IDatagramPort> inner, const ShimSettings& settings)
        : CShimDatagramPort(std::move(inner), settings.seed, settings.loss, settings.copies, settings.reorder) {}

    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        Advance();
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::uniform_int_distribution<int> delay(0, reorder_ > 1 ? reorder_ - 1 : 0);
        if (chance(random_) < loss_) {
            ++dropped;
            return true;
        }
        const int copies = chance(random_) < copies_ ? 2 : 1;
        copied += copies - 1;
        for (int i = 0; i < copies; ++i) {
            const int wait = reorder_ > 1 ? delay(random_) : 0;
            if (wait == 0)
                inner_->SendTo(address, data, size);
            else
                held_.push_back({address, std::vector<std::uint8_t>(data, data + size), wait});
        }
        return true;
    }
    // A session that finds nothing more to receive ends its update: held
    // datagrams move on then too, so a side that sends little still lets
    // them go.
    CUdpSocket::ReceiveResult Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) override {
        const CUdpSocket::ReceiveResult result = inner_->Receive(from, datagram);
        if (result == CUdpSocket::ReceiveResult::kNone)
            Advance();
        return result;
    }
    bool IsLanAddress(const CNetAddress& address) override { return inner_->IsLanAddress(address); }
    std::vector<CNetAddress> GetBroadcastList() override { return inner_->GetBroadcastList(); }
    IDatagramPort& GetInner() { return *inner_; }

    int dropped = 0;
    int copied = 0;

private:
    void Advance() {
        for (Held& held : held_)
            --held.countdown;
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->countdown <= 0) {
                inner_->SendTo(it->to, it->bytes.data(), it->bytes.size());
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
    }

    struct Held {
        CNetAddress to;
        std::vector<std::uint8_t> bytes;
        int countdown;
    };
    std::unique_ptr<IDatagramPort> inner_;
    std::mt19937 random_;
    double loss_;
    double copies_;
    int reorder_;
    std::vector<Held> held_;
};
