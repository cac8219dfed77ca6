/*
 * Opens the figure packs and turns their entries into figures, skeletons, bones, tracks and menu
 * rectangles. Each loader gets a pointer into a mapped pack, from the model set or by file name,
 * and hands it with its size to a parser; refused data is traced or reported as 0 or null, while a
 * missing figure image or link table goes to ReportError. New figures pass through
 * RegisterInstant, which also gives them their drawing half. Model sets are cached by name and
 * point into the packs, so they are dropped before the packs close. The sky maker and menu
 * rectangles are shared by all managers.
 */
#include "models/figure_manager.h"

#include "services/settings.h"
#include "foundation/error_report.h"
#include "foundation/file_registry.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/animation_track.h"
#include "models/figure.h"
#include "models/figure_half.h"
#include "models/interface_figure.h"

namespace {

// Null until SetSkyFigureMaker is called; until then kind 68 creates nothing.
SkyFigureMaker g_skyMaker = nullptr;
MenuRect g_menuRects[kMenuRectCount];
std::string g_menuRectProblems;

struct MenuRectRow {
    const char* section;
    const char* key;
    const char* message;
};

// The row number is the index callers pass to GetMenuRect, so the order must match the constants
// in the header: row 6, the first "EscMenu" row, is kEscapeMenuRectFirst.
constexpr MenuRectRow kMenuRows[kMenuRectCount] = {
    {"MainMenu", "NewGame", "Can't get rect for MM NewGame\n"},
    {"MainMenu", "LoadGame", "Can't get rect for MM LoadGame\n"},
    {"MainMenu", "ExitGame", "Can't get rect for MM ExitGame\n"},
    {"MainMenu", "Options", "Can't get rect for MM Options\n"},
    {"MainMenu", "Credits", "Can't get rect for MM Credits\n"},
    {"MainMenu", "Multiplayer", "Can't get rect for MM Multiplayer\n"},
    {"EscMenu", "SaveGame", "Can't get rect for EM SaveGame\n"},
    {"EscMenu", "LoadGame", "Can't get rect for EM LoadGame\n"},
    {"EscMenu", "ResumeGame", "Can't get rect for EM ResumeGame\n"},
    {"EscMenu", "ExitMM", "Can't get rect for EM ExitMM\n"},
    {"EscMenu", "Options", "Can't get rect for EM Options\n"},
};

// Anything below 1 becomes 0, so a parser sees an empty image instead of a negative size turned
// into a huge one.
std::uint64_t EntrySize(int size) {
    return size > 0 ? std::uint64_t(size) : 0;
}

} // namespace

// Hands back the former maker so that a caller can restore it afterwards.
SkyFigureMaker SetSkyFigureMaker(SkyFigureMaker maker) {
    SkyFigureMaker previous = g_skyMaker;
    g_skyMaker = maker;
    return previous;
}

const std::string& GetMenuRectProblems() {
    return g_menuRectProblems;
}

const MenuRect& GetMenuRect(int index) {
    // Stands in for an index out of range, so the caller always gets a valid reference, here with
    // present false.
    static const MenuRect none;
    return index >= 0 && index < kMenuRectCount ? g_menuRects[index] : none;
}

CFigureManager::CFigureManager() {
    modelSets_.reserve(100);
}

CFigureManager::~CFigureManager() {
    modelSets_.clear();
    // The class is named because virtual calls no longer reach a derived override once this
    // destructor runs.
    CFigureManager::Done();
}

int CFigureManager::Init() {
    if (!CBaseManager::Init())
        return 0;
    const std::string& path = GetSettings().resourcesPath;
    // The results of opening the packs are ignored, so Init succeeds without them and the lack
    // shows when a file is asked for. The rectangles come last because "menus.reg" is read through
    // these packs.
    OpenResource((path + "figures.res").c_str());
    OpenResource((path + "menus.res").c_str());
    LoadMenuRects();
    return 1;
}

void CFigureManager::Done() {
    // The cached model sets point into the packs that are about to close.
    modelSets_.clear();
    CResourceManager::Done();
}

CBaseObject* CFigureManager::CreateInstant(int type) {
    switch (type) {
    case CMappedFigure::kKind:
        return new CMappedFigure;
    case CCopiedFigure::kKind:
        return new CCopiedFigure;
    case CI3DFigure::kKind:
        return new CI3DFigure;
    case 68:
        return g_skyMaker ? g_skyMaker() : nullptr;
    case CAnimationTrack::kKind:
        return new CAnimationTrack;
    case CAnimationNode::kKind:
        return new CAnimationNode;
    // The system is given its manager here, before any caller sees it.
    case CAnimationSystem2::kKind: {
        auto* system = new CAnimationSystem2;
        system->SetFigureManager(this);
        return system;
    }
    default:
        return nullptr;
    }
}

CBaseObject* CFigureManager::RegisterInstant(int type, int key) {
    CBaseObject* object = CResourceManager::RegisterInstant(type, key);
    // The range of kinds is only a first filter; the cast decides whether the object really is a
    // figure. The factory may return null, which is passed on as it is.
    if (object && type >= CMappedFigure::kKind && type <= 68 && halfFactory_) {
        if (auto* figure = dynamic_cast<CFigure*>(object))
            figure->SetClientHalf(halfFactory_->RegisterFigureHalf());
    }
    return object;
}

int CFigureManager::OpenResource(const char* name) {
    // Each pack gets a fresh mapped file object, whose ownership moves to the list.
    return packs_.Open(name, std::make_unique<CMappedResourceFile>());
}

int CFigureManager::CloseResource(const char* name) {
    return packs_.Close(name);
}

int CFigureManager::CloseAllResources() {
    return packs_.CloseAll();
}

const void* CFigureManager::OpenFile(const char* name, int* size) {
    return packs_.OpenFile(name, size);
}

// The pointer is not looked up: any non-null value gives true while at least one pack is open.
bool CFigureManager::CloseFile(const void* data) {
    // Mapped entries are pointers into the mapping; nothing to hand back.
    return data != nullptr && packs_.GetCount() != 0;
}

int CFigureManager::HasFile(const char* name) {
    return packs_.HasFile(name);
}

void CFigureManager::FlushResources() {}

CFigure* CFigureManager::CreateFigure(const std::string& folder, const std::string& name, bool copied) {
    auto* figure =
        dynamic_cast<CFigure*>(RegisterInstant(copied ? CCopiedFigure::kKind : CMappedFigure::kKind, -1));
    // Only the name and folder are set here; no image is read. LoadFigure builds the file name
    // from these two, so they must be in place before it is called.
    if (figure) {
        figure->SetName(name);
        figure->SetFolder(folder);
    }
    return figure;
}

int CFigureManager::LoadFigure(CFigure* figure, CModelSet* modelSet, float a, float b, float c) {
    if (!figure)
        return 0;
    int size = 0;
    // A model set is searched by the figure's name alone. Otherwise folder and name are joined
    // with no separator: folder "abc" and name "hd" open "abchd.fig".
    const void* image = modelSet
                            ? modelSet->GetParts().OpenFile(figure->GetName(), &size)
                            : OpenFile((figure->GetFolder() + figure->GetName() + ".fig").c_str(), &size);
    if (!image)
        ReportError("Can't open file \"%s%s.fig\"\n", figure->GetFolder().c_str(), figure->GetName());
    ImageCursor position(image, EntrySize(size));
    return figure->LoadImage(position, a, b, c);
}

CI3DFigure* CFigureManager::LoadFigureFile(const char* name) {
    auto* figure = dynamic_cast<CI3DFigure*>(RegisterInstant(CI3DFigure::kKind, -1));
    // Without a name the figure stays registered but empty, and that is a valid result.
    if (!figure || !name)
        return figure;
    figure->SetName(name);
    figure->SetFolder("");
    int size = 0;
    const void* image = OpenFile((std::string(name) + ".fig").c_str(), &size);
    if (!image) {
        // The figure was registered before its image was looked for, so each failure has to undo
        // that or an empty figure would stay in the manager.
        UnregisterInstant(figure);
        return nullptr;
    }
    ImageCursor position(image, EntrySize(size));
    if (!figure->LoadImage(position, 0.0f, 0.0f, 0.0f)) {
        // A refused image is treated as a missing one: the interface then
        // builds its own placeholder.
        CloseFile(image);
        UnregisterInstant(figure);
        return nullptr;
    }
    // Never culled: the frustum test reports it crossing and it is clipped.
    figure->GetBoundsRecord().flags = 0;
    CloseFile(image);
    return figure;
}

int CFigureManager::ReadFigureBounds(BoundsRecord& record, CModelSet* modelSet, const std::string& folder,
                                     const std::string& name, float a, float b, float c) {
    int size = 0;
    const void* image = modelSet ? modelSet->GetParts().OpenFile(name.c_str(), &size)
                                 : OpenFile((folder + name + ".fig").c_str(), &size);
    // Unlike LoadFigure, a missing image is an ordinary failure here: 0, with the record
    // untouched.
    if (!image)
        return 0;
    std::string reason;
    const bool good = ReadFigureBoundsOnly(static_cast<const std::uint8_t*>(image), EntrySize(size), a, b, c,
                                           record, reason);
    // Only an image from this manager's own OpenFile goes back through CloseFile; the set's
    // entries belong to its parts pack.
    if (!modelSet)
        CloseFile(image);
    if (!good) {
        DebugTrace("CFigureManager::ReadFigureBounds().\nRefused figure image \"%s%s\": %s.\n",
                   folder.c_str(), name.c_str(), reason.c_str());
        return 0;
    }
    return 1;
}

CModelSet* CFigureManager::LoadModelSet(const std::string& modelName) {
    auto found = modelSets_.find(modelName);
    if (found != modelSets_.end())
        return found->second.get();
    int partsSize = 0, bonesSize = 0, animationsSize = 0;
    const void* parts = OpenFile((modelName + ".mod").c_str(), &partsSize);
    const void* bones = OpenFile((modelName + ".bon").c_str(), &bonesSize);
    const void* animations = OpenFile((modelName + ".anm").c_str(), &animationsSize);
    // Only the parts are required; bones or animations that were not found go to Attach as null
    // with size 0. Neither a missing nor a refused set is cached, so the next call searches again.
    if (!parts)
        return nullptr;
    auto set = std::make_unique<CModelSet>();
    // Packs attach over their images without writing to them.
    if (!set->Attach(const_cast<void*>(parts), EntrySize(partsSize), const_cast<void*>(bones),
                     EntrySize(bonesSize), const_cast<void*>(animations), EntrySize(animationsSize)))
        return nullptr;
    // Taken before the move; the address stays the same however the map grows, because the map
    // holds only the owning pointer.
    CModelSet* result = set.get();
    modelSets_.emplace(modelName, std::move(set));
    return result;
}

int CFigureManager::LoadSkeleton(CAnimationSystem2& system, const std::string& modelName) {
    CModelSet* modelSet = LoadModelSet(modelName);
    int size = 0;
    const void* data = modelSet ? modelSet->GetParts().OpenFile(modelName.c_str(), &size)
                                : OpenFile((modelName + ".lnk").c_str(), &size);
    if (!data)
        ReportError("Can't load skeleton file for \"%s\"\n", modelName.c_str());
    std::vector<LinkEntry> links;
    std::string reason;
    // The table is parsed before its data is closed; the loop further down works from the parsed
    // links alone.
    const bool good = ParseLinkTable(static_cast<const std::uint8_t*>(data), EntrySize(size), links, reason);
    // The data goes back to whichever source opened it, and this happens for a refused table too.
    if (modelSet)
        modelSet->GetParts().CloseFile(data);
    else
        CloseFile(data);
    if (!good) {
        DebugTrace("CFigureManager::LoadSkeleton().\nRefused the link table of \"%s\": %s.\n",
                   modelName.c_str(), reason.c_str());
        return 0;
    }
    for (const LinkEntry& link : links)
        system.AddNode(modelSet, link.part, link.parent);
    // Called after the last AddNode, so that the search sees the whole skeleton.
    system.FindRoot();
    return 1;
}

int CFigureManager::LoadBone(CModelSet* modelSet, CAnimationNode& node) {
    int size = 0;
    const void* data = modelSet
                           ? modelSet->GetBones().OpenFile(node.GetNodeName().c_str(), &size)
                           : OpenFile((node.GetModelName() + node.GetNodeName() + ".bon").c_str(), &size);
    // A missing bone returns 0 without a trace; only a refused one is logged.
    if (!data)
        return 0;
    ImageCursor position(data, EntrySize(size));
    // The size alone picks the format: exactly kBonePointsSize bytes are read as points, and every
    // other size, 0 included, goes to the corner reader, which has to refuse what it cannot use.
    const bool good =
        EntrySize(size) == kBonePointsSize ? node.BlendBonePoints(position) : node.BlendBoneCorners(position);
    if (!good) {
        DebugTrace("CFigureManager::LoadBone().\nRefused the bone of \"%s\": %d bytes.\n",
                   node.GetNodeName().c_str(), size);
        return 0;
    }
    return 1;
}

int CFigureManager::LoadAnimation(CAnimationSystem2& system, const std::string& modelName,
                                  const AnimationRecord* record) {
    // A null record is a request to drop the current tracks, not an error, and the result is then
    // that of ClearTracks.
    if (!record)
        return system.ClearTracks();
    CModelSet* modelSet = LoadModelSet(modelName);
    // There is no fallback to loose files here; single tracks outside a model set are read by
    // LoadTrackFile.
    if (!modelSet)
        return 0;
    CMappedResourceFile* animation = modelSet->GetAnimation(record->GetName());
    if (!animation)
        return 0;
    return system.LoadTracks(*animation, record);
}

int CFigureManager::LoadTrackFile(CAnimationNode& node, CAnimationTrack& track, const char* animationName) {
    if (!animationName)
        return 0;
    // The three names are joined without separators: model "abc", node "hd" and animation "walk"
    // give "abchdwalk.ast".
    const std::string fileName = node.GetModelName() + node.GetNodeName() + animationName + ".ast";
    int size = 0;
    const void* data = OpenFile(fileName.c_str(), &size);
    if (!data)
        return 0;
    ImageCursor position(data, EntrySize(size));
    std::string reason;
    if (!track.Read(position, &reason)) {
        DebugTrace("CFigureManager::LoadTrackFile().\nRefused \"%s\": %s.\n", fileName.c_str(),
                   reason.c_str());
        return 0;
    }
    return 1;
}

int CFigureManager::LoadMenuRects() {
    // Everything is reset before the file is opened, so a failed second reading leaves no
    // rectangles or messages from the first.
    for (MenuRect& rect : g_menuRects)
        rect = MenuRect{};
    g_menuRectProblems.clear();
    // The menus still open without their rectangles: the buttons lose their
    // hot areas, while the quit box and the console work on.
    auto problem = [](const char* text) {
        g_menuRectProblems += text;
        DebugTrace("%s", text);
    };
    int size = 0;
    const void* data = OpenFile("menus.reg", &size);
    if (!data) {
        problem("Can't open file \"menus.reg\" with the main/esc menu rects\n");
        return 0;
    }
    CFileRegistry registry;
    // Besides checking the buffer, this call is what gives the registry its data; nothing else
    // loads it before the reads below.
    if (!registry.IsValidBuffer(data, EntrySize(size))) {
        problem("Can't open \"menus.reg\" as .reg with the main/esc menu rects\n");
        return 0;
    }
    std::vector<std::int32_t> values;
    int found = 0;
    for (int i = 0; i < kMenuRectCount; ++i) {
        // A row needs exactly four numbers; three or five are treated like a missing key. The loop
        // goes on, so a bad row costs only its own rectangle.
        if (!registry.GetIntArray(kMenuRows[i].section, kMenuRows[i].key, values) || values.size() != 4) {
            problem(kMenuRows[i].message);
            continue;
        }
        // The only place where present becomes true. With two bad rows out of 11, the result is 9
        // and the problem text has two lines.
        g_menuRects[i] = MenuRect{values[0], values[1], values[2], values[3], true};
        ++found;
    }
    return found;
}
