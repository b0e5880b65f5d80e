/*
 * Fills and empties a view record, raising a per-thread count wherever its stub is set, released
 * or created on demand.
 */
#include "placedata/ViewId.h"

#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"

namespace kestwick {

namespace {
// A stub changed on another thread raises that thread's count, not this one.
thread_local uint64_t stubChanges = 0;
}  // namespace

uint64_t ViewId::StubChanges() { return stubChanges; }

void ViewId::SetToolStub(std::shared_ptr<host::PlaceAndToolStub> stub) {
    toolStub_ = std::move(stub);
    ++stubChanges;
}

int32_t ViewId::Init(const std::string& name, std::shared_ptr<host::PlaceAndToolStub> stub, xmldom::Node toolXml) {
    try {
        // Traced before anything is set: if this throws, the record keeps its old contents.
        if (Trace().IsOn(trace::kViewId)) Trace().Write(trace::kViewId, "ViewId.Init()");
        SetViewName(name);
        SetToolStub(std::move(stub));
        SetToolXml(std::move(toolXml));
        return 0;
    } catch (...) {
        return ReportCurrentFailure(trace::kModGlobal, 10, "ViewId.Init: ");
    }
}

void ViewId::Free() {
    try {
        if (Trace().IsOn(trace::kViewId)) Trace().Write(trace::kViewId, "ViewId.Free()");
    } catch (...) {
        // Free releases whatever happens to the trace.
    }
    // The view name stays; a later ToolStub() makes a new stub and counts again.
    toolStub_.reset();
    ++stubChanges;
    toolXml_ = {};
}

void ViewId::CreateToolStub() {
    // If this throws, the record stays without a stub and the count stays as it was.
    toolStub_ = host::CurrentHostFactory().CreatePlaceAndToolStub();
    ++stubChanges;
}

}  // namespace kestwick
