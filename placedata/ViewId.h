// A ViewId record ties a tool the container put into the host together: the
// name it is known by, the host's stub that carries its data, and its
// element in the tool-data document. Records are shared; the view registry
// of the container that made them (common/ViewRegistry.h) keeps them under
// unique keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "common/InstanceCounters.h"

namespace kestwick::host {
class PlaceAndToolStub;
}

namespace kestwick {

class ViewId {
public:
    // Name of the records made by a load.
    static constexpr const char* kUnloadToFLR = "UnloadToFLR";

    // 0 on success, otherwise the report number of the traced failure.
    [[nodiscard]] int32_t Init(const std::string& name, std::shared_ptr<host::PlaceAndToolStub> stub,
                               xmldom::Node toolXml);
    void Free();

    const std::string& ViewName() const { return viewName_; }
    void SetViewName(std::string name) { viewName_ = std::move(name); }
    // Never nothing: a record without stub gets a new, empty one here.
    const std::shared_ptr<host::PlaceAndToolStub>& ToolStub() {
        if (!toolStub_) CreateToolStub();
        return toolStub_;
    }
    void SetToolStub(std::shared_ptr<host::PlaceAndToolStub> stub);
    const xmldom::Node& ToolXml() const { return toolXml_; }
    void SetToolXml(xmldom::Node toolXml) { toolXml_ = std::move(toolXml); }

    // Changes whenever a record of this thread is given another stub (set,
    // created or released), so that what is derived from the records' stubs
    // can tell that it is out of date.
    static uint64_t StubChanges();

private:
    void CreateToolStub();

    InstanceCount<Counted::ViewId> instanceCount_;
    std::string viewName_;
    std::shared_ptr<host::PlaceAndToolStub> toolStub_;
    xmldom::Node toolXml_;
};

}  // namespace kestwick
