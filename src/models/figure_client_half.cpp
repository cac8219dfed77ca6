/*
 * Draws one figure: culls it by its bounds, steps its animated texture, settles its colours, then
 * hands a mesh to the device and records whether anything reached the screen. Draw takes the
 * colours as they stand, while DrawFull lights them first and can pass the work to the owner's
 * shared mesh. Both leave their outcome in the figure's flags, where the lit flag lets later calls
 * skip lighting and the drawn flag describes the latest attempt. Lighting reads the top of the
 * object-to-world stack, so the figure's matrix must be there before DrawFull runs. Time, world
 * flags and the render device come from one installed environment, and everything here copes with
 * its absence.
 */
#include "models/figure_client_half.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "services/settings.h"
#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_draw_device.h"
#include "models/figure_mesh.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "render/texture.h"

namespace {

IFigureDrawEnvironment* g_environment = nullptr;

// Shared by every figure: positions with the animation offsets added.
CTypedAlignedArray<PositionBlock>& OffsetScratch() {
    // Holds one figure's positions at a time, so parameters that point into it must be drawn
    // before FigureMesh runs for another figure with offsets.
    static CTypedAlignedArray<PositionBlock> scratch;
    return scratch;
}

// Material flag that keeps the speculars lighting produced and makes DrawFull ask for the specular
// draw. Without it LightFigure overwrites them with the fog value.
constexpr std::int32_t kMaterialOwnSpecular = 0x10;

CBaseObject* MakeFigureHalf() {
    return new CFigureClientSpecific;
}

// Frame number of a time: truncated toward zero; a time that is not a
// number, or beyond the integers, counts as frame 0.
std::int64_t FrameOf(float time) {
    const double t = std::trunc(static_cast<double>(time));
    // Written as a negated range test because comparisons with NaN are false, so NaN lands here
    // too. The limit lies within the whole numbers a double holds exactly and well inside 64 bits,
    // which keeps the cast below defined.
    if (!(t >= -9.0e15 && t <= 9.0e15))
        return 0;
    return static_cast<std::int64_t>(t);
}
// Frame within a cycle, also for times before 0.
std::int64_t Cycle(std::int64_t frame, std::int64_t length) {
    // The remainder takes the sign of the frame, so a negative one is shifted up by a cycle: frame
    // -1 with length 8 gives -1, then 7. The length must be above 0.
    const std::int64_t r = frame % length;
    return r < 0 ? r + length : r;
}

void Cover(CTypedAlignedArray<std::uint32_t>& array, std::uint32_t entries) {
    // Grows only; an array that is already large enough keeps its size. Callers take data pointers
    // after this call, since a resize may move the storage.
    if (std::uint64_t(array.GetSize()) < entries)
        array.SetSize(static_cast<int>(entries));
}

// Carries a point (with translation) or a direction (rotation only).
void Carry(const Matrix4& m, const float in[3], float out[3], bool translate) {
    // The input and output must not overlap, because out[0] is written before in[0] is read for
    // the next row.
    for (int r = 0; r < 3; ++r)
        out[r] = (m(r, 0) * in[0] + m(r, 1) * in[1]) + m(r, 2) * in[2] + (translate ? m(r, 3) : 0.0f);
}

const CMaterial& DefaultMaterial() {
    // Lives for the whole run, like the draw paths' scratch arrays.
    static const CMaterial* material = [] {
        // Made on the first call and never deleted. LightFigure falls back on it when it is given
        // no material.
        auto* m = new CMaterial;
        m->Init();
        return m;
    }();
    return *material;
}

// Moves every colour 60 % of the way toward the average colour, keeping alpha.
void FlattenColours(std::uint32_t* colours, std::uint32_t count) {
    // Keeps the division below from dividing by zero.
    if (count == 0)
        return;
    const float share = 1.0f / float(count);
    float average[3] = {0.0f, 0.0f, 0.0f};
    // The average has to be complete before any colour changes, hence two passes. The shifts 16, 8
    // and 0 pick the three channels below alpha. With channel values 100 and 200 the average is
    // 150, and they become 130 and 170.
    for (std::uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            average[c] += float((colours[i] >> (16 - 8 * c)) & 0xFF) * share;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t out = colours[i] & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const float channel = float((colours[i] >> (16 - 8 * c)) & 0xFF);
            const float moved = std::nearbyint(channel + (average[c] - channel) * 0.6f);
            // The clamp keeps the value within one byte, so that it cannot spill into the
            // neighbouring channel when shifted.
            const float kept = moved < 0.0f ? 0.0f : (moved > 255.0f ? 255.0f : moved);
            out |= std::uint32_t(kept) << (16 - 8 * c);
        }
        colours[i] = out;
    }
}

} // namespace

// Returns the environment it replaces so that a caller can put it back. Only the pointer is kept,
// so the environment must outlive its use here; null uninstalls it.
IFigureDrawEnvironment* SetFigureDrawEnvironment(IFigureDrawEnvironment* environment) {
    IFigureDrawEnvironment* previous = g_environment;
    g_environment = environment;
    return previous;
}

// Must run before RegisterFigureHalf can yield a half, since the factory finds the maker by this
// kind number.
void RegisterFigureClientHalf() {
    RegisterClientHalfKind(CFigureClientSpecific::kKind, MakeFigureHalf);
}

std::int32_t GetFigureFlags(const CFigure* figure) {
    return figure ? figure->GetFlags() : 0;
}

CFigureClientSpecific* GetFigureClientHalf(const CFigure* figure) {
    // The dynamic cast gives null for a figure without a half as well as for one whose half is of
    // another class. No reference is added for the caller.
    return figure ? dynamic_cast<CFigureClientSpecific*>(figure->GetClientHalf()) : nullptr;
}

CBaseObject* GetFigureObject(CFigure* figure) {
    return figure;
}

CFigureSpecific* CClientFigureHalfFactory::RegisterFigureHalf() {
    if (!halves_)
        return nullptr;
    CBaseObject* half = halves_->RegisterInstant(CFigureClientSpecific::kKind, -1);
    if (auto* figureHalf = dynamic_cast<CFigureSpecific*>(half))
        return figureHalf;
    // Not a figure half (no maker installed for the kind): give it back.
    if (half) {
        // Release drops a reference, so one is taken first; the pair lets go of an object nobody
        // else here holds.
        half->AddRef();
        half->Release();
    }
    return nullptr;
}

bool InvertObjectMatrix(const Matrix4& m, Matrix4& out) {
    // Cofactors of the first row serve twice: they give the determinant and, scaled, the first
    // column of the inverse. For a uniform scale of 2 with translation (4, 0, 0), c00 is 4 and the
    // determinant 8, so out(0, 0) is 0.5 and out(0, 3) is -2.
    const float c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const float c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const float c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const float det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    // Also refuses an infinite or NaN determinant. The output is untouched on this return, so the
    // caller supplies its own fallback.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float inv = 1.0f / det;
    // From here the output is overwritten while m is still being read, so the two must not be the
    // same matrix.
    out = Matrix4{};
    out(0, 0) = c00 * inv;
    out(1, 0) = c01 * inv;
    out(2, 0) = c02 * inv;
    out(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * inv;
    out(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * inv;
    out(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * inv;
    out(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * inv;
    out(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * inv;
    out(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * inv;
    // Needs the finished 3 x 3 part, so it comes last: the old translation is carried through the
    // inverse rotation and negated.
    for (int r = 0; r < 3; ++r)
        out(r, 3) = -((out(r, 0) * m(0, 3) + out(r, 1) * m(1, 3)) + out(r, 2) * m(2, 3));
    return true;
}

int CFigureClientSpecific::Init() {
    // The figure link is left alone. Clearing checked_ makes the next draw from the figure's own
    // arrays walk them in full.
    flags_ = 0;
    factors_[0] = factors_[1] = factors_[2] = 1.0f;
    checked_ = false;
    return 1;
}

void CFigureClientSpecific::Done() {
    // The link is dropped without releasing the figure, so this half holds no reference to give
    // back.
    figure_ = nullptr;
    flags_ = 0;
    checked_ = false;
}

void CFigureClientSpecific::SetTextureFrame(float time) {
    if (!figure_)
        return;
    const std::int64_t f = FrameOf(time);
    switch (figure_->GetTextureType()) {
    // Eight frames in four columns and two rows: frame 5 gives u 0.25 and v 0.5.
    case 13: {
        const std::int64_t k = Cycle(f, 8);
        figure_->SetTextureOffsets(float(k % 4) * 0.25f, k < 4 ? 0.0f : 0.5f);
        break;
    }
    // Sixteen frames, four to a row, with v falling by a quarter per row from 1: frame 6 is column
    // 2 of row 1, so u is 0.5 and v is 0.75.
    case 14: {
        const std::int64_t k = Cycle(f, 16);
        figure_->SetTextureOffsets(float(k % 4) * 0.25f, 1.0f - float(k / 4) * 0.25f);
        break;
    }
    // Thirty-two frames, eight to a row: frame 10 is column 2 of row 1, so u is 0.25 and v is
    // 0.75.
    case 16: {
        const std::int64_t k = Cycle(f, 32);
        figure_->SetTextureOffsets(float(k % 8) * 0.125f, 1.0f - float(k / 8) * 0.25f);
        break;
    }
    // Other types, 15 among them, keep the offsets they already have.
    default:
        break;
    }
}

void CFigureClientSpecific::AnimateTexture() {
    // Reads figure_ untested; both draws have already returned if it is null.
    const std::uint32_t type = figure_->GetTextureType();
    if (type < 13 || type > 16)
        return;
    flags_ |= kHalfAnimatedTexture;
    SetTextureFrame(g_environment ? g_environment->GetClientTime() : 0.0f);
}

int CFigureClientSpecific::TestBounds(IFigureDrawDevice& device) {
    CDXTransformLibrary* library = device.GetTransformLibrary();
    // With no library nothing can be culled, so the figure counts as crossing the view edge and is
    // drawn with clipping.
    return library ? library->TestBounds(figure_->GetBoundsRecord()) : kClipCrossing;
}

bool CFigureClientSpecific::CheckArrays() {
    const FigureDrawDescription& d = figure_->GetDrawDescription();
    const void* key[6] = {d.positions, d.normals, d.texCoords, d.wedges, d.lighting, d.indices};
    const std::uint32_t counts[6] = {d.positionCount, d.normalCount,   d.texCoordCount,
                                     d.wedgeCount,    d.lightingCount, d.indexCount};
    // Walking the topology on every draw would be costly, so a sound result is remembered by the
    // six pointers and counts. A change of contents behind the same pointers and counts is not
    // noticed.
    if (checked_ && std::memcmp(key, checkedKey_, sizeof key) == 0 &&
        std::memcmp(counts, checkedCounts_, sizeof counts) == 0)
        return true;
    // Positions and normals come in blocks of four, and the products are 64-bit so that they
    // cannot wrap. With 3 position blocks there are 12 vertices: a wedge naming position 11 passes
    // and 12 fails.
    const std::uint64_t vertices = 4ull * d.positionCount, normals = 4ull * d.normalCount;
    // A null array is accepted only where its count is 0. This must come before the loops, which
    // read through these pointers.
    bool sound = (d.indexCount == 0 || d.indices) && (d.wedgeCount == 0 || d.wedges) &&
                 (d.texCoordCount == 0 || d.texCoords) && (d.positionCount == 0 || d.positions);
    // Indices lead to wedges, and wedges to positions, normals and texture coordinates, so both
    // levels are checked. Each loop stops at the first bad entry.
    for (std::uint32_t i = 0; sound && i < d.indexCount; ++i)
        sound = d.indices[i] < d.wedgeCount;
    for (std::uint32_t w = 0; sound && w < d.wedgeCount; ++w)
        sound = d.wedges[w].position < vertices && d.wedges[w].normal < normals &&
                d.wedges[w].texCoord < d.texCoordCount;
    if (!sound) {
        DebugTrace("CFigureClientSpecific::Draw.\nThe arrays of figure \"%s\" do not hold together.\n",
                   figure_->GetName());
        // A failure is not remembered, so the arrays are walked and the trace written again on the
        // next attempt.
        checked_ = false;
        return false;
    }
    std::memcpy(checkedKey_, key, sizeof key);
    std::memcpy(checkedCounts_, counts, sizeof counts);
    checked_ = true;
    return true;
}

namespace {

// The figure's own arrays for the mesh path, positions with offsets.
MeshDrawParams FigureMesh(CFigure& figure, std::uint8_t fog, std::uint32_t flags) {
    const FigureDrawDescription& d = figure.GetDrawDescription();
    MeshDrawParams p;
    p.positions = d.positions;
    // Offsets go into the scratch copy, never into the figure's own positions, so they do not pile
    // up from draw to draw.
    if (figure.GetUsableOffsetCount() > 0 && d.positionCount > 0) {
        CTypedAlignedArray<PositionBlock>& scratch = OffsetScratch();
        if (scratch.GetSize() < int(d.positionCount))
            scratch.SetSize(int(d.positionCount));
        // Writes positionCount blocks, so the scratch must have been grown first.
        figure.CopyOffsetPositions(scratch.GetData());
        p.positions = scratch.GetData();
    }
    p.blockCount = d.positionCount;
    p.normals = d.normals;
    p.colourBlockCount = d.normalCount;
    // Colours go with normals, not positions: four entries per normal block. Both arrays are sized
    // before their data pointers are taken below.
    Cover(figure.GetColours(), 4 * d.normalCount);
    Cover(figure.GetSpeculars(), 4 * d.normalCount);
    p.diffuse = figure.GetColours().GetData();
    p.specular = figure.GetSpeculars().GetData();
    // Texture coordinates and wedges are passed as plain number arrays, which relies on those
    // structs having no padding. The counts still count structs, not single numbers.
    p.texCoords = reinterpret_cast<const float*>(d.texCoords);
    p.texCoordCount = d.texCoordCount;
    p.corners = reinterpret_cast<const std::uint16_t*>(d.wedges);
    p.cornerCount = d.wedgeCount;
    p.extra = d.lighting;
    p.extraCount = d.lightingCount;
    p.indices = d.indices;
    p.indexCount = d.indexCount;
    p.uOffset = figure.GetTextureOffsetU();
    p.vOffset = figure.GetTextureOffsetV();
    p.fog = fog;
    p.flags = flags;
    return p;
}

void FillConstant(CFigure& figure) {
    // One entry per normal, as lighting would fill, so the mesh path reads the same range
    // whichever way the colours were made.
    const std::uint32_t n = 4 * figure.GetDrawDescription().normalCount;
    Cover(figure.GetColours(), n);
    Cover(figure.GetSpeculars(), n);
    for (std::uint32_t i = 0; i < n; ++i) {
        figure.GetColours()[int(i)] = figure.GetConstantColour();
        figure.GetSpeculars()[int(i)] = figure.GetConstantSpecular();
    }
}

} // namespace

void CFigureClientSpecific::ReportRect(ViewRect* rect, int result, const ViewRect& drawn) {
    if (!rect)
        return;
    // An outside result reports an empty rectangle, because the device's own then does not
    // describe this figure. Without a caller's rectangle, rect_ keeps its earlier value.
    rect_ = result == kFigureDrawOutside ? ViewRect{0, 0, 0, 0} : drawn;
    *rect = rect_;
}

int CFigureClientSpecific::Draw(IFigureDrawDevice& device, std::int32_t, std::int32_t, std::int32_t,
                                std::uint8_t fog, ViewRect* rect) {
    CFigure* figure = figure_;
    if (!figure || (figure->GetFlags() & kFigureHidden))
        return 1;
    // Cleared up front so that each early return below leaves the figure marked as not drawn.
    figure->SetFlags(figure->GetFlags() & ~kFigureDrawn);
    const int test = TestBounds(device);
    // Returns before the caller's rectangle is written, so its contents mean something only when
    // the drawn flag is set.
    if (test == kClipOutside)
        return 1;
    AnimateTexture();
    std::uint32_t flags = 0;
    // This path does no lighting. Constant colours win over the lit state, and a figure with
    // neither is drawn with the unlit flag instead of stale colours.
    if (figure->GetFlags() & kFigureConstantColours)
        FillConstant(*figure);
    else if (!(figure->GetFlags() & kFigureLit))
        flags = kFigureDrawUnlit;
    // Only a figure crossing the view edge pays for clipping; one wholly inside goes without.
    if (test == kClipCrossing)
        flags |= kFigureDrawClip;
    if (rect)
        flags |= kFigureDrawScreenRect;
    if (!CheckArrays())
        return 1;
    // The parameters may point into the shared scratch, so they are built and drawn in one step.
    const int result = device.DrawTransformedMesh(FigureMesh(*figure, fog, flags));
    ReportRect(rect, result, device.GetScreenRect());
    if (result != kFigureDrawOutside)
        figure->SetFlags(figure->GetFlags() | kFigureDrawn);
    DrawBoundsBox(g_environment ? g_environment->GetRenderDevice() : nullptr);
    return 1;
}

void CFigureClientSpecific::LightFigure(IFigureDrawDevice& device, const LightList& lights,
                                        CMaterial* material, std::uint8_t fog, CFigureMesh* mesh) {
    // Brings the lights into the figure's space instead of moving each vertex and normal to the
    // world. The working places and colours are rewritten in the light objects themselves, so they
    // hold good for this figure only.
    CFigure& figure = *figure_;
    const CMaterial& m = material ? *material : DefaultMaterial();
    CDXTransformLibrary* library = device.GetTransformLibrary();
    CGeometryProcessor* geometry = library ? library->GetGeometryProcessor() : nullptr;
    // A singular placement has no figure space: the lights keep their world places.
    Matrix4 inverse;
    if (library && !InvertObjectMatrix(library->TopMatrix(kStackObjectToWorld), inverse))
        inverse = Matrix4{};
    const float coefficient = GetSettings().objectsLightingCoeff;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        CLight* light = lights.lights ? lights.lights[i] : nullptr;
        if (!light)
            continue;
        LightState& state = light->State();
        if (state.description.kind == kLightKindDirectional) {
            // Negated, so the working vector points towards the light. It is carried without
            // translation, since a direction has no place.
            const float towards[3] = {-state.description.direction[0], -state.description.direction[1],
                                      -state.description.direction[2]};
            Carry(inverse, towards, state.work.direction, false);
        } else {
            // A positional light needs the translation as well, and 1 as its fourth component
            // marks a point.
            Carry(inverse, state.description.position, state.work.position, true);
            state.work.position[3] = 1.0f;
        }
        light->SetMaterialColours(m, coefficient);
    }
    CVisualizator* renderDevice = g_environment ? g_environment->GetRenderDevice() : nullptr;
    // The render device's current light is separate from the list. It is treated as directional
    // and given to the geometry stage, which must happen before LightPart runs below.
    if (CLight* current = renderDevice ? renderDevice->GetLight() : nullptr) {
        LightState& state = current->State();
        const float towards[3] = {-state.description.direction[0], -state.description.direction[1],
                                  -state.description.direction[2]};
        Carry(inverse, towards, state.work.direction, false);
        current->SetMaterialColours(m, coefficient);
        if (geometry)
            geometry->SetLight(current);
    }

    // Number of colour entries filled by whichever path runs; the flattening and fog passes below
    // go exactly this far.
    std::uint32_t lit = 0;
    if (mesh) {
        const FigurePartRecord* part = mesh->FindPart(figure.GetName());
        // A part the mesh does not hold yet stays unlit, to be lit once it is loaded.
        if (!part)
            return;
        // The mesh lights its own copy of the part, found by the figure's name, but writes into
        // the figure's colour arrays.
        mesh->LightPart(figure.GetName(), lights.lights, lights.count, &m, fog, figure.GetColours(),
                        figure.GetSpeculars());
        lit = 4 * std::uint32_t(part->count[kMeshNormals]);
    } else {
        const FigureDrawDescription& d = figure.GetDrawDescription();
        lit = 4 * d.normalCount;
        Cover(figure.GetColours(), lit);
        Cover(figure.GetSpeculars(), lit);
        const MaterialDescription& md = m.Description();
        const float colour[3] = {md.ambient[0], md.ambient[1], md.ambient[2]};
        if (geometry && lit)
            geometry->LightPart(d.positions, d.positionCount, d.normals, d.normalCount,
                                figure.GetColours().GetData(), d.lighting, d.lightingCount, lights.lights,
                                lights.lights ? lights.count : 0, colour);
    }
    // Must follow the lighting, as it evens out the colours just computed. The name match ignores
    // case.
    if (GetSettings().floraSpecialLight != 0 && strcasecmp(figure.GetName(), "crown") == 0)
        FlattenColours(figure.GetColours().GetData(), lit);
    // Runs after lighting so that it replaces what was written there: fog goes into the top byte
    // and the other channels become 0, so fog 0x80 gives 0x80000000.
    if (!(m.GetFlags() & kMaterialOwnSpecular))
        for (std::uint32_t i = 0; i < lit; ++i)
            figure.GetSpeculars()[int(i)] = std::uint32_t(fog) << 24;
    // Later full draws skip lighting until this flag is cleared. The early return for a part not
    // found leaves it unset, so the next draw tries again.
    figure.SetFlags(figure.GetFlags() | kFigureLit);
}

int CFigureClientSpecific::DrawFull(IFigureDrawDevice& device, const LightList& lights, CMaterial* material,
                                    std::uint8_t fog, ViewRect* rect, CTexture* first, CTexture* second) {
    CFigure* figure = figure_;
    if (!figure)
        return 1;
    figure->SetFlags(figure->GetFlags() & ~kFigureDrawn);
    if (figure->GetFlags() & kFigureHidden)
        return 1;
    // Stays null without an owner or while the owner has no mesh; everything below then uses the
    // figure's own arrays.
    CFigureMesh* mesh = nullptr;
    if (CFigureOwner* owner = figure->GetFigureOwner())
        mesh = owner->GetFigureMesh();
    const int test = TestBounds(device);
    if (test == kClipOutside)
        return 1;
    AnimateTexture();

    // Constant colours are filled in again on every draw and take precedence over lighting,
    // whereas lighting runs only while the lit flag is clear.
    if (figure->GetFlags() & kFigureConstantColours) {
        if (mesh)
            mesh->FillColours(figure->GetName(), figure->GetConstantColour(), figure->GetConstantSpecular(),
                              figure->GetColours(), figure->GetSpeculars());
        else
            FillConstant(*figure);
    } else if (!(figure->GetFlags() & kFigureLit)) {
        LightFigure(device, lights, material, fog, mesh);
    }

    std::uint32_t flags = 0;
    if (test == kClipCrossing)
        flags |= kFigureDrawClip;
    if (rect)
        flags |= kFigureDrawScreenRect;
    // Matches LightFigure, which leaves real speculars only for such a material; for others the
    // array carries just fog.
    if (material && (material->GetFlags() & kMaterialOwnSpecular))
        flags |= kFigureDrawSpecular;

    // Two textures only when both are there.
    CDXDirectDrawSurface* firstSurface = first && second ? first->GetSurface() : nullptr;
    CDXDirectDrawSurface* secondSurface = first && second ? second->GetSurface() : nullptr;
    const bool overlay = first && second;
    int result;
    if (mesh) {
        const std::string name = figure->GetName();
        const int offsets = figure->GetUsableOffsetCount();
        const float u = figure->GetTextureOffsetU(), v = figure->GetTextureOffsetV();
        FigureColourArray& colours = figure->GetColours();
        FigureColourArray& speculars = figure->GetSpeculars();
        // Offsets and a second texture are independent choices, hence four mesh calls. The morphed
        // ones take the figure's offsets directly, so the shared scratch is not used here.
        if (offsets == 0)
            result = overlay ? mesh->DrawOverlay(name, flags, firstSurface, secondSurface, colours, speculars,
                                                 u, v)
                             : mesh->Draw(name, flags, colours, speculars, u, v);
        else
            result = overlay ? mesh->DrawOverlayMorphed(name, flags, firstSurface, secondSurface, colours,
                                                        speculars, figure->GetVertexOffsets(), offsets, u, v)
                             : mesh->DrawMorphed(name, flags, colours, speculars, figure->GetVertexOffsets(),
                                                 offsets, u, v);
        // The mesh keeps a rectangle per part name, so it is read after the draw has updated it.
        if (rect) {
            rect_ = mesh->GetDrawRecord(name).rect;
            *rect = rect_;
        }
    } else {
        // Only this path needs the check, since it draws straight from the figure's arrays.
        if (!CheckArrays())
            return 1;
        const MeshDrawParams params = FigureMesh(*figure, fog, flags);
        result = overlay ? device.DrawTransformedMesh2(firstSurface, secondSurface, params)
                         : device.DrawTransformedMesh(params);
        ReportRect(rect, result, device.GetScreenRect());
    }
    // An outside result leaves the flag cleared at the start, so a figure that passed the bounds
    // test can still count as not drawn.
    if (result != kFigureDrawOutside)
        figure->SetFlags(figure->GetFlags() | kFigureDrawn);
    DrawBoundsBox(g_environment ? g_environment->GetRenderDevice() : nullptr);
    return 1;
}

void CFigureClientSpecific::DrawBoundsBox(CVisualizator* renderDevice) {
    // Nothing is drawn unless the world flag asks for it, and the flag can be read only with an
    // environment installed.
    if (!figure_ || !renderDevice || !g_environment || !(g_environment->GetWorldFlags() & kWorldShowBounds))
        return;
    const BoundsRecord& b = figure_->GetBoundsRecord();
    // (x, y, z) signs of the sixteen corners: + takes the second offset, - the first.
    static const char kPath[16][4] = {"+--", "++-", "+++", "+-+", "--+", "-++", "+++", "++-",
                                      "-+-", "-++", "-+-", "---", "--+", "---", "+--", "+-+"};
    // One unbroken line traces the whole box: consecutive corners differ in a single sign, so each
    // of the 15 segments is an edge. Together they cover all 12 edges, with three passed twice.
    CPolyline line;
    line.colour = 0xFFFF0000u;
    for (const char* corner : kPath) {
        float p[3];
        // Both offsets are added to the centre, so the lower one is normally negative: centre 10
        // with offsets -2 and 3 gives 8 or 13.
        for (int a = 0; a < 3; ++a)
            p[a] = b.centre[a] + (corner[a] == '+' ? b.second[a] : b.first[a]);
        line.points.AddPoint(Vector3{p[0], p[1], p[2]});
    }
    renderDevice->DrawPolyline(line);
}
