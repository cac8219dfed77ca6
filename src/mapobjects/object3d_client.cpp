/*
 * Draws a world object's figure parts, keeps the textures and materials they need, answers picking
 * questions and casts the object's shadow. Parts arrive through OnPartAdded and are sorted into at
 * most two slots, primary and secondary, each with one texture set and a list of materials with
 * their parts. Draw walks the slots, lights and draws the parts, and leaves behind the screen
 * rectangle, the pickable flag and the lighting-settled flag. Hit tests read the first two, and
 * DrawShadow reads the third to decide whether the shadow picture must be rendered again, so both
 * depend on the last Draw. Names, colours and opacity set between drawings take effect at the next
 * one.
 */
#include "mapobjects/object3d_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "foundation/error_report.h"
#include "foundation/string_helpers.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_services.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "render/figure_flags.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/light.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "render/transform_library.h"
#include "render/visualizator.h"
#include "services/settings.h"

namespace {

// The material flag that makes the figure drawing add the emissive colour.
constexpr std::int32_t kMaterialEmissive = 0x20;
// This bit stops only the shadow here, while the next one stops both Draw and DrawShadow.
constexpr std::int32_t kObjectHiddenBit = 0x8;
constexpr std::int32_t kObjectNotDrawnBit = 0x40;
// An object with this bit is drawn at level 255 instead of asking the world for the edge fade at
// its position.
constexpr std::int32_t kObjectFullLight = 0x800;
constexpr std::int32_t kLightDynamicBit = 0x100;
constexpr std::int32_t kLightNoShadowBit = 0x400;
constexpr std::int32_t kLightStrongShadowBit = 0x800;
constexpr int kKindTree = 53;
constexpr int kClassTree = 82;
constexpr int kWoundsKind = 6;
// Added to a light's range because the distance is measured to the object's position, while its
// parts may reach closer to the light.
constexpr float kLightReachMargin = 10.0f;
// A squared distance like kParkedDistanceSquared but ten times larger: shadows leave out parts
// beyond 100,000 units, drawing leaves them out beyond about 31,600.
constexpr float kShadowParked = 1e10f;
constexpr float kLowestShadowSlope = 0.36397f; // tan 20 degrees
constexpr float kShadowDepthFactor = 0.9999f;
// The top byte is the alpha, 0x80 or 128 of 255, which ShadowColour replaces for units that fade.
constexpr std::uint32_t kShadowColour = 0x80FFFFFFu;

// The limit is compared with the squared length, so no square root is needed and callers must pass
// a squared distance.
bool Parked(const CFigure& part, float limit) {
    const Vector3& p = part.GetLocalPosition();
    return p.x * p.x + p.y * p.y + p.z * p.z > limit;
}

// The placement of (q, p) for column vectors.
Matrix4 Placement(const Quaternion& q, const Vector3& p) {
    // The formulas hold for a unit quaternion only. A quarter turn about z has w = z = 0.7071,
    // which gives m(0,0) = 0 and m(1,0) = 1, so the x axis turns onto y. The bottom row is not
    // written and relies on a new Matrix4 being the identity.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Matrix4 m;
    m(0, 0) = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m(1, 0) = 2.0f * x * y + 2.0f * w * z;
    m(2, 0) = 2.0f * x * z - 2.0f * w * y;
    m(0, 1) = 2.0f * x * y - 2.0f * w * z;
    m(1, 1) = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m(2, 1) = 2.0f * y * z + 2.0f * w * x;
    m(0, 2) = 2.0f * x * z + 2.0f * w * y;
    m(1, 2) = 2.0f * y * z - 2.0f * w * x;
    m(2, 2) = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

// For column vectors the right-hand matrix acts first, so Multiply(parent, child) takes a point
// from the child's space through the parent's. Swapping the arguments would move parts about the
// wrong origin.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a(r, k) * b(k, c);
            out(r, c) = sum;
        }
    return out;
}

// Serves as the weight of a light when the shadow direction is averaged. The factors add up to 1,
// so a white light of diffuse 1, 1, 1 weighs 1.
float Luminance(const CLight& light) {
    const float* c = light.State().description.diffuse;
    return 0.3f * c[0] + 0.6f * c[1] + 0.1f * c[2];
}

// The holder's pointer is cleared before Release runs, so nothing reached from the release can
// find the dying object through it, and a second call does nothing.
template <typename T> void ReleaseTyped(T*& object) {
    if (!object)
        return;
    T* o = object;
    object = nullptr;
    o->Release();
}

// The screen area a part covered when it was last drawn.
bool PartRect(const CFigure& part, ViewRect& out) {
    const auto* half = dynamic_cast<const CFigureClientSpecific*>(part.GetClientHalf());
    if (!half)
        return false;
    out = half->GetScreenRect();
    return true;
}

// "None" in any letter case is the name for leaving a texture set as it is.
bool IsNone(const std::string& name) {
    return strcasecmp(name.c_str(), "none") == 0;
}

} // namespace

// The caller receives a newly allocated half and becomes its owner.
CBaseObject* MakeClientObjectHalf() {
    return new CObject3DClientSpecific;
}

// Decides which of the two slots a texture kind goes to. Kinds 1, 3, 4, 6 to 9, 11 and 13 to 16
// are primary, and all others, 0 included, are secondary.
bool CObject3DClientSpecific::IsPrimaryKind(std::uint32_t kind) {
    return kind >= 1 && kind <= 16 && kind != 2 && kind != 5 && kind != 10 && kind != 12;
}

// A triangle wave with a period of 30 that runs between 0.2 and 0.7. Clock 0 gives 0.2, 15 gives
// 0.7 and 22.5 folds back to 7.5, which gives 0.45.
float CObject3DClientSpecific::PulseValue(float clock) {
    float c = std::fmod(clock, 30.0f);
    // fmod keeps the sign of its argument, so a clock of -5 becomes 25 here and the wave stays
    // continuous below zero.
    if (c < 0.0f)
        c += 30.0f;
    const float t = c <= 15.0f ? c : 30.0f - c;
    return t / 15.0f * 0.5f + 0.2f;
}

// Finds the scale and offset that spread the box, given as minimum x, minimum y, maximum x,
// maximum y, over pixels 0 to 63. For x from -2 to 5 the scale is 63 / 7 = 9 and the offset 18, so
// -2 lands on 0 and 5 on 63. On failure the output is left untouched.
bool CObject3DClientSpecific::ShadowMapping(const float box[4], PixelMapping& out) {
    const float w = box[2] - box[0], h = box[3] - box[1];
    // An empty or flat outline has nothing to spread over the pixels.
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    const float sx = 63.0f / w, sy = 63.0f / h;
    // A width that is positive but extremely small makes the division overflow to infinity, which
    // would spoil every projected point.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    out.scaleX = sx;
    out.offsetX = -sx * box[0];
    out.scaleY = sy;
    out.offsetY = -sy * box[1];
    return true;
}

// Averages the directions in which light travels at the given position, weighted by brightness.
// Point lights count by their distance and other lights by their fixed direction. The result is a
// unit vector pointing from the light towards the ground side of the object, kept at least 20
// degrees away from the horizontal.
Vector3 CObject3DClientSpecific::ShadowDirection(const std::vector<CLight*>& lights, const Vector3& at) {
    Vector3 sum{0.0f, 0.0f, 0.0f};
    for (const CLight* light : lights) {
        // Lights that are off or flagged to cast no shadow have no say in the direction, though
        // they may still light the object.
        if (!light || (light->GetFlags() & (kLightNoShadowBit | CLight::kFlagOff)))
            continue;
        const LightState& s = light->State();
        if (light->GetType() == kLightTypePoint) {
            const Vector3& p = light->GetLocalPosition();
            const Vector3 towards{at.x - p.x, at.y - p.y, at.z - p.z};
            const float d2 = towards.x * towards.x + towards.y * towards.y + towards.z * towards.z;
            // Beyond its range a point light would get a negative weight and pull the shadow
            // towards itself. The negated test also drops a distance that is not a number.
            if (!(d2 < s.rangeSquared))
                continue;
            // The weight falls from full brightness at the light to zero at its range: with range
            // 10 and distance 5 it is 1 - 25 / 100 = 0.75 of the luminance.
            float w = (1.0f - d2 * s.reciprocalRangeSquared) * Luminance(*light);
            if (light->GetFlags() & kLightStrongShadowBit)
                w *= 10.0f;
            Vector3 unit;
            VectorNormalize(unit, towards);
            sum.x += unit.x * w;
            sum.y += unit.y * w;
            sum.z += unit.z * w;
        } else {
            const float w = Luminance(*light);
            const float* d = s.description.direction;
            sum.x += d[0] * w;
            sum.y += d[1] * w;
            sum.z += d[2] * w;
        }
    }
    const float length = VectorLength(sum);
    // With no light contributing the shadow falls straight down.
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vector3{0.0f, 0.0f, -1.0f};
    Vector3 d{sum.x / length, sum.y / length, sum.z / length};
    // A nearly level light would stretch the shadow without end. The direction (0.98, 0, -0.2) is
    // only 11.5 degrees steep, so z becomes -0.357 and normalising gives about (0.94, 0, -0.34),
    // which is 20 degrees. A vertical direction has flat = 0 and skips the division.
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    if (flat > 0.0f && std::atan(std::fabs(d.z) / flat) < 20.0f * 3.14159265f / 180.0f) {
        d.z = -kLowestShadowSlope * flat;
        VectorNormalize(d, d);
    }
    return d;
}

CObject3DClientSpecific::~CObject3DClientSpecific() {
    ReleaseAll();
}

// Everything the half holds of the texture and figure managers, and its shadow.
void CObject3DClientSpecific::ReleaseAll() {
    // The slots and the two flat lists hold references of their own to the same sets and
    // materials, so both must be released. Each release clears its pointer or list, which lets
    // Done and the destructor both run this.
    ClearShadow();
    ReleaseWoundsTexture();
    FreeSlot(primary_);
    FreeSlot(secondary_);
    for (KindedSet& k : textureSets_)
        ReleaseTyped(k.set);
    textureSets_.clear();
    for (CMaterial*& m : materials_)
        ReleaseTyped(m);
    materials_.clear();
}

// Null when the half has no object or the object stands in no map world, so callers must check the
// result before asking for managers or the device.
IObjectDrawWorld* CObject3DClientSpecific::FindDrawWorld() const {
    IMapObjectWorld* world = object_ ? FindMapObjectWorld(*object_) : nullptr;
    return world ? world->GetObjectDrawWorld() : nullptr;
}

// Drawing runs again and again, so a lasting failure would flood the trace. Each distinct text is
// written once, until Init empties the list. The text goes through "%s" because names inside it
// may contain percent signs.
void CObject3DClientSpecific::Report(const std::string& text) {
    if (std::find(reported_.begin(), reported_.end(), text) != reported_.end())
        return;
    reported_.push_back(text);
    DebugTrace("%s", text.c_str());
}

// Gives back the references the slot took for its parts, materials and texture set. The copies in
// materials_ and textureSets_ keep their own references and are not touched here.
void CObject3DClientSpecific::FreeSlot(std::unique_ptr<Slot>& slot) {
    if (!slot)
        return;
    for (MaterialEntry& e : slot->entries) {
        for (CFigure*& part : e.parts)
            ReleaseTyped(part);
        ReleaseTyped(e.material);
    }
    ReleaseTyped(slot->set);
    slot.reset();
}

int CObject3DClientSpecific::Init() {
    materialCursor_ = -1;
    halfFlags_ = 0;
    ClearShadow();
    ReleaseWoundsTexture();
    FreeSlot(primary_);
    FreeSlot(secondary_);
    settledTime_ = 0;
    scale_ = Vector3{1.0f, 1.0f, 1.0f};
    nodeOpacity_ = 1.0f;
    // Forgetting the reported texts lets an object that is set up again trace its failures anew.
    reported_.clear();
    return 1;
}

void CObject3DClientSpecific::Done() {
    ReleaseAll();
    materialCursor_ = -1;
    nodeOpacity_ = 1.0f;
    // Cleared after ReleaseAll, and from then on the other methods treat the half as having no
    // object.
    object_ = nullptr;
    settledTime_ = 0;
    halfFlags_ = 0;
}

// ---- parts, texture sets and materials ----

CTexture* CObject3DClientSpecific::GetTextureSet(std::uint32_t kind) {
    // Returns the set for a texture kind and makes the slot for it on first use. OnPartAdded
    // depends on this running before GetMaterialEntry, which finds a slot only by the kind
    // recorded here.
    for (const KindedSet& k : textureSets_)
        if (k.kind == kind)
            return k.set;
    std::unique_ptr<Slot>& slot = IsPrimaryKind(kind) ? primary_ : secondary_;
    // A slot has room for one set, so a second kind of the same group takes over the existing one.
    // If a part of kind 1 is followed by one of kind 3, the primary slot and its record are
    // relabelled 3, and both parts share the set first made for kind 1.
    if (slot) {
        if (IsPrimaryKind(kind) && object_)
            DebugTrace("Adding new primary texture set with one exist\nFor object \"%s\" with ID=%d!\n",
                       object_->GetName(), object_->GetKey());
        for (KindedSet& k : textureSets_)
            if (k.set == slot->set && k.kind == slot->kind)
                k.kind = kind;
        slot->kind = kind;
        return slot->set;
    }
    IObjectDrawWorld* world = FindDrawWorld();
    CTextureManager* textures = world ? world->GetTextureManager() : nullptr;
    CTexture* set = textures ? textures->NewTexture(static_cast<int>(kind)) : nullptr;
    // The slot is made even when no set could be created, so that parts can still be grouped by
    // material.
    slot = std::make_unique<Slot>();
    slot->kind = kind;
    if (set) {
        // Tree foliage lets light through in its shadow.
        if (object_ && object_->GetType() == kKindTree)
            set->SetFlags(set->GetFlags() | kTextureShadowAlpha);
        // One reference is for the slot and the one below is for textureSets_, since the two are
        // released separately.
        set->AddRef();
        slot->set = set;
        set->AddRef();
        textureSets_.push_back({kind, set});
    }
    return set;
}

// Finds or creates the material for a key within the slot of the given kind. It returns null when
// no slot has that kind or no material could be made.
CMaterial* CObject3DClientSpecific::GetMaterialEntry(std::uint32_t kind, std::uint32_t key) {
    Slot* slot = nullptr;
    for (Slot* s : {primary_.get(), secondary_.get()})
        if (s && s->kind == kind)
            slot = s;
    if (!slot)
        return nullptr;
    for (MaterialEntry& e : slot->entries)
        if (e.key == key)
            return e.material;
    MaterialEntry entry;
    entry.key = key;
    IObjectDrawWorld* world = FindDrawWorld();
    if (CMaterialManager* manager = world ? world->GetMaterialManager() : nullptr) {
        entry.material = manager->CreateMaterial(static_cast<int>(key));
        if (entry.material) {
            // Two holders, two references: the slot's entry and the flat list materials_, which
            // the pulse and reset methods walk.
            entry.material->AddRef();
            entry.material->AddRef();
            materials_.push_back(entry.material);
        }
    }
    // The entry is stored even with a null material, because its part list is what Draw walks;
    // such parts are drawn without a material.
    slot->entries.push_back(std::move(entry));
    return slot->entries.back().material;
}

// Files a part under its texture kind and material number, which are read once here. A part whose
// numbers change later stays in its old place until it is removed and added again.
int CObject3DClientSpecific::OnPartAdded(CFigure* part) {
    if (!part)
        return 0;
    const std::uint32_t kind = part->GetTextureType();
    const std::uint32_t key = part->GetMaterialNumber();
    GetTextureSet(kind);
    GetMaterialEntry(kind, key);
    for (Slot* s : {primary_.get(), secondary_.get()}) {
        if (!s || s->kind != kind)
            continue;
        for (MaterialEntry& e : s->entries) {
            if (e.key != key)
                continue;
            // Adding the same part twice must not take a second reference or draw it twice,
            // because OnPartRemoved removes one occurrence and releases once.
            if (std::find(e.parts.begin(), e.parts.end(), part) == e.parts.end()) {
                part->AddRef();
                e.parts.push_back(part);
            }
            return 1;
        }
    }
    return 1;
}

int CObject3DClientSpecific::OnPartRemoved(CFigure* part) {
    for (Slot* s : {primary_.get(), secondary_.get()}) {
        if (!s)
            continue;
        for (MaterialEntry& e : s->entries) {
            auto found = std::find(e.parts.begin(), e.parts.end(), part);
            if (found == e.parts.end())
                continue;
            e.parts.erase(found);
            // This may be the last reference, so the part must not be used after this call unless
            // the caller holds one of its own. The emptied material entry stays in the slot.
            part->Release();
            return 1;
        }
    }
    return 0;
}

// The name is looked up in the object's own part list, so this must run while the object still
// holds the part.
int CObject3DClientSpecific::RemovePartByName(const char* name) {
    CFigure* part = FindPart(name);
    return part ? OnPartRemoved(part) : 0;
}

CFigure* CObject3DClientSpecific::FindPart(const char* name) {
    return object_ ? object_->FindPart(name) : nullptr;
}

CFigure* CObject3DClientSpecific::FindPartByType(int type) {
    return object_ ? object_->FindPartByType(type) : nullptr;
}

void CObject3DClientSpecific::GetScale(float& x, float& y, float& z) {
    x = scale_.x;
    y = scale_.y;
    z = scale_.z;
}

// Swaps a set into each place that holds its kind. The set's own type selects the places, and
// every place takes a reference to the new set and gives up the one to the old.
void CObject3DClientSpecific::ReplaceTextureSet(CTexture* set) {
    if (!set)
        return;
    const std::uint32_t kind = static_cast<std::uint32_t>(set->GetType());
    for (KindedSet& k : textureSets_)
        if (k.kind == kind && k.set != set) {
            set->AddRef();
            ReleaseTyped(k.set);
            k.set = set;
        }
    for (Slot* s : {primary_.get(), secondary_.get()})
        if (s && s->kind == kind && s->set != set) {
            set->AddRef();
            ReleaseTyped(s->set);
            s->set = set;
        }
}

// Gives the two slots the named texture sets. An empty name or "none" leaves a slot as it is, and
// the result is 1 even when a name was refused.
int CObject3DClientSpecific::SetTextureSets(const std::string& primary, const std::string& secondary) {
    // The names are kept before anything can fail, so that names arriving before the slots exist
    // are applied later by OnFigureComplete.
    primaryName_ = primary;
    secondaryName_ = secondary;
    IObjectDrawWorld* world = FindDrawWorld();
    CTextureManager* textures = world ? world->GetTextureManager() : nullptr;
    const std::pair<const std::string*, Slot*> wanted[2] = {{&primary, primary_.get()},
                                                            {&secondary, secondary_.get()}};
    for (const auto& [name, slot] : wanted) {
        if (name->empty() || IsNone(*name) || !slot || !textures)
            continue;
        // The names come from the server: only plain names reach the textures.
        if (!IsPlainName(*name) || name->find(':') != std::string::npos) {
            Report("Texture set \"" + *name + "\" is not a plain name.\n");
            continue;
        }
        // A set already known under this kind and name is shared. Otherwise the slot's own set is
        // renamed and loses its loaded flag before it is loaded again from the new name.
        if (CTexture* found = textures->FindTexture(static_cast<int>(slot->kind), *name)) {
            ReplaceTextureSet(found);
        } else if (slot->set) {
            slot->set->SetName(*name);
            slot->set->SetFlags(slot->set->GetFlags() & ~CTexture::kFlagLoaded);
            textures->LoadTexture(slot->set);
        }
    }
    return 1;
}

void CObject3DClientSpecific::ApplyMaterials() {
    IObjectDrawWorld* world = FindDrawWorld();
    CMaterialManager* manager = world ? world->GetMaterialManager() : nullptr;
    if (!manager)
        return;
    // The cursor counts the entries while the loop runs and is -1 at all other times.
    materialCursor_ = 0;
    for (Slot* s : {primary_.get(), secondary_.get()}) {
        if (!s)
            continue;
        for (MaterialEntry& e : s->entries) {
            if (e.material)
                manager->InitMaterial(e.material, static_cast<int>(e.key));
            ++materialCursor_;
        }
    }
    materialCursor_ = -1;
}

void CObject3DClientSpecific::OnFigureComplete() {
    ApplyMaterials();
    // The stored names are passed to a method that assigns them to themselves, which std::string
    // allows.
    SetTextureSets(primaryName_, secondaryName_);
}

// ---- colours ----

void CObject3DClientSpecific::PushColours(bool push) {
    // Pushing saves each material's description and whitens red, green and blue but leaves alpha
    // alone. Popping brings back all four diffuse values and nothing else, so a change of alpha in
    // between is undone while a change of the emissive colour survives. Pushes may nest, and a pop
    // with nothing saved is ignored.
    for (Slot* s : {primary_.get(), secondary_.get()}) {
        if (!s)
            continue;
        for (MaterialEntry& e : s->entries) {
            if (!e.material)
                continue;
            MaterialDescription& d = e.material->Description();
            if (push) {
                e.colourStack.push_back(d);
                d.diffuse[0] = d.diffuse[1] = d.diffuse[2] = 1.0f;
            } else if (!e.colourStack.empty()) {
                const MaterialDescription top = e.colourStack.back();
                e.colourStack.pop_back();
                for (int i = 0; i < 4; ++i)
                    d.diffuse[i] = top.diffuse[i];
            }
        }
    }
}

void CObject3DClientSpecific::PulseAlpha(float step) {
    // PulseGlow advances the same clock, so running both in one frame makes the wave go at the sum
    // of their steps.
    pulseClock_ += step;
    const float v = PulseValue(pulseClock_);
    for (CMaterial* m : materials_)
        if (m)
            m->Description().diffuse[3] = v;
}

void CObject3DClientSpecific::PulseGlow(float step) {
    pulseClock_ += step;
    const float v = PulseValue(pulseClock_);
    for (CMaterial* m : materials_)
        if (m) {
            // Only red glows, between 0.2 and 0.7. The emissive values do nothing without the flag
            // set below, which tells the figure drawing to add them.
            float* e = m->Description().emissive;
            e[0] = v;
            e[1] = 0.0f;
            e[2] = 0.0f;
            m->SetFlags(m->GetFlags() | kMaterialEmissive);
        }
}

void CObject3DClientSpecific::ResetAlpha() {
    // Alpha goes back to fully opaque, not to the value a material had before pulsing.
    for (CMaterial* m : materials_)
        if (m)
            m->Description().diffuse[3] = 1.0f;
}

void CObject3DClientSpecific::ResetGlow() {
    for (CMaterial* m : materials_)
        if (m) {
            float* e = m->Description().emissive;
            e[0] = e[1] = e[2] = 0.0f;
            m->SetFlags(m->GetFlags() & ~kMaterialEmissive);
        }
}

// ---- picking and draw-list keys ----

int CObject3DClientSpecific::HitTestPoint(const Vector3& p) {
    // The flag comes from the last Draw, so an object of which nothing pickable was drawn cannot
    // be hit through an outdated rectangle.
    if (!object_ || !(object_->GetFlags() & kObjectPickable))
        return 0;
    const ScreenRect& r = object_->GetScreenRect();
    // Left and top belong to the rectangle, right and bottom do not. With left 10 and right 20, x
    // = 10 hits and x = 20 misses, so neighbouring rectangles never both claim a point.
    return p.x >= static_cast<float>(r.left) && p.x < static_cast<float>(r.right) &&
           p.y >= static_cast<float>(r.top) && p.y < static_cast<float>(r.bottom);
}

int CObject3DClientSpecific::HitTestPointParts(const Vector3& p) {
    if (!object_ || !(object_->GetFlags() & kObjectPickable))
        return 0;
    // An object without parts has only its own rectangle.
    if (object_->GetParts().empty())
        return HitTestPoint(p);
    // Each part is tested against the area it covered when last drawn, which is finer than the
    // object's joint rectangle: a point in the gap between two parts misses.
    for (CFigure* part : object_->GetParts()) {
        if (!part || !(part->GetFlags() & kFigureDrawn))
            continue;
        ViewRect r{};
        if (!PartRect(*part, r))
            continue;
        if (p.x >= static_cast<float>(r.left) && p.x < static_cast<float>(r.right) &&
            p.y >= static_cast<float>(r.top) && p.y < static_cast<float>(r.bottom))
            return 1;
    }
    return 0;
}

int CObject3DClientSpecific::HitTestRectParts(const ScreenRect& rect) {
    if (!object_ || !(object_->GetFlags() & kObjectPickable))
        return 0;
    if (object_->GetParts().empty()) {
        const ScreenRect& r = object_->GetScreenRect();
        // Strict comparisons make rectangles that merely touch miss each other: 0 to 10 and 10 to
        // 20 do not overlap.
        return r.left < rect.right && rect.left < r.right && r.top < rect.bottom && rect.top < r.bottom;
    }
    for (CFigure* part : object_->GetParts()) {
        if (!part || !(part->GetFlags() & kFigureDrawn))
            continue;
        ViewRect r{};
        if (!PartRect(*part, r))
            continue;
        if (r.left < rect.right && rect.left < r.right && r.top < rect.bottom && rect.top < r.bottom)
            return 1;
    }
    return 0;
}

std::int64_t CObject3DClientSpecific::GetDrawTextureKey() const {
    // The secondary slot is asked only when there is no primary slot. A primary slot without a set
    // gives kNoDrawKey.
    const Slot* slot = primary_ ? primary_.get() : secondary_.get();
    return slot && slot->set ? slot->set->GetKey() : kNoDrawKey;
}

std::int64_t CObject3DClientSpecific::GetDrawFigureKey() const {
    // The first part stands for the whole figure, so objects whose first parts have the same key
    // are grouped together.
    if (!object_ || object_->GetParts().empty() || !object_->GetParts().front())
        return 0;
    return object_->GetParts().front()->GetKey();
}

// ---- drawing ----

int CObject3DClientSpecific::Draw(int /*pass*/, ScreenRect* rect) {
    // Draws the parts of both slots and records what picking and the shadow need. The order
    // matters: the figure is completed and posed first, then lights are gathered, then matrices
    // are pushed, drawn with and popped, and the flags are settled last. The result is 1 on every
    // path.
    if (!object_)
        return 1;
    CObject3D& object = *object_;
    if (object.GetFlags() & kObjectNotDrawnBit)
        return 1;
    object.CompleteFigure();
    // Only a static figure may keep its lighting from one drawing to the next; the others are lit
    // afresh each time.
    if (!(object.GetFlags() & kObjectStaticFigure))
        object.SetFlags(object.GetFlags() & ~kObjectLightingSettled);
    if (rect) {
        // Emptied before the check for a device below, so that a drawing that stops there does not
        // leave the previous rectangle on the object.
        rect_ = ScreenRect{};
        object.SetScreenRect(ScreenRect{});
    }
    if (CAnimationSystem2* animation = object.GetAnimationSystem())
        animation->ApplyPose();
    IObjectDrawWorld* world = FindDrawWorld();
    CVisualizator* device = world ? world->GetDevice() : nullptr;
    if (!device)
        return 1;

    const Vector3 at = object.GetLocalPosition();
    std::vector<CLight*> all;
    world->GetLights(all);
    std::vector<CLight*> lights;
    lights.reserve(16);
    for (CLight* light : all) {
        // Only point lights go into the list handed to the device. The shadow direction gathers
        // its lights separately and uses the other types too.
        if (!light || (light->GetFlags() & CLight::kFlagOff) || light->GetType() != kLightTypePoint)
            continue;
        const Vector3& p = light->GetLocalPosition();
        const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
        // With a range of 20 the reach is 30, so a light 28 units away is kept. A distance that is
        // not a number fails the negated test below and drops the light.
        const float reach = light->State().description.range + kLightReachMargin;
        if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= reach))
            continue;
        lights.push_back(light);
        // A dynamic light may have moved or changed since the last frame, so lighting stored
        // earlier cannot be reused while one is in reach.
        if (light->GetFlags() & kLightDynamicBit)
            object.SetFlags(object.GetFlags() & ~kObjectLightingSettled);
    }
    const LightList list{lights.data(), static_cast<std::uint32_t>(lights.size())};

    Matrix4 world4 = Placement(object.GetLocalOrientation(), at);
    if (scale_.x != 1.0f || scale_.y != 1.0f || scale_.z != 1.0f) {
        // The scale is multiplied on the right, so it stretches the object along its own axes
        // before it is turned and moved. Only the diagonal is set, which relies on a new Matrix4
        // being the identity.
        Matrix4 s;
        s(0, 0) = scale_.x;
        s(1, 1) = scale_.y;
        s(2, 2) = scale_.z;
        world4 = Multiply(world4, s);
    }
    CDXTransformLibrary* library = device->GetTransformLibrary();
    const int stacks[3] = {kStackObjectToScreen, kStackObjectToClip, kStackObjectToWorld};
    // Records which pushes succeeded, since popping a stack whose push failed would remove
    // somebody else's matrix.
    bool pushed[3] = {false, false, false};
    if (library)
        for (int i = 0; i < 3; ++i)
            pushed[i] = library->PushMatrix(world4, stacks[i]);

    const std::uint8_t level =
        (object.GetFlags() & kObjectFullLight) ? std::uint8_t(255) : world->GetEdgeFade(at.x, at.y);
    // A fading figure is lit at every drawing with its materials' alpha
    // scaled by the opacity, so that it comes back opaque once the fade ends.
    const float opacity = nodeOpacity_;
    const bool fading = opacity < 1.0f;
    // Read only after the tests above had their chance to clear the flag.
    const bool settled = !fading && (object.GetFlags() & kObjectLightingSettled) != 0;
    bool anyPickable = false;
    bool allCached = true;
    for (Slot* slot : {primary_.get(), secondary_.get()}) {
        if (!slot)
            continue;
        if (!device->SetTexture(0, slot->set)) {
            Report("CObject3DClientSpecific::Draw.\n SetTexture failed.\n");
            continue;
        }
        // Wounds lie over the primary set only. Unless both textures are present, the parts are
        // drawn with two null layers, that is, with the set bound to stage 0 alone.
        const bool layered = slot == primary_.get() && woundsLayered_ && woundsTexture_ && slot->set;
        CTexture* first = layered ? slot->set : nullptr;
        CTexture* second = layered ? woundsTexture_ : nullptr;
        for (MaterialEntry& entry : slot->entries)
            for (CFigure* part : entry.parts) {
                if (!part || Parked(*part, kParkedDistanceSquared))
                    continue;
                // Clearing the flag asks for fresh lighting. After the drawing the same flag tells
                // whether the part's lighting can be kept.
                if (!settled)
                    part->SetFlags(part->GetFlags() & ~kFigureLit);
                const Matrix4 own = Placement(part->GetLocalOrientation(), part->GetLocalPosition());
                bool partPushed[3] = {false, false, false};
                if (library)
                    for (int i = 0; i < 3; ++i)
                        partPushed[i] = library->PushMatrix(own, stacks[i]);
                ViewRect area{0, 0, 0, 0};
                float* alpha = entry.material ? &entry.material->Description().diffuse[3] : nullptr;
                // The material is shared by all parts of the entry, so its alpha is put back after
                // each one. Otherwise, at opacity 0.5, the second part would be drawn at 0.25 and
                // the third at 0.125.
                const float ownAlpha = alpha ? *alpha : 1.0f;
                if (fading && alpha)
                    *alpha = ownAlpha * opacity;
                const int drawn = device->DrawObjectFull(part, list, entry.material, level,
                                                         rect ? &area : nullptr, first, second);
                if (fading && alpha)
                    *alpha = ownAlpha;
                // The matrices are popped before the result is looked at, because the failure
                // branch skips the rest of the loop and would leave the stacks unbalanced.
                for (int i = 2; i >= 0; --i)
                    if (partPushed[i])
                        library->PopMatrix(stacks[i]);
                if (!drawn) {
                    Report("CObject3DClientSpecific::Draw.\n CFigure::Draw failed.\n");
                    allCached = false;
                    continue;
                }
                const bool pickable = (part->GetFlags() & kFigureDrawn) != 0;
                anyPickable = anyPickable || pickable;
                if (rect && pickable && area.right > area.left && area.bottom > area.top) {
                    // An empty rectangle is replaced rather than widened. Merging a part at 100 to
                    // 150 with the initial zeros would stretch the object's area to 0 to 150.
                    if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) {
                        rect_ = ScreenRect{area.left, area.top, area.right, area.bottom};
                    } else {
                        rect_.left = std::min(rect_.left, int(area.left));
                        rect_.top = std::min(rect_.top, int(area.top));
                        rect_.right = std::max(rect_.right, int(area.right));
                        rect_.bottom = std::max(rect_.bottom, int(area.bottom));
                    }
                }
                if (!(part->GetFlags() & kFigureLit))
                    allCached = false;
            }
    }
    for (int i = 2; i >= 0; --i)
        if (pushed[i])
            library->PopMatrix(stacks[i]);

    // The lighting made for a fade must not be kept, or the figure would remain translucent after
    // the opacity returns to 1.
    if (fading)
        allCached = false;
    if (allCached) {
        // The time is taken only when the lighting passes from unsettled to settled. The shadow is
        // marked stale at that moment so that a static object's shadow is rendered once more with
        // the final lights.
        if (!(object.GetFlags() & kObjectLightingSettled)) {
            settledTime_ = GetMillisecondTime();
            halfFlags_ |= kShadowStale;
        }
        object.SetFlags(object.GetFlags() | kObjectLightingSettled);
    } else {
        object.SetFlags(object.GetFlags() & ~kObjectLightingSettled);
    }
    if (rect) {
        object.SetScreenRect(rect_);
        *rect = rect_;
    }
    // The flag describes this drawing alone: one pickable part sets it and none clears it.
    object.SetFlags(anyPickable ? (object.GetFlags() | kObjectPickable)
                                : (object.GetFlags() & ~kObjectPickable));
    // Stage 1 is freed so that a wounds layer does not carry over to whatever is drawn next.
    device->SetTexture(1, nullptr);
    return 1;
}

// ---- shadows ----

bool CObject3DClientSpecific::ShadowEnabled() const {
    // A quality of zero or less turns off all shadows. Above that, units and trees have switches
    // of their own, and every other class follows the building switch.
    const CSettings& s = GetSettings();
    if (s.shadowQuality <= 0 || !object_)
        return false;
    const int code = object_->GetClassCode();
    if (code == kClassCodeUnit)
        return s.unitShadow != 0;
    if (code == kClassTree)
        return s.floraShadow != 0;
    return s.buildingShadow != 0;
}

bool CObject3DClientSpecific::IsShadowVisible() {
    if (!ShadowEnabled())
        return false;
    if (halfFlags_ & kShadowAlwaysVisible)
        return true;
    IObjectDrawWorld* world = FindDrawWorld();
    if (!world || !object_)
        return false;
    // The sphere's centre is stored relative to the object, so it moves along with the object
    // without the shadow being rendered again.
    const Vector3& p = object_->GetLocalPosition();
    return world->IsSphereInView(Vector3{p.x + shadowCentre_.x, p.y + shadowCentre_.y, p.z + shadowCentre_.z},
                                 shadowRadius_);
}

void CObject3DClientSpecific::ClearShadow() {
    // The texture goes as well as the mesh, so the next DrawShadow creates a new one and marks the
    // shadow stale.
    shadowMesh_.reset();
    ReleaseTyped(shadowTexture_);
    for (float& v : shadowBox_)
        v = 0.0f;
    shadowCentre_ = Vector3{};
    shadowRadius_ = 0.0f;
}

namespace {

// Tells whether a part is drawn with the slot's texture set, which decides whether its shadow is
// dappled.
bool InSlot(const CObject3DClientSpecific::Slot& slot, const CFigure* part) {
    for (const CObject3DClientSpecific::MaterialEntry& e : slot.entries)
        if (std::find(e.parts.begin(), e.parts.end(), part) != e.parts.end())
            return true;
    return false;
}

} // namespace

// Makes the shadow in four steps: choose the light direction, rasterise the parts as seen along it
// into a small picture, copy that picture into the shadow texture, and project the picture's
// outline onto the world as a mesh. The object must be set, which DrawShadow checks. It returns
// false when nothing casts a shadow.
bool CObject3DClientSpecific::RenderShadow(IObjectDrawWorld& world) {
    CObject3D& object = *object_;
    const Vector3 at = object.GetLocalPosition();
    std::vector<CLight*> lights;
    world.GetLights(lights);
    const Vector3 d = ShadowDirection(lights, at);

    // Light space: z along the light, x and y across it, origin at the object.
    const Vector3 up = std::fabs(d.z) < 0.99f ? Vector3{0.0f, 0.0f, 1.0f} : Vector3{1.0f, 0.0f, 0.0f};
    // The helper axis must not be parallel to the light, or the cross product has no length and
    // cannot be normalised. That is why a nearly vertical light uses the x axis instead of z.
    Vector3 ax, ay;
    VectorCross(ax, up, d);
    VectorNormalize(ax, ax);
    VectorCross(ay, d, ax);
    Matrix4 toLight;
    const Vector3 axes[3] = {ax, ay, d};
    for (int r = 0; r < 3; ++r) {
        toLight(r, 0) = axes[r].x;
        toLight(r, 1) = axes[r].y;
        toLight(r, 2) = axes[r].z;
        // This translation sends the object's position to zero, which keeps the numbers small
        // however far the object stands from the world's origin.
        toLight(r, 3) = -(axes[r].x * at.x + axes[r].y * at.y + axes[r].z * at.z);
    }
    const Matrix4 objectToLight = Multiply(toLight, Placement(object.GetLocalOrientation(), at));

    struct Caster {
        CFigure* part;
        Matrix4 matrix;
    };
    std::vector<Caster> casters;
    // The box starts inside out, with huge minimums and hugely negative maximums, so the first
    // vertex replaces all four values.
    float box[4] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    bool basePart = false;
    for (CFigure* part : object.GetParts()) {
        if (!part || Parked(*part, kShadowParked) || (part->GetFlags() & kFigureHidden))
            continue;
        const Matrix4 m =
            Multiply(objectToLight, Placement(part->GetLocalOrientation(), part->GetLocalPosition()));
        const FigureDrawDescription& draw = part->GetDrawDescription();
        if (!draw.positions)
            continue;
        // Positions are stored in blocks of four, so positionCount counts blocks, not vertices.
        // Only x and y across the light are needed, because the picture has no depth.
        for (std::uint32_t b = 0; b < draw.positionCount; ++b)
            for (int j = 0; j < 4; ++j) {
                const float x = draw.positions[b].x[j], y = draw.positions[b].y[j],
                            z = draw.positions[b].z[j];
                const float px = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
                const float py = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
                box[0] = std::min(box[0], px);
                box[1] = std::min(box[1], py);
                box[2] = std::max(box[2], px);
                box[3] = std::max(box[3], py);
            }
        // A single base part among the casters changes the last argument of ProjectShadow for the
        // whole object.
        if (part->GetBoundsRecord().flags & kPartBase)
            basePart = true;
        casters.push_back({part, m});
    }
    PixelMapping mapping{};
    if (casters.empty() || !ShadowMapping(box, mapping)) {
        // Nothing to spread over the pixels: no shadow rather than a division by zero.
        shadowMesh_.reset();
        shadowImage_.assign(std::size_t(kShadowSide) * kShadowSide, 0);
        for (float& v : shadowBox_)
            v = 0.0f;
        shadowCentre_ = Vector3{};
        shadowRadius_ = 0.0f;
        return false;
    }
    std::copy(box, box + 4, shadowBox_);

    shadowImage_.assign(std::size_t(kShadowSide) * kShadowSide, 0);
    IGraphicsProcessor* rasteriser = GetGraphicsProcessor();
    CGeometryProcessor* geometry = GetTLPipeline();
    // Without both processors the picture stays blank, yet the texture and the mesh are still
    // brought up to date.
    if (rasteriser && geometry) {
        // Foliage: the parts drawn with the secondary set let light through
        // where that set is transparent.
        std::vector<std::uint8_t> foliage;
        int foliageWidth = 0, foliageHeight = 0;
        const bool dappled = secondary_ && secondary_->set && (secondary_->set->GetFlags() & kTextureShadowAlpha);
        if (dappled)
            foliage = ShadowAlphaMap(*secondary_->set, foliageWidth, foliageHeight);
        // One buffer serves all casters and is resized for each, which saves an allocation per
        // part.
        std::vector<ProjectedPoint> points;
        for (const Caster& c : casters) {
            points.resize(c.part->GetVertexCount());
            if (points.empty())
                continue;
            c.part->ProjectVertices(*geometry, c.matrix, points.data(), &mapping);
            CTriangleRecord record;
            record.destination = reinterpret_cast<std::uint8_t*>(shadowImage_.data());
            // Each pixel of the picture takes two bytes, so a row is twice the side in bytes.
            record.pitch = kShadowSide * 2;
            record.width = kShadowSide;
            record.height = kShadowSide;
            // Dereferencing the secondary slot is sound here because the map is filled only when
            // that slot and its set exist. Other parts keep the record's defaults and cast a solid
            // shadow.
            if (!foliage.empty() && InSlot(*secondary_, c.part)) {
                record.selector = 1;
                record.alphaMap = foliage.data();
                record.alphaMapWidth = foliageWidth;
                record.alphaMapHeight = foliageHeight;
            }
            c.part->RasterizeTriangles(*rasteriser, points.data(), record);
        }
        // Only quality 2 filters the picture. The passes run after all parts are in it, so the
        // filtering covers the joint outline and not each part separately.
        if (GetSettings().shadowQuality == 2) {
            rasteriser->FilterImagePass1(shadowImage_.data(), kShadowSide, kShadowSide);
            rasteriser->FilterImagePass2(shadowImage_.data(), kShadowSide, kShadowSide);
        }
    }

    if (shadowTexture_) {
        platform::SurfaceDesc desc;
        if (!shadowTexture_->Lock(&desc) || !desc.memory) {
            if (desc.memory)
                shadowTexture_->Unlock();
            char text[256];
            std::snprintf(text, sizeof text, "Can't lock render surface for texture \"%s\"\n",
                          shadowTexture_->GetName());
            Report(text);
        } else {
            // The surface may use longer rows than the picture, so rows are copied one by one at
            // the surface's own pitch. A pitch or height that is not positive falls back to the
            // picture's, and the smaller size wins to keep the copy inside both.
            const std::int64_t pitch = desc.pitch > 0 ? desc.pitch : kShadowSide * 2;
            const int rows = std::min(kShadowSide, desc.height > 0 ? desc.height : kShadowSide);
            const std::size_t rowBytes =
                std::min<std::size_t>(std::size_t(kShadowSide) * 2, static_cast<std::size_t>(pitch));
            for (int y = 0; y < rows; ++y)
                std::copy_n(reinterpret_cast<const std::uint8_t*>(shadowImage_.data() + y * kShadowSide),
                            rowBytes, desc.memory + y * pitch);
            shadowTexture_->Unlock();
        }
    }

    // The box's corners back in the world around the object's position.
    Vector3 corners[4];
    // The corners go round the box: left top, right top, right bottom, left bottom, with top
    // meaning the greater y. They lie in the plane through the object's position at right angles
    // to the light.
    const float cx[4] = {box[0], box[2], box[2], box[0]};
    const float cy[4] = {box[3], box[3], box[1], box[1]};
    for (int i = 0; i < 4; ++i)
        corners[i] = Vector3{at.x + ax.x * cx[i] + ay.x * cy[i], at.y + ax.y * cx[i] + ay.y * cy[i],
                             at.z + ax.z * cx[i] + ay.z * cy[i]};
    Vector3 centre;
    // The bounds centre is given in the object's own axes, so it has to be turned with the object
    // before its position is added.
    QuaternionRotateVector(centre, object.GetLocalOrientation(), object.GetBoundsCentre());
    const Vector3 origin{at.x + centre.x, at.y + centre.y, at.z + centre.z};
    shadowMesh_ = world.ProjectShadow(corners, d, origin, object.GetBoundsRadius(), !basePart);
    if (shadowMesh_ && shadowMesh_->GetTriangleCount() > 0) {
        Vector3 c;
        shadowMesh_->GetBounds(c, shadowRadius_);
        // Stored relative to the object because IsShadowVisible adds the object's current position
        // again.
        shadowCentre_ = Vector3{c.x - at.x, c.y - at.y, c.z - at.z};
    } else {
        shadowCentre_ = Vector3{};
        shadowRadius_ = 0.0f;
    }
    return true;
}

void CObject3DClientSpecific::SetNodeOpacity(float opacity) {
    // Clamping lets a value that is not a number pass through, since all its comparisons are
    // false, so it is caught first and counts as opaque.
    nodeOpacity_ = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
}

std::uint32_t CObject3DClientSpecific::ShadowColour() const {
    if (!object_ || object_->GetClassCode() != kClassCodeUnit)
        return kShadowColour;
    // Opacity 1 gives 128, the same 0x80 as in the constant, and opacity 0.5 gives 64, so the
    // colour becomes 0x40FFFFFF and the shadow fades along with the unit.
    const auto alpha = static_cast<std::uint32_t>(std::lround(128.0f * nodeOpacity_));
    return (alpha << 24) | (kShadowColour & 0x00FFFFFFu);
}

// Reads the alpha channel of a texture set into one byte per pixel, from 0 to 255. An empty map
// with zero width and height means it could not be read, and the caller then rasterises solid
// shadows.
std::vector<std::uint8_t> CObject3DClientSpecific::ShadowAlphaMap(CTexture& set, int& width, int& height) {
    width = height = 0;
    std::vector<std::uint8_t> map;
    if (!set.GetSurface())
        return map;
    platform::SurfaceDesc desc;
    if (!set.Lock(&desc) || !desc.memory) {
        if (desc.memory)
            set.Unlock();
        return map;
    }
    const platform::SurfacePixelFormat& f = desc.pixelFormat;
    const int bytes = static_cast<int>(f.bitCount / 8);
    // Only plain 16- and 32-bit pixels with an alpha channel can be read;
    // anything else casts a solid shadow.
    const bool readable = f.fourCC == 0 && f.alphaMask != 0 && (bytes == 2 || bytes == 4) && desc.width > 0 &&
                          desc.height > 0 && desc.width <= 4096 && desc.height <= 4096 &&
                          desc.pitch >= static_cast<std::int64_t>(desc.width) * bytes;
    if (readable) {
        // Counts the zero bits below the alpha mask. The loop ends because a mask of zero was
        // ruled out above.
        int shift = 0;
        while (!((f.alphaMask >> shift) & 1u))
            ++shift;
        // The largest alpha the format can hold. For the mask 0xF000 the shift is 12 and this is
        // 15, so an alpha of 8 becomes (8 * 255 + 7) / 15 = 136 and 15 becomes 255; adding half of
        // it rounds to the nearest value.
        const std::uint32_t top = f.alphaMask >> shift;
        map.resize(static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height));
        for (int y = 0; y < desc.height; ++y) {
            const std::uint8_t* row = desc.memory + static_cast<std::int64_t>(y) * desc.pitch;
            for (int x = 0; x < desc.width; ++x) {
                std::uint32_t pixel = 0;
                // Copying the bytes avoids reading through a pointer that may not be aligned for
                // the pixel size, and it serves both 16- and 32-bit pixels.
                std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * bytes, static_cast<std::size_t>(bytes));
                const std::uint32_t a = (pixel & f.alphaMask) >> shift;
                map[static_cast<std::size_t>(y) * static_cast<std::size_t>(desc.width) + static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>((a * 255u + top / 2) / top);
            }
        }
        width = desc.width;
        height = desc.height;
    }
    set.Unlock();
    return map;
}

int CObject3DClientSpecific::DrawShadow(int /*pass*/) {
    // Renders the shadow picture when it is out of date and draws the projected mesh. For a static
    // object it relies on Draw having set the settled flag. The result is 1 in every case, also
    // when nothing is drawn.
    if (!object_ || !ShadowEnabled())
        return 1;
    CObject3D& object = *object_;
    if ((object.GetFlags() & (kObjectHiddenBit | kObjectNotDrawnBit)) || object.IsInvisible())
        return 1;
    IObjectDrawWorld* world = FindDrawWorld();
    if (!world)
        return 1;
    // The texture is created when a shadow is first needed, so objects that cast none take up no
    // texture memory.
    if (!shadowTexture_) {
        CTextureManager* textures = world->GetTextureManager();
        // Without a device the manager cannot choose the pixel format.
        CTexture* texture =
            textures && textures->GetDevice()
                ? textures->CreateTexture(kShadowSide, kShadowSide, CTextureManager::kTypePaint4444)
                : nullptr;
        if (!texture) {
            Report("Can't create texture for shadow rendering!\n");
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "SR%d", object.GetKey());
        texture->SetName(name);
        // The pixels are painted by RenderShadow and not read from a file, so the texture is
        // marked as loaded by hand.
        texture->SetFlags(texture->GetFlags() | CTexture::kFlagLoaded);
        texture->AddRef();
        shadowTexture_ = texture;
        // A new texture holds no picture yet, so a static object with settled lighting must still
        // render once.
        halfFlags_ |= kShadowStale;
    }
    const std::int32_t flags = object.GetFlags();
    const bool isStatic = (flags & kObjectStaticFigure) != 0;
    const bool settled = (flags & kObjectLightingSettled) != 0;
    // An object that can move or change shape is rendered every time. A static one is rendered
    // only until its lighting settles and once more when marked stale, after which the same
    // picture and mesh are reused.
    if ((isStatic && !settled) || !isStatic || (halfFlags_ & kShadowStale)) {
        RenderShadow(*world);
        halfFlags_ &= ~kShadowStale;
    }
    // The mesh is missing when nothing cast a shadow and may have no triangles when the projection
    // met no ground; both cases draw nothing.
    if (shadowMesh_ && shadowMesh_->GetTriangleCount() > 0)
        if (CVisualizator* device = world->GetDevice()) {
            const Vector3& at = object.GetLocalPosition();
            shadowMesh_->Draw(*device, shadowTexture_, ShadowColour(), world->GetEdgeFade(at.x, at.y),
                              kShadowDepthFactor);
        }
    return 1;
}

// ---- wounds ----

void CObject3DClientSpecific::ReleaseWoundsTexture() {
    ReleaseTyped(woundsTexture_);
    woundsLayered_ = false;
}

// Lays a wounds texture over the primary set, which must exist already. It returns 1 when the
// layer is on and 0 when there is no primary slot or the texture could not be had.
int CObject3DClientSpecific::SetWoundsTexture(const std::string& name) {
    if (!primary_)
        return 0;
    IObjectDrawWorld* world = FindDrawWorld();
    CTextureManager* textures = world ? world->GetTextureManager() : nullptr;
    // The name comes from the server: only a plain name reaches the textures.
    const bool plain = IsPlainName(name) && name.find(':') == std::string::npos;
    // The first call looks for a texture already known under this name and loads one only if none
    // is found. The reference is taken after the check for success, so a failure leaves nothing to
    // release.
    if (!woundsTexture_) {
        CTexture* texture = nullptr;
        if (textures && plain) {
            texture = textures->FindTexture(kWoundsKind, name);
            if (!texture)
                texture = textures->GetAndLoadTexture(kWoundsKind, name);
        }
        if (!texture || !texture->IsLoaded()) {
            char text[512];
            std::snprintf(text, sizeof text, "Can't create wounds texture for object \"%s\" ID = %d\n",
                          object_ ? object_->GetName() : "", object_ ? object_->GetKey() : 0);
            Report(text);
            return 0;
        }
        texture->AddRef();
        woundsTexture_ = texture;
    }
    // A later call with another name reuses the texture by renaming and reloading it. If that
    // fails, the wounds are taken off altogether rather than showing the old picture under a new
    // name.
    if (woundsTexture_->GetNameString() != name) {
        bool reloaded = false;
        if (textures && plain) {
            woundsTexture_->SetName(name);
            woundsTexture_->SetFlags(woundsTexture_->GetFlags() & ~CTexture::kFlagLoaded);
            reloaded = textures->LoadTexture(woundsTexture_) != 0 && woundsTexture_->IsLoaded();
        }
        if (!reloaded) {
            ReleaseWoundsTexture();
            return 0;
        }
    }
    woundsLayered_ = true;
    return 1;
}
