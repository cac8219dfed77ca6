/*
 * Holds the parts of a render device that do not depend on how it draws, and keeps the geometry
 * processor in step with them. Create must run before the light or ambient colour can reach that
 * processor, because GeometryProcessor finds it through the transform library; until then the
 * setters just store their values. Destroy undoes Create and drops the light. The destructor runs
 * it too, and a second run finds null pointers and changes nothing.
 */
#include "render/visualizator.h"

#include <cmath>

#include "services/settings.h"
#include "foundation/error_report.h"
#include "platform/processor_features.h"
#include "render/graphics_processor.h"
#include "render/light.h"

namespace {

std::uint32_t Channel(float value) {
    const float scaled = std::nearbyint(value * 255.0f);
    // Out-of-range or NaN values would spill into the neighbouring channels.
    if (!(scaled >= 0.0f))
        return 0;
    return scaled > 255.0f ? 255u : static_cast<std::uint32_t>(scaled);
}

} // namespace

CVisualizator::CVisualizator() = default;

CVisualizator::~CVisualizator() {
    CVisualizator::Destroy();
}

CGeometryProcessor* CVisualizator::GeometryProcessor() const {
    return transformLibrary_ ? transformLibrary_->GetGeometryProcessor() : nullptr;
}

void CVisualizator::Create(platform::DisplayWindow* window, const CSettings& settings) {
    (void)window;
    auto* library = new CDXTransformLibrary(settings.workPath.c_str());
    library->AddRef();
    // The new library is made before the old one is released, so a second Create swaps them and
    // keeps one reference.
    if (transformLibrary_)
        transformLibrary_->Release();
    transformLibrary_ = library;
    QueryCpuFeatures();
    if (!platform::ProcessorHasMMX())
        ReportError("MMX required in this version !!!.\n");
    // The graphics processor is linked in.
    DebugTrace("Acquiring graphics processor from graphics library.\n");
    graphicsProcessor_ = ::GetGraphicsProcessor();
    if (!graphicsProcessor_)
        ReportError("CVisualizator::Create.\n Loaded 2D graphics library have no function "
                    "\"GetGraphicsProcessor\".\n");
}

void CVisualizator::Destroy() {
    // The light goes first, and the processor must be told while the transform library still
    // exists, since GeometryProcessor returns null once that pointer is cleared.
    if (light_) {
        CLight* light = light_;
        light_ = nullptr;
        light->Release();
    }
    if (CGeometryProcessor* processor = GeometryProcessor())
        processor->SetLight(nullptr);
    if (transformLibrary_) {
        CDXTransformLibrary* library = transformLibrary_;
        transformLibrary_ = nullptr;
        library->Release();
    }
    graphicsProcessor_ = nullptr;
}

void CVisualizator::SetAmbientColor(std::uint32_t colour) {
    ambientColor_ = colour;
    if (CGeometryProcessor* processor = GeometryProcessor())
        processor->SetAmbient(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(colour & 0xFF) / 255.0f);
}

void CVisualizator::SetLight(CLight* light) {
    if (light)
        light->AddRef();
    if (light_)
        light_->Release();
    light_ = light;
    if (CGeometryProcessor* processor = GeometryProcessor())
        processor->SetLight(light);
}

void CVisualizator::SetLightAndAmbient(CLight* light, float red, float green, float blue) {
    SetLight(light);
    SetAmbientColor(0xFF000000u + Channel(red) * 65536u + Channel(green) * 256u + Channel(blue));
}
