// The client half's looks: armour and weapon ids, the figure parts they
// bring, wounds, the mouth and the values that depend on what is worn.
#include <algorithm>
#include <cmath>

#include "foundation/named_variables.h"
#include "foundation/string_helpers.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/object3d_client.h"
#include "models/figure.h"
#include "models/model_set.h"
#include "platform/display.h"
#include "render/dx_direct_draw.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "units/units_database.h"
#include "services/settings.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_client.h"

namespace {

// The figure parts each of the three body kinds of armour replaces.
const std::vector<std::string>& ArmorRow(int kind) {
    static const std::vector<std::string> rows[3] = {
        {"hr", "hd"},
        {"bd", "rh1", "rh2", "rh3", "lh1", "lh2", "lh3"},
        {"hp", "rl1", "rl2", "rl3", "ll1", "ll2", "ll3"},
    };
    // The index isn't checked here. ApplyArmorRow is reached only for kinds 0 to 2, because
    // PutOnArmor and TakeOffArmor return before it for kinds 3 and up.
    return rows[kind];
}

// An item id packs two table indices: the prototype in the high 16 bits and the material in the
// low 16. 0x00050002 is prototype 5 in material 2. A half of 0xFFFF means that index is absent, so
// the id can't be looked up.
bool HasNoHalf(std::uint32_t id) {
    return (id >> 16) == 0xFFFFu || (id & 0xFFFFu) == 0xFFFFu;
}

// The precision pads to two digits and never cuts: 5 gives "05", 12 gives "12" and 123 stays
// "123". Text beyond 31 characters is truncated by snprintf, so prefixes have to stay short.
std::string Format2(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.2d", prefix, n);
    return text;
}

} // namespace

namespace unitclient {

// Grades one body location from 0 (no wound shown) to 3 (worst). With a maximum of 40, 1 point or
// fewer gives 3, 2 to 13 give 2, 14 to 29 give 1, and 30 or more give 0. A zero state or a zero
// maximum gives 0, which also keeps the division below valid.
int WoundLevel(std::int32_t state, std::int32_t hitPoints, std::int32_t maximum) {
    if (state == 0 || maximum == 0)
        return 0;
    const float x = float(hitPoints) / float(maximum);
    // Full health has to be tested before the last-point test: with a maximum of 1, a healthy
    // location has x = 1 and 1 / maximum = 1, and would otherwise be graded 3.
    if (x == 1.0f)
        return 0;
    if (x <= 1.0f / float(maximum))
        return 3;
    if (x <= 0.33f)
        return 2;
    if (x < 0.75f)
        return 1;
    return 0;
}

// Works out which rectangle of the mouth texture goes where on the skin. The area holds x, y,
// width and height in units of a skin 256 pixels wide, and s scales them to the real skin. On
// false, out is left untouched.
bool MouthFrameCopy(int skinWidth, int skinHeight, int mouthWidth, int mouthHeight,
                    const std::int32_t (&area)[4], bool open, MouthCopy& out) {
    const int s = skinWidth / 256;
    // A skin narrower than 256 pixels has no mouth scale.
    if (s <= 0)
        return false;
    // Widened to 64 bits because the area comes from data: the sums and products below could
    // overflow 32 bits before the clipping brings them into range.
    const std::int64_t x = area[0], y = area[1], w = area[2], h = area[3];
    if (w <= 0 || h <= 0)
        return false;
    // The texture holds the open frame directly above the closed one, and k is the unscaled row
    // where the open one starts. With s = 1, a mouth texture 64 high and h = 24, k is 16: the open
    // frame takes rows 16 to 40 and the closed one 40 to 64.
    const std::int64_t k = (std::int64_t(mouthHeight / s) - 2 * h) / s;
    MouthCopy c;
    std::int64_t top = open ? k * s : (k + h) * s;
    std::int64_t bottom = open ? (k + h) * s : (k + 2 * h) * s;
    std::int64_t left = 0, right = w * s;
    // The area's y counts up from the bottom edge of the skin, while surface rows count down from
    // the top, hence the flip. With s = 1, y = 60 and h = 24 the frame lands at row 172.
    std::int64_t dx = x * s, dy = (256 - y - h) * s;
    // Clip against the mouth texture, then the skin, moving the other side
    // along.
    auto clip = [](std::int64_t& lo, std::int64_t& hi, std::int64_t& d, std::int64_t size) {
        // Cutting rows or columns off the front of the source moves the destination by the same
        // amount, so the remaining pixels keep their place. A top of -16 with dy = 172 becomes a
        // top of 0 with dy = 188.
        if (lo < 0) {
            d -= lo;
            lo = 0;
        }
        if (hi > size)
            hi = size;
    };
    clip(left, right, dx, mouthWidth);
    clip(top, bottom, dy, mouthHeight);
    // The reverse case: a destination that starts before the skin's edge skips that many source
    // pixels. A dx of -5 becomes 0 and left grows by 5.
    if (dx < 0) {
        left -= dx;
        dx = 0;
    }
    if (dy < 0) {
        top -= dy;
        dy = 0;
    }
    // The far edges are cut last, since they depend on the final left, top, dx and dy. A
    // destination wholly past the skin makes right fall to left or below, which the next test
    // rejects.
    right = std::min(right, left + (skinWidth - dx));
    bottom = std::min(bottom, top + (skinHeight - dy));
    if (right <= left || bottom <= top)
        return false;
    c.srcLeft = int(left);
    c.srcTop = int(top);
    c.srcRight = int(right);
    c.srcBottom = int(bottom);
    c.dstX = int(dx);
    c.dstY = int(dy);
    out = c;
    return true;
}

// Gives the same copy for the next smaller mip level, clipped again to that level's sizes. The
// result is built in a local first, because ShowMouthFrame passes the same object as in and out.
bool HalveMouthCopy(const MouthCopy& in, int skinWidth, int skinHeight, int mouthWidth, int mouthHeight,
                    MouthCopy& out) {
    // Shifting rounds odd edges down, so a narrow rectangle can vanish: columns 4 to 5 become 2 to
    // 2, and the function returns false.
    MouthCopy c{in.srcLeft >> 1,   in.srcTop >> 1, in.srcRight >> 1,
                in.srcBottom >> 1, in.dstX >> 1,   in.dstY >> 1};
    c.srcRight = std::min(c.srcRight, mouthWidth);
    c.srcBottom = std::min(c.srcBottom, mouthHeight);
    c.srcRight = std::min(c.srcRight, c.srcLeft + (skinWidth - c.dstX));
    c.srcBottom = std::min(c.srcBottom, c.srcTop + (skinHeight - c.dstY));
    if (c.srcRight <= c.srcLeft || c.srcBottom <= c.srcTop)
        return false;
    out = c;
    return true;
}

} // namespace unitclient

// Splits the id into its armour prototype and material and returns the prototype only when both
// exist. The material pointer is optional and is written only on success, so callers should preset
// it.
const ArmorPrototype* CUnitClientSpecific::ArmorOf(std::uint32_t id, const ItemMaterial** material) {
    if (id == kNoItem || HasNoHalf(id))
        return nullptr;
    const ItemsDatabase& items = GetItemsDatabase();
    const ArmorPrototype* p = items.Armors().At(int(id >> 16));
    const ItemMaterial* m = items.Materials().At(int(id & 0xFFFFu));
    if (!p || !m)
        return nullptr;
    if (material)
        *material = m;
    return p;
}

// The weapon counterpart of ArmorOf, with the same rules for the id's halves and for the optional
// material. A null result also serves the callers as the test for an empty hand.
const WeaponPrototype* CUnitClientSpecific::WeaponOf(std::uint32_t id, const ItemMaterial** material) {
    if (id == kNoItem || HasNoHalf(id))
        return nullptr;
    const ItemsDatabase& items = GetItemsDatabase();
    const WeaponPrototype* p = items.Weapons().At(int(id >> 16));
    const ItemMaterial* m = items.Materials().At(int(id & 0xFFFFu));
    if (!p || !m)
        return nullptr;
    if (material)
        *material = m;
    return p;
}

// A bound unit decides which slot is in use; shownWeapon_ stands in only while there is no unit.
// Any slot outside 0 to 3, such as the -1 that SelectWeapon stores for no weapon, gives kNoItem.
std::uint32_t CUnitClientSpecific::WieldedWeapon() const {
    const int slot = unit_ ? unit_->GetCurrentWeapon() : shownWeapon_;
    return slot >= 0 && slot < 4 ? weaponLooks_[slot] : kNoItem;
}

// Replaces the whole outfit. Each old kind is taken off through TakeOffArmor first, so the figure
// gets its bare parts back before new ones go on. Returns -1 when no id was processed, otherwise 1
// or 0 for the last id alone; earlier failures don't show in the result.
int CUnitClientSpecific::SetArmorLook(const std::uint32_t* ids, int count) {
    for (int kind = 0; kind < 7; ++kind)
        TakeOffArmor(kind);
    // TakeOffArmor refuses an entry with an absent half and leaves it in place, so the array is
    // cleared here as well.
    std::fill(std::begin(armorLooks_), std::end(armorLooks_), kNoItem);
    int result = -1;
    for (int i = 0; ids && i < std::min(count, 7); ++i)
        result = PutOnArmor(ids[i]) ? 1 : 0;
    return result;
}

// Refills the four weapon slots without touching the figure; the parts in the hand change only in
// SelectWeapon. The result follows SetArmorLook: -1 for no ids, otherwise the outcome of the last
// one.
int CUnitClientSpecific::SetWeaponLook(const std::uint32_t* ids, int count) {
    std::fill(std::begin(weaponLooks_), std::end(weaponLooks_), kNoItem);
    int result = -1;
    for (int i = 0; ids && i < std::min(count, 4); ++i)
        result = AddWeaponLook(ids[i]) ? 1 : 0;
    return result;
}

bool CUnitClientSpecific::AddWeaponLook(std::uint32_t itemId) {
    // An id beyond the weapon tables shows nothing.
    if (itemId == kNoItem || HasNoHalf(itemId) || !WeaponOf(itemId))
        return false;
    // The first free slot is taken, so after a removal a new weapon may land before older ones.
    // The same id may fill more than one slot.
    for (std::uint32_t& look : weaponLooks_)
        if (look == kNoItem) {
            look = itemId;
            return true;
        }
    return false;
}

// Clears the first match and leaves a gap instead of moving the rest up, because the current
// weapon is stored as a slot index and would otherwise point at a different weapon.
bool CUnitClientSpecific::RemoveWeaponLook(std::uint32_t itemId) {
    for (std::uint32_t& look : weaponLooks_)
        if (look == itemId) {
            look = kNoItem;
            return true;
        }
    return false;
}

// The prototype's klass is the slot: kinds 0 to 2 swap figure parts, while kinds 3 to 6 appear
// only as layers of the body skin. The look is stored before the parts are changed, so false from
// ApplyArmorRow, for want of a unit or model set, still leaves the armour recorded.
bool CUnitClientSpecific::PutOnArmor(std::uint32_t id) {
    const ArmorPrototype* armor = ArmorOf(id);
    if (!armor || armor->klass < 0 || armor->klass >= 7)
        return false;
    const int kind = armor->klass;
    if (armorLooks_[kind] == id)
        return true;
    armorLooks_[kind] = id;
    if (kind >= 3)
        return true;
    return ApplyArmorRow(kind, id, true);
}

// Empties one slot and, for kinds 0 to 2, puts the bare parts back. Returns false if the slot held
// nothing; as in PutOnArmor, the record changes even when there is no figure to update.
bool CUnitClientSpecific::TakeOffArmor(int kind) {
    if (kind < 0 || kind >= 7 || armorLooks_[kind] == kNoItem || HasNoHalf(armorLooks_[kind]))
        return false;
    const std::uint32_t id = armorLooks_[kind];
    armorLooks_[kind] = kNoItem;
    if (kind >= 3)
        return true;
    return ApplyArmorRow(kind, id, false);
}

// Swaps each part of the row between its bare form, such as "bd", and its armoured form, such as
// "bd.armor05" for model number 5. Hair carries the prototype's number as well: hair 3 is "hr.03"
// and "hr.03.armor05". A hair number of -1 means there is no hair part to handle.
bool CUnitClientSpecific::ApplyArmorRow(int kind, std::uint32_t id, bool putOn) {
    if (!unit_)
        return false;
    CUnit& unit = *unit_;
    CModelSet* set = unit.GetModelSet();
    if (!set)
        return false;
    const UnitPrototype* prototype = unit.GetPrototypeRecord();
    const int hair = prototype ? prototype->hairNumber : -1;
    const ArmorPrototype* armor = ArmorOf(id);
    const int model = armor ? armor->modelNumber : 0;
    for (const std::string& p : ArmorRow(kind)) {
        std::string n = p;
        if (p == "hr") {
            if (hair == -1)
                continue;
            n = Format2("hr.", hair);
        }
        if (putOn) {
            // The old part has to be found before the new one is loaded: both names start with the
            // same prefix, so a later search could return the new part.
            CFigure* old = unit.FindPartByPrefix(n.c_str());
            const std::string a = Format2((n + ".armor").c_str(), model);
            if (set->HasEntry(a)) {
                unit.LoadFigure(a, set);
                // The head stays under a helmet.
                if (old && p != "hd")
                    unit.RemovePart(old);
            } else if (old) {
                // The set has no armoured form of this part. Hair is then removed, while another
                // part goes back to its bare form if it still shows a different armour; one that
                // is already bare stays.
                if (p == "hr") {
                    unit.RemovePart(old);
                } else if (n != old->GetName()) {
                    unit.RemovePart(old);
                    unit.LoadFigure(n, set);
                }
            } else {
                unit.LoadFigure(n, set);
            }
        } else {
            // Several parts can share the prefix, since a helmet is loaded beside the bare head.
            // Unless the bare part is the only one there, all of them are removed and the bare one
            // is loaded afresh.
            std::vector<CFigure*> found;
            unit.CollectPartsByPrefix(n.c_str(), found);
            if (found.size() == 1 && n == found[0]->GetName())
                continue;
            for (CFigure* part : found)
                unit.RemovePart(part);
            unit.LoadFigure(n, set);
        }
    }
    return true;
}

// Puts the weapon of a slot in the hand: the old weapon's parts go, the slot changes, then the new
// parts load. An index outside 0 to 3 becomes -1, which leaves the hand empty.
int CUnitClientSpecific::SelectWeapon(int index) {
    // Read before anything changes, because WieldedWeapon follows the unit's current slot and
    // would name the new weapon after SetCurrentWeapon.
    const std::uint32_t oldId = WieldedWeapon();
    const int slot = index >= 0 && index < 4 ? index : -1;
    const std::uint32_t newId = slot >= 0 ? weaponLooks_[slot] : kNoItem;
    if (unit_) {
        CUnit& unit = *unit_;
        CModelSet* set = unit.GetModelSet();
        std::vector<std::string> parts;
        if (WeaponOf(oldId))
            GetWeaponPartNames(int(oldId >> 16), parts);
        for (const std::string& name : parts)
            unit.RemovePartByName(name.c_str());
        unit.SetCurrentWeapon(slot);
        parts.clear();
        if (set && WeaponOf(newId))
            GetWeaponPartNames(int(newId >> 16), parts);
        for (const std::string& name : parts)
            unit.LoadFigure(name, set);
    }
    shownWeapon_ = slot;
    weaponPartsShown_ = false;
    arrowShown_ = false;
    const WeaponPrototype* w = WeaponOf(newId);
    // Weapons of class 5 carry an arrow as a separate part. Flag 0x80 makes it visible, and
    // arrowShown_ records that for UpdateArrow.
    if (w && w->klass == 5) {
        if (unit_)
            if (CFigure* arrow = unit_->FindPart("rh3.arrow00"))
                arrow->SetFlags(arrow->GetFlags() | 0x80);
        arrowShown_ = true;
    }
    // Must come after the slot is stored: the second skin is composed from WieldedWeapon, which
    // reads that slot.
    UpdateSkin();
    return 1;
}

// Hides the arrow at the release frame of a shooting animation and shows it again at the reload
// frame. Needs a bound unit. It compares against lastEventTime_ and lastEventAnimation_, which it
// only reads, so they must still hold the previous step's values when it is called.
void CUnitClientSpecific::UpdateArrow() {
    CUnit& unit = *unit_;
    if (unit.GetType() != kKindUnit)
        return;
    const WeaponPrototype* w = WeaponOf(WieldedWeapon());
    if (!w || w->klass != 5)
        return;
    CFigure* arrow = unit.FindPart("rh3.arrow00");
    auto show = [&](bool on) {
        if (arrow)
            arrow->SetFlags(on ? arrow->GetFlags() | 0x80 : arrow->GetFlags() & ~0x80);
        arrowShown_ = on;
    };
    CAnimationSystem2* system = unit.GetAnimationSystem();
    const AnimationRecord* anim = system ? system->GetCurrentAnimation() : nullptr;
    if (anim && unitanim::IsShooting(*anim)) {
        const float now = system->GetTime();
        // Nothing happens if time stood still. After a change of animation the stored time belongs
        // to the old one, so no crossing can be judged from it.
        if (now == lastEventTime_ || anim != lastEventAnimation_)
            return;
        const float release = float(unitanim::ReleaseFrame(*anim));
        const float reload = float(unitanim::ReloadFrame(*anim));
        // A frame counts as crossed when it lies after the previous time and not after the current
        // one, so it fires once. With release at 12, a step from 11.5 to 12.25 hides the arrow;
        // the next step starts at 12.25 and doesn't match.
        if (lastEventTime_ < release && release <= now) {
            if (arrowShown_)
                show(false);
        } else if (lastEventTime_ < reload && reload <= now) {
            show(true);
        }
    } else if (!arrowShown_) {
        // Outside a shooting animation the arrow is always brought back, which covers a shot
        // broken off between release and reload.
        show(true);
    }
}

// Recomposes both skins, since armour can affect either. A change of weapon alone touches only the
// second skin, so SelectWeapon uses the cheaper UpdateSkin.
int CUnitClientSpecific::OnEquipmentChanged() {
    if (unit_ && unit_->GetType() == kKindUnit) {
        ComposeSkin(true);
        ComposeSkin(false);
    }
    return 1;
}

int CUnitClientSpecific::UpdateSkin() {
    if (unit_ && unit_->GetType() == kKindUnit)
        ComposeSkin(false);
    return 1;
}

namespace {

constexpr std::uint32_t kLayerUnit = 50;
constexpr std::uint32_t kLayerWeapon = 12292;
constexpr std::uint32_t kLayerArmor = 12293;
constexpr int kBodySkinSide = 256;
constexpr int kSecondSkinSide = 128;
constexpr int kSkinLevels = 3;
constexpr std::uint32_t kSkinFormat = 0x5551;
constexpr std::uint32_t kWoundsFormat = 0x4444;

// The identity of a composed texture: three words per layer (kind, id,
// class), little-endian.
void AddLayerRecord(std::vector<std::uint8_t>& out, std::uint32_t kind, std::uint32_t id, std::uint32_t klass) {
    // Shifting the bytes out gives the same order on any machine. The word 12293, or 0x3005, is
    // stored as 05 30 00 00.
    for (std::uint32_t word : {kind, id, klass})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

std::string KeyName(const char* format, std::int32_t value) {
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

// Walks from the unit to its world, to the drawing world and to the texture manager, and gives
// null if any link is missing. Callers treat that as nothing to draw with.
CTextureManager* TexturesOf(CUnit& unit) {
    IMapObjectWorld* world = FindMapObjectWorld(unit);
    IObjectDrawWorld* draw = world ? world->GetObjectDrawWorld() : nullptr;
    return draw ? draw->GetTextureManager() : nullptr;
}

} // namespace

// Composes one of the unit's two skins and hands it to the matching texture slot. The body skin
// combines the head's base skin with armour kinds 1 to 6; the second skin combines the helmet with
// the wielded weapon. Records identify the composition and layers name the images it is made from.
// Returns 0 without a unit, client half or texture manager, otherwise the composer's result.
int CUnitClientSpecific::ComposeSkin(bool body) {
    if (!unit_)
        return 0;
    CUnit& unit = *unit_;
    auto* look = dynamic_cast<CObject3DClientSpecific*>(unit.CObject3D::GetHalf());
    CTextureManager* textures = TexturesOf(unit);
    if (!look || !textures)
        return 0;
    const std::string& model = unit.GetModelName();
    std::vector<std::uint8_t> records;
    std::vector<std::string> layers;
    // Adds the image of one armour kind, named by model, prototype and material. An empty slot, or
    // armour for which no texture name can be built, adds no layer.
    const auto armorLayer = [&](int kind) {
        const ItemMaterial* material = nullptr;
        const ArmorPrototype* armor = ArmorOf(armorLooks_[kind], &material);
        std::string part;
        if (armor && BuildArmorTextureName(part, armor, material))
            layers.push_back(model + part + ".mmp");
    };
    if (body) {
        AddLayerRecord(records, kLayerUnit, static_cast<std::uint32_t>(unit.GetPrototypeIndex()), kNoItem);
        // An empty slot still writes a record, so each kind keeps its position and the size is
        // fixed: eight records, 96 bytes, for the body and two, 24 bytes, for the second skin.
        // Without the filler, different outfits could be harder to tell apart by position.
        for (int kind = 0; kind < 7; ++kind) {
            const ArmorPrototype* armor = ArmorOf(armorLooks_[kind]);
            if (armor)
                AddLayerRecord(records, kLayerArmor, armorLooks_[kind], static_cast<std::uint32_t>(armor->klass));
            else
                AddLayerRecord(records, 0, kNoItem, kNoItem);
        }
        const UnitPrototype* prototype = unit.GetPrototypeRecord();
        layers.push_back(Format2((model + "skin_").c_str(), prototype ? prototype->headNumber : 0) + ".mmp");
        for (int kind = 3; kind <= 6; ++kind)
            armorLayer(kind);
        // Body and legs: the lower layer order first, the body on a tie.
        const ArmorPrototype* plate = ArmorOf(armorLooks_[1]);
        const ArmorPrototype* legs = ArmorOf(armorLooks_[2]);
        // The orders are compared as unsigned, so a negative one sorts last: legs at -1 count as
        // 0xFFFFFFFF and follow a body at 3. With legs at 1 and the body at 2, the legs are listed
        // first.
        if (plate && legs && static_cast<std::uint32_t>(legs->textureOrder) <
                                  static_cast<std::uint32_t>(plate->textureOrder)) {
            armorLayer(2);
            armorLayer(1);
        } else {
            armorLayer(1);
            armorLayer(2);
        }
    } else {
        if (const ArmorPrototype* helmet = ArmorOf(armorLooks_[0]))
            AddLayerRecord(records, kLayerArmor, armorLooks_[0], static_cast<std::uint32_t>(helmet->klass));
        else
            AddLayerRecord(records, 0, kNoItem, kNoItem);
        const std::uint32_t wielded = WieldedWeapon();
        const ItemMaterial* material = nullptr;
        if (const WeaponPrototype* weapon = WeaponOf(wielded, &material))
            AddLayerRecord(records, kLayerWeapon, wielded, static_cast<std::uint32_t>(weapon->klass));
        else
            AddLayerRecord(records, 0, kNoItem, kNoItem);
        armorLayer(0);
        std::string part;
        if (const WeaponPrototype* weapon = WeaponOf(wielded, &material))
            if (BuildWeaponTextureName(part, weapon, material))
                layers.push_back(model + part + ".mmp");
    }
    CCompositionRequest request;
    request.description.Assign(records.data(), static_cast<int>(records.size()));
    request.layerNames = std::move(layers);
    request.side = body ? kBodySkinSide : kSecondSkinSide;
    // The unit's key gives the main name and its prototype the alternative: key 17 with prototype
    // 4 yields "mo17p" and "prot4p" for the body, and the same with a final "s" for the second
    // skin.
    const std::string name = KeyName(body ? "mo%dp" : "mo%ds", unit.GetKey());
    const std::string alternative = KeyName(body ? "prot%dp" : "prot%ds", unit.GetPrototypeIndex());
    std::string composed;
    bool written = false;
    const int result = textures->BuildComposedTexture(composed, request, name, alternative, kSkinLevels, 0,
                                                      kSkinFormat, &written);
    // The set takes the composition when it is new or goes by another name;
    // a failed one leaves the set as it was unless the name changed.
    const CObject3DClientSpecific::Slot* slot = body ? look->GetPrimarySlot() : look->GetSecondarySlot();
    CTexture* set = slot ? slot->set : nullptr;
    // Without a device there is nothing to load it into.
    if (set && !composed.empty() && (written || composed != set->GetNameString())) {
        set->SetName(composed);
        // The loaded flag is cleared because the texture object may still hold the pixels of the
        // previous composition.
        set->SetFlags(set->GetFlags() & ~CTexture::kFlagLoaded);
        if (textures->GetDevice())
            textures->LoadTexture(set);
    }
    return result;
}

// Fills the levels in the order head, body, left arm, right arm, left leg, right leg, as the codes
// in UpdateWounds have it. Without a unit all six are 0.
void CUnitClientSpecific::GetWoundLevels(int (&levels)[6]) const {
    std::fill(std::begin(levels), std::end(levels), 0);
    if (!unit_)
        return;
    const PackedUnitStats& packed = unit_->GetPackedStats();
    for (int i = 0; i < 6; ++i) {
        const PackedLocation& l = packed.locations[i];
        levels[i] = unitclient::WoundLevel(l.state, l.hitPoints, l.maximum);
    }
    if (unit_->GetType() != kKindUnit) {
        // Units of other kinds have a single image for both arms and one for both legs, so each
        // pair takes the worse level: 1 and 3 become 3 and 3.
        levels[2] = levels[3] = std::max(levels[2], levels[3]);
        levels[4] = levels[5] = std::max(levels[4], levels[5]);
        return;
    }
    // Armour whose woundDisplay is 0 covers the wounds beneath it: kind 2 clears both legs, kind 1
    // the body and both arms, and kind 0 the head.
    auto hides = [&](int kind) {
        const ArmorPrototype* a = ArmorOf(armorLooks_[kind]);
        return a && a->woundDisplay == 0;
    };
    if (hides(2))
        levels[4] = levels[5] = 0;
    if (hides(1))
        levels[1] = levels[2] = levels[3] = 0;
    if (hides(0))
        levels[0] = 0;
}

// Builds the wounds texture from one image for each wounded location, for example the model name
// followed by "lhw2.mmp" for a left arm at level 2. Returns 1 on every path, so callers can't tell
// from it whether a texture was made.
int CUnitClientSpecific::UpdateWounds() {
    if (!unit_)
        return 1;
    CUnit& unit = *unit_;
    auto* look = dynamic_cast<CObject3DClientSpecific*>(unit.CObject3D::GetHalf());
    if (!look)
        return 1;
    int levels[6];
    GetWoundLevels(levels);
    const bool hero = unit.GetType() == kKindUnit;
    static const char* const heroCodes[6] = {"hd", "bd", "lh", "rh", "ll", "rl"};
    static const char* const otherCodes[6] = {"hd", "bd", "h", "h", "l", "l"};
    std::vector<std::string> layers;
    std::vector<std::uint8_t> description;
    for (int i = 0; i < 6; ++i) {
        // All six levels go into the description, zeros included, so each byte's position tells
        // which location it grades.
        description.push_back(static_cast<std::uint8_t>(levels[i]));
        if (levels[i] > 0)
            layers.push_back(unit.GetModelName() + (hero ? heroCodes : otherCodes)[i] + "w" +
                             std::to_string(levels[i]) + ".mmp");
    }
    // Once nothing is wounded, or armour hides it all, the old texture has to be let go, or the
    // healed wounds would stay on the figure.
    if (layers.empty()) {
        look->ReleaseWoundsTexture();
        return 1;
    }
    CTextureManager* textures = TexturesOf(unit);
    if (!textures)
        return 1;
    CCompositionRequest request;
    request.description.Assign(description.data(), static_cast<int>(description.size()));
    request.layerNames = std::move(layers);
    request.side = hero ? 128 : 64;
    const std::string name = KeyName("mo%dw", unit.GetKey());
    std::string composed;
    bool written = false;
    if (textures->BuildComposedTexture(composed, request, name, name, 1, 0, kWoundsFormat, &written) == 0)
        return 1;
    // Without a device there is nothing to load it into; a texture of the
    // same name that was composed anew is read again.
    if (!textures->GetDevice())
        return 1;
    if (written)
        if (CTexture* held = look->GetWoundsTexture())
            if (held->GetNameString() == composed) {
                held->SetFlags(held->GetFlags() & ~CTexture::kFlagLoaded);
                textures->LoadTexture(held);
            }
    look->SetWoundsTexture(composed);
    return 1;
}

// Kinds 3 to 6 are the ones that never change figure parts and show only in the body skin.
bool CUnitClientSpecific::WearsOuterArmor() {
    for (int kind = 3; kind <= 6; ++kind)
        if (armorLooks_[kind] != kNoItem)
            return true;
    return false;
}

// Kinds 0 to 2 are the ones with a row of figure parts in ArmorRow.
bool CUnitClientSpecific::WearsBodyArmor() {
    for (int kind = 0; kind <= 2; ++kind)
        if (armorLooks_[kind] != kNoItem)
            return true;
    return false;
}

// Experience is converted through an unsigned type, so a value with the top bit set counts as very
// large and not as negative.
int CUnitClientSpecific::GetConsiderLevel() {
    if (!unit_)
        return kNoConsiderLevel;
    return ComputeConsiderLevel(
        GetRulesConfig(), static_cast<float>(static_cast<std::uint32_t>(unit_->GetPackedStats().experience)));
}

// Gathers the unit's fighting values, either from the wielded weapon or from its natural ones. The
// result is reset first, so a call without a unit returns 0 and leaves defaults, not old values.
int CUnitClientSpecific::GetCombatParams(CombatParams& r) {
    r = CombatParams{};
    if (!unit_)
        return 0;
    CUnit& unit = *unit_;
    const PackedUnitStats& p = unit.GetPackedStats();
    const bool named = IsNameObjectId(unit.GetKey());
    const std::uint32_t wielded = WieldedWeapon();
    const WeaponPrototype* weapon = WeaponOf(wielded);
    // Weapon figures count only for units with a name id. Any other unit fights with its natural
    // values even when it holds a weapon, which then supplies only the class and the damage kind.
    if (named && weapon) {
        r.damageMin = GetWeaponMinDamage(wielded);
        r.damageMax = GetWeaponMaxDamage(wielded);
        r.weaponClass = GetWeaponClassById(wielded);
        r.damageKind = GetWeaponDamageKind(wielded);
        r.weight = GetWeaponWeight(wielded);
        const float s = p.GetWeaponSkill(r.weaponClass, weapon, named, nullptr);
        // The same skill is added to attack and defence, and the sum is cut towards zero: a bonus
        // of 3.5 with a skill of 10.25 gives 13.
        r.attack = static_cast<std::int32_t>(weapon->attackBonus + s);
        r.defence = static_cast<std::int32_t>(weapon->defenceBonus + s);
    } else {
        r.damageMin = float(p.naturalDamage[0]);
        // The second natural damage value is a spread on top of the first: 4 and 6 mean damage
        // from 4 to 10.
        r.damageMax = float(p.naturalDamage[0]) + float(p.naturalDamage[1]);
        r.attack = p.naturals[1];
        r.defence = p.naturals[3];
        r.weight = float(p.naturals[4]);
        if (weapon) {
            r.weaponClass = GetWeaponClassById(wielded);
            r.damageKind = GetWeaponDamageKind(wielded);
        } else {
            // Class 8 stands for fighting without a weapon. The damage kind is the first of the
            // seven with a nonzero natural value; if there is none, the default stays.
            r.weaponClass = 8;
            if (const UnitStatsRecord* stats = unit.GetStatsRecord())
                for (int k = 0; k < 7; ++k)
                    if (stats->naturalDamage[k] != 0.0f) {
                        r.damageKind = k;
                        break;
                    }
        }
    }
    // Applied after both branches, so classes 5 and 6 lose their defence whether it came from the
    // weapon or from the natural values.
    if (r.weaponClass == 5 || r.weaponClass == 6)
        r.defence = 0;
    r.damageMax = CUnitStats::ScaleBySizeEffects(&unit, r.damageMax);
    r.damageMin = CUnitStats::ScaleBySizeEffects(&unit, r.damageMin);
    r.attackSpread = float(p.naturals[2]);
    // Difficulty comes last and so works on damage already scaled by size effects and on the final
    // defence.
    r.ApplyDifficulty(named ? 1 : 0, GetRulesConfig(), GetSettings().difficultyInForce);
    return 1;
}

// An empty name means there is no unit or no prototype, and LoadMouthTexture relies on that to
// stop before it uses the unit. For head 3 a hero's name ends in "mouth_03".
std::string CUnitClientSpecific::MouthTextureName() const {
    const UnitPrototype* prototype = unit_ ? unit_->GetPrototypeRecord() : nullptr;
    if (!prototype)
        return {};
    // Heroes have a mouth of their own head; the others one for their model.
    if (unit_->GetType() == kKindUnit)
        return Format2((unit_->GetModelName() + "mouth_").c_str(), prototype->headNumber);
    return unit_->GetModelName() + "mouth";
}

// Fetches the mouth texture once and keeps a reference to it; later calls return true at once.
// Missing textures, device or texture also stop the mouth's movement through mouthMoving_.
bool CUnitClientSpecific::LoadMouthTexture() {
    if (mouthTexture_)
        return true;
    const std::string name = MouthTextureName();
    if (name.empty())
        return false;
    IMapObjectWorld* world = FindMapObjectWorld(*unit_);
    IObjectDrawWorld* draw = world ? world->GetObjectDrawWorld() : nullptr;
    CTextureManager* textures = draw ? draw->GetTextureManager() : nullptr;
    // The name is made of the model's: only a plain one reaches the textures,
    // and without a device there is nothing to load it into.
    if (!textures || !textures->GetDevice() || !IsPlainName(name)) {
        mouthMoving_ = false;
        return false;
    }
    CTexture* texture = textures->GetTexture(kMouthTextureType, name);
    if (!texture) {
        mouthMoving_ = false;
        return false;
    }
    // This reference belongs to the object and is given back in ReleaseMouthTexture.
    texture->AddRef();
    mouthTexture_ = texture;
    if (!texture->IsLoaded())
        textures->LoadTexture(texture);
    // A texture that failed to load is let go again, so mouthTexture_ never stays set to an
    // unloaded one here and a later call can retry.
    if (!texture->IsLoaded()) {
        ReleaseMouthTexture();
        return false;
    }
    return true;
}

// May be called repeatedly: the member is cleared before the reference is dropped, so a second
// call finds nothing to release.
void CUnitClientSpecific::ReleaseMouthTexture() {
    if (CTexture* texture = mouthTexture_) {
        mouthTexture_ = nullptr;
        texture->Release();
    }
    mouthMoving_ = false;
}

// Copies the open or closed mouth frame straight into the body skin's surfaces. A call that
// wouldn't change the state does nothing unless forced. mouthOpen_ is set only at the end, so an
// early return leaves the old state and the next call tries again.
void CUnitClientSpecific::ShowMouthFrame(bool open, bool forced) {
    if (!unit_ || !mouthTexture_ || (!forced && (mouthOpen_ != 0) == open))
        return;
    auto* look = dynamic_cast<CObject3DClientSpecific*>(unit_->CObject3D::GetHalf());
    const CObject3DClientSpecific::Slot* slot = look ? look->GetPrimarySlot() : nullptr;
    CTexture* skin = slot ? slot->set : nullptr;
    const UnitStatsRecord* stats = unit_->GetStatsRecord();
    if (!skin || !stats)
        return;
    // The frame's place comes from the data: it is clipped to both
    // surfaces, and a skin too narrow for the mouth's scale takes nothing.
    unitclient::MouthCopy copy;
    if (!unitclient::MouthFrameCopy(skin->GetWidth(), skin->GetHeight(), mouthTexture_->GetWidth(),
                                    mouthTexture_->GetHeight(), stats->mouthArea, open, copy))
        return;
    CDXDirectDrawSurface* from = mouthTexture_->GetSurface();
    CDXDirectDrawSurface* to = skin->GetSurface();
    std::shared_ptr<platform::Surface> source = from ? from->GetSurfacePtr() : nullptr;
    std::shared_ptr<platform::Surface> target = to ? to->GetSurfacePtr() : nullptr;
    // Level by level down both mip chains, the rectangles halved each time.
    while (source && target) {
        // Each smaller level needs its own copy, or the mouth would keep its old frame when the
        // skin is drawn from a distance. The loop ends when either chain runs out or the halved
        // rectangle is empty.
        const platform::PixelRect rect{copy.srcLeft, copy.srcTop, copy.srcRight, copy.srcBottom};
        target->BlitFast(copy.dstX, copy.dstY, *source, &rect, false);
        source = source->Attached(platform::kCapsMipMap);
        target = target->Attached(platform::kCapsMipMap);
        if (!source || !target ||
            !unitclient::HalveMouthCopy(copy, target->Width(), target->Height(), source->Width(),
                                        source->Height(), copy))
            break;
    }
    mouthOpen_ = open ? 1 : 0;
}
