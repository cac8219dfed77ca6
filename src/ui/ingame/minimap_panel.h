// The round map in the battle screen's top right corner: the zone's map
// picture around the camera's look-at point, north up and zoomable, with the
// camera's heading, the units the player sees, lights, exits and, in network
// games, the objects the server lists near the player. A click on the map
// moves the camera there; small buttons zoom, turn the camera north and
// slide the panel off the screen and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "ui/ingame/battle_screen.h"
#include "ui/interface_element.h"

class CBattleScreen;
class CCamera;
class CI3DFigure;
class CI3DSurface;

// A zone of the campaign map list as the minimap sees it.
struct MinimapZone {
    std::int32_t widthSectors = 0;
    std::int32_t heightSectors = 0;
    std::string picture;
};

// A unit of the client world as the minimap sees it.
struct MinimapUnit {
    Vector3 position;
    // The y axis of the unit's orientation (the unit faces -y).
    Vector3 yAxis;
    bool dead = false;
    int side = 0;
    std::uint32_t enemySides = 0;
    std::uint32_t targetMask = 0;
};

// A named area of the zone; "none" names an area that is no exit.
struct MinimapExit {
    std::string name;
    Vector3 position;
};

// What the minimap reads of the client world, the campaign map list, the
// camera and the local player. The lists are filled into the caller's
// vectors, which the panel keeps from frame to frame.
class IMinimapWorld {
public:
    virtual ~IMinimapWorld() = default;
    virtual std::string GetZoneName() = 0;
    // False when the campaign map list has no such zone.
    virtual bool FindZone(const std::string& zone, MinimapZone& out) = 0;
    // Null when there is no camera.
    virtual CCamera* GetCamera() = 0;
    // The units the local player sees, and the objects the server lists
    // near the player's view.
    virtual void GetVisibleUnits(std::vector<std::int32_t>& out) = 0;
    virtual void GetListedObjects(std::vector<std::int32_t>& out) = 0;
    // False when the client world has no unit of that key.
    virtual bool FindUnit(std::int32_t key, MinimapUnit& out) = 0;
    // False when the client world has no map object of that key.
    virtual bool FindObjectPosition(std::int32_t key, Vector3& out) = 0;
    virtual void GetLights(std::vector<Vector3>& out) = 0;
    virtual void GetExits(std::vector<MinimapExit>& out) = 0;
    virtual bool IsNetworkGame() = 0;
};

class CMinimapPanel : public CInterfaceElement {
public:
    // Sprites in creation order.
    enum Sprite {
        kSquareMap = 0,
        kCircularMap,
        kMarkers,
        kBackdrop,
        kButtonBackdrop,
        kSlideArrow,
        kZoomIn,
        kZoomOut,
        kRing,
        kFrame,
        kHeadingArrow,
        kNorthButton,
        kSpriteCount
    };
    // Hot areas in order.
    enum Area { kAreaSlide = 0, kAreaCircle, kAreaSquare, kAreaZoomIn, kAreaZoomOut, kAreaNorth, kAreaPanel };
    enum ZoomHeld { kZoomNone = 0, kZoomInHeld = 1, kZoomOutHeld = 2 };
    static constexpr int kSlideDistance = 180;
    // The interface's slot of the minimap's hidden flag.
    static constexpr int kHudSlot = 1;
    static constexpr float kNorthHighlightSeconds = 0.5f;
    // Virtual pixels per map unit, and the map's centre on the screen.
    static constexpr float kUnit = 80.0f;
    static constexpr float kCentreX = 700.0f;
    static constexpr float kCentreY = 80.0f;
    // The map outline's points, and the clipped polygon's worst case: a pass
    // against one edge turns n points into at most 2n, over four edges.
    static constexpr int kOutlinePoints = 16;
    static constexpr int kClipPasses = 4;
    static constexpr int kMaxPolygon = kOutlinePoints << kClipPasses;
    // A zone the map list does not know, or one whose size is not positive.
    static constexpr float kFallbackSize = 32.0f;
    // Zoom step per second while a button is held, and per wheel notch of 1,200.
    static constexpr float kZoomRate = 2.5f;

    // One marker as drawn: four corners in map units from the centre, x to
    // the right and y downwards, and its colour 0..3; a hidden marker has
    // all four at the origin.
    struct Marker {
        std::array<float, 8> corners{};
        int colour = 0;
        bool shown = false;
    };

    // `screen` (heroes, may be null) and `world` (may be null: an unknown
    // zone, no camera, nothing to mark) are not owned and outlive the panel.
    CMinimapPanel(CInterface3D* owner, CBattleScreen* screen, IMinimapWorld* world);
    ~CMinimapPanel() override;

    void Init(float startZoom, bool hidden);
    void Layout();
    void Update() override;
    void BuildMapView();
    void BuildMarkers();

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    // The show/hide key: the slide turns round.
    void ToggleSlide();
    // The north key lights the north button for a while.
    void HighlightNorth() { northHighlight_ = kNorthHighlightSeconds; }

    // ---- state ----
    float GetZoom() const { return zoom_; }
    float GetMaxZoom() const { return maxZoom_; }
    float GetScale() const { return scale_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    float GetSize() const { return size_; }
    float GetCentreX() const { return cx_; }
    float GetCentreY() const { return cy_; }
    float GetHeadingX() const { return dx_; }
    float GetHeadingY() const { return dy_; }
    const std::string& GetMapPicture() const { return mapPicture_; }
    const HudSlide& GetSlide() const { return slide_; }
    bool IsHidden() const { return slide_.IsHidden(); }
    int GetZoomHeld() const { return zoomHeld_; }
    float GetNorthHighlight() const { return northHighlight_; }
    // The clipped map polygon of the last frame, as world points.
    int GetPolygonSize() const { return polygonSize_; }
    const std::array<float, 2 * kMaxPolygon>& GetPolygon() const { return polygon_; }
    const std::array<float, 2 * kOutlinePoints>& GetOutline() const { return outline_; }
    // The square map's corners (left, top, right, bottom in map units) and
    // whether it shows.
    const std::array<float, 4>& GetSquareCorners() const { return square_; }
    bool IsSquareShown() const { return squareShown_; }
    // The markers of the last frame, in the order units, lights, exits,
    // listed objects.
    int GetMarkerCount() const { return markerCount_; }
    const Marker& GetMarker(int i) const { return markers_[static_cast<std::size_t>(i)]; }
    // One sprite by its role; null when it could not be made.
    CI3DFigure* GetSprite(Sprite s) const { return sprites_[static_cast<std::size_t>(s)]; }
    CI3DSurface* GetCentreDot() const { return centreDot_; }

private:
    void MakeSprites();
    void MakeHotAreas();
    // Clips the polygon held in polygon_ against a x or y bound.
    void ClipAgainst(int axis, float bound, bool keepAbove);
    void WriteCircleMesh();
    void WriteSquareMesh();
    void WriteMarkerMesh();
    Marker& NextMarker();
    // Squares and diamonds: at the zoomed place inside the circle, else at
    // the unzoomed place in the square's corners, else hidden.
    void AddPointMarker(const Vector3& p, bool diamond, int colour);
    bool IsHeroKey(std::int32_t key) const;
    // The client holds no side of its own: the local party's first hero
    // the world has tells it (0 without one).
    int LocalSide();
    int AreaAt(int x, int y) const;
    // The zoom within 1 and the zone's limit.
    void SetZoom(float z);

    CBattleScreen* screen_;
    IMinimapWorld* world_;
    std::string zoneName_;
    std::string mapPicture_;
    float width_ = kFallbackSize;
    float height_ = kFallbackSize;
    float size_ = kFallbackSize;
    float scale_ = 2.0f / kFallbackSize;
    float zoom_ = 1.0f;
    float maxZoom_ = 1.0f;
    float cx_ = 0.0f, cy_ = 0.0f;
    float dx_ = 0.0f, dy_ = 0.0f;
    HudSlide slide_;
    int zoomHeld_ = kZoomNone;
    float northHighlight_ = 0.0f;
    bool captured_ = false;

    std::array<float, 2 * kOutlinePoints> outline_{};
    // The working polygon and the pass's output, both sized once.
    std::array<float, 2 * kMaxPolygon> polygon_{};
    std::array<float, 2 * kMaxPolygon> scratch_{};
    int polygonSize_ = 0;
    std::array<float, 4> square_{};
    bool squareShown_ = false;

    std::vector<Marker> markers_;
    int markerCount_ = 0;
    // Lists read each frame, kept for their storage.
    std::vector<std::int32_t> keys_;
    std::vector<Vector3> lights_;
    std::vector<MinimapExit> exits_;

    std::array<CI3DFigure*, kSpriteCount> sprites_{};
    CI3DSurface* centreDot_ = nullptr;
};
