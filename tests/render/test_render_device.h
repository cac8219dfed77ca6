// A render device whose transform library a test can swap for one over its
// own geometry processor.
#pragma once

#include "render/d3d_visualizator.h"
#include "render/transform_library.h"

namespace testdevice {

class TestRenderDevice : public CD3DVisualizator {
public:
    void UseLibrary(CDXTransformLibrary* library) {
        library->AddRef();
        if (transformLibrary_)
            transformLibrary_->Release();
        transformLibrary_ = library;
        GetDirect3DDevice()->SetTransformLibrary(library);
    }
};

} // namespace testdevice
