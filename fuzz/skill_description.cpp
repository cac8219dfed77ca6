// Skill and perk requests as the skills and character panels make them,
// with any type, index, location and name, and hero values that may be NaN
// or beyond int: every text stays inside its frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/object_ref.h"
#include "gamedata/item.h"
#include "info_panel_fuzz_support.h"
#include "ui/ingame/items/skill_info_request.h"

namespace {

// Hero values read from the input, cycling through its floats.
class BytesHero : public ISkillInfoValues {
public:
    // Keeps only the pointer and size, so the input must outlive the hero.
    BytesHero(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    float GetStrengthShare() const override { return F(0); }
    float GetStrengthLoadValue() const override { return F(1); }
    float GetDexterityShare() const override { return F(2); }
    float GetDexteritySpeedValue() const override { return F(3); }
    float GetDexterity() const override { return F(4); }
    float GetIntelligence() const override { return F(5); }
    float GetSpellCostFactor() const override { return F(6); }
    // The long long constant widens the sum, so even the largest int skill cannot overflow it.
    int GetSkillLevel(int skill) const override { return I(7LL + skill); }
    int GetSkillEffectiveLevel(int skill) const override { return I(8LL + skill); }
    float GetSkillBonusValue() const override { return F(9); }
    int GetScienceLevel(int science) const override { return I(10LL + science); }
    int GetScienceEffectiveLevel(int science) const override { return I(11LL + science); }
    float GetLayerProtection(int location, int layer, int kind) const override {
        // Steps of 21 and 7 give each location three layers of seven kinds their own numbers:
        // location 1, layer 2, kind 3 reads value 12 + 21 + 14 + 3 = 50.
        return F(12LL + location * 21LL + layer * 7LL + kind);
    }
    int GetPerkCost(int record) const override { return I(13LL + record); }
    float GetSkillValue(int skill) const override { return F(14LL + skill); }
    float GetWeaponClassSkill(int weaponClass) const override { return F(15LL + weaponClass); }
    float GetWeaponClassPerkBonus(int weaponClass) const override { return F(16LL + weaponClass); }
    float GetWeaponBaseValue(const CItem&, bool defence) const override { return F(defence ? 17 : 18); }

private:
    // Reads the n-th four-byte word, wrapping n into range from either side. With 20 bytes there
    // are five words: n = 7 reads word 2 at offset 8, and n = -1 reads word 4 at offset 16. Input
    // shorter than one word gives 0, which also avoids dividing by zero.
    std::uint32_t Word(long long n) const {
        std::uint32_t w = 0;
        if (size_ >= 4) {
            const std::size_t words = size_ / 4;
            const std::size_t at =
                std::size_t((n % (long long)words + (long long)words) % (long long)words) * 4;
            std::memcpy(&w, data_ + at, 4);
        }
        return w;
    }
    // Copies the bits instead of converting the number, so NaN and infinity can come out.
    float F(long long n) const {
        const std::uint32_t w = Word(n);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    int I(long long n) const { return int(Word(n)); }

    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace

// Takes the request from the first 12 bytes and an optional name after them, while the hero reads
// its values from the whole input, those same bytes included. The request is then written into a
// checking sink.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InfoPanelFuzzWorld& world = InfoPanelFuzzWorld::Get();
    if (size < 12)
        return 0;
    SkillInfoRequest request;
    std::int32_t words[3];
    std::memcpy(words, data, 12);
    // Small types most of the time, so every row is reached.
    request.type = words[0] % 9 == 8 ? words[0] : words[0] % 9;
    // A multiple of 4 passes through whole, however large or negative; other values shrink to
    // between -7 and 7. So 16 stays 16, 13 becomes 5 and -5 stays -5. The location below works the
    // same way.
    request.index = words[1] % 4 == 0 ? words[1] : words[1] % 8;
    request.location = words[2] % 4 == 0 ? words[2] : words[2] % 8;
    // Byte 12 asks for a name of 0 to 23 bytes starting at byte 13, cut to what is left. With 20
    // bytes of input, a request for 15 is cut to 7.
    std::size_t nameLength = size > 12 ? data[12] % 24 : 0;
    if (13 + nameLength > size)
        nameLength = size - 13 > 0 && size > 13 ? size - 13 : 0;
    request.name.assign(reinterpret_cast<const char*>(data) + 13, size > 13 ? nameLength : 0);
    const BytesHero hero(data, size);
    // Bit 8 of the first word leaves the hero out, so requests without one are covered too.
    request.hero = (words[0] & 0x100) ? nullptr : &hero;
    // The request carries a plain item pointer, so this reference is declared outside the block to
    // hold the item until the text is written.
    CObjectRef hold;
    if (words[1] & 0x100) {
        hold.Assign(world.items.itemManager.CreateItemByIndex(kItemKindWeapon, (words[2] >> 8) & 1, 0, -1));
        request.item = static_cast<CItem*>(hold.Get());
    }
    CheckingSink sink;
    CInfoLayoutWriter(sink, world.texts.get(), world.labels).WriteSkillInfo(request);
    // A sink still open once the writer has finished counts as a failure.
    if (sink.open)
        std::abort();
    return 0;
}
