// The pack-owning manager of everything that makes up a model: it opens the
// figure packs (mapped, so images are used in place), creates figures and
// the animation objects by kind, caches model sets, and loads figure images,
// bounds, link tables, bones, animations and track files.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/resource_manager.h"
#include "foundation/resource_pack.h"
#include "models/model_set.h"
#include "render/geometry_types.h"

class AnimationRecord;
class CAnimationNode;
class CAnimationSystem2;
class CAnimationTrack;
class CCopiedFigure;
class CFigure;
class CFigureHalfFactory;
class CI3DFigure;

// Builds the sky dome figure (kind 68); the sky lives with the terrain.
using SkyFigureMaker = CCopiedFigure* (*)();
SkyFigureMaker SetSkyFigureMaker(SkyFigureMaker maker);

// The button rectangles of the main and escape menus. A rectangle "menus.reg"
// does not give is not present: its button gets no hot area.
struct MenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool present = false;
};
constexpr int kMenuRectCount = 11;
// Rows 0-5: the main menu's new game, load, exit, options, credits and
// multiplayer; rows 6-10: the escape menu's save, load, resume, leave and
// options.
constexpr int kMainMenuRectFirst = 0;
constexpr int kEscapeMenuRectFirst = 6;
const MenuRect& GetMenuRect(int index);
// What the last reading of "menus.reg" could not find, one line each;
// empty when every rectangle was read.
const std::string& GetMenuRectProblems();

class CFigureManager : public CResourceManager {
public:
    static constexpr int kClassCode = 40;
    static constexpr int kFigureHalfKind = 69;

    CFigureManager();
    ~CFigureManager() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CFigureManager"; }
    int GetClassCode() const override { return kClassCode; }
    const char* GetResourceName() const override { return "figures"; }

    CBaseObject* CreateInstant(int type) override;
    CBaseObject* RegisterInstant(int type, int key) override;

    // Packs are mapped whole; entries are pointers into the mapping that stay
    // valid while the pack is open.
    int OpenResource(const char* name) override;
    int CloseResource(const char* name) override;
    int CloseAllResources() override;
    const void* OpenFile(const char* name, int* size) override;
    bool CloseFile(const void* data) override;
    int HasFile(const char* name) override;
    void FlushResources() override;

    // Where new figures get their drawing half (none: no half).
    void SetHalfFactory(CFigureHalfFactory* factory) { halfFactory_ = factory; }

    CFigure* CreateFigure(const std::string& folder, const std::string& name, bool copied);
    // 1 when loaded; 0 when the image was refused (the figure stays
    // unloaded). A missing image is fatal.
    int LoadFigure(CFigure* figure, CModelSet* modelSet, float a, float b, float c);
    // An interface figure: empty without a name, loaded from name + ".fig"
    // otherwise; none (and nothing left registered) when the image is missing
    // or refused.
    CI3DFigure* LoadFigureFile(const char* name);
    int ReadFigureBounds(BoundsRecord& record, CModelSet* modelSet, const std::string& folder,
                         const std::string& name, float a, float b, float c);
    CModelSet* LoadModelSet(const std::string& modelName);
    // 1; 0 when the link table was refused (no node is added then). A
    // missing link table is fatal.
    int LoadSkeleton(CAnimationSystem2& system, const std::string& modelName);
    int LoadBone(CModelSet* modelSet, CAnimationNode& node);
    int LoadAnimation(CAnimationSystem2& system, const std::string& modelName, const AnimationRecord* record);
    int LoadTrackFile(CAnimationNode& node, CAnimationTrack& track, const char* animationName);
    // "menus.reg" is data: a missing file or row is logged and leaves those
    // rectangles absent. The number of rectangles read.
    int LoadMenuRects();

    std::size_t GetModelSetCount() const { return modelSets_.size(); }

private:
    // Its own list: the packs are mapped whole, not the base's kind.
    CResourcePackList packs_;
    std::unordered_map<std::string, std::unique_ptr<CModelSet>> modelSets_;
    CFigureHalfFactory* halfFactory_ = nullptr;
};
