// What the main menu shows behind its buttons until the menu screens and the
// client world's drawing exist: the sample model from the figure packs,
// skinned with the texture named after it, lit by the render device's light
// and playing its "wave" animation, in front of the camera.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/figure_client_half.h"

class CClientGraphics;
class CFigure;
class CFigureManager;
class CFigureMesh;
class CMaterial;
class CTexture;

class CMenuScene : public CFigureOwner, public CAnimationOwner {
public:
    static constexpr const char* kModelName = "sample";
    static constexpr const char* kAnimationName = "wave";
    // Animation frames per client tick.
    static constexpr float kFramesPerTick = 0.1f;
    // How far in front of the eye the model stands.
    static constexpr float kDistance = 8.0f;

    CMenuScene() = default;
    ~CMenuScene() override;
    CMenuScene(const CMenuScene&) = delete;
    CMenuScene& operator=(const CMenuScene&) = delete;

    // Loads the model through the graphics' managers and loader; false (and
    // an empty scene) when the packs do not hold it.
    bool Show(CClientGraphics& graphics);
    bool IsShown() const { return system_ != nullptr; }
    // Poses the model for the client time and draws it through the render
    // device, seen from the camera. Runs inside the frame's scene.
    void Draw(CClientGraphics& graphics);
    // Lets go of everything it holds.
    void Clear();

    // Where the model stands; the frame's screen rectangles of its parts.
    const Vector3& GetPlace() const { return place_; }
    const std::vector<ViewRect>& GetScreenRects() const { return rects_; }

    // CFigureOwner
    CFigureMesh* GetFigureMesh() override { return mesh_; }
    // CAnimationOwner
    std::string GetModelName() const override { return kModelName; }
    void GetBuildCoefficients(float& a, float& b, float& c) const override { a = b = c = 0.0f; }
    Vector3 GetRootOffset() const override { return Vector3{0.0f, 0.0f, 0.0f}; }
    float GetSizeFactor(float) override { return 1.0f; }

private:
    std::vector<CFigure*> figures_; // counted
    std::vector<ViewRect> rects_;
    CAnimationSystem2* system_ = nullptr; // counted
    CFigureMesh* mesh_ = nullptr;         // counted
    CTexture* texture_ = nullptr;         // counted
    CMaterial* material_ = nullptr;       // counted
    std::unique_ptr<CAnimationDatabase> database_;
    CFigureManager* manager_ = nullptr; // gave out the database's data
    const void* databaseData_ = nullptr;
    Vector3 place_{0.0f, 0.0f, 0.0f};
};
