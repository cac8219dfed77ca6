#include "foundation/ref_counted.h"

#include "foundation/error_report.h"

void ReleaseRefCounted32(CRefCounted* object) {
    if (!object)
        return;
    if (object->refCount_ <= 0) {
        // Nobody holds it: deleting now would free it under a holder we do not know.
        DebugTrace("ReleaseRefCounted32.\n Reference count already %d.\n", object->refCount_);
        return;
    }
    if (--object->refCount_ == 0)
        delete object;
}
