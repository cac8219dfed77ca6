// Scenes, material descriptions, recording figure halves and message boxes
// shared by the scene tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "models/figure_half.h"
#include "render/material.h"
#include "render/texture.h"
#include "writers/amf_writer.h"

namespace scenetest {

using amfwriter::Vec3;

// A unit square in the xy plane around `at`: four vertices, four texture
// vertices, two faces in one group.
inline amfwriter::Object Square(const std::string& name, const std::string& parent, const std::string& group,
                                Vec3 at = {}) {
    amfwriter::Object o;
    o.name = name;
    o.parent = parent;
    o.vertices = {
        {at.x, at.y, at.z}, {at.x + 1, at.y, at.z}, {at.x + 1, at.y + 1, at.z}, {at.x, at.y + 1, at.z}};
    o.texVertices = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    amfwriter::Face a, b;
    a.position[0] = 0, a.position[1] = 1, a.position[2] = 2;
    a.texVertex[0] = 0, a.texVertex[1] = 1, a.texVertex[2] = 2;
    b.position[0] = 0, b.position[1] = 2, b.position[2] = 3;
    b.texVertex[0] = 0, b.texVertex[1] = 2, b.texVertex[2] = 3;
    o.faces = {a, b};
    if (!group.empty())
        o.groups = {{group, {0, 1}}};
    o.positionKeys = {{0, at}};
    o.rotationKeys = {{0, {0.0f, 0.0f, 1.0f}, 0.0f}};
    return o;
}

inline amfwriter::Material Material(const std::string& name, const std::string& texture) {
    amfwriter::Material m;
    m.name = name;
    m.texture = texture;
    return m;
}

class RecordingHalf : public CFigureSpecific {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "RecordingHalf"; }
    int GetClassCode() const override { return 69; }
};

class RecordingHalfFactory : public CFigureHalfFactory {
public:
    CFigureSpecific* RegisterFigureHalf() override {
        halves.push_back(std::make_unique<RecordingHalf>());
        return halves.back().get();
    }
    std::vector<std::unique_ptr<RecordingHalf>> halves;
};

// Records message boxes instead of showing them.
struct BoxLog {
    std::string text;
    MessageBoxIcon icon;
};

inline std::vector<BoxLog>& Boxes() {
    static std::vector<BoxLog> boxes;
    return boxes;
}

inline MessageBoxResult RecordBox(const std::string&, const std::string& text, MessageBoxIcon icon,
                                  MessageBoxButtons) {
    Boxes().push_back({text, icon});
    return MessageBoxResult::Ok;
}

// Installs the throwing fatal handler and the box recorder for one test.
class FatalAndBoxes {
public:
    FatalAndBoxes() {
        previousFatal_ = SetFatalHandler(ThrowingFatalHandler);
        previousBox_ = SetMessageBoxFunction(RecordBox);
        Boxes().clear();
    }
    ~FatalAndBoxes() {
        SetFatalHandler(previousFatal_);
        SetMessageBoxFunction(previousBox_);
    }

private:
    FatalHandler previousFatal_;
    MessageBoxFunction previousBox_;
};

// The text of the fatal report a call makes; empty when it makes none.
template <typename F> std::string FatalText(F&& f) {
    try {
        f();
    } catch (const FatalReport& report) {
        return report.what();
    }
    return std::string();
}

} // namespace scenetest
